#include "testenv.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <localcloud/localcloudscript.h>

#include "ckosignallistener.h"
#include "common/utility.h"
#include "cprocesshelper.h"
#include "cprocesshelperaccess.h"
#include "dlgtormsgbox.h"
#include "extendscreenmanager.h"
#include "ipchelper.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "account_internal.h"
#include "testhooks.h"
#include "tiphook.h"
#include "meetingcontrolleraccess.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

// The tests run inside one Qt application object for the whole program.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "KoMeeting_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
    }
    void TearDown() override { CGlobal::FlushSettings(); }
};

::testing::Environment* const g_qtEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The program folder of this test program: the client keeps its data and
// log folders beside its program, and every test program of a build folder
// is in the same one. A test without a fixture of its own that reaches the
// client's folders writes here; a fixture's folder gives way to it again.
class OwnProgramFolder : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_programDir = std::make_unique<km::test::TempDir>();
        komeeting_test::SetProgramPath(ProcessProgramDir());
    }
    void TearDown() override
    {
        CGlobal::FlushSettings();
        komeeting_test::SetProgramPath(QString());
        g_programDir.reset();
    }
    static std::unique_ptr<km::test::TempDir> g_programDir;
};
std::unique_ptr<km::test::TempDir> OwnProgramFolder::g_programDir;

::testing::Environment* const g_programEnv = ::testing::AddGlobalTestEnvironment(new OwnProgramFolder);

// The process-wide controller that production code made during a test
// would otherwise take the next tests' messages beside their own controller.
// The client's delayed exit that a test led to would end the process, and
// so every test after it, with status 0: it goes with its test, as do its
// middle layer's messages still queued. The report
// queue, opened once in the runtime folder of the test that first wrote to
// it, is opened again in the next test's.
// Takes the release of a button a test pressed and never let go.
class ReleaseSink : public QWidget {
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// A widget press by QTest sets the application's button state until its
// release: a test that presses without releasing would turn the next tests'
// pointer moves into drags that no widget receives.
void ReleaseHeldButtons()
{
    const Qt::MouseButtons held = QGuiApplication::mouseButtons();
    if (held != Qt::NoButton) {
        ReleaseSink sink;
        for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
            if (held & button)
                QTest::mouseRelease(&sink, button);
    }
}

class DropProcessController : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        QGlobalData* hub = QGlobalData::Instance();
        m_appManager = hub ? hub->m_pAppManager : nullptr;
    }
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        // A test that points the hub at a manager of its own and stops
        // before it clears it (a failed assertion) would leave the next
        // tests' windows a freed manager: the one from before comes back.
        if (QGlobalData* hub = QGlobalData::Instance(); hub && hub->m_pAppManager != m_appManager) {
            std::fprintf(stderr, "%s.%s left the hub's application manager set: put back\n", test.test_suite_name(),
                         test.name());
            hub->m_pAppManager = m_appManager;
        }
        MeetingControllerTestAccess::DropInstance();
        // The companion link's names are made in the runtime folder of the
        // test that first used it; the next test has a folder of its own.
        CProcessHelperTestAccess::DropInstance();
        IPCHelper::GetInstance().Close();
        // An application manager a test made hooks the engine's reports to
        // the listener for good: a later test's recording start would hear
        // the engine's own refusal beside the warning the test posts.
        CKoRTCHelper::GetInstance().SetListener(nullptr);
        // A test that opened the local camera and deleted its room without
        // leaving it left the engine's preview drawing for nobody; running on,
        // its thread met the helpers' statics as the process ended (a crash
        // after the last test had passed).
        CKoRTCHelper::GetInstance().StopLocalPreviewEx(false);
        CKoRTCHelper::GetInstance().SetLocalPreviewCallback(nullptr);
        // A sign-in this test started still answers on the account library's
        // own threads, and its answer starts up the process-wide state that
        // the next test's fixture deletes: it ends here, with this test.
        komeeting_test::RestartAccountLibrary();
        // A late answer of this test's account work, queued for the UI
        // thread, would reach the next test's windows (a box waiting there).
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::removePostedEvents(CKoSignalListener::GetInstance());
        // The process-wide second-screen manager would keep this test's
        // tiles, freed with it, and the signalling controller its share
        // source: the next test starts with nobody on the second screen and
        // nobody sharing.
        if (ExtendScreenManager* screens = ExtendScreenManager::IfExists()) {
            screens->Reset();
            screens->SetDefaultPerson(nullptr);
        }
        CKoSignalHelper::GetInstance().SetShareType(0, CCustomerInfo());
        // A caption right a test's sign-in or its own setting granted.
        CKoSignalHelper::GetInstance().m_iRightSubtitle = 0;
        // The skin a test or a chat-application start chose: the program's own again.
        SetIsNewSkin(false);
        // A box the test left open would answer for the next test's own
        // (one box of a kind, one single box at a time).
        DlgTORMsgBox::CloseAll();
        DlgTORMsgBox::EdnDlgCheckInTip();
        // Windows the test let go (a closed room, its caption bar) go now,
        // not while the next test builds its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A window the test left showing (a process-wide box or bar) would
        // take the pointer meant for the next test's: the offscreen cursor
        // moves into the first shown window under it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->hide();
        ReleaseHeldButtons();
        // An exit or an update check asked for later (a room's leave asks
        // for one a second on) would come in the next test.
        if (QGlobalData* hub = QGlobalData::Instance()) {
            qDeleteAll(hub->findChildren<QTimer*>(QStringLiteral("appExitTimer")));
            qDeleteAll(hub->findChildren<QTimer*>(QStringLiteral("appUpdateCheckTimer")));
        }
        // Settings the closing windows asked to store are written on the
        // writer's thread, which reads the environment; the next test's
        // home folder sets it: the writes end here.
        CGlobal::FlushSettings();
    }
    VelmoraAppManager* m_appManager = nullptr;
};

const bool g_dropsController = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DropProcessController);
    return true;
}();

} // namespace

ClientFixture::ClientFixture()
{
    komeeting_test::ResetGlobal();
    komeeting_test::ForgetAccountHelper();
    komeeting_test::SetProgramPath(ProgramDir());
    QDir().mkpath(ProgramDir() + QStringLiteral("/user_data"));
}

ClientFixture::~ClientFixture()
{
    CGlobal::FlushSettings();
    komeeting_test::ResetGlobal();
    komeeting_test::SetProgramPath(ProcessProgramDir());
}

QString ProcessProgramDir()
{
    return OwnProgramFolder::g_programDir ? QString::fromStdString(OwnProgramFolder::g_programDir->path())
                                          : QString();
}

QString ClientFixture::ProgramDir() const
{
    return QString::fromStdString(m_program.path());
}

bool SpinUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool SettleAccountClient(bool configFetch, int limitMs)
{
    // A session the login state machine brought up fetches the server
    // configuration next; its version reaches CGlobal when the fetch is done.
    const bool settled = SpinUntil(
        [configFetch] {
            const AccountState state = CKoAccountHelper::GetInstance().GetAccountState();
            if (state == TokenLogining || state == UserLogining || state == AnonymousLogining)
                return false;
            if (configFetch && (state == AnonymousLogon || state == UserLogon))
                return CGlobal::Instance().GetSignalSysCfgLastVersion() != 0;
            return true;
        },
        limitMs);
    SpinUntil([] { return false; }, 20);
    // The configuration is stored by a pool task; the process must not end under it.
    komeeting_test::WaitForSysConfigStore();
    return settled;
}

QStringList TipTexts()
{
    return TipHook::Texts();
}

QStringList ItemTexts(const QComboBox* box)
{
    QStringList all;
    for (int i = 0; i < box->count(); ++i)
        all << box->itemText(i);
    return all;
}

bool SignInForTests(localcloud::LocalCloudScript& script, const std::string& phone, const std::string& nickname)
{
    CKoSignalListener* listener = CKoSignalListener::GetInstance();
    CKoSignalHelper::GetInstance().SetListener(listener->Listener());
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    account.SetListener(listener->Listener());
    script.createAccount(phone, "secret1", nickname);
    account.LoginV2(phone, "secret1", 0);
    if (!SpinUntil([&] { return account.IsUserLogon() && account.GetLoginUserIntCustomerID() != 0; }, 15000))
        return false;
    CKoSignalHelper::GetInstance().SetPublicParam(2);
    return true;
}

void SignOutForTests()
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    if (account.IsUserLogon())
        account.ProcessLogin(LogoutRequest);
    SettleAccountClient();
    CKoSignalHelper::GetInstance().SetListener(nullptr);
    account.SetListener(nullptr);
}
