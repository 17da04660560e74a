// The room's window events (restore rules while sharing, the painted frame),
// the notice while the RTC media connection is lost, the raise-hand tip and
// the minimised window's buttons.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "dlgshareothertipbar.h"
#include "meetingroommindialog.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/sharemanager.h>

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QPainter>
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
    if (m_bRoomEventsReady)
        return;
    m_bRoomEventsReady = true;
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigToastDelete, this, &MeetingRoomDialog::slotToastDelete);
    connect(hub, &QGlobalData::sigTrayIconHideMeetingRoom, this, &MeetingRoomDialog::slotShowMeetingRoom);
    connect(m_pTimerRaiseHandTip, &QTimer::timeout, this, &MeetingRoomDialog::OnRaiseHandTipTimeout);
    m_pTimerRaiseHandTip->setSingleShot(true);
    // The request notice over the tool bar goes by itself.
    connect(&m_timerHandUp, &QTimer::timeout, m_pBtnHandUp, &QWidget::hide);
}

// ---- RTC connection loss --------------------------------------------------------

int MeetingRoomDialog::RtcLostNoticeMs(int reconnectTimeoutSeconds)
{
    return reconnectTimeoutSeconds * 1000 + 5000;
}

void MeetingRoomDialog::OnRtcConnectionLost(bool restored)
{
    qInfo() << "[APP]OnRtcConnectionLost restored:" << restored;
    const int noticeMs = RtcLostNoticeMs(CGlobal::Instance().GetSignalSysCfgReconnectTimeout());
    if (!restored) {
        m_bRtcConnectionLost = true;
        if (m_pToastRTCConnectionLost || m_bRtcLostNoticePending)
            return;
        m_bRtcLostNoticePending = true;
        QTimer::singleShot(2, this, [this, noticeMs] {
            m_bRtcLostNoticePending = false;
            if (!m_bRtcConnectionLost)
                return;
            m_pToastRTCConnectionLost =
                Toast::showTipMeetingRoom(Tr("网络异常，重连中..."), this, nullptr, QString(), noticeMs, false);
        });
        return;
    }
    m_bRtcConnectionLost = false;
    if (!m_pToastRTCConnectionLost)
        return;
    QTimer::singleShot(2, this, [this] {
        auto* toast = static_cast<Toast*>(m_pToastRTCConnectionLost.data());
        m_pToastRTCConnectionLost = nullptr;
        if (toast)
            emit QGlobalData::Instance()->sigToastRemove(toast);
        Toast::showTipMeetingRoom(Tr("网络连接成功"), this, nullptr, QString(), 3000, true);
    });
}

void MeetingRoomDialog::slotToastDelete(Toast* toast)
{
    if (!toast || static_cast<QWidget*>(toast) != m_pToastRTCConnectionLost.data())
        return;
    m_pToastRTCConnectionLost = nullptr;
    // The notice ran out and the media connection never came back: a
    // meeting without sound or pictures is left with a reason, not kept.
    if (m_bRtcConnectionLost && !m_bExiting) {
        SetExitMessage(Tr("RTC信令断开！"));
        on_ExitMeeting(65564);
    }
}

// ---- raise-hand tip -------------------------------------------------------------------

void MeetingRoomDialog::ShowRaiseHandTip()
{
    if (!m_pRaiseHandTip) {
        m_pRaiseHandTip = new MeetingroomRaiseHandWgt(this);
        m_pRaiseHandTip->setObjectName(QStringLiteral("raiseHandTip"));
        connect(m_pRaiseHandTip, &MeetingroomRaiseHandWgt::raiseHandWgtClicked, this,
                &MeetingRoomDialog::OnRaiseHandTipClicked);
    }
    ToolBarWidget* bar = ui->toolbarWidget;
    const QPoint barPos = bar->mapTo(this, QPoint(0, 0));
    m_pRaiseHandTip->move(barPos.x() + bar->GetAttendeeButtonX() + 7, barPos.y() - m_pRaiseHandTip->height() - 7);
    if (bar->isVisible()) {
        m_pRaiseHandTip->show();
        m_pRaiseHandTip->raise();
    }
    m_pTimerRaiseHandTip->start(kRaiseHandTipMs);
}

void MeetingRoomDialog::HideRaiseHandTip()
{
    m_pTimerRaiseHandTip->stop();
    if (m_pRaiseHandTip)
        m_pRaiseHandTip->hide();
}

bool MeetingRoomDialog::IsAnyHandRaised()
{
    QGlobalData* hub = QGlobalData::Instance();
    QMutexLocker lock(&hub->m_mutexUserVideo);
    for (const auto& entry : hub->m_UserVideoMap)
        if (entry.second && entry.second->m_bHandUp)
            return true;
    return false;
}

void MeetingRoomDialog::OnRaiseHandTipClicked()
{
    HideRaiseHandTip();
    if (m_emAttendeeStyle == 0)
        slotToolbarAttendeeclicked(true);
}

void MeetingRoomDialog::OnRaiseHandTipTimeout()
{
    HideRaiseHandTip();
}

// ---- window events ---------------------------------------------------------------------

bool MeetingRoomDialog::RoomRestoreAllowed(int shareStatus, bool needShowMainUi, bool otherShareBoard,
                                           bool dualScreen, bool shareCodeJoin)
{
    if (dualScreen)
        return !shareCodeJoin;
    if (shareStatus != ShareManager::SHARE_NONE && !needShowMainUi)
        return false;
    return !otherShareBoard;
}

void MeetingRoomDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || isHidden())
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
    const bool minimized = windowState() & Qt::WindowMinimized;
    if (minimized && !wasMinimized) {
        qInfo() << "[APP]msg=[minimize], bDulScreen:" << m_bDualScreen;
        return;
    }
    if (!wasMinimized || minimized)
        return;
    // The window manager restored the room: the board comes forward first,
    // and a restore the share does not allow is taken back.
    OnWhiteboardQueryOpen();
    const ShareManager& share = ShareManager::GetInstance();
    const bool allowed = RoomRestoreAllowed(
        share.GetShareStatus(), share.IsStatusNeedShowMainUI(), share.IsOtherShareBoard(), m_bDualScreen,
        EnterMeetingManager::GetInstance().IsEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE));
    qInfo() << "[APP]msg=[restore], allowed:" << allowed << ",bFullScreen:" << m_bFullScreen;
    if (!allowed) {
        QTimer::singleShot(0, this, [this] { showMinimized(); });
        return;
    }
    if (m_bFullScreen) {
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

void MeetingRoomDialog::MinDlgClickMic(bool open)
{
    slotToolbarClickMic(open, true);
}

void MeetingRoomDialog::MinDlgClickCamera(bool open)
{
    on_ClickCamera(open, false);
}

void MeetingRoomDialog::RestartLocalPreview()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!me || !me->IsOpenCamera())
        return;
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    const bool report = me->GetIdentity() != 0;
    rtc.StopLocalPreviewEx(report);
    rtc.StartLocalPreviewEx(CRTCRenderCallback::GetInstance(), report, true);
    me->SetHasCamera(rtc.HasCamera());
    me->SetOpenCamera(true);
}

DlgShareOtherTipBar* MeetingRoomDialog::GetShareOtherTipBar()
{
    if (!m_pShareOtherTipBar) {
        m_pShareOtherTipBar = new DlgShareOtherTipBar(this);
        m_pShareOtherTipBar->SetTitleWidget(ui->windowTitleWidget);
    }
    return m_pShareOtherTipBar;
}

QWidget* MeetingRoomDialog::GetTitleBar() const
{
    return ui->windowTitleWidget;
}
