// Signed links to a meeting's files are bound to the member they were
// handed to: removed from the meeting, the member's links stop opening at
// once, not at the end of their day. Through the cloud program, its board
// service and its signalling socket.

#include "boardpeers.h"
#include "signalattendee.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace boardpeers;

// Alice hosts meeting A, Carol and Dave attend it; each has a board login
// of its own, signed with its own board key.
class FileLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(m_cloud.port(), 0) << "the cloud program did not start";
        alice = std::make_unique<SignalAttendee>(m_cloud.port(), 7301, "dev-alice", "甲");
        carol = std::make_unique<SignalAttendee>(m_cloud.port(), 7303, "dev-carol", "丙");
        dave = std::make_unique<SignalAttendee>(m_cloud.port(), 7304, "dev-dave", "丁");
        const Lookup a = LookUp(alice->login, kMeeting, 1, alice->device);
        const Lookup c = LookUp(carol->login, kMeeting, 0, carol->device);
        const Lookup d = LookUp(dave->login, kMeeting, 0, dave->device);
        ASSERT_EQ(a.code, 0);
        ASSERT_EQ(c.code, 0);
        ASSERT_EQ(d.code, 0);
        alice->meetingKey = carol->meetingKey = dave->meetingKey = a.meetingKey;
        for (SignalAttendee* s : {alice.get(), carol.get(), dave.get()})
            ASSERT_EQ(s->join(a.globalId), "0");
        aliceBoard = SignBoardIn(kMeeting, a.boardKey, "guid-alice");
        carolBoard = SignBoardIn(kMeeting, c.boardKey, "guid-carol");
        daveBoard = SignBoardIn(kMeeting, d.boardKey, "guid-dave");
        for (const BoardLogin* l : {&aliceBoard, &carolBoard, &daveBoard})
            ASSERT_FALSE(l->token.empty());
        room = "wb-" + a.globalId;
    }

    void remove(const SignalAttendee& who)
    {
        const size_t mark = alice->mark();
        Json::Value removal;
        removal["customer_event"] = "020500";
        removal["target_customer_id"] = static_cast<Json::Int64>(who.customer);
        removal["target_device_id"] = who.device;
        ASSERT_TRUE(alice->send("customer_event", removal));
        ASSERT_EQ(alice->waitType("customer_event_resp", mark)["result_code"].asString(), "0");
    }

    // The link of the first material of the session's list.
    static std::string listedLink(const BoardLogin& b)
    {
        const Json::Value list = BoardCall(b, "/v1/account/material/list", Json::Value(Json::objectValue));
        return list["list"][0].get("file_url", "").asString();
    }

    static constexpr const char* kMeeting = "800730100";
    km::test::TempHome m_home;
    CloudProgram m_cloud;
    std::unique_ptr<SignalAttendee> alice, carol, dave;
    std::string room; // the meeting's whiteboard room
    BoardLogin aliceBoard, carolBoard, daveBoard;
};

TEST_F(FileLinks, ALinkHandedToAMemberStopsOpeningWhenTheMemberIsRemoved)
{
    const Upload doc = UploadBoardFile(aliceBoard, "the meeting's document");
    const Upload own = UploadBoardFile(carolBoard, "carol's own upload");
    ASSERT_NE(doc.id, 0);
    ASSERT_NE(own.id, 0);
    // Carol and Dave each make a material of Alice's upload; their lists
    // hand them signed links.
    Json::Value add;
    add["file_id"] = static_cast<Json::Int64>(doc.id);
    for (const BoardLogin* b : {&carolBoard, &daveBoard})
        ASSERT_EQ(BoardCall(*b, "/v1/account/material/add", add).get("code", -1).asInt(), 0);
    const std::string carolsLink = listedLink(carolBoard);
    const std::string davesLink = listedLink(daveBoard);
    ASSERT_NE(carolsLink.find("sig="), std::string::npos) << carolsLink;
    std::string served;
    ASSERT_EQ(FetchStatus(carolsLink, &served), 200);
    ASSERT_EQ(served, "the meeting's document");

    remove(*carol);

    const struct {
        const char* what;
        std::string link;
        int status;
        const char* served;
    } rows[] = {
        {"the removed member's link of the meeting's file", carolsLink, 403, nullptr},
        {"the link the removed member was handed for its own upload", own.link, 200, "carol's own upload"},
        {"another member's link of the same file", davesLink, 200, "the meeting's document"},
        {"the host's link of the file", doc.link, 200, "the meeting's document"},
    };
    for (const auto& r : rows) {
        std::string body;
        EXPECT_EQ(FetchStatus(r.link, &body), r.status) << r.what << ": " << r.link;
        if (r.served) {
            EXPECT_EQ(body, r.served) << r.what;
        }
    }
}

// The older strokes of a meeting's board page are handed out as files: the
// links a member got for them stop opening when the member is removed.
TEST_F(FileLinks, APageFileLinkOfTheMeetingsBoardStopsOpeningWhenItsMemberIsRemoved)
{
    BoardSocket host(m_cloud.port(), aliceBoard);
    BoardSocket member(m_cloud.port(), carolBoard);
    BoardSocket other(m_cloud.port(), daveBoard);
    for (BoardSocket* s : {&host, &member, &other}) {
        ASSERT_TRUE(s->ready());
        ASSERT_EQ(s->in(room, "room.join"), 0);
    }
    ASSERT_EQ(host.in(room, "room.board.start"), 0);
    // More batches than an answer holds inline: the oldest go to files.
    for (int i = 1; i <= 12; ++i) {
        Json::Value d;
        d["CMDNO"] = "room.board.operation";
        d["RoomCode"] = room;
        d["WBID"] = 1001;
        d["PageNO"] = 1;
        d["Type"] = "vector";
        d["Content"] = R"([{"type":"line","ts":5,"ID":")" + host.user + "_" + std::to_string(i) +
                       R"(","end":true,"x":1,"y":1}])";
        d["TimeStamp"] = static_cast<Json::Int64>(NowMs() + i - 20);
        ASSERT_EQ(host.command(d).get("Result", -1).asInt(), 0) << i;
    }
    auto pageFiles = [&](BoardSocket& s) {
        Json::Value d;
        d["CMDNO"] = "room.board.page.get";
        d["RoomCode"] = room;
        d["WBID"] = 1001;
        d["PageNO"] = 1;
        Json::Value links;
        localcloud::ParseJsonText(s.command(d).get("vector_cdn_list", "").asString(), links);
        return links;
    };
    const Json::Value carols = pageFiles(member);
    const Json::Value daves = pageFiles(other);
    ASSERT_GT(carols.size(), 0u);
    ASSERT_GT(daves.size(), 0u);
    const std::string carolsLink = carols[0].asString(), davesLink = daves[0].asString();
    std::string served;
    ASSERT_EQ(FetchStatus(carolsLink, &served), 200);
    ASSERT_NE(served.find(host.user + "_1"), std::string::npos) << served;

    remove(*carol);

    EXPECT_EQ(FetchStatus(carolsLink), 403) << "the removed member's page file link still opens";
    EXPECT_EQ(FetchStatus(davesLink, &served), 200) << "another member's page file link";
    EXPECT_NE(served.find(host.user + "_1"), std::string::npos) << served;
}

// The holder is part of what is signed: a link's holder rewritten to
// another member's, or dropped, opens nothing.
TEST_F(FileLinks, ALinksHolderCannotBeRewritten)
{
    const Upload doc = UploadBoardFile(aliceBoard, "the meeting's document");
    ASSERT_NE(doc.id, 0);
    Json::Value add;
    add["file_id"] = static_cast<Json::Int64>(doc.id);
    ASSERT_EQ(BoardCall(carolBoard, "/v1/account/material/add", add).get("code", -1).asInt(), 0);
    const std::string link = listedLink(carolBoard);
    const std::string holder = "holder=" + std::to_string(carol->customer);
    const auto at = link.find(holder);
    ASSERT_NE(at, std::string::npos) << "the link names no holder: " << link;
    remove(*carol);
    std::string toDave = link;
    toDave.replace(at, holder.size(), "holder=" + std::to_string(dave->customer));
    std::string dropped = link;
    dropped.erase(at, holder.size() + 1); // with its '&'
    std::string zero = link;
    zero.replace(at, holder.size(), "holder=0");
    for (const std::string& forged : {toDave, dropped, zero})
        EXPECT_EQ(FetchStatus(forged), 403) << forged;
}

} // namespace
