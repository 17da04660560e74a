// The tool bar's two places: the bottom row of a room without a share and
// the bar floating over a share or a full-screen room.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "captionrightwgt.h"
#include "contactwgt.h"
#include "dualscreensource.h"
#include "extendscreenmanager.h"
#include "meetingroommindialog.h"
#include "qglobaldata.h"
#include "toolbarwidget.h"
#include "windowtitlewidget.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/sharemanager.h>

#include <QDebug>
#include <QVBoxLayout>

QRect FloatToolBarGeometry(const QRect& area)
{
    const int w = FloatToolBarWidth(area.width());
    return QRect((area.width() - w) / 2, area.bottom() - kToolBarHeight, w, kToolBarHeight);
}

QRect BottomToolBarGeometry(const QRect& content, int frameWidth)
{
    return QRect(content.left(), content.bottom() + 2 - kToolBarHeight, frameWidth, kToolBarHeight);
}

// True floats the bar over the room's display area; false puts it back
// along the bottom of the content (nothing in full screen).
void MeetingRoomDialog::LayoutForShareState(bool bShare)
{
    ToolBarWidget* bar = ui->toolbarWidget;
    if (bShare) {
        ExtendScreenManager* screens = ExtendScreenManager::IfExists();
        QRect area = screens ? screens->GetMeetingRoomRect() : QGlobalData::Instance()->GetCurAvailableRect(this);
        // A room smaller than its display area (a normal window sharing a
        // board) keeps the bar at its own bottom, not below its edge where
        // no click reaches it.
        if (!geometry().contains(area))
            area = rect();
        bar->hide();
        bar->setFloatStyle();
        const QRect g = FloatToolBarGeometry(area);
        bar->resize(g.size());
        bar->show();
        bar->move(g.topLeft());
        return;
    }
    if (CGlobal::Instance().IsTVVersion()) {
        bar->show();
        return;
    }
    if (m_frame->Window().IsFullScreen())
        return;
    bar->setFullBottomStyle();
    // A new parent hides the bar, so it comes back before the bar is shown.
    if (bar->parentWidget() != this)
        bar->setParent(this);
    bar->showNormal();
    bar->raise();
    const QRect g = ui->widgetMeetingRoom->geometry();
    bar->setGeometry(g.left(), g.bottom() - kToolBarHeight, ui->MeetingRoomDialogFrame->width(), kToolBarHeight);
    PlaceToolBar();
    ui->widgetMeetingRoom->update();
}

// The bottom bar under the video frame, outside full screen.
void MeetingRoomDialog::PlaceToolBar()
{
    if (m_frame->Window().IsFullScreen())
        return;
    ui->toolbarWidget->setGeometry(
        BottomToolBarGeometry(ui->widgetMeetingRoom->geometry(), ui->MeetingRoomDialogFrame->width()));
}

// Fits the title bar, the video, the caption column and the tool bar to
// the room's size in its current state (normal, maximised, full screen).
void MeetingRoomDialog::reLayout(QSize newSz)
{
    qInfo() << "[APP]MeetingRoomDialog::reLayout newSz:" << newSz
            << ",m_bFullScreen:" << m_frame->Window().IsFullScreen() << ",isMaximized:" << IsMaximizedState();
    const bool dual = DualScreenSource::Current()->IsDualScreenMode();
    WindowTitleWidget* title = ui->windowTitleWidget;
    ToolBarWidget* bar = ui->toolbarWidget;
    const int w = width();
    const int h = height();
    if (!m_frame->Window().IsFullScreen() && !IsMaximizedState()) {
        if (title->width() != w)
            title->resize(w, kTitleBarHeight);
        UpdateCaptionPanel();
        if (ShareManager::GetInstance().IsShareStatus(ShareManager::NoShare))
            LayoutForShareState(false);
    } else if (!m_frame->Window().IsFullScreen()) {
        UpdateCaptionPanel();
        LayoutForShareState(false);
    } else {
        if (title->width() != w)
            title->setGeometry(0, 0, w, kTitleBarHeight);
        ui->MeetingRoomDialogFrame->setGeometry(0, 0, w, h);
        ui->widgetAttendeeVideoLayout->resize(w, h);
        QFrame* side = ui->frameAttendeeAndChat;
        if (m_captions->Panel() && m_captions->Panel()->isVisible()) {
            m_captions->Panel()->setGeometry(QRect(QPoint(0, 0), side->geometry().size()));
            side->show();
            ui->WidgetAttendeeAndChat->hide();
        } else {
            side->hide();
        }
        if (dual) {
            LayoutForShareState(false);
        } else {
            // Hidden until the mouse moves over the room.
            bar->move((w - bar->width()) / 2, h - bar->height() - 20);
            bar->setFloatStyle();
            bar->hide();
        }
    }
    m_asks->Hands().FollowToolBar(QPoint(bar->x() + bar->GetAttendeeButtonX(), bar->y()));
}
