#include <KoWhiteBoard/kowhiteboard.h>

#include "canvas.h"
#include "boardbuild.h"
#include "globals.h"
#include "mainctrl.h"
#include "pagecapture.h"
#include "menubar.h"
#include "qtoast.h"
#include "sessioncontroller.h"
#include "startparams.h"
#include "startup.h"
#include "sessionend.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Common/xdata/geometry.h>
#include <Service/userconfig.h>
#include <platform/text.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace {
CString Wide(const std::string& s)
{
    return CString(platform::Utf8ToWide(s).c_str());
}

} // namespace


KoWhiteBoard& KoWhiteBoard::instance()
{
    static KoWhiteBoard board;
    return board;
}

KoWhiteBoard::KoWhiteBoard() = default;

KoWhiteBoard::~KoWhiteBoard()
{
    // Widgets cannot outlive the application object they belong to.
    if (QApplication::instance()) {
        for (auto& t : m_toasts)
            delete t;
        delete m_wbToast;
    }
    for (auto& t : m_toasts)
        t = nullptr;
    m_wbToast = nullptr;
}

int KoWhiteBoard::init()
{
    return 0;
}

void KoWhiteBoard::cleanup() {}

void KoWhiteBoard::setNotify(BoardNotifyFn notify)
{
    m_notify = notify;
}

int KoWhiteBoard::start(const KoBoardStartParm& parmIn)
{
    if (kowb::ThisBoardBuild().shortStartLog) {
        Util::Log::Info(L"KoWhiteBoard", L" start");
    } else {
        Util::Log::Info(L"KoWhiteBoard", L"********************* Start KoWhiteBoard *********************");
        Util::Log::Info(L"KoWhiteBoard", L"KoWhiteBoard/1.1.1.17 20250325");
    }
    Util::Log::Flush();
    Util::Path::GetDataFolder(1);
    Util::Path::GetLogFolder(1);
    const int rc = init();
    if (rc != 0) {
        Util::Log::Error(L"KoWhiteBoard", L" init fail!");
        return rc;
    }
    KoBoardStartParm parm = parmIn;
    Util::Log::Info(L"KoWhiteBoard", L" bIsKochat=%d", parm.bIsKochat ? 1 : 0);
    Util::Path::SetIsKoChatStart(parm.bIsKochat);
    kowb::TellBasisTheService(parm);

    if (parm.strUserId.empty())
        parm.strUserId = platform::WideToUtf8(Aux::UserConfig::GetLocalGUID(parm.isAnnotate != 0).GetString());
    else
        Aux::UserConfig::SetLocalGUID(parm.isAnnotate != 0, Wide(parm.strUserId));
    kowb::ApplyVersionDefaults(parm);

    Util::Log::Info(L"KoWhiteBoard", L"nicknameHex: %s", platform::Utf8ToWide(parm.nickname).c_str());
    const std::string decoded = kowb::DecodeNicknameHex(parm.nickname);
    if (!decoded.empty())
        parm.nickname = decoded;

    Globals::SetStartParam(parm);
    Globals::ReportShownWindows();
    Globals::SetBoardTypeName(kowb::BoardTypeName(parm));
    Aux::UserConfig::SetGUIDType(parm.isAnnotate);
    Aux::UserConfig::SetVelmoraVer(Wide(parm.version));
    Aux::UserConfig::SetVelmoraVerNm(Wide(parm.versionName));
    Util::Path::SetCurrentUserNameUtf8(parm.nickname);

    if (parm.isInitiator != 0 && !kowb::ThisBoardBuild().engineKeepsBoardSize) {
        QScreen* screen = Globals::GetScreenByNo(parm.screenNo);
        if (screen) {
            const QRect g = parm.isAnnotate != 0 ? screen->geometry() : screen->availableGeometry();
            kowb::SetEngineBoardSize(static_cast<uint32_t>(g.width()), static_cast<uint32_t>(g.height()));
            Util::Log::Info(L"KoWhiteBoard::start", L"SetAxisWidth=%d, SetAxisHeight=%d", g.width(), g.height());
            const QRect full = screen->geometry();
            Util::Log::Info(L"KoWhiteBoard::start",
                            L"ScreenName=%s, geometry(%d,%d,%dx%d), physicalDotsPerInch(%f,%f), "
                            L"logicalDotsPerInch(%f,%f), devicePixelRatio=%f, dpiRatioX=%f, dpiRatioY=%f",
                            screen->name().toStdWString().c_str(), full.left(), full.top(), full.width(),
                            full.height(), screen->physicalDotsPerInchX(), screen->physicalDotsPerInchY(),
                            screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY(), screen->devicePixelRatio(),
                            92.538899 / screen->physicalDotsPerInchX(), 92.675676 / screen->physicalDotsPerInchY());
        }
    }
    Util::Log::Info(L"KoWhiteBoard", L"%s", kowb::DescribeStart(parm).c_str());
    Util::Log::Flush();

    Globals::SetSettings(kowb::SettingsFromStart(parm));

    Startup& startup = Startup::Instance();
    startup.SetIsInitiator(parm.isInitiator);
    startup.SetIsCommentable(parm.isCommentable);
    startup.SetIsExitable(parm.isExitable);
    startup.SetIsSharable(parm.isSharable);
    startup.Start(Wide(parm.strRoomCode).GetString(), Wide(parm.strServiceId).GetString(),
                  Wide(parm.strPadding).GetString(), [this](OnBoardNotifyParm& p) { onNotify(p); });
    m_started = true;
    Util::Log::Flush();
    return 0;
}

void KoWhiteBoard::onNotify(OnBoardNotifyParm& parm)
{
    switch (parm.code) {
    case BOARD_NOTIFY_START: {
        if (!m_notify)
            return;
        QWidget* parent = QWidget::find(static_cast<WId>(parm.hwnd));
        for (auto& t : m_toasts) {
            if (t)
                t->deleteLater();
            t = new QToast(parent);
        }
        if (m_wbToast)
            m_wbToast->deleteLater();
        m_wbToast = new QToast(parent);
        m_notify(parm);
        break;
    }
    case BOARD_NOTIFY_COMMENT:
        if (m_notify)
            m_notify(parm);
        break;
    case BOARD_NOTIFY_EXIT: {
        for (auto& t : m_toasts) {
            if (t)
                t->deleteLater();
            t = nullptr;
        }
        if (m_wbToast)
            m_wbToast->deleteLater();
        m_wbToast = nullptr;
        if (m_notify)
            m_notify(parm);
        // A session ended from the timer leaves the process to its host.
        if (!kowb::ThisBoardBuild().endsSessionFromTimer)
            QTimer::singleShot(kowb::ProcessEndDelayMs(), []() {
                Util::Log::Flush();
                kowb::EndProcess(0);
            });
        break;
    }
    default:
        break;
    }
}

int KoWhiteBoard::stop(const KoBoardStopParm&)
{
    if (m_started) {
        m_started = false;
        Util::Log::Info(L"KoWhiteBoard", L"stop ...");
        Util::Log::Flush();
        Startup::Instance().Stop();
    } else {
        Util::Log::Info(L"KoWhiteBoard", L"already stop before");
    }
    Util::Log::Flush();
    return 0;
}

int KoWhiteBoard::update(const KoBoardUpdateParm& parm)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter KoWhiteBoard::update");
    Startup& startup = Startup::Instance();
    startup.SetIsCommentable(parm.isCommentable);
    startup.SetIsExitable(parm.isExitable);
    startup.SetIsSharable(parm.isSharable);
    WbSettings s;
    Globals::GetSettings(&s);
    if (s.bIsLayer)
        startup.Update(0, parm.isSharable == 0 ? 1 : 0, Wide(parm.commentUserId), Wide(parm.commentUserName));
    else
        startup.Update(parm.isExternalConsole, parm.isHiddenToolBar, Wide(parm.commentUserId),
                       Wide(parm.commentUserName));
    Util::Log::Flush();
    return 0;
}


void KoWhiteBoard::SetWhiteboardStartParam(const KoBoardStartParm& parm)
{
    Globals::SetStartParam(parm);
}

KoBoardStartParm KoWhiteBoard::GetWhiteboardStartParam()
{
    return Globals::GetStartParam();
}

void KoWhiteBoard::SetWhiteboardRect(const RECT& rect)
{
    Slatehost::instance()->SetWhiteboardRect(QRect(QPoint(rect.left, rect.top), QPoint(rect.right, rect.bottom)));
}

void KoWhiteBoard::updateNickName(std::string nickname)
{
    Util::Path::SetCurrentUserNameUtf8(nickname);
}

void KoWhiteBoard::ContinueSignal(const wchar_t* roomCode)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter KoWhiteBoard::ContinueSignal");
    Startup& startup = Startup::Instance();
    startup.SetRoomCode(roomCode);
    startup.ContinueSignal(roomCode);
    Util::Log::Flush();
}

bool KoWhiteBoard::IsMainControlEmpty()
{
    return Startup::Instance().IsMainControlEmpty();
}

void KoWhiteBoard::toast(const std::string& text, int ms)
{
    if (!m_wbToast)
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint c = screen ? screen->geometry().center() : QPoint();
    m_wbToast->showToast(text, c.x(), c.y(), ms);
}

void KoWhiteBoard::toast(const std::string& text, int x, int y, int ms)
{
    if (m_wbToast)
        m_wbToast->showToast(text, x, y, ms);
}

void KoWhiteBoard::toast(const std::string& peer, const std::string& text, int x, int y, int ms)
{
    if (!m_toasts[0])
        return;
    WbSettings s;
    Globals::GetSettings(&s);
    const RECT& r = s.shareRect;
    if (s.bIsLayer && !s.bIsInitiator && (r.right - r.left == 0 || r.bottom - r.top == 0))
        return;
    QToast* chosen = nullptr;
    for (int i = 0; i < TOASTWND_NUM - 1 && !chosen; ++i)
        if (m_toasts[i] && m_toasts[i]->peerName() == peer)
            chosen = m_toasts[i];
    for (int i = 0; i < TOASTWND_NUM - 1 && !chosen; ++i)
        if (m_toasts[i] && m_toasts[i]->peerName().empty()) {
            chosen = m_toasts[i];
            chosen->setPeerName(peer);
        }
    if (!chosen) {
        Util::Log::Info(L"KoWhiteBoard::toast", L"Use common toast window");
        chosen = m_toasts[TOASTWND_NUM - 1];
    }
    if (chosen)
        chosen->showPeerToast(peer, text, x, y, ms);
}

void KoWhiteBoard::setToastTopmost()
{
    for (int i = 0; i < TOASTWND_NUM - 1; ++i)
        if (m_toasts[i] && m_toasts[i]->isVisible())
            m_toasts[i]->raise();
    if (m_wbToast && m_wbToast->isVisible())
        m_wbToast->raise();
}

void KoWhiteBoard::snapshotResult(int ok)
{
    kowb::Saver().OnSnapshotResult(ok);
}

int KoWhiteBoard::getToastHandle()
{
    return m_wbToast ? static_cast<int>(m_wbToast->winId()) : 0;
}
