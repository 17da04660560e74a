// The room commands of the board socket: answers, refusals and the notices
// the room's other sockets get.

#include "roomservice.h"

#include <gtest/gtest.h>

using localcloud::RoomService;

namespace {
struct Outcome {
    Json::Value reply;
    std::string notifyCmd;
    Json::Value notify;
};

Outcome Ask(RoomService& s, const std::string& room, const std::string& user, const std::string& cmd,
            Json::Value data = Json::Value(Json::objectValue))
{
    Outcome o;
    o.reply["CMDNO"] = cmd;
    o.reply["Result"] = 0;
    s.Answer(room, user, cmd, data, o.reply, o.notifyCmd, o.notify);
    return o;
}
} // namespace

TEST(RoomService, HandlesOnlyTheRoomCommands)
{
    for (const char* cmd : {"room.join", "room.leave", "room.status.get", "room.board.start", "room.board.stop",
                            "room.board.status", "room.board.whiteboard.list.get", "room.board.resource.get",
                            "room.board.lock", "room.board.unlock", "room.board.preview.change",
                            "room.board.edit.change", "room.share.stop"})
        EXPECT_TRUE(RoomService::Handles(cmd)) << cmd;
    for (const char* cmd : {"ping", "room.board.page.get", "ROOM.JOIN", "draw"})
        EXPECT_FALSE(RoomService::Handles(cmd)) << cmd;
}

TEST(RoomService, BoardLifeAndItsNotices)
{
    RoomService s;
    EXPECT_NE(Ask(s, "", "u1", "room.board.start").reply["Result"].asInt(), 0); // not in a room
    EXPECT_NE(Ask(s, "r", "u1", "room.board.stop").reply["Result"].asInt(), 0); // nothing runs
    EXPECT_EQ(Ask(s, "r", "u1", "room.status.get").reply["BoardStarted"].asInt(), 0);

    const Outcome start = Ask(s, "r", "u1", "room.board.start");
    EXPECT_EQ(start.reply["Result"].asInt(), 0);
    const int64_t wb = start.reply["WBID"].asInt64();
    EXPECT_NE(wb, 0);
    EXPECT_EQ(start.notifyCmd, "room.board.started");
    EXPECT_EQ(start.notify["UserID"].asString(), "u1");
    EXPECT_EQ(start.notify["RoomCode"].asString(), "r");
    // A second start keeps the running board.
    EXPECT_EQ(Ask(s, "r", "u2", "room.board.start").reply["WBID"].asInt64(), wb);
    // Rooms do not share their state.
    EXPECT_EQ(Ask(s, "other", "u1", "room.board.status").reply["BoardStarted"].asInt(), 0);

    const Outcome lock = Ask(s, "r", "u2", "room.board.lock");
    EXPECT_EQ(lock.notifyCmd, "room.board.lock");
    EXPECT_EQ(lock.notify["UserId"].asString(), "u2");
    EXPECT_NE(Ask(s, "r", "u1", "room.board.unlock").reply["Result"].asInt(), 0);
    EXPECT_NE(Ask(s, "r", "u1", "room.board.lock").reply["Result"].asInt(), 0);
    EXPECT_EQ(Ask(s, "r", "u2", "room.board.unlock").notifyCmd, "room.board.unlock");

    Json::Value edit;
    edit["OpenEdit"] = true;
    const Outcome e = Ask(s, "r", "u1", "room.board.edit.change", edit);
    EXPECT_TRUE(e.notify["OpenEdit"].asBool());
    const Json::Value status = Ask(s, "r", "u3", "room.status.get").reply;
    EXPECT_EQ(status["BoardStarted"].asInt(), 1);
    EXPECT_EQ(status["use_wb_id"].asInt64(), wb);
    EXPECT_TRUE(status["OpenEdit"].asBool());
    EXPECT_NE(status["board_list"].asString().find("\"wb_id\":" + std::to_string(wb)), std::string::npos);

    Json::Value res;
    res["WBID"] = static_cast<Json::Int64>(wb);
    const Json::Value resource = Ask(s, "r", "u1", "room.board.resource.get", res).reply;
    EXPECT_EQ(resource["MaterID"].asInt(), 0);
    EXPECT_EQ(resource["ConvertFlag"].asInt(), 3);
    res["WBID"] = 12345;
    EXPECT_NE(Ask(s, "r", "u1", "room.board.resource.get", res).reply["Result"].asInt(), 0);
    EXPECT_EQ(Ask(s, "r", "u1", "room.board.whiteboard.list.get").reply["WhiteBoards"].size(), 1u);

    const Outcome stop = Ask(s, "r", "u1", "room.board.stop");
    EXPECT_EQ(stop.notifyCmd, "room.board.stoped");
    EXPECT_EQ(stop.notify["WBID"].asInt64(), wb);
    EXPECT_EQ(Ask(s, "r", "u1", "room.status.get").reply["BoardStarted"].asInt(), 0);
    EXPECT_EQ(Ask(s, "r", "u1", "room.board.whiteboard.list.get").reply["WhiteBoards"].size(), 0u);

    Ask(s, "r", "u1", "room.board.start");
    EXPECT_EQ(Ask(s, "r", "u1", "room.share.stop").notifyCmd, "room.share.stop");
    EXPECT_EQ(Ask(s, "r", "u1", "room.board.status").reply["BoardStarted"].asInt(), 0);
    EXPECT_EQ(Ask(s, "r", "u1", "room.leave").reply["Result"].asInt(), 0);
}
