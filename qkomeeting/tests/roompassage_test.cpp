// Joining and leaving on its own: a plain widget for the room, recording
// hosts in place of the room's exit steps, its join and its leave.
#include "roompassage.h"

#include "roomjoinhost_fake.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "thisclient.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>

#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes the calls as text into one list in the order they come. A single comparison then checks
// the order, the arguments and that nothing else was called.
class RecordingPassageHost : public RoomPassageHost {
public:
    void LeaveMeeting(int reason) override { calls.push_back("leave " + std::to_string(reason)); }
    void LeaveRtcForSwitch() override { calls.push_back("leaveRtc"); }
    void CloseQuestionBoxes() override { calls.push_back("boxes"); }
    void ReEnter(SharedEventRecord record) override
    {
        // A null record is written as "reenter none", so a re-entry without a record can be told
        // from one that carries a room id.
        calls.push_back(record ? "reenter " + record->event_param : std::string("reenter none"));
    }
    void Close(int exitCode) override { calls.push_back("close " + std::to_string(exitCode)); }
    void CloseOwnShareForEnd() override { calls.push_back("closeShare"); }
    void RemoveParticipant(const std::string& userId) override { calls.push_back("remove " + userId); }

    std::vector<std::string> calls;
};

// Fills the passage's constructor argument for the leave side and records nothing: the actions are
// empty, the standing is a default one and the return to the main window is reported as not sent.
class SilentLeaveHost : public RoomLeaveHost {
public:
    Standing LeaveStanding() const override { return {}; }
    void Exit(int) override {}
    void RequestEndMeeting() override {}
    void AskToLeave() override {}
    void AskToEndForAll() override {}
    void PrepareBox(QWidget*) override {}
    bool SendReturnToMain() override { return false; }
    void ReturnedToMain() override {}
    void OpenAudioSettings() override {}
    void OpenVideoSettings() override {}
    void RequestSpeech() override {}
    void Announce(const QString&) override {}
    void AnswerInviteSpeak(bool) override {}
    void AnswerEndOtherShare(bool) override {}
    void ClickMic(bool, bool) override {}
};

// The room id travels in event_param, the same field the recording host writes out on a re-entry.
SharedEventRecord GroupRecord(const std::string& roomId)
{
    auto record = std::make_shared<stMsgContent>();
    record->event_param = roomId;
    return record;
}

class RoomPassageTest : public ::testing::Test {
protected:
    void SetUp() override { Make(RoomPassage::kRtcExitTimeoutMs); }
    // Replaces the passage and its host together. The passage owns the host, so the raw pointer
    // must be taken before the move, and the pointer from an earlier call is dead once the old
    // passage is deleted. On the first call passage is null and the delete does nothing.
    void Make(int rtcExitTimeoutMs)
    {
        delete passage;
        auto owned = std::make_unique<RecordingPassageHost>();
        host = owned.get();
        passage = new RoomPassage(&room, std::move(owned), std::make_unique<PlainJoinSteps>(),
                                  std::make_unique<SilentLeaveHost>(), rtcExitTimeoutMs);
    }

    QWidget room;
    RoomPassage* passage = nullptr;
    RecordingPassageHost* host = nullptr;
    using Calls = std::vector<std::string>;
};

TEST_F(RoomPassageTest, OnlyTheFirstExitRunsAndItsCodeIsTheOneTheRoomClosesWith)
{
    // The first code differs from the second so that the close shows which one was kept.
    passage->Exit(EXIT_CODE_KICKED_OUT);
    passage->Exit(EXIT_CODE_LEAVE);
    EXPECT_TRUE(passage->IsExiting());
    EXPECT_EQ(passage->ExitCode(), EXIT_CODE_KICKED_OUT);
    // The exit itself gives only the leave call. The boxes and the close wait for this report, and
    // the time-out that follows finds the room already closed.
    passage->OnRtcExited();
    passage->OnRtcExitTimeout();
    EXPECT_EQ(host->calls, (Calls{"leave 65563", "boxes", "close 65563"}))
        << "a second exit, and a time-out after the exit report, do nothing";
}

TEST_F(RoomPassageTest, TheExitsTimeOutClosesTheRoomWhenTheRtcRoomNeverAnswers)
{
    // A passage with a 20 ms limit replaces the one from SetUp, so the time-out falls well within
    // the 2000 ms waited below.
    Make(20);
    passage->Exit(EXIT_CODE_LEAVE);
    // Exit alone is not relied on to start the timer here; the test arms it once the exit is under
    // way.
    passage->ArmRtcExitTimeout();
    // Three calls make the full way out: leave, boxes, close. No RTC exit is reported, so the last
    // two can come only from the time-out.
    ASSERT_TRUE(SpinUntil([this] { return host->calls.size() == 3; }, 2000));
    EXPECT_EQ(host->calls, (Calls{"leave 65561", "boxes", "close 65561"}));
}

TEST_F(RoomPassageTest, AGroupSwitchReEntersWithItsRecordOnTheRtcExit)
{
    // Until the RTC exit is reported, the record waits in the join part and the guard is armed;
    // both are checked before the report and again after it.
    passage->SwitchGroup(GroupRecord("group-1"));
    EXPECT_TRUE(passage->IsSwitching());
    EXPECT_TRUE(passage->IsSwitchGuardArmed());
    EXPECT_NE(passage->Join().PendingGroupJoin(), nullptr);
    passage->OnRtcExited();
    // The question boxes are closed before the re-entry, and the room itself is neither left nor
    // closed.
    EXPECT_EQ(host->calls, (Calls{"leaveRtc", "boxes", "reenter group-1"}));
    EXPECT_FALSE(passage->IsSwitchGuardArmed());
    EXPECT_EQ(passage->Join().PendingGroupJoin(), nullptr) << "the record is taken once";
    EXPECT_FALSE(passage->IsExiting());
}

TEST_F(RoomPassageTest, ALeaveDuringAGroupSwitchDropsTheSwitch)
{
    passage->SwitchGroup(GroupRecord("group-1"));
    // The RTC room was already left for the switch, so "leaveRtc" stays first in the list. The
    // exit adds its own leave after it and takes away the waiting record.
    passage->Exit(EXIT_CODE_LEAVE);
    EXPECT_FALSE(passage->IsSwitchGuardArmed()) << "the switch's guard would re-enter a room being left";
    EXPECT_EQ(passage->Join().PendingGroupJoin(), nullptr);
    passage->OnRtcExited();
    // The RTC report now completes the exit, not the switch: it ends in a close with the exit's
    // code, and no "reenter" appears.
    EXPECT_EQ(host->calls, (Calls{"leaveRtc", "leave 65561", "boxes", "close 65561"}));
}

TEST_F(RoomPassageTest, TheConnectionsLossIsToldInTheMeetingButNotOnTheWayOut)
{
    // True means that the loss is to be told. It is so before the exit starts, and false once it
    // has, even though the room was entered in between.
    EXPECT_TRUE(passage->OnRtcLost());
    passage->OnRtcEntered();
    passage->Exit(EXIT_CODE_NETWORK);
    EXPECT_FALSE(passage->OnRtcLost());
}

TEST_F(RoomPassageTest, EachOnceStepRunsTheFirstTimeOnly)
{
    // The steps are taken one after another and asked again only afterwards. This shows that they
    // are remembered separately: taking SignalMap does not use up Events.
    const RoomPassage::Once steps[] = {RoomPassage::Once::SignalMap, RoomPassage::Once::Events,
                                       RoomPassage::Once::SubtitleSlots};
    for (RoomPassage::Once step : steps)
        EXPECT_TRUE(passage->FirstTime(step)) << static_cast<int>(step);
    for (RoomPassage::Once step : steps)
        EXPECT_FALSE(passage->FirstTime(step)) << static_cast<int>(step);
}

// The same id gives the same client, so a case can name a member again without keeping its record:
// Person(1) is user 801 on "end-dev-1".
CCustomerInfo Person(int id)
{
    return DesktopClient(800 + id, "end-dev-" + std::to_string(id));
}

class RoomPassageEndTest : public RoomPassageTest {
protected:
    // Person(1) gets role 1 and Person(2) role 2, which the expected texts call host and
    // administrator. Person(9) is left out of the hub on purpose, to be the unknown one.
    void SetUp() override
    {
        RoomPassageTest::SetUp();
        Member(1, 1, "Wang");
        Member(2, 2, "Zhao");
    }
    // The hub is one instance for the whole process; members left in it would be found by later
    // tests.
    void TearDown() override { QGlobalData::Instance()->DeleteAllVideoCtrls(); }
    // The control is filed under the meeting id made from the client record. The cases pass that
    // same record as the one who ends the meeting, so the name and role can be found from it.
    void Member(int id, int role, const char* name)
    {
        const std::string userId = MeetingIdOf(Person(id));
        auto* ctrl = new CVideoCtrl;
        ctrl->SetUserId(userId);
        ctrl->SetRole(role);
        ctrl->SetName(QString::fromUtf8(name));
        QGlobalData::Instance()->InsertVideoCtrl(userId, ctrl);
    }
};

// Who ended the meeting is told by role and name; an unknown ender still ends it.
TEST_F(RoomPassageEndTest, TheMeetingsEndLeavesWithItsTextAndCode)
{
    // The ways to end take different arguments, so a case holds a function that makes the call.
    // Ends of the whole meeting expect the own share to be closed before the leave; a removal or a
    // lost signalling expects the leave alone.
    const struct {
        const char* what;
        std::function<void(RoomPassage&)> end;
        const char* text;
        Calls calls;
    } cases[] = {
        {"ended by a host", [](RoomPassage& p) { p.OnMeetingOver(Person(1)); }, "主持人 Wang 结束当前会议",
         {"closeShare", "leave 65562"}},
        {"ended by an administrator", [](RoomPassage& p) { p.OnMeetingOver(Person(2)); }, "管理员 Zhao 结束当前会议",
         {"closeShare", "leave 65562"}},
        {"ended by somebody unknown", [](RoomPassage& p) { p.OnMeetingOver(Person(9)); }, "主持人结束当前会议",
         {"closeShare", "leave 65562"}},
        {"closed by its owner", [](RoomPassage& p) { p.OnOwnerForceClose(3); }, "会议发起人结束会议",
         {"closeShare", "leave 65565"}},
        {"this client removed by a host", [](RoomPassage& p) { p.OnKickout(Person(1), ThisClient()); },
         "主持人 Wang 将您请出会议", {"leave 65563"}},
        {"this client removed by an administrator", [](RoomPassage& p) { p.OnKickout(Person(2), ThisClient()); },
         "管理员 Zhao 将您请出会议", {"leave 65563"}},
        {"this client removed by somebody unknown", [](RoomPassage& p) { p.OnKickout(Person(9), ThisClient()); },
         "主持人将您请出会议", {"leave 65563"}},
        {"the RTC signalling not back", [](RoomPassage& p) { p.OnRtcReconnectTimeout(); }, "RTC信令断开！",
         {"leave 65564"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the first exit of a passage runs, so a case needs a new one; on a used passage the
        // next end would change nothing.
        delete passage;
        auto owned = std::make_unique<RecordingPassageHost>();
        host = owned.get();
        passage = new RoomPassage(&room, std::move(owned), std::make_unique<PlainJoinSteps>(),
                                  std::make_unique<SilentLeaveHost>());
        c.end(*passage);
        EXPECT_EQ(passage->EndMessage(), QString::fromUtf8(c.text));
        // The lists stop at the leave because the RTC exit is never reported here; the boxes and
        // the close would come with it.
        EXPECT_EQ(host->calls, c.calls);
    }
}

TEST_F(RoomPassageEndTest, AnotherRemovedIsOnlyGoneAndALateReconnectTimeoutChangesNothing)
{
    // The second argument is the one removed. It is not this client, so the room stays and only
    // that member's id is passed on for removal.
    passage->OnKickout(Person(1), Person(2));
    EXPECT_FALSE(passage->IsExiting());
    EXPECT_EQ(host->calls,
              (Calls{"remove " + MeetingIdOf(Person(2))}));

    host->calls.clear();
    // The text is set before the exit so that a late time-out writing its own text would show.
    passage->SetEndMessage(QStringLiteral("kept"));
    passage->Exit(EXIT_CODE_LEAVE);
    passage->OnRtcReconnectTimeout();
    EXPECT_EQ(passage->EndMessage(), QStringLiteral("kept")) << "on the way out the reason stays";
    // One leave only: the late time-out starts no second exit and does not change the code either.
    EXPECT_EQ(host->calls, (Calls{"leave 65561"}));
}

TEST_F(RoomPassageTest, TheRoomComesBackFromMinimised)
{
    room.show();
    room.setWindowState(Qt::WindowMinimized);
    // Makes sure that the platform took the minimised state; without it the check after ShowRoom
    // would pass for a room that was never minimised.
    ASSERT_TRUE(room.windowState() & Qt::WindowMinimized);
    passage->ShowRoom();
    EXPECT_FALSE(room.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(room.isVisible());
    room.hide();
}

} // namespace
