#include "startup.h"

#include "globals.h"
#include "guiloop.h"
#include "mainctrl.h"
#include "sessioncontroller.h"
#include "startparams.h"

#include <Common/log.h>
#include <Common/path.h>
#include <HttpDownload/httpdownload.h>
#include <OssUpload/ossupload.h>
#include <Service/accountapi.h>
#include <Service/coreexit.h>
#include <Service/netmon.h>
#include <Store/profilestore.h>
#include <ZedUdidudOre/zedudidudore.h>

#include <QMessageBox>
#include <QMetaType>
#include <QTimer>

#include <unistd.h>

SessionController::~SessionController() = default;

namespace {
SessionController* MakeMainControl(const CString& room, const CString& roomId, IXData* data)
{
    return new CMainControl(room.GetString(), roomId.GetString(), data);
}
void ShowFailureBox(int code)
{
    QMessageBox::critical(nullptr, QStringLiteral("提示"), QStringLiteral("进入房间失败。错误码：%1").arg(code),
                          QMessageBox::Ok);
}
void RegisterTypes()
{
    static const bool done = [] {
        qRegisterMetaType<CString>("CString");
        qRegisterMetaType<int32_t>("INT32");
        return true;
    }();
    (void)done;
}
} // namespace

Startup& Startup::Instance()
{
    // Kept until the process ends, as the session's controller is.
    static Startup* startup = new Startup();
    return *startup;
}

Startup::Startup(ControllerFactory factory, FailureBox failureBox)
    : m_factory(factory ? std::move(factory) : ControllerFactory(MakeMainControl)),
      m_failureBox(failureBox ? std::move(failureBox) : FailureBox(ShowFailureBox))
{
    m_continueTimer.SetCallBack([this](const uint64_t&) { slContinueSignal(); });
}

Startup::~Startup()
{
    delete m_worker;
}

int Startup::SetFlag(const wchar_t* key, int value)
{
    if (m_startData.IsNull())
        m_startData = Util::XData::ValueBase::CreateObject(0);
    return m_startData.SetINT32(key, value);
}

int Startup::GetFlag(const wchar_t* key)
{
    return GetStartData().GetINT32(key, 0, 1, nullptr);
}

int Startup::SetIsInitiator(int value)
{
    return SetFlag(L"IsInitiator", value);
}
int Startup::SetIsCommentable(int value)
{
    return SetFlag(L"IsCommentable", value);
}
int Startup::SetIsSharable(int value)
{
    return SetFlag(L"IsSharable", value);
}
int Startup::SetIsExitable(int value)
{
    return SetFlag(L"IsExitable", value);
}

Util::XData::Value Startup::GetStartData()
{
    if (m_startData.IsNull())
        m_startData = Util::XData::ValueBase::CreateObject(0);
    return m_startData;
}

void Startup::Start(const wchar_t* roomCode, const wchar_t* serviceId, const wchar_t* serviceKey, NotifyFn notify)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter Startup::Start");
    if (m_mainControl)
        return;
    ConnectEvents();
    m_notify = std::move(notify);
    m_stopRequested = false;
    const int initiator = GetFlag(L"IsInitiator");
    std::wstring code = roomCode ? roomCode : L"";
    if (code.empty())
        code = kowb::RandomRoomCode();
    m_strRoomCode = code.c_str();
    Util::Log::Info(L"Startup::Start", L"Update room_code, m_strRoomCode=%s", m_strRoomCode.GetString());
    m_strServiceId = serviceId ? serviceId : L"";
    m_strPadding = serviceKey ? serviceKey : L"";
    if (initiator == 0 && !Util::Path::GetIsKoIMChannel())
        ::usleep(3000 * 1000); // a joining participant lets the starter's board come up first

    Util::Log::Info(L"KoWhiteBoard", L"Enter create\n");
    RegisterTypes();
    if (!m_worker) {
        m_worker = new KoWhiteBoardWorker(this);
        connect(m_worker, &KoWhiteBoardWorker::SendToMain, this, &Startup::handleResult, Qt::QueuedConnection);
    }
    // Made again each start: an exit notice of the older build drops it.
    connect(this, &Startup::SendToWoker, m_worker, &KoWhiteBoardWorker::doWork,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    Q_EMIT SendToWoker(m_strRoomCode, m_strServiceId, m_strPadding);
    Util::Log::Info(L"KoWhiteBoard", L"Exit create\n");
}

void Startup::Update(int isExternalConsole, int isHiddenToolBar, CString commentUserId, CString commentUserName)
{
    const int sharable = GetFlag(L"IsSharable");
    const int commentable = GetFlag(L"IsCommentable");
    const int exitable = GetFlag(L"IsExitable");
    Util::Log::Info(L"KoWhiteBoard",
                    L"Enter Startup::Update, isSharable: %d, isCommentable: %d, isExitable: %d, isExternalConsole: "
                    L"%d, \t\tisHiddenToolBar: %d, commentUserId: %s, commentUserName: %s",
                    sharable, commentable, exitable, isExternalConsole, isHiddenToolBar, commentUserId.GetString(),
                    commentUserName.GetString());
    Q_EMIT UpdateUI(commentable, sharable, exitable, isExternalConsole, isHiddenToolBar, commentUserId,
                  commentUserName);
}

void Startup::Stop()
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter Startup::Stop");
    if (m_mainControl) {
        m_mainControl->exit();
        // The host stopped the board: the session ends with its exit notice,
        // which a session ended from the timer sends once the room heard it.
        if (!m_build.endsSessionFromTimer)
            handleExitNotify();
        return;
    }
    if (!m_notify || m_stopRequested)
        return; // never started, or stopped already
    // Stopped before the room was joined: the login must not go on to start
    // a board the host has already been told is stopped.
    Util::Log::Info(L"KoWhiteBoard", L"stop before the board started, the login ends here");
    m_stopRequested = true;
    StopLogin();
    kowb::GuiLoop::RequestQuit();
    handleExitNotify();
}

void Startup::ContinueSignal(const wchar_t* roomCode)
{
    std::wstring code = roomCode ? roomCode : L"";
    if (code.empty())
        code = kowb::RandomRoomCode();
    Util::Log::Info(L"KoWhiteBoard", L"m_strRoomCode:%s, strRoomCodeTemp:%s", m_strRoomCode.GetString(),
                    code.c_str());
    if (code == m_strRoomCode.GetString()) {
        Util::Log::Info(L"KoWhiteBoard", L"m_strRoomCode not change, ignore");
        return;
    }
    if (AccountApi::isResponseEmpty()) {
        m_strPendingRoomCode = code.c_str();
        Util::Log::Info(L"Startup::ContinueSignal",
                        L"Logon not finished, will call AccountApi::ContinueSignal() when is logoned.");
        if (!m_continueTimer.IsActive())
            m_continueTimer.Start(500, 0, 0);
        return;
    }
    m_strRoomCode = code.c_str();
    Util::Log::Info(L"Startup::ContinueSignal", L"Update room_code, m_strRoomCode=%s", m_strRoomCode.GetString());
    m_continueTimer.Stop();
    m_strPendingRoomCode.Empty();
    Util::Log::Info(L"KoWhiteBoard", L"will exec AccountApi::ContinueSignal()");
    AccountApi::ContinueSignal();
}

void Startup::slContinueSignal()
{
    if (m_strPendingRoomCode.IsEmpty())
        return;
    Util::Log::Info(L"Startup::slContinueSignal", L"Logon finished, call ContinueSignal()");
    const CString pending = m_strPendingRoomCode;
    ContinueSignal(pending.GetString());
}

void Startup::OnLoginFinished(int code, IXData* /*request*/, IXData* data)
{
    Util::Log::Info(L"Startup::OnLoginFinished", L"code=%d", code);
    if (LoginState() == kLoginStopped)
        return;
    if (code == 0) {
        m_bLoggedOn = true;
        m_loginRetries = kLoginBudget;
        const CString roomId = Util::XData::Value(data).GetCString(L"RoomID", CString(), 1, nullptr);
        if (m_mainControl)
            return;
        SessionController* control = m_factory(LoginRoomCode(), roomId, data);
        if (!control) {
            Util::Log::Error(L"Startup::OnLoginFinished", L"no session controller");
            kowb::GuiLoop::RequestQuit();
            return;
        }
        m_mainControl = control;
        RegisterTypes();
        connect(this, &Startup::UpdateUI, control, &SessionController::onUpdateUI);
        connect(this, &Startup::sigUpdateSettings, control, &SessionController::onUpdateSettings);
        connect(this, &Startup::ShowSignal, control, &SessionController::onShow);
        connect(control, &SessionController::triggerCommentPermission, this, &Startup::handleCommentNotify);
        connect(control, &SessionController::triggerExitAction, this, &Startup::handleExitNotify);
        connect(control, &SessionController::triggerStartAction, this, &Startup::handleStartNotify);
        if (Util::Path::GetIsKoIMChannel())
            control->StartRoomBoard();
        return;
    }
    if (code == kowb::LOGIN_ERR_REFUSED) {
        m_loginRetries = 0;
        return;
    }
    // One budget for every run of failures, also after a session was up: a
    // flapping network ends the session rather than retrying for ever.
    --m_loginRetries;
    if (m_loginRetries < 1) {
        m_failureBox(code);
        kowb::GuiLoop::RequestQuit();
        Notify(BOARD_NOTIFY_EXIT);
        return;
    }
    Util::Log::Info(L"KoWhiteBoard", L"try login again");
    // The retry uses the texts of the failed attempt; an annotation then
    // forgets its code, so that the next room code from the host is taken.
    const CString room = m_strRoomCode, service = m_strServiceId, key = m_strPadding;
    if (Globals::GetStartParam().isAnnotate != 0) {
        m_strRoomCode.Empty();
        Util::Log::Info(L"Startup::OnLoginFinished", L"Update room_code, m_strRoomCode=%s",
                        m_strRoomCode.GetString());
    }
    // Only the login starts again, from the GUI loop: the outside libraries
    // stay initialised and no second loop nests inside the running one.
    if (!m_retryQueued) {
        m_retryQueued = true;
        QTimer::singleShot(0, this, [this, room, service, key]() {
            m_retryQueued = false;
            StartLogin(room.GetString(), service.GetString(), key.GetString());
        });
    }
}

void Startup::FailStart()
{
    kowb::GuiLoop::RequestQuit();
    Notify(BOARD_NOTIFY_EXIT);
}

void Startup::Notify(int code)
{
    if (!m_notify)
        return;
    OnBoardNotifyParm parm;
    parm.code = code;
    if (code != BOARD_NOTIFY_EXIT)
        parm.hwnd = m_mainControl ? m_mainControl->canvasWindow() : 0;
    m_notify(parm);
}

void Startup::handleResult()
{
    // Queued after doWork has returned: the worker is idle.
    delete m_worker;
    m_worker = nullptr;
}

void Startup::handleCommentNotify()
{
    Notify(BOARD_NOTIFY_COMMENT);
}

void Startup::handleExitNotify()
{
    Util::Log::Info(L"Startup::handleExitNotify", L"");
    Notify(BOARD_NOTIFY_EXIT);
    if (!m_build.exitNoticeLetsGo)
        return;
    // Everything goes at the exit notice: the object's own signals, the
    // service's login results and a login still running. The worker is left
    // to handleResult: its loop may still be on the stack.
    disconnect(this, nullptr, nullptr, nullptr);
    if (LoginState() != kLoginJoined)
        StopLogin();
    else
        DisconnectEvents();
}

void Startup::handleStartNotify()
{
    Notify(BOARD_NOTIFY_START);
}

void KoWhiteBoardWorker::doWork(CString pszRoomCode, CString pszService, CString pszPadding)
{
    Util::Log::Info(L"KoWhiteBoardWorker::doWork", L"enter");
    if (m_owner->StopRequested()) {
        Util::Log::Info(L"KoWhiteBoardWorker::doWork", L"stopped before the login, nothing to run");
        Q_EMIT SendToMain();
        return;
    }
    ThreadPoolV4::SetExitLoop(0);
    kowb::GuiLoop::ResetQuit();
    if (!Util::Log::IsInited()) {
        Util::Path::SetExeFolder(Util::Path::GetExeFolder2());
        const CStringW ini = Util::Path::GetDataFolder(0) + L"/GloabConfig.ini";
        const unsigned level = Util::LogConfig::GetLogLevel(ini.GetString(), L"Log", L"Level");
        Util::Log::Init();
        Util::Log::SetLevel(static_cast<Util::Log::EnumRawLogLevel>(level));
        Util::Log::Change(nullptr, 0);
    }
    if (!Aux::Init::Reg2FS_PreLogin()) {
        Util::Log::Error(L"KoWhiteBoard", L"Reg2FS_PreLogin Failed.");
        Util::Log::Flush();
        // A session that cannot start says so as a failed start does: the
        // room hears the board closed and the process ends, instead of the
        // host waiting for a login that never begins.
        Q_EMIT SendToMain();
        m_owner->FailStart();
        return;
    }
    Util::HttpsRequest::DoInit();
    Util::HttpDownload::DoInit();
    Util::OssUpload::Init();
    m_owner->StartLogin(pszRoomCode.GetString(), pszService.GetString(), pszPadding.GetString());

    kowb::GuiLoop::Run();

    ThreadPoolV4::SetExitLoop(1);
    Util::HttpsRequest::DoExit();
    Util::HttpDownload::DoExit();
    Util::OssUpload::UnInit();
    Aux::NetMon::Exit();
    Aux::CSCenter::DoExit();
    Aux::Profile::DoExit();
    Util::Log::UnInit();
    Aux::Core::DoExit();
    Q_EMIT SendToMain();
}
