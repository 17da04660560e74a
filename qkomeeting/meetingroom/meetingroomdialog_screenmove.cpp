// The room moved to another screen: its size follows the new screen.
#include "meetingroomdialog.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// Process-wide, as the room's mouse release reads them too.
int g_roomScreen = -1;
bool g_screenChanged = false;

} // namespace

bool MeetingRoomDialog::TakeScreenChangedFlag()
{
    const bool changed = g_screenChanged;
    g_screenChanged = false;
    return changed;
}

void MeetingRoomDialog::ForgetRoomScreen()
{
    g_roomScreen = -1;
    g_screenChanged = false;
}

void MeetingRoomDialog::FollowRoomScreen()
{
    // A window manager may move the room without the move reaching the
    // widget first; the window's own screen change tells then.
    if (!m_roomScreenWatch && windowHandle())
        m_roomScreenWatch = connect(windowHandle(), &QWindow::screenChanged, this, [this] { FollowRoomScreen(); });
    const int screen = QApplication::desktop()->screenNumber(this);
    if (g_roomScreen < 0) {
        g_roomScreen = screen;
        return;
    }
    if (screen < 0 || screen == g_roomScreen)
        return;
    g_screenChanged = true;
    g_roomScreen = screen;
    qInfo() << "[APP]meeting room moved to screen" << screen;
    FitToScreenAfterMove();
}

void MeetingRoomDialog::FitToScreenAfterMove()
{
    if (m_bScreenFitPending)
        return;
    m_bScreenFitPending = true;
    QTimer::singleShot(200, this, [this] {
        // Still dragged: wait for the user to let go.
        if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
            m_bScreenFitPending = false;
            FitToScreenAfterMove();
            return;
        }
        m_bScreenFitPending = false;
        // A room put away for a share is placed by the share, not fitted.
        if (!isVisible() || isMinimized())
            return;
        TestResizeMeetingRoom();
    });
}
