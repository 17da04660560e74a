#include "mainctrl.h"

#include "canvas.h"
#include "clearmenu.h"
#include "conferencefill.h"
#include "globals.h"
#include "guiloop.h"
#include "guithread.h"
#include "logindelegate.h"
#include "menubar.h"
#include "msgboxes.h"
#include "sessionend.h"
#include "startup.h"
#include "tab.h"
#include "timstubs.h"

#include <KoWhiteBoard/kowhiteboard.h>
#include <Slatehost/roomprotocol.h>

#include <Common/log.h>
#include <Common/path.h>
#include <Common/xdata/xdatavalue.h>
#include <Service/netmon.h>
#include <Service/usercache.h>
#include <TIMTunnel/TIMTunnel.h>
#include <platform/msgbus.h>
#include <platform/sync.h>
#include <platform/text.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QTimerEvent>

#include <thread>

namespace {
CMainControl* g_live = nullptr;
bool g_menuStateSet = false;
int g_menuState = 0;
constexpr int kRestoreDelayMs = 100;
constexpr int kTimeout = 10000002;
// The watch timer: windows kept above, the client's mutex, a requested exit.

// The meeting room's window, from the library's own settings record.
HWND MeetingWindow()
{
    WbSettings s;
    Globals::GetSettings(&s);
    return s.hWndMeeting;
}
} // namespace

CMainControl* CMainControl::Live()
{
    return g_live;
}

void CMainControl::SetMenuInitState(int menuState)
{
    Util::Log::Info(L"CMainControl::SetMenuInitState", L"menuState=%d", menuState);
    g_menuStateSet = true;
    g_menuState = menuState;
}

CMainControl::CMainControl(const wchar_t* pszRoomCode, const wchar_t* pszRoomID, IXData* data,
                           const kowb::BoardBuild& build)
    : CWhiteBoardDelegate(pszRoomCode, data), m_build(build), m_roomId(pszRoomID ? pszRoomID : L"")
{
    Util::Log::Info(L"CMainControl::CMainControl", L"pszRoomCode=%s, pszRoomID=%s", pszRoomCode ? pszRoomCode : L"",
                    m_roomId.c_str());
    qRegisterMetaType<NetOverallAppraise>("NetOverallAppraise");
    qRegisterMetaType<int32_t>("INT32");
    qRegisterMetaType<int32_t>("int32_t");
    CTIMEngineStub::GetInstance();
    Util::VelmoraIMSession::AddLoginSink(CVelmoraIMStub::GetInstance());
    connect(this, &CMainControl::updateWbUI, this, &CMainControl::UpdateWhiteBoardUI);
    connect(this, &CMainControl::updateMenuBarUI, this, &CMainControl::UpdateWhiteBoardToolBarUI);
    Util::XData::Value start(data);
    m_boardStarted = start.GetBOOL(L"BoardStarted", 0, 1, nullptr) != 0;
    m_boardList = start.GetCString(L"board_list", CString(), 1, nullptr);
    SetCurWhiteBoardId(start.GetINT64(L"use_wb_id", 0, 1, nullptr));
    init();
    g_live = this;
    kowb::SetEngineHandler(this);
    const KoBoardStartParm& p = Globals::GetStartParam();
    if (p.isAnnotate != 0) {
        QScreen* s = Globals::GetScreenByWindow(Globals::GetCanvasWnd());
        const QRect g = s ? s->geometry() : QRect(0, 0, 1920, 1080);
        const int32_t rect[4] = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
        m_capturer = std::make_unique<ScreenCapturerMagnifier>(rect);
        Util::Log::Info(L"CMainControl::CMainControl", L"new ScreenCapturerMagnifier() ok");
    }
    if (g_menuStateSet) {
        m_toolbarShowType = g_menuState;
        g_menuStateSet = false; // taken by this construction
    }
    else if (p.isAnnotate != 0)
        m_toolbarShowType = 0;
    else
        m_toolbarShowType = p.isInitiator != 0 ? 1 : 2;
    Util::Log::Info(L"CMainControl::CMainControl", L"m_toolbarShowType=%d", m_toolbarShowType);
}

CMainControl::~CMainControl()
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::~CMainControl");
    kowb::SetEngineHandler(nullptr);
    g_live = nullptr;
    CTIMEngineStub::ReleaseInstance();
    CVelmoraIMStub::ReleaseInstance();
    disconnect();
    delete m_menuBar;
    delete m_trayBtn;
    delete m_tab;
    m_menuBar = nullptr;
    m_trayBtn = nullptr;
    m_tab = nullptr;
}

uint64_t CMainControl::canvasWindow() const
{
    return m_canvas ? static_cast<uint64_t>(m_canvas->winId()) : 0;
}

WbToolDefaults CMainControl::ToolDefaults() const
{
    WbToolDefaults t;
    PopupMenu::loadToolDefaults(t, m_build);
    return t;
}

void CMainControl::init()
{
    Util::Log::Info(L"CMainControl::init", L"Enter");
    m_canvas = Slatehost::instance();
    m_tools = std::make_unique<kowb::ToolState>(*m_canvas);
    connect(m_canvas, &Slatehost::exit, this, &CMainControl::OnClose);
    Util::Log::Info(L"CMainControl::init", L"sysVer: %s", QSysInfo::productVersion().toStdWString().c_str());
    WbSettings s;
    Globals::GetSettings(&s);
    // Without native re-parenting, the windows of a whiteboard are Qt
    // children of the canvas; those of an annotation stand alone.
    QWidget* parent = s.bIsLayer ? nullptr : m_canvas;
    m_menuBar = new MenuBar(parent);
    s.hWndMenubar = reinterpret_cast<HWND>(static_cast<uintptr_t>(m_menuBar->winId()));
    Globals::SetSettings(s);
    m_menuBar->hide();
    connect(m_menuBar, &MenuBar::setOpType, this, &CMainControl::SelectOpType);
    connect(m_menuBar, &MenuBar::setLine, this, &CMainControl::SelectPenSize);
    connect(m_menuBar, &MenuBar::selectColor, this, &CMainControl::SelectColor);
    connect(m_menuBar, &MenuBar::exit, this, &CMainControl::OnClose);
    connect(m_menuBar, &MenuBar::fold, this, &CMainControl::onFold);
    connect(m_menuBar, &MenuBar::undo, this, &CMainControl::onUndo);
    m_menuBar->connectCleanAndRedo(
        this, [this] { onRedo(); }, [this](int clearType) { onClean(clearType); }, [this] { onClean(); });
    connect(m_menuBar, &MenuBar::setComments, this, &CMainControl::onSetComments);
    connect(m_menuBar, &MenuBar::saveCurPage, this, &CMainControl::captureWb);
    connect(m_canvas, &Slatehost::resize, m_menuBar, &MenuBar::hideMenu);
    m_trayBtn = new DraggableWgt(parent);
    m_trayBtn->setMenubar(m_menuBar);
    m_trayBtn->hide();
    connect(m_trayBtn, &DraggableWgt::clicked, this, &CMainControl::onTrayClicked);
    connect(m_menuBar, &MenuBar::fold, this, &CMainControl::toFoldToolBar);
    Globals::UnShareWindow(static_cast<uint64_t>(m_trayBtn->winId()), L"TrayBtn", slatehost::room::WB2MT_TRAYBTN_WND);
    m_tab = new Tab(parent);
    m_tab->setEnabled(false);
    m_tab->hide();
    connect(m_tab, &Tab::switchPage, this, &CMainControl::toSwitchPage);
    if (!s.bIsLayer)
        m_canvas->show();
    initWbProperty();
    subscribe();
    HandleGlobalChannelState();
    Util::Log::Info(L"CMainControl::init", L"End");
}

void CMainControl::disconnect()
{
    Util::Log::Info(L"CMainControl::disconnect", L"enter");
    if (!m_subscribed)
        return;
    m_subscribed = false;
    Globals::ImJoinEvent().disconnect(this);
    Globals::ImRejoinEvent().disconnect(this);
    Globals::ImSendEvent().disconnect(this);
    Globals::ImMessageEvent().disconnect(this);
    Globals::ImDisconnectEvent().disconnect(this);
    ServiceEvent::LoginResult().disconnect(this);
    ServiceEvent::NetWsTimAppraiseChange().disconnect(this);
    ServiceEvent::NetOverallAppraiseChange().disconnect(this);
}

// The listeners hand each event to the GUI thread the build's way (see the
// controller's base); the relays are connected before any event can come.
void CMainControl::subscribe()
{
    connectEventRelays(this);
    Globals::ImJoinEvent().connect(this, &CMainControl::onImJoin);
    Globals::ImRejoinEvent().connect(this, &CMainControl::onImRejoin);
    if (kRelaysImMessages) {
        Globals::ImSendEvent().connect(this, &CMainControl::onImSend);
        Globals::ImMessageEvent().connect(this, &CMainControl::onImMessage);
    }
    Globals::ImDisconnectEvent().connect(this, &CMainControl::onImDisconnect);
    ServiceEvent::LoginResult().connect(this, &CMainControl::onLoginResult);
    ServiceEvent::NetWsTimAppraiseChange().connect(this, &CMainControl::onWsTimAppraise);
    ServiceEvent::NetOverallAppraiseChange().connect(this, &CMainControl::onOverallAppraise);
    m_subscribed = true;
}

void CMainControl::onImJoin(int code)
{
    handImJoin(this, code);
}

void CMainControl::onImRejoin(int code)
{
    handImRejoin(this, code);
}

void CMainControl::onImDisconnect(unsigned byUser)
{
    handImDisconnect(this, static_cast<int32_t>(byUser));
}

void CMainControl::onLoginResult(const int& code)
{
    handLoginResult(this, code);
}

void CMainControl::onWsTimAppraise(const NetOverallAppraise& noa)
{
    handWsTimAppraise(this, noa);
}

void CMainControl::onOverallAppraise(const NetOverallAppraise& noa)
{
    handOverallAppraise(this, noa);
}

namespace {
QString U8(const char* s)
{
    return QString::fromUtf8(s ? s : "");
}
} // namespace

void CMainControl::onImSend(const char* mid, const char* api, const char* gid, const char* guid, int code,
                            const char* desc, const char* msg)
{
    handImSend(this, U8(mid), U8(api), U8(gid), U8(guid), code, U8(desc), U8(msg));
}

void CMainControl::onImMessage(const char*, const char*, const char*, const char* gid, const char* guid, int64_t,
                               const char* msg)
{
    handImMessage(this, U8(gid), U8(guid), U8(msg));
}

void CMainControl::relaySend(QString mid, QString api, QString group_id, QString group_uid, int code, QString desc,
                             QString message)
{
    const QByteArray a = mid.toUtf8(), b = api.toUtf8(), c = group_id.toUtf8(), d = group_uid.toUtf8(),
                     e = desc.toUtf8(), f = message.toUtf8();
    kowb::RelayImSend(a.constData(), b.constData(), c.constData(), d.constData(), code, e.constData(),
                      f.constData());
}

void CMainControl::relayMessage(QString group_id, QString group_uid, QString message)
{
    const QByteArray g = group_id.toUtf8(), u = group_uid.toUtf8(), m = message.toUtf8();
    kowb::RelayImMessage(g.constData(), u.constData(), m.constData());
}

void CMainControl::onIMDisconnect(int32_t)
{
    if (m_menuBar)
        m_menuBar->setIMDisConnect(true);
}

void CMainControl::HandleGlobalChannelState(int state)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::HandleGlobalChannelState, state: %lld",
                    static_cast<long long>(state));
    m_channelState = state;
    HandleGlobalChannelState();
}

void CMainControl::HandleGlobalChannelState()
{
    switch (m_channelState) {
    case 0:
        if (Util::Path::GetIsKoIMChannel()) {
            Util::AssistPublicParam pub;
            const KoBoardStartParm& p = Globals::GetStartParam();
            pub.isPrivate = kowb::PrivateDeployment(p) != 0 ? 1 : 0;
            pub.appEnv = kowb::AppEnvironment(p);
            Util::VelmoraIMSession::SetPublicParameters(&pub, 1);
            Util::AssistClientParamV2 param{};
            Util::VelmoraIMSession::Connect(&param, pub.isPrivate != 0);
            m_channelState = 1;
        } else {
            CTIMEngineStub* stub = CTIMEngineStub::GetInstance();
            if (stub->GetGroupId() != CString(m_roomId.c_str())) {
                if (stub->JoinGroup(CString(m_roomId.c_str())) >= 0)
                    m_channelState = 1;
            } else {
                HandleGlobalChannelState(2);
            }
        }
        break;
    case 2:
        SendRoomStatusGetRequest(nullptr);
        break;
    case 3:
        m_channelState = 4;
        Aux::NetMon::EnableWsTimAppraise(1);
        break;
    default:
        break;
    }
}

void CMainControl::timerEvent(QTimerEvent* event)
{
    Util::Log::Debug(L"KoWhiteBoard", L"Enter CMainControl::timerEvent");
    const int id = event->timerId();
    if (id == m_retryTimerId) {
        killTimer(m_retryTimerId);
        m_retryTimerId = -1;
        if (m_channelState == 2)
            HandleGlobalChannelState();
    } else if (id == m_netWarnTimerId) {
        m_netWarnBlink = !m_netWarnBlink;
    } else if (id == m_commonTimerId) {
        commonTimer();
    }
}

void CMainControl::commonTimer()
{
    // Popups close once the foreground has stayed with another program.
    QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible()) {
        m_foregroundMisses = 0;
    } else if (++m_foregroundMisses > 1) {
        if (m_menuBar)
            m_menuBar->hideMenu();
        m_foregroundMisses = 0;
    }
    WbSettings s;
    Globals::GetSettings(&s);
    if (s.bIsLayer && !Globals::HasUnderlayWindow()) {
        if (m_menuBar)
            m_menuBar->raiseTopmost();
        for (QWidget* w : {static_cast<QWidget*>(m_tab), static_cast<QWidget*>(m_trayBtn)})
            if (w && w->isVisible())
                w->raise();
        KoWhiteBoard::instance().setToastTopmost();
    }
    if (m_build.endsSessionFromTimer) {
        // This library never ends the process: a gone client begins the
        // exit, and the timer finishes it with the exit notice.
        if (!exitRequested() && ClientGone()) {
            Util::Log::Info(L"KoWhiteBoard", L"The app is exit, will exit whiteboard.");
            Util::Log::Flush();
            exit();
        }
        finishRequestedExit();
        return;
    }
    if (!ClientGone())
        return;
    Util::Log::Info(L"KoWhiteBoard", L"The app is exit, will exit whiteboard.");
    Util::Log::Flush();
    exit();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kowb::EndProcess(0);
}

bool CMainControl::ClientGone() const
{
    const std::string& mutexName = kowb::ClientMutexName(Globals::GetStartParam());
    if (mutexName.empty())
        return false;
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, platform::Utf8ToWide(mutexName).c_str());
    if (!h)
        return true;
    CloseHandle(h);
    return false;
}

void CMainControl::requestExit(int delayMs)
{
    if (exitRequested())
        return; // the first request's time counts
    m_exitDelayMs = delayMs < 0 ? 0 : delayMs;
    m_exitClock.start();
    // The timer may not run yet when no board was shown.
    if (m_commonTimerId == 0)
        m_commonTimerId = startTimer(m_build.commonTimerMs, Qt::CoarseTimer);
}

void CMainControl::finishRequestedExit()
{
    if (!exitRequested() || m_exitFinished || m_exitClock.elapsed() < m_exitDelayMs)
        return;
    m_exitFinished = true;
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::finishRequestedExit");
    if (m_commonTimerId != 0) {
        killTimer(m_commonTimerId);
        m_commonTimerId = 0;
    }
    disconnect();
    kowb::GuiLoop::RequestQuit();
    Util::Log::Flush();
    Q_EMIT triggerExitAction();
}

void CMainControl::setExternalBar(bool enabled)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::setExternalBar, enabled: %d", enabled ? 1 : 0);
}

void CMainControl::OnClose()
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::OnClose");
    WbSettings s;
    Globals::GetSettings(&s);
    if (s.bIsLayer) {
        onShow(false);
        return;
    }
    const QString type = Globals::GetBoardTypeName();
    const QString question = m_canvas && m_canvas->IsDataSending()
                                 ? QStringLiteral("%1数据正在发送，是否仍然要退出？").arg(type)
                                 : QStringLiteral("是否要结束%1共享？").arg(type);
    const auto leave = [this] {
        Util::Log::Flush();
        if (!m_build.endsSessionFromTimer) // else the exit notice follows from the timer
            Q_EMIT triggerExitAction();
        exit();
    };
    if (Globals::IsTVVersion()) {
        if (ConfirmByMsgBox(m_canvas, question))
            leave();
        return;
    }
    ShowSharedMsgBox(QStringLiteral("提示"), question,
                     [leave](int result, void*) {
                         if (result == 1)
                             leave();
                     },
                     m_canvas, QStringLiteral("确定"), QStringLiteral("取消"));
}

void CMainControl::exit()
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::exit");
    if (!m_canvas) {
        if (m_build.endsSessionFromTimer)
            requestExit(0); // no room to leave: the session ends at the next tick
        return;
    }
    m_canvas->hide();
    disconnect();
    if (IsInitiator()) {
        Util::Log::Info(L"KoWhiteBoard", L"will call SendRoomBoardStopRequest");
        SendRoomBoardStopRequest(GetCurWhiteBoardId(), GetRoomCode().GetString(),
                                 [this](int code, const CString&, IXData*, IXData*) {
                                     if (code != 0) {
                                         Util::Log::Error(L"KoWhiteBoard", L"SendRoomBoardStopRequest fail with %d",
                                                          code);
                                         return;
                                     }
                                     Util::Log::Info(L"KoWhiteBoard", L"will call SendLeaveRoomRequest");
                                     SendLeaveRoomRequest();
                                 });
    } else {
        Util::Log::Info(L"KoWhiteBoard", L"will call SendLeaveRoomRequest");
        SendLeaveRoomRequest();
    }
    // The room hears the stop and the leave before the session ends.
    if (m_build.endsSessionFromTimer)
        requestExit(kowb::ProcessEndDelayMs());
    Util::Log::Flush();
}

void CMainControl::SendLeaveRoomRequest()
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::SendLeaveRoomRequest");
    Util::XData::Value request = Util::XData::ValueBase::CreateObject(0);
    request.SetCString(L"RoomCode", Util::Path::GetRoomCode());
    request.SetCString(L"CMDNO", L"room.leave");
    // The sender lives until its request has ended.
    auto sender = std::make_shared<CWebsocketSender>();
    sender->Send(request, [sender](int, const CString&, IXData*, IXData*) mutable {
        QMetaObject::invokeMethod(qApp, [s = std::move(sender)]() mutable { s.reset(); }, Qt::QueuedConnection);
    });
}

void CMainControl::SendFoldState(bool bFold)
{
    Util::Log::Info(L"CMainControl::SendFoldState", L"bFold=%d", bFold ? 1 : 0);
    if (!m_build.reportsFold)
        return; // the older library tells the room nothing of its folding
    const HWND room = MeetingWindow();
    if (!room)
        return;
    DWORD_PTR result = 0;
    SendMessageTimeoutW(room, slatehost::room::kMsgWb2Mt, slatehost::room::WB2MT_CAPTURE_CURSOR, bFold ? 1 : 0,
                        SMTO_NORMAL, 5000, &result);
}

void CMainControl::StartRoomBoard()
{
    if (IsInitiator()) {
        SendRoomBoardStartRequest(GetRoomCode().GetString(), nullptr);
        return;
    }
    DoReceiverRoomStartAction();
    if (!Util::Path::GetIsKoIMChannel()) {
        GetOrAddWhiteBoard(0);
        UpdateWhiteBoardUI();
        Q_EMIT triggerStartAction();
    } else if (m_boardStarted) {
        AddWhiteList(m_boardList);
        Util::Log::Info(L"CMainControl::StartRoomBoard", L"Enter CMainControl::AddWhiteList");
        UpdateWhiteBoardUI();
        Q_EMIT triggerStartAction();
    }
}

void CMainControl::Fail(const QString& text, int exitCode)
{
    kowb::ShowCriticalBox(text);
    if (exitCode != 0)
        kowb::EndProcess(exitCode);
}

void CMainControl::OnMsgSend(int nCode, const CString& strCmd, IXData* /*request*/, IXData* reply)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::OnMsgSend, nCode: %d, strCmd: %s", nCode,
                    strCmd.GetString());
    const std::wstring cmd = strCmd.GetString();
    const QString type = Globals::GetBoardTypeName();
    const bool timeout = nCode == kTimeout;
    const auto failure = [&](const QString& timeoutText, const QString& failText, int exitCode) {
        Fail(timeout ? timeoutText : failText, exitCode);
    };
    Util::XData::Value data(reply);
    if (cmd == L"room.status.get") {
        if (nCode == 0) {
            if (IsBoardStarted())
                SendRoomBoardWhiteboardListGetRequest(nullptr);
            else
                HandleGlobalChannelState(3);
            Q_EMIT updateWbUI();
        } else if (timeout) {
            if (m_retryTimerId == -1)
                m_retryTimerId = startTimer(3000, Qt::CoarseTimer);
        } else {
            Fail(QStringLiteral("[%1] 获取房间状态失败，即将退出").arg(nCode), 0);
            if (m_canvas)
                m_canvas->close();
        }
    } else if (cmd == L"room.board.whiteboard.list.get") {
        if (nCode == 0) {
            if (m_channelState == 2)
                HandleGlobalChannelState(3);
            Q_EMIT updateWbUI();
        } else {
            failure(QStringLiteral("获取%1列表超时，请稍后再试").arg(type),
                    QStringLiteral("[%1] 获取%2列表失败，请稍后再试").arg(nCode).arg(type), 0);
        }
    } else if (cmd == L"room.board.resource.get") {
        if (nCode == 0) {
            const int64_t id = data.GetINT64(L"WBID", 0, 1, nullptr);
            if (GetCurWhiteBoardId() == 0 || GetCurWhiteBoardId() == id)
                Q_EMIT updateWbUI();
        } else {
            failure(QStringLiteral("获取%1页超时，请稍后再试").arg(type),
                    QStringLiteral("[%1] 获取%2页失败，请稍后再试").arg(nCode).arg(type), 0);
        }
    } else if (cmd == L"room.board.lock" || cmd == L"room.board.unlock") {
        if (nCode == 0) {
            Q_EMIT updateWbUI();
        } else {
            // The unlock failure keeps the lock's wording, as the room shows it.
            failure(cmd == L"room.board.lock" ? QStringLiteral("锁定%1超时，请稍后再试").arg(type)
                                             : QStringLiteral("解锁%1超时，请稍后再试").arg(type),
                    QStringLiteral("[%1] 锁定%2失败，请稍后再试").arg(nCode).arg(type), 0);
        }
    } else if (cmd == L"room.board.start") {
        if (nCode == 0) {
            const int64_t id = data.GetINT64(L"WBID", 0, 1, nullptr);
            if (Util::Path::GetIsKoIMChannel())
                AddWhiteList(data.GetCString(L"board_list", CString(), 1, nullptr));
            else
                startPage(id);
            Q_EMIT updateWbUI();
            Q_EMIT triggerStartAction();
        } else {
            failure(QStringLiteral("新建%1超时，请稍后再试").arg(type),
                    QStringLiteral("[%1] 新建%2失败，请稍后再试").arg(nCode).arg(type), -1);
        }
    } else if (cmd == L"room.board.preview.change") {
        if (nCode == 0)
            Q_EMIT updateWbUI();
        else
            failure(QStringLiteral("设置预览权限超时，请稍后再试"),
                    QStringLiteral("[%1] 设置预览权限失败，请稍后再试").arg(nCode), 0);
    } else if (cmd == L"room.board.edit.change") {
        if (nCode == 0)
            Q_EMIT updateWbUI();
        else
            failure(QStringLiteral("设置编辑权限超时，请稍后再试"),
                    QStringLiteral("[%1] 设置编辑权限失败，请稍后再试").arg(nCode), 0);
    } else if (cmd == L"room.board.stop") {
        if (nCode == 0) {
            Q_EMIT updateWbUI();
        } else {
            if (m_build.boxOnBoardStopFailure) {
                // The older build says so in a box before it ends.
                failure(QStringLiteral("关闭%1超时，请稍后再试").arg(type),
                        QStringLiteral("[%1] 关闭%2超时，请稍后再试").arg(nCode).arg(type), -1);
                return;
            }
            Util::Log::Error(L"CMainControl::OnMsgSend", L"[%d]关闭%s超时", nCode, type.toStdWString().c_str());
            Util::Log::Flush();
            kowb::EndProcess(nCode);
        }
    } else if (cmd == L"room.share.stop") {
        if (nCode == 0)
            Q_EMIT updateWbUI();
        else
            failure(QStringLiteral("停止共享超时，请稍后再试"),
                    QStringLiteral("[%1] 停止共享失败，请稍后再试").arg(nCode), -1);
    } else if (cmd == L"room.board.status") {
        if (nCode != 0 || !data.GetBOOL(L"BoardStarted", 0, 1, nullptr))
            return;
        const int64_t useId = data.GetINT64(L"use_wb_id", 0, 1, nullptr);
        SetCurWhiteBoardId(useId);
        if (Util::Path::GetIsKoIMChannel()) {
            AddWhiteList(data.GetCString(L"board_list", CString(), 1, nullptr));
            Util::Log::Info(L"KoWhiteBoard", L"AddWhiteList");
        }
        if (m_canvas && m_canvas->IsStarted()) {
            if (auto board = GetActiveWhiteBoard())
                m_canvas->SetStartBoardIdAndPageNo(static_cast<int>(useId & 0xFFFFFFFF), board->curPage);
            m_canvas->Restore();
        }
        UpdateWhiteBoardUI();
        Q_EMIT triggerStartAction();
    }
}

void CMainControl::startPage(int64_t whiteBoardId)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::startPage, whiteBoardId: %lld",
                    static_cast<long long>(whiteBoardId));
    auto board = FindWhiteBoard(whiteBoardId);
    if (!board)
        return;
    for (int p = 1; p <= 10; ++p)
        board->GetPage(p);
    board->pageCount = 10;
    board->convertFlag = 3;
    // A new board opens on its first page; without a current page the board
    // would show none and every stroke would be lost.
    if (board->curPage <= 0)
        board->curPage = 1;
}

void CMainControl::OnMsgCome(IXData* data)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::OnMsgCome");
    CWhiteBoardDelegate::OnMsgCome(data);
    const std::wstring cmd = Util::XData::Value(data).GetCString(L"CMDNO", CString(), 1, nullptr).GetString();
    static const wchar_t* const kRefresh[] = {L"room.board.started",        L"room.board.stoped",
                                              L"room.share.stop",           L"room.board.preview.change",
                                              L"room.board.edit.change",    L"room.board.lock",
                                              L"room.board.unlock",         L"room.board.resource.append"};
    for (const wchar_t* c : kRefresh)
        if (cmd == c) {
            Q_EMIT updateWbUI();
            break;
        }
}

void CMainControl::OnWhiteListAdded()
{
    UpdateWhiteBoardUI();
    Q_EMIT triggerStartAction();
}

void CMainControl::OnMaterialUploadResult(int code, std::shared_ptr<MaterialUploadApi::IMaterialUploadTask>)
{
    if (code != 0 && code != kowb::LOGIN_ERR_REFUSED)
        Fail(QStringLiteral("[%1] 上传素材失败，请稍后再试").arg(code), 0);
}

void CMainControl::OnTIMJoinRoom(int32_t nCode)
{
    Util::Log::Info(L"CMainControl::OnTIMJoinRoom", L"nCode=%d", nCode);
    if (nCode != 0) {
        Fail(QStringLiteral("[%1] 加入房间失败，请稍后再试").arg(nCode), -1);
        return;
    }
    if (Util::Path::GetIsKoIMChannel()) {
        Util::Log::Info(L"CMainControl::OnTIMJoinRoom", L"IM join finsh");
        IMJoinFinish = true;
        if (m_menuBar)
            m_menuBar->setIMDisConnect(false);
        Q_EMIT updateMenuBarUI();
        if (m_canvas)
            m_canvas->SendPageGetRequest();
    } else {
        StartRoomBoard();
    }
}

void CMainControl::OnTIMReJoinRoom(int32_t nCode)
{
    if (nCode != 0)
        return;
    Util::Log::Info(L"CMainControl::OnTIMReJoinRoom", L"IM rejoin finsh");
    IMJoinFinish = true;
    Q_EMIT updateMenuBarUI();
    if (m_menuBar)
        m_menuBar->setIMDisConnect(false);
    SendRoomBoardStatusRequest(GetRoomCode().GetString(), nullptr);
}

void CMainControl::OnWebsocketLoginResult(int32_t nCode)
{
    if (m_build.reconnectAsksStatusOrBox) {
        // The older reconnect: the room's status again, or a box on any failure.
        Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::OnWebsocketLoginResult, nCode: %lld",
                        static_cast<long long>(nCode));
        if (nCode == 0 || nCode == 30000001) {
            m_wsLoggedOn = true;
            SendRoomStatusGetRequest(nullptr);
        } else {
            Fail(QStringLiteral("[%1] Websocket重连失败").arg(nCode), 0);
        }
        return;
    }
    const bool relogon = nCode == 30000001;
    if (nCode == 0)
        Util::Log::Info(L"KoWhiteBoard", L"Logon ok");
    else if (relogon)
        Util::Log::Info(L"KoWhiteBoard", L"Relogon ok");
    else
        return;
    m_wsLoggedOn = true;
    if (Util::Path::GetIsKoIMChannel()) {
        if (relogon)
            SendRoomBoardStatusRequest(GetRoomCode().GetString(), nullptr);
    } else {
        SendRoomStatusGetRequest(nullptr);
    }
    if (relogon && m_canvas)
        m_canvas->StartVertorGetTimer(1000, 0);
}

void CMainControl::OnNetWsTimAppraiseChange(NetOverallAppraise noa)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::OnNetWsTimAppraiseChange, noa: %lld",
                    static_cast<long long>(noa));
    if (noa == NetAppraiseSmooth)
        SendRoomStatusGetRequest(nullptr);
}

void CMainControl::OnNetOverallAppraiseChange(NetOverallAppraise noa)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::OnNetOverallAppraiseChange, noa: %lld",
                    static_cast<long long>(noa));
    if (noa == m_lastAppraise)
        return;
    m_lastAppraise = noa;
    if (noa == NetAppraiseSmooth) {
        m_netWarnBlink = false;
        if (m_netWarnTimerId != -1)
            killTimer(m_netWarnTimerId);
        m_netWarnTimerId = -1;
        if (m_menuBar && m_build.toolBarShowsNetwork)
            m_menuBar->setWSDisConnect(false);
    } else {
        m_netWarnBlink = true;
        if (m_netWarnTimerId == -1)
            m_netWarnTimerId = startTimer(800, Qt::CoarseTimer);
        if (m_menuBar && m_build.toolBarShowsNetwork)
            m_menuBar->setWSDisConnect(true);
    }
    Q_EMIT updateWbUI();
}

// ---- engine callbacks ----

void CMainControl::OnErrorNotify(const long& hr, const wchar_t* reason)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::OnErrorNotify, hr: %d, pszReason: %s",
                    static_cast<int>(hr), reason ? reason : L"");
    const uint32_t code = static_cast<uint32_t>(hr);
    const auto box = [this](const QString& text) {
        MsgBox b(m_canvas);
        b.setText(text);
        b.exec();
    };
    if (code == 0xE066001Eu) {
        box(QStringLiteral("缺少D2D组件，请下载安装后再启动程序"));
    } else if (code == 0xE0660021u) {
        box(QStringLiteral("播放器工作异常，已经退出播放"));
    } else if (code == 0xE0660022u) {
        box(QStringLiteral("播放失败！未检测到音频输出设备，请检查耳机、音响等设备"));
    } else if ((code >= 0xE0660065u && code <= 0xE0660069u) || (hr < 0 && hr >= -5)) {
        // Request, reply, send and snapshot failures, and the IM tunnel's own
        // send codes passed through: the page is fetched again, after a
        // breath, so that a failure that repeats at once does not spin.
        if (m_canvas && !m_restorePending) {
            m_restorePending = true;
            QTimer::singleShot(kRestoreDelayMs, this, [this] {
                m_restorePending = false;
                if (m_canvas)
                    m_canvas->Restore();
            });
        }
    }
}

void CMainControl::OnSwitchPage(const wid_t& sid, const unsigned int& page_count)
{
    Util::Log::Info(L"KoWhiteBoard", L"sid=%llu-%u, page_count: %lld", static_cast<unsigned long long>(sid.board),
                    sid.page, static_cast<long long>(page_count));
    SwitchToWhiteBoardPage(static_cast<int64_t>(sid.board), static_cast<int>(sid.page));
}

void CMainControl::OnResetOpType()
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::OnResetOpType");
    m_tools->SelectOpType(WOT_SELECT, ToolDefaults());
    Q_EMIT updateWbUI();
}

void CMainControl::OnNotifyWindowMessage(unsigned int msg, unsigned long long wParam, long long lParam)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::OnNotifyWindowMessage, uMsg=0x%x, wParam=0x%llx, lParam=0x%llx",
                    msg, wParam, static_cast<unsigned long long>(lParam));
    if (m_menuBar)
        m_menuBar->hideMenu();
}

void CMainControl::OnScaleScrollRange(const float& lower, const float& upper)
{
    m_canvas->setRangeInfo(lower, upper);
}
void CMainControl::OnScaleScrollPos(const float& value)
{
    m_canvas->setRangeInfo(value);
}
void CMainControl::OnHorzScrollRange(const float& lower, const float& upper)
{
    m_canvas->setHRangeInfo(lower, upper);
}
void CMainControl::OnHorzScrollPos(const float& value)
{
    m_canvas->setHRangeInfo(value);
}
void CMainControl::OnVertScrollRange(const float& lower, const float& upper)
{
    m_canvas->setVRangeInfo(lower, upper);
}
void CMainControl::OnVertScrollPos(const float& value)
{
    m_canvas->setVRangeInfo(value);
}
void CMainControl::OnAttachSnapCapture(std::shared_ptr<video_frame_pool_t>)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::OnAttachSnapCapture");
}
void CMainControl::OnActionCmdAvailable(const unsigned int& flags)
{
    Util::Log::Info(L"KoWhiteBoard", L"flags: %lld", static_cast<long long>(flags));
    WhiteBoardInitFinish = true;
    undoRedoFlag = flags;
    Q_EMIT updateMenuBarUI();
}
void CMainControl::OnPageThumb(const wid_t&, std::shared_ptr<video_frame_image_t>)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::OnPageThumb");
}
void CMainControl::OnFocusTextFontSize(const float& size)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::OnFocusTextFontSize, font_size: %f", size);
    SelectFontSize(static_cast<int>(size));
}
void CMainControl::OnMoiveAudio(std::shared_ptr<audio_frame_pool_t>)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::OnMoiveAudio");
}
void CMainControl::OnMoiveExistChanged(const wid_t&)
{
    Q_EMIT updateMenuBarUI();
}
void CMainControl::OnMoiveStateChanged(const wid_t&, const IntermediateObjectID&)
{
    Q_EMIT updateMenuBarUI();
}
void CMainControl::OnMoiveBitrate(const IntermediateObjectID&, const int&) {}
void CMainControl::OnAppendMusic(const wid_t&) {}

void CMainControl::OnPageSwitched(unsigned long long board_no, unsigned int page_no)
{
    Util::Log::Info(L"KoWhiteBoard", L"wb_no: %lld, page_no: %lld", static_cast<long long>(board_no),
                    static_cast<long long>(page_no));
    if (m_tab) {
        m_tab->setCurPageNo(static_cast<int>(page_no));
        if (page_no == 0)
            m_tab->resetPages();
        else if (Globals::GetStartParam().isAnnotate == 0)
            m_tab->show();
    }
    Util::Log::Flush();
}

// ---- tools, host commands, folding ----

void CMainControl::initWbProperty()
{
    Util::Log::Info(L"CMainControl::initWbProperty", L"enter");
    // Fixed tools: every session starts with the same ones (font 20, pen 2,
    // the session colour), and no text colour is chosen.
    const WbToolDefaults t = ToolDefaults();
    SelectOpType(WOT_NONE);
    SelectFontSize(t.textFontSize);
    SelectPenSize(t.lineWidth);
    SelectColor(t.penColor);
    if (!m_build.fixedToolDefaults)
        SelectTextColor(t.textColor);
}

void CMainControl::SelectOpType(WhiteBoardOpType type)
{
    m_tools->SelectOpType(type, ToolDefaults());
    if (m_menuBar)
        m_menuBar->checkOpTypeButton(type);
}
void CMainControl::SelectFontSize(int nFontSize)
{
    m_tools->SelectFontSize(nFontSize);
}
void CMainControl::SelectTextColor(uint nColor)
{
    m_tools->SelectTextColor(nColor);
}
void CMainControl::SelectPenSize(int nPenSize)
{
    m_tools->SelectPenSize(nPenSize);
}
void CMainControl::SelectColor(uint nColor)
{
    m_tools->SelectColor(nColor);
}
void CMainControl::SetZoomValue(float value, bool bIsManual)
{
    m_tools->SetZoomValue(value, bIsManual);
}

void CMainControl::onUndo()
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::onUndo");
    m_canvas->Undo();
}
void CMainControl::onClean()
{
    // A clean without a kind clears the whole page.
    onClean(0);
}

void CMainControl::onTrayClicked()
{
    onUnfold();
}

void CMainControl::onUpdateUI(int32_t isCommentable, int32_t isSharable, int32_t isExitable,
                              int32_t isExternalConsole)
{
    onUpdateUI(isCommentable, isSharable, isExitable, isExternalConsole, 0, CString(), CString());
}

void CMainControl::onRedo()
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::onRedo");
    m_canvas->Redo();
}
void CMainControl::onClean(int clearType)
{
    Util::Log::Info(L"KoWhiteBoard", L"clearType=%d", clearType);
    m_canvas->ClearContent(clearType);
}
void CMainControl::onSetComments()
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::onSetComments");
    Q_EMIT triggerCommentPermission();
}

void CMainControl::toSwitchPage(int newPage)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::toSwitchPage, newPage: %lld", static_cast<long long>(newPage));
    auto board = GetActiveWhiteBoard();
    if (!board) {
        Util::Log::Info(L"KoWhiteBoard", L"CMainControl::toSwitchPage no ActiveWhiteBoard, ignore");
        return;
    }
    SwitchToWhiteBoardPage(board->id, newPage);
    Q_EMIT updateWbUI();
}

void CMainControl::captureWb()
{
    std::vector<uint64_t> excluded;
    for (QWidget* w : {static_cast<QWidget*>(m_menuBar), static_cast<QWidget*>(m_tab), static_cast<QWidget*>(m_trayBtn)})
        if (w)
            excluded.push_back(static_cast<uint64_t>(w->winId()));
    if (const int toast = KoWhiteBoard::instance().getToastHandle())
        excluded.push_back(static_cast<uint64_t>(static_cast<unsigned>(toast)));
    // The save button sits on the tool bar: it is the window that asked.
    kowb::Saver().SetAskingWindow(m_menuBar ? static_cast<uint64_t>(m_menuBar->winId()) : 0);
    kowb::Saver().Save(m_capturer.get(), excluded, QDateTime::currentDateTime());
}

void CMainControl::onUpdateUI(int32_t isCanChgRight, int32_t isEditble, int32_t isExitable, int32_t isExternalConsole,
                              int32_t isHiddenToolBar, CString commentUserId, CString commentUserName)
{
    Util::Log::Info(L"KoWhiteBoard",
                    L"onUpdateUI isCanChgRight=%d, isEditble=%d, isExitable=%d, isExternalConsole=%d, "
                    L"isHiddenToolBar=%d, commentUserId=%s, commentUserName=%s",
                    isCanChgRight, isEditble, isExitable, isExternalConsole, isHiddenToolBar,
                    commentUserId.GetString(), commentUserName.GetString());
    bool changed = false;
    if ((isCanChgRight != 0) != getCanComment()) {
        setCanComment(isCanChgRight != 0);
        changed = true;
    }
    if ((isEditble != 0) != getOpenEdit()) {
        setOpenEdit(isEditble != 0);
        changed = true;
    }
    if ((isExitable != 0) != getCanExit()) {
        setCanExit(isExitable != 0);
        changed = true;
    }
    if (changed)
        UpdateWhiteBoardToolBarUI();
    if (!commentUserId.IsEmpty() && !commentUserName.IsEmpty()) {
        // The board reads the name from the model.
        kowb::conference::SetMemberName(commentUserId, commentUserName);
        m_canvas->UpdateParticipantName(kowb::UserIdHash(commentUserId), commentUserName.GetString());
    }
}

void CMainControl::onUpdateSettings(bool, int nBottom)
{
    if (nBottom > 0 && m_menuBar)
        m_menuBar->move2Pos(nBottom);
}

void CMainControl::onShow(bool bIsShow)
{
    m_bHide = !bIsShow;
    UpdateWhiteBoardToolBarUI();
}

void CMainControl::foldToolbar(bool bFold)
{
    Util::Log::Info(L"CMainControl::foldToolbar", L"bFold=%d", bFold ? 1 : 0);
    if (bFold) {
        onFold();
        return;
    }
    if (IsInitiator() || getOpenEdit())
        onUnfold();
    else
        Util::Log::Error(L"CMainControl::foldToolbar", L"don't have Edit right, can't show toolbar");
}

void CMainControl::onFold()
{
    Util::Log::Info(L"CMainControl::onFold", L"Enter");
    SendFoldState(true);
    const bool underlay = Globals::HasUnderlayWindow() || Globals::HasUnderlayDesktop();
    if (m_trayBtn) {
        m_trayBtn->show();
        if (!m_trayBtnPlaced && m_toolbarShowType != 2)
            m_trayBtn->autoPlace();
        m_trayBtn->fixPos();
        m_trayBtnPlaced = true;
        if (Globals::HasUnderlayWindow() && !m_canvas->OperateUnderlayWindow(true))
            Util::Log::Error(L"CMainControl::onFold", L"call OperateUnderlayWindow fail");
        if (Globals::HasUnderlayDesktop() && !m_canvas->OperateUnderlayDesktop(true))
            Util::Log::Error(L"CMainControl::onFold", L"call OperateUnderlayDesktop fail");
    }
    if (m_menuBar)
        m_menuBar->hide();
    if (underlay) {
        if (m_trayBtn)
            m_trayBtn->hide();
        m_toolbarShowType = 0;
    } else {
        m_toolbarShowType = 2;
    }
    Util::Log::Flush();
}

void CMainControl::onUnfold()
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::onUnfold");
    if (Util::Path::GetIsKoIMChannel() && m_menuBar && m_menuBar->isDisConnect()) {
        const HWND room = MeetingWindow();
        if (room && sender()) {
            const auto bytes = slatehost::room::EncodeToastText(u"白板连接异常，请稍后");
            COPYDATASTRUCT cds;
            cds.dwData = slatehost::room::CPDATA_TOAST_TEXT;
            cds.cbData = static_cast<DWORD>(bytes.size());
            cds.lpData = const_cast<uint8_t*>(bytes.data());
            DWORD_PTR result = 0;
            const auto* from = qobject_cast<QWidget*>(sender());
            SendMessageTimeoutW(room, WM_COPYDATA, from ? static_cast<WPARAM>(from->winId()) : 0,
                                reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000, &result);
        }
        Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::onUnfold, disconnect and return");
        return;
    }
    SendFoldState(false);
    if (m_trayBtn) {
        m_trayBtn->hide();
        const bool window = Globals::HasUnderlayWindow(), desktop = Globals::HasUnderlayDesktop();
        if (window && !m_canvas->OperateUnderlayWindow(m_toolbarShowType == 1))
            Util::Log::Error(L"KoWhiteBoard", L"CMainControl::onUnfold : call OperateUnderlayWindow fail");
        if (desktop && !m_canvas->OperateUnderlayDesktop(m_toolbarShowType == 1))
            Util::Log::Error(L"KoWhiteBoard", L"CMainControl::onUnfold : call OperateUnderlayDesktop fail");
        if ((window || desktop) && m_toolbarShowType == 1 && m_menuBar && m_menuBar->isVisible()) {
            m_menuBar->hide();
            m_toolbarShowType = 0;
            return;
        }
    }
    if (m_menuBar) {
        m_menuBar->show();
        m_menuBar->raise();
        m_menuBar->update();
        if (!m_toolBarPlaced && m_toolbarShowType != 1)
            m_menuBar->move2CurScreenIfNotMoved();
        m_toolBarPlaced = true;
        m_menuBar->resetToPen();
    }
    m_toolbarShowType = 1;
    Util::Log::Flush();
}

void CMainControl::UpdateWhiteBoardUI()
{
    Util::Log::Info(L"CMainControl::UpdateWhiteBoardUI", L"");
    m_tab->setEnabled(false);
    const QString holder = QString::fromWCharArray(GetBoardHolderId().GetString());
    if (m_canvas->IsStarted() && m_canvas->GetOperatorId() != holder)
        m_canvas->StopWhiteBoard();
    if (auto board = GetActiveWhiteBoard()) {
        if (!m_canvas->IsStarted()) {
            auto page = board->GetPage(board->curPage > 0 ? board->curPage : 1);
            if (Util::Path::GetIsKoIMChannel())
                m_canvas->SetStartPageInfo(static_cast<uint64_t>(board->materialId),
                                           static_cast<uint32_t>(board->pageCount), page->fileUrl.GetString(),
                                           page->fileUrl.GetString(),
                                           static_cast<MaterialFileType>(
                                               Slatehost::GetMaterialFileType(board->title.GetString())),
                                           page->width, page->height);
            int boardId = static_cast<int>(board->id);
            int pageNo = board->curPage > 0 ? board->curPage : 1;
            bool quality = board->convertFlag == 3;
            const CString author = GetBoardHolderId();
            m_canvas->StartWhiteBoard(GetRoomCode().GetString(), author.GetString(), boardId, pageNo, quality, this);
            QScreen* s = Globals::GetScreenByWindow(Globals::GetCanvasWnd() ? Globals::GetCanvasWnd()
                                                                              : canvasWindow());
            if (s) {
                const QRect g = s->geometry();
                m_trayBtn->setBounds(g.left(), g.top(), g.right(), g.bottom());
                m_menuBar->setMoveRange(g.left(), g.top(), g.right(), g.bottom());
            }
            m_canvas->RaiseCanvasTopmost();
            m_canvas->SetMusicLimitCountPerPage(9);
            m_canvas->SetTextSize(static_cast<unsigned short>(m_tools->fontSize()));
            SelectPenSize(m_tools->penSize());
            SelectColor(m_tools->color());
            SelectTextColor(m_tools->textColor());
            Globals::UnShareWindow(static_cast<uint64_t>(m_menuBar->winId()), L"MenuBar",
                                   slatehost::room::WB2MT_MENUBAR_WND);
        }
        if (board->curPage > 0) {
            auto page = board->GetPage(board->curPage);
            m_canvas->SetActivePage(board->id, board->curPage, static_cast<uint64_t>(board->materialId),
                                    static_cast<uint32_t>(board->pageCount), page->fileUrl.GetString(),
                                    page->fileUrl.GetString(),
                                    static_cast<MaterialFileType>(Slatehost::GetMaterialFileType(board->title.GetString())),
                                    page->width, page->height);
            m_canvas->AsyncGetScaleScrollMeta();
        }
    }
    UpdateWhiteBoardToolBarUI();
    m_tab->setEnabled(true);
    if (m_commonTimerId == 0)
        m_commonTimerId = startTimer(m_build.commonTimerMs, Qt::CoarseTimer);
}

void CMainControl::UpdateWhiteBoardToolBarUI()
{
    Util::Log::Info(L"CMainControl::UpdateWhiteBoardToolBarUI", L"enter");
    m_menuBar->raiseTopmost();
    if (Util::Path::GetIsKoIMChannel()) {
        if (!WhiteBoardInitFinish || !IMJoinFinish) {
            Util::Log::Info(L"KoWhiteBoard", L"WhiteBoardInitFinish:%d or IMJoinFinish:%d  false",
                            WhiteBoardInitFinish ? 1 : 0, IMJoinFinish ? 1 : 0);
            return;
        }
        if (m_menuBar->isDisConnect()) {
            Util::Log::Info(L"KoWhiteBoard", L"GetStatus is DisConnect");
            return;
        }
    }
    const bool isHost = IsInitiator();
    const auto v =
        kowb::ComputeToolBarVisibility(isHost, getOpenEdit(), getCanExit(), m_bHide, m_toolbarShowType,
                                       m_tools->opType());
    if (!v.canStop)
        QObject::disconnect(m_canvas, &Slatehost::exit, this, &CMainControl::OnClose);
    else if (!m_canvas->isExitConnect())
        connect(m_canvas, &Slatehost::exit, this, &CMainControl::OnClose);
    SelectOpType(static_cast<WhiteBoardOpType>(v.opType));
    Util::Log::Info(L"KoWhiteBoard",
                    L"shouldShowMenuBar:%d, m_bHide=%d, bCanEdit=%d, m_toolbarShowType=%d, isHost=%d, bCanStop=%d, "
                    L"bOpenEdit=%d, undoRedoFlag=%d",
                    v.showMenuBar ? 1 : 0, m_bHide ? 1 : 0, v.canEdit ? 1 : 0, m_toolbarShowType, isHost ? 1 : 0,
                    v.canStop ? 1 : 0, getOpenEdit() ? 1 : 0, static_cast<int>(undoRedoFlag));
    m_menuBar->hideMenu();
    m_menuBar->setExitVisible(v.canStop);
    m_menuBar->setVisible(v.showMenuBar);
    m_menuBar->raiseTopmost();
    m_menuBar->setUndoEnabled((undoRedoFlag & 1) != 0);
    kowb::SetBarRedoEnabled(*m_menuBar, (undoRedoFlag & 2) != 0);
    m_tab->setEnabled(isHost);
    m_trayBtn->setVisible(v.showTrayBtn);
    if (m_firstToolBarUpdate || v.showMenuBar != m_lastShouldShowMenuBar) {
        if (m_firstToolBarUpdate) {
            m_trayBtn->autoPlace();
            m_menuBar->move2CurScreenIfNotMoved();
        } else {
            m_trayBtn->fixPos();
        }
        if (Globals::HasUnderlayWindow() && !m_canvas->OperateUnderlayWindow(!v.showMenuBar))
            Util::Log::Error(L"KoWhiteBoard", L"call OperateUnderlayWindow fail");
        if (Globals::HasUnderlayDesktop() && !m_canvas->OperateUnderlayDesktop(!v.showMenuBar))
            Util::Log::Error(L"KoWhiteBoard", L"call OperateUnderlayDesktop fail");
    }
    m_lastShouldShowMenuBar = v.showMenuBar;
    // The first update above has placed the older bar.
    if (Globals::HasUnderlayDesktop() && m_firstToolBarUpdate)
        kowb::PlaceBarOnItsScreen(*m_menuBar);
    // An annotation draws in its own layer window over the share; the
    // canvas is only the engine's host there and stays unmapped (opaque, it
    // would cover the shared picture).
    if (m_bHide || Globals::GetStartParam().isAnnotate != 0)
        m_canvas->hide();
    else if (!m_canvas->isVisible())
        m_canvas->show();
    m_firstToolBarUpdate = false;
}

void CMainControl::OnImageUploadStart(const std::wstring&, const std::wstring&)
{
    Q_EMIT updateWbUI();
}

void CMainControl::OnImageUploadResult(unsigned code, const std::wstring&, const std::wstring& local,
                                       const std::wstring& url)
{
    Q_EMIT updateWbUI();
    if (code != 0) {
        Fail(QStringLiteral("[%1] 上传图片失败，请稍后").arg(code), 0);
        return;
    }
    if (Aux::UserCache::GetUserIDStr() == GetBoardHolderId() || getOpenEdit()) {
        m_canvas->AddImage(url.c_str(), local.c_str());
    } else {
        kowb::ShowInfoBox(QStringLiteral("插入图片失败，没有权限"));
    }
}
