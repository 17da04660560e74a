// Roles, host requests, mute all, hands, removal and names in a real room:
// the broadcasts posted through the listener, the requests read back from
// the recording signalling adapter.
#include "roompeoplefixture.h"
#include "meetingroomdialogaccess.h"

#include "confirmwidget3.h"
#include "devicesharemanager.h"
#include "dlgtormsgbox.h"
#include "extendscreendlg.h"
#include "extendscreenmanager.h"
#include "mainui/mainuimeetingsharedlg.h"
#include "meetingmodifynamedlg.h"
#include "meetingroomdialog_form.h"
#include "meetingroomgroupdiscussion.h"
#include "meetingroomgroupdiscussionin.h"
#include "meetingmoresettingsaudiosettingdlg.h"
#include "meetingroommindialog.h"
#include "qdlgmessagebox.h"
#include "qtvideohelper.h"
#include "recordingrtc.h"
#include "toolbarwidget.h"
#include "qtvideohelperaccess.h"

#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>

#include <testsupport/temphome.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include <functional>

namespace {

class RoomRolesTest : public RoomFocusTest {
protected:
    void SetUp() override
    {
        // A microphone and a camera for the engine stand-in.
        const std::string table = home.file("devices.json");
        km::test::writeFile(table, R"({"cameras":[{"name":"Cam","id":"cam-1","caps":[[640,480,30]]}],)"
                                   R"("mics":[{"name":"Mic","id":"mic-1"}],"speakers":[{"name":"Spk","id":"spk-1"}],)"
                                   R"("defaultMic":"mic-1","defaultSpeaker":"spk-1"})");
        setenv("KORTC_DEVICE_TABLE", table.c_str(), 1);
        RoomFocusTest::SetUp();
        CKoRTCHelper::GetInstance().NotifyDeviceChange(0, 0);
        SpinUntil([] { return false; }, 50);
        signal->SetSelfRole(1);
        signal->SetSelfIdentity(1);
    }
    void TearDown() override
    {
        RoomFocusTest::TearDown();
        unsetenv("KORTC_DEVICE_TABLE");
    }
    // The local user as an ordinary attendee.
    void BeAttendee()
    {
        hub->GetMyVideoCtrl()->SetRole(3);
        signal->SetSelfRole(3);
    }
    // The last request box opened over the room.
    static DlgTORMsgBox* LastRequestBox()
    {
        DlgTORMsgBox* box = nullptr;
        for (const TipRecord& r : TipHook::Records())
            if (r.opener == QLatin1String("ShowSingleMsgBoxOn"))
                box = qobject_cast<DlgTORMsgBox*>(r.tip.data());
        return box;
    }
    int HostCount() { return RoleCount(1); }
    int AdminCount() { return RoleCount(2); }
    int RoleCount(int role)
    {
        int n = hub->GetMyVideoCtrl()->GetRole() == role;
        for (int id : {1, 2, 3})
            n += Ctrl(id) && Ctrl(id)->GetRole() == role;
        return n;
    }
    void PostRecord(int msg, const CCustomerInfo& acting, const CCustomerInfo& target, uintptr_t lParam = 0,
                    bool on = false, const std::string& requestId = {})
    {
        auto* record = new stMsgContent;
        record->acting = acting;
        record->target = target;
        record->on = on;
        record->request_id = requestId;
        Post(msg, reinterpret_cast<uintptr_t>(record), lParam);
    }
    std::vector<RecordingAdapter::EventCall> Sent(const std::string& code) const
    {
        std::vector<RecordingAdapter::EventCall> out;
        for (const RecordingAdapter::EventCall& e : adapter.events)
            if (e.code == code)
                out.push_back(e);
        return out;
    }
    CCustomerInfo Nobody() const { return Other(9).customer; }
};

TEST_F(RoomRolesTest, LookupsFindRolesAndNamesOfTheMapAndTheLocalUser)
{
    EXPECT_EQ(room->GetUserRole(Other(1).customer), 1);
    EXPECT_EQ(room->GetUserRole(Other(2).customer), 3);
    EXPECT_EQ(room->GetUserRole(Self().customer), 1);
    EXPECT_EQ(room->GetUserRole(Nobody()), 0);
    EXPECT_EQ(room->GetUserDisplayName("all"), QStringLiteral("所有人"));
    EXPECT_EQ(room->GetUserDisplayName(IdOf(Other(3))), QStringLiteral("P3"));
    EXPECT_EQ(room->GetUserDisplayName("nobody"), QString());
}

TEST_F(RoomRolesTest, OneAdministratorAtMostWhoeverIsNamed)
{
    BeAttendee();
    Ctrl(3)->SetRole(2);
    PostRecord(WM_SET_ADMIN_BROADCAST, Other(1).customer, Self().customer);
    EXPECT_EQ(hub->GetMyVideoCtrl()->GetRole(), 2);
    EXPECT_EQ(Ctrl(3)->GetRole(), 3) << "the administrator before is one no more";
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("主持人 P1 将您（Me）设为管理员")});
    EXPECT_EQ(AdminCount(), 1);

    TipHook::Clear();
    Ctrl(2)->SetIdentity(0);
    PostRecord(WM_SET_ADMIN_BROADCAST, Nobody(), Other(2).customer);
    EXPECT_EQ(hub->GetMyVideoCtrl()->GetRole(), 3) << "the local administrator steps down";
    EXPECT_EQ(Ctrl(2)->GetRole(), 2);
    EXPECT_EQ(Ctrl(2)->GetIdentity(), 1);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("P2 被任命为管理员")});
    EXPECT_EQ(AdminCount(), 1);

    TipHook::Clear();
    PostRecord(WM_SET_ADMIN_BROADCAST, Nobody(), Self().customer);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("会议管理员将您设为管理员")});
}

TEST_F(RoomRolesTest, TheHostRoleMovesAndOneHostRemains)
{
    // The host hands its role to the local attendee.
    BeAttendee();
    room->OnSetHost(Other(1).customer, Self().customer, false);
    EXPECT_EQ(hub->GetMyVideoCtrl()->GetRole(), 1);
    EXPECT_EQ(Ctrl(1)->GetRole(), 3);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral(" P1 将主持人身份转让给您")});
    EXPECT_EQ(HostCount(), 1);

    // The creator takes it back from the local host: the box tells it.
    TipHook::Clear();
    room->OnSetHost(Other(2).customer, Other(2).customer, true);
    EXPECT_EQ(hub->GetMyVideoCtrl()->GetRole(), 3);
    EXPECT_EQ(Ctrl(2)->GetRole(), 1);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("P2 被任命为主持人")});
    EXPECT_TRUE(QDlgMessageBox::GetInstance(room.get(), true)->isVisible());
    EXPECT_EQ(HostCount(), 1);

    // From somebody unknown: the role moves all the same.
    room->OnSetHost(Nobody(), Other(3).customer, false);
    EXPECT_EQ(Ctrl(3)->GetRole(), 1);
    EXPECT_EQ(Ctrl(2)->GetRole(), 3);
    EXPECT_EQ(HostCount(), 1);
}

TEST_F(RoomRolesTest, GuestsGainAndLoseTheirTileAndTheLocalGuestIsMuted)
{
    Ctrl(3)->SetIdentity(0);
    QtVideoHelper::DelOnePerson(IdOf(Other(3)));
    PostRecord(WM_SET_GUEST_BROADCAST, Other(1).customer, Other(3).customer);
    EXPECT_EQ(Ctrl(3)->GetIdentity(), 1);

    hub->GetMyVideoCtrl()->SetOpenMic(true);
    PostRecord(WM_REMOVE_GUEST_BROADCAST, Other(1).customer, Self().customer);
    EXPECT_EQ(hub->GetMyVideoCtrl()->GetIdentity(), 0);
    EXPECT_FALSE(hub->GetMyVideoCtrl()->IsOpenMic());
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("您已被静音")});

    PostRecord(WM_REMOVE_GUEST_BROADCAST, Other(1).customer, Other(2).customer);
    EXPECT_EQ(Ctrl(2)->GetIdentity(), 0);
}

TEST_F(RoomRolesTest, AnswersToTheLocalUsersRequestsNameWhoAnswered)
{
    const struct {
        int msg;
        int applyType;
        const char* tip;
    } cases[] = {
        {WM_INVITE_SPEAK_APPLY, 0, "P2已同意您的邀请发言"},  {WM_INVITE_SPEAK_APPLY, 1, "P2已拒绝您的邀请发言"},
        {WM_OPEN_MIC_APPLY_RESULT, 0, "P2已打开麦克风"},      {WM_OPEN_MIC_APPLY_RESULT, 1, "P2拒绝打开麦克风"},
        {WM_OPEN_OTHER_CAMERA_APPLY_RESULT, 0, "P2已打开摄像头"}, {WM_OPEN_OTHER_CAMERA_APPLY_RESULT, 1, "P2拒绝打开摄像头"},
        {WM_OPEN_MIC_APPLY_RESULT, 7, "P2"},
    };
    for (const auto& c : cases) {
        TipHook::Clear();
        PostRecord(c.msg, Other(2).customer, Self().customer, c.applyType);
        EXPECT_EQ(Tips(), QStringList{QString::fromUtf8(c.tip)}) << c.msg << "/" << c.applyType;
    }
}

TEST_F(RoomRolesTest, TheHostsAnswerToTheCameraRequestOpensItOrTells)
{
    BeAttendee();
    hub->GetMyVideoCtrl()->SetOpenCamera(false);
    PostRecord(WM_OPEN_CAMERA_APPLY_REFUSED, Other(1).customer, Self().customer);
    EXPECT_FALSE(hub->GetMyVideoCtrl()->IsOpenCamera());
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("主持人 未同意您的打开摄像头申请")});
    TipHook::Clear();
    PostRecord(WM_OPEN_CAMERA_APPLY_RESULT, Other(1).customer, Self().customer);
    EXPECT_TRUE(hub->GetMyVideoCtrl()->IsOpenCamera());
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("主持人 同意您的打开摄像头申请")});
}

TEST_F(RoomRolesTest, TwoInvitationsToSpeakFillOneBoxAnsweredWithTheLastRequest)
{
    BeAttendee();
    PostRecord(WM_INVITE_SPEAK, Other(1).customer, Self().customer, 0, false, "req-1");
    PostRecord(WM_INVITE_SPEAK, Other(2).customer, Self().customer, 0, false, "req-2");
    PostRecord(WM_INVITE_SPEAK, Other(1).customer, Other(3).customer, 0, false, "req-other");
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(room.get(), true);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->GetMsgType(), MsgDlgBox_InviteSpeak);
    EXPECT_EQ(box->GetCustomerInfo().customer_id, Other(2).customer.customer_id);
    box->on_pushButtonOK_clicked();
    QCoreApplication::processEvents();
    const auto agreed = Sent("031001");
    ASSERT_EQ(agreed.size(), 1u);
    EXPECT_NE(agreed[0].param.find("req-2"), std::string::npos) << agreed[0].param;
    EXPECT_TRUE(hub->GetMyVideoCtrl()->IsOpenMic());
    EXPECT_EQ(box->GetUserData(), nullptr);
    EXPECT_TRUE(box->GetRequestID().isEmpty()) << "the answered request is not answered twice";
}

TEST_F(RoomRolesTest, AnAnswerToSpeakWithoutAnInvitationSendsNothing)
{
    BeAttendee();
    for (int end : {int(QDlgMessageBox::MsgBoxEnd_Accept), int(QDlgMessageBox::MsgBoxEnd_Cancel)}) {
        emit hub->sigEndDlgMessage(end, MsgDlgBox_InviteSpeak);
        QCoreApplication::processEvents();
        EXPECT_TRUE(Sent("031001").empty()) << end;
        EXPECT_TRUE(Sent("031000").empty()) << end;
    }
    // A second answer to one invitation is no second answer to the inviter.
    hub->GetMyVideoCtrl()->SetOpenMic(false);
    PostRecord(WM_INVITE_SPEAK, Other(1).customer, Self().customer, 0, false, "req-1");
    for (int i = 0; i < 2; ++i)
        emit hub->sigEndDlgMessage(QDlgMessageBox::MsgBoxEnd_Accept, MsgDlgBox_InviteSpeak);
    QCoreApplication::processEvents();
    EXPECT_EQ(Sent("031001").size(), 1u);
    EXPECT_TRUE(hub->GetMyVideoCtrl()->IsOpenMic());
}

TEST_F(RoomRolesTest, DeviceBroadcastsNameTheApplicantAndCloseTheLocalDevice)
{
    const struct {
        int applicant;
        int msg;
        const char* tip;
    } cases[] = {
        {1, WM_OPEN_MIC_BROADCAST, "主持人关闭您的麦克风 "},
        {2, WM_OPEN_MIC_BROADCAST, "管理员关闭您的麦克风 "},
        {9, WM_OPEN_MIC_BROADCAST, "会议管理员关闭您的麦克风 "},
        {1, WM_CLOSE_CAMERA_BROADCAST, "主持人关闭您的摄像头 "},
        {9, WM_CLOSE_CAMERA_BROADCAST, "会议管理员关闭您的摄像头 "},
    };
    for (const auto& c : cases) {
        CVideoCtrl* me = hub->GetMyVideoCtrl();
        me->SetOpenMic(true);
        me->SetOpenCamera(true);
        CGlobal::Instance().SetCurKeepCameraOff(false);
        TipHook::Clear();
        PostRecord(c.msg, Other(c.applicant).customer, Self().customer);
        EXPECT_EQ(Tips(), QStringList{QString::fromUtf8(c.tip)}) << c.applicant;
        if (c.msg == WM_OPEN_MIC_BROADCAST) {
            EXPECT_FALSE(me->IsOpenMic()) << c.applicant;
        } else {
            EXPECT_FALSE(me->IsOpenCamera()) << c.applicant;
            EXPECT_TRUE(CGlobal::Instance().IsCurKeepCameraOff()) << "kept off by the host";
        }
    }
}

TEST_F(RoomRolesTest, TheHostsRequestToOpenTheMicrophoneIsAnsweredThroughItsBox)
{
    for (int answer : {1, 0}) {
        adapter.events.clear();
        hub->GetMyVideoCtrl()->SetOpenMic(false);
        TipHook::Clear();
        PostRecord(WM_OPEN_MIC_BROADCAST, Other(1).customer, Self().customer, 0, true);
        DlgTORMsgBox* box = LastRequestBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(hub->GetMyVideoCtrl()->IsOpenMic()) << "nothing opens before the answer";
        auto* button = box->findChild<QPushButton*>(answer ? "pushButtonOK" : "pushButtonCancel");
        ASSERT_NE(button, nullptr);
        button->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(hub->GetMyVideoCtrl()->IsOpenMic(), answer == 1);
        EXPECT_EQ(Sent(answer ? "031001" : "031000").size(), 1u) << answer;
    }
}

TEST_F(RoomRolesTest, MuteAllReachesAttendeesOnlyButEveryoneJoinsMutedLater)
{
    // The local host keeps its microphone.
    CGlobal::Instance().SetTempEnterMeetingMode(0);
    signal->SetJoinMeetingMute(false);
    hub->GetMyVideoCtrl()->SetOpenMic(true);
    PostRecord(WM_CLOSE_ALL_MIC_BROADCAST, Other(1).customer, {});
    EXPECT_TRUE(hub->GetMyVideoCtrl()->IsOpenMic());
    EXPECT_TRUE(Tips().isEmpty());
    EXPECT_TRUE(signal->IsJoinMeetingMute());
    EXPECT_EQ(CGlobal::Instance().GetTempEnterMeetingMode(), 1);

    BeAttendee();
    PostRecord(WM_CLOSE_ALL_MIC_BROADCAST, Nobody(), {});
    EXPECT_TRUE(hub->GetMyVideoCtrl()->IsOpenMic()) << "an unknown applicant changes nothing";
    PostRecord(WM_CLOSE_ALL_MIC_BROADCAST, Other(1).customer, {});
    EXPECT_FALSE(hub->GetMyVideoCtrl()->IsOpenMic());
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("主持人将全体静音")});

    // Its end asks the closed microphone once, through box 34; the one who
    // lifted it hears its own broadcast and is asked nothing.
    QDlgMessageBox* global = QDlgMessageBox::GetGlobalMsgBox(room.get());
    global->hide();
    PostRecord(WM_OPEN_ALL_MIC_BROADCAST, Self().customer, {});
    EXPECT_FALSE(global->isVisible()) << "the lifter is not asked to open its own microphone";
    PostRecord(WM_OPEN_ALL_MIC_BROADCAST, Other(2).customer, {});
    EXPECT_TRUE(global->isVisible());
    EXPECT_EQ(global->GetMsgType(), MsgDlgBox_HostOpenMic);
    global->on_pushButtonOK_clicked();
    QCoreApplication::processEvents();
    EXPECT_TRUE(hub->GetMyVideoCtrl()->IsOpenMic());
    global->hide();
    PostRecord(WM_OPEN_ALL_MIC_BROADCAST, Other(2).customer, {});
    EXPECT_FALSE(global->isVisible()) << "an open microphone is not asked";
}

TEST_F(RoomRolesTest, MuteAllItsEndAndRenamesNameTheApplicantByRole)
{
    BeAttendee();
    QDlgMessageBox* global = QDlgMessageBox::GetGlobalMsgBox(room.get());
    auto* asked = global->findChild<QLabel*>(QStringLiteral("labelMsg"));
    ASSERT_NE(asked, nullptr);
    const struct {
        int role;
        const char* muteAll;
        const char* endAsks;
        const char* rename;
    } cases[] = {
        {1, "主持人将全体静音", "主持人请求打开您的麦克风", "主持人将您改名为 N1 "},
        {2, "管理员将全体静音", "管理员请求打开您的麦克风", "管理员将您改名为 N2 "},
        {0, "主持人将全体静音", "请求打开您的麦克风", "将您改名为 N0 "},
        {3, "将全体静音", "请求打开您的麦克风", "将您改名为 N3 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        Ctrl(2)->SetRole(c.role);
        hub->GetMyVideoCtrl()->SetOpenMic(true);
        TipHook::Clear();
        PostRecord(WM_CLOSE_ALL_MIC_BROADCAST, Other(2).customer, {});
        EXPECT_EQ(Tips(), QStringList{QString::fromUtf8(c.muteAll)});
        EXPECT_FALSE(hub->GetMyVideoCtrl()->IsOpenMic());
        global->hide();
        PostRecord(WM_OPEN_ALL_MIC_BROADCAST, Other(2).customer, {});
        ASSERT_TRUE(global->isVisible());
        EXPECT_EQ(asked->text(), QString::fromUtf8(c.endAsks));
        global->hide();
        TipHook::Clear();
        const QString name = QStringLiteral("N%1").arg(c.role);
        room->OnModifyOtherNickName(Other(2).customer, Self().customer, name, 0);
        EXPECT_EQ(Tips(), QStringList{QString::fromUtf8(c.rename)});
    }
    Ctrl(2)->SetRole(3);
}

TEST_F(RoomRolesTest, TheAttendeePanelsRequestsGoOutWithTheirNotices)
{
    adapter.privileges.insert(19);
    MeetingRoomDialogTestAccess::AttendeeMuteAll(*room, false);
    EXPECT_EQ(Sent("010901").size(), 1u);
    EXPECT_EQ(Sent("010901")[0].param, "0");
    EXPECT_EQ(Sent("010700").size(), 1u);
    room->attendeeCancelMuteAll();
    EXPECT_EQ(Sent("010900").size(), 1u);
    EXPECT_EQ(Tips(), (QStringList{QStringLiteral("已全体静音"), QStringLiteral("已发送解除全体静音请求")}));

    // Without the privilege nothing goes out, and nothing is shown as done.
    adapter.privileges.clear();
    adapter.events.clear();
    TipHook::Clear();
    MeetingRoomDialogTestAccess::AttendeeMuteAll(*room, true);
    room->attendeeCancelMuteAll();
    EXPECT_TRUE(adapter.events.empty());
    EXPECT_EQ(Tips(), (QStringList{QStringLiteral("您没有权限执行此操作"), QStringLiteral("您没有权限执行此操作")}));
}

TEST_F(RoomRolesTest, AnAttendeeWhoMayNotUnmuteAsksToSpeak)
{
    BeAttendee();
    hub->GetMyVideoCtrl()->SetOpenMic(false);
    room->slotToolbarClickMic(true, true);
    EXPECT_FALSE(hub->GetMyVideoCtrl()->IsOpenMic());
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(room.get(), true);
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->GetMsgType(), MsgDlgBox_ApplySpeech);
    box->on_pushButtonOK_clicked();
    QCoreApplication::processEvents();
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("已发送发言申请")});
    EXPECT_FALSE(hub->GetMyVideoCtrl()->IsOpenMic());

    // A host opens without asking; closing never asks.
    hub->GetMyVideoCtrl()->SetRole(1);
    signal->SetSelfRole(1);
    box->hide();
    room->slotToolbarClickMic(true, true);
    EXPECT_TRUE(hub->GetMyVideoCtrl()->IsOpenMic());
    EXPECT_FALSE(box->isVisible());
}

// 全体静音 that does not let attendees unmute themselves: the question to
// ask to speak comes only when the muted attendee presses to unmute, and
// goes once what it asks about has changed.
TEST_F(RoomRolesTest, TheMuteAllQuestionComesWithAnUnmutePressAndGoesWithItsState)
{
    BeAttendee();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    ToolbarButton* mic = MeetingRoomDialogTestAccess::form(*room).toolbarWidget->Button("toolButtonMic");
    ASSERT_NE(mic, nullptr);
    QDlgMessageBox* box = QDlgMessageBox::Shared();
    const auto asking = [&] { return box->isVisible() && box->GetMsgType() == MsgDlgBox_ApplySpeech; };
    // The signalling's word as the middle layer leaves it: the meeting's
    // setting, then the room's message.
    const auto broadcast = [&](int msg, int allowUnmute) {
        signal->m_cur_meeting_info.allow_cancel_mute = allowUnmute;
        PostRecord(msg, Other(1).customer, {});
    };
    const auto press = [&] {
        mic->click();
        QCoreApplication::processEvents();
    };
    const auto agreeToSpeak = [&] {
        auto* record = new stMsgContent;
        record->acting = Other(1).customer;
        record->target = Self().customer;
        Post(WM_SPEAK_APPLY_RESULT, reinterpret_cast<uintptr_t>(record), 0);
    };
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"answered 申请", [&] { box->on_pushButtonOK_clicked(); }},
        {"answered 取消", [&] { box->on_pushButtonCancel_clicked(); }},
        {"the host lets attendees unmute", [&] { broadcast(WM_SINGAL_OPEN_MEETING_AUDIO_MUTE, 1); }},
        {"the host lifts the mute all", [&] { broadcast(WM_OPEN_ALL_MIC_BROADCAST, 0); }},
        {"the host agrees to the attendee speaking", agreeToSpeak},
    };
    for (const auto& row : changes) {
        SCOPED_TRACE(row.change);
        room->slotToolbarClickMic(true, false); // speaking when the mute all comes
        ASSERT_TRUE(me->IsOpenMic());
        box->hide();
        broadcast(WM_CLOSE_ALL_MIC_BROADCAST, 0);
        EXPECT_FALSE(me->IsOpenMic()) << "the mute all muted nobody";
        EXPECT_FALSE(box->isVisible()) << "a question nobody asked for";
        press();
        EXPECT_TRUE(asking()) << "the unmute press asks nothing";
        EXPECT_FALSE(me->IsOpenMic());
        row.apply();
        EXPECT_FALSE(asking()) << "the question outlives its state";
        QDlgMessageBox::GetGlobalMsgBox(room.get())->hide();
    }
}

// The open tab's caption, with the count an attendee sees, ends before the
// drop button laid over the tab's right end.
TEST_F(RoomRolesTest, TheAttendeeTabsCaptionIsNotCoveredByTheDropButton)
{
    BeAttendee();
    room->slotToolbarAttendeeclicked(true);
    room->slot_FreshAttendeeTimer();
    QCoreApplication::processEvents();
    const QPushButton* tab = MeetingRoomDialogTestAccess::form(*room).pushButtonAttendee;
    const QWidget* drop = MeetingRoomDialogTestAccess::form(*room).pushButtonDrop;
    ASSERT_EQ(tab->text(), QStringLiteral("  参会者(4人)"));
    ASSERT_EQ(drop->parentWidget(), tab->parentWidget());
    ASSERT_TRUE(drop->geometry().intersects(tab->geometry())) << "the drop button is not on the tab";
    QStyleOptionButton option;
    option.initFrom(tab);
    option.text = tab->text();
    const QRect contents = tab->style()->subElementRect(QStyle::SE_PushButtonContents, &option, tab);
    const int advance = tab->fontMetrics().horizontalAdvance(tab->text());
    const QRect caption = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(advance, 1), contents);
    EXPECT_LE(tab->x() + caption.right(), drop->x()) << "the caption runs under the drop button";
    EXPECT_GE(caption.left(), 0);
}

TEST_F(RoomRolesTest, TheMinimisedWindowsButtonsReachTheRoomAndMirrorTheLocalDevices)
{
    MeetingRoomMinDialog* mini = MeetingRoomDialogTestAccess::MinDialog(*room);
    ASSERT_NE(mini, nullptr);
    EXPECT_FALSE(mini->isVisible());
    EXPECT_EQ(mini->parent(), nullptr);
    auto* micButton = mini->findChild<QPushButton*>(QStringLiteral("pushButton_microphone"));
    auto* cameraButton = mini->findChild<QPushButton*>(QStringLiteral("pushButton_camera"));
    ASSERT_TRUE(micButton && cameraButton);
    CKoRTCHelper::GetInstance().RefreshCameraListInfo();
    CVideoCtrl* me = hub->GetMyVideoCtrl();

    // The host: the tool bar's switches show on the small window, and its own
    // buttons switch the devices.
    room->slotToolbarClickMic(false, true);
    room->on_ClickCamera(false, false);
    EXPECT_FALSE(mini->IsMicrophoneOn());
    EXPECT_FALSE(mini->IsCameraOn());
    EXPECT_EQ(micButton->property("css").toString(), QStringLiteral("unactive"));
    micButton->click();
    EXPECT_TRUE(me->IsOpenMic());
    EXPECT_TRUE(mini->IsMicrophoneOn());
    EXPECT_TRUE(micButton->property("css").toString().isEmpty());
    cameraButton->click();
    EXPECT_TRUE(me->IsOpenCamera());
    EXPECT_TRUE(mini->IsCameraOn());
    micButton->click();
    cameraButton->click();
    EXPECT_FALSE(me->IsOpenMic());
    EXPECT_FALSE(me->IsOpenCamera());
    EXPECT_FALSE(mini->IsMicrophoneOn());
    EXPECT_FALSE(mini->IsCameraOn());

    // The engine's word on the own microphone shows there too.
    room->OnUserAudioAvailable(me->GetUserId(), true);
    EXPECT_TRUE(mini->IsMicrophoneOn());
    room->OnUserAudioAvailable(me->GetUserId(), false);
    EXPECT_FALSE(mini->IsMicrophoneOn());

    // The host closes the camera, and opens it again with the user's consent.
    cameraButton->click();
    ASSERT_TRUE(mini->IsCameraOn());
    PostRecord(WM_CLOSE_CAMERA_BROADCAST, Other(1).customer, Self().customer, 0, false);
    EXPECT_FALSE(me->IsOpenCamera());
    EXPECT_FALSE(mini->IsCameraOn());
    PostRecord(WM_CLOSE_CAMERA_BROADCAST, Other(1).customer, Self().customer, 0, true);
    DlgTORMsgBox* request = LastRequestBox();
    ASSERT_NE(request, nullptr);
    request->findChild<QPushButton*>("pushButtonOK")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(me->IsOpenCamera());
    EXPECT_TRUE(mini->IsCameraOn());
    room->on_ClickCamera(false, false);
    CGlobal::Instance().SetCurKeepCameraOff(false);

    // A camera an HDMI share holds changes nothing, the small window included.
    DeviceShareManager::GetInstance()->SetVCDDeviceID(CKoRTCHelper::GetInstance().GetCurCamera().strId);
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareCaptureDevice);
    room->on_ClickCamera(true, false);
    EXPECT_FALSE(me->IsOpenCamera());
    EXPECT_FALSE(mini->IsCameraOn());
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    DeviceShareManager::GetInstance()->SetVCDDeviceID("");

    // An attendee who may not unmute: the small window's click asks to speak
    // and its button shows the microphone closed again.
    BeAttendee();
    micButton->click();
    EXPECT_FALSE(me->IsOpenMic());
    EXPECT_FALSE(mini->IsMicrophoneOn());
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(room.get(), true);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->GetMsgType(), MsgDlgBox_ApplySpeech);
    box->hide();

    // Likewise its camera where the meeting forbids opening one alone; the
    // host's consent opens it.
    cameraButton->click();
    EXPECT_FALSE(me->IsOpenCamera());
    EXPECT_FALSE(mini->IsCameraOn());
    DlgTORMsgBox* ask = DlgTORMsgBox::SingleBox();
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ask->isVisible());
    ask->hide();
    stMsgContent agreed;
    agreed.acting = Other(1).customer;
    MeetingRoomDialogTestAccess::CameraRequestAnswered(*room, &agreed, true);
    EXPECT_TRUE(me->IsOpenCamera());
    EXPECT_TRUE(mini->IsCameraOn());
}

TEST_F(RoomRolesTest, AnAttendeesCameraWaitsForTheHostWhereTheMeetingForbidsIt)
{
    BeAttendee();
    hub->GetMyVideoCtrl()->SetOpenCamera(false);
    room->on_ClickCamera(true, false);
    EXPECT_FALSE(hub->GetMyVideoCtrl()->IsOpenCamera());
    DlgTORMsgBox* box = DlgTORMsgBox::SingleBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    room->on_ClickCamera(true, true);
    EXPECT_TRUE(hub->GetMyVideoCtrl()->IsOpenCamera()) << "a join opens it without asking";
}

TEST_F(RoomRolesTest, RemovalEndsTheLocalRoomOrTakesTheOthersTileAndShare)
{
    surroundings.rtcExitTimeoutMs = 10;
    RemakeRoom();
    QtVideoHelper::AddOnePerson("sharescreen_" + IdOf(Other(2)), "", QStringLiteral("P2"), 5, 0, nullptr, 1);
    auto* share = new CVideoCtrl();
    share->SetUserId("sharescreen_" + IdOf(Other(2)));
    hub->InsertVideoCtrl("sharescreen_" + IdOf(Other(2)), share);
    PostRecord(WM_KICKOUT_BROADCAST, Other(1).customer, Other(2).customer);
    EXPECT_EQ(Ctrl(2), nullptr);
    EXPECT_FALSE(QtVideoHelperTestAccess::HasTile(IdOf(Other(2))));
    EXPECT_EQ(hub->GetVideoCtrlByUserID("sharescreen_" + IdOf(Other(2))), nullptr);
    EXPECT_FALSE(QtVideoHelperTestAccess::HasTile("sharescreen_" + IdOf(Other(2))));
    EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 0);

    PostRecord(WM_KICKOUT_BROADCAST, Other(1).customer, Self().customer);
    EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 65563);
    EXPECT_EQ(room->GetEndMessage(), QStringLiteral("主持人 P1 将您请出会议"));
}

TEST_F(RoomRolesTest, RemovalBySomebodyUnknownIsTheHosts)
{
    surroundings.rtcExitTimeoutMs = 10;
    RemakeRoom();
    PostRecord(WM_KICKOUT_BROADCAST, Nobody(), Self().customer);
    EXPECT_EQ(room->GetEndMessage(), QStringLiteral("主持人将您请出会议"));
}

TEST_F(RoomRolesTest, TheRaiseHandBubbleStaysWhileAnyHandIsUp)
{
    PostRecord(WM_HANDS_UP_BROADCAST, Other(2).customer, {});
    PostRecord(WM_HANDS_UP_BROADCAST, Other(3).customer, {});
    EXPECT_TRUE(Ctrl(2)->m_bHandUp);
    ASSERT_NE(MeetingRoomDialogTestAccess::RaiseHandTip(*room), nullptr);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::RaiseHandTip(*room)->isVisible());
    PostRecord(WM_HANDS_DOWN_BROADCAST, Other(2).customer, {});
    EXPECT_FALSE(Ctrl(2)->m_bHandUp);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::RaiseHandTip(*room)->isVisible()) << "one hand is still up";
    // The host lowers the last one.
    PostRecord(WM_PUT_DOWN_HANDS_BROADCAST, Other(1).customer, Other(3).customer);
    EXPECT_FALSE(Ctrl(3)->m_bHandUp);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::RaiseHandTip(*room)->isVisible());

    Post(WM_PUT_UP_HANDS_SELF, 0, 0);
    EXPECT_TRUE(hub->GetMyVideoCtrl()->m_bHandUp);
    PostRecord(WM_PUT_DOWN_HANDS_BROADCAST, Other(1).customer, Self().customer);
    EXPECT_FALSE(hub->GetMyVideoCtrl()->m_bHandUp);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("手被放下")});
    // The own hand lowered by this client's own request.
    Post(WM_PUT_UP_HANDS_SELF, 0, 0);
    ASSERT_TRUE(hub->GetMyVideoCtrl()->m_bHandUp);
    Post(WM_PUT_DOWN_HANDS_SELF, 0, 0);
    EXPECT_FALSE(hub->GetMyVideoCtrl()->m_bHandUp);
}

TEST_F(RoomRolesTest, NicknamesChangeByTheirOwnerOrTheHost)
{
    room->OnModifyOtherNickName(Other(2).customer, Other(9).customer, QStringLiteral("Neo"), 1);
    EXPECT_EQ(Ctrl(2)->GetName(), QStringLiteral("Neo")) << "the applicant renamed itself";
    room->OnModifyOtherNickName(Other(1).customer, Self().customer, QStringLiteral("Trin"), 0);
    EXPECT_EQ(hub->GetMyVideoCtrl()->GetName(), QStringLiteral("Trin"));
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("主持人将您改名为 Trin ")});
    TipHook::Clear();
    room->OnModifyOtherNickName(Nobody(), Self().customer, QStringLiteral("Tank"), 0);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("会议管理员将您改名为 Tank ")});
    TipHook::Clear();
    room->OnModifyOtherNickName(Self().customer, Self().customer, QStringLiteral("Own"), 1);
    EXPECT_EQ(hub->GetMyVideoCtrl()->GetName(), QStringLiteral("Own"));
    EXPECT_TRUE(Tips().isEmpty()) << "one's own rename is not told";
}

TEST_F(RoomRolesTest, ARenameUnansweredForThreeSecondsIsTold)
{
    surroundings.renameAnswerMs = 30;
    RemakeRoom();
    for (bool answered : {true, false}) {
        adapter.events.clear();
        TipHook::Clear();
        MORE_MENU_CONTACT_INFO info;
        info.strUserId = IdOf(Other(2));
        room->slotMoreMenuRenameClicked(info);
        MeetingModifyNameDlg* dialog = MeetingRoomDialogTestAccess::Rename(*room).Dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->nameEdit()->text(), Ctrl(2)->GetName());
        dialog->nameEdit()->setText(QStringLiteral("Renamed"));
        dialog->acceptButton()->click();
        EXPECT_TRUE(MeetingRoomDialogTestAccess::Rename(*room).IsPending());
        const auto sent = Sent("020600");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].param, "Renamed");
        EXPECT_EQ(sent[0].target.customer_id, Other(2).customer.customer_id);
        if (answered)
            room->OnModifyOtherNickName(Other(1).customer, Other(2).customer, QStringLiteral("Renamed"), 0);
        const QString failed = QStringLiteral("修改昵称失败，请稍后重试");
        // Unanswered, the tip comes once the delay's timer fired, however
        // late a loaded machine runs it; answered, none comes past the delay.
        if (answered)
            SpinUntil([] { return false; }, 100);
        else
            SpinUntil([&] { return Tips().contains(failed); });
        EXPECT_EQ(Tips().contains(failed), !answered) << answered;
    }
    // The local user renames itself with its own request.
    adapter.events.clear();
    MORE_MENU_CONTACT_INFO self;
    self.strUserId = hub->GetMyVideoCtrl()->GetUserId();
    room->slotMoreMenuRenameClicked(self);
    MeetingRoomDialogTestAccess::Rename(*room).Dialog()->nameEdit()->setText(QStringLiteral("Mine"));
    MeetingRoomDialogTestAccess::Rename(*room).Dialog()->acceptButton()->click();
    ASSERT_EQ(Sent("030100").size(), 1u);
    EXPECT_EQ(Sent("030100")[0].param, "Mine");
}

TEST_F(RoomRolesTest, MoreMenuItemsActOnTheParticipantLookedUpAgain)
{
    MORE_MENU_CONTACT_INFO info;
    info.strUserId = IdOf(Other(2));
    info.nIdentity = 1;
    room->slotMoreMenuTransferModeratorClicked(info);
    room->slotMoreMenuSetAdministratorClicked(info);
    room->slotMoreMenuKickOutClicked(info);
    room->slotMoreIdentityClicked(info);
    info.nIdentity = 0;
    room->slotMoreIdentityClicked(info);
    for (const char* code : {"020100", "020101", "020500", "021000", "021001"}) {
        ASSERT_EQ(Sent(code).size(), 1u) << code;
        EXPECT_EQ(Sent(code)[0].target.customer_id, Other(2).customer.customer_id) << code;
    }
    // Gone since the menu opened: nothing is sent.
    adapter.events.clear();
    info.strUserId = "gone";
    room->slotMoreMenuTransferModeratorClicked(info);
    room->slotMoreMenuSetAdministratorClicked(info);
    room->slotMoreMenuKickOutClicked(info);
    room->slotMoreMenuRenameClicked(info);
    EXPECT_TRUE(adapter.events.empty());
}

TEST_F(RoomRolesTest, TheMoreMenuShowsTheParticipantItWasOpenedFor)
{
    Ctrl(3)->SetIdentity(0);
    Ctrl(3)->SetOpenMic(true);
    Ctrl(2)->m_bAllLook = true;
    room->slotClickAttendeeMore(Ctrl(3));
    ASSERT_NE(MeetingRoomDialogTestAccess::MoreMenu(*room), nullptr);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::MoreMenu(*room)->isVisible());
    const MORE_MENU_CONTACT_INFO& info = MeetingRoomDialogTestAccess::MoreMenu(*room)->ContactInfo();
    EXPECT_EQ(info.strUserId, IdOf(Other(3)));
    EXPECT_FALSE(info.bMicOn) << "an audience member's microphone counts as closed";
    EXPECT_EQ(info.nSelfRole, 1);
    EXPECT_EQ(info.nUserRole, 3);
    EXPECT_TRUE(info.bHasAllLook);
    EXPECT_EQ(info.nIdentity, 0);
}

TEST_F(RoomRolesTest, TheMoreMenuOpensAtTheCursorAndTurnsBeforeTheScreensEdges)
{
    // The one screen of the offscreen platform shows the room.
    const QRect desk = QGuiApplication::primaryScreen()->geometry();
    const struct {
        const char* where;
        QPoint cursor;
        bool left, above;
    } cases[] = {
        {"inside", desk.topLeft() + QPoint(100, 100), false, false},
        {"at the right edge", QPoint(desk.right() - 5, desk.top() + 100), true, false},
        {"at the bottom", QPoint(desk.left() + 100, desk.bottom() - 5), false, true},
        {"in the corner", desk.bottomRight() - QPoint(5, 5), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        QCursor::setPos(c.cursor);
        ASSERT_EQ(QCursor::pos(), c.cursor);
        room->slotClickAttendeeMore(Ctrl(2));
        QWidget* menu = MeetingRoomDialogTestAccess::MoreMenu(*room);
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->isVisible());
        const QPoint at = menu->isWindow() ? menu->pos() : menu->mapToGlobal(QPoint(0, 0));
        EXPECT_EQ(at.x(), c.left ? c.cursor.x() - menu->width() + 15 : c.cursor.x() - 16);
        EXPECT_EQ(at.y(), c.above ? c.cursor.y() - menu->height() : c.cursor.y());
        menu->hide();
    }
}

} // namespace

namespace {

class RoomLeaveTest : public RoomRolesTest {
protected:
    RoomLeaveTest() { surroundings.rtcExitTimeoutMs = 10; }
    QDlgMessageBox* Box() { return QDlgMessageBox::GetInstance(room.get(), true); }
};

TEST_F(RoomLeaveTest, AnAttendeeConfirmsLeavingAndEscAsksTheSame)
{
    BeAttendee();
    Box()->hide();
    room->reject();
    EXPECT_TRUE(room->isVisible()) << "Esc only asks";
    ASSERT_TRUE(Box()->isVisible());
    EXPECT_EQ(Box()->GetMsgType(), MsgDlgBox_MeetingRoomDlg_EndMeeting);
    Box()->on_pushButtonCancel_clicked();
    QCoreApplication::processEvents();
    EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 0);
    room->slotToolbarMeetingClose();
    Box()->on_pushButtonOK_clicked();
    QCoreApplication::processEvents();
    EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 65561);
    EXPECT_TRUE(Sent("010300").empty()) << "an attendee never ends the meeting";
}

TEST_F(RoomLeaveTest, TheHostLeavesOrEndsAndIsAskedAgainFromFiveAttendees)
{
    const struct {
        int extraAttendees;
        bool endForAll;
        bool secondQuestion;
    } cases[] = {{0, false, false}, {0, true, false}, {3, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.extraAttendees << "/" << c.endForAll);
        // A fresh room for each case: the one before has left.
        TearDown();
        SetUp();
        adapter.events.clear();
        for (int i = 0; i < c.extraAttendees; ++i)
            room->OnJoinedMeetingBroadcast(Other(4 + i));
        Box()->hide();
        room->slotToolbarMeetingClose();
        ConfirmWidget3* confirm = MeetingRoomDialogTestAccess::LeaveConfirm(*room);
        ASSERT_NE(confirm, nullptr);
        if (c.endForAll)
            confirm->on_pushButtonYes_clicked();
        else
            confirm->on_toolButtonReturn_clicked();
        QCoreApplication::processEvents();
        if (c.secondQuestion) {
            EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 0) << "not before the second answer";
            ASSERT_TRUE(Box()->isVisible());
            EXPECT_EQ(Box()->GetMsgType(), MsgDlgBox_MeetingRoomDlg_HostEndMeeting);
            Box()->on_pushButtonOK_clicked();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 65561);
        EXPECT_EQ(Sent("010300").size(), c.endForAll ? 1u : 0u);
    }
}

} // namespace

namespace {

TEST_F(RoomRolesTest, AnothersShareEndIsToldUnlessAskedNotAndKeepsTheOwnShare)
{
    ShareManager& share = ShareManager::GetInstance();
    share.SetShareStatus(ShareManager::NoShare);
    PostRecord(WM_CLOSE_SHARESCREEN_BROADCAST, Other(2).customer, {}, 0);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("P2 结束共享")});
    TipHook::Clear();
    PostRecord(WM_CLOSE_SHARESCREEN_BROADCAST, Other(2).customer, {}, 1);
    EXPECT_TRUE(Tips().isEmpty());

    // This client shares its own screen meanwhile: its share state stays.
    hub->SetMySelfShare(true);
    share.SetShareStatus(ShareManager::ShareScreen);
    PostRecord(WM_CLOSE_SHARESCREEN_BROADCAST, Other(3).customer, {}, 1);
    EXPECT_EQ(share.GetShareStatus(), ShareManager::ShareScreen);
    EXPECT_TRUE(hub->IsMySelfShare());
    hub->SetMySelfShare(false);
    share.SetShareStatus(ShareManager::NoShare);

    QString name;
    EXPECT_EQ(room->share_GetCloseSharescreenRole(nullptr, name), 0);
    stMsgContent byHost;
    byHost.acting = Other(1).customer;
    EXPECT_EQ(room->share_GetCloseSharescreenRole(&byHost, name), 1);
}

} // namespace

namespace {

TEST_F(RoomLeaveTest, LeavingEndsTheSharesAndTheSecondPhaseTakesTheInvitationDialog)
{
    room->slotToolbarInviteClicked(false);
    ASSERT_NE(MeetingRoomDialogTestAccess::Invite(*room).Dialog(), nullptr);
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    hub->SetMySelfShare(true);
    hub->m_stNetStats.values[0] = 7;
    room->on_ExitMeeting(65561);
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
    EXPECT_FALSE(hub->IsMySelfShare());
    EXPECT_FALSE(MeetingRoomDialogTestAccess::Invite(*room).Dialog()->isVisible());
    EXPECT_EQ(hub->m_stNetStats.values[0], 0) << "this meeting's figures go";
    EXPECT_TRUE(SpinUntil([this] { return MeetingRoomDialogTestAccess::Invite(*room).Dialog() == nullptr; }, 2000)) << "gone in the second phase";
}

TEST_F(RoomLeaveTest, TheRtcRoomIsLeftOnTheNextTurnOrHalfASecondAfterLeavingFullScreen)
{
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "from full screen" : "from a normal room");
        room.reset();
        room = std::make_unique<MeetingRoomDialog>(nullptr, surroundings);
        room->show();
        RecordingRtc rtc;
        if (full)
            room->FullScreenUI(true);
        ASSERT_EQ(room->IsFullScreen(), full);
        rtc.engine->ClearCalls();
        room->on_ExitMeeting(65561);
        EXPECT_FALSE(room->IsFullScreen()) << "the room is normal again first";
        EXPECT_TRUE(rtc.engine->CallsStartingWith("ExitRoom").empty()) << "never inside the leave itself";
        QCoreApplication::processEvents();
        if (full) {
            SpinUntil([] { return false; }, 300);
            EXPECT_TRUE(rtc.engine->CallsStartingWith("ExitRoom").empty()) << "not before 500 ms";
            EXPECT_TRUE(SpinUntil([&] { return !rtc.engine->CallsStartingWith("ExitRoom").empty(); }, 2000));
        }
        EXPECT_EQ(rtc.engine->CallsStartingWith("ExitRoom").size(), 1u);
    }
}

TEST_F(RoomLeaveTest, TheSecondPhaseRunsOnceWhateverEndsTheRtcRoomFirst)
{
    for (bool messageFirst : {true, false}) {
        SCOPED_TRACE(messageFirst ? "the exit message first" : "the time-out first");
        room.reset();
        surroundings.rtcExitTimeoutMs = messageFirst ? 300 : 10;
        room = std::make_unique<MeetingRoomDialog>(nullptr, surroundings);
        room->show();
        QSignalSpy shown(hub, &QGlobalData::sigShowMainWidget);
        QSignalSpy exits(hub, &QGlobalData::sigExitMeetingRoom);
        room->on_ExitMeeting(65561);
        // A second exit while the first runs (a removal, say) asks for the
        // main window no more.
        room->on_ExitMeeting(65563);
        EXPECT_EQ(shown.size(), 1);
        if (messageFirst) {
            Post(WM_RTC_EXIT_ROOM, 0, 0);
            EXPECT_EQ(exits.size(), 1);
            SpinUntil([] { return false; }, 500);
        } else {
            ASSERT_TRUE(SpinUntil([&] { return exits.size() == 1; }, 2000));
            Post(WM_RTC_EXIT_ROOM, 0, 0);
        }
        EXPECT_EQ(exits.size(), 1);
        EXPECT_EQ(exits.at(0).at(0).toInt(), 65561);
    }
}

TEST_F(RoomLeaveTest, LeavingWhileAnotherSharesAScreenLeavesNoShareToTheNextMeeting)
{
    PostRecord(WM_OPEN_SHARESCREEN_BROADCAST, Other(2).customer, {}, 0);
    ASSERT_TRUE(CGlobal::Instance().IsOtherShareScreen());
    QSignalSpy exits(hub, &QGlobalData::sigExitMeetingRoom);
    room->on_ExitMeeting(65561);
    EXPECT_FALSE(CGlobal::Instance().IsOtherShareScreen());
    EXPECT_FALSE(CGlobal::Instance().IsOtherShare());
    ASSERT_TRUE(SpinUntil([&] { return exits.size() == 1; }, 2000));

    // The next meeting's room lets its user pin a participant again.
    room.reset();
    room = std::make_unique<MeetingRoomDialog>();
    room->show();
    Join({Self(), Other(2)});
    TipHook::Clear();
    EXPECT_TRUE(room->OnSetLockLook(0, true));
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("已开启锁定看TA，可在参会者页面关闭")});
}

} // namespace

namespace {

TEST(LeaveBoxRulesTest, TheBoxFollowsTheGroupAndTheRole)
{
    using Box = RoomLeave::Box;
    const struct {
        const char* what;
        bool inGroup;
        const char* auth;
        bool freeReturn;
        int role;
        Box box;
    } cases[] = {
        {"a group's host may only return", true, "HOST", false, 3, Box::GroupHostReturn},
        {"a group's host with free return", true, "HOST", true, 1, Box::GroupHostReturn},
        {"a member free to return", true, "VIEWER", true, 3, Box::GroupChoice},
        {"a member without free return", true, "VIEWER", false, 3, Box::Ask},
        {"the meeting's host inside a group", true, "", false, 1, Box::Ask},
        {"the host in the main meeting", false, "HOST", true, 1, Box::HostChoice},
        {"an administrator", false, "", false, 2, Box::Ask},
        {"an attendee", false, "", false, 3, Box::Ask},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoomLeave::ChooseBox(c.inGroup, QString::fromLatin1(c.auth), c.freeReturn, c.role),
                  c.box)
            << c.what;
}

// A switch into a group room: the signalling helper's join answer for the
// new room asks the room to leave the RTC room and come back with it.
class RoomGroupSwitchTest : public RoomRolesTest {
protected:
    std::shared_ptr<stMsgContent> GroupRoom()
    {
        auto record = std::make_shared<stMsgContent>();
        FullCustomerInfo me = Self();
        me.camera_state = 2; // joined the group room with the camera open
        me.mic_state = 1;
        record->participants = {me, Other(2), Other(4)};
        record->event_param = "g-group-room-1";
        return record;
    }
    void ExpectInGroupRoom()
    {
        EXPECT_FALSE(MeetingRoomDialogTestAccess::IsJoinAfterRtcExit(*room));
        EXPECT_EQ(MeetingRoomDialogTestAccess::PendingGroupJoin(*room), nullptr) << "the join record is let go";
        EXPECT_TRUE(room->isVisible()) << "the room stays";
        EXPECT_FALSE(QtVideoHelperTestAccess::HasTile(IdOf(Other(1)))) << "not in the group room";
        EXPECT_FALSE(QtVideoHelperTestAccess::HasTile(IdOf(Other(3))));
        EXPECT_TRUE(QtVideoHelperTestAccess::HasTile(IdOf(Other(2))));
        EXPECT_TRUE(QtVideoHelperTestAccess::HasTile(IdOf(Other(4))));
        CVideoCtrl* me = hub->GetMyVideoCtrl();
        EXPECT_TRUE(me->IsOpenCamera()) << "the camera state the group room was joined with";
        EXPECT_FALSE(me->IsOpenMic());
    }
};

TEST_F(RoomGroupSwitchTest, TheRtcExitReEntersWithTheGroupRoomAndTheRoomStays)
{
    QSignalSpy exits(hub, &QGlobalData::sigExitMeetingRoom);
    QSignalSpy loading(SDKSignal::GetInstance(), &SDKSignal::sigShowOrHideDiscussLoading);
    hub->GetMyVideoCtrl()->SetOpenMic(true);
    emit SDKSignal::GetInstance()->sigExitRTCBeforeJoinGroup(GroupRoom());
    ASSERT_TRUE(MeetingRoomDialogTestAccess::IsJoinAfterRtcExit(*room));
    Post(WM_RTC_EXIT_ROOM, 0, 0);
    ExpectInGroupRoom();
    EXPECT_EQ(exits.size(), 0) << "a group switch never closes the room";
    ASSERT_FALSE(loading.isEmpty());
    EXPECT_FALSE(loading.last().at(0).toBool()) << "the joining notice goes";

    // A late second report of the same exit changes nothing.
    Post(WM_RTC_EXIT_ROOM, 0, 0);
    SpinUntil([] { return false; }, 100);
    EXPECT_EQ(exits.size(), 0);
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile(IdOf(Other(4))));
}

TEST_F(RoomGroupSwitchTest, WithoutAnExitReportTheGuardReEntersAfterFiveSeconds)
{
    surroundings.rtcExitTimeoutMs = 10;
    RemakeRoom();
    QSignalSpy exits(hub, &QGlobalData::sigExitMeetingRoom);
    emit SDKSignal::GetInstance()->sigExitRTCBeforeJoinGroup(GroupRoom());
    ASSERT_TRUE(MeetingRoomDialogTestAccess::IsJoinAfterRtcExit(*room));
    ASSERT_TRUE(SpinUntil([this] { return !MeetingRoomDialogTestAccess::IsJoinAfterRtcExit(*room); }, 9000)) << "the guard never ran";
    ExpectInGroupRoom();
    EXPECT_EQ(exits.size(), 0);

    // A later exit of the meeting still closes the room once.
    room->on_ExitMeeting(65562);
    ASSERT_TRUE(SpinUntil([&] { return exits.size() == 1; }, 3000)) << "the exit after a switch did not close";
    EXPECT_EQ(exits.at(0).at(0).toInt(), 65562);
}

// A leave that comes while a group switch waits for its RTC exit wins: the
// room closes once with the leave's code and never enters the group's room.
TEST_F(RoomGroupSwitchTest, ALeaveDuringTheSwitchClosesTheRoomInsteadOfEnteringTheGroup)
{
    surroundings.rtcExitTimeoutMs = 10;
    RemakeRoom();
    const struct {
        const char* what;
        bool hostEnds; // the host's end broadcast, else the user's own leave
        int code;
    } cases[] = {{"the host ends the meeting", true, 65562}, {"the user leaves", false, 65561}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!room->isVisible()) {
            room = std::make_unique<MeetingRoomDialog>(nullptr, surroundings);
            room->show();
            hub->DeleteAllVideoCtrls();
            *hub->GetMyVideoCtrl() = CVideoCtrl();
            FullCustomerInfo host = Other(1);
            host.role = 1;
            Join({Self(), host, Other(2), Other(3)});
        }
        QSignalSpy exits(hub, &QGlobalData::sigExitMeetingRoom);
        hub->GetMyVideoCtrl()->SetOpenCamera(false);
        emit SDKSignal::GetInstance()->sigExitRTCBeforeJoinGroup(GroupRoom());
        if (c.hostEnds) {
            auto* over = new stMsgContent;
            over->acting = Other(1).customer;
            Post(WM_OVER_MEETING_BROADCAST, reinterpret_cast<uintptr_t>(over), 0);
        } else {
            room->on_ExitMeeting(65561);
        }
        Post(WM_RTC_EXIT_ROOM, 0, 0);
        ASSERT_TRUE(SpinUntil([&] { return exits.size() == 1; }, 3000)) << "the room never closed";
        EXPECT_EQ(exits.at(0).at(0).toInt(), c.code);
        EXPECT_FALSE(hub->GetMyVideoCtrl()->IsOpenCamera()) << "the group room's camera state was not taken";
        EXPECT_FALSE(QtVideoHelperTestAccess::HasTile(IdOf(Other(4)))) << "the group room was not joined";
        EXPECT_FALSE(room->isVisible());
        // Neither the 5 s guard of the switch nor a late report re-enters.
        Post(WM_RTC_EXIT_ROOM, 0, 0);
        SpinUntil([] { return false; }, 5600);
        EXPECT_EQ(exits.size(), 1);
        EXPECT_FALSE(room->isVisible());
        EXPECT_FALSE(QtVideoHelperTestAccess::HasTile(IdOf(Other(4))));
    }
}

TEST_F(RoomRolesTest, OpeningTheCameraThatAnHdmiShareUsesOnlyTellsTheUser)
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.RefreshCameraListInfo();
    const std::string camera = rtc.GetCurCamera().strId;
    ASSERT_EQ(camera, "cam-1");
    ShareManager& share = ShareManager::GetInstance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    const QString refused = QStringLiteral("您选择的设备已被HDMI共享占用，请重新设置");
    const struct {
        const char* what;
        const char* hdmiDevice;
        ShareManager::ShareStatus status;
        bool opens;
    } cases[] = {
        {"the HDMI share runs on the camera", "cam-1", ShareManager::ShareCaptureDevice, false},
        {"the HDMI share runs on another device", "capture-2", ShareManager::ShareCaptureDevice, true},
        {"no HDMI share runs", "cam-1", ShareManager::NoShare, true},
        {"another share runs", "cam-1", ShareManager::ShareScreen, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        room->on_ClickCamera(false, false);
        ASSERT_FALSE(me->IsOpenCamera());
        DeviceShareManager::GetInstance()->SetVCDDeviceID(c.hdmiDevice);
        share.SetShareStatus(c.status);
        TipHook::Clear();
        room->on_ClickCamera(true, false);
        EXPECT_EQ(me->IsOpenCamera(), c.opens);
        EXPECT_EQ(Tips().contains(refused), !c.opens) << Tips().join("|").toStdString();
        // Closing never asks.
        room->on_ClickCamera(false, false);
        EXPECT_FALSE(me->IsOpenCamera());
    }
    share.SetShareStatus(ShareManager::NoShare);
    DeviceShareManager::GetInstance()->SetVCDDeviceID("");
}

TEST(HdmiCameraRuleTest, OnlyARunningCaptureShareOnTheSameDeviceTakesTheCamera)
{
    EXPECT_TRUE(IsCameraTakenByHdmiShare("dev", "dev", ShareManager::ShareCaptureDevice));
    EXPECT_FALSE(IsCameraTakenByHdmiShare("dev", "other", ShareManager::ShareCaptureDevice));
    EXPECT_FALSE(IsCameraTakenByHdmiShare("dev", "dev", ShareManager::ShareHdmiInput));
    EXPECT_FALSE(IsCameraTakenByHdmiShare("", "", ShareManager::ShareCaptureDevice))
        << "no capture device chosen and no camera";
}

} // namespace

namespace {

TEST_F(RoomLeaveTest, LeavingPutsTheSecondScreenBackAndTheCaptionLanguagesToTheirStart)
{
    ExtendScreenManager* screens = ExtendScreenManager::GetInstance();
    CExtendScreenDlg* second = screens->GetExtendScreenDlg();
    ASSERT_NE(second, nullptr);
    second->show();
    screens->SetMeetingRoomOnPrimary(false);
    CGlobal& g = CGlobal::Instance();
    g.m_iLocalLanguage = 1;
    g.m_iSubtitleLanguage = 1;
    QSignalSpy exits(hub, &QGlobalData::sigExitMeetingRoom);

    room->on_ExitMeeting(65561);
    EXPECT_FALSE(second->isVisible()) << "the second-screen window goes with the room";
    EXPECT_TRUE(screens->IsMeetingRoomOnPrimary()) << "the next room starts on the primary display";
    ASSERT_TRUE(SpinUntil([&] { return exits.size() == 1; }, 3000));
    EXPECT_EQ(g.m_iLocalLanguage, 0);
    EXPECT_EQ(g.m_iSubtitleLanguage, 0);
}

} // namespace

namespace {

// Engine faults on devices this client has: the tool bar's buttons show the
// device closed, not only the local entry.
TEST_F(RoomRolesTest, EngineDeviceFaultsShowTheDeviceClosedOnTheToolBar)
{
    // The permission steps wait this long.
    constexpr int kDelayMs = 1000;
    surroundings.permissionBoxDelayMs = kDelayMs;
    RemakeRoom();
    ASSERT_TRUE(CKoRTCHelper::GetInstance().HasMic());
    ASSERT_TRUE(CKoRTCHelper::GetInstance().HasCamera());
    ToolBarWidget* bar = MeetingRoomDialogTestAccess::form(*room).toolbarWidget;
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    const struct {
        int code;
        bool micClosed, cameraClosed;
    } cases[] = {{3004, true, false}, {3019, true, false}, {3000, false, true}, {3003, false, false}};
    for (const auto& c : cases) {
        me->SetOpenMic(true);
        bar->OpenLocalMic(true);
        me->SetOpenCamera(true);
        bar->OpenLocalCamera(true);
        Post(WM_RTC_ERROR, static_cast<uintptr_t>(c.code), 0);
        EXPECT_EQ(me->IsOpenMic(), !c.micClosed) << c.code;
        EXPECT_EQ(bar->IsMicOpen(), !c.micClosed) << c.code;
        EXPECT_EQ(me->IsOpenCamera(), !c.cameraClosed) << c.code;
        EXPECT_EQ(bar->IsCameraOpen(), !c.cameraClosed) << c.code;
        DlgTORMsgBox::CloseAll();
    }

    // The permission steps, once their delay has passed. The delay's timer
    // starts within the post: "not before" holds while less has gone by.
    me->SetOpenMic(true);
    bar->OpenLocalMic(true);
    QElapsedTimer posted;
    posted.start();
    Post(WM_RTC_ERROR, 3005, 0);
    const bool open = bar->IsMicOpen();
    if (posted.elapsed() < kDelayMs) {
        EXPECT_TRUE(open) << "not before the delay";
    }
    EXPECT_TRUE(SpinUntil([&] { return !bar->IsMicOpen(); }, 10000));
    me->SetOpenCamera(true);
    bar->OpenLocalCamera(true);
    Post(WM_RTC_ERROR, 3001, 0);
    EXPECT_TRUE(SpinUntil([&] { return !bar->IsCameraOpen(); }, 10000));
    EXPECT_FALSE(me->IsOpenCamera());
    DlgTORMsgBox::CloseAll();
}

TEST_F(RoomRolesTest, TheMicrophoneFaultBoxOpensTheAudioSettingsOnlyWithSettings)
{
    const auto audioShown = [this] { return MeetingRoomDialogTestAccess::Settings(*room).AudioPage() && MeetingRoomDialogTestAccess::Settings(*room).AudioPage()->isVisible(); };
    for (bool settings : {false, true}) {
        TipHook::Clear();
        Post(WM_RTC_ERROR, 3019, 0);
        DlgTORMsgBox* box = LastRequestBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(TipHook::Texts().contains(QStringLiteral("检测到您的麦克风异常，请切换其他麦克风设备保障音频正常")));
        auto* button = box->findChild<QPushButton*>(settings ? "pushButtonOK" : "pushButtonCancel");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), settings ? QStringLiteral("设置") : QStringLiteral("取消"));
        button->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(audioShown(), settings) << settings;
    }
    MeetingRoomDialogTestAccess::Settings(*room).AudioPage()->hide();
}

TEST_F(RoomRolesTest, TheRenameDialogBelongsToTheRoomOrStaysAboveAScreenShare)
{
    MORE_MENU_CONTACT_INFO info;
    info.strUserId = IdOf(Other(2));
    room->slotMoreMenuRenameClicked(info);
    QPointer<MeetingModifyNameDlg> dialog = MeetingRoomDialogTestAccess::Rename(*room).Dialog();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(dialog->parentWidget(), room.get()) << "a child of the room, gone with it";
    dialog->cancelButton()->click();
    SpinUntil([&] { return dialog.isNull(); }, 500);

    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    room->slotMoreMenuRenameClicked(info);
    dialog = MeetingRoomDialogTestAccess::Rename(*room).Dialog();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint) << "above the shared desktop";
    dialog->cancelButton()->click();
    ShareManager::GetInstance().Reset();
}

// 2125/2126: a host ended this client's share; only the screen share's end
// forgets the display it was on, and a message without its record does nothing.
TEST_F(RoomRolesTest, TheHostEndingTheOwnScreenShareForgetsItsDisplay)
{
    const struct {
        int msg;
        bool record;
        ShareManager::ShareDisplayStatus after;
    } cases[] = {
        {WM_ADMIN_CLOSE_MY_SHARESCREEN, true, ShareManager::DISPLAY_UNSET},
        {WM_ADMIN_CLOSE_MY_SHAREWINDOW, true, ShareManager::DISPLAY_MAIN},
        {WM_ADMIN_CLOSE_MY_SHARESCREEN, false, ShareManager::DISPLAY_MAIN},
    };
    for (const auto& c : cases) {
        ShareManager::GetInstance().SetShareDisplayStatus(ShareManager::DISPLAY_MAIN);
        if (c.record)
            PostRecord(c.msg, Other(1).customer, Self().customer);
        else
            Post(c.msg, 0, 0);
        EXPECT_EQ(ShareManager::GetInstance().GetShareDisplayStatus(), c.after) << c.msg << c.record;
        EXPECT_FALSE(hub->IsMySelfShare());
    }
    ShareManager::GetInstance().Reset();
}

// 2213: the discussion window comes up, above a running screen share.
TEST_F(RoomRolesTest, TheDiscussionWindowOpensAboveAScreenShareWhenTheGroupsAreMade)
{
    MeetingRoomGroupDiscussionIn* window = MeetingRoomDialogTestAccess::GroupDiscussionWindow(*room);
    ASSERT_NE(window, nullptr);
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    Post(WM_SIGNAL_DISCUSS_PRIVILEGE_RESPONSE, 0, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::GroupCreationDialog(*room)->isVisible());
    window->hide();
    ShareManager::GetInstance().Reset();
}

} // namespace
