/*
 * Holds plain pointers to the room's widgets, which the dialog's methods reach through ui, as in
 * ui->widgetAttendee.
 */
#pragma once
// The room's widget tree; every part keeps the name the style sheet
// addresses.

#include "meetingroomdialog.h"
#include "attendeevideolayout.h"
#include "resizeablewindowwidget.h"
#include "toolbarwidget.h"
#include "windowtitlewidget.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// All pointers start as null and stay so until the tree is built, so nothing may use them earlier.
// There is no destructor: dropping the form deletes no widget.
struct MeetingRoomDialog::Form {
    QVBoxLayout* verticalLayout_7 = nullptr;
    QWidget* widgetMeetingRoom = nullptr;
    QVBoxLayout* verticalLayoutMainAndSidebar = nullptr;
    // Handed out by GetTitleBar(), and its full-screen signal brings the frame's button up to
    // date.
    WindowTitleWidget* windowTitleWidget = nullptr;
    QLabel* labelMeetingNumber = nullptr; // the title bar's number label
    QVBoxLayout* verticalLayout = nullptr;
    QFrame* MeetingRoomDialogFrame = nullptr;
    AttendeeVideoLayout* widgetAttendeeVideoLayout = nullptr;
    ToolBarWidget* toolbarWidget = nullptr;
    QFrame* frameAttendeeAndChat = nullptr;
    QWidget* titleWidget = nullptr;
    QPushButton* pushButtonAttendee = nullptr;
    QPushButton* pushButtonChat = nullptr;
    QPushButton* pushButtonDrop = nullptr;
    QWidget* WidgetAttendeeAndChat = nullptr;
    QWidget* showTitlewidget = nullptr;
    QLabel* labelTitle = nullptr;
    QPushButton* pushButtonCloseAttendeeAndChat = nullptr;
    QStackedWidget* stackedWidgetAttendeeAndChat = nullptr;
    QPushButton* pushButtonAllAttendee = nullptr;
    QPushButton* pushButtonNotMute = nullptr;
    QPushButton* pushButtonApply = nullptr;
    QLabel* labelDot = nullptr;
    QFrame* lineSelAttendee = nullptr;
    QLineEdit* searchLineEdit = nullptr;
    QPushButton* pushButtonCancelSearch = nullptr;
    QStackedWidget* stackedWidgetAllAttendee = nullptr;
    // Frames that float or close their list themselves.
    ResizeableWindowWidget* widgetAttendee = nullptr;
    // The type matters: ResizeableWindowWidget supplies the close and float signals that
    // InitChildWindowSlotMap() connects for the whole list.
    ResizeableWindowWidget* widgetMicOn = nullptr;
    ResizeableWindowWidget* widgetApply = nullptr;
    QWidget* chatWidget = nullptr;
};
