#include "roompointer.h"

#include "roomtoolbar.h"

#include "attendeevideolayout.h"
#include "dlgaisummary.h"
#include "dlglayoutselection.h"
#include "dlgselectsharesource.h"
#include "dlgsharetoolbar.h"
#include "meetingmoresettingsaudiosettingdlg.h"
#include "meetingmoresettingsbasicsettingdlg.h"
#include "qglobaldata.h"
#include "quality/dlgqosmonitor.h"
#include "roomframe.h"
#include "toolbarmorewidget.h"
#include "videosettingpopwindow.h"
#include "windowtitlewidget.h"

#include <QChildEvent>
#include <QDebug>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

// The room's frameless child windows that are dragged by their bodies.
bool IsDraggedChild(const QObject* o)
{
    return qobject_cast<const DlgSelectShareSource*>(o) || qobject_cast<const MeetingMoreSettingsAudioSettingDlg*>(o) ||
           qobject_cast<const VideoSettingPopWindow*>(o) || qobject_cast<const MeetingMoreSettingsBasicSettingDlg*>(o) ||
           qobject_cast<const DlgLayoutSelection*>(o) || qobject_cast<const DlgQosMonitor*>(o) ||
           qobject_cast<const DlgAISummary*>(o);
}

// Each child window's own drag step takes the press and the moves.
bool RouteChildDrag(QObject* watched, QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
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

RoomPointer::RoomPointer(QWidget* room, RoomFrame& frame, const RoomPointerWidgets& widgets,
                         std::unique_ptr<RoomPointerHost> host)
    : QObject(room), m_room(room), m_frame(frame), m_w(widgets), m_host(std::move(host))
{
}

RoomPointer::~RoomPointer() = default;

void RoomPointer::UpdateResizeCursor(const QPoint& global)
{
    m_room->setCursor(m_frame.Window().Hover(m_room->mapFromGlobal(global), m_room->size(), global));
}

void RoomPointer::ResizeByCursor(const QPoint& global)
{
    RoomWindowState& state = m_frame.Window();
    if (!state.IsResizing())
        return;
    const QRect g = m_room->geometry();
    const QRect next = state.ResizeStep(global, g, QSize(m_room->minimumWidth(), m_room->minimumHeight()));
    if (next != g)
        m_room->setGeometry(next);
}

bool RoomPointer::Filter(QObject* watched, QEvent* event)
{
    // Child windows made later are watched for their drags from their first show.
    if (watched == m_room && event->type() == QEvent::ChildPolished) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (IsDraggedChild(child))
            child->installEventFilter(m_room);
    }
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove) {
        // The floating side panel is dragged by the side panels.
        if (watched == m_w.sidePanel && m_host->DragFloatingPanel(static_cast<QMouseEvent*>(event)))
            return false;
        if (RouteChildDrag(watched, event))
            return false;
    }
    if (watched == m_w.videoFrame && type == QEvent::Resize)
        m_frame.Geometry().PlaceToolBar();
    // Pointer events of the room's own window only: a child dialog lying
    // over the video keeps its presses.
    const bool inRoom = watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == m_room;
    switch (type) {
    case QEvent::MouseMove: {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
        // A moving cursor brings the resting tool bar back.
        if (m_w.bar.place->Hidden())
            m_w.bar.place->AskToShow();
        // The room's maximised state is its own (a geometry), not the window's.
        RoomWindowState& state = m_frame.Window();
        if (state.IsResizing()) {
            ResizeByCursor(global);
        } else if (!state.IsFullScreen() && !m_room->isMinimized() && !m_room->isMaximized() && !state.IsMaximized()) {
            UpdateResizeCursor(global);
        }
        if (inRoom)
            m_w.video->HoverSubtitleArea(global);
        break;
    }
    case QEvent::MouseButtonPress: {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
        if (m_room->cursor().shape() != Qt::ArrowCursor)
            m_frame.Window().BeginResize(global);
        else if (inRoom && m_w.video->PressSubtitleArea(global))
            return true;
        // A press elsewhere closes the side panel's drop menu (a window of
        // its own) and the open combo lists of the room's dialogs, and
        // takes the focus from the search field.
        if (m_host->ShutDropMenuOnPress(global))
            qInfo() << "[APP]side panel drop menu shut by a press at" << global;
        if (m_host->AnyListShown())
            emit QGlobalData::Instance()->sigMeetingRoomComboxPopupHide();
        QLineEdit* search = m_w.search;
        if (watched != search && search->isVisible()) {
            search->setFocusPolicy(Qt::ClickFocus);
            search->clearFocus();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_frame.Window().EndResize();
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
    return false;
}

void RoomPointer::Press(QMouseEvent* event)
{
    ToolBarPlace* bar = m_w.bar.place;
    WindowTitleWidget* title = m_w.title;
    m_w.bar.tips->HideAllTips();
    const int y = event->pos().y();
    RoomWindowState& state = m_frame.Window();
    state.BeginMove(event->button() == Qt::LeftButton, y, title->height(), event->globalPos(), m_room->pos());
    const bool selfShare = QGlobalData::Instance()->IsMySelfShare();
    if (state.IsFullScreen()) {
        if (title->isVisible() && y > title->height()) {
            bar->SetShown(false);
            title->hide();
            m_host->HideHandTipWithBars();
        } else {
            title->showNormal();
            if (!selfShare)
                bar->SetShown(true);
        }
        m_frame.PlaceFullScreenButton();
    } else if ((bar->Shown() && y > title->height()) || selfShare) {
        bar->SetShown(false);
    } else {
        bar->SetShown(true);
    }
    if (m_frame.MoreMenus().HidePanel())
        m_w.bar.panels->UncheckMore();
}

bool RoomPointer::Move(QMouseEvent* event)
{
    RoomWindowState& state = m_frame.Window();
    if (!state.IsMoving())
        return false;
    const QPoint global = event->globalPos();
    const std::optional<QPoint> to = state.MoveStep(global);
    if (!to) {
        m_frame.Geometry().ShowNormalState();
        m_room->setGeometry(state.NormalGeometry());
        m_w.title->SetNormalStateIcons();
        state.RestartMoveAfterRestore(global, m_room->pos());
        return true;
    }
    m_room->move(*to);
    state.MovedTo(global, m_room->pos());
    m_host->KeepNoteBoardPos();
    emit QGlobalData::Instance()->sigMeetingRoomHadMove();
    return true;
}

void RoomPointer::Release()
{
    m_host->HideToolTip();
    RoomWindowState& state = m_frame.Window();
    if (state.IsMoving()) {
        // A move onto another display is fitted by FitToScreenAfterMove once
        // the button is up.
        state.EndMove();
    } else if (state.IsResizing()) {
        state.EndResize();
        m_room->setCursor(Qt::ArrowCursor);
    } else if (ToolBarMoreWidget* more = m_frame.MoreMenus().ExistingPanel()) {
        more->hide();
    }
}
