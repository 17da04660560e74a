#pragma once
// The room's widget tree. The title bar and tool bar are plain placeholders
// until their own widgets exist; they keep the names the
// style sheet addresses.

#include "meetingroomdialog.h"
#include "attendeevideolayout.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

struct MeetingRoomDialog::Form {
    QVBoxLayout* verticalLayout_7 = nullptr;
    QWidget* widgetMeetingRoom = nullptr;
    QVBoxLayout* verticalLayoutMainAndSidebar = nullptr;
    QWidget* windowTitleWidget = nullptr;
    QLabel* labelMeetingNumber = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QFrame* MeetingRoomDialogFrame = nullptr;
    AttendeeVideoLayout* widgetAttendeeVideoLayout = nullptr;
    QWidget* toolbarWidget = nullptr;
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
    QWidget* widgetAttendee = nullptr;
    QWidget* widgetMicOn = nullptr;
    QWidget* widgetApply = nullptr;
    QWidget* chatWidget = nullptr;
};
