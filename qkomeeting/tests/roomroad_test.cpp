// Two whole clients, each a process of its own with its own home, join one
// local-cloud meeting through the real controller and meeting room: each
// room shows the other participant's tile and the other's camera pictures
// (the engine stand-in's VP8 stream through the cloud) reach the screen
// module; one leaves and its tile goes.
#include "cloudmeetingjoin.h"
#include "openmeeting.h"
#include "roomclient.h"

#include <wire/cloudlocator.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using roomclient::ParseRoomLine;
using roomclient::RoomClient;
using roomclient::RoomState;
using roomclient::ToHex;

TEST(RoomRoadTest, ParsesTheStateLine)
{
    const RoomState s = ParseRoomLine("ROOM joined=1 self=u:1 tiles=2 selfframes=4 peers=a:b:1:17,c:0:0");
    EXPECT_TRUE(s.joined());
    EXPECT_EQ(s.self(), "u:1");
    EXPECT_EQ(s.tiles(), 2);
    ASSERT_EQ(s.peers.size(), 2u);
    EXPECT_TRUE(s.peers.at("a:b").tile);
    EXPECT_EQ(s.peers.at("a:b").frames, 17);
    EXPECT_FALSE(s.peers.at("c").tile);
    EXPECT_TRUE(ParseRoomLine("ROOM joined=0 self= tiles=0 selfframes=0 peers=").peers.empty());

    const RoomState p = ParseRoomLine("ROOM joined=1 self=u:1 tiles=2 me=1|0|1|" + ToHex("Ann") +
                                      " peers=a:b:1:17 people=a:b|0|1|3|" + ToHex("B o"));
    EXPECT_TRUE(p.me.mic);
    EXPECT_EQ(p.me.role, 1);
    EXPECT_EQ(p.me.name, "Ann");
    ASSERT_EQ(p.people.count("a:b"), 1u);
    EXPECT_FALSE(p.people.at("a:b").mic);
    EXPECT_TRUE(p.people.at("a:b").hand);
    EXPECT_EQ(p.people.at("a:b").role, 3);
    EXPECT_EQ(p.people.at("a:b").name, "B o");
}

TEST(RoomRoadTest, AClientWithoutAMicrophoneIsShownWithoutOneByTheOthers)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const std::string number = "912000093";
    ASSERT_TRUE(CloudMeetingJoin::PutRunningMeeting(script, number, "No microphone"));
    const std::string cloud = localcloud::DefaultDataFolder();

    RoomClient alice(number, "Alice", cloud);
    ASSERT_TRUE(alice.started());
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty(); }));
    const std::string cameraOnly = R"({"cameras":[{"name":"Test Camera","id":"cam-1","caps":[[1280,720,30]]}],)"
                                   R"("mics":[],"speakers":[{"name":"Test Speaker","id":"spk-1"}],)"
                                   R"("defaultSpeaker":"spk-1"})";
    RoomClient bob(number, "Bob", cloud, "offscreen", false, {}, cameraOnly);
    ASSERT_TRUE(bob.started());
    ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty(); }));
    const std::string bobId = bob.last.self();
    EXPECT_TRUE(bob.WaitFor([](const RoomState& s) { return !s.me.hasMic && s.me.hasCamera; }))
        << "Bob's own: " << bob.last.value("me");

    // Alice's room shows what Bob's room told the meeting.
    EXPECT_TRUE(alice.WaitFor([&](const RoomState& s) {
        auto it = s.people.find(bobId);
        return it != s.people.end() && !it->second.hasMic && it->second.hasCamera;
    })) << "Alice shows Bob with a microphone: " << alice.last.value("people");
    EXPECT_TRUE(alice.last.me.hasMic);
}

TEST(RoomRoadTest, TwoClientsSeeEachOtherAndALeaverTakesItsTile)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const std::string number = "912000091";
    ASSERT_TRUE(CloudMeetingJoin::PutRunningMeeting(script, number, "Two rooms"));
    const std::string cloud = localcloud::DefaultDataFolder();

    RoomClient alice(number, "Alice", cloud);
    ASSERT_TRUE(alice.started());
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty() && s.tiles() == 1; }))
        << "Alice's room with her own tile";
    RoomClient bob(number, "Bob", cloud);
    ASSERT_TRUE(bob.started());
    ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty(); }));
    const std::string aliceId = alice.last.self();
    const std::string bobId = bob.last.self();
    ASSERT_NE(aliceId, bobId);

    // Each shows the other with a tile, and the other's camera pictures are
    // played into that tile.
    const auto seesWithPictures = [](const std::string& other) {
        return [other](const RoomState& s) {
            auto it = s.peers.find(other);
            return s.tiles() == 2 && it != s.peers.end() && it->second.tile && it->second.frames >= 5;
        };
    };
    EXPECT_TRUE(alice.WaitFor(seesWithPictures(bobId))) << "Alice's last state: tiles " << alice.last.tiles();
    EXPECT_TRUE(bob.WaitFor(seesWithPictures(aliceId))) << "Bob's last state: tiles " << bob.last.tiles();
    // The pictures keep coming.
    const long long before = alice.last.peers[bobId].frames;
    EXPECT_TRUE(alice.WaitFor([&](const RoomState& s) {
        auto it = s.peers.find(bobId);
        return it != s.peers.end() && it->second.frames > before + 5;
    }));

    // Bob leaves: his room closes and Alice loses his tile and control.
    bob.Send("leave");
    EXPECT_TRUE(bob.WaitFor([](const RoomState& s) { return !s.joined(); }));
    EXPECT_TRUE(bob.SawEvent("ROOM closed=65561"));
    EXPECT_TRUE(alice.WaitFor([&](const RoomState& s) { return s.tiles() == 1 && !s.peers.count(bobId); }))
        << "Alice still lists Bob";

    // Bob comes back: a new room of his, and Alice sees him and his pictures again.
    bob.Send("join");
    EXPECT_TRUE(bob.WaitFor([&](const RoomState& s) { return s.joined() && s.self() == bobId; }));
    EXPECT_TRUE(alice.WaitFor(seesWithPictures(bobId))) << "Alice's last state: tiles " << alice.last.tiles();
    EXPECT_TRUE(bob.WaitFor(seesWithPictures(aliceId))) << "Bob's last state: tiles " << bob.last.tiles();
}

} // namespace

namespace {

// The host acts on an attendee through its room and the attendee's room
// follows; the attendee's own host-only request is refused by the cloud.
TEST(RoomRoadTest, TheHostMutesTheAttendeeWhoRenamesRaisesAHandAndTheMeetingEnds)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const std::string number = "912000092";
    const std::string gid = "g-" + number;
    ASSERT_TRUE(CloudMeetingJoin::PutRunningMeeting(script, number, "Host and attendee", true));
    // Participants may unmute themselves.
    Json::Value doc = script.get("meeting", number).value_or(Json::Value());
    doc["allow_cancel_mute"] = 1;
    ASSERT_TRUE(script.put("meeting", number, doc));
    const std::string cloud = localcloud::DefaultDataFolder();

    RoomClient alice(number, "Alice", cloud);
    ASSERT_TRUE(alice.started());
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty() && s.me.role == 1; }))
        << "the first attendee hosts: role " << alice.last.me.role;
    RoomClient bob(number, "Bob", cloud);
    ASSERT_TRUE(bob.started());
    ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty(); }));
    const std::string aliceId = alice.last.self();
    const std::string bobId = bob.last.self();
    EXPECT_EQ(bob.last.me.role, 3);
    ASSERT_TRUE(bob.WaitFor([&](const RoomState& s) { return s.people.count(aliceId) && s.people.at(aliceId).role == 1; }))
        << "Bob sees Alice as host";
    ASSERT_TRUE(alice.WaitFor([&](const RoomState& s) { return s.people.count(bobId) != 0; }));

    // Bob's removal of Alice reaches the cloud and is refused there.
    const long long seen = script.requests("signal:customer_event").size();
    bob.Send("kick " + aliceId);
    ASSERT_TRUE(bob.WaitFor([&](const RoomState&) { return script.requests("signal:customer_event").size() > size_t(seen); }));
    // So is his mute all, sent past his room's own check; he is told.
    const size_t events = script.requests("signal:meeting_event").size();
    bob.Send("forcemuteall");
    const auto told = [&bob](const std::string& text) {
        for (const std::string& tip : bob.Tips())
            if (tip == text)
                return true;
        return false;
    };
    EXPECT_TRUE(bob.WaitFor([&](const RoomState&) { return told("全体静音失败!"); })) << "no refusal reached Bob";
    EXPECT_GT(script.requests("signal:meeting_event").size(), events) << "the request reached the cloud";
    EXPECT_EQ(script.members(gid).size(), 2u) << "Alice is still in the meeting";
    EXPECT_TRUE(alice.WaitFor([](const RoomState& s) { return s.joined(); }));

    // Bob opens his microphone; the host mutes him and it closes.
    bob.Send("mic");
    ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.me.mic; })) << "Bob's microphone opens";
    ASSERT_TRUE(alice.WaitFor([&](const RoomState& s) { return s.people.count(bobId) && s.people.at(bobId).mic; }));
    alice.Send("mute " + bobId);
    EXPECT_TRUE(bob.WaitFor([](const RoomState& s) { return !s.me.mic; })) << "the host's mute closes it";
    EXPECT_TRUE(alice.WaitFor([&](const RoomState& s) { return s.people.count(bobId) && !s.people.at(bobId).mic; }));
    EXPECT_TRUE(told("主持人关闭您的麦克风 ")) << "Bob is told who closed it";

    // Bob renames himself through the rename dialog; both rooms show the name.
    bob.Send("rename " + ToHex("Bobby"));
    EXPECT_TRUE(alice.WaitFor([&](const RoomState& s) { return s.people.count(bobId) && s.people.at(bobId).name == "Bobby"; }))
        << "Alice's list";
    EXPECT_TRUE(bob.WaitFor([](const RoomState& s) { return s.me.name == "Bobby"; })) << "Bob's own name";

    // Bob raises his hand and Alice sees it.
    bob.Send("hand");
    EXPECT_TRUE(alice.WaitFor([&](const RoomState& s) { return s.people.count(bobId) && s.people.at(bobId).hand; }));
    EXPECT_TRUE(bob.WaitFor([](const RoomState& s) { return s.me.hand; }));

    // The host ends the meeting from her leave box: her room closes, the
    // cloud takes everybody out and the meeting stops running; Bob's room
    // closes on the meeting-over broadcast, as a meeting that is over.
    alice.Send("end");
    EXPECT_TRUE(alice.WaitFor([](const RoomState& s) { return !s.joined(); }));
    EXPECT_TRUE(alice.SawEvent("ROOM closed=65561"));
    EXPECT_TRUE(bob.WaitFor([&bob](const RoomState& s) { return !s.joined() && bob.SawEvent("ROOM closed=65562"); }))
        << "Bob's room did not close as a meeting that is over";
    EXPECT_FALSE(bob.SawEvent("ROOM closed=65561")) << "Bob did not leave by himself";
    EXPECT_TRUE(alice.WaitFor([&](const RoomState&) { return script.members(gid).empty(); }))
        << script.members(gid).size() << " still in the meeting";
    EXPECT_FALSE(script.get("meeting", number).value_or(Json::Value())["running"].asBool());
}

} // namespace

namespace {

int MeetingEvents(localcloud::LocalCloudScript& script, const std::string& code, long long since)
{
    int n = 0;
    for (const Json::Value& r : script.requests("signal:meeting_event", since))
        n += r["body"]["meeting_event"].asString() == code;
    return n;
}

// The host who created the meeting brings the minutes in line with the
// meeting's setting (off here) once its RTC room is entered; a participant
// who joins later asks nothing.
TEST(RoomRoadTest, TheCreatingHostSwitchesTheMinutesOnEnteringTheRtcRoom)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    // Outside the private number range: the creator joins as herself.
    const std::string number = "700200094";
    const std::string phones = "13" + std::to_string(100000000 + getpid() % 800000000);
    const Json::Value account = script.createAccount(phones + "4", "secret1", "Alice");
    ASSERT_FALSE(account.isNull());
    ASSERT_FALSE(script.createAccount(phones + "5", "secret1", "Bob").isNull());
    Json::Value meeting = openmeeting::Record(number, "Minutes");
    meeting["host_customer_id"] = account["customer_id"];
    ASSERT_TRUE(openmeeting::Put(script, meeting));
    const std::string cloud = localcloud::DefaultDataFolder();
    const long long since = script.lastSeq();

    RoomClient alice(number, "Alice", cloud, "offscreen", false, phones + "4:secret1");
    ASSERT_TRUE(alice.started());
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty() && s.me.role == 1; }))
        << "Alice hosts: role " << alice.last.me.role;
    EXPECT_TRUE(alice.WaitFor([&](const RoomState&) { return MeetingEvents(script, "011300", since) == 1; }))
        << "the minutes were not switched off";
    EXPECT_EQ(MeetingEvents(script, "011301", since), 0);

    RoomClient bob(number, "Bob", cloud, "offscreen", false, phones + "5:secret1");
    ASSERT_TRUE(bob.started());
    ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty(); }));
    EXPECT_EQ(bob.last.me.role, 3);
    const std::string bobId = bob.last.self();
    ASSERT_TRUE(alice.WaitFor([&](const RoomState& s) { return s.peers.count(bobId) && s.peers.at(bobId).frames > 0; }))
        << "Bob's pictures reach Alice: his RTC room is entered";
    EXPECT_EQ(MeetingEvents(script, "011300", since), 1) << "only the host switches the minutes";
    EXPECT_EQ(MeetingEvents(script, "011301", since), 0);
}

} // namespace

namespace {

bool Told(const RoomClient& client, const std::string& text)
{
    for (const std::string& tip : client.Tips())
        if (tip == text)
            return true;
    return false;
}

// The host's own room applies what the host did, as the others' rooms do:
// a removed attendee's tile and count go (and it stays out of the meeting),
// a handed-over role takes the badge and the host's rights with it, and a
// command the room may no longer give is refused, never shown as done.
TEST(RoomRoadTest, TheHostsOwnRoomFollowsItsRemovalAndHandOver)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const std::string number = "912000097";
    ASSERT_TRUE(CloudMeetingJoin::PutRunningMeeting(script, number, "Own actions", true));
    const std::string cloud = localcloud::DefaultDataFolder();

    RoomClient alice(number, "Alice", cloud);
    ASSERT_TRUE(alice.started());
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty() && s.me.role == 1; }));
    RoomClient bob(number, "Bob", cloud);
    RoomClient carol(number, "Carol", cloud);
    ASSERT_TRUE(bob.started() && carol.started());
    ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty(); }));
    ASSERT_TRUE(carol.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty(); }));
    const std::string bobId = bob.last.self(), carolId = carol.last.self();
    ASSERT_TRUE(alice.WaitFor([&](const RoomState& s) {
        return s.people.count(bobId) && s.people.count(carolId) && s.value("count") == "3" && s.tiles() == 3;
    })) << "Alice's count " << alice.last.value("count") << ", tiles " << alice.last.tiles();

    // Alice removes Carol: every room drops her, Alice's own too.
    alice.Send("kick " + carolId);
    EXPECT_TRUE(carol.WaitFor([](const RoomState& s) { return !s.joined(); })) << "Carol is still in";
    const auto withoutCarol = [&](const RoomState& s) {
        return !s.people.count(carolId) && s.value("count") == "2" && s.tiles() == 2;
    };
    EXPECT_TRUE(bob.WaitFor(withoutCarol)) << "Bob's count " << bob.last.value("count");
    EXPECT_TRUE(alice.WaitFor(withoutCarol))
        << "Alice's count " << alice.last.value("count") << ", tiles " << alice.last.tiles();

    // Carol's way back into this run of the meeting is closed: her lookup
    // is refused and nobody's room shows her again.
    const size_t lookups = script.requests("/meeting/getMeetingInfo").size();
    carol.Send("join");
    ASSERT_TRUE(carol.WaitFor([&](const RoomState&) {
        return script.requests("/meeting/getMeetingInfo").size() > lookups;
    }));
    EXPECT_FALSE(carol.WaitFor([](const RoomState& s) { return s.joined(); }, 5000)) << "Carol came back";
    EXPECT_FALSE(alice.last.people.count(carolId)) << "Alice's people " << alice.last.value("people");

    // Alice hands the host role to Bob: her badge and rights go, his come.
    alice.Send("host " + bobId);
    EXPECT_TRUE(bob.WaitFor([](const RoomState& s) { return s.me.role == 1; })) << "Bob's role " << bob.last.me.role;
    EXPECT_TRUE(alice.WaitFor([&](const RoomState& s) {
        return s.me.role == 3 && s.people.count(bobId) && s.people.at(bobId).role == 1;
    })) << "Alice's own role " << alice.last.me.role;

    // Her mute all is refused in her room and nothing says it was done.
    const long long events = script.requests("signal:meeting_event").size();
    alice.Send("muteall");
    EXPECT_TRUE(alice.WaitFor([&](const RoomState&) { return Told(alice, "您没有权限执行此操作"); }));
    // A state line after the refusal carries every tip of that turn.
    ASSERT_TRUE(alice.WaitFor([](const RoomState&) { return true; }));
    EXPECT_FALSE(Told(alice, "已全体静音")) << "a refused mute all shown as done";
    EXPECT_EQ(script.requests("signal:meeting_event").size(), size_t(events)) << "a refused command was sent";
}

} // namespace

namespace {

// An attendee who leaves while everybody is muted comes back muted, whatever
// it chose on joining; after the mute all is lifted its choice holds again.
// (A removed attendee does not come back into the same run.)
TEST(RoomRoadTest, AReturnAfterALeaveIsMutedWhileTheMuteAllHolds)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const std::string number = "912000099";
    ASSERT_TRUE(CloudMeetingJoin::PutRunningMeeting(script, number, "Muted return", true));
    Json::Value doc = script.get("meeting", number).value_or(Json::Value());
    doc["allow_cancel_mute"] = 1;
    ASSERT_TRUE(script.put("meeting", number, doc));
    const std::string cloud = localcloud::DefaultDataFolder();

    RoomClient alice(number, "Alice", cloud);
    ASSERT_TRUE(alice.started());
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty() && s.me.role == 1; }));
    RoomClient bob(number, "Bob", cloud, "offscreen", false, {}, {}, {{"KM_ROOMCHILD_MIC", "1"}});
    ASSERT_TRUE(bob.started());
    ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.joined() && s.me.mic; })) << "Bob joins speaking";
    const std::string bobId = bob.last.self();
    ASSERT_TRUE(alice.WaitFor([&](const RoomState& s) { return s.people.count(bobId) && s.people.at(bobId).mic; }));

    const struct {
        const char* name;
        const char* command; // Alice's, before Bob leaves
        bool micAfterReturn;
    } steps[] = {{"mute all on", "muteall", false}, {"mute all lifted", "cancelmuteall", true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const long long events = script.requests("signal:meeting_event").size();
        alice.Send(step.command);
        ASSERT_TRUE(alice.WaitFor([&](const RoomState&) {
            return script.requests("signal:meeting_event").size() > size_t(events);
        }));
        if (step.micAfterReturn) {
            // Bob opens his microphone again before he leaves.
            bob.Send("mic");
            ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.me.mic; }));
        } else {
            ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return !s.me.mic; })) << "the mute all closes it";
        }
        bob.Send("leave");
        ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return !s.joined(); }));
        ASSERT_TRUE(alice.WaitFor([&](const RoomState& s) { return !s.people.count(bobId); }));
        bob.Send("join");
        // His room has opened the devices once his own camera shows pictures.
        ASSERT_TRUE(bob.WaitFor([&](const RoomState& s) {
            return s.joined() && s.self() == bobId && s.tiles() == 2 && std::atoll(s.value("selfframes").c_str()) > 5;
        }));
        EXPECT_TRUE(bob.WaitFor([&](const RoomState& s) { return s.me.mic == step.micAfterReturn; }))
            << "Bob's own microphone " << bob.last.me.mic;
        EXPECT_TRUE(alice.WaitFor([&](const RoomState& s) {
            return s.people.count(bobId) && s.people.at(bobId).mic == step.micAfterReturn;
        })) << "Alice sees Bob's microphone " << (alice.last.people.count(bobId) && alice.last.people.at(bobId).mic);
    }
}

} // namespace
