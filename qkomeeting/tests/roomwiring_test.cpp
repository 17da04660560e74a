// What the room wires to the discussion groups and the sign-in: the host's
// boxes answering a group's call for help, the tool bar's group entry, the
// sign-in window the controller hands out and the sign-in tag over the video.
#include "roompeoplefixture.h"

#include "dlgtormsgbox.h"
#include "groupdiscussionrecords.h"
#include "meetingcontroller.h"
#include "meetingroomcheckin.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialogaccess.h"
#include "meetingroomgroupdiscussion.h"
#include "meetingroomgroupdiscussionin.h"
#include "roomboxes.h"
#include "toolbarwidget.h"

#include <komeetingdll/sdksignal.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Puts the sign-in flags and the message boxes into a known state around each test. Both are
// reached through shared objects and would otherwise carry over from one test to the next.
class RoomWiringTest : public RoomPeopleTest {
protected:
    void SetUp() override
    {
        RoomPeopleTest::SetUp();
        DlgTORMsgBox::CloseAll();
        DlgTORMsgBox::EdnDlgCheckInTip();
        TipHook::Clear();
        hub->m_bLocalSignedIn = false;
        // The flag is true while no sign-in runs. The tag test sets it to false before it sends
        // the launch broadcast.
        hub->m_bStartCheckIn = true;
        hub->m_strAStartSignInUserID.clear();
    }
    void TearDown() override
    {
        // The boxes go first, while the room of the base fixture still exists.
        DlgTORMsgBox::CloseAll();
        DlgTORMsgBox::EdnDlgCheckInTip();
        hub->m_bLocalSignedIn = false;
        hub->m_bStartCheckIn = true;
        RoomPeopleTest::TearDown();
    }
    // Feeds two groups to the management window as the JSON text it takes from the service. The
    // help box finds the group's name, such as the one for g2, through this list, so call it
    // before Help.
    void Groups()
    {
        QJsonArray list;
        list.append(QJsonObject{{"gr_id", "g1"}, {"gr_n", QString::fromUtf8("讨论组1")}});
        list.append(QJsonObject{{"gr_id", "g2"}, {"gr_n", QString::fromUtf8("讨论组2")}});
        MeetingRoomDialogTestAccess::GroupDiscussionWindow(*room)->OnDiscussInfo(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"grs_list", list}}).toJson(QJsonDocument::Compact)));
    }
    // Posts one help message for a group. In these tests 050101 is the call and 050100 its
    // withdrawal, and apply tells several calls of the same group apart.
    void Help(const char* code, const char* group, const char* apply)
    {
        auto* r = new stMsgContent;
        r->event_code = code;
        // The ids are pasted into the JSON without escaping, so they must not contain quotes or
        // backslashes. For g2 and apply-9 the text is {"gr_id":"g2","apply_id":"apply-9"}.
        r->event_param = std::string(R"({"gr_id":")") + group + R"(","apply_id":")" + apply + R"("})";
        r->target.customer_id = 777;
        r->target.device_id = "dev-asker";
        // The message carries the record's address as an integer. Nothing in this function deletes
        // the record afterwards.
        Post(WM_PRIVILEGE_APPLY_BROADCAST, reinterpret_cast<uintptr_t>(r), 0);
    }
    // Counts the boxes by the opener name the hook wrote down. Closed boxes still count, so a test
    // compares two readings and does not rely on the number itself.
    int BoxesOpened() const
    {
        int n = 0;
        for (const TipRecord& r : TipHook::Records())
            n += r.opener == QLatin1String("ShowSingleMsgBoxOn");
        return n;
    }
    // Searches from the newest event backwards, so a repeated code yields its latest call. The
    // result points into the adapter's own list, and null means the code was not sent.
    const RecordingAdapter::EventCall* LastEvent(const std::string& code) const
    {
        for (auto it = adapter.events.rbegin(); it != adapter.events.rend(); ++it)
            if (it->code == code)
                return &*it;
        return nullptr;
    }
};

} // namespace

TEST_F(RoomWiringTest, AcceptingAGroupsCallForHelpAnswersItAndGoesToTheGroup)
{
    Groups();
    MeetingRoomGroupDiscussionIn* window = MeetingRoomDialogTestAccess::GroupDiscussionWindow(*room);
    Help("050101", "g2", "apply-9");
    // One message has two effects that are checked apart: the window remembers the pending call,
    // and the room opens a box for the group.
    EXPECT_TRUE(window->HasHelpApply("g2"));
    DlgTORMsgBox* box = MeetingRoomDialogTestAccess::HelpBox(*room, "g2");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(BoxText(box).contains(QString::fromUtf8("\"讨论组2\"请求帮助，接受请求吗？"))) << BoxText(box).toStdString();
    // Asked again while the box is open: the same box, not a second one.
    const int opened = BoxesOpened();
    Help("050101", "g2", "apply-9");
    // The count catches a second box even if the room still held on to the first one, which the
    // pointer comparison alone would miss.
    EXPECT_EQ(BoxesOpened(), opened);
    EXPECT_EQ(MeetingRoomDialogTestAccess::HelpBox(*room, "g2"), box);

    QPushButton* accept = box->findChild<QPushButton*>(QStringLiteral("pushButtonOK"));
    ASSERT_NE(accept, nullptr);
    accept->click();
    // Lets anything the click has queued run before the recorded events are read.
    QCoreApplication::processEvents();
    // Accepting sends two events. The answer must carry the apply id of the call, while the
    // request to enter needs the group id.
    const RecordingAdapter::EventCall* reply = LastEvent("050001");
    ASSERT_NE(reply, nullptr) << "the cards answer the request";
    EXPECT_NE(reply->param.find("\"apply_id\":\"apply-9\""), std::string::npos) << reply->param;
    EXPECT_NE(reply->param.find("\"gr_id\":\"g2\""), std::string::npos);
    const RecordingAdapter::EventCall* enter = LastEvent("032800");
    ASSERT_NE(enter, nullptr) << "the host asks for the group's room";
    EXPECT_NE(enter->param.find("\"gr_id\":\"g2\""), std::string::npos);
    EXPECT_FALSE(window->HasHelpApply("g2"));
    EXPECT_EQ(MeetingRoomDialogTestAccess::HelpBox(*room, "g2"), nullptr);
}

TEST_F(RoomWiringTest, LaterLeavesTheRequestPendingAndAWithdrawalClosesTheBox)
{
    Groups();
    MeetingRoomGroupDiscussionIn* window = MeetingRoomDialogTestAccess::GroupDiscussionWindow(*room);
    Help("050101", "g1", "apply-1");
    DlgTORMsgBox* box = MeetingRoomDialogTestAccess::HelpBox(*room, "g1");
    ASSERT_NE(box, nullptr);
    QPushButton* later = box->findChild<QPushButton*>(QStringLiteral("pushButtonCancel"));
    ASSERT_NE(later, nullptr);
    later->click();
    QCoreApplication::processEvents();
    // Postponing is not an answer, so neither of the two reply codes may have gone out.
    EXPECT_EQ(LastEvent("050001"), nullptr);
    EXPECT_EQ(LastEvent("050000"), nullptr);
    EXPECT_EQ(MeetingRoomDialogTestAccess::HelpBox(*room, "g1"), nullptr);
    EXPECT_TRUE(window->HasHelpApply("g1")) << "the cards still show the call";

    // A new call opens a box; its withdrawal takes the call and the box away.
    Help("050101", "g1", "apply-2");
    // QPointer turns null when the box is destroyed, which lets the end of this test tell a
    // deleted box from one that is merely hidden.
    QPointer<DlgTORMsgBox> second = MeetingRoomDialogTestAccess::HelpBox(*room, "g1");
    ASSERT_FALSE(second.isNull());
    // This withdraws the earlier call, apply-1. The box now stands for apply-2, so matching by
    // group alone would wrongly close it.
    Help("050100", "g1", "apply-1");
    EXPECT_EQ(MeetingRoomDialogTestAccess::HelpBox(*room, "g1"), second.data()) << "the group still calls";
    Help("050100", "g1", "apply-2");
    EXPECT_EQ(MeetingRoomDialogTestAccess::HelpBox(*room, "g1"), nullptr);
    EXPECT_FALSE(window->HasHelpApply("g1"));
    // A deleteLater is carried out when control returns to the event loop. The test does not
    // return there, so it delivers the pending deletions itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(LastEvent("050001"), nullptr);
}

TEST_F(RoomWiringTest, TheGroupEntryOpensTheWindowTheDiscussionStateAsksFor)
{
    MeetingRoomGroupDiscussion* creation = MeetingRoomDialogTestAccess::GroupCreationDialog(*room);
    MeetingRoomGroupDiscussionIn* window = MeetingRoomDialogTestAccess::GroupDiscussionWindow(*room);
    ToolBarWidget* bar = room->GetToolBar();
    ASSERT_NE(bar, nullptr);
    GroupDiscussAuth auth;
    auth.auth = QStringLiteral("HOST");
    auth.discuss_status = 0;
    // The record decides what the tool bar entry opens: status 0 the creation dialog, 1 and 2 the
    // management window. The role is looked at as well.
    window->SetAuthRecord(auth);

    emit bar->sigGrouDiscussClicked();
    EXPECT_TRUE(creation->isVisible()) << "no groups yet: the creation dialog";
    EXPECT_FALSE(window->isVisible());
    // What one step opened is hidden again, so that the next visibility check speaks for its own
    // click.
    creation->hide();

    auth.discuss_status = 1;
    window->SetAuthRecord(auth);
    emit bar->sigGrouDiscussClicked();
    EXPECT_TRUE(window->isVisible()) << "groups exist: the management window";
    EXPECT_FALSE(creation->isVisible());
    window->hide();

    // The spy starts only now, so the click with status 1 is not in its count. The single signal
    // expected below belongs to status 2.
    QSignalSpy clock(hub, &QGlobalData::sigStartSecondClock);
    auth.discuss_status = 2;
    window->SetAuthRecord(auth);
    emit bar->sigGrouDiscussClicked();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(clock.count(), 1);
    window->hide();

    // A member who may not choose gets the invitation, not the window.
    auth.auth = QStringLiteral("VIEWER");
    window->SetAuthRecord(auth);
    emit bar->sigGrouDiscussClicked();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(creation->isVisible());
    // Still the one signal from the host's click, so the viewer's click did not start the clock.
    EXPECT_EQ(clock.count(), 1);
}

TEST_F(RoomWiringTest, TheControllerHandsOutTheRoomsSignInWindow)
{
    MeetingRoomCheckInDialog* dialog = MeetingController::GetCheckInDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog, MeetingController::GetCheckInDialog());
    EXPECT_EQ(dialog->parentWidget(), room.get());
    QPointer<MeetingRoomCheckInDialog> held = dialog;
    // The dialog is a child of the room, and Qt deletes children along with their parent.
    room.reset();
    EXPECT_TRUE(held.isNull()) << "it goes with its room";
    // There is no room at this moment, and the controller must still hand out a usable window.
    MeetingRoomCheckInDialog* next = MeetingController::GetCheckInDialog();
    ASSERT_NE(next, nullptr) << "the next use makes a new one";
    room = std::make_unique<MeetingRoomDialog>();
    // The new room takes over the window made in between, so pointers callers already hold stay
    // valid.
    EXPECT_EQ(MeetingController::GetCheckInDialog(), next);
    EXPECT_EQ(next->parentWidget(), room.get());
}

TEST_F(RoomWiringTest, TheSignInTagShowsWhileASignInRunsAndAnswersClicks)
{
    MeetingRoomScreenTag* tag = MeetingRoomDialogTestAccess::SignInTag(*room);
    ASSERT_NE(tag, nullptr);
    // The parent matters because it makes the tag lie over the video layout and follow its
    // position.
    EXPECT_EQ(tag->parentWidget(), MeetingRoomDialogTestAccess::form(*room).widgetAttendeeVideoLayout);
    EXPECT_FALSE(tag->isVisible());

    hub->m_bStartCheckIn = false;
    emit SDKSignal::GetInstance()->sigLanuchSignInBroadcast(QStringLiteral("{}"));
    EXPECT_TRUE(tag->isVisible());

    // Not signed in: the reminder, whose first button signs in.
    hub->m_strSignCode = "code-5";
    // The same click has several outcomes. It depends on whether the local user has signed in and,
    // after that, on the role.
    QTest::mouseClick(tag, Qt::LeftButton);
    DlgTORMsgBox* reminder = DlgTORMsgBox::SingleBox();
    ASSERT_NE(reminder, nullptr);
    EXPECT_TRUE(BoxText(reminder).contains(QString::fromUtf8("会议主持人发起签到流程，请点击下方按钮完成签到")));
    reminder->findChild<QPushButton*>(QStringLiteral("pushButtonOK"))->click();
    QCoreApplication::processEvents();
    // The request has to carry the sign code that was current when the button was pressed.
    const RecordingAdapter::EventCall* sign = LastEvent("032000");
    ASSERT_NE(sign, nullptr);
    EXPECT_NE(sign->param.find("code-5"), std::string::npos) << sign->param;

    // Signed in: an attendee who did not start it gets nothing, a host the window.
    MeetingRoomCheckInDialog* dialog = MeetingController::GetCheckInDialog();
    hub->m_bLocalSignedIn = true;
    // SetUp cleared the id of the user who started the sign-in, so role 3 has no claim to the
    // window. Role 1 gets it by role alone.
    hub->GetMyVideoCtrl()->SetRole(3);
    QTest::mouseClick(tag, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    hub->GetMyVideoCtrl()->SetRole(1);
    QTest::mouseClick(tag, Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());

    // Ended by the host: the tag goes with the window.
    emit SDKSignal::GetInstance()->sigFinishSignInBroadcast(SharedEventRecord());
    EXPECT_FALSE(tag->isVisible());
    EXPECT_FALSE(dialog->isVisible());
}
