// Resizing the frameless room by its edges, moving it by its title band,
// and a click in its body showing or hiding the bars.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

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

// Edge resize of the frameless room; the form's widgets are filtered.
void MeetingRoomDialog::UpdateResizeCursor(const QPoint& globalPos)
{
    setCursor(m_frame->Window().Hover(mapFromGlobal(globalPos), size(), globalPos));
}

namespace {

// The room's frameless child windows are dragged by their bodies: each
// window's own drag step takes the press and the moves; the floating side
// panel (`panel`) is dragged by the side panels.
bool RouteChildDrag(QObject* watched, QEvent* event, const QWidget* panel, RoomSidePanels& panels)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (watched == panel && panels.DragFloating(mouse))
        return true;
    if (auto* w = qobject_cast<DlgSelectShareSource*>(watched))
        w->HandleDragEvent(event);
    else if (auto* w = qobject_cast<MeetingMoreSettingsAudioSettingDlg*>(watched))
        w->DragMove(event);
    else if (auto* w = qobject_cast<VideoSettingPopWindow*>(watched))
        w->DragMove(mouse);
    else if (auto* w = qobject_cast<MeetingMoreSettingsBasicSettingDlg*>(watched))
        w->DragMove(w, event);
    else if (auto* w = qobject_cast<DlgLayoutSelection*>(watched))
        w->HandleDragEvent(mouse);
    else if (auto* w = qobject_cast<DlgQosMonitor*>(watched))
        w->HandleDragEvent(event);
    else if (auto* w = qobject_cast<DlgAISummary*>(watched))
        w->HandleDragEvent(event);
    else
        return false;
    return true;
}

} // namespace

bool MeetingRoomDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Child windows made later are watched for their drags from their first show.
    if (watched == this && event->type() == QEvent::ChildPolished) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (qobject_cast<DlgSelectShareSource*>(child) || qobject_cast<MeetingMoreSettingsAudioSettingDlg*>(child) ||
            qobject_cast<VideoSettingPopWindow*>(child) || qobject_cast<MeetingMoreSettingsBasicSettingDlg*>(child) ||
            qobject_cast<DlgLayoutSelection*>(child) || qobject_cast<DlgQosMonitor*>(child) ||
            qobject_cast<DlgAISummary*>(child))
            child->installEventFilter(this);
    }
    if (RouteChildDrag(watched, event, ui->WidgetAttendeeAndChat, m_peopleArea->SidePanels()))
        return QDialog::eventFilter(watched, event);
    if (watched == ui->MeetingRoomDialogFrame && event->type() == QEvent::Resize)
        PlaceToolBar();
    AttendeeVideoLayout* video = ui->widgetAttendeeVideoLayout;
    // Pointer events of the room's own window only: a child dialog lying
    // over the video keeps its presses.
    const bool inRoom = watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
        // A moving cursor brings the resting tool bar back.
        if (ui->toolbarWidget->isHidden())
            emit ui->toolbarWidget->sigShowToolbar();
        // The room's maximised state is its own (a geometry), not the window's.
        if (m_frame->Window().IsResizing()) {
            const QRect g = geometry();
            const QRect next = m_frame->Window().ResizeStep(global, g, QSize(minimumWidth(), minimumHeight()));
            if (next != g)
                setGeometry(next);
        } else if (!m_frame->Window().IsFullScreen() && !isMinimized() && !isMaximized() && !IsMaximizedState()) {
            UpdateResizeCursor(global);
        }
        if (inRoom)
            video->HoverSubtitleArea(global);
        break;
    }
    case QEvent::MouseButtonPress:
        if (cursor().shape() != Qt::ArrowCursor) {
            m_frame->Window().BeginResize(static_cast<QMouseEvent*>(event)->globalPos());
        } else if (inRoom && video->PressSubtitleArea(static_cast<QMouseEvent*>(event)->globalPos())) {
            return true;
        }
        {
            // A press elsewhere closes the side panel's drop menu (a window of
            // its own) and the open combo lists of the room's dialogs, and
            // takes the focus from the search field.
            const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
            if (m_peopleArea->SidePanels().DropMenu()->ShutOnPressOutside(global))
                qInfo() << "[APP]side panel drop menu shut by a press at" << global;
            bool listShown = m_media->Settings().AnyListWindowShown();
            const QWidget* lists[] = {m_peopleArea->ChatView(), m_sharing->Share().SourceDialog()};
            for (const QWidget* w : lists)
                listShown = listShown || (w && w->isVisible());
            if (listShown)
                emit QGlobalData::Instance()->sigMeetingRoomComboxPopupHide();
            QLineEdit* search = ui->searchLineEdit;
            if (watched != search && search->isVisible()) {
                search->setFocusPolicy(Qt::ClickFocus);
                search->clearFocus();
            }
        }
        break;
    case QEvent::MouseButtonRelease:
        m_frame->Window().EndResize();
        break;
    case QEvent::FocusOut:
        // Open share menus close themselves when the focus leaves for
        // somewhere other than them.
        if (!DlgShareToolBar::GetInstance()->IsNoPopupShown())
            emit QGlobalData::Instance()->sigFocusOut(watched);
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}


void MeetingRoomDialog::mousePressEvent(QMouseEvent* event)
{
    ToolBarWidget* bar = ui->toolbarWidget;
    WindowTitleWidget* title = ui->windowTitleWidget;
    bar->HideAllTips();
    const int y = event->pos().y();
    m_frame->Window().BeginMove(event->button() == Qt::LeftButton, y, title->height(), event->globalPos(), pos());
    const bool selfShare = QGlobalData::Instance()->IsMySelfShare();
    if (m_frame->Window().IsFullScreen()) {
        if (title->isVisible() && y > title->height()) {
            bar->hide();
            title->hide();
            m_asks->Hands().HideTipWithBars();
        } else {
            title->showNormal();
            if (!selfShare)
                bar->show();
        }
        UpdateFullScreenButtonPos();
    } else if ((bar->isVisible() && y > title->height()) || selfShare) {
        bar->hide();
    } else {
        bar->showNormal();
    }
    if (m_frame->MoreMenus().HidePanel())
        bar->UncheckMore();
    QDialog::mousePressEvent(event);
}

void MeetingRoomDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_frame->Window().IsMoving()) {
        QDialog::mouseMoveEvent(event);
        return;
    }
    const QPoint global = event->globalPos();
    const std::optional<QPoint> to = m_frame->Window().MoveStep(global);
    if (!to) {
        slotShowNormal();
        setGeometry(m_frame->Window().NormalGeometry());
        ui->windowTitleWidget->SetNormalStateIcons();
        m_frame->Window().RestartMoveAfterRestore(global, pos());
        return;
    }
    move(*to);
    m_frame->Window().MovedTo(global, pos());
    KeepNoteBoardPos();
    emit QGlobalData::Instance()->sigMeetingRoomHadMove();
}

void MeetingRoomDialog::mouseReleaseEvent(QMouseEvent* event)
{
    hideToolTip();
    if (m_frame->Window().IsMoving()) {
        // A move onto another display is fitted by FitToScreenAfterMove once
        // the button is up.
        m_frame->Window().EndMove();
    } else if (m_frame->Window().IsResizing()) {
        m_frame->Window().EndResize();
        setCursor(Qt::ArrowCursor);
    } else if (ToolBarMoreWidget* more = m_frame->MoreMenus().ExistingPanel()) {
        more->hide();
    }
    QDialog::mouseReleaseEvent(event);
}
