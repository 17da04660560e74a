/*
 * Follows the room across screens and reacts to a new primary display scale. FollowRoomScreen
 * compares the room's screen number with a process-wide record, raises a flag and schedules a fit
 * that waits for the mouse button. OnDisplaysChanged moves or fits the room and later shows a
 * notice. The record outlives a single room, so ForgetRoomScreen has to run between meetings.
 */
#include "roomdisplaymoves.h"
#include "roomwords.h"

#include "dlgtormsgbox.h"
#include "dualscreensource.h"
#include "qglobaldata.h"
#include "velmoraappmanager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Process-wide, as the room's mouse release reads them too.
int g_roomScreen = -1;
// Stays set until TakeScreenChangedFlag or ForgetRoomScreen clears it.
bool g_screenChanged = false;

} // namespace

RoomDisplayMoves::RoomDisplayMoves(QWidget* room, RoomDisplayMovesHost& host, Timing timing)
    : QObject(room), m_room(room), m_host(&host), m_timing(timing)
{
}

RoomDisplayMoves::~RoomDisplayMoves() = default;

// A 1201x800 window on a 1920x1080 display at (1920, 0) goes to (2279, 140): 359.5 is cut to 359.
// A window larger than the display gets a negative offset.
QPoint RoomDisplayMoves::CentredOnDisplay(const QRect& display, const QSize& size)
{
    return QPoint(display.left() + static_cast<int>((display.width() - size.width()) * 0.5),
                  display.top() + static_cast<int>((display.height() - size.height()) * 0.5));
}

bool RoomDisplayMoves::TakeScreenChangedFlag()
{
    const bool changed = g_screenChanged;
    g_screenChanged = false;
    return changed;
}

void RoomDisplayMoves::ForgetRoomScreen()
{
    g_roomScreen = -1;
    g_screenChanged = false;
}

void RoomDisplayMoves::FollowRoomScreen()
{
    // A window manager may move the room without the move reaching the
    // widget first; the window's own screen change tells then.
    if (!m_screenWatch && m_room->windowHandle())
        m_screenWatch = connect(m_room->windowHandle(), &QWindow::screenChanged, this, [this] { FollowRoomScreen(); });
    const int screen = QApplication::desktop()->screenNumber(m_room);
    // The first sighting only records the screen, so opening a room does not count as a move.
    if (g_roomScreen < 0) {
        g_roomScreen = screen;
        return;
    }
    // A negative number means Qt found no screen for the room; the last known one is kept.
    if (screen < 0 || screen == g_roomScreen)
        return;
    g_screenChanged = true;
    g_roomScreen = screen;
    qInfo() << "[APP]meeting room moved to screen" << screen;
    FitToScreenAfterMove();
}

void RoomDisplayMoves::FitToScreenAfterMove()
{
    if (m_fitPending)
        return;
    m_fitPending = true;
    QTimer::singleShot(kFitAfterMoveMs, this, [this] {
        // Cleared before the button check, or the renewed call below would return at once and the
        // fit would be lost.
        m_fitPending = false;
        // Still dragged: wait for the user to let go.
        if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
            FitToScreenAfterMove();
            return;
        }
        // A room put away for a share is placed by the share, not fitted.
        if (!m_room->isVisible() || m_room->isMinimized())
            return;
        m_host->FitRoomToScreen();
    });
}

// The scale is read before and after GetScreenQRects; if it is the same, the room stays where it
// is.
void RoomDisplayMoves::OnDisplaysChanged()
{
    emit QGlobalData::Instance()->sigWBDulScreenChange();
    DualScreenSource* displays = DualScreenSource::Current();
    const double before = displays->PrimaryScaleFactor();
    displays->GetScreenQRects();
    if (displays->PrimaryScaleFactor() == before)
        return;
    qInfo() << "[APP]primary display scale changed:" << before << "->" << displays->PrimaryScaleFactor();
    // With exactly two displays the room is hidden, then centred on the second one; with any other
    // number it is fitted in place.
    if (QGuiApplication::screens().size() == 2) {
        m_room->hide();
        QTimer::singleShot(m_timing.moveMs, this, [this] {
            const QRect second = DualScreenSource::Current()->GetSecondScreenRect();
            m_room->move(CentredOnDisplay(second, m_room->size()));
            m_host->ShowRoomNormal();
            // The main window does not move itself while a meeting runs.
            VelmoraAppManager* manager = QGlobalData::Instance()->m_pAppManager;
            // The manager may be null, and then the room moves alone.
            if (QWidget* main = manager ? manager->GetMainWindow() : nullptr)
                main->move(CentredOnDisplay(second, main->size()));
        });
    } else {
        m_host->FitRoomToScreen();
    }
    // By default this comes 800 ms after the move, so the notice follows the room's reappearance.
    QTimer::singleShot(m_timing.noticeMs, this, [] {
        DlgTORMsgBox::ShowSingleMsgBox(Tr("提示"), Tr("主屏幕已切换，您可以重启Kolo会议获得更好的适配效果"), nullptr, true,
                                       Tr("知道了"), QString());
    });
}
