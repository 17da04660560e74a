// Joining and leaving on its own: a plain widget for the room, recording
// hosts in place of the room's exit steps, its join and its leave.
#include "roompassage.h"

#include "meetingroomdialogaccess.h"
#include "roomjoinhost_fake.h"
#include "testenv.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class RecordingPassageHost : public RoomPassageHost {
public:
    void LeaveMeeting(int reason) override { calls.push_back("leave " + std::to_string(reason)); }
    void LeaveRtcForSwitch() override { calls.push_back("leaveRtc"); }
    void CloseQuestionBoxes() override { calls.push_back("boxes"); }
    void ReEnter(SharedEventRecord record) override
    {
        calls.push_back(record ? "reenter " + record->event_param : std::string("reenter none"));
    }
    void Close(int exitCode) override { calls.push_back("close " + std::to_string(exitCode)); }
    void CloseOwnShareForEnd() override { calls.push_back("closeShare"); }
    void RemoveParticipant(const std::string& userId) override { calls.push_back("remove " + userId); }

    std::vector<std::string> calls;
};

class SilentJoinHost : public RecordingJoinSteps {
public:
    bool RoomShown() const override { return true; }
    bool RoomExiting() const override { return false; }
    bool AnswersMessage(int) const override { return true; }
    void HandleMessage(const KoMsgPayload&) override {}
    void Joined(const FullCustomerInfo&) override {}
    void AddTile(const std::string&, CVideoCtrl*) override {}
    void TilesFilled() override {}
};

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

SharedEventRecord GroupRecord(const std::string& roomId)
{
    auto record = std::make_shared<stMsgContent>();
    record->event_param = roomId;
    return record;
}

class RoomPassageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<RecordingPassageHost>();
        host = owned.get();
        passage = new RoomPassage(&room, std::move(owned), std::make_unique<SilentJoinHost>(),
                                  std::make_unique<SilentLeaveHost>());
    }

    QWidget room;
    RoomPassage* passage = nullptr;
    RecordingPassageHost* host = nullptr;
    using Calls = std::vector<std::string>;
};

TEST_F(RoomPassageTest, OnlyTheFirstExitRunsAndItsCodeIsTheOneTheRoomClosesWith)
{
    passage->Exit(EXIT_CODE_KICKED_OUT);
    passage->Exit(EXIT_CODE_LEAVE);
    EXPECT_TRUE(passage->IsExiting());
    EXPECT_EQ(passage->ExitCode(), EXIT_CODE_KICKED_OUT);
    passage->OnRtcExited();
    passage->OnRtcExitTimeout();
    EXPECT_EQ(host->calls, (Calls{"leave 65563", "boxes", "close 65563"}))
        << "a second exit, and a time-out after the exit report, do nothing";
}

TEST_F(RoomPassageTest, TheExitsTimeOutClosesTheRoomWhenTheRtcRoomNeverAnswers)
{
    MeetingRoomDialogTestAccess::SetRtcExitTimeout(*passage, 20);
    passage->Exit(EXIT_CODE_LEAVE);
    passage->ArmRtcExitTimeout();
    ASSERT_TRUE(SpinUntil([this] { return host->calls.size() == 3; }, 2000));
    EXPECT_EQ(host->calls, (Calls{"leave 65561", "boxes", "close 65561"}));
}

TEST_F(RoomPassageTest, AGroupSwitchReEntersWithItsRecordOnTheRtcExit)
{
    passage->SwitchGroup(GroupRecord("group-1"));
    EXPECT_TRUE(passage->IsSwitching());
    EXPECT_TRUE(passage->IsSwitchGuardArmed());
    EXPECT_NE(passage->Join().PendingGroupJoin(), nullptr);
    passage->OnRtcExited();
    EXPECT_EQ(host->calls, (Calls{"leaveRtc", "boxes", "reenter group-1"}));
    EXPECT_FALSE(passage->IsSwitchGuardArmed());
    EXPECT_EQ(passage->Join().PendingGroupJoin(), nullptr) << "the record is taken once";
    EXPECT_FALSE(passage->IsExiting());
}

TEST_F(RoomPassageTest, ALeaveDuringAGroupSwitchDropsTheSwitch)
{
    passage->SwitchGroup(GroupRecord("group-1"));
    passage->Exit(EXIT_CODE_LEAVE);
    EXPECT_FALSE(passage->IsSwitchGuardArmed()) << "the switch's guard would re-enter a room being left";
    EXPECT_EQ(passage->Join().PendingGroupJoin(), nullptr);
    passage->OnRtcExited();
    EXPECT_EQ(host->calls, (Calls{"leaveRtc", "leave 65561", "boxes", "close 65561"}));
}

TEST_F(RoomPassageTest, TheConnectionsLossIsToldInTheMeetingButNotOnTheWayOut)
{
    EXPECT_TRUE(passage->OnRtcLost());
    passage->OnRtcEntered();
    passage->Exit(EXIT_CODE_NETWORK);
    EXPECT_FALSE(passage->OnRtcLost());
}

TEST_F(RoomPassageTest, EachOnceStepRunsTheFirstTimeOnly)
{
    const RoomPassage::Once steps[] = {RoomPassage::Once::SignalMap, RoomPassage::Once::Events,
                                       RoomPassage::Once::SubtitleSlots};
    for (RoomPassage::Once step : steps)
        EXPECT_TRUE(passage->FirstTime(step)) << static_cast<int>(step);
    for (RoomPassage::Once step : steps)
        EXPECT_FALSE(passage->FirstTime(step)) << static_cast<int>(step);
}

} // namespace
