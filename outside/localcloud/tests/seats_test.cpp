// Seats of one's own: each attendee's board and media keys come with its
// own lookup and open only its own seat; a removal ends them; a personal
// room starts for its owner alone; the media socket relays only what it
// knows, typed. Run against the cloud program on a data folder of its own,
// over its real sockets.

#include "cloudlogin.h"
#include "derivedboardkey.h"
#include "seathelpers.h"
#include "signalattendee.h"
#include "wire/boardsignature.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "localcloud/localcloudscript.h"
#include "testsupport/childprocess.h"
#include "testsupport/fakeclock.h"
#include "testsupport/scopedenv.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every test of the fixture holds its meeting under this number; Dave's meeting below takes
// another one, so the two cannot mix. The code beneath it is what a media seat's enter returns
// when key or user id is refused, against 0 for a seat granted.
const char* const kNumber = "800300400";
constexpr int kRoomTokenInvalid = 1011;

using namespace seattest;

// Alice starts the meeting, Bob and Carol look it up; each signs in for
// real and joins the signalling with its own device.
class Seats : public ::testing::Test {
protected:
    // The order matters: Alice's lookup comes first with 1, which starts the meeting, and the two
    // with 0 only enter a meeting that runs. An ASSERT here leaves SetUp at once and gtest then
    // skips the test body, so no test works with half-made seats.
    void SetUp() override
    {
        ASSERT_GT(m_cloud.port(), 0) << "the cloud program did not start";
        alice = std::make_unique<SignalAttendee>(m_cloud.port(), 7101, "dev-alice", "甲");
        bob = std::make_unique<SignalAttendee>(m_cloud.port(), 7102, "dev-bob", "乙");
        carol = std::make_unique<SignalAttendee>(m_cloud.port(), 7103, "dev-carol", "丙");
        aliceSeat = LookUp(alice->login, kNumber, 1, alice->device);
        ASSERT_EQ(aliceSeat.code, 0);
        bobSeat = LookUp(bob->login, kNumber, 0, bob->device);
        carolSeat = LookUp(carol->login, kNumber, 0, carol->device);
        ASSERT_EQ(bobSeat.code, 0);
        ASSERT_EQ(carolSeat.code, 0);
        for (SignalAttendee* a : {alice.get(), bob.get(), carol.get()}) {
            // All three sign the signalling join with the meeting's key, not with a key of their
            // own seat, and under the global id Alice's lookup gave. The answer is compared as
            // text because join returns the result code as a string.
            a->meetingKey = aliceSeat.meetingKey;
            ASSERT_EQ(a->join(aliceSeat.globalId), "0");
        }
    }

    // Members are destroyed in reverse order: the attendees go first, then the cloud program, and
    // the home it was started in last. Moving m_home below m_cloud would start the program before
    // its home is set.
    km::test::TempHome m_home;
    CloudProgram m_cloud;
    std::unique_ptr<SignalAttendee> alice, bob, carol;
    Lookup aliceSeat, bobSeat, carolSeat;
};

TEST_F(Seats, EachLookupHandsKeysOfTheAttendeesOwnThatNoOtherKeyReveals)
{
    // Within one lookup the media, board and meeting keys must differ pairwise; the checks after
    // the loop then compare Alice with Bob. The meeting's key is the one value two attendees
    // share, so finding it as a seat key would let either of them open the other's seat.
    for (const Lookup* l : {&aliceSeat, &bobSeat, &carolSeat}) {
        EXPECT_EQ(l->mediaKey.size(), 32u);
        EXPECT_EQ(l->boardKey.size(), 32u);
        EXPECT_NE(l->mediaKey, l->meetingKey);
        EXPECT_NE(l->boardKey, l->meetingKey);
        EXPECT_NE(l->mediaKey, l->boardKey);
    }
    EXPECT_NE(aliceSeat.mediaKey, bobSeat.mediaKey);
    EXPECT_NE(aliceSeat.boardKey, bobSeat.boardKey);
    EXPECT_EQ(aliceSeat.meetingKey, bobSeat.meetingKey) << "the signalling join still takes the meeting's key";
}

TEST_F(Seats, BobOpensABoardSessionOnlyWithHisOwnKeyAndOnlyAsHimself)
{
    // This positive case comes first, so the refusals below cannot pass merely because the board
    // login is down. Its user_id is also what Bob's session is compared with at the end.
    const Json::Value aliceBoard = BoardLogin(kNumber, aliceSeat.boardKey, "guid-alice");
    ASSERT_FALSE(aliceBoard.isNull()) << "Alice's own key opens her board session";

    // What Bob holds or can compute from it.
    const std::string derived = DerivedBoardKey(aliceSeat.meetingKey, alice->customer);
    // Each row is a key Bob has, can derive or can invent, and a null login reply counts as the
    // refusal. The invented one has 32 characters like a real key, so it is not turned away for
    // its length.
    struct Case {
        const char* what;
        std::string key;
    } refused[] = {
        {"Alice's key derived from the meeting's key", derived},
        {"the meeting's key itself", aliceSeat.meetingKey},
        {"Bob's media key", bobSeat.mediaKey},
        {"a key of nobody's", std::string(32, 'a')},
    };
    for (const Case& c : refused)
        EXPECT_TRUE(BoardLogin(kNumber, c.key, "guid-bob").isNull()) << c.what;

    // His own key for Alice's device id is a session of his, not hers.
    const Json::Value asAlice = BoardLogin(kNumber, bobSeat.boardKey, "guid-alice");
    // The same device text gives a different user_id when the key differs: who the session belongs
    // to follows from the key, not from the id sent along. The stored session, read through the
    // scripting interface, confirms it by naming Bob's customer id.
    ASSERT_FALSE(asAlice.isNull());
    EXPECT_NE(asAlice["user_id"].asString(), aliceBoard["user_id"].asString());
    localcloud::LocalCloudScript script;
    const auto session = script.get("boardtoken", asAlice["token"].asString());
    ASSERT_TRUE(session);
    EXPECT_EQ((*session)["customer_id"].asInt64(), bob->customer);
}

TEST_F(Seats, AMediaSeatIsEnteredOnlyWithTheAttendeesOwnKeyUnderItsOwnId)
{
    // The real u2 (Carol) enters and publishes; Alice watches.
    MediaSeat aliceMedia(m_cloud.port(), aliceSeat.mediaKey);
    ASSERT_EQ(aliceMedia.enter(kNumber, "u1"), 0);
    MediaSeat carolMedia(m_cloud.port(), carolSeat.mediaKey);
    ASSERT_EQ(carolMedia.enter(kNumber, "u2"), 0);
    ASSERT_TRUE(aliceMedia.waitFor(OfType("userEnter", "u2")));
    // Taken after Carol's own arrival has been seen. Her one genuine userEnter thus lies before
    // the mark, and the scan at the end may demand that none for u2 follows it.
    const size_t before = aliceMedia.mark();

    // The first two rows claim u9, an id nobody sits under, so they fail on the key and not on a
    // clash of ids. The last three bring Bob's valid media key and fail on the id: u2 and u1 are
    // taken by others, and the uuid belongs to Carol's device.
    struct Case {
        const char* what;
        std::string key;
        std::string userId;
    } refused[] = {
        {"the meeting's key alone", aliceSeat.meetingKey, "u9"},
        {"Bob's board key", bobSeat.boardKey, "u9"},
        {"Bob's own key claiming u2", bobSeat.mediaKey, "u2"},
        {"Bob's own key claiming Alice's id", bobSeat.mediaKey, "u1"},
        {"Bob's own key claiming Carol's device id", bobSeat.mediaKey, carol->uuid()},
    };
    for (const Case& c : refused) {
        MediaSeat intruder(m_cloud.port(), c.key);
        EXPECT_EQ(intruder.enter(kNumber, c.userId), kRoomTokenInvalid) << c.what;
    }
    // Bob enters under his own device's id.
    MediaSeat bobMedia(m_cloud.port(), bobSeat.mediaKey);
    EXPECT_EQ(bobMedia.enter(kNumber, bob->uuid()), 0);
    ASSERT_TRUE(aliceMedia.waitFor(OfType("userEnter", bob->uuid()), 10000, before));

    // u2's streams still reach Alice as u2's, and nobody told her u2 came
    // again or went.
    Json::Value stream;
    stream["type"] = "stream";
    stream["audio"] = true;
    stream["video"] = true;
    // Carol's seat must still work after the refused claims on her id. Waiting for her stream also
    // orders the scan below: a false notice sent to Alice before it has by then arrived on the
    // same socket.
    carolMedia.send(stream);
    const auto got = aliceMedia.waitFor(OfType("stream", "u2"), 10000, before);
    ASSERT_TRUE(got);
    EXPECT_TRUE((*got)["audio"].asBool());
    EXPECT_TRUE((*got)["video"].asBool());
    for (const Json::Value& m : aliceMedia.since(before)) {
        const std::string type = m["type"].asString();
        EXPECT_FALSE(m["userId"].asString() == "u2" && (type == "userEnter" || type == "userExit"))
            << localcloud::ToJsonText(m);
    }
}

TEST_F(Seats, ARemovedAttendeeLosesItsKeysAndItsOpenSeats)
{
    MediaSeat aliceMedia(m_cloud.port(), aliceSeat.mediaKey);
    ASSERT_EQ(aliceMedia.enter(kNumber, "u1"), 0);
    MediaSeat bobMedia(m_cloud.port(), bobSeat.mediaKey);
    ASSERT_EQ(bobMedia.enter(kNumber, "u3"), 0);
    ASSERT_TRUE(aliceMedia.waitFor(OfType("userEnter", "u3")));
    const Json::Value bobBoard = BoardLogin(kNumber, bobSeat.boardKey, "guid-bob");
    ASSERT_FALSE(bobBoard.isNull());
    // Bob's IM login is made from the user_id and token of his board session, and the group is
    // named "wb-" plus the meeting's global id. He must be inside before the removal, or the
    // closing of this socket would prove nothing.
    ImMember bobIm(m_cloud.port(), bobBoard["user_id"].asString(), bobBoard["token"].asString());
    Json::Value group;
    group["groupId"] = "wb-" + aliceSeat.globalId;
    ASSERT_EQ(bobIm.request("join", group), 0);

    // The host removes Bob.
    const size_t mark = alice->mark();
    Json::Value removal;
    removal["customer_event"] = "020500";
    removal["target_customer_id"] = static_cast<Json::Int64>(bob->customer);
    removal["target_device_id"] = bob->device;
    ASSERT_TRUE(alice->send("customer_event", removal));
    ASSERT_EQ(alice->waitType("customer_event_resp", mark)["result_code"].asString(), "0");

    // Two things are checked for every kind of seat: what was open when Bob was removed is closed,
    // and what he still holds opens nothing new. His media key, board key, stored board session
    // and IM token are each tried again after the removal, and Carol's key last, to show that the
    // meeting itself goes on.
    EXPECT_TRUE(bobMedia.waitClosed()) << "his open media seat is closed";
    EXPECT_TRUE(aliceMedia.waitFor(OfType("userExit", "u3"))) << "the room hears he left";
    MediaSeat again(m_cloud.port(), bobSeat.mediaKey);
    EXPECT_EQ(again.enter(kNumber, "u3"), kRoomTokenInvalid) << "his media key died with the removal";
    EXPECT_TRUE(BoardLogin(kNumber, bobSeat.boardKey, "guid-bob").isNull()) << "so did his board key";
    localcloud::LocalCloudScript script;
    EXPECT_FALSE(script.get("boardtoken", bobBoard["token"].asString())) << "and his board session";
    EXPECT_TRUE(bobIm.waitClosed()) << "his IM socket left the board group";
    ImMember imAgain(m_cloud.port(), bobBoard["user_id"].asString(), bobBoard["token"].asString());
    EXPECT_FALSE(imAgain.loggedIn());
    // The others keep theirs.
    EXPECT_FALSE(BoardLogin(kNumber, carolSeat.boardKey, "guid-carol").isNull());
}

TEST_F(Seats, TheMediaSocketRelaysOnlyKnownKeysOfTheirTypes)
{
    MediaSeat aliceMedia(m_cloud.port(), aliceSeat.mediaKey);
    ASSERT_EQ(aliceMedia.enter(kNumber, "u1"), 0);
    MediaSeat bobMedia(m_cloud.port(), bobSeat.mediaKey);
    ASSERT_EQ(bobMedia.enter(kNumber, "u3"), 0);
    ASSERT_TRUE(aliceMedia.waitFor(OfType("userEnter", "u3")));

    // In a stream, audio, video and level are always relayed, with false or 0 for a wrong type or
    // range: level 400 becomes 0, not a nearest limit, while 35 passes. The share keys are left
    // out instead: sub as text vanishes, sub false stays, and subWidth -2 or 99999 is dropped
    // though sub itself remains.
    struct Case {
        const char* what;
        const char* sent; // what Bob's engine sends
        const char* relayed; // what Alice gets beside userId
    } cases[] = {
        {"a share flag as text", R"({"type":"stream","audio":true,"sub":"x"})",
         R"({"type":"stream","audio":true,"video":false,"level":0})"},
        {"wrong types everywhere",
         R"({"type":"stream","audio":"yes","video":[1],"level":"loud","sub":{},"subWidth":"big","subHeight":1.5,"subFps":null})",
         R"({"type":"stream","audio":false,"video":false,"level":0})"},
        {"sizes beyond any picture", R"({"type":"stream","audio":true,"sub":true,"subWidth":-2,"subHeight":99999,"subFps":1000,"level":400})",
         R"({"type":"stream","audio":true,"video":false,"level":0,"sub":true})"},
        {"keys the hub does not know", R"({"type":"stream","video":true,"userId":"u1","evil":{"a":1},"sub":false})",
         R"({"type":"stream","audio":false,"video":true,"level":0,"sub":false})"},
        {"a whole share", R"({"type":"stream","audio":true,"video":true,"level":35,"sub":true,"subWidth":1920,"subHeight":1080,"subFps":15})",
         R"({"type":"stream","audio":true,"video":true,"level":35,"sub":true,"subWidth":1920,"subHeight":1080,"subFps":15})"},
        {"a custom message with a text flag", R"({"type":"message","message":"hi","flag":"all","receiver":7})",
         R"({"type":"message","message":"hi","flag":false,"receiver":""})"},
        {"a link report of texts", R"({"type":"quality","up":"5","down":{}})",
         R"({"type":"quality","up":0,"down":0})"},
    };
    for (const Case& c : cases) {
        Json::Value sent, expected;
        ASSERT_TRUE(localcloud::ParseJsonText(c.sent, sent)) << c.what;
        ASSERT_TRUE(localcloud::ParseJsonText(c.relayed, expected)) << c.what;
        const std::string type = expected["type"].asString();
        // Several rows share the type "stream", so each takes its own mark; without it the wait
        // could return the previous row's message.
        const size_t from = aliceMedia.mark();
        bobMedia.send(sent);
        // A custom message names its origin as sender, the other types as userId. That key is
        // taken out before the comparison, and the rest must match as whole JSON text, so one key
        // too many fails as surely as a wrong value. Both texts list their keys sorted, as jsoncpp
        // keeps objects.
        const char* idKey = type == "message" ? "sender" : "userId";
        const auto got = aliceMedia.waitFor(
            [&](const Json::Value& v) { return v["type"].asString() == type && v[idKey].asString() == "u3"; }, 10000,
            from);
        ASSERT_TRUE(got) << c.what;
        Json::Value seen = *got;
        seen.removeMember(idKey);
        EXPECT_EQ(localcloud::ToJsonText(seen), localcloud::ToJsonText(expected)) << c.what;
    }
}

TEST_F(Seats, AMeetingsBoardGroupIsJoinedByItsAttendeesAlone)
{
    // Dave attends a meeting of his own, with a board session there.
    const CloudLogin dave = SignInForReal(TestPhone(7104), "丁");
    ASSERT_TRUE(dave.ok());
    // Dave starts a second meeting, with 1 like Alice in SetUp. His board session is as valid as
    // Bob's, so when he is refused at Alice's group the cause can only be which meeting he
    // attends.
    const Lookup daveSeat = LookUp(dave, "800300500", 1, "dev-dave");
    ASSERT_EQ(daveSeat.code, 0);
    const Json::Value daveBoard = BoardLogin("800300500", daveSeat.boardKey, "guid-dave");
    const Json::Value bobBoard = BoardLogin(kNumber, bobSeat.boardKey, "guid-bob");
    ASSERT_FALSE(daveBoard.isNull());
    ASSERT_FALSE(bobBoard.isNull());
    ImMember stranger(m_cloud.port(), daveBoard["user_id"].asString(), daveBoard["token"].asString());
    ImMember member(m_cloud.port(), bobBoard["user_id"].asString(), bobBoard["token"].asString());
    ASSERT_TRUE(stranger.loggedIn());
    ASSERT_TRUE(member.loggedIn());

    Json::Value group;
    group["groupId"] = "wb-" + aliceSeat.globalId;
    EXPECT_EQ(stranger.request("join", group), 10007) << "another meeting's board group is not his";
    EXPECT_EQ(member.request("join", group), 0);
    // The same socket that was just refused with 10007 joins its own meeting's group, which shows
    // that neither the login nor the request was at fault.
    Json::Value own;
    own["groupId"] = "wb-" + daveSeat.globalId;
    EXPECT_EQ(stranger.request("join", own), 0) << "his own meeting's group is";
}

TEST_F(Seats, SittingInTheBoardGroupGrantsNoRightToDraw)
{
    const std::string room = "wb-" + aliceSeat.globalId;
    const Json::Value aliceLogin = BoardLogin(kNumber, aliceSeat.boardKey, "guid-alice");
    const Json::Value bobLogin = BoardLogin(kNumber, bobSeat.boardKey, "guid-bob");
    BoardSocket aliceBoard(m_cloud.port(), aliceLogin, room);
    BoardSocket bobBoard(m_cloud.port(), bobLogin, room);
    ASSERT_TRUE(aliceBoard.ready());
    ASSERT_TRUE(bobBoard.ready());
    // The host starts the board before anyone draws. Bob then joins the board's IM group as well,
    // so his refusal below cannot be put down to his not sitting in it.
    Json::Value start;
    start["CMDNO"] = "room.board.start";
    ASSERT_EQ(aliceBoard.command(start), 0) << "the host leads the board";
    ImMember bobIm(m_cloud.port(), bobLogin["user_id"].asString(), bobLogin["token"].asString());
    Json::Value group;
    group["groupId"] = room;
    ASSERT_EQ(bobIm.request("join", group), 0);

    // One stroke is tried three times: Bob gets 1004, Alice gets 0 on the same board, and Bob gets
    // 0 once Alice has sent OpenEdit. Nothing else changes between Bob's two tries, so the right
    // to draw comes from that command alone.
    EXPECT_EQ(bobBoard.stroke(), 1004) << "a viewer in the board's group draws only when editing is open";
    EXPECT_EQ(aliceBoard.stroke(), 0);
    Json::Value edit;
    edit["CMDNO"] = "room.board.edit.change";
    edit["OpenEdit"] = true;
    ASSERT_EQ(aliceBoard.command(edit), 0);
    EXPECT_EQ(bobBoard.stroke(), 0) << "the holder opened editing";
}

TEST(PersonalRooms, APersonalRoomOrAScheduledMeetingStartsForItsOwnerAlone)
{
    km::test::TempHome home;
    CloudProgram cloud;
    ASSERT_GT(cloud.port(), 0);
    const CloudLogin owner = SignInForReal(TestPhone(7201), "房主");
    const CloudLogin other = SignInForReal(TestPhone(7202), "他人");
    ASSERT_TRUE(owner.ok());
    ASSERT_TRUE(other.ok());
    Json::Value info;
    ASSERT_EQ(MeetingCall(owner, "getUserInfo", Json::Value(Json::objectValue), info), 200);
    const std::string personal = info["data"].get("roomid", "").asString();
    ASSERT_FALSE(personal.empty());
    Json::Value appointment;
    appointment["theme"] = "周会";
    appointment["meeting_id_type"] = 1; // a number of its own
    // The times are in milliseconds: 2^41 is 2199023255552, almost seventy years after 1970 and so
    // well ahead, and the end is 3600000 ms, one hour, later. The cast has to come before the
    // shift, because a 32-bit int cannot be shifted by 41.
    appointment["start_time"] = static_cast<Json::Int64>(1) << 41;
    appointment["end_time"] = (static_cast<Json::Int64>(1) << 41) + 3600000;
    Json::Value scheduled;
    ASSERT_EQ(MeetingCall(owner, "addAppointment", appointment, scheduled), 200);
    ASSERT_EQ(scheduled["code"].asInt(), 0);
    const std::string number = scheduled["data"].get("meeting_id", "").asString();
    ASSERT_FALSE(number.empty());

    localcloud::LocalCloudScript script;
    for (const std::string& room : {personal, number}) {
        SCOPED_TRACE(room);
        // The meeting has not begun, as far as anyone but its owner can tell.
        EXPECT_EQ(LookUp(other, room, 1, "dev-other").code, 100007);
        // The store may hold no row for the room yet, or one that is not running; both mean the
        // refused start changed nothing, so the check fails only for a row that runs.
        const auto untouched = script.get("meeting", room);
        EXPECT_FALSE(untouched && (*untouched)["running"].asBool()) << "another's start runs nothing";

        ASSERT_EQ(LookUp(owner, room, 1, "dev-owner").code, 0) << "its owner starts it";
        const auto started = script.get("meeting", room);
        ASSERT_TRUE(started);
        EXPECT_TRUE((*started)["running"].asBool());
        EXPECT_EQ((*started)["host_customer_id"].asInt64(), owner.customer);
        // Running, it is entered as any meeting, and another's start is told it runs.
        EXPECT_EQ(LookUp(other, room, 0, "dev-other").code, 0);
        // The answer to a stranger's start depends on the state: 100007 while the room is idle, as
        // above, and 100054 now that the owner's meeting runs. Entering with 0 succeeds in
        // between.
        EXPECT_EQ(LookUp(other, room, 1, "dev-other").code, 100054);
        // It ends (a host runs one meeting at a time), so the next row starts.
        Json::Value ended = *script.get("meeting", room);
        ended["running"] = false;
        ASSERT_TRUE(script.put("meeting", room, ended));
    }
}

} // namespace
