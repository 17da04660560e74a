/*
 * Holds the process's shared records behind free functions and sends window reports to the meeting
 * room. Function-local statics create the records and channels on first use, so start-up order
 * between source files does not matter to them. The start record names the room window that gets
 * the reports and, with the settings record, tells whether the board lies over a window or the
 * desktop. ReportShownWindows feeds UnShareWindow from an application-wide event filter. Access to
 * the records takes no lock.
 */
#include "globals.h"
#include "boardbuild.h"

#include <Slatehost/roomprotocol.h>

#include <Common/log.h>
#include <platform/msgbus.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstring>

namespace Globals {

namespace {
KoBoardStartParm& StartRecord()
{
    static KoBoardStartParm record;
    return record;
}
WbSettings& SettingsRecord()
{
    static WbSettings record = [] {
        WbSettings s{};
        s.bShowNickname = false; // every byte zero until the first start
        return s;
    }();
    return record;
}
QString& TypeName()
{
    static QString name;
    return name;
}
uint64_t g_canvas = 0;
} // namespace

void SetStartParam(const KoBoardStartParm& parm)
{
    StartRecord() = parm;
}

KoBoardStartParm& GetStartParam()
{
    // The caller gets the record itself: a write through the reference changes it for everyone,
    // and a held reference shows the next SetStartParam.
    return StartRecord();
}

void SetSettings(const WbSettings& settings)
{
    std::memcpy(&SettingsRecord(), &settings, sizeof settings);
    // Handed over after the copy, so the engine gets the stored record; a changed copy from
    // GetSettings has to come back through here to take effect.
    kowb::HandEngineSettings(SettingsRecord());
}

WbSettings* GetSettings(WbSettings* out)
{
    if (out)
        std::memcpy(out, &SettingsRecord(), sizeof *out);
    return out;
}

void SetBoardTypeName(const QString& name)
{
    TypeName() = name;
}

QString GetBoardTypeName()
{
    return TypeName();
}

void SetCanvasWnd(uint64_t window)
{
    g_canvas = window;
}

uint64_t GetCanvasWnd()
{
    return g_canvas;
}

bool IsTVVersion()
{
    return kowb::TvFlag(SettingsRecord());
}

bool HasUnderlayWindow()
{
    // IsWindow is asked on each call: when the followed window closes in layer mode, this turns
    // false and HasUnderlayDesktop turns true without any setting changing.
    return SettingsRecord().bIsLayer && IsWindow(kowb::UnderlayWindow(StartRecord()));
}

bool HasUnderlayDesktop()
{
    return SettingsRecord().bIsLayer && !IsWindow(kowb::UnderlayWindow(StartRecord()));
}

QScreen* GetScreenByNo(int screenNo)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    if (screenNo == 0)
        return primary;
    for (QScreen* s : QGuiApplication::screens())
        if (s != primary)
            return s;
    return primary;
}

QScreen* GetScreenByWindow(uint64_t window)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    QWidget* w = window ? QWidget::find(static_cast<WId>(window)) : nullptr;
    if (!w) {
        Util::Log::Error(L"Globals::GetScreenByWindow", L"Invalid window: m_hWnd: 0x%llx, return main screen",
                         static_cast<unsigned long long>(window));
        return primary;
    }
    const QRect r = w->frameGeometry();
    // Centre as the integer mean of the edges (right and bottom exclusive).
    const QPoint centre((r.left() + r.left() + r.width()) / 2, (r.top() + r.top() + r.height()) / 2);
    // A window at left 1800 and 400 wide has its centre at x = 2000, so a second screen starting
    // at 1920 is chosen. A centre over a taskbar lies in no available area and gives the primary
    // screen.
    for (QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().contains(centre))
            return s;
    return primary;
}

void UnShareWindow(uint64_t window, const wchar_t* name, int code)
{
    // Else only the canvas's place (code 4) reaches the room, posted by the canvas.
    if (!kowb::ThisBoardBuild().reportsWindowsToRoom)
        return;
    const KoBoardStartParm& start = StartRecord();
    if (start.isAnnotate == 0 && code == slatehost::room::WB2MT_UNSHARE_WND)
        return;
    if (kowb::RoomWindow(start)) {
        Util::Log::Info(L"Globals::UnShareWindow", L"UnShare this window: m_hWnd: 0x%llx, name=%s",
                        static_cast<unsigned long long>(window), name ? name : L"");
        // Posted, not sent, so the caller does not wait for the room. The code travels in wParam
        // and the window in lParam.
        PostMessageW(kowb::RoomWindow(start), slatehost::room::kMsgWb2Mt, static_cast<WPARAM>(code),
                     static_cast<LPARAM>(window));
    } else {
        Util::Log::Error(L"Globals::UnShareWindow", L"meetingWnd is null: m_hWnd: 0x%llx, name=%s",
                         static_cast<unsigned long long>(window), name ? name : L"");
    }
}

namespace {

// Every top-level window of the library as it is shown, whoever made it.
class ShownWindowReports final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto* window = qobject_cast<QWindow*>(watched);
        // The handle() test comes before winId(), which would otherwise create a native window
        // just to report it.
        if (window && window->isTopLevel() && window->handle())
            UnShareWindow(static_cast<uint64_t>(window->winId()), L"Window", slatehost::room::WB2MT_UNSHARE_WND);
        // False lets the event go on to its receiver; the filter only watches.
        return false;
    }
};

} // namespace

void ReportShownWindows()
{
    // Parented to the application, the filter dies with it and the QPointer falls back to null, so
    // a later application object gets a new one; a repeated call before that returns early.
    static QPointer<ShownWindowReports> reports;
    QCoreApplication* app = QCoreApplication::instance();
    if (reports || !qobject_cast<QGuiApplication*>(app))
        return;
    reports = new ShownWindowReports;
    reports->setParent(app);
    app->installEventFilter(reports);
    // Those shown already (a shown window names itself again when made anew).
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->handle())
            UnShareWindow(static_cast<uint64_t>(w->winId()), L"Window", slatehost::room::WB2MT_UNSHARE_WND);
}

ImDisconnectChannel& ImDisconnectEvent()
{
    static ImDisconnectChannel channel;
    return channel;
}

ImMessageChannel& ImMessageEvent()
{
    static ImMessageChannel channel;
    return channel;
}

ImSendChannel& ImSendEvent()
{
    static ImSendChannel channel;
    return channel;
}

// Same channel type as ImJoinEvent but a static of its own, so a listener on one hears nothing
// from the other.
ImCodeChannel& ImRejoinEvent()
{
    static ImCodeChannel channel;
    return channel;
}

ImCodeChannel& ImJoinEvent()
{
    static ImCodeChannel channel;
    return channel;
}

} // namespace Globals
