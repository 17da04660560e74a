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

QRect MeetingRoomDialog::RoomScreenGeometry() const
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return QRect();
    int n = QApplication::desktop()->screenNumber(this);
    if (n < 0 || n >= screens.size())
        n = 0;
    return screens.at(n)->geometry();
}

void MeetingRoomDialog::SetNormalMargins()
{
    const int m = CGlobal::Instance().IsWin7() ? 0 : 8;
    ui->verticalLayout_7->setContentsMargins(m, m, m, m);
}

void MeetingRoomDialog::TestResizeMeetingRoom()
{
    const QRect screen = RoomScreenGeometry();
    const RoomMinSize min = MinRoomSizeForScreenWidth(screen.width());
    m_iMinRoomWidth = min.width;
    m_iMinRoomHeight = min.height;
    const bool sideShown = ui->frameAttendeeAndChat->isVisible() || (SideWnd() && SideWnd()->isVisible());
    const int side = sideShown ? kSideColumnWidth : 0;
    setMinimumWidth(side + m_iMinRoomWidth);
    setMinimumHeight(m_iMinRoomHeight);
    qInfo() << "[APP]TestResizeMeetingRoom rcInDesk:" << screen << ",meetingRect:" << rect();
    // A full-screen or maximised room fills its (new) screen again instead
    // of shrinking to the minimum.
    if (m_window.IsFullScreen())
        FullScreenUI(true);
    else if (IsMaximizedState())
        slotShowMaximized();
    else
        resize(side + m_iMinRoomWidth, m_iMinRoomHeight);
}

QMargins MeetingRoomDialog::LayoutMargins() const
{
    return ui->verticalLayout_7->contentsMargins();
}

int MeetingRoomDialog::GetLayoutLeftMargin() const
{
    return LayoutMargins().left();
}

void MeetingRoomDialog::slotShowMaximized()
{
    m_window.SetMaximized(true);
    ui->verticalLayout_7->setContentsMargins(0, 0, 0, 0);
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
    m_window.BackToNormal();
    showNormal();
    setGeometry(NormalGeometryOnScreen(m_window.NormalGeometry(), RoomScreenGeometry(), m_iMinRoomHeight));
    m_window.SetNormalGeometry(geometry());
    SetNormalMargins();
    m_asks->Hands().PlaceHandUpNotice();
}

void MeetingRoomDialog::showNormal()
{
    qInfo() << "[APP]MeetingRoomDialog::showNormal";
    QDialog::showNormal();
    if (!m_window.IsMaximized() && !m_window.IsFullScreen())
        SetNormalMargins();
}

void MeetingRoomDialog::showMaximized()
{
    qInfo() << "[APP]MeetingRoomDialog::showMaximized";
    ui->verticalLayout_7->setContentsMargins(0, 0, 0, 0);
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
    qInfo() << "m_bFullScreen:" << m_window.IsFullScreen();
    FullScreenUI(!m_window.IsFullScreen());
    // The share view has moved with the room: the annotation layer follows.
    QTimer::singleShot(300, this, &MeetingRoomDialog::KeepNoteBoardPos);
}

void MeetingRoomDialog::FullScreenUI(bool full)
{
    const QRect screen = RoomScreenGeometry();
    WindowTitleWidget* title = ui->windowTitleWidget;
    ToolBarWidget* bar = ui->toolbarWidget;
    if (full) {
        m_window.SetFullScreen(true);
        setMinimumWidth(m_iMinRoomWidth);
        // No taskbar is lowered here: the window manager keeps panels below
        // a full-screen window.
        ui->verticalLayout_7->setContentsMargins(0, 0, 0, 0);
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
        ReserveToolBarRow(false);
        reLayout(size());
        m_asks->Hands().PlaceHandUpNotice();
        bar->hide();
        LayoutForShareState(true);
        bar->show();
        m_sidePanels->ForgetWidening();
        bar->SetAttendeeChecked(false);
        return;
    }
    m_window.BackToNormal();
    const int mode = VideoLayoutMode();
    if (mode >= 4 && mode <= 8 && CaptionPanel() && CaptionPanel()->isVisible()) {
        QRect normal = m_window.NormalGeometry();
        normal.setWidth(normal.width() - CaptionPanel()->width());
        m_window.SetNormalGeometry(normal);
    }
    if (CaptionPanel() && CaptionPanel()->isVisible())
        setMinimumWidth(kSideColumnWidth + m_iMinRoomWidth);
    SetNormalMargins();
    showNormal();
    setGeometry(CentredGeometry(screen, m_window.NormalGeometry().size()));
    title->SetNormalStateIcons();
    // Asked again outside full screen, the bar is already back in its row.
    if (ui->verticalLayoutMainAndSidebar->indexOf(title) < 0) {
        title->setParent(ui->widgetMeetingRoom);
        ui->verticalLayoutMainAndSidebar->insertWidget(0, title);
    }
    title->move(0, 0);
    title->show();
    ReserveToolBarRow(true);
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
        QTimer::singleShot(kExtendRepaintMs, this, &MeetingRoomDialog::slot_TimerUpdate);
}

void MeetingRoomDialog::slot_TimerUpdate()
{
    qInfo() << "[APP]slot_TimerUpdate";
    // A second request while a chain runs shares the count; the chain that
    // finds five or more ends and starts the count again.
    if (m_iExtendRepaintCount++ < 5) {
        update();
        QTimer::singleShot(kExtendRepaintMs, this, &MeetingRoomDialog::slot_TimerUpdate);
        return;
    }
    m_iExtendRepaintCount = 0;
}
