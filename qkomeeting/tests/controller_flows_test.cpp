// Join, enter and start flows of the meeting controller: what they check,
// in which order, and the requests the signalling adapter receives.
#include "controllerfixture.h"

#include "appmsgids.h"
#include "mainuimeetingjoinpassworddlg.h"
#include "qglobaldata.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/entermeetingmanager.h>

#include "qdlgmessagebox.h"
#include "meetingcontrolleraccess.h"
#include "testhooks.h"

#include <komeetingdll/sdksignal.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <cstring>

namespace {

// Stands for the main window's join page, which the tips look for by class.
class MainUIMeetingJoinWgt : public QWidget {
    Q_OBJECT
};

} // namespace

// A widget of the join page's class gets an offset 100 above the common one, -135 against -35. A
// null parent takes the same default as an unrelated widget.
TEST(ControllerTipOffset, JoinPageTipsSitHigher)
{
    MainUIMeetingJoinWgt joinPage;
    QWidget otherPage;
    EXPECT_EQ(MeetingController::JoinTipOffsetY(&joinPage), -135);
    EXPECT_EQ(MeetingController::JoinTipOffsetY(&otherPage), -35);
    EXPECT_EQ(MeetingController::JoinTipOffsetY(nullptr), -35);
}

// Each row passes the checks that come before the one it aims at, so its single tip also proves
// the order. The first row breaks both the number and the name rule, yet only the number is
// reported.
TEST_F(ControllerTest, JoinMeetingInputIsCheckedInOrder)
{
    struct Case {
        const char* name;
        QString room, joinName;
        bool proxy;
        QString tip;
    };
    const Case cases[] = {
        {"both empty: the number wins", "", "", false, QStringLiteral("请输入会议号")},
        {"empty number", "", "Alice", false, QStringLiteral("请输入会议号")},
        {"empty name", PublicRoom(), "", false, QStringLiteral("请设置入会名称")},
        {"proxy without a session", PublicRoom(), "Alice", true, QStringLiteral("请关闭网络代理VPN服务后重试")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TipHook::Clear();
        adapter.requests.clear();
        if (c.proxy)
            setenv("https_proxy", "http://127.0.0.1:3128", 1);
        // Starts from a user type other than 0, so that the 0 expected after the call shows that
        // the refused join reset it.
        CGlobal::Instance().m_iUserType = 2;
        QString room = c.room, name = c.joinName;
        // JoinMeeting takes the name before the number. Both are QString, so swapped arguments
        // would still compile.
        EXPECT_EQ(mc->JoinMeeting(name, room, true, true, nullptr), -1);
        // The variable belongs to the whole process. It goes right after the call, or the proxy
        // check would also see it in later joins.
        unsetenv("https_proxy");
        // The whole list is compared, so a second tip from a later check fails the row as well.
        EXPECT_EQ(TipTexts(), QStringList{c.tip});
        EXPECT_EQ(CGlobal::Instance().m_iUserType, 0);
        EXPECT_TRUE(adapter.requests.empty());
    }
}

// The call type follows the camera alone: 0 with it on, 1 with it off. The last row differs from
// the second only in the microphone and still expects 1.
TEST_F(ControllerTest, JoinByNumberSendsOneRequestWithoutPassword)
{
    struct Case {
        const char* name;
        bool mic, cam;
        int callType;
    };
    const Case cases[] = {
        {"camera on", true, true, 0},
        {"camera off, microphone off", false, false, 1},
        {"camera off, microphone on", true, false, 1},
    };
    // An anonymous session of the private cloud joins a private room.
    SetSessions(0, 0, 2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        adapter.requests.clear();
        QString room = PrivateRoom(), name = QStringLiteral("Alice");
        EXPECT_EQ(mc->JoinMeeting(name, room, c.mic, c.cam, nullptr), 0);
        // A fatal check, because the next statement indexes the first request.
        ASSERT_EQ(adapter.requests.size(), 1u);
        const MTGRequestParam& r = adapter.requests[0];
        EXPECT_EQ(r.join_type, 0);
        EXPECT_STREQ(r.meeting_id, "912345678");
        EXPECT_STREQ(r.nick_name, "Alice");
        EXPECT_STREQ(r.meeting_password, "");
        EXPECT_EQ(r.call_type, c.callType);
        EXPECT_EQ(r.custom_id, 0);
        CGlobal& g = CGlobal::Instance();
        // User type 1 marks a join through the anonymous session. A join as the logged-in user
        // leaves 2 here.
        EXPECT_EQ(g.m_iUserType, 1);
        EXPECT_EQ(g.m_strRoomId, "912345678");
        // The globals hold the opposite of the arguments: microphone on means keep-mute is false,
        // and the camera flag works the same way.
        EXPECT_EQ(g.m_bCurKeepMute, !c.mic);
        EXPECT_EQ(g.m_bCurKeepCameraOff, !c.cam);
        EXPECT_EQ(EnterMeetingManager::GetInstance().GetEnterMeetingType(), EnterMeetingManager::ENTER_JOIN);
        EXPECT_EQ(MeetingControllerTestAccess::CallType(*mc), c.callType);
    }
}

TEST_F(ControllerTest, AnonymousUserJoiningPublicMeetingIsSentToLogin)
{
    // The arguments are user state, user cloud, anonymous state and anonymous cloud. State 2 means
    // the session is there; cloud 1 is public and 2 is private. So nobody is logged in here, but a
    // public anonymous session exists.
    SetSessions(0, 0, 2, 1);
    QSignalSpy ui(QGlobalData::Instance(), &QGlobalData::sigAppUIMsg);
    QString room = PublicRoom(), name = QStringLiteral("Bob");
    // The result 1 means that no request went out but the join did not fail either: the user is
    // led elsewhere first. A sent request gives 0, a refusal -1.
    EXPECT_EQ(mc->JoinMeeting(name, room, false, true, nullptr), 1);
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui[0][0].toInt(), APP_MSG_SHOW_LOGIN);
    // The second signal argument is the plain number 1 carried in a pointer; it must not be
    // dereferenced.
    EXPECT_EQ(ui[0][1].value<void*>(), reinterpret_cast<void*>(1));
    EXPECT_TRUE(adapter.requests.empty());
    // The public parameters were set for the anonymous session first.
    ASSERT_FALSE(adapter.publicParams.empty());
}

// A login state alone is not enough to join. The two calls differ only in the user-information
// flag: without it the join ends in the network tip, with it the same arguments send one request
// as user type 2.
TEST_F(ControllerTest, LoggedInUserWithoutUserInformationIsRefused)
{
    SetSessions(2, 2, 0, 0);
    QString room = PrivateRoom(), name = QStringLiteral("Carol");
    EXPECT_EQ(mc->JoinMeeting(name, room, false, true, nullptr), -1);
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("网络异常，请检查网络")});
    EXPECT_TRUE(adapter.requests.empty());

    signal->m_bUserInfoReceived = true;
    TipHook::Clear();
    EXPECT_EQ(mc->JoinMeeting(name, room, false, true, nullptr), 0);
    EXPECT_EQ(CGlobal::Instance().m_iUserType, 2);
    EXPECT_EQ(adapter.requests.size(), 1u);
    EXPECT_TRUE(TipTexts().isEmpty());
}

// With boolResult false the adapter still records the request and then reports failure. That is
// why one request can be expected below although the join returned an error.
TEST_F(ControllerTest, RefusedJoinRequestIsAnErrorEvenForInvitations)
{
    SetSessions(0, 0, 2, 2);
    adapter.boolResult = false;
    QString room = PrivateRoom(), name = QStringLiteral("Dan");
    EXPECT_EQ(mc->JoinMeeting(name, room, false, true, nullptr), -1);
    // The user type chosen for the join is taken back to 0 once the request is refused.
    EXPECT_EQ(CGlobal::Instance().m_iUserType, 0);

    // An invitation join reports the refusal too.
    CGlobal& g = CGlobal::Instance();
    // An invitation join takes no arguments: the number and the password come from these globals,
    // and the request below must carry exactly them.
    g.m_bInviteJoin = true;
    g.m_strRoomId = "912000000";
    g.m_qstrRoomPwd = QStringLiteral("4321");
    adapter.requests.clear();
    EXPECT_FALSE(mc->MyJoinMeeting());
    ASSERT_EQ(adapter.requests.size(), 1u);
    EXPECT_STREQ(adapter.requests[0].meeting_id, "912000000");
    EXPECT_STREQ(adapter.requests[0].meeting_password, "4321");
    EXPECT_EQ(adapter.requests[0].call_type, 0);

    adapter.boolResult = true;
    // The requests were not cleared since the refused try, so this join's request is at index 1.
    EXPECT_TRUE(mc->MyJoinMeeting());
    // The default name stands in for a missing last join name.
    EXPECT_FALSE(QString::fromUtf8(adapter.requests[1].nick_name).isEmpty());
    // The flag sits in the process-wide object, so it is put back instead of being left set for
    // whatever runs next.
    g.m_bInviteJoin = false;
}

TEST_F(ControllerTest, AnonymousLoginTimeOutStopsTheJoin)
{
    // Nobody logged in, no anonymous session: the login never answers.
    int logins = 0;
    // The callback counts the call and drops the result object without answering, so the
    // controller has to run out its wait.
    account.onAnonymous = [&](KoasAsynResultEvents*) { ++logins; };
    QString room = PublicRoom(), name = QStringLiteral("Eve");
    // The join returns 1 rather than -1 after the wait, and the failure reaches the user only
    // through the tip.
    EXPECT_EQ(mc->JoinMeeting(name, room, false, true, nullptr), 1);
    // One login attempt is made; the time-out does not start another.
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("加入会议失败")});
    EXPECT_EQ(CGlobal::Instance().m_iUserType, 1);
    // The net type names the cloud the login was meant for: 1 for this public number, 2 for a
    // private one. It stays set although the login never finished.
    EXPECT_EQ(CGlobal::Instance().m_iNetType, 1);
    EXPECT_TRUE(adapter.requests.empty());
}

// The check compares the cloud of the room or code with that of the sessions. If the logged-in
// user fits, the join runs as type 2. If only the anonymous session fits, the type becomes 1. When
// a logged-in user is on the other cloud, a notice asks first and the result is false.
TEST_F(ControllerTest, EnvironmentCheckChoosesTheSession)
{
    struct Case {
        const char* name;
        bool privateRoom;
        int userState, userCloud, anonState, anonCloud;
        bool shareCode, noNotice;
        bool result;
        int joinUserType;
        // The tag tells the mismatch apart: 17 and 18 for room numbers, 22 and 23 for share codes.
        // The lower one of each pair is a public user facing the private cloud.
        int noticeTag; // 0: none
    };
    const Case cases[] = {
        {"private user, private room", true, 2, 2, 0, 0, false, false, true, 2, 0},
        {"public user, public room", false, 2, 1, 0, 0, false, false, true, 2, 0},
        {"anonymous private, private room", true, 0, 0, 2, 2, false, false, true, 1, 0},
        {"anonymous public, public room", false, 0, 0, 2, 1, false, false, true, 1, 0},
        {"public user, private room", true, 2, 1, 2, 2, false, false, false, 1, 17},
        {"private user, public room", false, 2, 2, 2, 1, false, false, false, 1, 18},
        {"public user, private share code", true, 2, 1, 2, 2, true, false, false, 1, 22},
        {"private user, public share code", false, 2, 2, 2, 1, true, false, false, 1, 23},
        {"no notice for the start flow", true, 2, 1, 2, 2, false, true, true, 1, 0},
    };
    CGlobal& g = CGlobal::Instance();
    // Share codes from 900000 to 999999 count as private. So 912345 below falls in the private
    // cloud and 123456 in the public one.
    g.SetSignalSysCfgPrivateShareCodeJson(QStringLiteral(R"([{"f":900000,"t":999999}])"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSessions(c.userState, c.userCloud, c.anonState, c.anonCloud);
        g.m_iUserType = 0;
        // The box is shared between rows. It is hidden before each call, so that a visible box can
        // only come from this row.
        QDlgMessageBox* box = QDlgMessageBox::GetInstance(nullptr, false);
        box->hide();
        const QString code = c.shareCode ? (c.privateRoom ? QStringLiteral("912345") : QStringLiteral("123456"))
                                         : (c.privateRoom ? PrivateRoom() : PublicRoom());
        // With noNotice the mismatch is accepted silently: the last row returns true, shows no box
        // and still moves on to the anonymous type.
        EXPECT_EQ(mc->TestRoomNoOrShareCodeIsPrivateEnv(code, c.shareCode, c.noNotice), c.result);
        EXPECT_EQ(g.m_iUserType, c.joinUserType);
        if (c.noticeTag) {
            EXPECT_TRUE(box->isVisible());
            EXPECT_EQ(box->GetMsgType(), c.noticeTag);
            EXPECT_TRUE(MeetingControllerTestAccess::EnvSwitched(*mc));
        } else {
            EXPECT_FALSE(box->isVisible());
        }
    }
    QDlgMessageBox::GetInstance(nullptr, false)->hide();
}

TEST_F(ControllerTest, AnonymousLoginForTheMeetingsCloud)
{
    // The library answers from a thread of its own, a little later.
    int logins = 0;
    // Declared outside the callback, because destroying a std::thread that is still joinable ends
    // the program.
    std::thread library;
    account.onAnonymous = [&](KoasAsynResultEvents* c) {
        ++logins;
        library = std::thread([this, c] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // The session state is set before the answer is given, so that whoever handles the
            // answer already finds a private anonymous session.
            account.anonState = 2;
            account.anonCloudType = 2;
            FakeAccountLibrary::Answer(
                c, 200, R"({"response":{"resultCode":0,"customerId":"501","subscriberId":"7"}})");
        });
    };
    MeetingController::Surroundings longerWait = Surroundings();
    // The answer comes after about 20 ms. Five seconds leave ample room for a slow machine, so
    // this test cannot turn into the time-out case by chance.
    longerWait.anonymousLoginWaitMs = 5000;
    // The wait is part of the surroundings handed over at creation, so the controller has to be
    // built anew before the call.
    MakeController(std::move(longerWait));
    EXPECT_TRUE(mc->TestRoomNoOrShareCodeIsPrivateEnv(PrivateRoom(), false, false));
    // The thread uses the fixture's account object and must end before the test does. If no login
    // was started the thread is not joinable, and joining it would throw.
    if (library.joinable())
        library.join();
    EXPECT_EQ(logins, 1);
    // The environment counts as switched although no notice was shown: the login for the other
    // cloud is enough.
    EXPECT_TRUE(MeetingControllerTestAccess::EnvSwitched(*mc));
    EXPECT_EQ(CGlobal::Instance().m_iUserType, 1);
    EXPECT_EQ(CGlobal::Instance().m_iNetType, 2);
    EXPECT_TRUE(TipTexts().isEmpty());
}

// A public user and a private room would normally raise notice 17 and give false. Start type 1
// lets the same pair pass without a box.
TEST_F(ControllerTest, ChatApplicationStartSkipsTheEnvironmentCheck)
{
    CGlobal::m_startType = 1;
    SetSessions(2, 1, 0, 0);
    EXPECT_TRUE(mc->TestRoomNoOrShareCodeIsPrivateEnv(PrivateRoom(), false, false));
    EXPECT_FALSE(QDlgMessageBox::GetInstance(nullptr, false)->isVisible());
}

TEST_F(ControllerTest, NoticeAnswersContinueCleanUpOrSwitchAccount)
{
    struct Case {
        // The same end type means different things per tag. For 17, 0 switches the account, 1
        // joins and 2 cleans up; for 18, 0 already joins and both other endings clean up.
        int tag, endType;
        const char* expect; // "join", "share", "cleanup", "switch:<id>", "nothing"
    };
    const Case cases[] = {
        {17, 0, "switch:65557"}, {17, 1, "join"},    {17, 2, "cleanup"},  {18, 0, "join"},
        {18, 1, "cleanup"},      {18, 2, "cleanup"}, {19, 0, "switch:65557"}, {19, 1, "cleanup"},
        {20, 0, "nothing"},      {20, 1, "cleanup"}, {21, 0, "switch:65559"}, {21, 1, "cleanup"},
        {22, 0, "switch:65558"}, {22, 1, "share"},   {22, 2, "cleanup"},  {23, 0, "share"},
        {23, 1, "cleanup"},      {23, 2, "cleanup"}, {16, 0, "nothing"},  {24, 1, "nothing"},
    };
    CGlobal::Instance().SetSignalSysCfgPrivateShareCodeJson(QStringLiteral(R"([{"f":900000,"t":999999}])"));
    // Without the user information the logged-in user's join would be refused before any notice
    // came up.
    signal->m_bUserInfoReceived = true;
    QSignalSpy ui(QGlobalData::Instance(), &QGlobalData::sigAppUIMsg);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << " end " << c.endType);
        // The configuration fetched by an earlier answer carries the cloud's
        // own ranges: put the test's back once its store is done.
        komeeting_test::WaitForSysConfigStore();
        // The private room number 912345678 lies within this range. The setup join below needs
        // that to end in notice 17.
        CGlobal::Instance().SetSignalSysCfgPrivateRoomRangeJson(QStringLiteral(R"([{"f":900000000,"t":999999999}])"));
        // A public-cloud user joins a private room: the notice waits for its answer.
        SetSessions(2, 1, 2, 2);
        QString room = PrivateRoom(), name = QStringLiteral("Fay");
        // The code is stored before the notice is answered. The rows expecting "share" send just
        // this code, although the join itself was made by room number.
        mc->SetShareCodeParam(QStringLiteral("912345"), false);
        EXPECT_EQ(mc->JoinMeeting(name, room, false, true, nullptr), 1);
        // The setup raises notice 17 in every row, whatever tag the row then answers. The emitted
        // tag selects the outcome, not the box on screen.
        EXPECT_EQ(QDlgMessageBox::GetInstance(nullptr, false)->GetMsgType(), 17);
        // Records are cleared after the setup join, so that only the effects of the answer are
        // counted.
        adapter.requests.clear();
        adapter.sharedRequests.clear();
        ui.clear();
        // Set before the answer to tell two quiet outcomes apart: a clean-up resets it, while
        // "nothing" leaves it true.
        CGlobal::Instance().m_bInviteJoin = true;
        // The signal carries the end type first and the tag second, the reverse of the order in
        // the table.
        emit QGlobalData::Instance()->sigEndDlgMessage(c.endType, c.tag);
        const std::string expect = c.expect;
        if (expect == "join") {
            EXPECT_EQ(adapter.requests.size(), 1u);
        } else if (expect == "share") {
            EXPECT_TRUE(adapter.requests.empty());
            ASSERT_EQ(adapter.sharedRequests.size(), 1u);
            EXPECT_STREQ(adapter.sharedRequests[0].share_code, "912345");
            EXPECT_TRUE(QGlobalData::Instance()->m_bShareCodeSharing);
            EXPECT_EQ(EnterMeetingManager::GetInstance().GetEnterMeetingType(),
                      EnterMeetingManager::ENTER_SHARE_CODE);
        } else if (expect == "cleanup") {
            EXPECT_TRUE(adapter.requests.empty());
            EXPECT_FALSE(CGlobal::Instance().m_bInviteJoin);
        } else if (expect.rfind("switch:", 0) == 0) {
            ASSERT_EQ(ui.count(), 1);
            // The prefix "switch:" is 7 characters long, so for "switch:65557" the conversion
            // starts at the digits and yields 65557.
            EXPECT_EQ(ui[0][0].toInt(), std::atoi(expect.c_str() + 7));
            EXPECT_TRUE(adapter.requests.empty());
        } else {
            EXPECT_TRUE(adapter.requests.empty());
            EXPECT_EQ(ui.count(), 0);
            EXPECT_TRUE(CGlobal::Instance().m_bInviteJoin);
        }
        CGlobal::Instance().m_bInviteJoin = false;
    }
}

// The tip appears only because the adapter refuses. Its text then depends on the clock: from 15
// minutes (900 s) before the start until the end it speaks of a failed join, outside that span of
// a meeting not under way. So 1000 s ahead is too early, while 840 s is inside.
TEST_F(ControllerTest, ScheduledMeetingRefusalTipDependsOnTheTime)
{
    struct Case {
        const char* name;
        int startFromNowS, endFromNowS;
        QString tip;
    };
    const Case cases[] = {
        {"after its end", -7200, -60, QStringLiteral("会议未开始，请与会议发起人确认")},
        {"more than 15 minutes before its start", 1000, 4000, QStringLiteral("会议未开始，请与会议发起人确认")},
        {"within its time", -60, 3600, QStringLiteral("加入会议失败，请与会议发起人确认")},
        {"14 minutes before its start", 840, 4000, QStringLiteral("加入会议失败，请与会议发起人确认")},
    };
    adapter.boolResult = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TipHook::Clear();
        QDateTime now = QDateTime::currentDateTime();
        // Both times come from one reading of the clock. The rows lie at least 60 s from a limit,
        // so a slow run does not move them across it.
        QDateTime start = now.addSecs(c.startFromNowS), end = now.addSecs(c.endFromNowS);
        QString room = PublicRoom(), pwd = QStringLiteral("1234");
        // The end time comes before the start time in the arguments; both have the same type, so
        // the compiler would not notice a swap.
        mc->EnterScheduleMeeting(end, start, room, pwd, 77, nullptr);
        EXPECT_EQ(TipTexts(), QStringList{c.tip});
        // The appointment and its id are kept even though the request was refused.
        EXPECT_TRUE(mc->IsAppointMeeting());
        EXPECT_EQ(mc->GetAppointID(), 77);
    }
    adapter.boolResult = true;
    adapter.requests.clear();
    TipHook::Clear();
    QDateTime start = QDateTime::currentDateTime(), end = start.addSecs(3600);
    QString room = PublicRoom(), pwd = QStringLiteral("1234");
    mc->EnterScheduleMeeting(end, start, room, pwd, 77, nullptr);
    ASSERT_EQ(adapter.requests.size(), 1u);
    EXPECT_STREQ(adapter.requests[0].meeting_password, "1234");
    EXPECT_STREQ(adapter.requests[0].meeting_id, "123456789");
    EXPECT_TRUE(TipTexts().isEmpty());
}

// The first row breaks both rules and must report only the name. An empty password is allowed and
// means none; otherwise the length has to be 4 to 6, which the rows probe at 3, 4, 5, 6 and 7.
TEST_F(ControllerTest, StartMeetingChecksNameBeforePassword)
{
    struct Case {
        QString name, pwd;
        QString tip; // empty: sent
    };
    const QString badPwd = QStringLiteral("请设置4～6位数字密码!");
    const Case cases[] = {
        {"", "1", QStringLiteral("请设置入会名称")},
        {"Gus", "", ""},
        {"Gus", "1", badPwd},
        {"Gus", "123", badPwd},
        {"Gus", "1234", ""},
        {"Gus", "12345", ""},
        {"Gus", "123456", ""},
        {"Gus", "1234567", badPwd},
    };
    SetSessions(0, 0, 2, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE((c.name + "/" + c.pwd).toStdString());
        TipHook::Clear();
        adapter.requests.clear();
        QString name = c.name, pwd = c.pwd;
        mc->StartMeeting(name, pwd, 0, nullptr, false, false);
        if (c.tip.isEmpty()) {
            EXPECT_EQ(adapter.requests.size(), 1u);
            EXPECT_TRUE(TipTexts().isEmpty());
        } else {
            EXPECT_EQ(TipTexts(), QStringList{c.tip});
            EXPECT_TRUE(adapter.requests.empty());
        }
    }
    // None of these refusals may end the application, since this is not a chat-application start.
    EXPECT_EQ(appExits, 0);
}

TEST_F(ControllerTest, SponsorRequestsPerCase)
{
    CGlobal& g = CGlobal::Instance();
    // The instant and scheduled rows expect 1, 1, 0, 0 for mute, reminder, direct sharing and mute
    // removal, matching these four settings. The chat-application row expects the opposite in all
    // four, so its values cannot have come from here.
    g.m_iEnterMeetingMode = 1;
    g.m_bOpenMeetingTips = true;
    g.m_iOpenAllShareDesktop = 0;
    g.m_bOpenAllowCancelMute = false;
    SetSessions(0, 0, 2, 1);

    struct Golden {
        const char* name;
        int launch, appoint, joinMute, remind, shareDirectly, removeAudioMute, scope;
        // A null nick means that the name is not fixed by the test and only has to be non-empty.
        const char* nick;
        const char* pwd;
    };
    // Instant meeting from the start page.
    {
        QString name = QStringLiteral("Hal"), pwd = QStringLiteral("2468");
        mc->StartMeeting(name, pwd, 1, nullptr, true, false);
    }
    // Chat-application start: its own parameters, fixed options.
    CGlobal::m_startType = 1;
    g.m_kochatMicOn = 1;
    g.m_iKochatCameraOn = 0;
    g.m_iKochatMeetingScope = 2;
    {
        QString name = QStringLiteral("Ivy"), pwd;
        // Two scopes are in play: the request carries the argument 3, while the controller keeps
        // the chat application's own 2.
        mc->StartMeeting(name, pwd, 3, nullptr, false, true);
        EXPECT_TRUE(mc->GetJoinMicOn());
        EXPECT_FALSE(mc->GetJoinCameraOn());
        EXPECT_EQ(MeetingControllerTestAccess::MeetingScope(*mc), 2);
    }
    CGlobal::m_startType = 0;
    // Scheduled meeting, muted on entry.
    {
        QString pwd = QStringLiteral("1357"), room = QStringLiteral("555000222");
        // The 4 is the meeting scope and the 1 after the room number means muted on entry, so the
        // microphone is off afterwards.
        mc->StartScheduleMeeting(pwd, 42, std::string(), 4, room, 1, nullptr);
        EXPECT_FALSE(mc->GetJoinMicOn());
    }
    const Golden golden[] = {
        {"instant", 0, 0, 1, 1, 0, 0, 1, "Hal", "2468"},
        {"chat application", 0, 0, 2, 0, 1, 1, 3, "Ivy", ""},
        {"scheduled", 1, 42, 1, 1, 0, 0, 4, nullptr, "1357"},
    };
    // The requests of the three starts pile up without clearing, so the golden rows must stay in
    // the order of the calls above.
    ASSERT_EQ(adapter.requests.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(golden[i].name);
        const MTGRequestParam& r = adapter.requests[i];
        EXPECT_EQ(r.join_type, 1);
        EXPECT_EQ(r.launch_type, golden[i].launch);
        EXPECT_EQ(r.appoint_id, golden[i].appoint);
        EXPECT_EQ(r.meeting_type, 0);
        EXPECT_EQ(r.call_type, 0);
        EXPECT_EQ(r.join_meeting_mute, golden[i].joinMute);
        EXPECT_EQ(r.join_leave_remind, golden[i].remind);
        EXPECT_EQ(r.share_screen_directly, golden[i].shareDirectly);
        EXPECT_EQ(r.remove_audio_mute, golden[i].removeAudioMute);
        EXPECT_EQ(r.meeting_scope, golden[i].scope);
        if (golden[i].nick)
            EXPECT_STREQ(r.nick_name, golden[i].nick);
        else
            EXPECT_STRNE(r.nick_name, "");
        EXPECT_STREQ(r.meeting_password, golden[i].pwd);
    }
    EXPECT_EQ(EnterMeetingManager::GetInstance().GetEnterMeetingType(), EnterMeetingManager::ENTER_START);
}

// The exit counter runs through the whole test. It stays 0 after the first refusal and reaches 1
// only after the second, which differs in the start type.
TEST_F(ControllerTest, RefusedStartEndsAChatApplicationStartOnly)
{
    SetSessions(0, 0, 2, 1);
    adapter.boolResult = false;
    QString name = QStringLiteral("Jo"), pwd;
    mc->StartMeeting(name, pwd, 0, nullptr, false, false);
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("发起请求信令失败")});
    EXPECT_EQ(appExits, 0);

    CGlobal::m_startType = 1;
    mc->StartMeeting(name, pwd, 0, nullptr, false, false);
    EXPECT_EQ(appExits, 1);

    TipHook::Clear();
    CGlobal::m_startType = 0;
    QString room = QStringLiteral("555000333");
    mc->StartScheduleMeeting(pwd, 1, std::string(), 0, room, 0, nullptr);
    // A refused scheduled start has its own tip, worded differently from that of an instant start.
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("发起会议信令请求失败")});
    EXPECT_TRUE(mc->GetJoinMicOn());
}

TEST_F(ControllerTest, MeetingStillRunningAnswers)
{
    CGlobal& g = CGlobal::Instance();
    g.m_iEnterMeetingMode = 2;
    g.m_bOpenMeetingTips = false;
    g.m_iOpenAllShareDesktop = 1;
    g.m_bOpenAllowCancelMute = true;
    SetSessions(0, 0, 2, 1);
    QString name = QStringLiteral("Kim"), pwd = QStringLiteral("9999");
    // This start leaves its name, password and scope in the controller. The answers below have
    // only the meeting's id and theme, so everything else must come from here.
    mc->StartMeeting(name, pwd, 3, nullptr, false, false);
    adapter.requests.clear();

    struct Case {
        const char* name;
        // The result is the code the dialog closes with: 101 starts a new meeting with join type
        // 2, 102 goes back to the running one with join type 3, and 0 sends nothing.
        int result;
        int requests;
        int joinType;
    };
    const Case cases[] = {
        {"start anew", 101, 1, 2},
        {"return to it", 102, 1, 3},
        {"cancel", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        adapter.requests.clear();
        QSignalSpy answer(QGlobalData::Instance(), &QGlobalData::sigReturnMeetingExist);
        // The answerer must exist before the call, because the call does not return until the
        // modal dialog has been closed.
        ModalAnswerer user("ConfirmWidget3", c.result);
        QString id = QStringLiteral("555000111"), theme = QStringLiteral("Weekly");
        mc->OnMeetingAlreadyExist(id, theme);
        ASSERT_EQ(answer.count(), 1);
        EXPECT_EQ(answer[0][0].toInt(), c.result);
        ASSERT_EQ(int(adapter.requests.size()), c.requests);
        if (c.requests) {
            const MTGRequestParam& r = adapter.requests[0];
            EXPECT_EQ(r.join_type, c.joinType);
            EXPECT_STREQ(r.nick_name, "Kim");
        }
        if (c.result == 101) {
            const MTGRequestParam& r = adapter.requests[0];
            // Scope 3 and password 9999 are those of the first start, the mute value 2 follows the
            // enter mode set above, and the title is the theme just passed in.
            EXPECT_EQ(r.meeting_scope, 3);
            EXPECT_STREQ(r.meeting_password, "9999");
            EXPECT_EQ(r.launch_type, 0);
            EXPECT_EQ(r.appoint_id, 0);
            EXPECT_EQ(r.join_meeting_mute, 2);
            EXPECT_STREQ(r.title, "Weekly");
        }
        if (c.result == 102) {
            // No stored switches: camera open, microphone closed.
            EXPECT_FALSE(mc->GetJoinMicOn());
            EXPECT_TRUE(mc->GetJoinCameraOn());
            EXPECT_TRUE(g.m_bCurKeepMute);
            EXPECT_FALSE(g.m_bCurKeepCameraOff);
            // Going back to the running meeting sends no password, unlike starting anew, which
            // repeats the stored one.
            EXPECT_STREQ(adapter.requests[0].meeting_password, "");
        }
    }
}

TEST_F(ControllerTest, PasswordPromptAnswers)
{
    SetSessions(0, 0, 2, 2);
    QString room = PrivateRoom(), name = QStringLiteral("Lee");
    // The prompt can only complete a join already under way: the resent request takes its meeting
    // number from this one.
    ASSERT_EQ(mc->JoinMeeting(name, room, false, true, nullptr), 0);
    adapter.requests.clear();

    // The prompt fills in the password and returns true for confirmed; false means the user
    // cancelled.
    mc->SetPasswordPrompt([](QString& pwd) {
        pwd = QStringLiteral("8642");
        return true;
    });
    QSignalSpy pwdChanged(SDKSignal::GetInstance(), &SDKSignal::sigChangeMeetingPwd);
    mc->OnSignalNeedpwd(0, 0);
    ASSERT_EQ(adapter.requests.size(), 1u);
    EXPECT_STREQ(adapter.requests[0].meeting_password, "8642");
    EXPECT_STREQ(adapter.requests[0].meeting_id, "912345678");
    // The accepted password is kept in two places, the global object and the signal object, and
    // both have to agree.
    EXPECT_EQ(CGlobal::Instance().m_qstrRoomPwd, QStringLiteral("8642"));
    EXPECT_EQ(signal->GetMeetingPwd(), "8642");

    // Cancelled: the request is left and the invitation forgotten.
    mc->SetPasswordPrompt([](QString&) { return false; });
    CGlobal::Instance().m_bInviteJoin = true;
    // Compared as a difference, so that leaves made earlier in the test do not matter.
    const int leavesBefore = adapter.leaves;
    mc->OnSignalNeedpwd(0, 0);
    EXPECT_EQ(adapter.leaves, leavesBefore + 1);
    EXPECT_FALSE(CGlobal::Instance().m_bInviteJoin);
}

TEST_F(ControllerTest, PasswordPromptIsTheMeetingPasswordDialogOverTheGreyedMainWindow)
{
    // Both calls go into one list, so the test can check their order as well as their number.
    struct RecordingGray : GrayProvider {
        QStringList calls;
        void mainUiGrayWindow() override { calls << QStringLiteral("grey"); }
        void mainUiDisableGrayWindow() override { calls << QStringLiteral("clear"); }
    } gray;
    CGlobal::Instance().m_pGrayProvider = &gray;
    SetSessions(0, 0, 2, 2);
    QString room = PrivateRoom(), name = QStringLiteral("Lee");
    ASSERT_EQ(mc->JoinMeeting(name, room, false, true, nullptr), 0);
    adapter.requests.clear();
    // With no prompt set, the controller falls back to its own password dialog.
    mc->SetPasswordPrompt(nullptr);

    bool sawGrey = false;
    // Queued before the call, because OnSignalNeedpwd blocks while the dialog is open. The
    // dialog's own event loop then runs this function, which finds the dialog as the active modal
    // widget.
    QTimer::singleShot(0, [&] {
        auto* prompt = qobject_cast<MainUIMeetingJoinPasswordDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(prompt, nullptr);
        // Taken while the dialog is still open: "grey" must be there already and "clear" not yet.
        sawGrey = gray.calls == QStringList{QStringLiteral("grey")};
        prompt->findChild<QLineEdit*>(QStringLiteral("lePassword"))->setText(QStringLiteral("2468"));
        prompt->findChild<QPushButton*>(QStringLiteral("pbConfirm"))->click();
    });
    mc->OnSignalNeedpwd(0, 0);
    EXPECT_TRUE(sawGrey) << "the main window is grey while the prompt is up";
    EXPECT_EQ(gray.calls, (QStringList{QStringLiteral("grey"), QStringLiteral("clear")}));
    ASSERT_EQ(adapter.requests.size(), 1u);
    EXPECT_STREQ(adapter.requests[0].meeting_password, "2468");
    // The provider is a local object of this test, so the global pointer must be cleared before it
    // goes out of scope.
    CGlobal::Instance().m_pGrayProvider = nullptr;
}

// Here the microphone is on and the camera off without being passed in. An accepted request leaves
// the application running; a refused one ends it, as there is no main page to return to in the
// checks of this start type.
TEST_F(ControllerTest, EnterMeetingForAChatApplicationStart)
{
    CGlobal::m_startType = 1;
    mc->EnterMeeting("555000444", "Max", "1111");
    ASSERT_EQ(adapter.requests.size(), 1u);
    EXPECT_STREQ(adapter.requests[0].meeting_id, "555000444");
    EXPECT_STREQ(adapter.requests[0].meeting_password, "1111");
    EXPECT_TRUE(mc->GetJoinMicOn());
    EXPECT_FALSE(CGlobal::Instance().m_bCurKeepMute);
    EXPECT_TRUE(CGlobal::Instance().m_bCurKeepCameraOff);
    EXPECT_EQ(appExits, 0);

    adapter.boolResult = false;
    mc->EnterMeeting("555000444", "Max", "1111");
    EXPECT_EQ(appExits, 1);
}

#include "controller_flows_test.moc"
