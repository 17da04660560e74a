// The room's size rules: the minimum size by screen width and the tool bar
// floating over a share.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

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

// Window states of the frameless room (roomgeometry.cpp).
void MeetingRoomDialog::slotShowMaximized() { m_frame->Geometry().ShowMaximizedState(); }

void MeetingRoomDialog::showNormal() { m_frame->Geometry().ShowNormalWindow(); }

void MeetingRoomDialog::showMaximized() { m_frame->Geometry().ShowMaximizedWindow(); }

void MeetingRoomDialog::showMinimized()
{
    QDialog::showMinimized();
    // Shown again so that the window system keeps it up beside the minimised room.
    m_media->Recording().KeepBarUp();
}

void MeetingRoomDialog::FullScreenUI(bool full) { m_frame->Geometry().SetFullScreen(full); }

void MeetingRoomDialog::ScheduleExtendScreenUpdate()
{
    if (DualScreenSource::Current()->IsDualScreenMode())
        m_repaints->Schedule();
}

void MeetingRoomDialog::slot_TimerUpdate() { m_repaints->Step(); }

// ---- what the geometry asks of the room ----

void MeetingRoomDialog::GeometryLink::OrderFloatWindow(int orderMode, int switchMode, int requestWindows,
                                                       bool isPopup)
{
    m_room.orderFloatWindow(orderMode, switchMode, requestWindows, isPopup);
}

void MeetingRoomDialog::GeometryLink::PlaceHandUpNotice() { m_room.m_asks->Hands().PlaceHandUpNotice(); }

void MeetingRoomDialog::GeometryLink::FollowToolBar(const QPoint& attendeeButton)
{
    m_room.m_asks->Hands().FollowToolBar(attendeeButton);
}

void MeetingRoomDialog::GeometryLink::ForgetSideWidening() { m_room.m_peopleArea->SidePanels().ForgetWidening(); }

QWidget* MeetingRoomDialog::GeometryLink::CaptionPanel() const { return m_room.m_captions->Panel(); }

QWidget* MeetingRoomDialog::GeometryLink::CaptionSideWindow() const { return m_room.m_captions->SideWnd(); }

void MeetingRoomDialog::GeometryLink::UpdateCaptionPanel() { m_room.UpdateCaptionPanel(); }

void MeetingRoomDialog::GeometryLink::KeepNoteBoardPos() { m_room.KeepNoteBoardPos(); }

void MeetingRoomDialog::GeometryLink::AnnotationFollowRoom(int delayMs)
{
    m_room.m_sharing->Annotation().FollowRoom(delayMs);
}

void MeetingRoomDialog::GeometryLink::PlaceRecordBar() { m_room.changeRecordBarWindowState(); }

void MeetingRoomDialog::GeometryLink::BoardQueryOpen() { m_room.m_board.OnWhiteboardQueryOpen(); }

bool MeetingRoomDialog::GeometryLink::IsDualScreenShare() const { return m_room.m_sharing->Share().IsDualScreen(); }

void MeetingRoomDialog::GeometryLink::ShowMinimized() { m_room.showMinimized(); }

void MeetingRoomDialog::GeometryLink::ReplayHeldMessages() { m_room.m_passage->Join().ReplayHeld(); }
