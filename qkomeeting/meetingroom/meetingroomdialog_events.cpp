// The room's window events (restore rules while sharing, the painted frame),
// the notice while the RTC media connection is lost, the raise-hand tip and
// the minimised window's buttons.
#include "meetingroomdialog.h"
#include "roomwords.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "applylistwidget.h"
#include "captionrightwgt.h"
#include "chatwidget.h"
#include "contactwgt.h"
#include "dlgshareothertipbar.h"
#include "appmsgids.h"
#include "ckosignallistener.h"
#include "meetingroommindialog.h"
#include "qglobaldata.h"
#include "qdlgmessagebox.h"
#include "qglobalfunc.h"
#include "quality/recordfloatbar.h"
#include "toast.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QWindowStateChangeEvent>

void MeetingRoomDialog::InitRoomEvents()
{
    if (!m_passage->FirstTime(RoomPassage::Once::Events))
        return;
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigToastDelete, this, &MeetingRoomDialog::slotToastDelete);
    connect(hub, &QGlobalData::sigTrayIconHideMeetingRoom, this, &MeetingRoomDialog::slotShowMeetingRoom);
    connect(this, &MeetingRoomDialog::sigStartChangeWaterMarker, this, &MeetingRoomDialog::startChangeWaterMarker);
    // "申请" of the recording-permission question.
    connect(hub, &QGlobalData::sigEndDlgMessage, this, [this](int endType, int msgId) {
        if (msgId != MsgDlgBox_ApplyRecord || endType != QDlgMessageBox::MsgBoxEnd_Accept || !isVisible())
            return;
        CKoSignalHelper::GetInstance().RequestpermissionRecord();
        Toast::showTipMeetingRoom(Tr("已发送录制请求"), nullptr, nullptr, QString(), 3000, true);
    });
}

void MeetingRoomDialog::AttachPopupToShare(QWidget* popup) { m_sharing->AttachPopup(popup); }

void MeetingRoomDialog::RestorePopupAfterShare(QWidget* popup) { m_sharing->RestorePopup(popup); }

// ---- RTC connection loss --------------------------------------------------------

bool MeetingRoomDialog::ToastsLink::ShowsConnectionLoss()
{
    // A room on its way out tells nothing.
    return m_room.m_passage->OnRtcLost();
}

int MeetingRoomDialog::ToastsLink::ReconnectTimeoutSeconds() const
{
    return CGlobal::Instance().GetSignalSysCfgReconnectTimeout();
}

void MeetingRoomDialog::ToastsLink::ReconnectTimedOut()
{
    // After a long cut the meeting's own reconnection may still run: its
    // re-join (which enters the RTC room again) or its give-up ends the
    // loss, not the notice. The notice is shown again meanwhile.
    if (CKoSignalHelper::GetInstance().IsReconnectingMeeting()) {
        qInfo() << "[APP]RTC reconnect time-out while the meeting reconnects: waiting for it";
        m_room.OnRtcConnectionLost(false);
        return;
    }
    m_room.slot_RtcReconnectTimeout();
}

void MeetingRoomDialog::slot_RtcReconnectTimeout() { m_passage->OnRtcReconnectTimeout(); }

// ---- window events ---------------------------------------------------------------------

// The frame's geometry follows the room's window events (roomgeometry.cpp).
void MeetingRoomDialog::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    if (m_frame)
        m_frame->Geometry().OnMoved();
}

void MeetingRoomDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_frame->Geometry().OnResized();
}

void MeetingRoomDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (m_frame) // the form's title is set before the frame is made
        m_frame->Geometry().OnStateChange(event);
}

void MeetingRoomDialog::paintEvent(QPaintEvent* event)
{
    if (!m_frame->Geometry().PaintFrame())
        QDialog::paintEvent(event);
}

void MeetingRoomDialog::slotShowMeetingRoom() { m_passage->ShowRoom(); }

// ---- the minimised window and devices -------------------------------------------------

// The minimised window's maximise button: the room comes back.
void MeetingRoomDialog::RestoreTaskbarEntry()
{
    // No tool-window style to take off on Linux: showing brings the room back.
    show();
    setWindowState(Qt::WindowActive);
}

void MeetingRoomDialog::RestartLocalPreview() { m_media->LocalCamera().RestartPreview(); }

QWidget* MeetingRoomDialog::GetTitleBar() const
{
    return ui->windowTitleWidget;
}

