#pragma once
// The form's side column made bare beside a 1000x700 video frame: tab row,
// panel with its floating title bar, the two tabs (attendees, chat), the
// attendee pages' stack (left empty) and the row of page buttons.
#include "roomsidepanels.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

inline RoomSidePanels::Widgets BareSidePanel(QWidget* room)
{
    RoomSidePanels::Widgets w;
    w.room = room;
    w.videoFrame = new QFrame(room);
    w.videoFrame->setGeometry(0, 0, 1000, 700);
    w.column = new QFrame(room);
    w.column->setGeometry(1000, 0, 319, 700);
    w.tabRow = new QWidget(w.column);
    w.attendeeTab = new QPushButton(w.tabRow);
    w.chatTab = new QPushButton(w.tabRow);
    w.dropButton = new QPushButton(w.tabRow);
    w.panel = new QWidget(w.column);
    w.floatingTitleBar = new QWidget(w.panel);
    w.floatingTitle = new QLabel(w.floatingTitleBar);
    w.closeButton = new QPushButton(w.floatingTitleBar);
    w.tabs = new QStackedWidget(w.panel);
    w.tabs->addWidget(new QWidget(w.tabs));
    w.tabs->addWidget(new QWidget(w.tabs));
    w.attendeePages = new QStackedWidget(w.tabs->widget(0));
    w.pageRow = new QWidget(w.tabs->widget(0));
    w.allButton = new QPushButton(w.pageRow);
    w.secondButton = new QPushButton(w.pageRow);
    w.requestButton = new QPushButton(w.pageRow);
    w.requestDot = new QLabel(w.requestButton);
    return w;
}
