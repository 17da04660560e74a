// Resizing the frameless room by its edges, moving it by its title band,
// and a click in its body showing or hiding the bars.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "attendeevideolayout.h"
#include "chatwidget.h"
#include "dlgaisummary.h"
#include "dlglayoutselection.h"
#include "dlgselectsharesource.h"
#include "dlgsharetoolbar.h"
#include "meetingmoresettingsaudiosettingdlg.h"
#include "meetingmoresettingsbasicsettingdlg.h"
#include "meetingmoresettingssubtitlesettingdlg.h"
#include "meetingroommindialog.h"
#include "qglobaldata.h"
#include "quality/dlgqosmonitor.h"
#include "roompaneldropmenu.h"
#include "toolbarmorewidget.h"
#include "videoctrl.h"
#include "videosettingpopwindow.h"

#include <QApplication>
#include <QChildEvent>
#include <QDebug>
#include <QLineEdit>
#include <QMouseEvent>

#include <functional>

int MsToNextWholeMinute(const QTime& now)
{
    return (60 - now.second()) * 1000 - now.msec();
}

// Edge resize, the title move and the body's clicks (roompointer.cpp); the
// room and its form's widgets are filtered.
void MeetingRoomDialog::UpdateResizeCursor(const QPoint& globalPos) { m_frame->Pointer().UpdateResizeCursor(globalPos); }

bool MeetingRoomDialog::eventFilter(QObject* watched, QEvent* event)
{
    return m_frame->Pointer().Filter(watched, event) || QDialog::eventFilter(watched, event);
}

void MeetingRoomDialog::mousePressEvent(QMouseEvent* event)
{
    m_frame->Pointer().Press(event);
    QDialog::mousePressEvent(event);
}

void MeetingRoomDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_frame->Pointer().Move(event))
        QDialog::mouseMoveEvent(event);
}

void MeetingRoomDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_frame->Pointer().Release();
    QDialog::mouseReleaseEvent(event);
}

// ---- what the pointer asks of the room ----

bool MeetingRoomDialog::PointerLink::DragFloatingPanel(QMouseEvent* event)
{
    return m_room.m_peopleArea->SidePanels().DragFloating(event);
}

bool MeetingRoomDialog::PointerLink::ShutDropMenuOnPress(const QPoint& global)
{
    return m_room.m_peopleArea->SidePanels().DropMenu()->ShutOnPressOutside(global);
}

bool MeetingRoomDialog::PointerLink::AnyListShown() const
{
    bool shown = m_room.m_media->Settings().AnyListWindowShown();
    const QWidget* lists[] = {m_room.m_peopleArea->ChatView(), m_room.m_sharing->Share().SourceDialog()};
    for (const QWidget* w : lists)
        shown = shown || (w && w->isVisible());
    return shown;
}

void MeetingRoomDialog::PointerLink::HideHandTipWithBars() { m_room.m_asks->Hands().HideTipWithBars(); }

void MeetingRoomDialog::PointerLink::KeepNoteBoardPos() { m_room.KeepNoteBoardPos(); }

void MeetingRoomDialog::PointerLink::HideToolTip() { m_room.hideToolTip(); }
