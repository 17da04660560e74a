// A participant joining while shares run finds them in its join answer's
// settings: who shares the screen, a window or the whiteboard, and the
// board's room code; ended shares and shares of those who left are gone.

#include "signalattendee.h"

#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using localcloud::LocalCloudScript;
using localcloud::LocalCloudServer;

namespace {

const char* const kRoom = "gm-sharejoin";
const char* const kNumber = "700100300";

struct Step {
    char who; // 'a' or 'b'; 'x' is b leaving
    const char* event;
};

struct ShareCase {
    const char* name;
    std::vector<Step> steps;
    long long screen, window, board; // expected sharer per kind (11 is a, 22 is b), 0 for none
};

class ShareJoinCloudTest : public ::testing::TestWithParam<ShareCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        LocalCloudScript script;
        Json::Value meeting;
        meeting["meeting_id"] = kNumber;
        meeting["global_meeting_id"] = kRoom;
        meeting["running"] = true;
        meeting["theme"] = "Shares";
        meeting["host_customer_id"] = 11;
        ASSERT_TRUE(script.put("meeting", kNumber, meeting));
        ASSERT_TRUE(script.put("run", kRoom, Json::Value(kNumber)));
    }

    km::test::TempHome m_home;
    LocalCloudServer m_server;
};

long long SharerOf(const Json::Value& settings, const char* kind)
{
    return settings.isMember(kind) ? settings[kind]["customer_id"].asInt64() : 0;
}

TEST_P(ShareJoinCloudTest, TheJoinAnswerCarriesTheRunningShares)
{
    const ShareCase& c = GetParam();
    SignalAttendee a(m_server.port(), 11, "dev-a", "A");
    auto b = std::make_unique<SignalAttendee>(m_server.port(), 22, "dev-b", "B");
    ASSERT_EQ(a.join(kRoom), "0");
    ASSERT_EQ(b->join(kRoom), "0");
    const long long bCustomer = b->customer;
    auto customerOf = [&](long long label) { return label == 11 ? a.customer : label == 22 ? bCustomer : 0; };
    for (const Step& s : c.steps) {
        if (s.who == 'x') {
            const size_t from = b->mark();
            Json::Value body;
            ASSERT_TRUE(b->send("leave", body));
            b->waitType("leave_resp", from);
            continue;
        }
        ASSERT_EQ((s.who == 'a' ? a : *b).info(s.event), "0") << s.event;
    }

    SignalAttendee late(m_server.port(), 33, "dev-late", "Late");
    const size_t from = late.mark();
    ASSERT_EQ(late.join(kRoom), "0");
    const Json::Value settings = late.waitType("join_resp", from)["settings"];
    // Board editing is on whatever runs: a watcher's annotation board over a
    // screen share takes strokes only with it.
    EXPECT_EQ(settings["en_board_edit"].asInt(), 1);
    EXPECT_EQ(SharerOf(settings, "screen_share"), customerOf(c.screen));
    EXPECT_EQ(SharerOf(settings, "window_share"), customerOf(c.window));
    EXPECT_EQ(SharerOf(settings, "board_share"), customerOf(c.board));
    if (c.screen) {
        EXPECT_EQ(settings["screen_share"]["device_id"].asString(), c.screen == 11 ? "dev-a" : "dev-b");
    }
    if (c.board) {
        EXPECT_EQ(settings["board_room_code"].asString(), std::string("wb-") + kRoom);
        EXPECT_EQ(settings["board_share"]["device_id"].asString(), c.board == 11 ? "dev-a" : "dev-b");
    } else {
        EXPECT_FALSE(settings.isMember("board_room_code"));
    }
}

// A watcher asks to annotate the running screen share: the asker is granted,
// the share's annotation board is announced to everybody in the meeting and
// no share starts; a second asker is told the same board; a new screen share
// closes it and gets a board of its own; without a screen share it is refused.
TEST_F(ShareJoinCloudTest, AnnotatingAScreenShareAnnouncesOneBoardAndStartsNoShare)
{
    SignalAttendee a(m_server.port(), 11, "dev-a", "A");
    SignalAttendee b(m_server.port(), 22, "dev-b", "B");
    SignalAttendee c(m_server.port(), 33, "dev-c", "C");
    for (SignalAttendee* s : {&a, &b, &c})
        ASSERT_EQ(s->join(kRoom), "0");
    EXPECT_EQ(c.info("030721"), "100064") << "nothing is shared yet";
    ASSERT_EQ(a.info("030501"), "0");

    const size_t from[3] = {a.mark(), b.mark(), c.mark()};
    ASSERT_EQ(c.info("030721"), "0");
    std::string code;
    int i = 0;
    for (SignalAttendee* s : {&a, &b, &c}) {
        const Json::Value param = s->waitEvent("012801", from[i]);
        EXPECT_FALSE(param["board_room_code"].asString().empty()) << s->nick;
        if (code.empty())
            code = param["board_room_code"].asString();
        EXPECT_EQ(param["board_room_code"].asString(), code) << s->nick;
        EXPECT_NE(code, std::string("wb-") + kRoom) << "the annotation is not the whiteboard's room";
        ++i;
    }
    // The screen share goes on: nobody hears of a board share.
    i = 0;
    for (SignalAttendee* s : {&a, &b, &c})
        EXPECT_EQ(s->count("info_update_bc", "030721", from[i++]), 0) << s->nick;

    const size_t second = b.mark();
    ASSERT_EQ(b.info("030721"), "0");
    EXPECT_EQ(b.waitEvent("012801", second)["board_room_code"].asString(), code);
    EXPECT_EQ(a.count("meeting_event_bc", "012801", from[0]), 1) << "the board is announced once";

    SignalAttendee late(m_server.port(), 44, "dev-late", "Late");
    ASSERT_EQ(late.join(kRoom), "0");
    EXPECT_FALSE(late.waitType("join_resp", 0)["settings"].isMember("board_share"));

    const size_t renewed = c.mark();
    ASSERT_EQ(b.info("030501"), "0");
    c.waitEvent("012800", renewed);
    EXPECT_EQ(c.count("meeting_event_bc", "012800", renewed), 1);
    ASSERT_EQ(c.info("030721"), "0");
    const std::string next = c.waitEvent("012801", renewed)["board_room_code"].asString();
    EXPECT_FALSE(next.empty());
    EXPECT_NE(next, code) << "a new screen share is annotated on a new board";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShareJoinCloudTest,
    ::testing::Values(ShareCase{"Nothing", {}, 0, 0, 0},
                      ShareCase{"Screen", {{'a', "030501"}}, 11, 0, 0},
                      ShareCase{"Window", {{'b', "030601"}}, 0, 22, 0},
                      ShareCase{"Board", {{'b', "030701"}}, 0, 0, 22},
                      ShareCase{"ScreenAndBoard", {{'a', "030501"}, {'b', "030701"}}, 11, 0, 22},
                      ShareCase{"ScreenEnded", {{'a', "030501"}, {'a', "030500"}}, 0, 0, 0},
                      ShareCase{"BoardEnded", {{'a', "030701"}, {'a', "030700"}}, 0, 0, 0},
                      ShareCase{"WindowEnded", {{'b', "030601"}, {'b', "030600"}}, 0, 0, 0},
                      ShareCase{"SharerLeft", {{'b', "030501"}, {'a', "030701"}, {'x', ""}}, 0, 0, 11},
                      ShareCase{"OtherLeft", {{'a', "030501"}, {'x', ""}}, 11, 0, 0},
                      ShareCase{"Replaced", {{'a', "030501"}, {'b', "030501"}}, 22, 0, 0}),
    [](const ::testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });

} // namespace
