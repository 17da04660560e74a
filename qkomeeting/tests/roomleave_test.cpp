// Leaving the room on its own: a plain widget for the room and a recording
// host in place of the room's exit and the meeting.
#include "roomleave.h"

#include "confirmwidget3.h"
#include "qdlgmessagebox.h"
#include "qdlgmessageboxids.h"
#include "roomexitmachine.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Logs what RoomLeave orders and answers its questions from `standing` and `returnSent`.
// LeaveStanding leaves no line, so the expected lists hold nothing but actions.
class RecordingLeaveHost : public RoomLeaveHost {
public:
    Standing LeaveStanding() const override { return standing; }
    void Exit(int reason) override { calls.push_back("exit:" + std::to_string(reason)); }
    void RequestEndMeeting() override { calls.push_back("end"); }
    void AskToLeave() override { calls.push_back("askLeave"); }
    void AskToEndForAll() override { calls.push_back("askEndForAll"); }
    void PrepareBox(QWidget*) override { calls.push_back("prepare"); }
    // The attempt is logged before the answer is given, so a return that fails shows up as well.
    bool SendReturnToMain() override
    {
        calls.push_back("return");
        return returnSent;
    }
    void ReturnedToMain() override { calls.push_back("returned"); }
    void OpenAudioSettings() override { calls.push_back("audioSettings"); }
    void OpenVideoSettings() override { calls.push_back("videoSettings"); }
    void RequestSpeech() override { calls.push_back("requestSpeech"); }
    void Announce(const QString& text) override { calls.push_back("announce " + text.toStdString()); }
    void AnswerInviteSpeak(bool accepted) override { calls.push_back(accepted ? "invite yes" : "invite no"); }
    void AnswerEndOtherShare(bool accepted) override { calls.push_back(accepted ? "endShare yes" : "endShare no"); }
    // The two digits stand together, open first: "mic 10" opens without a request, "mic 01" closes
    // with the request flag set.
    void ClickMic(bool open, bool needRequest) override
    {
        calls.push_back(std::string("mic ") + (open ? "1" : "0") + (needRequest ? "1" : "0"));
    }

    // Returned by value, so a test has to set it before the call that asks for it.
    Standing standing;
    bool returnSent = true;
    std::vector<std::string> calls;
};

class RoomLeaveConcernTest : public ::testing::Test {
protected:
    // The plain pointer is taken before the move, because RoomLeave owns the host from then on. It
    // is valid for as long as `leave` is.
    void SetUp() override
    {
        room.resize(800, 600);
        room.show();
        auto owned = std::make_unique<RecordingLeaveHost>();
        host = owned.get();
        leave = std::make_unique<RoomLeave>(&room, std::move(owned));
    }
    // Ends the concern while the room widget still exists; `host` points to nothing usable after
    // this.
    void TearDown() override { leave.reset(); }

    QWidget room;
    RecordingLeaveHost* host = nullptr;
    std::unique_ptr<RoomLeave> leave;
};

using Calls = std::vector<std::string>;
// Built from the constant, so the expected lists follow it if its value changes.
const std::string kExit = "exit:" + std::to_string(EXIT_CODE_LEAVE);

} // namespace

TEST_F(RoomLeaveConcernTest, AnAttendeeGetsTheRoomsOwnQuestion)
{
    // An attendee gets the room's own question and no box of the concern.
    leave->AskToLeave();
    EXPECT_EQ(host->calls, Calls{"askLeave"});
    EXPECT_EQ(leave->Confirm(), nullptr);
}

// The limit lies between 4 and 5 attendees: with 4 the end request and the exit follow at once,
// with 5 the host gets a further question and nothing leaves yet. Leaving without ending asks
// nothing more, even with 9.
TEST_F(RoomLeaveConcernTest, TheHostEndsASmallMeetingAtOnceAndAsksAgainForALargeOne)
{
    struct Case {
        int attendees;
        bool endForAll;
        Calls calls;
    };
    const Case cases[] = {
        {4, true, {"prepare", "end", kExit}},
        {5, true, {"prepare", "askEndForAll"}},
        {9, false, {"prepare", kExit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.attendees << " " << c.endForAll);
        // Both the log and the standing start anew in each case, so no role or group state carries
        // over. Role 1 is what brings up the box here.
        host->calls.clear();
        host->standing = {};
        host->standing.role = 1;
        host->standing.attendees = c.attendees;
        leave->AskToLeave();
        ConfirmWidget3* box = leave->Confirm();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), &room);
        EXPECT_TRUE(box->isVisible());
        // For the host, Yes ends the meeting for all and Return means leaving alone. In a group
        // the same two buttons mean something else, as the next test shows.
        if (c.endForAll)
            box->on_pushButtonYes_clicked();
        else
            box->on_toolButtonReturn_clicked();
        // Runs whatever the click has put into the event queue, so that the log is complete before
        // it is compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(host->calls, c.calls);
    }
}

// In a group Return goes back to the main meeting and Yes leaves altogether. The standing is set
// once and serves all three questions, since only the log is cleared between them.
TEST_F(RoomLeaveConcernTest, AGroupMemberLeavesOrReturnsToTheMainMeeting)
{
    host->standing.inGroup = true;
    host->standing.groupAuth = QStringLiteral("VIEWER");
    host->standing.freeReturn = true;
    leave->AskToLeave();
    ConfirmWidget3* first = leave->Confirm();
    ASSERT_NE(first, nullptr);
    first->on_toolButtonReturn_clicked();
    QCoreApplication::processEvents();
    EXPECT_EQ(host->calls, (Calls{"prepare", "return", "returned"}));

    host->calls.clear();
    leave->AskToLeave();
    // The box is fetched again and the earlier pointer is not reused, as an answered box need not
    // be the one that comes up next.
    ASSERT_NE(leave->Confirm(), nullptr);
    leave->Confirm()->on_pushButtonYes_clicked();
    QCoreApplication::processEvents();
    EXPECT_EQ(host->calls, (Calls{"prepare", kExit}));

    // Cancelled: nothing leaves.
    host->calls.clear();
    // The box is still prepared, so "prepare" is the one line a cancelled question leaves.
    leave->AskToLeave();
    leave->Confirm()->on_toolButtonCancel_clicked();
    QCoreApplication::processEvents();
    EXPECT_EQ(host->calls, Calls{"prepare"});
}

// The failure reaches the caller as false, yet "returned" is still logged after "return": the
// room's group state ends whether or not the request went out.
TEST_F(RoomLeaveConcernTest, AReturnNotSentStillEndsTheGroupsStateInTheRoom)
{
    host->returnSent = false;
    EXPECT_FALSE(leave->ReturnToMainMeeting());
    EXPECT_EQ(host->calls, (Calls{"return", "returned"}));
}

// Goes through the boxes by id without showing them: an answer is fed straight into OnBoxAnswer
// and the host's log tells where it led.
TEST_F(RoomLeaveConcernTest, EachBoxsAnswerLeadsWhereItShould)
{
    const int yes = QDlgMessageBox::MsgBoxEnd_Accept;
    const int no = QDlgMessageBox::MsgBoxEnd_Cancel;
    const int closed = QDlgMessageBox::MsgBoxEnd_Close;
    // An empty list means that the answer must reach nobody. Closing the box about another's share
    // counts as a refusal and is still passed on, while closing the camera or the host's end box
    // does nothing. The id 9999 stands for a box the concern doesn't know, which must be ignored
    // even on a yes.
    const struct {
        int box;
        int end;
        Calls calls;
    } cases[] = {
        {MsgDlgBox_NoAudioDevice, yes, {"audioSettings"}},
        {MsgDlgBox_NoAudioDevice, no, {}},
        {MsgDlgBox_NoCamera, yes, {"videoSettings"}},
        {MsgDlgBox_NoCamera, closed, {}},
        {MsgDlgBox_MeetingRoomDlg_EndMeeting, yes, {kExit}},
        {MsgDlgBox_MeetingRoomDlg_EndMeeting, no, {}},
        // The end request goes out before this client leaves.
        {MsgDlgBox_MeetingRoomDlg_HostEndMeeting, yes, {"end", kExit}},
        {MsgDlgBox_MeetingRoomDlg_HostEndMeeting, closed, {}},
        {MsgDlgBox_ApplySpeech, yes, {"requestSpeech", "announce 已发送发言申请"}},
        {MsgDlgBox_ApplySpeech, no, {}},
        // Either answer reaches the inviter and the share's owner.
        {MsgDlgBox_InviteSpeak, yes, {"invite yes"}},
        {MsgDlgBox_InviteSpeak, no, {"invite no"}},
        {MsgDlgBox_IsEndOtherShare, yes, {"endShare yes"}},
        {MsgDlgBox_IsEndOtherShare, closed, {"endShare no"}},
        // A refusal asks nothing more of the host.
        {MsgDlgBox_HostOpenMic, yes, {"mic 10"}},
        {MsgDlgBox_HostOpenMic, no, {"mic 01"}},
        {9999, yes, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.box) + "/" + std::to_string(c.end));
        host->calls.clear();
        // The answer comes first and the box second, the reverse of the table's columns. Both are
        // plain ints, so swapping them would compile.
        leave->OnBoxAnswer(c.end, c.box);
        EXPECT_EQ(host->calls, c.calls);
    }
}
