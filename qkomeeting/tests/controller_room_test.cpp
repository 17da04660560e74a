// Hand-over of a joined meeting to the room window, its close, and the
// controller's share of the middle layer's messages.
#include "controllerfixture.h"

#include "appmsgids.h"
#include "ckosignallistener.h"
#include "dlgtormsgbox.h"
#include "extendscreenmanager.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "tipwindows.h"
#include "velmoraappmanager.h"
#include "videoctrl.h"
#include "meetingcontrolleraccess.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/komsgpayload.h>
#include <komeetingdll/sdksignal.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

stMsgContent* JoinRecord(const std::string& id)
{
    auto* r = new stMsgContent;
    r->request_id = id;
    return r;
}

class ControllerRoomTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        GiveAnonymousSession();
    }
    // Posts as a helper would, from the calling thread, and lets the UI
    // thread run the queued call.
    void Post(int msg, uintptr_t wParam = 0, uintptr_t lParam = 0)
    {
        CKoSignalListener::GetInstance()->Listener()->PostMsg(msg, wParam, lParam);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    RecordingRoom* Room() const { return dynamic_cast<RecordingRoom*>(mc->GetMeetingRoomWidget()); }
    void CloseRoom(int code)
    {
        emit QGlobalData::Instance()->sigExitMeetingRoom(code);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST_F(ControllerRoomTest, JoinedMeetingOpensOneRoomAndMarksItReadyLater)
{
    QSignalSpy started(mc.get(), &MeetingController::MeetingStarted);
    QSignalSpy joined(QGlobalData::Instance(), &QGlobalData::sigJoinMeetingSuccess);
    Post(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(JoinRecord("m-1")));
    RecordingRoom* room = Room();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->inits, 1);
    EXPECT_EQ(room->joinedMeetingId, "m-1");
    EXPECT_TRUE(room->isVisible());
    EXPECT_EQ(room->windowModality(), Qt::WindowModal);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(joined.count(), 1);
    EXPECT_TRUE(MeetingControllerTestAccess::ExitNoticeArmed(*mc));

    // Ready only once the 2000 ms have passed.
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, MeetingController::kRoomReadyDelayMs);
    EXPECT_FALSE(room->ready);
    RunScheduled(1999);
    EXPECT_FALSE(room->ready);
    RunScheduled(2000);
    EXPECT_TRUE(room->ready);

    // The signalling connection came back: the same window joins again.
    Post(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(JoinRecord("m-1b")));
    EXPECT_EQ(Room(), room);
    EXPECT_EQ(room->inits, 1);
    EXPECT_EQ(room->rejoins, 1);
    EXPECT_EQ(room->joinedMeetingId, "m-1b");
    EXPECT_EQ(rooms.size(), 1u);
    EXPECT_EQ(started.count(), 1);
}

TEST_F(ControllerRoomTest, ApplicationManagerJoinsThroughTheController)
{
    auto manager = std::make_unique<VelmoraAppManager>();
    mc->AttachAppManager(manager.get());
    AppMeetingControl* control = manager->GetMeetingControl();
    ASSERT_NE(control, nullptr);

    // An invitation to a private room, the anonymous session of that cloud.
    SetSessions(0, 0, 2, 2);
    CGlobal::Instance().m_bInviteJoin = false;
    VelmoraAppManager::s_bHandleUpgrade = true;
    VelmoraAppManager::s_qstrMeetingID = PrivateRoom();
    VelmoraAppManager::s_qstrMeetingPwd = QStringLiteral("4321");
    QGlobalFunc::SaveLastJoinName(QStringLiteral("小明"));
    manager->OnInvite(PrivateRoom(), QStringLiteral("4321"));
    ASSERT_EQ(adapter.requests.size(), 1u);
    EXPECT_EQ(adapter.requests[0].join_type, 0);
    EXPECT_STREQ(adapter.requests[0].meeting_id, "912345678");
    EXPECT_STREQ(adapter.requests[0].meeting_password, "4321");
    EXPECT_EQ(QString::fromUtf8(adapter.requests[0].nick_name), QStringLiteral("小明"));

    // The joined meeting hides the manager's windows; the room's close
    // ends the meeting for it; the exit notice is the room's.
    Post(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(JoinRecord("m-app")));
    ASSERT_NE(Room(), nullptr);
    EXPECT_TRUE(manager->IsInMeeting());
    EXPECT_EQ(control->RoomExitNotice(), QString());
    Room()->exitNotice = QStringLiteral("会议已在聊天应用中结束");
    EXPECT_EQ(control->RoomExitNotice(), QStringLiteral("会议已在聊天应用中结束"));
    control->SetLogoutAfterMeeting(true);
    EXPECT_TRUE(MeetingControllerTestAccess::LogoutAfterMeeting(*mc));
    control->SetLogoutAfterMeeting(false);
    CloseRoom(0);
    EXPECT_FALSE(manager->IsInMeeting());
    EXPECT_EQ(control->RoomExitNotice(), QString());

    // A start asked by the manager reaches the adapter as a start.
    SetSessions(0, 0, 2, 1);
    adapter.requests.clear();
    control->StartMeeting(QStringLiteral("Hal"), QStringLiteral("2468"), 1, nullptr, true, false);
    ASSERT_EQ(adapter.requests.size(), 1u);
    EXPECT_EQ(adapter.requests[0].join_type, 1);
    EXPECT_STREQ(adapter.requests[0].nick_name, "Hal");
    EXPECT_STREQ(adapter.requests[0].meeting_password, "2468");
    EXPECT_TRUE(mc->GetJoinMicOn());
    EXPECT_FALSE(mc->GetJoinCameraOn());

    // A controller that goes takes its registration with it.
    mc.reset();
    EXPECT_EQ(manager->GetMeetingControl(), nullptr);
    VelmoraAppManager::s_bHandleUpgrade = false;
    VelmoraAppManager::s_qstrMeetingID.clear();
    VelmoraAppManager::s_qstrMeetingPwd.clear();
    CGlobal::Instance().m_bInviteJoin = false;
}

TEST_F(ControllerRoomTest, TheApplicationManagerKnowsTheRoomAndTipsGoOverIt)
{
    VelmoraAppManager manager;
    mc->AttachAppManager(&manager);
    QGlobalData* hub = QGlobalData::Instance();
    hub->m_pAppManager = &manager;
    EXPECT_EQ(manager.GetMeetingRoomWidget(), nullptr);

    Post(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(JoinRecord("m-tips")));
    ASSERT_NE(Room(), nullptr);
    EXPECT_EQ(manager.GetMeetingRoomWidget(), Room());
    Room()->setGeometry(140, 90, 600, 400);
    Room()->show();
    ASSERT_TRUE(SpinUntil([&] { return Room()->isVisible(); }));
    const TipWindows windows = CurrentTipWindows();
    EXPECT_EQ(windows.meetingRoom, Room());
    EXPECT_EQ(PickTipWindow(windows), Room());
    QWidget box;
    box.resize(200, 100);
    MoveToAppCenter(&box, windows);
    EXPECT_EQ(box.geometry().center(), Room()->frameGeometry().center()) << "a box is centred over the room";

    // A manager attached during the meeting learns of the room; the one
    // before forgets it.
    VelmoraAppManager later;
    mc->AttachAppManager(&later);
    EXPECT_EQ(later.GetMeetingRoomWidget(), Room());
    EXPECT_EQ(manager.GetMeetingRoomWidget(), nullptr);

    CloseRoom(0);
    EXPECT_EQ(later.GetMeetingRoomWidget(), nullptr) << "the closing room is not the manager's any more";
    hub->m_pAppManager = nullptr;
    mc->AttachAppManager(nullptr);
}

TEST_F(ControllerRoomTest, AJoinEmptiesTheSecondScreensPersonSlots)
{
    ExtendScreenManager* screens = ExtendScreenManager::GetInstance();
    CVideoCtrl earlier;
    screens->SetSharePerson(&earlier);
    screens->SetFocusPerson(&earlier);
    ASSERT_EQ(screens->GetExtendPerson(), &earlier);
    Post(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(JoinRecord("m-slots")));
    ASSERT_NE(Room(), nullptr);
    EXPECT_EQ(screens->GetExtendPerson(), nullptr);
    CloseRoom(0);
}

TEST_F(ControllerRoomTest, ManagerGoneFirstIsForgotten)
{
    auto manager = std::make_unique<VelmoraAppManager>();
    mc->AttachAppManager(manager.get());
    manager.reset();
    // The start signal now reaches nobody, and the controller's end is safe.
    Post(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(JoinRecord("m-gone")));
    ASSERT_NE(Room(), nullptr);
    CloseRoom(0);
    EXPECT_EQ(mc->GetMeetingRoomWidget(), nullptr);
    // A later manager gets the controller's view.
    VelmoraAppManager later;
    mc->AttachAppManager(&later);
    EXPECT_NE(later.GetMeetingControl(), nullptr);
    mc.reset();
    EXPECT_EQ(later.GetMeetingControl(), nullptr);
}

TEST_F(ControllerRoomTest, SummaryIsAskedAgainOnceItsGroupIsJoinedButNotAfterTheMeeting)
{
    CKoAssistantHelper& assistant = CKoAssistantHelper::GetInstance();
    const bool flowEndBefore = CGlobalSubtitleData::bAISummaryFlowEnd;
    CGlobalSubtitleData::bOpenV2Subtitle = false;
    assistant.m_bSummaryJoined = false;
    QSignalSpy again(QGlobalData::Instance(), &QGlobalData::sigAISummaryAgain);
    const auto summaryRequests = [this] {
        return std::count_if(adapter.events.begin(), adapter.events.end(),
                             [](const RecordingAdapter::EventCall& e) { return e.code == "033400"; });
    };
    Post(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(JoinRecord("m-sum")));
    RunScheduled(MeetingController::kRoomReadyDelayMs);
    ASSERT_TRUE(scheduled.empty());

    // The summary flow ended: nothing to ask again.
    CGlobalSubtitleData::bAISummaryFlowEnd = true;
    Post(IM_CONNECT_SUCCESS);
    EXPECT_TRUE(scheduled.empty());

    CGlobalSubtitleData::bAISummaryFlowEnd = false;
    Post(IM_CONNECT_SUCCESS);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(scheduled.size(), 1u);
        EXPECT_EQ(scheduled[0].first, MeetingController::kSummaryPollMs);
        RunScheduled(MeetingController::kSummaryPollMs);
    }
    EXPECT_EQ(again.count(), 0);
    EXPECT_EQ(summaryRequests(), 0);
    CGlobalSubtitleData::qstrAISummary = QStringLiteral("old summary");
    assistant.m_bSummaryJoined = true;
    RunScheduled(MeetingController::kSummaryPollMs);
    EXPECT_EQ(again.count(), 1);
    EXPECT_EQ(summaryRequests(), 1);
    EXPECT_TRUE(CGlobalSubtitleData::qstrAISummary.isEmpty());
    EXPECT_TRUE(scheduled.empty()) << "the wait ends once it acted";

    // A wait still running when the meeting closes ends with it.
    assistant.m_bSummaryJoined = false;
    CGlobalSubtitleData::bAISummaryFlowEnd = false;
    Post(IM_CONNECT_SUCCESS);
    ASSERT_EQ(scheduled.size(), 1u);
    CloseRoom(0);
    assistant.m_bSummaryJoined = true;
    RunScheduled(MeetingController::kSummaryPollMs);
    EXPECT_TRUE(scheduled.empty());
    EXPECT_EQ(again.count(), 1);
    EXPECT_EQ(summaryRequests(), 1);

    // Two connections in a row: only the newer wait acts.
    assistant.m_bSummaryJoined = false;
    CGlobalSubtitleData::bAISummaryFlowEnd = false;
    Post(IM_CONNECT_SUCCESS);
    Post(IM_CONNECT_SUCCESS);
    assistant.m_bSummaryJoined = true;
    RunScheduled(MeetingController::kSummaryPollMs);
    EXPECT_EQ(again.count(), 2);
    assistant.m_bSummaryJoined = false;
    CGlobalSubtitleData::bAISummaryFlowEnd = flowEndBefore;
}

TEST_F(ControllerRoomTest, ReadyMarkLeavesAClosedRoomAlone)
{
    Post(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(JoinRecord("m-2")));
    ASSERT_NE(Room(), nullptr);
    CloseRoom(0);
    EXPECT_EQ(mc->GetMeetingRoomWidget(), nullptr);
    EXPECT_TRUE(rooms[0].isNull());
    RunScheduled(2000); // must not touch the removed room
    // A null record is ignored.
    Post(WM_JOINED_MEETING, 0);
    EXPECT_EQ(mc->GetMeetingRoomWidget(), nullptr);
}

TEST_F(ControllerRoomTest, WithoutARoomWindowTheMeetingIsLeft)
{
    mc->SetMeetingRoomFactory(nullptr);
    const int before = adapter.leaves;
    Post(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(JoinRecord("m-3")));
    EXPECT_EQ(mc->GetMeetingRoomWidget(), nullptr);
    EXPECT_EQ(adapter.leaves, before + 1);
}

TEST_F(ControllerRoomTest, ClosePathsResetTheClient)
{
    struct Case {
        const char* name;
        int startType;
        bool logoutAfter;
        bool userLogon;
        bool exits;
        bool logoutTip;
    };
    const Case cases[] = {
        {"ordinary end", 0, false, false, false, false},
        {"chat-application end exits", 1, false, false, true, false},
        {"token lost during the meeting", 0, true, false, false, true},
        {"token lost but logged in again", 0, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGlobal& g = CGlobal::Instance();
        CGlobal::m_startType = c.startType;
        QGlobalData::Instance()->m_bExitAPP = false;
        Post(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(JoinRecord("m-4")));
        ASSERT_NE(Room(), nullptr);
        Room()->endMessage = QStringLiteral("主持人结束会议");
        mc->SetShareCodeParam(QStringLiteral("912345"), true);
        mc->SetLogoutAfterMeeting(c.logoutAfter);
        SetSessions(c.userLogon ? 2 : 0, 1, 2, 1);
        g.m_iUserType = 1;
        g.m_bInviteJoin = true;
        g.m_strACurGlobalMeetingID = "global-4";
        QGlobalData::Instance()->m_bShareCodeSharing = true;
        TipHook::Clear();
        const int exitsBefore = appExits;

        QSignalSpy ended(mc.get(), &MeetingController::sigEndMeeting);
        CloseRoom(7);
        ASSERT_EQ(ended.count(), 1);
        EXPECT_EQ(ended[0][0].toInt(), 7);
        EXPECT_EQ(ended[0][1].toString(), QStringLiteral("主持人结束会议"));
        EXPECT_EQ(mc->GetMeetingRoomWidget(), nullptr);
        EXPECT_TRUE(rooms.back().isNull());
        EXPECT_TRUE(g.m_strACurGlobalMeetingID.empty());
        EXPECT_FALSE(g.m_bInviteJoin);
        EXPECT_FALSE(QGlobalData::Instance()->m_bShareCodeSharing);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(appExits - exitsBefore, c.exits ? 1 : 0);
        // An ending chat application keeps its share code and session.
        EXPECT_EQ(mc->HasShareCode(), c.exits);
        EXPECT_EQ(g.m_iUserType, c.exits ? 1 : 0);
        const bool tip = TipTexts().contains(QStringLiteral("账号信息已过期，请重新登录"));
        EXPECT_EQ(tip, c.logoutTip);
        EXPECT_EQ(MeetingControllerTestAccess::LogoutAfterMeeting(*mc), c.logoutAfter && !c.logoutTip);
    }
}

TEST_F(ControllerRoomTest, ExitNoticeOncePerMeeting)
{
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(nullptr, false);
    auto noticeShown = [&] {
        const bool shown = box->isVisible();
        box->hide();
        return shown;
    };
    box->hide();
    Post(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(JoinRecord("m-5")));
    Post(WM_EXIT_MEETING, 100006);
    EXPECT_TRUE(noticeShown());
    Post(WM_EXIT_MEETING, 100006);
    EXPECT_FALSE(noticeShown());

    // A re-join keeps the notice used; a new room arms it again.
    Post(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(JoinRecord("m-5b")));
    Post(WM_EXIT_MEETING, 100044);
    EXPECT_FALSE(noticeShown());
    CloseRoom(0);
    Post(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(JoinRecord("m-6")));
    // A network loss outside the chat application shows nothing, and uses the notice up.
    Post(WM_EXIT_MEETING, 501);
    EXPECT_FALSE(noticeShown());
    Post(WM_EXIT_MEETING, 100044);
    EXPECT_FALSE(noticeShown());
}

TEST_F(ControllerRoomTest, DurationReminderTexts)
{
    struct Case {
        const char* param;
        QString text; // empty: no reminder
    };
    const Case cases[] = {
        {"60", QStringLiteral("会议将于60秒后自动结束")},
        {"61", QStringLiteral("会议将于1分钟后自动结束")},
        {"179", QStringLiteral("会议将于2分钟后自动结束")},
        {"5", QStringLiteral("会议将于5秒后自动结束")},
        {"soon", QString()},
        {"", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        TipHook::Clear();
        auto* r = new stMsgContent;
        r->event_param = c.param;
        Post(WM_SIGNAL_DURATION_REMINDER, reinterpret_cast<uintptr_t>(r));
        if (c.text.isEmpty())
            EXPECT_TRUE(TipTexts().isEmpty());
        else
            EXPECT_EQ(TipTexts(), QStringList{c.text});
    }
}

TEST_F(ControllerRoomTest, MeetingFullBeforeAndAfterTheRoomExists)
{
    EnterMeetingManager::GetInstance().SetEnterMeetingType(EnterMeetingManager::ENTER_JOIN);
    QString boxText;
    {
        ModalAnswerer answer("MainUIMessageBox", QDialog::Rejected);
        Post(WM_SIGNAL_ERROR_100023);
        boxText = answer.texts;
    }
    EXPECT_TRUE(boxText.contains(QStringLiteral("加入会议失败，当前会议已达到最大会议容量")));

    Post(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(JoinRecord("m-7")));
    QSignalSpy notStarted(SDKSignal::GetInstance(), &SDKSignal::sigMeetingNotStartOrEnd);
    TipHook::Clear();
    Post(WM_SIGNAL_ERROR_100023);
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("加入会议失败,当前会议已达到最大会议容量")});
    ASSERT_TRUE(notStarted.count() == 1 || notStarted.wait(5000));
    EXPECT_FALSE(notStarted[0][0].toBool());
}

TEST_F(ControllerRoomTest, AllGroupsChatTrustsTheSignallingSender)
{
    SetAnonymousIds(account, "77", "7");
    account.anonState = 2;
    CGlobal::Instance().m_iUserType = 1;
    Post(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(JoinRecord("m-8")));
    RunScheduled(2000);
    RecordingRoom* room = Room();
    ASSERT_NE(room, nullptr);

    CCustomerInfo self;
    self.customer_id = 77;
    self.device_id = CKoAccountHelper::GetInstance().DeviceId();
    self.device_type = CGlobal::Instance().GetDeviceType();
    CCustomerInfo stranger{88, "dev-88", 2};

    struct Case {
        const char* name;
        CCustomerInfo sender;
        QString auth;
        const char* json;
        bool shown;
        QString senderShown;
        bool own;
    };
    const Case cases[] = {
        {"own line in the main meeting", self, "HOST", R"({"msg":"hi","u_n":"Me"})", true, "我", true},
        {"a stranger using my name", stranger, "HOST", R"({"msg":"hi","u_n":"我"})", true, "我", false},
        {"own line as a group member", self, "VIEWER", R"({"msg":"x","u_n":"Me"})", true, "Me", false},
        {"not JSON", stranger, "HOST", "hi", false, "", false},
        {"not an object", stranger, "HOST", "[1]", true, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        room->chats.clear();
        room->discussAuth = c.auth;
        auto* r = new stMsgContent;
        r->acting = c.sender;
        r->event_param = c.json;
        Post(WM_SIGNAL_DISCUSSION_ALL_MSG, reinterpret_cast<uintptr_t>(r));
        ASSERT_EQ(room->chats.size(), c.shown ? 1u : 0u);
        if (!c.shown)
            continue;
        EXPECT_EQ(room->chats[0].sender, c.senderShown);
        EXPECT_EQ(room->chats[0].own, c.own);
        EXPECT_EQ(room->chats[0].receiver, QStringLiteral("全体讨论组"));
        EXPECT_EQ(room->chats[0].kind, 2);
    }
    // Before the room is ready nothing is shown.
    room->ready = false;
    room->chats.clear();
    auto* r = new stMsgContent;
    r->acting = stranger;
    r->event_param = R"({"msg":"early","u_n":"x"})";
    Post(WM_SIGNAL_DISCUSSION_ALL_MSG, reinterpret_cast<uintptr_t>(r));
    EXPECT_TRUE(room->chats.empty());
}

// Every id the middle layer can post reaches the controller with a payload of
// its kind; nothing may crash, and under the sanitizers nothing may leak or be
// freed twice: the listener's holder frees each payload once.
TEST_F(ControllerRoomTest, EveryMessageIdIsSafe)
{
    mc->SetPasswordPrompt([](QString&) { return false; });
    // Answers every modal question the switch opens.
    ModalAnswerer answer(nullptr, QDialog::Rejected);
    int posted = 0;
    for (int msg = 2024; msg <= 2233; ++msg) {
        uintptr_t w = 0, l = 0;
        switch (KoMsgPayloadKindOf(msg)) {
        case KoMsgPayloadKind::None:
            w = msg == WM_EXIT_MEETING ? 100006 : 0;
            break;
        case KoMsgPayloadKind::EventRecord: {
            auto* r = new stMsgContent;
            r->event_param = R"({"msg":"m","u_n":"n"})";
            w = reinterpret_cast<uintptr_t>(r);
            break;
        }
        case KoMsgPayloadKind::MeetingOngoing: {
            auto* id = new char[8];
            std::strcpy(id, "555");
            auto* theme = new char[8];
            std::strcpy(theme, "T");
            w = reinterpret_cast<uintptr_t>(id);
            l = reinterpret_cast<uintptr_t>(theme);
            break;
        }
        case KoMsgPayloadKind::RtcErrorText: {
            auto* text = new char[8];
            std::strcpy(text, "err");
            w = 3001;
            l = reinterpret_cast<uintptr_t>(text);
            break;
        }
        case KoMsgPayloadKind::UserIdArray:
            w = reinterpret_cast<uintptr_t>(NewUserIdArray("u1"));
            break;
        case KoMsgPayloadKind::AssistantText: {
            auto* text = new char[4];
            std::strcpy(text, "{}");
            w = reinterpret_cast<uintptr_t>(text);
            break;
        }
        default:
            continue; // records of other helpers, which the controller never reads
        }
        Post(msg, w, l);
        ++posted;
    }
    EXPECT_GT(posted, 150);
    // The ids that open a room left one, which the exit closes.
    if (mc->GetMeetingRoomWidget())
        CloseRoom(0);
    DlgTORMsgBox::CloseAll();
    QDlgMessageBox::GetInstance(nullptr, false)->hide();
}

TEST_F(ControllerRoomTest, RecordingFinishedAndAssistantRoom)
{
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(nullptr, false);
    box->hide();
    Post(WM_RECORD_FINISHED);
    EXPECT_TRUE(box->isVisible());
    QString text;
    for (QLabel* l : box->findChildren<QLabel*>())
        text += l->text();
    EXPECT_TRUE(text.contains(QStringLiteral("录制结束，已自动保存文件")));
    box->hide();

    // The assistant's audio room follows its joins and leaves; the local
    // microphone is closed, so no audio connection is opened.
    CKoAssistantHelper& assistant = CKoAssistantHelper::GetInstance();
    struct Case {
        const char* json;
        bool roomAfter;
    };
    const Case cases[] = {
        {R"({"room_id":"nmai-1"})", true},
        {R"({"room":"x"})", true}, // no room id: unchanged
        {"[1]", true},             // not an object: unchanged
        {"oops", true},            // not JSON: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto* r = new stMsgContent;
        r->event_param = c.json;
        Post(WM_SIGNAL_NOTIFY_CONNECT_NMAI, reinterpret_cast<uintptr_t>(r));
        EXPECT_EQ(assistant.IsAudioRoomExist(), c.roomAfter);
    }
    Post(WM_SIGNAL_NOTIFY_DISCONNECT_NMAI);
    EXPECT_FALSE(assistant.IsAudioRoomExist());
}

TEST_F(ControllerRoomTest, TokenLossAndRefusalNotices)
{
    // Ordinary start: the token is refreshed, nothing shown.
    Post(WM_SIGNAL_TOKEN_INVALID);
    EXPECT_TRUE(TipTexts().isEmpty());
    EXPECT_TRUE(scheduled.empty());

    // Chat-application start without a room: a tip, and the client ends 3 s later.
    CGlobal::m_startType = 1;
    Post(WM_SIGNAL_TOKEN_INVALID);
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("账号异常，请稍后重试")});
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, 3000);
    RunScheduled(3000);
    EXPECT_EQ(appExits, 1);
    CGlobal::m_startType = 0;

    // Internal meetings: the box by who asks and where the room lives.
    struct Case {
        const char* name;
        QString room;
        int userState;
        int tag;
    };
    const Case cases[] = {
        {"private room", PrivateRoom(), 0, 19},
        {"logged-in user outside the organisation", PublicRoom(), 2, 20},
        {"nobody logged in", PublicRoom(), 0, 21},
    };
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(nullptr, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSessions(0, 0, 2, c.room == PrivateRoom() ? 2 : 1);
        QString room = c.room, name = QStringLiteral("Ola");
        mc->JoinMeeting(name, room, false, true, nullptr);
        account.userState = c.userState;
        box->hide();
        Post(WM_ONLY_INTERNAL_MEMBER_ALLOWED);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->GetMsgType(), c.tag);
    }
    box->hide();

    // Scope refusal: the configured tip, else the built-in text.
    Post(WM_SIGNAL_NORIGHT_TO_SETALL);
    EXPECT_TRUE(box->isVisible());
    QString text;
    for (QLabel* l : box->findChildren<QLabel*>())
        text += l->text();
    EXPECT_TRUE(text.contains(QStringLiteral("您只能发起组织内成员可加入的会议")));
    box->hide();
}

TEST_F(ControllerRoomTest, PermissionBoxesOutsideAMeeting)
{
    auto rtcError = [this](int code) {
        auto* text = new char[4];
        std::strcpy(text, "err");
        Post(WM_RTC_ERROR, uintptr_t(code), reinterpret_cast<uintptr_t>(text));
    };
    QSignalSpy audio(QGlobalData::Instance(), &QGlobalData::sigRtcErrAudio);
    rtcError(3005);
    rtcError(3005); // the box is still open: no second one
    EXPECT_EQ(audio.count(), 2);
    QStringList boxes = TipTexts();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("麦克风")));

    rtcError(3001);
    rtcError(1234); // other codes: nothing
    boxes = TipTexts();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].contains(QStringLiteral("摄像头")));
    EXPECT_EQ(audio.count(), 2);

    // A joined meeting makes both boxes moot; a new error opens a new one.
    Post(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(JoinRecord("m-9")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TipHook::Clear();
    rtcError(3005);
    EXPECT_EQ(TipTexts().size(), 1);
    DlgTORMsgBox::CloseAll();
}
