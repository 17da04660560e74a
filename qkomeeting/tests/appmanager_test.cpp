// The application manager's invitations, raise requests, companion starts,
// device lists, meeting end and the rest of its message switch, through the
// real middle layer, the stand-in engine and the local cloud.
#include "appmeetingcontrol.h"
#include "ckosignallistener.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "testenv.h"
#include "tiphook.h"
#include "velmoraappmanager.h"
#include "mainuidlg.h"
#include "mainuimeetingjoinwgt.h"
#include "mainuimeetingwgt.h"

#include "../../KoMeetingSvc/src/ipchelper.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/datamanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <wire/cloudhttp.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMutex>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// What the manager asked of the meeting controller.
class RecordingControl : public AppMeetingControl {
public:
    struct Join {
        QByteArray meetingId, nickName, pwd;
    };
    void EnterMeeting(const QByteArray& meetingId, const QByteArray& nickName, const QByteArray& pwd) override
    {
        joins.push_back({meetingId, nickName, pwd});
    }
    void StartMeeting(const QString& nickName, const QString& pwd, int scope, QWidget*, bool, bool) override
    {
        // Keeps the name, the password and the scope as decimal text; the widget and the two
        // switches are not recorded.
        starts.push_back(QStringList{nickName, pwd, QString::number(scope)});
    }
    void SetLogoutAfterMeeting(bool logout) override { logoutAfter.push_back(logout); }
    void RunDetachedTask() override { ++detachedTasks; }
    // The test sets this text in advance, as if the open room had a notice to give when it closes.
    QString RoomExitNotice() const override { return exitNotice; }

    std::vector<Join> joins;
    std::vector<QStringList> starts;
    std::vector<bool> logoutAfter;
    int detachedTasks = 0;
    QString exitNotice;
};

// Every log line of this process while it lives; an earlier test's lines
// (a companion login it made) are not this one's.
class LogCapture {
public:
    // The old lines are dropped before the handler is installed, so a count begins with the lines
    // of this test. The state is static because a Qt message handler is a plain function without
    // an object.
    LogCapture()
    {
        Clear();
        s_previous = qInstallMessageHandler(&Handler);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    static int Count(const QString& part)
    {
        QMutexLocker lock(&s_mutex);
        int n = 0;
        // Counts lines and not occurrences: a line that holds the text twice adds one.
        for (const QString& line : s_lines)
            n += line.contains(part) ? 1 : 0;
        return n;
    }
    static void Clear()
    {
        QMutexLocker lock(&s_mutex);
        s_lines.clear();
    }

private:
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        {
            // The lock covers only the append. Messages can come from several threads, and a
            // previous handler that logged something itself would block on this mutex if it were
            // still held.
            QMutexLocker lock(&s_mutex);
            s_lines.push_back(text);
        }
        // Passes the line on, so the capture does not swallow the output of the test run.
        if (s_previous)
            s_previous(type, context, text);
    }
    static QtMessageHandler s_previous;
    static QMutex s_mutex;
    static QStringList s_lines;
};
QtMessageHandler LogCapture::s_previous = nullptr;
QMutex LogCapture::s_mutex;
QStringList LogCapture::s_lines;

// Answers the next modal box of the given object name with its OK button.
class ModalAnswerer {
public:
    // A modal box runs its own event loop and keeps the code that opened it from returning. The
    // timer still fires inside that loop, so the answerer must exist before the box is opened.
    explicit ModalAnswerer(const QString& objectName, const QString& buttonName = QStringLiteral("pbOk"))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, objectName, buttonName] {
            QWidget* modal = QApplication::activeModalWidget();
            // A modal box with another object name is left alone, so its text cannot pass for that
            // of the expected one.
            if (!modal || modal->objectName() != objectName)
                return;
            auto* button = modal->findChild<QAbstractButton*>(buttonName);
            if (!button)
                return;
            // The texts are taken before the click, because the click closes the box.
            texts.push_back(VisibleTexts(modal));
            button->click();
        });
        m_timer.start(5);
    }
    static QString VisibleTexts(QWidget* widget)
    {
        // Labels come first, then buttons, joined with a bar. The children's own visibility is not
        // looked at, so callers search for a part of the result and do not compare all of it.
        QStringList all;
        for (QLabel* label : widget->findChildren<QLabel*>())
            all << label->text();
        for (QAbstractButton* button : widget->findChildren<QAbstractButton*>())
            all << button->text();
        return all.join(QLatin1Char('|'));
    }
    QStringList texts;

private:
    QTimer m_timer;
};

// The shared message box's visible texts ("" while hidden).
QString SharedBoxText()
{
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(nullptr, true);
    // The box is shared and keeps its last texts after hiding; the empty result stops an old text
    // from counting as a new notice.
    return box->isVisible() ? ModalAnswerer::VisibleTexts(box) : QString();
}

void HideSharedBox()
{
    QDlgMessageBox::GetInstance(nullptr, true)->hide();
}

// Posts a middle-layer message from another thread, as the helpers do, and
// waits for the UI thread to have handled it.
void PostFromMiddleLayer(int msg, uintptr_t wParam = 0, uintptr_t lParam = 0)
{
    CKoSignalListener* listener = CKoSignalListener::GetInstance();
    int seen = 0;
    // Connected before the thread starts, so the message cannot pass uncounted. Other messages may
    // arrive meanwhile and are ignored.
    QMetaObject::Connection c = QObject::connect(listener, &CKoSignalListener::PostMsg, [&](KoMsgPayload p) {
        if (p.msg() == msg)
            ++seen;
    });
    std::thread sender([&] { listener->Listener()->PostMsg(msg, wParam, lParam); });
    // The sender is finished here, but the message may still be waiting in the UI thread's queue,
    // hence the wait that follows.
    sender.join();
    EXPECT_TRUE(SpinUntil([&] { return seen > 0; })) << msg;
    // The lambda refers to local variables of this call and must not run after the return.
    QObject::disconnect(c);
}

// Gives each test a fresh manager with a recording controller in place of the real one, so joins
// and starts are noted and no room is opened. Tests that need account requests start the local
// cloud themselves.
class AppManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGlobal::Instance();
        // Start type, invitation flag, meeting id and password are process-wide and survive the
        // manager, so a value left by one test would steer the next.
        CGlobal::m_startType = 0;
        CGlobal::Instance().m_bInviteJoin = false;
        VelmoraAppManager::s_bHandleUpgrade = false;
        VelmoraAppManager::s_qstrMeetingID.clear();
        VelmoraAppManager::s_qstrMeetingPwd.clear();
        TipHook::Clear();
        HideSharedBox();
        manager = std::make_unique<VelmoraAppManager>();
        manager->SetMeetingControl(&control);
    }
    void TearDown() override
    {
        HideSharedBox();
        // Read before the manager is destroyed, since the wait at the end needs to know whether a
        // start-up window had begun its login.
        const bool started = manager->GetStartupWindow() != nullptr;
        // Gone first, so that a late login answer opens no box.
        manager.reset();
        // The start-up's login and its configuration fetch go to the suite's
        // cloud: on a loaded machine they were still in flight after the
        // usual 5 s.
        EXPECT_TRUE(SettleAccountClient(started, 20000));
        CGlobal::m_startType = 0;
    }
    void StartCloud()
    {
        script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(script->ok());
    }

    // Members are built in this order and destroyed in reverse: the temporary home stands before
    // the client fixture, and the controller outlives the manager that points to it.
    km::test::TempHome home;
    ClientFixture client;
    LogCapture log;
    RecordingControl control;
    std::unique_ptr<VelmoraAppManager> manager;
    std::unique_ptr<localcloud::LocalCloudScript> script;
};

// ---- invitations and companion starts --------------------------------------

TEST_F(AppManagerTest, InvitationWaitsForTheUpgradeAnswerAndAValidUserThenJoinsOnce)
{
    StartCloud();
    manager->velmoraInitialize();
    // The join takes id and password from these statics; the arguments of OnInvite below differ on
    // purpose, to show that they are not used. The password has characters beyond ASCII to check
    // its UTF-8 form.
    VelmoraAppManager::s_qstrMeetingID = QStringLiteral("4711 0815");
    VelmoraAppManager::s_qstrMeetingPwd = QStringLiteral("pä=+ss");

    // Nobody logged in and the upgrade check unanswered: it waits.
    manager->OnInvite(QStringLiteral("ignored"), QStringLiteral("ignored-pwd"));
    EXPECT_TRUE(CGlobal::Instance().m_bInviteJoin);
    EXPECT_TRUE(manager->IsInviteWaiting());
    EXPECT_TRUE(control.joins.empty());
    EXPECT_EQ(manager->GetCurrentWindow(), manager->GetStartupWindow());

    // An anonymous session: still waiting for the upgrade answer.
    ASSERT_TRUE(CKoAccountHelper::GetInstance().LoginAnonymousIfNeed(0));
    // Calls the timer's slot by hand, so the test need not wait for the interval and knows exactly
    // when the conditions are examined.
    manager->slotTimerInviteJoinMeeting();
    EXPECT_TRUE(manager->IsInviteWaiting());
    EXPECT_TRUE(control.joins.empty());

    VelmoraAppManager::s_bHandleUpgrade = true;
    manager->slotTimerInviteJoinMeeting();
    // Both conditions hold now, a valid user and an answered upgrade check, so the waiting ends
    // together with the single join.
    EXPECT_FALSE(manager->IsInviteWaiting());
    ASSERT_EQ(control.joins.size(), 1u);
    // The space inside the id is passed on unchanged.
    EXPECT_EQ(control.joins[0].meetingId, QByteArray("4711 0815"));
    EXPECT_EQ(control.joins[0].pwd, QStringLiteral("pä=+ss").toUtf8());
    EXPECT_EQ(control.joins[0].nickName, QStringLiteral("电脑用户").toUtf8()) << "no last join name";
    EXPECT_EQ(LogCapture::Count(QStringLiteral("ignored-pwd")), 0) << "the password argument is never logged";
}

TEST_F(AppManagerTest, LastJoinNameIsTheJoinName)
{
    StartCloud();
    ASSERT_TRUE(CKoAccountHelper::GetInstance().LoginAnonymousIfNeed(0));
    // The session and the upgrade answer are both there before the invitation comes, so OnInvite
    // joins at once without the timer.
    VelmoraAppManager::s_bHandleUpgrade = true;
    VelmoraAppManager::s_qstrMeetingID = QStringLiteral("123");
    QGlobalFunc::SaveLastJoinName(QStringLiteral("小明"));
    manager->OnInvite(QStringLiteral("123"), QString());
    ASSERT_EQ(control.joins.size(), 1u);
    EXPECT_EQ(control.joins[0].nickName, QStringLiteral("小明").toUtf8());
}

TEST_F(AppManagerTest, InMeetingInvitationsAndCompanionStartsAreRefused)
{
    StartCloud();
    manager->velmoraInitialize();
    manager->OnMeetingStarted();
    ASSERT_TRUE(manager->IsInMeeting());
    EXPECT_FALSE(manager->GetStartupWindow()->isVisible());
    EXPECT_FALSE(manager->GetMainWindow()->isVisible());
    CGlobal& global = CGlobal::Instance();
    global.m_qstrThirdPlatformID = QStringLiteral("wework");
    global.m_qstrThirdUserID = QStringLiteral("u-1");
    global.m_qstrCompanyCode = QStringLiteral("c-9");
    // Marks the place in the cloud's request log, so the later search sees only what this test
    // sends from here on.
    const long long since = script->lastSeq();

    manager->OnInvite(QStringLiteral("4711"), QString());
    EXPECT_TRUE(SharedBoxText().contains(QStringLiteral("已在会议中，不能加入其它会议或重复进会！")));
    // A refused invitation must leave no trace, or the manager would join as soon as the meeting
    // is over.
    EXPECT_FALSE(global.m_bInviteJoin);
    EXPECT_FALSE(manager->IsInviteWaiting());
    HideSharedBox();

    manager->slotLCStartApp();
    EXPECT_TRUE(SharedBoxText().contains(QStringLiteral("已在会议中")));
    // The refusal comes before any login attempt, not merely before its result.
    EXPECT_EQ(LogCapture::Count(QStringLiteral("[ACC]LoginWithThirdBind")), 0);

    // Out of the meeting the companion start logs in with the kept ids and
    // the one-time ticket its platform got for that user (as the companion
    // link's sign brings it).
    Json::Value ask, ticket;
    ask["third_platform"] = "wework";
    ask["third_user_id"] = "u-1";
    ASSERT_EQ(localcloud::PostJson("/account/thirdTicket", ask, ticket, 10000,
                                   localcloud::BearerHeader(script->serviceKey("third:wework"))),
              200);
    global.m_qstrThirdSign = QString::fromStdString(ticket["response"].get("ticket", "").asString());
    ASSERT_FALSE(global.m_qstrThirdSign.isEmpty()) << localcloud::ToJsonText(ticket);
    bool signedIn = false;
    // Connected before the start, since the answer could otherwise arrive unseen. The flag stays
    // set once the success message was there, whatever messages follow it.
    const QMetaObject::Connection seen = QObject::connect(
        CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg,
        [&signedIn](KoMsgPayload p) { signedIn = signedIn || p.msg() == WM_LOGIN_THIRD_SUCCESS; });
    manager->OnMeetingEnded(65561, QString());
    // The same call as before; only the end of the meeting makes the difference.
    manager->slotLCStartApp();
    ASSERT_TRUE(SpinUntil([&] { return !script->requests("/account/thirdBind", since).empty(); }));
    // The sign-in succeeds: no failure box is left waiting for an answer.
    EXPECT_TRUE(SpinUntil([&] { return signedIn; })) << "the companion start did not sign in";
    QObject::disconnect(seen);
    // The first thirdBind request after the mark carries the ids as they were kept during the
    // meeting.
    const Json::Value body = script->requests("/account/thirdBind", since).front()["body"];
    EXPECT_EQ(body["third_platform"].asString(), "wework");
    EXPECT_EQ(body["third_user_id"].asString(), "u-1");
    EXPECT_EQ(body["company_code"].asString(), "c-9");
}

TEST_F(AppManagerTest, RaiseBringsTheRightWindow)
{
    manager->velmoraInitialize();
    QWidget* start = manager->GetStartupWindow();
    QWidget* main = manager->GetMainWindow();

    // Logged out: the start-up window.
    start->hide();
    manager->OnRaiseApp();
    EXPECT_TRUE(start->isVisible());
    EXPECT_FALSE(start->isMinimized());
    EXPECT_FALSE(main->isVisible());

    // In a meeting without a room window nothing comes up.
    manager->OnMeetingStarted();
    // The meeting flag is set but no room is registered. Bringing up another window would put it
    // in front of a running meeting.
    manager->OnRaiseApp();
    EXPECT_FALSE(start->isVisible());
    EXPECT_FALSE(main->isVisible());

    // With the room registered, the room.
    QWidget room;
    // Any widget will do as the room here, as the manager only has to show and raise it.
    manager->SetMeetingRoomWidget(&room);
    manager->OnRaiseApp();
    EXPECT_TRUE(room.isVisible());
    EXPECT_FALSE(room.isMinimized());
    EXPECT_FALSE(start->isVisible());
}

// ---- window changes --------------------------------------------------------

TEST_F(AppManagerTest, WindowChangesClearTheMeetingFlag)
{
    manager->velmoraInitialize();
    QWidget* start = manager->GetStartupWindow();
    QWidget* main = manager->GetMainWindow();
    struct Case {
        int message;
        bool startShown, mainShown;
    };
    // 65550 leads to the main window and 65539 to the start-up window. 4711 stands for a code the
    // manager has no window for.
    const Case cases[] = {{65550, false, true}, {65539, true, false}, {4711, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Starting a meeting hides both windows and sets the flag, so every case begins from the
        // same state.
        manager->OnMeetingStarted();
        // An unknown code changes no window, so the start-up window shown here simply stays; the
        // meeting flag is cleared all the same.
        if (c.message == 4711)
            start->show();
        manager->on_dialogManage(c.message);
        EXPECT_FALSE(manager->IsInMeeting());
        EXPECT_EQ(start->isVisible(), c.startShown);
        EXPECT_EQ(main->isVisible(), c.mainShown);
    }
    EXPECT_EQ(manager->GetCurrentWindow(), start);

    // While the room is open a window change leaves the meeting running, so
    // an invitation is still refused.
    QWidget room;
    manager->SetMeetingRoomWidget(&room);
    manager->OnMeetingStarted();
    // The same code cleared the flag in the first case. With a room registered the flag has to
    // stay.
    manager->on_dialogManage(65550);
    EXPECT_TRUE(manager->IsInMeeting());
    manager->OnInvite(QStringLiteral("4711"), QString());
    EXPECT_TRUE(SharedBoxText().contains(QStringLiteral("已在会议中")));
    EXPECT_FALSE(CGlobal::Instance().m_bInviteJoin);
}

// ---- device lists ----------------------------------------------------------

class AppDeviceTest : public AppManagerTest {
protected:
    // Points the engine at a device table of this test's own, so the numbers of microphones,
    // speakers and cameras do not depend on the machine. The variable and the file come before the
    // base set-up, which creates the manager.
    void SetUp() override
    {
        m_table = QString::fromStdString(m_dir.path()) + QStringLiteral("/devices.json");
        setenv("KORTC_DEVICE_TABLE", m_table.toUtf8().constData(), 1);
        WriteTable(3, 1, 1);
        AppManagerTest::SetUp();
        // The engine may have read another table before: make it read ours.
        CKoRTCHelper::GetInstance().NotifyDeviceChange(0, 0);
        // The condition is never true, so this only runs the event loop for 50 ms and lets the
        // messages of that change pass before the test begins to count.
        SpinUntil([] { return false; }, 50);
    }
    void TearDown() override
    {
        // The manager goes first, while the table it may still ask for is in force.
        AppManagerTest::TearDown();
        unsetenv("KORTC_DEVICE_TABLE");
    }
    void WriteTable(int mics, int speakers, int cameras)
    {
        QString json = QStringLiteral("{\"defaultMic\":\"mic-1\",\"defaultSpeaker\":\"spk-0\",\"mics\":[");
        // The first place takes a comma from the second entry on, the other the index: three
        // microphones become mic-0, mic-1 and mic-2. The default stays mic-1 whatever the count.
        for (int i = 0; i < mics; ++i)
            json += QStringLiteral("%1{\"name\":\"Mic %2\",\"id\":\"mic-%2\"}").arg(i ? "," : "").arg(i);
        json += QStringLiteral("],\"speakers\":[");
        for (int i = 0; i < speakers; ++i)
            json += QStringLiteral("%1{\"name\":\"Speaker %2\",\"id\":\"spk-%2\"}").arg(i ? "," : "").arg(i);
        json += QStringLiteral("],\"cameras\":[");
        for (int i = 0; i < cameras; ++i)
            json += QStringLiteral("%1{\"name\":\"Cam %2\",\"id\":\"cam-%2\",\"caps\":[[1280,720,30]]}").arg(i ? "," : "").arg(i);
        json += QStringLiteral("]}");
        QFile file(m_table);
        // Truncated, so that a shorter table does not keep the tail of a longer one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json.toUtf8());
    }
    // Changes the table and lets the engine report it; the manager handles
    // each 2082 on the UI thread.
    void ChangeDevices(int mics, int speakers, int cameras, int expectedChanges)
    {
        int changes = 0;
        // Connected before the table changes; each device message adds one.
        QMetaObject::Connection c = QObject::connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg,
                                                     [&](KoMsgPayload p) { changes += p.msg() == WM_DEVICE_CHANGE; });
        WriteTable(mics, speakers, cameras);
        CKoRTCHelper::GetInstance().NotifyDeviceChange(0, 0);
        // At least the expected number: the engine reports a change per device, so three
        // microphones going away make three messages.
        EXPECT_TRUE(SpinUntil([&] { return changes >= expectedChanges; }));
        QObject::disconnect(c);
    }

    km::test::TempDir m_dir;
    QString m_table;
};

TEST_F(AppDeviceTest, ListsStartWithTheSystemDefaultFollowedByTheEnginesDevices)
{
    QSignalSpy micSpy(QGlobalData::Instance(), &QGlobalData::sigHadRefreshMicDevices);
    QSignalSpy speakerSpy(QGlobalData::Instance(), &QGlobalData::sigHadRefreshSpeakDevices);
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    // The engine helper is a singleton and may still hold the lists of an earlier test; empty ones
    // prove that the start-up fills them.
    rtc.m_vecMicDevices.clear();
    rtc.m_vecSpeakerDevices.clear();
    manager->velmoraInitialize();
    // Listed after the start-up window's first frame, once.
    EXPECT_TRUE(rtc.m_vecMicDevices.empty());
    // Nothing is listed inside velmoraInitialize itself. The listing needs the event loop, which
    // the wait below runs.
    EXPECT_EQ(micSpy.count(), 0);
    ASSERT_TRUE(SpinUntil([&] { return micSpy.count() > 0 && speakerSpy.count() > 0; }));
    // Three microphones plus the default entry in front of them.
    ASSERT_EQ(rtc.m_vecMicDevices.size(), 4u);
    EXPECT_EQ(rtc.m_vecMicDevices[0].strName, "系统默认");
    // The default entry carries the id of the real default device, so mic-1 is in the list twice:
    // at 0 under the default's name and at 2 under its own.
    EXPECT_EQ(rtc.m_vecMicDevices[0].strId, "mic-1");
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Both indices count places in this list, default entry included, so the engine's first
        // device has index 1.
        EXPECT_EQ(rtc.m_vecMicDevices[i].iIndex, i);
        EXPECT_EQ(rtc.m_vecMicDevices[i].iDevIndex, i);
        EXPECT_TRUE(rtc.m_vecMicDevices[i].vecCaps.empty());
        if (i > 0) {
            EXPECT_EQ(rtc.m_vecMicDevices[i].strName, "Mic " + std::to_string(i - 1));
            EXPECT_EQ(rtc.m_vecMicDevices[i].strId, "mic-" + std::to_string(i - 1));
        }
    }
    ASSERT_EQ(rtc.m_vecSpeakerDevices.size(), 2u);
    EXPECT_EQ(rtc.m_vecSpeakerDevices[0].strId, "spk-0");
    EXPECT_EQ(rtc.m_vecSpeakerDevices[1].strName, "Speaker 0");
    // Checked again at the end: the listing ran once for each kind.
    EXPECT_EQ(micSpy.count(), 1);
    EXPECT_EQ(speakerSpy.count(), 1);
}

TEST_F(AppDeviceTest, DeviceChangesRebuildTheirListAndTellTheMeeting)
{
    manager->velmoraInitialize();
    // The start's own listing (with the main window) comes first.
    ASSERT_NE(manager->MainWindow(), nullptr);
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    QSignalSpy micSpy(QGlobalData::Instance(), &QGlobalData::sigHadRefreshMicDevices);
    QSignalSpy speakerSpy(QGlobalData::Instance(), &QGlobalData::sigHadRefreshSpeakDevices);

    // Every microphone goes: an empty list, no default entry.
    LogCapture::Clear();
    // Three microphones disappear, so three messages are awaited; the speaker and the camera stay.
    ChangeDevices(0, 1, 1, 3);
    EXPECT_TRUE(rtc.m_vecMicDevices.empty());
    // Not an exact number, because each of the three messages may rebuild the list.
    EXPECT_GE(micSpy.count(), 1);
    EXPECT_EQ(speakerSpy.count(), 0);
    EXPECT_GE(LogCapture::Count(QStringLiteral("[SIG]UpdateHasMic, bHasMic: false")), 1);
    EXPECT_GE(LogCapture::Count(QStringLiteral("[APP]bHasMic: false ,bHasSpeaker: true ,bHasCamera: true")), 1);

    // A camera change rebuilds no list and tells the meeting nothing about microphones.
    LogCapture::Clear();
    micSpy.clear();
    ChangeDevices(0, 1, 0, 1);
    EXPECT_EQ(micSpy.count(), 0);
    EXPECT_EQ(speakerSpy.count(), 0);
    EXPECT_EQ(LogCapture::Count(QStringLiteral("[SIG]UpdateHasMic")), 0);
    EXPECT_GE(LogCapture::Count(QStringLiteral("[APP]bHasMic: false ,bHasSpeaker: true ,bHasCamera: false")), 1);

    // A speaker arrives: the speaker list grows; the meeting hears about microphones again.
    LogCapture::Clear();
    ChangeDevices(0, 2, 0, 1);
    // Two speakers and the default entry; the new device takes the last place, index 2.
    ASSERT_EQ(rtc.m_vecSpeakerDevices.size(), 3u);
    EXPECT_EQ(rtc.m_vecSpeakerDevices[2].strId, "spk-1");
    EXPECT_EQ(speakerSpy.count(), 1);
    EXPECT_EQ(LogCapture::Count(QStringLiteral("[SIG]UpdateHasMic, bHasMic: false")), 1);
}

// ---- meeting end -----------------------------------------------------------

std::vector<reportqueue::ReportEvent> DrainReports()
{
    // Empties the report queue and returns the codes in reading order. What has been read is gone,
    // so a second call gives only newer reports. If the queue cannot be opened, the result is
    // empty, just as when nothing was reported.
    komeetingsvc::IPCHelper reader;
    std::vector<reportqueue::ReportEvent> codes;
    if (!reader.Open(false))
        return codes;
    std::vector<unsigned char> buffer(reportqueue::kItemSize);
    while (reader.ReadItem(buffer.data()))
        codes.push_back(static_cast<reportqueue::ReportEvent>(komeetingsvc::ParseReportItem(buffer.data()).code));
    return codes;
}

TEST_F(AppManagerTest, EndNoticesByExitCodeWhileLoggedOut)
{
    struct Case {
        int code;
        const char* message;
        bool notice;
    };
    // A notice needs both a code that allows one and a text: 65562 shows its message but stays
    // silent with an empty one, and 65561 is silent even with a text.
    const Case cases[] = {
        {65561, "再见", false}, {65562, "会议已结束", true},  {65563, "您已被移出会议", true},
        {65564, "", false},     {65565, "主持人结束了会议", true}, {65566, "共享结束", false},
        {65567, "会议已经结束", true}, {65562, "", false},      {65567, "", false},
    };
    manager->velmoraInitialize();
    // Turns the rating off, as its dialog would otherwise open at each end of a meeting.
    CGlobal::Instance().m_bFeedBack = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        HideSharedBox();
        // Brings the main window up first, so that the return to the start-up window is a real
        // change.
        manager->on_dialogManage(65550);
        manager->OnMeetingStarted();
        emit QGlobalData::Instance()->sigShowMainWidget(c.code, QString::fromUtf8(c.message));
        const QString box = SharedBoxText();
        // Every string contains the empty one, so the second condition is needed: without it a
        // case with no message would count as a notice.
        EXPECT_EQ(box.contains(QString::fromUtf8(c.message)) && !box.isEmpty(), c.notice) << box.toStdString();
        if (c.notice) {
            EXPECT_TRUE(box.contains(QStringLiteral("我知道了")));
        }
        // Logged out: back to the start-up window, and no network box.
        EXPECT_TRUE(manager->GetStartupWindow()->isVisible());
        EXPECT_FALSE(manager->GetMainWindow()->isVisible());
        EXPECT_FALSE(manager->IsInMeeting());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(AppManagerTest, TheRoomsOwnExitNoticeComesFirstWhileTheRoomIsHeld)
{
    manager->velmoraInitialize();
    CGlobal::Instance().m_bFeedBack = false;
    struct Case {
        bool room;
        const char* notice;
        bool shown;
    };
    // The notice needs a registered room and a text. In the last case the controller has a text,
    // but without a room it is not used.
    const Case cases[] = {{true, "主持人已将您移出会议", true}, {true, "", false}, {false, "主持人已将您移出会议", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.room << " " << c.notice);
        QWidget room;
        manager->SetMeetingRoomWidget(c.room ? &room : nullptr);
        control.exitNotice = QString::fromUtf8(c.notice);
        TipHook::Clear();
        QTimer answer;
        // The box blocks the signal below until it is answered, so this timer has to press OK from
        // within the box's own event loop.
        QObject::connect(&answer, &QTimer::timeout, [] {
            const QList<TipRecord> boxes = TipHook::Records();
            if (!boxes.isEmpty() && boxes.back().tip && boxes.back().tip->isVisible())
                if (auto* ok = boxes.back().tip->findChild<QAbstractButton*>(QStringLiteral("pushButtonOK")))
                    ok->click();
        });
        answer.start(5);
        // The signal's own text is empty, so a notice can only come from the room.
        emit QGlobalData::Instance()->sigShowMainWidget(65563, QString());
        answer.stop();
        const QList<TipRecord> boxes = TipHook::Records();
        ASSERT_EQ(boxes.size(), c.shown ? 1 : 0);
        if (c.shown) {
            // The record outlives the box, which has already been closed when its text is
            // compared.
            EXPECT_EQ(boxes[0].text, QString::fromUtf8(c.notice));
            EXPECT_EQ(boxes[0].opener, QStringLiteral("ShowTORMsgBox"));
        }
        // The room is a local of this round; the manager must let go of it before it is destroyed.
        manager->SetMeetingRoomWidget(nullptr);
    }
}

TEST_F(AppManagerTest, RatingAndAutomaticLogReport)
{
    manager->velmoraInitialize();
    // Throws away reports left by earlier tests, which the first comparison would otherwise
    // include.
    DrainReports();
    struct Case {
        bool feedback;
        int answer; // -1: no answer
        std::vector<reportqueue::ReportEvent> reports;
        bool detailShown;
    };
    // A good rating reports at once and a bad one opens the detail window without a report yet.
    // With the rating off nothing is shown or sent.
    const Case cases[] = {
        {true, 0, {reportqueue::REPORT_GOOD}, false},
        {true, 1, {}, true},
        {false, -1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The detail window of the case before may still be open.
        manager->GetExperienceInfo()->hide();
        CGlobal::Instance().m_bFeedBack = c.feedback;
        emit QGlobalData::Instance()->sigShowMainWidget(65561, QString());
        EXPECT_EQ(manager->GetExperienceDialog()->isVisible(), c.feedback);
        if (c.answer >= 0) {
            const char* button = c.answer == 0 ? "pushButtonGood" : "pushButtonBad";
            manager->GetExperienceDialog()->findChild<QAbstractButton*>(QLatin1String(button))->click();
        }
        EXPECT_FALSE(manager->GetExperienceDialog()->isVisible());
        EXPECT_EQ(manager->GetExperienceInfo()->isVisible(), c.detailShown);
        EXPECT_EQ(DrainReports(), c.reports);
    }
}

// Records the folders handed to the system's file browser.
class FolderOpener : public QObject {
    Q_OBJECT
public:
    // Qt finds the slot by its name and calls it for every file address given to QDesktopServices,
    // so no real file browser starts.
    FolderOpener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Qt keeps a pointer to this object and must forget it before the object is gone.
    ~FolderOpener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toLocalFile(); }
};

TEST_F(AppManagerTest, SavedFoldersOpenOnceInOrderAndMissingOnesStay)
{
    km::test::TempDir dir;
    const QString board = QString::fromStdString(dir.path()) + QStringLiteral("/board");
    const QString record = QString::fromStdString(dir.path()) + QStringLiteral("/record");
    // Only the whiteboard folder exists at first; the recording folder is named but missing.
    ASSERT_TRUE(QDir().mkpath(board));
    FolderOpener opener;
    manager->velmoraInitialize();
    CGlobal::Instance().m_bFeedBack = false;

    VelmoraAppManager::s_qstrWhiteboardDir = board;
    VelmoraAppManager::s_qstrRecordDir = record;
    emit QGlobalData::Instance()->sigShowMainWidget(65561, QString());
    EXPECT_EQ(opener.opened, QStringList{board});
    // Emptied after opening, so the next meeting's end does not open the same folder again.
    EXPECT_TRUE(VelmoraAppManager::s_qstrWhiteboardDir.isEmpty());
    EXPECT_EQ(VelmoraAppManager::s_qstrRecordDir, record) << "a missing folder keeps its value";

    // Now the folder exists, and the value kept from the first end is enough to open it. The
    // whiteboard folder is set anew to show the order of the two.
    ASSERT_TRUE(QDir().mkpath(record));
    VelmoraAppManager::s_qstrWhiteboardDir = board;
    opener.opened.clear();
    emit QGlobalData::Instance()->sigShowMainWidget(65561, QString());
    EXPECT_EQ(opener.opened, (QStringList{board, record}));
    EXPECT_TRUE(VelmoraAppManager::s_qstrRecordDir.isEmpty());
}

// ---- permission prompts and feedback configuration -------------------------

TEST_F(AppManagerTest, PermissionPromptsKeepOneAnswerConnection)
{
    struct Case {
        // The cases differ in the signal they raise, so it is kept as a member pointer and emitted
        // through it.
        void (CGlobal::*signal)();
        QDlgMessageBox* box;
        const char* title;
        int id;
    };
    const Case cases[] = {
        {&CGlobal::sigSecurityCannotOpenCamera, QDlgMessageBox::GetInstance(nullptr, true), "摄像头被禁用", 28},
        {&CGlobal::sigSecurityCannotScreenCapture, QDlgMessageBox::GetCaptureMsgBox(nullptr), "屏幕录制被禁用", 27},
        {&CGlobal::sigSecurityCannotOpenMic, QDlgMessageBox::GetGlobalMsgBox(nullptr), "麦克风被禁用", 29},
    };
    CGlobal& global = CGlobal::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Raised twice on purpose. If each prompt added another connection, the single answer
        // below would be logged twice.
        emit(global.*c.signal)();
        emit(global.*c.signal)();
        QStringList texts;
        for (QLabel* label : c.box->findChildren<QLabel*>())
            texts << label->text();
        const QString box = texts.join(QLatin1Char('|'));
        EXPECT_TRUE(box.contains(QString::fromUtf8(c.title))) << box.toStdString();
        EXPECT_TRUE(c.box->isVisible());
        EXPECT_EQ(c.box->GetMsgType(), c.id);
        LogCapture::Clear();
        // Sends the answer signal directly instead of pressing a button, with the tag that names
        // the box.
        emit QGlobalData::Instance()->sigEndDlgMessage(1, c.id);
        EXPECT_EQ(LogCapture::Count(QStringLiteral("[APP]VelmoraAppManager::onEndDlgMsg iEndType: 1 ,iMsgTag: %1").arg(c.id)), 1);
    }
    // Each kind has its own box: the three are open at once.
    EXPECT_NE(cases[0].box, cases[1].box);
    EXPECT_NE(cases[1].box, cases[2].box);
    EXPECT_NE(cases[0].box, cases[2].box);
    for (const Case& c : cases) {
        // Still visible after all three rounds, so no prompt has taken another one's place.
        EXPECT_TRUE(c.box->isVisible());
        c.box->hide();
    }
    LogCapture::Clear();
    // The tag 17 belongs to none of the three prompts, so the manager must not react.
    emit QGlobalData::Instance()->sigEndDlgMessage(0, 17);
    EXPECT_EQ(LogCapture::Count(QStringLiteral("onEndDlgMsg")), 0) << "other boxes' answers are not the manager's";
}

TEST_F(AppManagerTest, FeedbackIssuesTravelBetweenTheStoreAndTheSignallingController)
{
    const QString issues = QString(3000, QLatin1Char('x'));
    emit CGlobal::Instance().notifySetFeedBackConfig(QStringLiteral("feedback_issues"), issues);
    EXPECT_EQ(QString::fromStdWString(DataManager::GetInstance().GetConfig(QStringLiteral("feedback_issues"))), issues);
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // Clears the field first, so the text found below can only come from the store.
    signal.m_sysConfig.feedback_issues[0] = '\0';
    emit CGlobal::Instance().notifyGetFeedBackConfig();
    // The store keeps all 3000 characters, but the controller's field takes 2559 and the end mark,
    // so the rest is cut off and the text stays terminated.
    EXPECT_EQ(std::string(signal.m_sysConfig.feedback_issues), std::string(2559, 'x'));
}

// ---- the rest of the message switch ----------------------------------------

TEST_F(AppManagerTest, WrongPasswordAndNotStartedByInvitationFlag)
{
    manager->velmoraInitialize();
    manager->on_dialogManage(65550);
    // The manager's toast of 2194 is for the home page's join page.
    auto* main = qobject_cast<MainUiDlg*>(manager->GetMainWindow());
    ASSERT_NE(main, nullptr);
    // Opens the join page, which must be visible for the manager to show its toast there.
    main->HomePage()->mySlotWhichItemSelect(1);
    ASSERT_TRUE(main->HomePage()->GetJoinWgt()->isVisible());
    struct Case {
        int msg;
        bool invited;
        const char* boxText;   // nullptr: no modal box
        const char* toastText; // nullptr: no toast
        bool invitedAfter;
    };
    // The flag decides between a modal box and a toast. A wrong password keeps the invitation
    // flag, while a meeting that has not started clears it.
    const Case cases[] = {
        {WM_SIGNAL_ERROR_100008, false, nullptr, "入会密码错误，请重试", false},
        {WM_SIGNAL_ERROR_100008, true, "入会密码错误，请与邀请人确认", nullptr, true},
        {WM_SIGNAL_ERROR_100005, true, "会议未开始，请与会议发起人确认", nullptr, false},
        {WM_SIGNAL_ERROR_100005, false, nullptr, "会议未开始，请与会议发起人确认", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.msg << " invited " << c.invited);
        TipHook::Clear();
        CGlobal::Instance().m_bInviteJoin = c.invited;
        // Has to run before the message is posted: with an invitation the handling stops in a
        // modal box until it is answered.
        ModalAnswerer answerer(QStringLiteral("appNoticeBox"));
        PostFromMiddleLayer(c.msg);
        if (c.boxText) {
            ASSERT_EQ(answerer.texts.size(), 1);
            EXPECT_TRUE(answerer.texts[0].contains(QString::fromUtf8(c.boxText))) << answerer.texts[0].toStdString();
        } else {
            // No box with the expected name was answered, so the case was left to the toast.
            EXPECT_TRUE(answerer.texts.isEmpty());
        }
        // The join page shows its own tip of 2194; only the manager's count here.
        QList<TipRecord> tips;
        for (const TipRecord& r : TipHook::Records())
            if (r.parent != main->HomePage()->GetJoinWgt())
                tips << r;
        if (c.toastText) {
            ASSERT_EQ(tips.size(), 1);
            EXPECT_EQ(tips[0].text, QString::fromUtf8(c.toastText));
            EXPECT_EQ(tips[0].timeoutMs, 3000);
        } else {
            EXPECT_TRUE(tips.isEmpty());
        }
        EXPECT_EQ(CGlobal::Instance().m_bInviteJoin, c.invitedAfter);
    }
}

TEST_F(AppManagerTest, ExpiredTokenLogsOutNowOrAfterTheMeeting)
{
    CGlobal::Instance().saveLoginDatas("stored-login");
    manager->OnMeetingStarted();
    PostFromMiddleLayer(WM_ACCOUNT_REFRESHTOKEN_FAILD);
    // During a meeting the logout is only noted for later: no tip appears and the stored login
    // stays, so the meeting is not cut off.
    EXPECT_EQ(control.logoutAfter, std::vector<bool>{true});
    EXPECT_TRUE(TipHook::Records().isEmpty());
    EXPECT_EQ(CGlobal::Instance().getLoginDatas(), "stored-login");

    manager->OnMeetingEnded(65561, QString());
    // The same message outside a meeting takes effect at once: the user is told and the stored
    // login is erased.
    PostFromMiddleLayer(WM_ACCOUNT_REFRESHTOKEN_FAILD);
    ASSERT_EQ(TipHook::Records().size(), 1);
    EXPECT_EQ(TipHook::Records()[0].text, QStringLiteral("账号信息已过期，请重新登录"));
    EXPECT_EQ(CGlobal::Instance().getLoginDatas(), "");
    // Still the one entry from the meeting; the second message asked for no postponed logout.
    EXPECT_EQ(control.logoutAfter.size(), 1u);
}

TEST_F(AppManagerTest, UserInformationFollowUpsByStartType)
{
    CGlobal& global = CGlobal::Instance();
    global.m_strKochatMeetingId = "8080";
    global.m_strKochatMeetingPwd = "k-pwd";
    global.m_iKochatMeetingScope = 1;
    struct Case {
        int startType;
        bool room;
        int accountSignals; // sigSignalAccGetUserInfoSuccess after 2037
        int starts, joins;
    };
    // Type 0 passes the news on to the account page, type 1 starts a meeting and type 2 joins one.
    // An open room suppresses all three.
    const Case cases[] = {
        {0, false, 1, 0, 0},
        {0, true, 0, 0, 0},
        {1, false, 0, 1, 0},
        {2, false, 0, 0, 1},
        {2, true, 0, 0, 0},
    };
    // Logged out, the account client names the user "未登录"; only an
    // empty name becomes "电脑用户".
    const QString accountName = CKoAccountHelper::GetInstance().GetNickName();
    const QString joinName = accountName.isEmpty() ? QStringLiteral("电脑用户") : accountName;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start type " << c.startType << " room " << c.room);
        CGlobal::m_startType = c.startType;
        QWidget room;
        manager->SetMeetingRoomWidget(c.room ? &room : nullptr);
        control.starts.clear();
        control.joins.clear();
        // New spies in each round, so the counts begin at zero without clearing.
        QSignalSpy accountSpy(SDKSignal::GetInstance(), &SDKSignal::sigSignalAccGetUserInfoSuccess);
        QSignalSpy updateSpy(QGlobalData::Instance(), &QGlobalData::sigSignalUpdateUserInfo);
        PostFromMiddleLayer(WM_ACCOUNT_GETUSERINFO_SUCCESS);
        EXPECT_EQ(accountSpy.count(), c.accountSignals);
        PostFromMiddleLayer(WM_SIGNAL_GETUSERINFO_SUCCESS);
        // This update goes out in every case, whatever the start type and with or without a room.
        EXPECT_EQ(updateSpy.count(), 1);
        ASSERT_EQ(int(control.starts.size()), c.starts);
        ASSERT_EQ(int(control.joins.size()), c.joins);
        if (c.starts) {
            // The scope 1 was recorded as text, so it is compared as text.
            EXPECT_EQ(control.starts[0], (QStringList{joinName, QStringLiteral("k-pwd"), QStringLiteral("1")}));
        }
        if (c.joins) {
            EXPECT_EQ(control.joins[0].meetingId, QByteArray("8080"));
            EXPECT_EQ(control.joins[0].nickName, joinName.toUtf8());
            EXPECT_EQ(control.joins[0].pwd, QByteArray("k-pwd"));
        }
        manager->SetMeetingRoomWidget(nullptr);
    }
}

TEST_F(AppManagerTest, BindFailureOffersARetryOfTheCompanionLogin)
{
    StartCloud();
    CGlobal& global = CGlobal::Instance();
    global.m_qstrThirdPlatformID = QStringLiteral("dingtalk");
    global.m_qstrThirdUserID = QStringLiteral("u-2");
    global.m_qstrCompanyCode = QStringLiteral("c-2");
    struct Case {
        const char* button;
        bool retried;
    };
    // Cancel must send no request to the cloud; OK must repeat the login with the ids set above.
    const Case cases[] = {{"pushButtonCancel", false}, {"pushButtonOK", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const long long since = script->lastSeq();
        TipHook::Clear();
        // The first box gets the case's answer; a later one (the retried
        // login failing again) is cancelled.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            const QList<TipRecord> boxes = TipHook::Records();
            if (boxes.isEmpty() || !boxes.back().tip || !boxes.back().tip->isVisible())
                return;
            // The number of recorded boxes tells the first from a later one, which keeps a failing
            // retry from asking again without end.
            const char* name = boxes.size() == 1 ? c.button : "pushButtonCancel";
            if (auto* button = boxes.back().tip->findChild<QAbstractButton*>(QLatin1String(name)))
                button->click();
        });
        answer.start(5);
        PostFromMiddleLayer(WM_LOGIN_THIRD_BIND_FAIL);
        ASSERT_GE(TipHook::Records().size(), 1);
        EXPECT_EQ(TipHook::Records()[0].text, QStringLiteral("绑定账号失败，请重试"));
        if (c.retried) {
            EXPECT_TRUE(SpinUntil([&] { return !script->requests("/account/thirdBind", since).empty(); }));
        } else {
            // Waits a little before looking, because a request sent by mistake would need time to
            // reach the cloud.
            SpinUntil([] { return false; }, 100);
            EXPECT_TRUE(script->requests("/account/thirdBind", since).empty());
        }
        // The retried login's answer comes and goes while the answerer runs.
        EXPECT_TRUE(SettleAccountClient());
        SpinUntil([] { return false; }, 50);
        // Stopped only after the login has settled, since a box opened by a late answer would
        // otherwise stay unanswered and block.
        answer.stop();
    }
}

// The ends of the program run in a child: the process ends with code 0.
TEST(AppManagerExit, CloseMessageAndLaterExitsEndTheProcessWithZero)
{
    struct Case {
        const char* name;
        const char* before; // a line the child prints before it ends
    };
    const Case cases[] = {
        {"close", "[APP]APP_MSG_APP_CLOSE close"},
        {"status-default", "exit timer 3000"},
        {"userinfo-failed", "exit timer 3000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a home and a program folder of its own, so no settings or logs pass from
        // one child to the next.
        km::test::TempHome home;
        km::test::TempDir program;
        km::test::ChildProcess::Options options;
        // The offscreen platform lets the child open its windows on a machine without a display.
        options.environment = {{"QT_QPA_PLATFORM", "offscreen"}, {"LD_LIBRARY_PATH", km::test::binDir()}};
        km::test::ChildProcess child(km::test::binDir() + "/KoMeeting_exitchild", {c.name, program.path()}, options);
        ASSERT_TRUE(child.started());
        std::string line;
        bool sawBefore = false, sawExit = false;
        // Reads until the output ends or no line comes for 10 s. Both flags stay set once their
        // line was seen.
        while (child.readLine(line, 10000)) {
            sawBefore = sawBefore || line.find(c.before) != std::string::npos;
            sawExit = sawExit || line.find("[APP]AppHandleExit") != std::string::npos;
        }
        // Exit code 0 shows a normal end; a crash or a hang would fail here even if both lines had
        // been printed.
        EXPECT_EQ(child.wait(10000), 0);
        EXPECT_TRUE(sawBefore);
        EXPECT_TRUE(sawExit);
    }
}

TEST(AppManagerExit, DecliningAForcedUpgradeEndsTheProcessWithZero)
{
    km::test::TempHome home;
    km::test::TempDir program;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    Json::Value offer;
    offer["versionCode"] = "99999999";
    offer["latestVersionName"] = "9.9.9";
    // With this flag the upgrade cannot be put off, so declining it has to end the program.
    offer["updateFlag"] = 2;
    offer["versionDesc"] = "必须升级";
    offer["downloadUrl"] = "http://127.0.0.1:" + std::to_string(script.port()) + "/files/none.exe";
    // The offer must be in place before the child starts, as the child asks for it during its
    // start-up.
    ASSERT_TRUE(script.put("config", "upgrade", offer));
    km::test::ChildProcess::Options options;
    options.environment = {{"QT_QPA_PLATFORM", "offscreen"}, {"LD_LIBRARY_PATH", km::test::binDir()}};
    km::test::ChildProcess child(km::test::binDir() + "/KoMeeting_exitchild", {"forced-upgrade-declined", program.path()},
                                 options);
    ASSERT_TRUE(child.started());
    std::string line;
    bool declined = false, ended = false;
    // A longer wait than in the cases above, since the child first has to fetch the offer from the
    // local cloud.
    while (child.readLine(line, 15000)) {
        declined = declined || line.find("declining the upgrade") != std::string::npos;
        ended = ended || line.find("[APP]AppHandleExit") != std::string::npos;
    }
    EXPECT_EQ(child.wait(10000), 0);
    EXPECT_TRUE(declined);
    EXPECT_TRUE(ended);
}

TEST(AppManagerExit, UserInfoFailureEndsOnlyChatVariantStartsWithoutARoom)
{
    km::test::TempHome home;
    ClientFixture client;
    struct Case {
        int deviceType, startType;
        bool room, ends;
    };
    // The first two cases end the program. Each of the others changes one condition of the first:
    // the start type, the device type or the open room.
    const Case cases[] = {{30, 1, false, true}, {50, 2, false, true}, {30, 0, false, false},
                          {3, 1, false, false}, {30, 1, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deviceType << "/" << c.startType << "/" << c.room);
        // A new manager per case. Its connections go with it, so only one manager hears the signal
        // below.
        VelmoraAppManager manager;
        QWidget room;
        manager.SetMeetingRoomWidget(c.room ? &room : nullptr);
        CGlobal::Instance().SetDeviceType(c.deviceType);
        CGlobal::m_startType = c.startType;
        emit SDKSignal::GetInstance()->sigACCGetUserInfoFailed();
        // The timer belongs to the global data and not to the manager, so it would outlive this
        // round and is looked up there by its object name.
        QTimer* timer = QGlobalData::Instance()->findChild<QTimer*>(QStringLiteral("appExitTimer"));
        // Without a timer the left side is false, which is what the cases that keep running
        // expect.
        EXPECT_EQ(timer && timer->isActive(), c.ends);
        // Never let it fire inside the test process.
        delete timer;
    }
    CGlobal::m_startType = 0;
}

} // namespace

#include "appmanager_test.moc"
