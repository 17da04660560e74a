/*
 * Finds the client's windows and places tips over them. CurrentTipWindows takes a snapshot of raw
 * pointers, which the other functions only read, so it should be used at once and not stored.
 * Without a hub or an application manager all three stay null.
 */
#include "tipwindows.h"

#include "qglobaldata.h"
#include "velmoraappmanager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

TipWindows CurrentTipWindows(bool makeMain)
{
    TipWindows w;
    QGlobalData* hub = QGlobalData::Instance();
    if (hub && hub->m_pAppManager) {
        w.meetingRoom = hub->m_pAppManager->GetMeetingRoomWidget();
        w.mainWindow = makeMain ? hub->m_pAppManager->GetMainWindow() : hub->m_pAppManager->ExistingMainWindow();
        w.startWindow = hub->m_pAppManager->startWindow();
    }
    return w;
}

QWidget* PickTipWindow(const TipWindows& windows)
{
    if (windows.meetingRoom && windows.meetingRoom->isVisible())
        return windows.meetingRoom;
    if (windows.mainWindow && windows.mainWindow->isVisible())
        return windows.mainWindow;
    return windows.startWindow;
}

QWidget* FirstTipWindow(const TipWindows& windows)
{
    if (windows.meetingRoom)
        return windows.meetingRoom;
    if (windows.mainWindow)
        return windows.mainWindow;
    return windows.startWindow;
}

void MoveToAppCenter(QWidget* widget, const TipWindows& windows)
{
    if (!widget)
        return;
    QRect area;
    QWidget* room = windows.meetingRoom;
    // A visible but minimised room is passed over, so the widget goes over the main or start-up
    // window instead.
    if (room && room->isVisible() && !room->isMinimized())
        area = room->frameGeometry();
    else if (windows.mainWindow && windows.mainWindow->isVisible())
        area = windows.mainWindow->frameGeometry();
    else if (windows.startWindow && windows.startWindow->isVisible())
        area = windows.startWindow->frameGeometry();
    else {
        // With no usable window, an existing room still decides which screen is used.
        QScreen* screen = room ? room->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->availableGeometry();
    }
    // Uses the widget's present size, so size it first. An area at x 100, 800 wide, puts a 200
    // wide widget at x 400.
    widget->move(area.x() + (area.width() - widget->width()) / 2, area.y() + (area.height() - widget->height()) / 2);
}
