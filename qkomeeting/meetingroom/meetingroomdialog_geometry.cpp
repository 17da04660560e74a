// The room's size rules: the minimum size by screen width and the tool bar
// floating over a share.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "captionrightwgt.h"
#include "contactwgt.h"
#include "dualscreensource.h"
#include "meetingroomsidewnd.h"
#include "quality/recordfloatbar.h"
#include "qglobaldata.h"
#include "toolbarwidget.h"
#include "windowtitlewidget.h"

#include <komeetingdll/cglobal.h>

#include <KOScreenMod2/koscreenwin32.h>

#include <QApplication>
#include <QDesktopWidget>
#include <QScreen>
#include <QTimer>
#include <QDebug>
#include <QMutexLocker>

namespace {

constexpr int kSideColumnWidth = 319;

int VideoLayoutMode()
{
    CGlobal& g = CGlobal::Instance();
    QMutexLocker lock(&g.m_mutexScreenMod);
    return g.m_hScreenMod ? KOScreen_GetCurMode(g.m_hScreenMod) : 1;
}

} // namespace

RoomMinSize MinRoomSizeForScreenWidth(int w)
{
    if (w <= 914)
        return {860, 526};
    if (w <= 1201)
        return {914, 560};
    if (w <= 1282)
        return {1024, 618};
    if (w <= 1500)
        return {1100, 654};
    return {1204, 718};
}

int FloatToolBarWidth(int areaWidth)
{
    int w = static_cast<int>(areaWidth * 0.64);
    if (w < 914)
        w = 914;
    if (w > areaWidth)
        w = areaWidth;
    return w;
}

// Chooses the minimum size from the room's screen and gives the room its
// first size.
void MeetingRoomDialog::TestResizeMeetingRoom()
{
    const QRect screen = m_frame->RoomScreen();
    const RoomMinSize min = MinRoomSizeForScreenWidth(screen.width());
    m_frame->SetMinimumSize(min.width, min.height);
    const bool sideShown = ui->frameAttendeeAndChat->isVisible() || (m_captions->SideWnd() && m_captions->SideWnd()->isVisible());
    const int side = sideShown ? kSideColumnWidth : 0;
    setMinimumWidth(side + m_frame->MinWidth());
    setMinimumHeight(m_frame->MinHeight());
    qInfo() << "[APP]TestResizeMeetingRoom rcInDesk:" << screen << ",meetingRect:" << rect();
    // A full-screen or maximised room fills its (new) screen again instead
    // of shrinking to the minimum.
    if (m_frame->Window().IsFullScreen())
        FullScreenUI(true);
    else if (IsMaximizedState())
        slotShowMaximized();
    else
        resize(side + m_frame->MinWidth(), m_frame->MinHeight());
}

// The room layout's left margin: 8 in the normal state, 0 otherwise.
int MeetingRoomDialog::GetLayoutLeftMargin() const
{
    return m_frame->Margins().left();
}

bool MeetingRoomDialog::IsFullScreenState() const
{
    return m_frame->Window().IsFullScreen();
}

bool MeetingRoomDialog::IsMaximizedState() const
{
    return m_frame->Window().IsMaximized();
}

bool MeetingRoomDialog::IsFullScreen() const
{
    return m_frame->Window().IsFullScreen();
}

bool MeetingRoomDialog::GetChildDragLock() const
{
    return m_frame->Window().IsResizing();
}

// Window states of the frameless room: maximised fills the screen's
// available area, full screen the whole screen; leaving full screen
// always ends in the normal state.
void MeetingRoomDialog::slotShowMaximized()
{
    m_frame->Window().SetMaximized(true);
    m_frame->ClearMargins();
    QScreen* s = QGuiApplication::screens().value(QApplication::desktop()->screenNumber(this));
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (s)
        setGeometry(s->availableGeometry());
    m_asks->Hands().PlaceHandUpNotice();
}

void MeetingRoomDialog::slotShowNormal()
{
    qInfo() << "[APP]slotShowNormal";
    m_frame->Window().BackToNormal();
    showNormal();
    setGeometry(
        NormalGeometryOnScreen(m_frame->Window().NormalGeometry(), m_frame->RoomScreen(), m_frame->MinHeight()));
    m_frame->Window().SetNormalGeometry(geometry());
    m_frame->SetNormalMargins();
    m_asks->Hands().PlaceHandUpNotice();
}

void MeetingRoomDialog::showNormal()
{
    qInfo() << "[APP]MeetingRoomDialog::showNormal";
    QDialog::showNormal();
    if (!m_frame->Window().IsMaximized() && !m_frame->Window().IsFullScreen())
        m_frame->SetNormalMargins();
}

void MeetingRoomDialog::showMaximized()
{
    qInfo() << "[APP]MeetingRoomDialog::showMaximized";
    m_frame->ClearMargins();
    QDialog::showMaximized();
}

void MeetingRoomDialog::showMinimized()
{
    QDialog::showMinimized();
    // Shown again so that the window system keeps it up beside the minimised room.
    m_media->Recording().KeepBarUp();
}

void MeetingRoomDialog::on_pushButtonFullScreen_clicked()
{
    qInfo() << "m_bFullScreen:" << m_frame->Window().IsFullScreen();
    FullScreenUI(!m_frame->Window().IsFullScreen());
    // The share view has moved with the room: the annotation layer follows.
    QTimer::singleShot(300, this, &MeetingRoomDialog::KeepNoteBoardPos);
}

void MeetingRoomDialog::FullScreenUI(bool full)
{
    const QRect screen = m_frame->RoomScreen();
    WindowTitleWidget* title = ui->windowTitleWidget;
    ToolBarWidget* bar = ui->toolbarWidget;
    if (full) {
        m_frame->Window().SetFullScreen(true);
        setMinimumWidth(m_frame->MinWidth());
        // No taskbar is lowered here: the window manager keeps panels below
        // a full-screen window.
        m_frame->ClearMargins();
        setGeometry(FullScreenGeometry(screen));
        raise();
        // The title bar lies over the video instead of taking a row above it.
        title->SetFullScreenState();
        ui->verticalLayoutMainAndSidebar->removeWidget(title);
        title->setParent(this);
        title->setGeometry(0, 0, screen.width() + 1, screen.height() + 1);
        title->hide();
        orderFloatWindow(1, 1, 0, false);
        title->show();
        m_frame->ReserveToolBarRow(0);
        reLayout(size());
        m_asks->Hands().PlaceHandUpNotice();
        bar->hide();
        LayoutForShareState(true);
        bar->show();
        m_peopleArea->SidePanels().ForgetWidening();
        bar->SetAttendeeChecked(false);
        return;
    }
    m_frame->Window().BackToNormal();
    const int mode = VideoLayoutMode();
    if (mode >= 4 && mode <= 8 && m_captions->Panel() && m_captions->Panel()->isVisible()) {
        QRect normal = m_frame->Window().NormalGeometry();
        normal.setWidth(normal.width() - m_captions->Panel()->width());
        m_frame->Window().SetNormalGeometry(normal);
    }
    if (m_captions->Panel() && m_captions->Panel()->isVisible())
        setMinimumWidth(kSideColumnWidth + m_frame->MinWidth());
    m_frame->SetNormalMargins();
    showNormal();
    setGeometry(CentredGeometry(screen, m_frame->Window().NormalGeometry().size()));
    title->SetNormalStateIcons();
    // Asked again outside full screen, the bar is already back in its row.
    if (ui->verticalLayoutMainAndSidebar->indexOf(title) < 0) {
        title->setParent(ui->widgetMeetingRoom);
        ui->verticalLayoutMainAndSidebar->insertWidget(0, title);
    }
    title->move(0, 0);
    title->show();
    m_frame->ReserveToolBarRow(kToolBarHeight);
    orderFloatWindow(1, 2, 0, false);
    m_asks->Hands().PlaceHandUpNotice();
    LayoutForShareState(false);
    bar->show();
    UpdateFullScreenButtonPos();
    emit QGlobalData::Instance()->sigReiseMeetingRoom(false);
    bar->showInvateTip(false);
    UpdateCaptionPanel();
}

void MeetingRoomDialog::ScheduleExtendScreenUpdate()
{
    if (DualScreenSource::Current()->IsDualScreenMode())
        m_repaints->Schedule();
}

void MeetingRoomDialog::slot_TimerUpdate() { m_repaints->Step(); }
