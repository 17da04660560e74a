#pragma once
// The windows that tips and boxes are placed over: the meeting room, else
// the main window, else the start-up window.

class QWidget;

struct TipWindows {
    QWidget* meetingRoom = nullptr;
    QWidget* mainWindow = nullptr;
    QWidget* startWindow = nullptr;
};

// The client's windows as they stand now, as the application manager knows
// them (the controller tells it the meeting room). With makeMain false a
// main window not made yet stays null: callers that only look at visible
// windows would otherwise build it (a costly window) for nothing.
TipWindows CurrentTipWindows(bool makeMain = true);

// The first visible window of the order; the start-up window (visible or
// not) when neither of the others is visible; null when none exists.
QWidget* PickTipWindow(const TipWindows& windows);

// The first window of the order that exists, shown or not (the default
// parent of message boxes).
QWidget* FirstTipWindow(const TipWindows& windows);

// Centres `widget` over the visible, not minimised meeting room, else the
// visible main window, else the visible start-up window, else the
// available area of the screen.
void MoveToAppCenter(QWidget* widget, const TipWindows& windows);
