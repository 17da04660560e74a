// The room's window events (restore rules while sharing, the painted frame),
// the notice while the RTC media connection is lost, the raise-hand tip and
// the minimised window's buttons.
#include "meetingroomdialog.h"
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

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

} // namespace

void MeetingRoomDialog::InitRoomEvents()
{
    if (!m_passage->FirstTime(RoomPassage::Once::Events))
        return;
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigToastDelete, this, &MeetingRoomDialog::slotToastDelete);
    connect(hub, &QGlobalData::sigTrayIconHideMeetingRoom, this, &MeetingRoomDialog::slotShowMeetingRoom);
    connect(this, &MeetingRoomDialog::sigStartChangeWaterMarker, &m_sharing->Protection(),
            &RoomProtection::ArmWatermarkTimer);
    // "申请" of the recording-permission question.
    connect(hub, &QGlobalData::sigEndDlgMessage, this, [this](int endType, int msgId) {
        if (msgId != MsgDlgBox_ApplyRecord || endType != QDlgMessageBox::MsgBoxEnd_Accept || !isVisible())
            return;
        CKoSignalHelper::GetInstance().RequestpermissionRecord();
        Toast::showTipMeetingRoom(Tr("已发送录制请求"), nullptr, nullptr, QString(), 3000, true);
    });
}

void MeetingRoomDialog::AttachPopupToShare(QWidget* popup)
{
    if (!popup)
        return;
    const ShareManager& share = ShareManager::GetInstance();
    const Qt::WindowFlags onTop = Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint;
    if (share.IsShareSameToDesktop()) {
        if (popup->windowFlags() & Qt::WindowStaysOnTopHint)
            return;
        popup->setParent(nullptr, onTop);
    } else if (share.IsShareWhiteboard()) {
        popup->setParent(nullptr, onTop);
    } else {
        popup->setParent(this, Qt::FramelessWindowHint | Qt::Tool);
    }
}

void MeetingRoomDialog::RestorePopupAfterShare(QWidget* popup)
{
    if (!popup)
        return;
    const ShareManager& share = ShareManager::GetInstance();
    const Qt::WindowFlags onTop = Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint;
    if (share.IsShareSameToDesktop() || share.IsShareWhiteboard()) {
        if (popup->windowFlags() != onTop)
            popup->setWindowFlags(onTop);
        popup->hide();
        popup->showNormal();
        popup->raise();
        return;
    }
    if (popup->windowFlags() & Qt::WindowStaysOnTopHint)
        popup->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
}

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
    m_room.slot_RtcReconnectTimeout();
}

void MeetingRoomDialog::slot_RtcReconnectTimeout()
{
    // A meeting without sound or pictures is left with a reason, not kept.
    if (m_passage->IsExiting())
        return;
    m_passage->SetEndMessage(Tr("RTC信令断开！"));
    on_ExitMeeting(EXIT_CODE_NETWORK);
}

// ---- window events ---------------------------------------------------------------------

void MeetingRoomDialog::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    if (m_frame)
        m_frame->DisplayMoves().FollowRoomScreen();
    changeRecordBarWindowState();
    // The annotation layer over another's share follows the room.
    m_sharing->Annotation().FollowRoom();
}

void MeetingRoomDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A room that fills its screen leaves no column for the side window.
    if (m_frame->Window().IsFullScreen() || IsMaximizedState())
        emit QGlobalData::Instance()->sigReiseMeetingRoom(false);
    // The share video has its new place only once the layout has run.
    m_sharing->Annotation().FollowRoom(300);
}

void MeetingRoomDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        m_sharing->Annotation().FollowRoom();
    if (event->type() != QEvent::WindowStateChange || isHidden())
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
    const bool minimized = windowState() & Qt::WindowMinimized;
    if (minimized && !wasMinimized) {
        qInfo() << "[APP]msg=[minimize], bDulScreen:" << m_sharing->Share().IsDualScreen();
        return;
    }
    if (!wasMinimized || minimized)
        return;
    // The window manager restored the room: the board comes forward first,
    // and a restore the share does not allow is taken back.
    m_board.OnWhiteboardQueryOpen();
    const ShareManager& share = ShareManager::GetInstance();
    const bool allowed = RoomFrame::RestoreAllowed(
        share.GetShareStatus(), share.IsStatusNeedShowMainUI(), share.IsOtherShareBoard(),
        m_sharing->Share().IsDualScreen(),
        EnterMeetingManager::GetInstance().IsEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE));
    qInfo() << "[APP]msg=[restore], allowed:" << allowed << ",bFullScreen:" << m_frame->Window().IsFullScreen();
    if (!allowed) {
        QTimer::singleShot(0, this, [this] { showMinimized(); });
        return;
    }
    if (m_frame->Window().IsFullScreen()) {
        const QRect desk = QGlobalData::Instance()->GetCurDesktopRect(this);
        setGeometry(desk.adjusted(-1, -1, 1, 1));
        raise();
    }
}

void MeetingRoomDialog::paintEvent(QPaintEvent* event)
{
    if (CGlobal::Instance().IsWin7()) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QGlobalFunc::PaintShadowBorder(this, &painter, 8, 8, false, QColor(61, 69, 64, 255));
}

void MeetingRoomDialog::slotShowMeetingRoom()
{
    showNormal();
    activateWindow();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
}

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

