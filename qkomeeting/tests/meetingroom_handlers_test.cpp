// The meeting room's handlers of requests, meeting-setting broadcasts,
// other participants' shares, captions, the middle layer's signals and the
// connection-loss notice, on a real room over the recording signalling
// adapter and the real screen module (offscreen).
#include "controllerfixture.h"
#include "meetingroomdialogaccess.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "applylistwidget.h"
#include "captionrightwgt.h"
#include "contactwgt.h"
#include "meetingroommindialog.h"
#include "roomboxes.h"
#include "thisclient.h"
#include "toast.h"
#include "ckosignallistener.h"
#include "dlgtormsgbox.h"
#include "meetingroomsharemanager.h"
#include "qdlgmessagebox.h"
#include "quality/recordfloatbar.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "tiphook.h"
#include "videoctrl.h"
#include "qtvideohelperaccess.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/kospeechhelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A room with the local user and two others: P1 (host) and P2 (attendee).
class RoomHandlersTest : public ControllerTest {
protected:
    // Builds the meeting the tests act on: the local user as an attendee (role 3), P1 as host (1),
    // P2 as attendee (3) and P3 as administrator (2). The room is made last, so it opens on a hub
    // that already holds everyone. The recorded tips are cleared after it is shown, so a test sees
    // only the tips it causes itself.
    void SetUp() override
    {
        ControllerTest::SetUp();
        GiveAnonymousSession();
        hub = QGlobalData::Instance();
        hub->CreateMyVideoCtrl();
        CVideoCtrl* me = hub->GetMyVideoCtrl();
        *me = CVideoCtrl();
        // The tile gets the id of this very client. Records whose acting person is self can then
        // be recognised as the user's own doing, which several notices depend on.
        self = ThisClient();
        me->SetUserId(MeetingIdOf(self));
        me->SetName(QStringLiteral("Me"));
        me->SetRole(3);
        me->SetIsSelf(true);
        // The signalling's own record of the local user agrees with the
        // tile, whatever role an earlier test's meeting gave it.
        savedSignalRole = signal->m_selfInfo.role;
        signal->SetSelfRole(3);
        host = AddOther(1, QStringLiteral("P1"), 1);
        attendee = AddOther(2, QStringLiteral("P2"), 3);
        admin = AddOther(3, QStringLiteral("P3"), 2);
        room = std::make_unique<MeetingRoomDialog>();
        room->show();
        TipHook::Clear();
    }
    // The RTC room's exit is not awaited longer than this.
    static RoomSurroundings QuickExit()
    {
        RoomSurroundings t;
        t.rtcExitTimeoutMs = 50;
        return t;
    }
    // A new room in place of SetUp's, with QuickExit's wait.
    void QuickExitRoom()
    {
        // The new room is built while the old one still exists and is in place before the old one
        // is destroyed, so the room member is not empty while the old room's destructor runs. The
        // timeout is a constructor argument, which is why SetUp's room cannot simply be changed.
        auto fresh = std::make_unique<MeetingRoomDialog>(nullptr, QuickExit());
        room.swap(fresh);
        fresh.reset();
        room->show();
    }
    // Goes from the outside in: message boxes first, then the room, and only then the controls
    // that the room's views refer to. What follows resets objects that live as long as the
    // process, so that no share, caption switch or role reaches the next test.
    void TearDown() override
    {
        DlgTORMsgBox::CloseAll();
        room.reset();
        hub->DeleteAllVideoCtrls();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        hub->SetMySelfShare(false);
        ShareManager::GetInstance().Reset();
        MeetingRoomShareManager::Instance()->Reset();
        CGlobal::Instance().m_bOpenSubtitles = false;
        signal->SetSelfRole(savedSignalRole);
        ControllerTest::TearDown();
    }
    int savedSignalRole = 0;
    // Adds a participant whose customer id and device come from n: AddOther(2, ...) makes customer
    // 702 on device "dev-2". The same info is stored in the control and returned, so a test can
    // name the person as actor or target of a record and the room finds the matching tile.
    CCustomerInfo AddOther(int n, const QString& name, int role)
    {
        const CCustomerInfo c = DesktopClient(700 + n, "dev-" + std::to_string(n));
        *AddToHub(c, name, role)->GetCustomerInfo() = c;
        return c;
    }
    CVideoCtrl* Ctrl(const CCustomerInfo& c) { return hub->GetVideoCtrlByUserID(MeetingIdOf(c)); }
    // Hands a message to the signalling listener as the middle layer would, then runs the event
    // loop. The second round delivers what a handler queued during the first, so that callers can
    // check results right after this returns.
    void Post(int msg, uintptr_t wParam, uintptr_t lParam)
    {
        CKoSignalListener::GetInstance()->Listener()->PostMsg(msg, wParam, lParam);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Wraps a record around the acting person and, where needed, a target. The record is allocated
    // for each message and its address travels in wParam; this side neither keeps nor deletes it
    // afterwards, so one record must not be posted twice. Without a code or target those fields
    // stay empty.
    void PostRecord(int msg, const CCustomerInfo& acting, const std::string& code = {}, uintptr_t lParam = 0,
                    const CCustomerInfo& target = {})
    {
        auto* r = new stMsgContent;
        r->acting = acting;
        r->target = target;
        r->event_code = code;
        Post(msg, reinterpret_cast<uintptr_t>(r), lParam);
    }
    // The texts in the order they were shown. Since most checks compare the whole list, an extra
    // tip fails a test just as a missing one does.
    QStringList Tips() const
    {
        QStringList out;
        for (const TipRecord& r : TipHook::Records())
            out << r.text;
        return out;
    }
    // A null box gives a null button, so a caller can assert on the result alone.
    static QPushButton* BoxButton(DlgTORMsgBox* box, const char* name)
    {
        return box ? box->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
    }

public:
    QGlobalData* hub = nullptr;
    CCustomerInfo self, host, attendee, admin;
    std::unique_ptr<MeetingRoomDialog> room;
};

// ---- requests to the host ------------------------------------------------------

TEST_F(RoomHandlersTest, EachRequestKindIsListedAndAnnouncedOverTheToolBar)
{
    EXPECT_EQ(MeetingRoomDialog::kHandUpNoticeMs, 3000);
    // The position in this list is the expected request type: "040200" must arrive as type 0 and
    // "040500" as type 3. The order of the codes is therefore part of the check.
    const char* codes[] = {"040200", "040300", "040400", "040500"};
    for (int type = 0; type < 4; ++type) {
        auto* r = new stMsgContent;
        r->acting = attendee;
        r->event_code = codes[type];
        r->request_id = "req-" + std::to_string(type);
        Post(WM_PRIVILEGE_APPLY, reinterpret_cast<uintptr_t>(r), 0);
        const QList<DlgAttendeeApplyItem*> rows = MeetingRoomDialogTestAccess::ApplyList(*room)->RowsTopDown();
        // Rows are read from the top and the newest request is on top, so after the request of
        // type 2 there are three rows and the first carries "req-2".
        ASSERT_EQ(rows.size(), type + 1) << codes[type];
        const ApplyItemInfo top = rows.first()->GetApplyInfo();
        EXPECT_EQ(top.iApplyType, type);
        EXPECT_EQ(top.strAReqID, "req-" + std::to_string(type));
        EXPECT_EQ(top.strAApplyNickName, "P2");
        EXPECT_EQ(top.strAApplyUserID, MeetingIdOf(attendee));
        EXPECT_EQ(top.iCustomerID, attendee.customer_id);
        EXPECT_TRUE(MeetingRoomDialogTestAccess::HandUpNotice(*room)->isVisible());
    }
    EXPECT_EQ(MeetingRoomDialogTestAccess::form(*room).pushButtonApply->text(), QStringLiteral("申请(4人)"));
    EXPECT_FALSE(MeetingRoomDialogTestAccess::form(*room).labelDot->isHidden());
    // Codes that are no request change nothing.
    PostRecord(WM_PRIVILEGE_APPLY, attendee, "040600");
    // Still 4, the number of codes posted by the loop, so "040600" added no row.
    EXPECT_EQ(MeetingRoomDialogTestAccess::ApplyList(*room)->GetApplyCount(), 4);
    // The notice goes by itself, after its 3 s; a new request would have
    // restarted it. Its running timer is cut short here rather than waited out.
    auto* noticeTimer = room->findChild<QTimer*>(QStringLiteral("handUpNoticeTimer"));
    ASSERT_NE(noticeTimer, nullptr);
    EXPECT_TRUE(noticeTimer->isActive());
    EXPECT_EQ(noticeTimer->interval(), MeetingRoomDialog::kHandUpNoticeMs);
    // QTimer::start with a number replaces the interval as well as restarting the timer. The 3000
    // ms must therefore be checked before this line.
    noticeTimer->start(150);
    EXPECT_TRUE(SpinUntil([&] { return !MeetingRoomDialogTestAccess::HandUpNotice(*room)->isVisible(); }, 2000));
}

// Both requests come from the same attendee, one of type 2 and one of type 3. That way an answer
// has to match the kind of request as well as the person, or it would remove too much.
TEST_F(RoomHandlersTest, AnAnsweredRequestLeavesTheListAndTheLastShowsTheEmptyPage)
{
    for (const char* code : {"040400", "040500"}) {
        auto* r = new stMsgContent;
        r->acting = attendee;
        r->event_code = code;
        r->request_id = std::string("id-") + code;
        Post(WM_PRIVILEGE_APPLY, reinterpret_cast<uintptr_t>(r), 0);
    }
    ASSERT_EQ(MeetingRoomDialogTestAccess::ApplyList(*room)->GetApplyCount(), 2);
    // Answered elsewhere: the applicant is the broadcast's second participant.
    PostRecord(WM_PRIVILEGE_APPLY_BROADCAST, host, "040400", 0, attendee);
    ASSERT_EQ(MeetingRoomDialogTestAccess::ApplyList(*room)->GetApplyCount(), 1);
    // The answer named "040400", which is type 2, so the row left over must be the one of type 3.
    EXPECT_EQ(MeetingRoomDialogTestAccess::ApplyList(*room)->RowsTopDown().first()->GetApplyInfo().iApplyType, 3);
    // Another applicant's broadcast leaves the row alone.
    PostRecord(WM_PRIVILEGE_APPLY_BROADCAST, host, "040500", 0, admin);
    EXPECT_EQ(MeetingRoomDialogTestAccess::ApplyList(*room)->GetApplyCount(), 1);
    PostRecord(WM_PRIVILEGE_APPLY_BROADCAST, host, "040500", 0, attendee);
    EXPECT_EQ(MeetingRoomDialogTestAccess::ApplyList(*room)->GetApplyCount(), 0);
    EXPECT_EQ(MeetingRoomDialogTestAccess::form(*room).pushButtonApply->text(), QStringLiteral("申请(0人)"));
    EXPECT_TRUE(MeetingRoomDialogTestAccess::form(*room).labelDot->isHidden());
    // The empty text sits on the page below the list's frame, in its place.
    auto* empty = MeetingRoomDialogTestAccess::form(*room).widgetApply->parentWidget()->findChild<QLabel*>(QStringLiteral("widgetNoApply"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("没有申请信息"));
    EXPECT_FALSE(empty->isHidden());
    EXPECT_TRUE(MeetingRoomDialogTestAccess::form(*room).widgetApply->isHidden());
}

TEST_F(RoomHandlersTest, TheHostsAnswerFromTheListCarriesTheRequestId)
{
    for (const char* id : {"r-agree", "r-refuse"}) {
        auto* r = new stMsgContent;
        // The third character of the id picks the applicant: "r-agree" has 'a' there and comes
        // from the attendee, "r-refuse" has 'r' and comes from the administrator.
        r->acting = id[2] == 'a' ? attendee : admin;
        r->event_code = "040400";
        r->request_id = id;
        Post(WM_PRIVILEGE_APPLY, reinterpret_cast<uintptr_t>(r), 0);
    }
    // Cleared after the requests have arrived, so that exactly the two replies are left to count.
    adapter.events.clear();
    ApplyListWidget* list = MeetingRoomDialogTestAccess::ApplyList(*room);
    list->slotAgreeBtnClicked("r-agree");
    list->slotRefuseBntClicked("r-refuse");
    ASSERT_EQ(adapter.events.size(), 2u);
    EXPECT_EQ(adapter.events[0].op, "reply");
    // An agreement is sent as "000000" and a refusal as "100020". Each reply also has to carry the
    // id of its own request, as nothing else in these checks tells the two apart.
    EXPECT_EQ(adapter.events[0].code, "000000");
    EXPECT_EQ(adapter.events[0].request_id, "r-agree");
    EXPECT_EQ(adapter.events[1].code, "100020");
    EXPECT_EQ(adapter.events[1].request_id, "r-refuse");
    EXPECT_EQ(list->GetApplyCount(), 0);
}

TEST_F(RoomHandlersTest, AnswersToOwnRecordAndSpeakRequestsByTheAnswerersRole)
{
    // The person is held as a pointer to a fixture member and read through this->*c.who, so the
    // table names people without copying them.
    const struct {
        int msg;
        CCustomerInfo RoomHandlersTest::*who;
        bool refused;
        QString text;
    } cases[] = {
        {WM_RECORD_APPLY_RESULT, &RoomHandlersTest::host, false, QStringLiteral("主持人同意您的录制申请")},
        {WM_RECORD_APPLY_RESULT, &RoomHandlersTest::admin, false, QStringLiteral("管理员同意您的录制申请")},
        {WM_RECORD_APPLY_RESULT, &RoomHandlersTest::host, true, QStringLiteral("主持人拒绝您的录制申请")},
        {WM_RECORD_APPLY_RESULT, &RoomHandlersTest::admin, true, QStringLiteral("管理员拒绝您的录制申请")},
        {WM_SPEAK_APPLY_RESULT, &RoomHandlersTest::host, false, QStringLiteral("主持人同意您的发言申请")},
        {WM_SPEAK_APPLY_RESULT, &RoomHandlersTest::admin, true, QStringLiteral("管理员拒绝您的发言申请")},
        {WM_SPEAK_APPLY_RESULT, &RoomHandlersTest::attendee, false, QString()},
    };
    // With no minimum of free space the recording can start whatever room the machine's disk has.
    // The value is a process-wide setting and goes back to 5120 further down.
    CGlobal::Instance().SetStoreMinFreeSpace(0);
    for (const auto& c : cases) {
        TipHook::Clear();
        // Closed before each case, so an open microphone afterwards must come from this answer and
        // not from the one before.
        hub->GetMyVideoCtrl()->SetOpenMic(false);
        QSignalSpy speech(hub, &QGlobalData::sigApplySpeechVisible);
        PostRecord(c.msg, this->*c.who, {}, c.refused ? 1 : 0);
        // One tip is expected in each case. The last row is answered by someone who is neither
        // host nor administrator, and its one tip has an empty text.
        ASSERT_EQ(Tips().size(), 1) << c.text.toStdString();
        EXPECT_EQ(Tips().first(), c.text);
        if (c.msg == WM_RECORD_APPLY_RESULT) {
            // The permission follows the latest answer, but a refusal does not end a recording
            // that is under way. In the third and fourth cases the permission is gone while
            // IsRecording still holds, because the first case started it.
            EXPECT_EQ(MeetingRoomDialogTestAccess::HasRecordPermission(*room), !c.refused);
            // The first agreement starts the recording; a later one keeps it running.
            EXPECT_TRUE(MeetingRoomDialogTestAccess::Recording(*room).IsRecording()) << c.text.toStdString();
            EXPECT_TRUE(MeetingRoomDialogTestAccess::Recording(*room).Bar()->IsRunning());
        } else {
            EXPECT_EQ(speech.size(), 1);
            // The engine keeps a microphone closed that it does not have.
            EXPECT_EQ(hub->GetMyVideoCtrl()->IsOpenMic(), !c.refused && CKoRTCHelper::GetInstance().HasMic())
                << c.text.toStdString();
            // The tool bar button follows the answer alone, while the control above also needs a
            // microphone to exist. On a machine without one, the two differ after an agreement.
            EXPECT_EQ(MeetingRoomDialogTestAccess::form(*room).toolbarWidget->IsMicOpen(), !c.refused) << c.text.toStdString();
            MeetingRoomDialogTestAccess::form(*room).toolbarWidget->OpenLocalMic(false);
        }
    }
    // The bar's end stops it; the saved-file notice is asked for afterwards.
    MeetingRoomDialogTestAccess::Recording(*room).Bar()->StopRecord(false);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::Recording(*room).IsRecording());
    CGlobal::Instance().SetStoreMinFreeSpace(5120);
    // A record answer of someone who is neither keeps the screen text.
    TipHook::Clear();
    // The answer is an agreement again, since lParam is 0, but from the attendee. Either of the
    // two texts about the recorded screen is accepted, as which one appears depends on the
    // surroundings.
    PostRecord(WM_RECORD_APPLY_RESULT, attendee, {}, 0);
    ASSERT_EQ(Tips().size(), 1);
    EXPECT_TRUE(Tips().first() == QStringLiteral("正在录制整个屏幕") ||
                Tips().first().startsWith(QStringLiteral("本地录制仅录制主屏")));
}

// The engine stopped the local recording itself (2108 failed to start,
// 2109 stopped): the bar closes, the server hears the end, the room's flag
// follows; only the failure to start is told.
TEST_F(RoomHandlersTest, ARecordingTheEngineStoppedClosesItsBarAndTellsTheServer)
{
    CGlobal::Instance().SetStoreMinFreeSpace(0);
    // The role is set on the tile and in the signalling record alike. With role 1 the recording
    // starts without asking for permission, which the loop below needs for both codes.
    hub->GetMyVideoCtrl()->SetRole(1);
    const int savedRole = signal->m_selfInfo.role;
    signal->SetSelfRole(1);
    const struct {
        int code;
        QStringList tips;
    } cases[] = {{2108, {QStringLiteral("启动录制失败，请重新再试")}}, {2109, {}}};
    for (const auto& c : cases) {
        room->onMoreRecordInMeeting();
        ASSERT_TRUE(MeetingRoomDialogTestAccess::Recording(*room).IsRecording()) << c.code;
        ASSERT_TRUE(MeetingRoomDialogTestAccess::Recording(*room).Bar()->isVisible()) << c.code;
        // Cleared once the recording runs, so that its start, with whatever it sent or showed, is
        // not counted as part of its end.
        adapter.events.clear();
        TipHook::Clear();
        // The warning code travels in the first parameter and the address of a text in the second.
        // The text is allocated for each message, like the records elsewhere.
        Post(WM_RTC_WARNING, static_cast<uintptr_t>(c.code), reinterpret_cast<uintptr_t>(new QString));
        EXPECT_FALSE(MeetingRoomDialogTestAccess::Recording(*room).IsRecording()) << c.code;
        EXPECT_FALSE(MeetingRoomDialogTestAccess::Recording(*room).Bar()->isVisible()) << c.code;
        int ended = 0;
        // Adds 1 for each event with the code that reports the end. Exactly one is wanted: closing
        // the bar must not report the end a second time after the engine's warning did.
        for (const auto& e : adapter.events)
            ended += e.code == "031600";
        EXPECT_EQ(ended, 1) << c.code;
        EXPECT_EQ(Tips(), c.tips) << c.code;
    }
    signal->SetSelfRole(savedRole);
    CGlobal::Instance().SetStoreMinFreeSpace(5120);
}

TEST_F(RoomHandlersTest, RecordingFromTheMoreMenuAsksForPermissionFirst)
{
    CGlobal::Instance().SetStoreMinFreeSpace(0);
    // An attendee without permission is asked; "申请" sends the request.
    hub->GetMyVideoCtrl()->SetRole(3);
    // Emptied before the menu entry is used, so the empty list after the cancel also shows that
    // merely opening the question sends nothing.
    adapter.events.clear();
    room->onMoreRecordInMeeting();
    EXPECT_FALSE(MeetingRoomDialogTestAccess::Recording(*room).IsRecording());
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(room.get(), true);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->GetMsgType(), 12);
    // The box's end is signalled through the hub in place of a click. The number has to be the
    // type of the box, 12, since the same signal serves other questions too.
    emit hub->sigEndDlgMessage(QDlgMessageBox::MsgBoxEnd_Cancel, 12);
    EXPECT_TRUE(adapter.events.empty()) << "cancelled: nothing asked";
    emit hub->sigEndDlgMessage(QDlgMessageBox::MsgBoxEnd_Accept, 12);
    ASSERT_EQ(adapter.events.size(), 1u);
    EXPECT_EQ(adapter.events[0].op, "apply");
    EXPECT_EQ(adapter.events[0].code, "040200");
    EXPECT_TRUE(Tips().contains(QStringLiteral("已发送录制请求")));
    box->hide();

    // With permission the recording starts at once; pressing again while it
    // runs changes nothing (the bar's own button ends it).
    Post(WM_RECORD_APPLY_RESULT, reinterpret_cast<uintptr_t>(new stMsgContent), 1); // refused
    ASSERT_FALSE(MeetingRoomDialogTestAccess::HasRecordPermission(*room));
    hub->GetMyVideoCtrl()->SetRole(1);
    const int savedRole = signal->m_selfInfo.role;
    signal->SetSelfRole(1);
    room->onMoreRecordInMeeting();
    EXPECT_TRUE(MeetingRoomDialogTestAccess::Recording(*room).IsRecording()) << "the host records without asking";
    // A second press while recording must be neither a stop nor a restart, so both the flag and
    // the running bar are checked again.
    room->onMoreRecordInMeeting();
    EXPECT_TRUE(MeetingRoomDialogTestAccess::Recording(*room).IsRecording());
    EXPECT_TRUE(MeetingRoomDialogTestAccess::Recording(*room).Bar()->IsRunning());
    MeetingRoomDialogTestAccess::Recording(*room).Bar()->StopRecord(false);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::Recording(*room).IsRecording());
    signal->SetSelfRole(savedRole);
    CGlobal::Instance().SetStoreMinFreeSpace(5120);
}

// Follows one call for help through its answers: granted, failed, accepted by the host, and host
// busy. The button is looked up for each check by the lambda.
TEST_F(RoomHandlersTest, OwnCallForHelpAnswersSwitchTheHelpButton)
{
    auto help = [this] { return MeetingRoomDialogTestAccess::form(*room).toolbarWidget->Button("toolButtonHelp"); };
    ASSERT_NE(help(), nullptr);
    auto* ok = new stMsgContent;
    ok->event_code = "050101";
    // The on flag tells success from failure under the same code "050101". PostRecord leaves it at
    // its default, which is why the next message counts as failed.
    ok->on = true;
    Post(WM_PRIVILEGE_APPLY, reinterpret_cast<uintptr_t>(ok), 0);
    EXPECT_TRUE(help()->isChecked());
    EXPECT_TRUE(Tips().isEmpty());

    PostRecord(WM_PRIVILEGE_APPLY, host, "050101"); // failed
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("请求帮助失败")});

    TipHook::Clear();
    PostRecord(WM_PRIVILEGE_APPLY_BROADCAST, host, "050001");
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("主持人已接受请求帮助")});
    // The host's acceptance ends the call, so the button that the first answer checked is
    // released.
    EXPECT_FALSE(help()->isChecked());

    // The host is busy: told only for the group this client asked in.
    const auto busy = [this](const std::string& param) {
        auto* r = new stMsgContent;
        r->event_code = "050000";
        r->event_param = param;
        Post(WM_PRIVILEGE_APPLY_BROADCAST, reinterpret_cast<uintptr_t>(r), 0);
        return LastBox();
    };
    // The group asked in is "g-7". The two answers that must stay silent, another group and a text
    // that is no JSON, come first: once the matching answer has opened a box, LastBox would find
    // that one.
    hub->m_qstrHelpGroupID = QStringLiteral("g-7");
    EXPECT_EQ(busy(R"({"gr_id":"g-8"})"), nullptr);
    EXPECT_EQ(busy("not json"), nullptr);
    DlgTORMsgBox* box = busy(R"({"gr_id":"g-7"})");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(BoxText(box).contains(QStringLiteral("主持人正忙，请稍后再试")));
}

// Three rounds: an open camera raises no question, a cancelled question leaves the camera closed,
// and an accepted one opens it. The round with no box has to come first, since LastBox must still
// be null there.
TEST_F(RoomHandlersTest, TheHostsRequestToOpenCamerasAsksOnlyWhileTheCameraIsClosed)
{
    hub->GetMyVideoCtrl()->SetOpenCamera(true);
    Post(WM_HOST_REQUEST_OPEN_CAMERA, 0, 0);
    EXPECT_EQ(LastBox(), nullptr);

    hub->GetMyVideoCtrl()->SetOpenCamera(false);
    Post(WM_HOST_REQUEST_OPEN_CAMERA, 0, 0);
    DlgTORMsgBox* box = LastBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(BoxText(box).contains(QStringLiteral("主持人请求打开您的摄像头")));
    ASSERT_NE(BoxButton(box, "pushButtonCancel"), nullptr);
    BoxButton(box, "pushButtonCancel")->click();
    EXPECT_FALSE(hub->GetMyVideoCtrl()->IsOpenCamera());

    // Asked again after the cancel, so a refusal holds for that one request and does not silence
    // later ones.
    Post(WM_HOST_REQUEST_OPEN_CAMERA, 0, 0);
    box = LastBox();
    ASSERT_NE(box, nullptr);
    BoxButton(box, "pushButtonOK")->click();
    EXPECT_TRUE(hub->GetMyVideoCtrl()->IsOpenCamera());
}

// ---- meeting-setting broadcasts ---------------------------------------------------

TEST_F(RoomHandlersTest, SettingNoticesNameTheActorAndItsRole)
{
    // Most rows name the actor by role and nickname. A change by the local user is silent except
    // for the camera setting, which is told as "Me" too. An attendee as actor is named without a
    // title, as with P2. The join settings are told with the role alone.
    const struct {
        int msg;
        CCustomerInfo RoomHandlersTest::*who;
        QString text; // empty: no notice
        int joinMode; // -1: unchanged
    } cases[] = {
        {WM_SINGAL_FORBID_SHARE, &RoomHandlersTest::host, QStringLiteral("主持人 P1 禁止共享桌面"), -1},
        {WM_SINGAL_FORBID_SHARE, &RoomHandlersTest::admin, QStringLiteral("管理员 P3 禁止共享桌面"), -1},
        {WM_SINGAL_ALLOW_SHARE, &RoomHandlersTest::host, QStringLiteral("主持人 P1 取消共享桌面限制"), -1},
        {WM_SINGAL_FORBID_SHARE, &RoomHandlersTest::self, QString(), -1},
        {WM_SINGAL_CLOSE_MEETING_AUDIO_MUTE, &RoomHandlersTest::host,
         QStringLiteral("主持人 P1 关闭了允许参会者自己解除静音"), -1},
        {WM_SINGAL_OPEN_MEETING_AUDIO_MUTE, &RoomHandlersTest::admin,
         QStringLiteral("管理员 P3 打开了允许参会者自己解除静音"), -1},
        {WM_SINGAL_OPEN_MEETING_AUDIO_MUTE, &RoomHandlersTest::self, QString(), -1},
        {WM_SINGAL_CLOSE_MEETING_TIPS, &RoomHandlersTest::host, QString(), -1},
        {WM_SINGAL_OPEN_JOIN_MUTE, &RoomHandlersTest::host, QStringLiteral("主持人打开了加入会议时静音"), 1},
        {WM_SINGAL_OPEN_AUTO_MUTE, &RoomHandlersTest::admin, QStringLiteral("管理员打开了超过6人后自动静音"), 2},
        {WM_SINGAL_CLOSE_JOIN_MUTE, &RoomHandlersTest::host, QStringLiteral("主持人关闭了加入会议时静音"), 0},
        {WM_SINGAL_OPEN_JOIN_MUTE, &RoomHandlersTest::self, QString(), -1},
        {WM_SINGAL_OPEN_ALLOW_CAMERA, &RoomHandlersTest::host, QStringLiteral("主持人P1打开了允许参会者开启摄像头"), -1},
        {WM_SINGAL_CLOSE_ALLOW_CAMERA, &RoomHandlersTest::attendee, QStringLiteral("P2关闭了允许参会者开启摄像头"),
         -1},
        {WM_SINGAL_CLOSE_ALLOW_CAMERA, &RoomHandlersTest::self, QStringLiteral("Me关闭了允许参会者开启摄像头"), -1},
    };
    for (const auto& c : cases) {
        TipHook::Clear();
        // Set to 7, which no row expects as a result, so an unwanted write of 0, 1 or 2 shows up
        // in the rows that must leave the mode alone.
        CGlobal::Instance().SetTempEnterMeetingMode(7);
        QSignalSpy speech(hub, &QGlobalData::sigApplySpeechVisible);
        PostRecord(c.msg, this->*c.who);
        EXPECT_EQ(Tips(), c.text.isEmpty() ? QStringList() : QStringList{c.text}) << c.msg;
        EXPECT_EQ(CGlobal::Instance().GetTempEnterMeetingMode(), c.joinMode == -1 ? 7 : c.joinMode) << c.msg;
        // The row for asking to speak is refreshed only when someone else changed whether
        // attendees may unmute themselves. Host and administrator therefore give one signal each,
        // while the same message from self has an empty text and gives none.
        const bool unmuteRow = c.msg == WM_SINGAL_CLOSE_MEETING_AUDIO_MUTE || c.msg == WM_SINGAL_OPEN_MEETING_AUDIO_MUTE;
        EXPECT_EQ(speech.size(), unmuteRow && !c.text.isEmpty() ? 1 : 0) << c.msg;
    }
    // An audience member is not told about cameras.
    hub->GetMyVideoCtrl()->SetIdentity(0);
    TipHook::Clear();
    PostRecord(WM_SINGAL_OPEN_ALLOW_CAMERA, host);
    EXPECT_TRUE(Tips().isEmpty());
}

TEST_F(RoomHandlersTest, PasswordChangesReachTheInvitationWhoeverActed)
{
    CKoSignalHelper& sig = CKoSignalHelper::GetInstance();
    // Sets whether a password existed before and then posts the new one. The flag picks the
    // wording, "设置" for a first password and "修改" for a changed one, and is written through
    // Guarded because the helper protects its state that way.
    const auto modify = [&](const CCustomerInfo& who, bool hadOne, const std::string& pwd) {
        sig.Guarded([&] { sig.m_bPwdChanged = hadOne; });
        auto* r = new stMsgContent;
        r->acting = who;
        r->new_password = pwd;
        Post(WM_SINGAL_MODIFY_MEETING_PWD, reinterpret_cast<uintptr_t>(r), 0);
    };
    modify(host, false, "1234");
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("P1设置了入会密码")});
    // The new password must reach both the invitation and the global copy. Checking one would miss
    // the other going stale.
    EXPECT_EQ(MeetingRoomDialogTestAccess::Invite(*room).Password(), QStringLiteral("1234"));
    EXPECT_EQ(CGlobal::Instance().m_qstrRoomPwd, QStringLiteral("1234"));
    TipHook::Clear();
    modify(host, true, "5678");
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("P1修改了入会密码")});
    TipHook::Clear();
    modify(self, true, "9999"); // the local user changed it: no notice, still applied
    EXPECT_TRUE(Tips().isEmpty());
    // The notice and the change are separate matters: nothing is shown for the user's own action,
    // yet the invitation must have the new password.
    EXPECT_EQ(MeetingRoomDialogTestAccess::Invite(*room).Password(), QStringLiteral("9999"));
    PostRecord(WM_SINGAL_CANCEL_MEETING_PWD, admin);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("P3取消入会密码")});
    EXPECT_TRUE(MeetingRoomDialogTestAccess::Invite(*room).Password().isEmpty());
    EXPECT_TRUE(CGlobal::Instance().m_qstrRoomPwd.isEmpty());
}

// The same broadcast is sent twice. With the camera closed it must stay silent, as a tip would
// report something that did not happen; with it open, the camera closes and the tip appears.
TEST_F(RoomHandlersTest, TheHostClosingAllCamerasClosesOnlyAnOpenOne)
{
    Post(WM_HOST_CLOSE_CAMERA, reinterpret_cast<uintptr_t>(new stMsgContent), 0);
    EXPECT_TRUE(Tips().isEmpty());
    hub->GetMyVideoCtrl()->SetOpenCamera(true);
    Post(WM_HOST_CLOSE_CAMERA, reinterpret_cast<uintptr_t>(new stMsgContent), 0);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("主持人关闭了您的摄像头")});
    EXPECT_FALSE(hub->GetMyVideoCtrl()->IsOpenCamera());
}

TEST_F(RoomHandlersTest, AHostOpensThisClientsDevicesOnlyWithItsConsent)
{
    // A question is expected only if the actor is a manager and the target is this client. The
    // third row fails the first condition, as P2 is an attendee, and the fourth the second, as it
    // is aimed at P2.
    struct Case {
        int msg;
        CCustomerInfo RoomHandlersTest::*who;
        bool targetSelf;
        QString question; // empty: no box
    };
    const Case cases[] = {
        {WM_HOST_OPEN_CAMERA, &RoomHandlersTest::host, true, QStringLiteral("主持人请求打开您的摄像头")},
        {WM_HOST_OPEN_MIC, &RoomHandlersTest::admin, true, QStringLiteral("主持人请求打开您的麦克风")},
        {WM_HOST_OPEN_CAMERA, &RoomHandlersTest::attendee, true, QString()},
        {WM_HOST_OPEN_MIC, &RoomHandlersTest::host, false, QString()},
    };
    for (const Case& c : cases) {
        // Boxes of the case before are closed and both devices shut, so each case is judged by its
        // own box and its own click.
        DlgTORMsgBox::CloseAll();
        CVideoCtrl* me = hub->GetMyVideoCtrl();
        me->SetOpenCamera(false);
        me->SetOpenMic(false);
        PostRecord(c.msg, this->*c.who, {}, 0, c.targetSelf ? self : attendee);
        EXPECT_FALSE(me->IsOpenCamera()) << "nothing opens unasked";
        EXPECT_FALSE(me->IsOpenMic());
        DlgTORMsgBox* box = LastBox();
        if (c.question.isEmpty()) {
            // A box closed earlier may still be found, so a hidden one counts as no question.
            EXPECT_TRUE(box == nullptr || box->isHidden()) << c.msg;
            continue;
        }
        ASSERT_NE(box, nullptr) << c.msg;
        EXPECT_TRUE(BoxText(box).contains(c.question));
        BoxButton(box, "pushButtonOK")->click();
        // After consent the camera is expected to open in any case, the microphone only where the
        // engine has one.
        const bool hasDevice =
            c.msg == WM_HOST_OPEN_CAMERA || CKoRTCHelper::GetInstance().HasMic();
        EXPECT_EQ(c.msg == WM_HOST_OPEN_CAMERA ? me->IsOpenCamera() : me->IsOpenMic(), hasDevice) << c.msg;
    }
}

// Leaving is final for a room, so each case gets a new one, built with the short engine wait. The
// reason is the same for each actor, and only the message differs with the actor's role.
TEST_F(RoomHandlersTest, TheMeetingsEndLeavesWithTheActorsWords)
{
    const struct {
        CCustomerInfo RoomHandlersTest::*who;
        QString message;
    } cases[] = {
        {&RoomHandlersTest::host, QStringLiteral("主持人 P1 结束当前会议")},
        {&RoomHandlersTest::admin, QStringLiteral("管理员 P3 结束当前会议")},
        // Ended by someone not in the room (a web console): left all the same.
        {&RoomHandlersTest::self, QStringLiteral("主持人结束当前会议")},
    };
    for (const auto& c : cases) {
        auto fresh = std::make_unique<MeetingRoomDialog>(nullptr, QuickExit());
        room.swap(fresh);
        fresh.reset();
        room->show();
        PostRecord(WM_OVER_MEETING_BROADCAST, this->*c.who);
        // The reason is compared as well as the text, since this end and the forced close below
        // must stay distinguishable: 65562 here, 65565 there.
        EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 65562);
        EXPECT_EQ(room->GetEndMessage(), c.message);
        EXPECT_FALSE(room->isVisible());
    }
    auto fresh = std::make_unique<MeetingRoomDialog>(nullptr, QuickExit());
    room.swap(fresh);
    fresh.reset();
    room->show();
    // The forced close carries no record, only a number in the first parameter, and its message
    // names no one.
    Post(WM_SINGAL_OWNER_FORCE_CLOSE, 3, 0);
    EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 65565);
    EXPECT_EQ(room->GetEndMessage(), QStringLiteral("会议发起人结束会议"));
}

// ---- other participants' shares -----------------------------------------------------

TEST_F(RoomHandlersTest, AnotherParticipantsShareIsToldAndRecorded)
{
    // The rows are played in order on one share manager: the opening rows leave a share behind for
    // the closing ones to end. For an opening, lParam picks the wording: 0 a first share, 1 a new
    // one, 2 a new one that ended the local user's. For a closing, 1 means no tip, though the
    // share is still cleared.
    const struct {
        int msg;
        uintptr_t lParam;
        QString text;
        int otherType;
    } cases[] = {
        {WM_OPEN_SHARESCREEN_BROADCAST, 0, QStringLiteral("P2 开启共享"), 2},
        {WM_OPEN_SHARESCREEN_BROADCAST, 1, QStringLiteral("P2 发起新的共享"), 2},
        {WM_OPEN_SHARESCREEN_BROADCAST, 2, QStringLiteral("P2 发起新的共享，您的共享已被结束"), 2},
        {WM_OPEN_SHAREWINDOW_BROADCAST, 0, QStringLiteral("P2 开启共享"), 3},
        {WM_CLOSE_SHAREWINDOW_BROADCAST, 0, QStringLiteral("P2 结束共享"), 0},
        {WM_CLOSE_SHAREWINDOW_BROADCAST, 1, QString(), 0},
    };
    for (const auto& c : cases) {
        TipHook::Clear();
        PostRecord(c.msg, attendee, {}, c.lParam);
        EXPECT_EQ(Tips(), c.text.isEmpty() ? QStringList() : QStringList{c.text}) << c.msg << "/" << c.lParam;
        // Type 2 stands for a shared screen, 3 for a window and 0 for none. The state must follow
        // even where no tip is shown, as in the last row.
        EXPECT_EQ(MeetingRoomShareManager::Instance()->GetOtherShareType(), c.otherType) << c.msg;
        // The sharer's id is compared only while a share runs.
        if (c.otherType) {
            EXPECT_EQ(MeetingRoomShareManager::Instance()->GetShareUserID().toStdString(), MeetingIdOf(attendee));
        }
    }
}

TEST_F(RoomHandlersTest, AHostOrAdminEndingAShareIsNamed)
{
    const struct {
        CCustomerInfo RoomHandlersTest::*who;
        QString text;
    } cases[] = {
        {&RoomHandlersTest::host, QStringLiteral("主持人结束 P2 的共享")},
        {&RoomHandlersTest::admin, QStringLiteral("管理员结束 P2 的共享")},
        {&RoomHandlersTest::attendee, QStringLiteral("P2 结束共享")},
    };
    // Both ids of the end: a share or a screen share.
    for (const int msg : {WM_ADMIN_CLOSE_SHARE_BROADCAST, WM_ADMIN_CLOSE_SHARESCREEN_BROADCAST}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(msg);
            // The end posted in the previous round cleared the share, so each round opens a new
            // one. The assertion below makes sure there is something to end, as the type would be
            // 0 afterwards anyway.
            PostRecord(WM_OPEN_SHARESCREEN_BROADCAST, attendee);
            ASSERT_NE(MeetingRoomShareManager::Instance()->GetOtherShareType(), 0);
            // Drops the tip about the opening, so that the list holds only the tip about the end.
            TipHook::Clear();
            // The actor is who ended the share and the target is whose share it was. If both are
            // P2, the text is the ordinary one, with no manager named.
            PostRecord(msg, this->*c.who, {}, 0, attendee);
            EXPECT_EQ(Tips(), QStringList{c.text});
            EXPECT_EQ(MeetingRoomShareManager::Instance()->GetOtherShareType(), 0);
        }
    }
}

TEST_F(RoomHandlersTest, EndingAnotherOnesShareIsAskedOnlyByAManager)
{
    CKoSignalHelper& sig = CKoSignalHelper::GetInstance();
    // Gives the signalling helper a running share that belongs to P2, as the room's request to end
    // it refers to that record. The helper outlives the test, so both fields are put back at the
    // end.
    sig.m_nShareType = 1;
    sig.m_shareCustomer = attendee;
    for (int role : {3, 1}) {
        adapter.events.clear();
        hub->GetMyVideoCtrl()->SetRole(role);
        CGlobal::Instance().SetOtherShareScreen(true);
        room->share_localCloseOtherShareScreen();
        // The local mark goes for either role. The roles differ in what is sent: role 3 sends no
        // event with a code, role 1 does.
        EXPECT_FALSE(CGlobal::Instance().IsOtherShare()) << role;
        bool asked = false;
        for (const auto& e : adapter.events)
            asked = asked || !e.code.empty();
        EXPECT_EQ(asked, role == 1) << role;
    }
    sig.m_nShareType = 0;
    sig.m_shareCustomer = CCustomerInfo();
}

// ---- captions ---------------------------------------------------------------------------

class RoomCaptionTest : public RoomHandlersTest {
protected:
    // Language 0 makes the reader see the entries of type 0. The map from message ids to lines is
    // emptied because the helper is shared, and an id such as "m-1" left from another test would
    // be taken for an utterance already shown.
    void SetUp() override
    {
        RoomHandlersTest::SetUp();
        CGlobal::Instance().m_bOpenSubtitles = true;
        CGlobal::Instance().m_iSubtitleLanguage = 0;
        CKoSpeechHelper::GetInstance().ClearMessageIDSentenceIDMap();
    }
    // Posts one recognised utterance. Each entry pairs a language number with the text in that
    // language, so {0, "你好"} and {1, "hello"} are two versions of the same sentence. A repeated
    // message id stands for a longer version of an earlier one.
    void Sentence(const std::string& messageId, const std::vector<std::pair<int, std::string>>& entries,
                  const CCustomerInfo& sender)
    {
        auto* r = new stMsgContent;
        r->message_sender = sender;
        r->message_id = messageId;
        for (const auto& e : entries) {
            MTGMessageInfo info;
            info.message_type = e.first;
            info.message_body = e.second;
            r->message_items.push_back(info);
        }
        Post(WM_CUSTOMER_MESSAGE_BROADCAST, reinterpret_cast<uintptr_t>(r), 0);
    }
    // The text of each caption block now in the panel. It needs the panel to exist, so call it
    // after ShowCaptionPanel.
    QStringList Lines() const
    {
        QStringList out;
        for (auto* block : MeetingRoomDialogTestAccess::CaptionPanel(*room)->findChildren<caption_block_wgt*>())
            out << block->CaptionLabel()->text();
        return out;
    }
};

// Speech recognition sends a sentence again as it grows. The message id ties the versions
// together: "m-1" arrives twice and keeps its key, "m-2" gets a new and larger one.
TEST_F(RoomCaptionTest, RemoteSentencesInTheReadersLanguageKeepOneLinePerUtterance)
{
    room->ShowCaptionPanel(true);
    ASSERT_NE(MeetingRoomDialogTestAccess::CaptionPanel(*room), nullptr);
    Sentence("m-1", {{0, "你好"}, {1, "hello"}}, attendee);
    ASSERT_EQ(MeetingRoomDialogTestAccess::CaptionPanel(*room)->Keys().size(), 1u);
    const int first = MeetingRoomDialogTestAccess::CaptionPanel(*room)->Keys().front();
    Sentence("m-1", {{0, "你好世界"}, {1, "hello world"}}, attendee);
    EXPECT_EQ(MeetingRoomDialogTestAccess::CaptionPanel(*room)->Keys(), std::vector<int>{first}) << "the same utterance keeps its line";
    EXPECT_TRUE(Lines().contains(QStringLiteral("你好世界")));
    // The lines are joined before the search, so the other language must not turn up anywhere, not
    // even as part of a line.
    EXPECT_FALSE(Lines().join(QString()).contains(QStringLiteral("hello")));
    Sentence("m-2", {{0, "再见"}}, host);
    ASSERT_EQ(MeetingRoomDialogTestAccess::CaptionPanel(*room)->Keys().size(), 2u);
    EXPECT_GT(MeetingRoomDialogTestAccess::CaptionPanel(*room)->Keys().back(), first);
}

TEST_F(RoomCaptionTest, CaptionsOffDrawNoKey)
{
    room->ShowCaptionPanel(true);
    CGlobal::Instance().m_bOpenSubtitles = false;
    // The counter is noted to prove that a sentence is dropped early: with captions off it must
    // not use up a number, let alone draw a line.
    const int before = CKoSpeechHelper::GetInstance().m_iSentenceId;
    Sentence("m-9", {{0, "不显示"}}, attendee);
    EXPECT_EQ(CKoSpeechHelper::GetInstance().m_iSentenceId, before);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::CaptionPanel(*room)->Keys().empty());
    // Without a panel the counter runs on but no id is kept.
    auto bare = std::make_unique<MeetingRoomDialog>();
    // The replacement room has never opened its caption panel, which is the state the next
    // sentence needs.
    room.swap(bare);
    bare.reset();
    room->show();
    CGlobal::Instance().m_bOpenSubtitles = true; // a new room starts with captions off
    Sentence("m-10", {{0, "无面板"}}, attendee);
    int key = 0;
    // The lookup must fail, since an id remembered without a line would make a later version of
    // the sentence look for a line that was never drawn.
    EXPECT_FALSE(CKoSpeechHelper::GetInstance().FindMessageIdInMap("m-10", key));
    // The comparison is with the value taken at the start: the sentence sent with captions off
    // added nothing, and this one moved the counter on by 2.
    EXPECT_EQ(CKoSpeechHelper::GetInstance().m_iSentenceId, before + 2);
}

TEST_F(RoomCaptionTest, LocalSentencesShowOnlyWithTheMicrophoneOn)
{
    room->ShowCaptionPanel(true);
    // Posts a sentence of the local speaker as UTF-16 text. The array has one element more than
    // the text and is zeroed by the trailing parentheses, so it is terminated after the copy. Its
    // address goes with the message and the array is not deleted here.
    const auto local = [this](const QString& text, int key) {
        const std::u16string u = text.toStdU16String();
        auto* buffer = new char16_t[u.size() + 1]();
        std::memcpy(buffer, u.data(), u.size() * sizeof(char16_t));
        Post(WM_SUBTITLE_SENTENCE, reinterpret_cast<uintptr_t>(buffer), static_cast<uintptr_t>(key));
    };
    // The tool bar's microphone state is what is switched here, without opening the device, so the
    // test does not need a microphone.
    MeetingRoomDialogTestAccess::form(*room).toolbarWidget->OpenLocalMic(false);
    local(QStringLiteral("静音时"), 40);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::CaptionPanel(*room)->Keys().empty());
    MeetingRoomDialogTestAccess::form(*room).toolbarWidget->OpenLocalMic(true);
    local(QStringLiteral("我说话"), 41);
    // The line keeps the key that came with the message. Only 41 is there, so the sentence spoken
    // while muted was dropped and not held back for later.
    EXPECT_EQ(MeetingRoomDialogTestAccess::CaptionPanel(*room)->Keys(), std::vector<int>{41});
    EXPECT_TRUE(Lines().contains(QStringLiteral("我说话")));
}

// The switch is worked through the hub's signal instead of a direct call, with the event loop run
// after each change. Closing hides the column too, because neither attendees nor chat are docked
// in it.
TEST_F(RoomCaptionTest, TheCaptionSwitchOpensAndClosesTheColumn)
{
    emit hub->sigSubtitleOpenSubtitle(true);
    QCoreApplication::processEvents();
    ASSERT_NE(MeetingRoomDialogTestAccess::CaptionPanel(*room), nullptr);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::CaptionPanel(*room)->isHidden());
    EXPECT_FALSE(MeetingRoomDialogTestAccess::form(*room).frameAttendeeAndChat->isHidden());
    emit hub->sigSubtitleOpenSubtitle(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(MeetingRoomDialogTestAccess::CaptionPanel(*room)->isHidden());
    EXPECT_TRUE(MeetingRoomDialogTestAccess::form(*room).frameAttendeeAndChat->isHidden());
}

TEST(CaptionPanelRoomRectTest, TheRoomWidensLeftwardWithinTheAvailableArea)
{
    // The panel adds 319 to the width and moves the room left by half of that, 159: x 500 becomes
    // 341 and 1024 becomes 1343. Hiding it reverses both. In the third case 1700 + 319 = 2019
    // exceeds 1920, so the room takes the area's left edge and width. In the fourth, 1601 + 319 is
    // exactly 1920, so the cap does not apply and x goes to 10 - 159 = -149.
    const QRect avail(0, 0, 1920, 1040);
    const struct {
        QRect room;
        bool show;
        QRect out;
    } cases[] = {
        {QRect(500, 100, 1024, 618), true, QRect(341, 100, 1343, 618)},
        {QRect(341, 100, 1343, 618), false, QRect(500, 100, 1024, 618)},
        {QRect(100, 0, 1700, 700), true, QRect(0, 0, 1920, 700)}, // capped by the area
        {QRect(10, 0, 1601, 700), true, QRect(-149, 0, 1920, 700)}, // exactly as wide stays
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoomCaptions::RoomRectForPanel(c.room, avail, c.show), c.out) << c.show;
}

TEST_F(RoomCaptionTest, ThePanelTakesTheSideColumnOnceAndGivesItBack)
{
    // Brought to its normal size first, as the widening is checked on a room that is neither
    // maximised nor full screen.
    room->showNormal();
    QCoreApplication::processEvents();
    room->ShowCaptionPanel(true);
    ASSERT_FALSE(MeetingRoomDialogTestAccess::CaptionPanel(*room)->isHidden());
    EXPECT_FALSE(MeetingRoomDialogTestAccess::form(*room).frameAttendeeAndChat->isHidden());
    // The minimum width grows by the panel's 319 as well. Otherwise the room could be made so
    // narrow that the panel takes the space of the videos.
    EXPECT_EQ(room->minimumWidth(), MeetingRoomDialogTestAccess::MinRoomWidth(*room) + 319);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::form(*room).WidgetAttendeeAndChat->isHidden());
    // Taken after the first call, so the second call is compared with the widened room and not
    // with the original.
    const int widened = room->geometry().width();
    room->ShowCaptionPanel(true); // already shown: no second widening
    EXPECT_EQ(room->geometry().width(), widened);
    room->ShowCaptionPanel(false);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::CaptionPanel(*room)->isHidden());
    EXPECT_TRUE(MeetingRoomDialogTestAccess::form(*room).frameAttendeeAndChat->isHidden());
    EXPECT_EQ(room->minimumWidth(), MeetingRoomDialogTestAccess::MinRoomWidth(*room));
}

// ---- the middle layer's signals -------------------------------------------------------

TEST_F(RoomHandlersTest, WeakNetworkLevelsOutsideOneToFiveCountAsNone)
{
    // The level 0 comes right after a stored 3, so it shows that a value outside the range resets
    // the level instead of being ignored.
    CVideoCtrl* ctrl = Ctrl(attendee);
    const struct {
        int level, stored;
    } cases[] = {{1, 1}, {5, 5}, {3, 3}, {0, 0}, {6, 0}, {-2, 0}};
    for (const auto& c : cases) {
        emit SDKSignal::GetInstance()->sigRTCUserWeakNetwork(QString::fromStdString(MeetingIdOf(attendee)), 1, 0, c.level);
        QCoreApplication::processEvents();
        EXPECT_EQ(ctrl->m_iNetLevel, c.stored) << c.level;
    }
    // An unknown user changes nothing.
    emit SDKSignal::GetInstance()->sigRTCUserWeakNetwork(QStringLiteral("nobody"), 1, 0, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(ctrl->m_iNetLevel, 0);
}

TEST_F(RoomHandlersTest, DeviceBroadcastsAboutThisClientTrustItsOwnDevices)
{
    const auto broadcast = [](bool camera, bool present, const CCustomerInfo& who) {
        // The signal takes a shared pointer, so the record lives on for a queued receiver after
        // this function has let go of it.
        auto record = std::make_shared<stMsgContent>();
        record->acting = who;
        if (camera)
            emit SDKSignal::GetInstance()->sigHasCameraBroadcast(present, record);
        else
            emit SDKSignal::GetInstance()->sigHasMicBroadcast(present, record);
        QCoreApplication::processEvents();
    };
    // For another participant the broadcast is believed as it stands. The camera is reported gone
    // and then back, so that both directions are seen.
    broadcast(true, false, attendee);
    EXPECT_FALSE(Ctrl(attendee)->m_bHasCamera);
    broadcast(false, false, attendee);
    EXPECT_FALSE(Ctrl(attendee)->m_bHasMic);
    broadcast(true, true, attendee);
    EXPECT_TRUE(Ctrl(attendee)->m_bHasCamera);
    // About this client: its own device lists decide.
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    const bool hasCamera = !rtc.GetCameraList().empty();
    // Reports the opposite of what the device list says. If the room believed the broadcast, the
    // control would end up with the wrong value, whether or not the machine has a camera.
    broadcast(true, !hasCamera, self);
    EXPECT_EQ(hub->GetMyVideoCtrl()->m_bHasCamera, hasCamera);
}

TEST_F(RoomHandlersTest, TheMainMeetingsEndLeavesWithItsMessage)
{
    // Leaving waits for the engine's exit, so the test switches to a room with the 50 ms limit.
    QuickExitRoom();
    // In the main meeting, whatever main meeting an earlier test's signalling left.
    CGlobal::Instance().m_strACurMeetingID = CKoSignalHelper::GetInstance().GetMainMeetingId().toStdString();
    // The results are read straight after the signal, without running the event loop, so the room
    // has to handle it before emit returns.
    emit SDKSignal::GetInstance()->sigMeetingNotStartOrEnd(false);
    EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 65567);
    EXPECT_EQ(room->GetEndMessage(), QStringLiteral("会议已经结束"));
}

// Two invited people who have not joined are handed to the hub, and the update signal is sent
// twice. The first must create a control and a tile for each, the second must reuse them.
TEST_F(RoomHandlersTest, InvitedChatMembersGetGreyTilesOnceAndAreRefreshedAfter)
{
    QtVideoHelper::ExitMeeting();
    CGlobal::m_startType = 1; // a meeting of the chat application
    for (const char* open : {"o-1", "o-2"}) {
        auto* person = new ST_KoChatUnJoinPerson;
        person->qstrOpenID = QString::fromLatin1(open);
        person->qstrName = QStringLiteral("Invitee ") + QString::fromLatin1(open);
        person->iStatus = 10;
        hub->AddOrUpdateKoChatUnJoinPerson(person);
    }
    emit hub->sigKoChatUnJoinListUpdate();
    QCoreApplication::processEvents();
    // The key is the prefix "unjoined_" followed by the open id, so "o-1" is found as
    // "unjoined_o-1". A join time of -1 goes with a person who is not in the meeting yet.
    CVideoCtrl* first = hub->GetVideoCtrlByUserID("unjoined_o-1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(hub->GetVideoCtrlByUserID("unjoined_o-2"), nullptr);
    EXPECT_EQ(first->GetName(), QStringLiteral("Invitee o-1"));
    EXPECT_EQ(first->GetRole(), 3);
    EXPECT_EQ(first->GetJoinTime(), -1);
    EXPECT_FALSE(first->m_imgHeadBig.isNull()) << "the default avatar without an own one";
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile("unjoined_o-1"));
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile("unjoined_o-2"));
    EXPECT_EQ(MeetingRoomDialogTestAccess::form(*room).pushButtonAllAttendee->text(),
              QStringLiteral("全部(%1人)").arg(hub->GetAttendeeCount()));
    emit hub->sigKoChatUnJoinListUpdate();
    QCoreApplication::processEvents();
    // Compares the pointer and not the contents: a control made again would leave views that hold
    // the old one pointing at nothing.
    EXPECT_EQ(hub->GetVideoCtrlByUserID("unjoined_o-1"), first) << "a second update only refreshes";
    // The list and the start type live beyond this test. Left in place, they would turn later
    // rooms into meetings of the chat application.
    hub->ClearKoChatUnJoin();
    CGlobal::m_startType = 0;
}

// ---- floating attendee and chat panels ---------------------------------------------------

TEST(FloatPanelRulesTest, RequestsAndWindowStatesDecideThePanelStyles)
{
    using Action = RoomSidePanels::Action;
    using State = RoomSidePanels::State;
    // Builds an input state from its flags. The caption flag sets both existence and visibility,
    // so a panel that exists but is hidden is not covered by this table.
    const auto state = [](bool share, bool caption, bool full, bool max, int a, int c) {
        State s;
        s.shareRunning = share;
        s.captionExists = caption;
        s.captionVisible = caption;
        s.fullScreen = full;
        s.maximized = max;
        s.attendeeStyle = a;
        s.chatStyle = c;
        return s;
    };
    // Order 2 is a request, where req 1 opens attendees, 2 opens chat, 3 and 6 switch captions on
    // and off, 4 and 5 close attendees and chat. Order 1 is a change of window state given by sw:
    // 1 and 2 enter and leave full screen, 3 and 4 hide and show the caption column. The styles
    // are 0 for closed, 2 for docked and 4 for popped up.
    const struct {
        const char* name;
        State in;
        int order, sw, req;
        bool popup;
        int a, c;
        Action action;
    } cases[] = {
        {"docked on request", state(false, false, false, false, 0, 0), 2, 0, 1, false, 2, 0, Action::Layout},
        {"popped on request", state(false, false, false, false, 0, 0), 2, 0, 2, true, 0, 4, Action::Layout},
        {"chat replaces attendees", state(false, false, false, false, 2, 0), 2, 0, 2, false, 0, 2, Action::Layout},
        {"maximised pops", state(false, false, false, true, 0, 0), 2, 0, 1, false, 4, 0, Action::Layout},
        {"full screen pops", state(false, false, true, false, 0, 0), 2, 0, 2, false, 0, 4, Action::Layout},
        {"captions shown pop", state(false, true, false, false, 0, 0), 2, 0, 1, false, 4, 0, Action::Layout},
        {"close attendees", state(false, false, false, false, 2, 0), 2, 0, 4, false, 0, 0, Action::Layout},
        {"close chat keeps attendees", state(false, false, false, false, 4, 2), 2, 0, 5, false, 4, 0, Action::Layout},
        {"caption on", state(false, false, false, false, 0, 0), 2, 0, 3, false, 0, 0, Action::ShowCaption},
        {"caption off", state(false, false, false, false, 0, 0), 2, 0, 6, false, 0, 0, Action::HideCaption},
        {"sharing: always a pop-up", state(true, false, false, false, 0, 0), 2, 0, 1, false, 4, 0, Action::Layout},
        {"sharing: chat pops", state(true, false, false, false, 2, 0), 2, 0, 2, false, 0, 4, Action::Layout},
        {"sharing: no window states", state(true, false, false, false, 4, 0), 1, 1, 0, false, 4, 0, Action::None},
        {"entering full screen closes", state(false, false, false, false, 2, 4), 1, 1, 0, false, 0, 0, Action::Layout},
        {"leaving full screen docks", state(false, false, false, false, 0, 4), 1, 2, 0, false, 0, 2,
         Action::WidenThenLayout},
        {"leaving with nothing popped", state(false, false, false, false, 2, 0), 1, 2, 0, false, 2, 0, Action::Layout},
        {"caption column hides", state(false, true, false, false, 0, 0), 1, 3, 0, false, 0, 0,
         Action::HideCaptionColumn},
        {"no caption column to hide", state(false, false, false, false, 0, 0), 1, 3, 0, false, 0, 0, Action::None},
        {"caption column shows", state(false, true, false, false, 0, 0), 1, 4, 0, false, 0, 0,
         Action::ShowCaptionColumn},
        {"unknown request", state(false, false, false, false, 2, 0), 2, 0, 7, false, 2, 0, Action::None},
    };
    // Both styles are compared in every case along with the action, as opening one panel often has
    // to close the other: "chat replaces attendees" goes from 2 and 0 to 0 and 2.
    for (const auto& c : cases) {
        const auto o = RoomSidePanels::Decide(c.in, c.order, c.sw, c.req, c.popup);
        EXPECT_EQ(o.attendeeStyle, c.a) << c.name;
        EXPECT_EQ(o.chatStyle, c.c) << c.name;
        EXPECT_EQ(o.action, c.action) << c.name;
    }
}

// The room at x 1200 with width 900 ends at 2100, which is 180 past the screen, so it moves to
// 1920 - 900 = 1020. The one at x 100 ends at 1000 and stays. The third is wider than the screen
// and would have to go to -80, but a room already at the left edge is left there.
TEST(FloatPanelRulesTest, ARoomPartlyOffTheRightEdgeMovesLeft)
{
    const QRect screen(0, 0, 1920, 1080);
    EXPECT_EQ(RoomSidePanels::RoomPosForPanels(QRect(1200, 50, 900, 600), QSize(900, 600), screen),
              QPoint(1020, 50));
    EXPECT_EQ(RoomSidePanels::RoomPosForPanels(QRect(100, 50, 900, 600), QSize(900, 600), screen),
              QPoint(100, 50));
    EXPECT_EQ(RoomSidePanels::RoomPosForPanels(QRect(0, 50, 2000, 600), QSize(2000, 600), screen),
              QPoint(0, 50))
        << "a room at x 0 stays";
}

TEST_F(RoomHandlersTest, PopUpFormsBySizeTitleAndRole)
{
    // The same widget serves both panels. The size depends on the role too: a manager's attendee
    // list is larger and has the row of page buttons, while an attendee's title carries the head
    // count instead.
    const struct {
        int role;
        int request;
        QSize size;
        QString title;
        bool pageButtons;
    } cases[] = {
        {1, 1, QSize(520, 500), QStringLiteral("参会者"), true},
        {3, 1, QSize(400, 460), QStringLiteral("参会者(%1人)").arg(QGlobalData::Instance()->GetAttendeeCount()),
         false},
        {3, 2, QSize(520, 580), QStringLiteral("聊天"), false},
    };
    for (const auto& c : cases) {
        hub->GetMyVideoCtrl()->SetRole(c.role);
        // Order 2 is a request, and the final true asks for a pop-up even though the room is
        // neither maximised nor sharing.
        room->orderFloatWindow(2, 0, c.request, true);
        QWidget* panel = MeetingRoomDialogTestAccess::form(*room).WidgetAttendeeAndChat;
        EXPECT_TRUE(panel->isWindow()) << c.role << "/" << c.request;
        EXPECT_TRUE(panel->isVisible()) << c.role << "/" << c.request;
        EXPECT_EQ(panel->size(), c.size);
        EXPECT_EQ(MeetingRoomDialogTestAccess::form(*room).labelTitle->text(), c.title);
        EXPECT_EQ(MeetingRoomDialogTestAccess::form(*room).stackedWidgetAttendeeAndChat->currentIndex(), c.request == 2 ? 1 : 0);
        auto* select = panel->findChild<QWidget*>(QStringLiteral("attendeeSelectWidget"));
        EXPECT_EQ(!select->isHidden(), c.pageButtons) << c.role << "/" << c.request;
        // Only one of the two styles is set at a time. The third case opens chat over the
        // attendees of the second, so the attendee style has to fall back from 4 to 0.
        EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), c.request == 1 ? 4 : 0);
        EXPECT_EQ(MeetingRoomDialogTestAccess::ChatStyle(*room), c.request == 2 ? 4 : 0);
        EXPECT_TRUE(MeetingRoomDialogTestAccess::form(*room).frameAttendeeAndChat->isHidden()) << "no docked column for a pop-up";
    }
    // Closing the chat pop-up hides it.
    room->hideChat();
    EXPECT_FALSE(MeetingRoomDialogTestAccess::form(*room).WidgetAttendeeAndChat->isVisible());
    EXPECT_EQ(MeetingRoomDialogTestAccess::ChatStyle(*room), 0);
}

TEST_F(RoomHandlersTest, ADockedPanelSitsInTheSideColumnAndSharingPopsItOut)
{
    hub->GetMyVideoCtrl()->SetRole(1);
    room->orderFloatWindow(2, 0, 1, false);
    // The pointer stays valid throughout, since docking and popping up move the same widget
    // between the side column and a window of its own.
    QWidget* panel = MeetingRoomDialogTestAccess::form(*room).WidgetAttendeeAndChat;
    EXPECT_FALSE(panel->isWindow());
    EXPECT_FALSE(MeetingRoomDialogTestAccess::form(*room).frameAttendeeAndChat->isHidden());
    EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 2);
    room->orderFloatWindow(2, 0, 4, false);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::form(*room).frameAttendeeAndChat->isHidden());

    // Only the status is set and no capture is started; that is enough for the decision. The
    // request below is the same as the first, with no pop-up asked for, yet the running share
    // turns it into one.
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    room->orderFloatWindow(2, 0, 1, false);
    EXPECT_TRUE(panel->isWindow());
    EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 4);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint) << "kept above the shared desktop";
}

TEST_F(RoomHandlersTest, PopUpsStayAboveAShareAndBelongToTheRoomOtherwise)
{
    // Made on the stack with the room as parent. It is destroyed at the end of this body, before
    // TearDown destroys the room, so the room does not try to delete it.
    QWidget popup(room.get());
    room->AttachPopupToShare(&popup);
    EXPECT_EQ(popup.parentWidget(), room.get());
    EXPECT_FALSE(popup.windowFlags() & Qt::WindowStaysOnTopHint);
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    room->AttachPopupToShare(&popup);
    // During a share the popup has no parent, so it no longer follows the room's window, and it is
    // kept on top instead.
    EXPECT_EQ(popup.parentWidget(), nullptr);
    EXPECT_TRUE(popup.windowFlags() & Qt::WindowStaysOnTopHint);
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    // Checked here is that the restore takes the stay-on-top flag away. The parent is looked at
    // only after the next attach, which finds no share running and ties the popup to the room
    // again.
    room->RestorePopupAfterShare(&popup);
    EXPECT_FALSE(popup.windowFlags() & Qt::WindowStaysOnTopHint);
    room->AttachPopupToShare(&popup);
    EXPECT_EQ(popup.parentWidget(), room.get());
    room->AttachPopupToShare(nullptr); // nothing to do
}

// The second page has two meanings, chosen by the start type: 0 counts the unmuted, 1 those who
// have not joined. The expected texts use the hub's own counts, so the test does not depend on how
// many people the fixture adds.
TEST_F(RoomHandlersTest, TheSecondPageCountsUnmutedOrNotYetJoined)
{
    room->UpdateAttendeeTabCounts();
    EXPECT_EQ(MeetingRoomDialogTestAccess::form(*room).pushButtonNotMute->text(),
              QStringLiteral("未静音(%1人)").arg(hub->GetUserNotMuteCount()));
    CGlobal::m_startType = 1;
    room->UpdateAttendeeTabCounts();
    EXPECT_EQ(MeetingRoomDialogTestAccess::form(*room).pushButtonNotMute->text(),
              QStringLiteral("未入会(%1人)").arg(hub->GetKoChatUnJoinCount()));
    CGlobal::m_startType = 0;

    // A new count runs the search on the open page again, with its text.
    MeetingRoomDialogTestAccess::form(*room).searchLineEdit->setText(QStringLiteral("Ann"));
    QSignalSpy searched(hub, &QGlobalData::sigSearchAttendeeListByText);
    room->UpdateAttendeeTabCounts();
    ASSERT_EQ(searched.count(), 1);
    EXPECT_EQ(searched.at(0).at(0).toString(), QStringLiteral("Ann"));
    MeetingRoomDialogTestAccess::form(*room).searchLineEdit->clear();
}

TEST_F(RoomHandlersTest, TheWatermarkTicksOnlyWhileAnotherShareShowsIt)
{
    // The global settings are read first and written back at the end, as the loop overwrites them
    // for each case.
    CGlobal& g = CGlobal::Instance();
    const bool savedMark = g.GetShareWatermark();
    const int savedNetType = g.m_iNetType;
    // The screen module draws the watermark on network type 2 only.
    const struct {
        // All three conditions are needed: another's share, the watermark setting and network type
        // 2. Rows that tick stand before rows that do not, so the signal must also stop a timer
        // that is running: the fifth row starts it again and the sixth, with type 0, stops it.
        bool otherShare, watermark;
        int netType;
        bool ticking;
    } cases[] = {{true, true, 2, true},   {true, false, 2, false}, {false, true, 2, false},
                 {true, true, 1, false},  {true, true, 2, true},   {true, true, 0, false}};
    for (const auto& c : cases) {
        g.SetOtherShareScreen(c.otherShare);
        g.m_bShareWatermark = c.watermark;
        g.m_iNetType = c.netType;
        emit room->sigStartChangeWaterMarker();
        EXPECT_EQ(MeetingRoomDialogTestAccess::IsWaterMarkerTimerActive(*room), c.ticking)
            << c.otherShare << c.watermark << c.netType;
    }
    // The share's end stops it at the next tick.
    g.m_iNetType = 2;
    g.SetOtherShareScreen(true);
    g.m_bShareWatermark = true;
    emit room->sigStartChangeWaterMarker();
    ASSERT_TRUE(MeetingRoomDialogTestAccess::IsWaterMarkerTimerActive(*room));
    g.SetOtherShareScreen(false);
    // The tick is called directly in place of waiting for the timer. The share ended without any
    // signal to the timer, so this slot has to notice it and stop.
    room->onChangeWaterMarker();
    EXPECT_FALSE(MeetingRoomDialogTestAccess::IsWaterMarkerTimerActive(*room));
    g.m_bShareWatermark = savedMark;
    g.m_iNetType = savedNetType;
}

// ---- connection loss, raise-hand tip, restore rules ----------------------------------------

TEST_F(RoomHandlersTest, ALostConnectionShowsOneNoticeAndItsReturnAnother)
{
    // The notice lasts five seconds longer than the reconnect timeout, which is given in seconds:
    // 30 becomes 30000 + 5000 = 35000 ms. With 0 the five seconds remain.
    EXPECT_EQ(RoomToasts::LostNoticeMs(0), 5000);
    EXPECT_EQ(RoomToasts::LostNoticeMs(30), 35000);
    Post(WM_RTC_CONNECTION_LOST, 1, 0); // back without a loss: nothing
    // The condition is never true, so this simply lets the event loop run for 30 ms. A notice that
    // came late would be caught by the check below.
    SpinUntil([] { return false; }, 30);
    EXPECT_TRUE(Tips().isEmpty());
    Post(WM_RTC_CONNECTION_LOST, 0, 0);
    Post(WM_RTC_CONNECTION_LOST, 0, 0);
    // The notice need not be there as soon as the message is handled, so the test waits for it,
    // then gives a possible second notice another 30 ms to appear.
    ASSERT_TRUE(SpinUntil([&] { return MeetingRoomDialogTestAccess::RtcConnectionLostToast(*room) != nullptr; }, 1000));
    SpinUntil([] { return false; }, 30);
    ASSERT_EQ(TipHook::Records().size(), 1) << "one notice for two losses";
    EXPECT_EQ(TipHook::Records()[0].text, QStringLiteral("网络异常，重连中..."));
    EXPECT_EQ(TipHook::Records()[0].timeoutMs,
              RoomToasts::LostNoticeMs(CGlobal::Instance().GetSignalSysCfgReconnectTimeout()));
    EXPECT_TRUE(room->IsRtcConnectionLost());
    Post(WM_RTC_CONNECTION_LOST, 1, 0);
    ASSERT_TRUE(SpinUntil([&] { return TipHook::Records().size() == 2; }, 1000));
    EXPECT_EQ(TipHook::Records()[1].text, QStringLiteral("网络连接成功"));
    // The room drops its pointer to the first notice when the connection is back. This keeps the
    // end of that notice from being taken for a lost connection.
    EXPECT_EQ(MeetingRoomDialogTestAccess::RtcConnectionLostToast(*room), nullptr);
    EXPECT_FALSE(room->IsRtcConnectionLost());
    EXPECT_FALSE(room->isHidden()) << "a restored connection keeps the meeting";
}

// The counterpart of the test above: here the notice ends with the connection still lost, and that
// is what makes the room leave.
TEST_F(RoomHandlersTest, ANoticeThatRunsOutWithoutTheConnectionLeavesTheMeeting)
{
    QuickExitRoom();
    Post(WM_RTC_CONNECTION_LOST, 0, 0);
    ASSERT_TRUE(SpinUntil([&] { return MeetingRoomDialogTestAccess::RtcConnectionLostToast(*room) != nullptr; }, 1000));
    // What the notice does when its time is up.
    emit hub->sigToastRemove(static_cast<Toast*>(MeetingRoomDialogTestAccess::RtcConnectionLostToast(*room)));
    QCoreApplication::processEvents();
    EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 65564);
    EXPECT_EQ(room->GetEndMessage(), QStringLiteral("RTC信令断开！"));
}

TEST_F(RoomHandlersTest, TheRaiseHandTipFollowsRaisedHands)
{
    EXPECT_FALSE(room->IsAnyHandRaised());
    // The flag is set on the control directly, so this covers how the room searches its
    // participants and not how a raised hand arrives.
    Ctrl(attendee)->m_bHandUp = true;
    EXPECT_TRUE(room->IsAnyHandRaised());
    room->ShowRaiseHandTip();
    ASSERT_NE(MeetingRoomDialogTestAccess::RaiseHandTip(*room), nullptr);
    // The tip goes with the tool bar, so it is compared with the bar's state and not simply
    // expected to be visible.
    EXPECT_EQ(MeetingRoomDialogTestAccess::RaiseHandTip(*room)->isVisible(), MeetingRoomDialogTestAccess::form(*room).toolbarWidget->isVisible());
    room->OnRaiseHandTipTimeout();
    EXPECT_TRUE(MeetingRoomDialogTestAccess::RaiseHandTip(*room)->isHidden());
}

TEST(RoomRestoreRulesTest, ARestoreIsRefusedWhileTheRoomWouldCoverTheShare)
{
    // A screen or window share refuses the restore, while the HDMI and capture device shares need
    // the main window and allow it. Another's whiteboard refuses even without an own share. A
    // second screen lifts the refusal for a screen share, but not when the share code flag is set,
    // as the last row shows.
    const struct {
        int status;
        bool needMainUi, otherBoard, dual, shareCode, allowed;
    } cases[] = {
        {ShareManager::NoShare, false, false, false, false, true},
        {ShareManager::ShareScreen, false, false, false, false, false},
        {ShareManager::ShareWindow, false, false, false, false, false},
        {ShareManager::ShareHdmiInput, true, false, false, false, true},
        {ShareManager::ShareCaptureDevice, true, false, false, false, true},
        {ShareManager::NoShare, false, true, false, false, false},
        {ShareManager::ShareScreen, false, false, true, false, true},
        {ShareManager::NoShare, false, false, true, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoomFrame::RestoreAllowed(c.status, c.needMainUi, c.otherBoard, c.dual, c.shareCode),
                  c.allowed)
            << c.status << c.needMainUi << c.otherBoard << c.dual << c.shareCode;
}

} // namespace
