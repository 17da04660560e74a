/*
 * Moves one room window between its normal, maximised and full-screen shapes and puts the title
 * bar, tool bar, video and side column where each shape needs them. The state is kept in
 * m_frame.Window(): LayOut, PlaceToolBar and PlaceToolBarForShare read it to pick their branch, so
 * a state change has to be recorded before they run. What lies outside these widgets, such as
 * notices, the caption panel and the annotation layer, is reached through m_host. Window events
 * enter by OnShown, OnMoved, OnResized and OnStateChange, and some follow-up steps run later on
 * timers bound to this object.
 */
#include "roomgeometry.h"

#include "dualscreensource.h"
#include "extendscreendlg.h"
#include "extendscreenmanager.h"
#include "meetingroomrules.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "roomframe.h"
#include "toolbarwidget.h"
#include "windowtitlewidget.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/sharemanager.h>

#include <KOScreenMod2/koscreenwin32.h>

#include <QApplication>
#include <QBoxLayout>
#include <QDebug>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace {

int VideoLayoutMode()
{
    // The mutex is held across the query as well as the null test, so the handle cannot be swapped
    // between the two by code that takes the same lock. Without a handle the mode counts as 1,
    // which lies outside the 4 to 8 range SetFullScreen looks for.
    CGlobal& g = CGlobal::Instance();
    QMutexLocker lock(&g.m_mutexScreenMod);
    return g.m_hScreenMod ? KOScreen_GetCurMode(g.m_hScreenMod) : 1;
}

// Takes null because the host's caption widgets may not exist yet. isVisible is also false for a
// widget whose window is hidden.
bool Shown(const QWidget* w) { return w && w->isVisible(); }

} // namespace

// The widget pointers are copied but not owned, and the methods use them without a null test, so
// each one must be set before construction. The host is owned here, while the frame is held by
// reference and must outlive this object.
RoomGeometry::RoomGeometry(QWidget* room, RoomFrame& frame, const RoomGeometryWidgets& widgets,
                           std::unique_ptr<RoomGeometryHost> host)
    : QObject(room), m_room(room), m_frame(frame), m_w(widgets), m_host(std::move(host))
{
}

RoomGeometry::~RoomGeometry() = default;

void RoomGeometry::FitToScreen()
{
    const QRect screen = m_frame.RoomScreen();
    const RoomMinSize min = MinRoomSizeForScreenWidth(screen.width());
    // Set before MinWidth and MinHeight are read below. With a frame minimum width of 1000 the
    // room's own minimum becomes 1319 while a side column shows, and 1000 otherwise.
    m_frame.SetMinimumSize(min.width, min.height);
    const bool sideShown = m_w.sideFrame->isVisible() || Shown(m_host->CaptionSideWindow());
    const int side = sideShown ? kSideColumnWidth : 0;
    m_room->setMinimumWidth(side + m_frame.MinWidth());
    m_room->setMinimumHeight(m_frame.MinHeight());
    qInfo() << "[APP]TestResizeMeetingRoom rcInDesk:" << screen << ",meetingRect:" << m_room->rect();
    // A full-screen or maximised room fills its (new) screen again instead
    // of shrinking to the minimum.
    if (m_frame.Window().IsFullScreen())
        SetFullScreen(true);
    else if (m_frame.Window().IsMaximized())
        ShowMaximizedState();
    else
        m_room->resize(side + m_frame.MinWidth(), m_frame.MinHeight());
}

void RoomGeometry::ShowMaximizedState()
{
    m_frame.Window().SetMaximized(true);
    m_frame.ClearMargins();
    // QList::value gives null for an index outside the list, so a room that is on no known screen
    // falls back to the primary one.
    QScreen* s = QGuiApplication::screens().value(QApplication::desktop()->screenNumber(m_room));
    if (!s)
        s = QGuiApplication::primaryScreen();
    // Still null when the system reports no screen at all; the room then keeps its geometry but
    // has already been marked as maximised.
    if (s)
        m_room->setGeometry(s->availableGeometry());
    m_host->PlaceHandUpNotice();
}

void RoomGeometry::ShowNormalState()
{
    qInfo() << "[APP]slotShowNormal";
    // Has to come before ShowNormalWindow, which sets the normal margins only when neither the
    // maximised nor the full-screen flag is on.
    m_frame.Window().BackToNormal();
    ShowNormalWindow();
    m_room->setGeometry(
        NormalGeometryOnScreen(m_frame.Window().NormalGeometry(), m_frame.RoomScreen(), m_frame.MinHeight()));
    // Saves the geometry the room really got, so a place that had to be moved onto the screen is
    // the one the next return starts from.
    m_frame.Window().SetNormalGeometry(m_room->geometry());
    m_frame.SetNormalMargins();
    m_host->PlaceHandUpNotice();
}

void RoomGeometry::ShowNormalWindow()
{
    qInfo() << "[APP]MeetingRoomDialog::showNormal";
    m_room->showNormal();
    // A room can be shown through showNormal while its recorded state is still full screen or
    // maximised, as OnSecondScreenClicked may do; its margins then stay as they were.
    if (!m_frame.Window().IsMaximized() && !m_frame.Window().IsFullScreen())
        m_frame.SetNormalMargins();
}

// Unlike ShowMaximizedState this leaves the state in m_frame.Window() alone and lets the window
// system choose the geometry.
void RoomGeometry::ShowMaximizedWindow()
{
    qInfo() << "[APP]MeetingRoomDialog::showMaximized";
    m_frame.ClearMargins();
    m_room->showMaximized();
}

void RoomGeometry::CoverDesktop()
{
    const QRect desk = QGlobalData::Instance()->GetCurDesktopRect(m_room);
    m_room->setGeometry(desk);
    m_frame.ClearMargins();
    // One pixel past the desktop on each side: a 1920x1080 desktop at 0,0 gives a room at -1,-1 of
    // 1922x1082.
    m_room->setGeometry(desk.adjusted(-1, -1, 1, 1));
}

void RoomGeometry::ToggleFullScreen()
{
    qInfo() << "m_bFullScreen:" << m_frame.Window().IsFullScreen();
    // The flag is read before SetFullScreen changes it; the delayed call below is dropped if this
    // object is destroyed first.
    SetFullScreen(!m_frame.Window().IsFullScreen());
    // The share view has moved with the room: the annotation layer follows.
    QTimer::singleShot(kNoteBoardFollowMs, this, [this] { m_host->KeepNoteBoardPos(); });
}

// Each direction records the new state first and then rebuilds the geometry, the title bar's
// parent and the tool bar in turn. Calling it again with the same value is allowed: FitToScreen
// does so to fill a new screen, and the way out checks whether the title bar is already in its
// row.
void RoomGeometry::SetFullScreen(bool full)
{
    const QRect screen = m_frame.RoomScreen();
    WindowTitleWidget* title = m_w.title;
    ToolBarWidget* bar = m_w.bar;
    if (full) {
        m_frame.Window().SetFullScreen(true);
        // The side column is not counted here, so a minimum widened for it does not carry over
        // into full screen.
        m_room->setMinimumWidth(m_frame.MinWidth());
        // No taskbar is lowered here: the window manager keeps panels below
        // a full-screen window.
        m_frame.ClearMargins();
        m_room->setGeometry(FullScreenGeometry(screen));
        m_room->raise();
        // The title bar lies over the video instead of taking a row above it.
        title->SetFullScreenState();
        // Taken out of the column explicitly; the indexOf test on the way back relies on this to
        // see that the title bar must be inserted again.
        m_w.mainColumn->removeWidget(title);
        title->setParent(m_room);
        title->setGeometry(0, 0, screen.width() + 1, screen.height() + 1);
        title->hide();
        m_host->OrderFloatWindow(1, 1, 0, false);
        title->show();
        m_frame.ReserveToolBarRow(0);
        // Takes its full-screen branch because the flag was set at the top. Without a dual screen
        // that branch hides the tool bar, so the bar is placed and shown again only after it.
        LayOut(m_room->size());
        m_host->PlaceHandUpNotice();
        bar->hide();
        PlaceToolBarForShare(true);
        bar->show();
        m_host->ForgetSideWidening();
        bar->SetAttendeeChecked(false);
        return;
    }
    // The flag must be cleared this early: ShowNormalWindow would skip the margins and
    // PlaceToolBarForShare(false) would normally return without docking the bar if the room still
    // counted as full screen.
    m_frame.Window().BackToNormal();
    const int mode = VideoLayoutMode();
    QWidget* captions = m_host->CaptionPanel();
    // In layout modes 4 to 8 the caption panel's width is taken off the saved size before it is
    // used below. With a 300 pixel panel a saved width of 1300 becomes 1000.
    if (mode >= 4 && mode <= 8 && Shown(captions)) {
        QRect normal = m_frame.Window().NormalGeometry();
        normal.setWidth(normal.width() - captions->width());
        m_frame.Window().SetNormalGeometry(normal);
    }
    if (Shown(captions))
        m_room->setMinimumWidth(kSideColumnWidth + m_frame.MinWidth());
    m_frame.SetNormalMargins();
    ShowNormalWindow();
    // Only the size of the saved geometry is used; the position is worked out afresh from the
    // screen read at the start.
    m_room->setGeometry(CentredGeometry(screen, m_frame.Window().NormalGeometry().size()));
    title->SetNormalStateIcons();
    // Asked again outside full screen, the bar is already back in its row.
    if (m_w.mainColumn->indexOf(title) < 0) {
        title->setParent(m_w.meetingRoom);
        m_w.mainColumn->insertWidget(0, title);
    }
    title->move(0, 0);
    title->show();
    m_frame.ReserveToolBarRow(kToolBarHeight);
    m_host->OrderFloatWindow(1, 2, 0, false);
    m_host->PlaceHandUpNotice();
    PlaceToolBarForShare(false);
    bar->show();
    m_frame.PlaceFullScreenButton();
    emit QGlobalData::Instance()->sigReiseMeetingRoom(false);
    bar->showInvateTip(false);
    m_host->UpdateCaptionPanel();
}

// Works in two steps: the minimum width changes and the video is frozen at its present width now,
// then 10 ms later the room takes its new width and the video is released. For example, a 1319
// pixel room goes back to 1000 when the side window is hidden.
void RoomGeometry::ResizeForSideWindow(bool show, bool resize)
{
    if (!resize)
        return;
    const int roomW = m_room->width();
    const int roomH = m_room->height();
    QWidget* video = m_w.videoFrame;
    const int videoW = video->width();
    const bool fixed = m_frame.Window().FillsScreen();
    int newW = roomW;
    if (show) {
        if (!fixed) {
            newW = roomW + kSideColumnWidth;
            const QRect available = QGlobalData::Instance()->GetCurAvailableRect(m_room);
            if (available.width() < roomW)
                newW = available.width();
        }
        m_room->setMinimumWidth(m_frame.MinWidth() + kSideColumnWidth);
    } else {
        // Lowered before the delayed setGeometry, because Qt would otherwise hold the room at the
        // wider minimum and it could not narrow.
        m_room->setMinimumWidth(m_frame.MinWidth());
        if (!fixed)
            newW = roomW - kSideColumnWidth;
    }
    // The video area keeps its width while the room changes around it.
    video->setFixedWidth(videoW);
    // The concern goes with the room, so the step never outlives it.
    QTimer::singleShot(10, this, [this, video, fixed, newW, roomH, videoW] {
        // Position is read when the timer fires, so a move made in those 10 ms is kept; width and
        // height are the values captured at the call.
        if (!fixed)
            m_room->setGeometry(m_room->x(), m_room->y(), newW, roomH);
        QWidget* frame = video;
        // setFixedWidth pinned both the minimum and the maximum, so both are opened again here.
        // Without this the video column would no longer follow the room's width.
        frame->setMinimumWidth(m_frame.MinWidth() - 100);
        frame->setMaximumWidth(65536);
        frame->resize(videoW, frame->height());
    });
}

void RoomGeometry::OnSecondScreenClicked()
{
    ExtendScreenManager* screens = ExtendScreenManager::IfExists();
    if (!screens || !screens->IsDualScreenMode())
        return;
    // During a share, whoever started it, the second window and the tool bar are left alone and
    // only the room comes forward.
    if (!ShareManager::GetInstance().IsMeOrOtherShare()) {
        if (CExtendScreenDlg* second = screens->GetExtendScreenDlg()) {
            second->show();
            second->raise();
        }
        m_w.bar->show();
        m_w.bar->raise();
    }
    ShowNormalWindow();
    m_room->raise();
}

void RoomGeometry::PlaceToolBarForShare(bool share)
{
    ToolBarWidget* bar = m_w.bar;
    if (share) {
        // The display area comes from the extend-screen manager when there is one, otherwise from
        // the available desktop. A 1000x700 room cannot contain a 1920x1040 area, so the bar is
        // then laid out in the room's own rectangle, 0,0 and 1000x700.
        ExtendScreenManager* screens = ExtendScreenManager::IfExists();
        QRect area = screens ? screens->GetMeetingRoomRect() : QGlobalData::Instance()->GetCurAvailableRect(m_room);
        // A room smaller than its display area (a normal window sharing a
        // board) keeps the bar at its own bottom, not below its edge where
        // no click reaches it.
        if (!m_room->geometry().contains(area))
            area = m_room->rect();
        bar->hide();
        bar->setFloatStyle();
        const QRect g = FloatToolBarGeometry(area);
        bar->resize(g.size());
        bar->show();
        bar->move(g.topLeft());
        return;
    }
    // On the TV version the bar is only made visible; its style, parent and place stay as they
    // are.
    if (CGlobal::Instance().IsTVVersion()) {
        bar->show();
        return;
    }
    // A full-screen room has no bottom row, so a request to dock the bar changes nothing. LayOut
    // reaches this point in dual-screen mode.
    if (m_frame.Window().IsFullScreen())
        return;
    bar->setFullBottomStyle();
    // A new parent hides the bar, so it comes back before the bar is shown.
    if (bar->parentWidget() != m_room)
        bar->setParent(m_room);
    bar->showNormal();
    bar->raise();
    const QRect g = m_w.meetingRoom->geometry();
    bar->setGeometry(g.left(), g.bottom() - kToolBarHeight, m_w.videoFrame->width(), kToolBarHeight);
    PlaceToolBar();
    m_w.meetingRoom->update();
}

void RoomGeometry::PlaceToolBar()
{
    if (m_frame.Window().IsFullScreen())
        return;
    // The row is taken from the meeting room's rectangle but is only as wide as the video frame,
    // so the bar does not run under the side column.
    m_w.bar->setGeometry(BottomToolBarGeometry(m_w.meetingRoom->geometry(), m_w.videoFrame->width()));
}

// The size argument only goes to the log; the layout reads the room's current width and height. A
// normal room docks the bar only while nothing is shared, a maximised one in any share state, and
// a full-screen one lets the video take the whole room.
void RoomGeometry::LayOut(const QSize& size)
{
    const RoomWindowState& state = m_frame.Window();
    qInfo() << "[APP]MeetingRoomDialog::reLayout newSz:" << size << ",m_bFullScreen:" << state.IsFullScreen()
            << ",isMaximized:" << state.IsMaximized();
    const bool dual = DualScreenSource::Current()->IsDualScreenMode();
    WindowTitleWidget* title = m_w.title;
    ToolBarWidget* bar = m_w.bar;
    const int w = m_room->width();
    const int h = m_room->height();
    if (!state.IsFullScreen() && !state.IsMaximized()) {
        if (title->width() != w)
            title->resize(w, kTitleBarHeight);
        m_host->UpdateCaptionPanel();
        if (ShareManager::GetInstance().IsShareStatus(ShareManager::NoShare))
            PlaceToolBarForShare(false);
    } else if (!state.IsFullScreen()) {
        m_host->UpdateCaptionPanel();
        PlaceToolBarForShare(false);
    } else {
        if (title->width() != w)
            title->setGeometry(0, 0, w, kTitleBarHeight);
        m_w.videoFrame->setGeometry(0, 0, w, h);
        m_w.videoArea->resize(w, h);
        QWidget* side = m_w.sideFrame;
        QWidget* captions = m_host->CaptionPanel();
        if (Shown(captions)) {
            // The captions take over the side column at its full size, which is why the attendee
            // and chat panel is hidden below.
            captions->setGeometry(QRect(QPoint(0, 0), side->geometry().size()));
            side->show();
            m_w.sidePanel->hide();
        } else {
            side->hide();
        }
        if (dual) {
            PlaceToolBarForShare(false);
        } else {
            // Hidden until the mouse moves over the room.
            bar->move((w - bar->width()) / 2, h - bar->height() - 20);
            bar->setFloatStyle();
            bar->hide();
        }
    }
    // Runs last because it needs the bar's final place. With the bar at x 400 and the button at
    // 250 inside it, the bubble is sent to x 650.
    m_host->FollowToolBar(QPoint(bar->x() + bar->GetAttendeeButtonX(), bar->y()));
}

void RoomGeometry::OnShown()
{
    PlaceToolBar();
    m_host->ReplayHeldMessages();
}

void RoomGeometry::OnMoved()
{
    m_frame.DisplayMoves().FollowRoomScreen();
    m_host->PlaceRecordBar();
    // The annotation layer over another's share follows the room.
    m_host->AnnotationFollowRoom(0);
}

void RoomGeometry::OnResized()
{
    // A room that fills its screen leaves no column for the side window.
    if (m_frame.Window().FillsScreen())
        emit QGlobalData::Instance()->sigReiseMeetingRoom(false);
    // The share video has its new place only once the layout has run.
    m_host->AnnotationFollowRoom(kNoteBoardFollowMs);
}

void RoomGeometry::OnStateChange(QEvent* event)
{
    // Sent even for a hidden room, before the test below drops hidden rooms and other events.
    if (event->type() == QEvent::WindowStateChange)
        m_host->AnnotationFollowRoom(0);
    if (event->type() != QEvent::WindowStateChange || m_room->isHidden())
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Only the event carries the previous state; the widget already reports the new one. Comparing
    // the two tells a minimise from a restore, and any other change ends at the second return.
    const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
    const bool minimized = m_room->windowState() & Qt::WindowMinimized;
    if (minimized && !wasMinimized) {
        qInfo() << "[APP]msg=[minimize], bDulScreen:" << m_host->IsDualScreenShare();
        return;
    }
    if (!wasMinimized || minimized)
        return;
    // The window manager restored the room: the board comes forward first,
    // and a restore the share does not allow is taken back.
    m_host->BoardQueryOpen();
    const ShareManager& share = ShareManager::GetInstance();
    const bool allowed = RoomFrame::RestoreAllowed(
        share.GetShareStatus(), share.IsStatusNeedShowMainUI(), share.IsOtherShareBoard(), m_host->IsDualScreenShare(),
        EnterMeetingManager::GetInstance().IsEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE));
    qInfo() << "[APP]msg=[restore], allowed:" << allowed << ",bFullScreen:" << m_frame.Window().IsFullScreen();
    if (!allowed) {
        // Minimising waits for the next pass of the event loop, so the window state is not changed
        // again inside the handling of its own change event.
        QTimer::singleShot(0, this, [this] { m_host->ShowMinimized(); });
        return;
    }
    // A restored full-screen room is stretched over the desktop again, one pixel beyond each edge
    // as in CoverDesktop; other states keep the geometry the system gave them.
    if (m_frame.Window().IsFullScreen()) {
        const QRect desk = QGlobalData::Instance()->GetCurDesktopRect(m_room);
        m_room->setGeometry(desk.adjusted(-1, -1, 1, 1));
        m_room->raise();
    }
}

bool RoomGeometry::PaintFrame()
{
    if (CGlobal::Instance().IsWin7())
        return false;
    // Qt allows a painter on a widget only during its paint event, so this must be called from
    // there. The result tells the caller whether the border was drawn.
    QPainter painter(m_room);
    QGlobalFunc::PaintShadowBorder(m_room, &painter, 8, 8, false, QColor(61, 69, 64, 255));
    return true;
}
