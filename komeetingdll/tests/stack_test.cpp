// The controller, the adapter, the signalling and web API libraries and the
// local cloud together, one participant per process.
#include "stack_fixture.h"

#include <json/json.h>
#include <testsupport/fakeclock.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <fstream>
#include <thread>

#include "komeetingdll/komsgids.h"

namespace {

// Starts the first participant's own meeting and lets the others enter it.
std::string StartMeeting(StackParticipant& host, const std::string& pwd = "-")
{
    // The mark is taken before the command goes out, so a join message that arrives quickly still
    // lies inside the searched range. Taken afterwards, it could fall behind that message and the
    // wait would run out.
    const size_t from = host.mark();
    EXPECT_EQ(host.run("sponsor " + pwd), 1);
    EXPECT_TRUE(host.waitMsg(WM_JOINED_MEETING, from)) << host.dump(from);
    // Both checks above are EXPECTs, so the number is returned even after a failed start. Callers
    // then go on with a meeting that may not be running, and the first failure in the output is
    // the one to look at.
    return host.roomId;
}

// False stands for two outcomes: the command was not accepted, or it was and the join message
// never came within the wait. Callers print the participant's dump with the failed assertion to
// tell them apart.
bool Enter(StackParticipant& p, const std::string& number, const std::string& pwd = "-")
{
    const size_t from = p.mark();
    if (p.run("enter " + number + " " + pwd) != 1)
        return false;
    return p.waitMsg(WM_JOINED_MEETING, from);
}

// The role the cloud gives an attendee, or "" when it is not in the meeting.
std::string RoleOf(const Json::Value& members, const StackParticipant& p)
{
    // Customer id and device id must both match, so another device of the same account is not
    // taken for this participant. An empty member list skips the loop and gives "".
    for (const auto& m : members)
        if (m["customer_id"].asInt() == p.customerId && m["device_id"].asString() == p.deviceId)
            return m["role"].asString();
    return std::string();
}

// The controller's own log line of a status the adapter reported.
std::string StatusLine(int status, int value)
{
    // StatusLine(103, 150) gives the text "LOG [SIG]CKoSignalHelper::OnStatus type: 103 ,val:
    // 150", blank before the comma included. It has to follow the controller's wording exactly:
    // the tests also use it to check that a status is absent, and such a check passes on any
    // mismatch.
    return "LOG [SIG]CKoSignalHelper::OnStatus type: " + std::to_string(status) + " ,val: " + std::to_string(value);
}

} // namespace

// Results go out through references because ASSERT_TRUE needs a function returning void. A failed
// assertion ends only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop their
// own test as well. In that case gid is left unset.
void StackTest::HostWithGuest(StackParticipant& host, StackParticipant& guest, std::string& number, std::string& gid)
{
    number = StartMeeting(host);
    ASSERT_TRUE(Enter(guest, number)) << guest.dump();
    gid = GlobalId(number);
}

TEST_F(StackTest, JoinAndLeaveAreSeenByThePeer)
{
    StackParticipant& a = AddSignedIn("甲");
    StackParticipant& b = AddSignedIn("乙");
    const std::string number = StartMeeting(a);
    EXPECT_EQ(a.state("meeting"), number);

    // This mark is set before b enters. Reading on a's side makes the test about what the peer is
    // told, while Enter has already covered b's own join message.
    const size_t seen = a.mark();
    ASSERT_TRUE(Enter(b, number)) << b.dump();
    std::string line;
    ASSERT_TRUE(a.waitMsg(WM_SIGNAL_USER_JOINED, seen, &line)) << a.dump(seen);
    // The message names the newcomer as customer id, slash, device id, so the check fails if the
    // right account is reported with the wrong device.
    EXPECT_NE(line.find("joined=" + std::to_string(b.customerId) + "/" + b.deviceId), std::string::npos) << line;
    EXPECT_EQ(m_script->members(GlobalId(number)).size(), 2u);

    const size_t left = a.mark();
    EXPECT_EQ(b.run("leave"), 0);
    ASSERT_TRUE(a.waitMsg(WM_LEFT_MEETING_BROADCAST, left, &line)) << a.dump(left);
    EXPECT_NE(line.find("target=" + std::to_string(b.customerId)), std::string::npos) << line;
}

TEST_F(StackTest, DiscussionGroupJoinCarriesCameraAndMicrophoneApart)
{
    StackParticipant& a = AddSignedIn("甲");
    StackParticipant& b = AddSignedIn("乙");
    const std::string number = StartMeeting(a);
    ASSERT_TRUE(Enter(b, number)) << b.dump();

    // The sequence number is read after b's ordinary join, which was a join request too.
    // waitForRequest then skips that one and returns the join caused by the group command.
    const long long since = m_script->lastSeq();
    // Microphone off, camera on.
    EXPECT_EQ(b.run("group grp-1 g-grp-1 room 0 1"), 1);
    const auto join = m_script->waitForRequest("signal:join", since);
    ASSERT_TRUE(join.has_value());
    const Json::Value& body = (*join)["body"];
    // The command's last two arguments are microphone and then camera. Giving them different
    // values, 0 and 1, makes an exchange of the two show up in the fields checked here, which
    // equal values would hide.
    EXPECT_EQ(body["join_type"].asInt(), 8);
    EXPECT_EQ(body["camera_state"].asInt(), 1);
    EXPECT_EQ(body["mic_state"].asInt(), 0);
}

TEST_F(StackTest, RefusedShareCodeJoinIsAFailedJoin)
{
    StackParticipant& a = AddSignedIn("甲");
    StackParticipant& b = AddSignedIn("乙");
    const std::string number = StartMeeting(a);
    // The share code is stored with the number and the global id of the running meeting before b
    // uses it. The refusal b meets is then the injected answer to the join, not an unknown code.
    Json::Value code;
    code["meeting_id"] = number;
    code["global_meeting_id"] = GlobalId(number);
    ASSERT_TRUE(m_script->put("sharecode", "246810", code));
    // The meeting is full when b's join arrives.
    ASSERT_TRUE(m_script->injectCode("signal:join", 100022));

    const size_t from = b.mark();
    EXPECT_EQ(b.run("sharecode 246810"), 1);
    std::string line;
    ASSERT_TRUE(b.waitLine("TOAST 加入会议失败,当前会议已达到最大会议容量", from, &line)) << b.dump(from);
    EXPECT_TRUE(b.waitMsg(WM_SIGNAL_STATUS_ENV, from, &line));
    // The whole line is compared, not searched, so both values after the message id are pinned:
    // the id must be followed by exactly "20 0".
    EXPECT_EQ(line, "MSG " + std::to_string(WM_SIGNAL_STATUS_ENV) + " 20 0") << "reported as a failed join";
    // Absence is checked only after the toast and the status message have arrived. Straight after
    // the command, an empty result would prove nothing.
    EXPECT_TRUE(b.linesWith("SIG sigSignalGetGroupMeetingInfoResponse", from).empty())
        << "not a discussion-group error";
    EXPECT_TRUE(b.waitLine("SIG sigMeetingNotStartOrEnd 0", from));
}

// The board version of the join answer is the one the room starts its board
// host by: a scripted join names the older board service.
TEST_F(StackTest, JoinAnswerBoardVersionReachesTheMiddleLayer)
{
    StackParticipant& a = AddSignedIn("甲");
    StackParticipant& b = AddSignedIn("乙");
    const std::string number = StartMeeting(a);
    EXPECT_EQ(a.state("board"), "v2") << "the cloud's own board service";
    // Only the result code and the board version are scripted. The member count at the end shows
    // that the cloud still carried out the join itself and did not just send back this answer.
    Json::Value older;
    older["path"] = "signal:join";
    older["code"] = 0;
    older["data"]["settings"]["board_version"] = "v1";
    // Injected once a is already in its meeting, so that b's join is the one that picks it up. The
    // state read from a beforehand shows the value without the script.
    ASSERT_TRUE(m_script->inject(older));
    ASSERT_TRUE(Enter(b, number)) << b.dump();
    EXPECT_EQ(b.state("board"), "v1");
    EXPECT_EQ(m_script->members(GlobalId(number)).size(), 2u) << "the scripted join is a real one";
}

TEST_F(StackTest, LeavingClosesTheMessageChannelForTheNextMeeting)
{
    StackParticipant& a = AddSignedIn("甲");
    StackParticipant& b = AddSignedIn("乙");
    // Both meetings use speech recognition, so each join opens the channel.
    for (const StackParticipant* p : {&a, &b}) {
        // A document is stored under each participant's own room number, because the second
        // meeting below is started by b and not by a. Both are in place before the first join
        // reads them.
        Json::Value doc;
        doc["meeting_id"] = p->roomId;
        doc["use_speech_recognition"] = 1;
        ASSERT_TRUE(m_script->put("meeting", p->roomId, doc));
    }
    const std::string first = StartMeeting(a);
    size_t from = b.mark();
    ASSERT_TRUE(Enter(b, first));
    ASSERT_TRUE(b.waitLine("LOG [SIG]CKoSignalHelper::OnMessageChannelOpened", from)) << b.dump(from);
    EXPECT_EQ(b.run("leave"), 0);
    // The close is awaited before b starts its own meeting. Otherwise the next join could begin
    // with the old channel still open, and the test would no longer cover a clean change from one
    // meeting to the other.
    ASSERT_TRUE(b.waitLine("LOG [SIG]CKoSignalHelper::OnMessageChannelClosed", from)) << b.dump(from);

    // A new mark is needed here: the opened line of the first meeting would otherwise satisfy the
    // wait for the second one at once.
    from = b.mark();
    const std::string second = StartMeeting(b);
    EXPECT_NE(second, first);
    EXPECT_TRUE(b.waitLine("LOG [SIG]CKoSignalHelper::OnMessageChannelOpened", from)) << b.dump(from);
    EXPECT_TRUE(b.linesWith("LOG [SIG]:MTGSignalManage OnJoinMeetingResponse, failed to open message channel", from)
                    .empty());
}

TEST_F(StackTest, LossDuringTheRejoinStillEndsInTheMeeting)
{
    StackParticipant& a = AddSignedIn("甲");
    StackParticipant& b = AddSignedIn("乙");
    std::string number, gid;
    ASSERT_NO_FATAL_FAILURE(HostWithGuest(a, b, number, gid));

    // b's socket drops; its first re-join loses the socket again.
    Json::Value lost;
    // The scripted loss applies one time, so the first re-join fails and the next one gets
    // through. It is injected before the disconnect, since b may re-join as soon as its socket is
    // gone.
    lost["path"] = "signal:join";
    lost["close"] = true;
    lost["lost"] = true;
    lost["times"] = 1;
    ASSERT_TRUE(m_script->inject(lost));
    const size_t from = b.mark();
    const size_t seen = a.mark();
    // The call must report 1 for b's signal connection. With nothing cut, the waits below would
    // run for a loss that never happened.
    ASSERT_EQ(m_script->disconnect(gid, b.customerId, "signal", false), 1);

    // The status pair 103/150 is awaited when the connection is lost and 103/151 when b is back.
    // The second gets 20 seconds because a failed attempt lies between them.
    EXPECT_TRUE(b.waitLine(StatusLine(103, 150), from)) << b.dump(from);
    ASSERT_TRUE(b.waitLine(StatusLine(103, 151), from, nullptr, 20000)) << b.dump(from);
    EXPECT_TRUE(b.linesWith(StatusLine(104, 501), from).empty());
    EXPECT_TRUE(a.waitMsg(WM_SIGNAL_USER_JOINED, seen)) << "the peer sees the re-join";
    EXPECT_EQ(RoleOf(m_script->members(gid), b), "VIEWER");
    // Two re-joins went out: the lost one and the one that made it.
    size_t rejoins = 0;
    // The comparison adds 0 or 1 for each request. The ordinary joins of a and b from the set-up
    // are signal:join requests as well, and the filter on type 4 leaves them out of the count.
    for (const auto& r : m_script->requests("signal:join"))
        rejoins += r["body"]["join_type"].asInt() == 4;
    EXPECT_EQ(rejoins, 2u);
}

TEST_F(StackTest, RejoinKeepsTheHandedOverHost)
{
    StackParticipant& a = AddSignedIn("甲");
    StackParticipant& b = AddSignedIn("乙");
    std::string number, gid;
    ASSERT_NO_FATAL_FAILURE(HostWithGuest(a, b, number, gid));

    const size_t handed = b.mark();
    // The command takes customer id, device id and device type in that order. The new host is thus
    // named by device as well as by account.
    EXPECT_EQ(a.run("host " + std::to_string(b.customerId) + " " + b.deviceId + " " + std::to_string(b.deviceType)),
              0);
    ASSERT_TRUE(b.waitMsg(WM_SIGNAL_ASSIGN_HOST, handed)) << b.dump(handed);
    // Both roles are checked before the connection is cut. The HOST found after the re-join then
    // shows a role that was kept, and a's VIEWER shows that the hand-over moved the role instead
    // of copying it.
    EXPECT_EQ(RoleOf(m_script->members(gid), b), "HOST");
    EXPECT_EQ(RoleOf(m_script->members(gid), a), "VIEWER");

    const size_t from = b.mark();
    ASSERT_EQ(m_script->disconnect(gid, b.customerId, "signal", false), 1);
    ASSERT_TRUE(b.waitLine(StatusLine(103, 151), from, nullptr, 20000)) << b.dump(from);
    EXPECT_EQ(RoleOf(m_script->members(gid), b), "HOST");
}

TEST_F(StackTest, FrozenCloudIsNoticedAndTheMeetingRecovers)
{
    StackParticipant& a = AddSignedIn("甲");
    // A one-second heartbeat: three silent seconds mean a dead peer.
    EXPECT_EQ(a.run("heartbeat 1"), 1);
    const std::string number = StartMeeting(a);
    const std::string gid = GlobalId(number);

    const size_t from = a.mark();
    ::kill(CloudPid(), SIGSTOP);
    // The result is stored and not asserted here, because a failed ASSERT would leave the test
    // with the cloud still stopped. SIGCONT has to be sent on either outcome, and the assertion
    // follows it. Ten seconds leave room above the three silent ones.
    const bool noticed = a.waitLine(StatusLine(103, 150), from, nullptr, 10000);
    // The cloud stays frozen for another half second after the loss was noticed, so the
    // participant has to recover from a server that is still silent at first.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(CloudPid(), SIGCONT);
    ASSERT_TRUE(noticed) << "the silent cloud was never noticed\n" << a.dump(from);
    ASSERT_TRUE(a.waitLine(StatusLine(103, 151), from, nullptr, 20000)) << a.dump(from);
    // The participant must come back as host of the same meeting number, so a recovery that merely
    // opened some other meeting, or returned it as an attendee, would not pass.
    EXPECT_EQ(RoleOf(m_script->members(gid), a), "HOST");
    EXPECT_EQ(a.state("meeting"), number);
}

TEST_F(StackTest, FrozenParticipantIsDroppedByTheCloudAndComesBack)
{
    StackParticipant& a = AddSignedIn("甲");
    StackParticipant& b = AddSignedIn("乙");
    EXPECT_EQ(b.run("heartbeat 1"), 1);
    std::string number, gid;
    ASSERT_NO_FATAL_FAILURE(HostWithGuest(a, b, number, gid));

    // Both marks are set before the freeze: a's covers the broadcast about b, and b's covers what
    // b reports after it wakes up.
    const size_t seen = a.mark();
    const size_t from = b.mark();
    b.signal(SIGSTOP);
    std::string line;
    // The removal is read from a, as b is stopped and can print nothing. The outcome is kept in a
    // variable so that b is continued before a failed assertion can end the test.
    const bool dropped = a.waitMsg(WM_LEFT_MEETING_BROADCAST, seen, &line, 10000);
    b.signal(SIGCONT);
    ASSERT_TRUE(dropped) << "the cloud never noticed the silent participant";
    EXPECT_NE(line.find("target=" + std::to_string(b.customerId)), std::string::npos) << line;
    EXPECT_EQ(RoleOf(m_script->members(gid), b), "");

    // Awake again, b finds its socket gone and re-joins.
    ASSERT_TRUE(b.waitLine(StatusLine(103, 151), from, nullptr, 20000)) << b.dump(from);
    EXPECT_EQ(RoleOf(m_script->members(gid), b), "VIEWER");
}

TEST_F(StackTest, OneMeetingNumberStartedTwiceAtOnceRunsOnce)
{
    StackParticipant& a = AddSignedIn("甲");
    StackParticipant& b = AddSignedIn("乙");
    const size_t fromA = a.mark();
    const size_t fromB = b.mark();
    // send is used in place of run, which hands back the command's result and would finish the
    // first start before the second was issued. Only overlapping starts put the cloud's choice
    // between them to the test.
    ASSERT_TRUE(a.send("start 55500011 pa"));
    ASSERT_TRUE(b.send("start 55500011 pb"));

    // One of them starts the meeting; the other is told it is running.
    const std::string joined = "MSG " + std::to_string(WM_JOINED_MEETING) + " ";
    // The blank at the end closes the message id. Without it a search for id 12 would also find a
    // line with id 123.
    const std::string running = "MSG " + std::to_string(WM_SIGNAL_MEETING_ONGOING) + " ";
    // Polls the output collected since the mark, 300 times at 50 ms, so about 15 seconds at most.
    // Asking a first and b second loses nothing, since lines that came in meanwhile are still
    // found from b's own mark.
    auto outcome = [&](StackParticipant& p, size_t from) {
        for (int i = 0; i < 300; ++i) {
            if (!p.linesWith(joined, from).empty())
                return std::string("joined");
            if (!p.linesWith(running, from).empty())
                return std::string("running");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::string("nothing");
    };
    const std::string outcomeA = outcome(a, fromA);
    const std::string outcomeB = outcome(b, fromB);
    // The three assertions together leave one case: different outcomes, neither of them "nothing",
    // so one participant joined and the other was told the meeting is running. Only then is the
    // choice of winner below meaningful.
    ASSERT_NE(outcomeA, outcomeB) << a.dump(fromA) << "----\n" << b.dump(fromB);
    ASSERT_NE(outcomeA, "nothing");
    ASSERT_NE(outcomeB, "nothing");
    StackParticipant& winner = outcomeA == "joined" ? a : b;

    const auto doc = m_script->get("meeting", "55500011");
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ((*doc)["host_customer_id"].asInt(), winner.customerId);
    EXPECT_EQ(m_script->members((*doc)["global_meeting_id"].asString()).size(), 1u);
    // Each start carried its own password, "pa" or "pb", so the stored one tells whose start wrote
    // it. If the refused start had overwritten the record, the two password checks would disagree
    // with the winner.
    const std::string starterPwd = &winner == &a ? "pa" : "pb";
    EXPECT_EQ(winner.state("pwd"), starterPwd) << "the password is the starter's";
    EXPECT_EQ((*doc)["password"].asString(), starterPwd) << "the refused start left the password alone";
}

TEST_F(StackTest, PasswordCommandsChangeWhatNewJoinersNeed)
{
    StackParticipant& a = AddSignedIn("甲");
    StackParticipant& b = AddSignedIn("乙");
    const std::string number = StartMeeting(a, "1234");

    size_t from = b.mark();
    // The plain command is used because a refusal is expected, and Enter would wait for a join
    // message that must not come. The result 1 only says that the request went out; the refusal
    // arrives later as a message.
    EXPECT_EQ(b.run("enter " + number + " -"), 1);
    ASSERT_TRUE(b.waitMsg(WM_SIGNAL_REQUEST_FAILED, from)) << "a wrong password is refused\n" << b.dump(from);

    // The host removes the password: kept until the answer says it went.
    size_t hostFrom = a.mark();
    EXPECT_EQ(a.run("nopwd"), 0);
    ASSERT_TRUE(a.waitLine("SIG sigChangeMeetingPwd ", hostFrom)) << a.dump(hostFrom);
    EXPECT_EQ(a.state("pwd"), "");
    from = b.mark();
    ASSERT_TRUE(Enter(b, number)) << "no password needed any more\n" << b.dump(from);
    EXPECT_EQ(b.state("pwd"), "");
    // b has to leave so that the next Enter is a new join, which is where a password is asked for.
    EXPECT_EQ(b.run("leave"), 0);

    // A new password reaches later joiners.
    hostFrom = a.mark();
    EXPECT_EQ(a.run("pwd 777"), 0);
    // The toast is awaited before b joins. Without that, b's request could reach the cloud ahead
    // of the password change and the test would depend on timing.
    ASSERT_TRUE(a.waitLine("TOAST 已", hostFrom)) << a.dump(hostFrom);
    from = b.mark();
    ASSERT_TRUE(Enter(b, number, "777")) << b.dump(from);
    // The password is the host's: the join answer tells no attendee.
    EXPECT_EQ(b.state("pwd"), "");
    EXPECT_EQ(a.state("pwd"), "777");
}

namespace {

// Builds the three arguments that the kick and host commands take. Customer 1001 on device d1 of
// type 3 gives "1001 d1 3".
std::string Target(const StackParticipant& p)
{
    return std::to_string(p.customerId) + " " + p.deviceId + " " + std::to_string(p.deviceType);
}

// The meeting a participant scheduled last: its number, id and code.
struct Scheduled {
    std::string number;
    int id = 0;
    std::string code;
};
Scheduled LastAppointment(localcloud::LocalCloudScript& script, const StackParticipant& owner)
{
    Scheduled found;
    // Walks ids 1 to 49 and overwrites the result on each match, so the owner's highest id wins:
    // with appointments 1 and 2 of one owner, 2 is returned. Ids without a record are skipped.
    // When none matches, number stays empty, and the caller asserts on that.
    for (int id = 1; id < 50; ++id) {
        const auto a = script.get("appointment", std::to_string(id));
        if (a && (*a)["customer_id"].asInt() == owner.customerId)
            found = {(*a)["meeting_id"].asString(), id, (*a)["unicode"].asString()};
    }
    return found;
}

} // namespace

// The host's own commands come back to it as to everybody: it is told of the
// removal it made and of the role it handed over, and loses the host's rights.
TEST_F(StackTest, TheActingHostHearsItsOwnRemovalAndHandOver)
{
    StackParticipant& a = AddSignedIn("甲");
    StackParticipant& b = AddSignedIn("乙");
    StackParticipant& c = AddSignedIn("丙");
    const std::string number = StartMeeting(a);
    ASSERT_TRUE(Enter(b, number)) << b.dump();
    ASSERT_TRUE(Enter(c, number)) << c.dump();
    const std::string gid = GlobalId(number);
    EXPECT_EQ(a.state("muteright"), "1");

    struct Step {
        const char* name;
        std::string command;
        int message;
        StackParticipant* target;
    };
    // The removal has to come first: a acts as host in both steps and gives that role away in the
    // second.
    const Step steps[] = {
        {"removal", "kick " + Target(c), WM_KICKOUT_BROADCAST, &c},
        {"hand-over", "host " + Target(b), WM_SIGNAL_ASSIGN_HOST, &b},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Each step gets fresh marks on both sides. In the removal b is a bystander and in the
        // hand-over it is the target, and it must hear of both.
        const size_t fromA = a.mark(), fromB = b.mark();
        ASSERT_EQ(a.run(step.command), 0);
        std::string line;
        const std::string aimed = "target=" + std::to_string(step.target->customerId) + "/" + step.target->deviceId;
        ASSERT_TRUE(a.waitMsg(step.message, fromA, &line)) << "the acting host is not told\n" << a.dump(fromA);
        EXPECT_NE(line.find(aimed), std::string::npos) << line;
        EXPECT_NE(line.find("acting=" + std::to_string(a.customerId) + "/"), std::string::npos) << line;
        ASSERT_TRUE(b.waitMsg(step.message, fromB, &line)) << b.dump(fromB);
        EXPECT_NE(line.find(aimed), std::string::npos) << line;
        // Counted after b has its copy too, which gives a second message to a some time to show
        // up. The blank after the id keeps longer ids out of the count.
        EXPECT_EQ(a.linesWith("MSG " + std::to_string(step.message) + " ", fromA).size(), 1u) << "told once";
    }
    EXPECT_EQ(RoleOf(m_script->members(gid), c), "") << "removed";
    EXPECT_EQ(RoleOf(m_script->members(gid), b), "HOST");
    EXPECT_EQ(a.state("muteright"), "0") << "the old host keeps the host's rights";
    EXPECT_EQ(b.state("muteright"), "1");
}

// What a scheduled meeting says holds in it: who may share, and whether its
// attendees may enter before its host starts it.
TEST_F(StackTest, AScheduledMeetingsShareRightAndEarlyEntryHold)
{
    StackParticipant& a = AddSignedIn("甲");
    StackParticipant& b = AddSignedIn("乙");
    const struct {
        const char* name;
        int shareRight; // 1: everybody
        int early;      // 1: attendees may enter before the start
    } cases[] = {{"everybody shares, no early entry", 1, 0}, {"hosts share, early entry", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(a.run("appoint " + std::to_string(c.shareRight) + " " + std::to_string(c.early) + " 0"), 0);
        // The second pass runs with the same owner, whose first appointment may still be on
        // record. The lookup takes the highest id, which is the meeting just scheduled.
        const Scheduled s = LastAppointment(*m_script, a);
        ASSERT_FALSE(s.number.empty());

        // The attendee comes first.
        size_t from = b.mark();
        ASSERT_EQ(b.run("enter " + s.number + " -"), 1);
        if (c.early) {
            ASSERT_TRUE(b.waitMsg(WM_JOINED_MEETING, from)) << "the early attendee was kept out\n" << b.dump(from);
            from = a.mark();
            ASSERT_EQ(a.run("enter " + s.number + " -"), 1);
            ASSERT_TRUE(a.waitMsg(WM_JOINED_MEETING, from)) << a.dump(from);
            // The creator arrives after the attendee here and must still become host, so the role
            // cannot simply go to whoever enters first.
            EXPECT_EQ(RoleOf(m_script->members(GlobalId(s.number)), a), "HOST") << "the creator hosts";
            EXPECT_EQ(RoleOf(m_script->members(GlobalId(s.number)), b), "VIEWER");
        } else {
            ASSERT_TRUE(b.waitLine("SIG sigMeetingNotStartOrEnd 0", from)) << b.dump(from);
            EXPECT_TRUE(b.linesWith("MSG " + std::to_string(WM_JOINED_MEETING) + " ", from).empty());
            from = a.mark();
            // Starting an appointment needs its number, id and code together, which is why
            // LastAppointment collects all three. Only after this start can b, turned away a
            // moment ago, enter.
            ASSERT_EQ(a.run("startappoint " + s.number + " " + std::to_string(s.id) + " " + s.code), 1);
            ASSERT_TRUE(a.waitMsg(WM_JOINED_MEETING, from)) << a.dump(from);
            ASSERT_TRUE(Enter(b, s.number)) << b.dump();
        }
        const std::string share = std::to_string(c.shareRight);
        EXPECT_EQ(b.state("share"), share) << "the attendee's share permission";
        EXPECT_EQ(a.state("share"), share) << "the host's";
        EXPECT_EQ(b.run("leave"), 0);
        EXPECT_EQ(a.run("leave"), 0);
        // The cloud's member list is polled until it is empty, because the next case uses the same
        // two participants and should find them out of this meeting.
        ASSERT_TRUE(km::test::waitUntil([&] { return m_script->members(GlobalId(s.number)).empty(); }));
    }
}

// A removed attendee stays out of the meeting's run; whoever joins while
// everybody is muted joins muted, and after the mute all is lifted not.
TEST_F(StackTest, AJoinWhileTheMuteAllHoldsIsMutedAndARemovedAttendeeStaysOut)
{
    StackParticipant& a = AddSignedIn("甲");
    StackParticipant& b = AddSignedIn("乙");
    std::string number, gid;
    ASSERT_NO_FATAL_FAILURE(HostWithGuest(a, b, number, gid));
    EXPECT_EQ(b.state("entermode"), "0");
    size_t from = b.mark();
    // This mute all stays in force through the removal and is still on when the first pass of the
    // loop below lets a newcomer in. Only the second pass lifts it.
    ASSERT_EQ(a.run("muteall 1"), 0);
    ASSERT_TRUE(b.waitMsg(WM_CLOSE_ALL_MIC_BROADCAST, from)) << b.dump(from);
    from = b.mark();
    ASSERT_EQ(a.run("kick " + Target(b)), 0);
    ASSERT_TRUE(b.waitMsg(WM_KICKOUT_BROADCAST, from)) << b.dump(from);
    // b's message says that it was told of the removal, not that the member list has changed, so
    // the list is polled before b tries to get back in.
    ASSERT_TRUE(km::test::waitUntil([&] { return RoleOf(m_script->members(gid), b).empty(); }));
    from = b.mark();
    ASSERT_EQ(b.run("enter " + number + " -"), 1);
    EXPECT_TRUE(b.waitMsg(WM_SIGNAL_NORIGHT_TO_SETALL, from)) << "the removed attendee was let back\n" << b.dump(from);
    EXPECT_TRUE(b.linesWith("MSG " + std::to_string(WM_JOINED_MEETING), from).empty());
    // Holds the newcomer of the previous pass. It is null in the first pass, where the branch that
    // uses it is skipped, so the loop must run muted first and lifted second.
    StackParticipant* earlier = nullptr;
    for (int muted : {1, 0}) {
        SCOPED_TRACE(muted ? "mute all on" : "mute all lifted");
        if (!muted) {
            // The lifting is observed on the earlier newcomer, because b has been removed and no
            // longer takes part.
            from = earlier->mark();
            ASSERT_EQ(a.run("muteall 0"), 0);
            ASSERT_TRUE(earlier->waitMsg(WM_OPEN_ALL_MIC_BROADCAST, from)) << earlier->dump(from);
        }
        StackParticipant& c = AddSignedIn(muted ? "丙" : "丁");
        ASSERT_TRUE(Enter(c, number)) << c.dump();
        EXPECT_EQ(c.state("entermode"), std::to_string(muted)) << "the join's mute mode";
        earlier = &c;
    }
}

namespace {

// The port and pid the cloud folder's port file names (0 when it has none).
std::pair<int, int> PortFileOf(const std::string& cloudDir)
{
    // A missing or empty file leaves both numbers at 0, and a file holding only a port gives pid
    // 0. Callers can therefore treat a pid of 0 as no cloud.
    std::ifstream in(cloudDir + "/localcloud.port");
    int port = 0;
    int pid = 0;
    in >> port >> pid;
    return {port, pid};
}

// Ends a cloud the participants started themselves (not a child of ours).
// The pid is held through a pidfd and checked to be a cloud's: the port file
// may outlive its cloud, and its pid then name some other process.
struct SpawnedCloud {
    std::string folder;
    int oldPid = 0;
    ~SpawnedCloud()
    {
        const int pid = PortFileOf(folder).second;
        // Nothing is to be ended when the file names no process, or still names the cloud the test
        // itself killed, which means that no participant started a new one.
        if (pid <= 0 || pid == oldPid)
            return;
        // The descriptor is opened before the name is checked. It stays tied to that one process,
        // so even if the pid is reused later, the signals below cannot reach a different process.
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0)
            return;
        std::error_code ec;
        // An unreadable link gives an empty name, which fails the comparison below, so no signal
        // is sent. The comparison is on the beginning of the name and also accepts the suffix
        // Linux adds when the program file has been deleted.
        const std::string exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename();
        auto signal = [fd](int sig) { return ::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0) == 0; };
        if (exe.rfind("localcloud", 0) == 0 && signal(SIGTERM)) {
            // The process is not a child, so it cannot be waited for in the usual way. A pidfd
            // becomes readable when its process ends; after five seconds without that, or on a
            // poll error, SIGKILL follows.
            pollfd ended{fd, POLLIN, 0};
            if (::poll(&ended, 1, 5000) <= 0)
                signal(SIGKILL);
        }
        ::close(fd);
    }
};

} // namespace

TEST_F(StackTest, ACloudKilledUnderItsMeetingIsStartedAgainAndTakesBothAttendeesBack)
{
    StackParticipant& a = AddSignedIn("甲");
    StackParticipant& b = AddSignedIn("乙");
    std::string number, gid;
    ASSERT_NO_FATAL_FAILURE(HostWithGuest(a, b, number, gid));
    const auto [oldPort, oldPid] = PortFileOf(m_cloudDir);
    // Makes sure that the port file names the fixture's own cloud. Without this, finding a
    // different pid later would not prove that a new instance was started.
    ASSERT_EQ(oldPid, CloudPid());

    const size_t fromA = a.mark();
    const size_t fromB = b.mark();
    // Created before the kill, so that its destructor ends the new cloud on each way out of the
    // test, a failed assertion included.
    SpawnedCloud spawned{m_cloudDir, oldPid};
    // The script connection belongs to the instance about to be killed. It is dropped here and
    // made anew further down, once the port file names the successor; in between m_script is null
    // and must not be used.
    m_script.reset();
    ASSERT_EQ(::kill(CloudPid(), SIGKILL), 0);
    // Reaps the killed child and makes sure it is gone before the clients are watched for their
    // recovery.
    m_cloud->wait(5000);
    // Nobody but the clients starts the cloud again; both re-join it.
    ASSERT_TRUE(a.waitLine(StatusLine(103, 151), fromA, nullptr, 30000)) << a.dump(fromA);
    ASSERT_TRUE(b.waitLine(StatusLine(103, 151), fromB, nullptr, 30000)) << b.dump(fromB);
    EXPECT_TRUE(a.linesWith(StatusLine(104, 501), fromA).empty());
    EXPECT_TRUE(b.linesWith(StatusLine(104, 501), fromB).empty());

    // Read only after both participants are back, since by then the new instance is up and its
    // port file has been written.
    const auto [newPort, newPid] = PortFileOf(m_cloudDir);
    EXPECT_NE(newPid, oldPid);
    EXPECT_GT(newPid, 0);
    EXPECT_NE(newPort, oldPort) << "the new instance listens elsewhere";
    m_script = std::make_unique<localcloud::LocalCloudScript>();
    ASSERT_TRUE(m_script->ok());
    // The same meeting, both attendees in it with their roles.
    EXPECT_EQ(GlobalId(number), gid);
    const Json::Value members = m_script->members(gid);
    EXPECT_EQ(members.size(), 2u);
    EXPECT_EQ(RoleOf(members, a), "HOST");
    EXPECT_EQ(RoleOf(members, b), "VIEWER");
    EXPECT_EQ(a.state("meeting"), number);
    EXPECT_EQ(b.state("meeting"), number);
    // And it goes on: the host's command reaches the guest through the new instance.
    const size_t muted = b.mark();
    // The new mark is taken just before this, so the broadcast awaited next can only stem from
    // this command and must have passed through the restarted cloud.
    ASSERT_EQ(a.run("muteall 1"), 0);
    EXPECT_TRUE(b.waitMsg(WM_CLOSE_ALL_MIC_BROADCAST, muted)) << b.dump(muted);
}
