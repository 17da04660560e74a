/*
 * Keeps the participants' m_bHandUp flags in step with the hand messages and runs two short-lived
 * widgets: the bubble for raised hands and the notice button for a request. MessageRows maps
 * message ids to handlers, which set the flag on a control from QGlobalData and report it to the
 * host as kinds 3 and 6. A raised hand also shows the bubble, which goes on a click, on its timer,
 * or when a lowered-hand broadcast leaves no flag set. The notice has its own timer and touches no
 * flag.
 */
#include "roomhands.h"
#include "roommessagetable.h"
#include "roomwords.h"

#include "common/utility.h"
#include "meetingroommindialog.h"
#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>

#include <QCoreApplication>
#include <QDebug>
#include <QIcon>
#include <QMutexLocker>
#include <QPixmap>
#include <QPushButton>

namespace {

// Gives null for a participant who has no control in the map. The mutex is held for the lookup
// alone, so it is free again when the host's callbacks run and when IsAnyHandRaised locks it in
// the same handler.
CVideoCtrl* ControlOf(const CCustomerInfo& info)
{
    const std::string userId = CKoAccountHelper::GetInstance().GetMeetingUserId(info);
    QGlobalData* hub = QGlobalData::Instance();
    QMutexLocker lock(&hub->m_mutexUserVideo);
    auto it = hub->m_UserVideoMap.find(userId);
    return it == hub->m_UserVideoMap.end() ? nullptr : it->second;
}

} // namespace

RoomHands::RoomHands(QWidget* room, RoomHandsHost& host, Timing timing)
    : QObject(room), m_room(room), m_host(host), m_timing(timing)
{
    m_pBtnHandUp = new QPushButton(room);
    m_pBtnHandUp->setObjectName(QStringLiteral("pushButtonRequestNotice"));
    // Set before the picture is made, because size() is read there: 46 x 39 gives a pixmap of 92 x
    // 78 for an icon area of 46 x 39.
    m_pBtnHandUp->setFixedSize(46, 39);
    m_pBtnHandUp->setFocusPolicy(Qt::NoFocus);
    m_pBtnHandUp->setStyleSheet(QStringLiteral("background: transparent;"));
    // The button is transparent: its picture is all that shows.
    const QPixmap hand(IsNewSkin() ? QStringLiteral(":/Image/skin2/handup.svg")
                                   : QStringLiteral(":/Image/fenzu 3_3x.png"));
    m_pBtnHandUp->setIcon(QIcon(hand.scaled(m_pBtnHandUp->size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    m_pBtnHandUp->setIconSize(m_pBtnHandUp->size());
    m_pBtnHandUp->hide();
    connect(m_pBtnHandUp, &QPushButton::clicked, this, &RoomHands::OnHandUpNoticeClicked);
    // The notice goes by itself.
    m_timerHandUp.setSingleShot(true);
    m_timerHandUp.setObjectName(QStringLiteral("handUpNoticeTimer"));
    connect(&m_timerHandUp, &QTimer::timeout, this, &RoomHands::HideHandUpNotice);
    m_tipTimer.setSingleShot(true);
    m_tipTimer.setObjectName(QStringLiteral("raiseHandTipTimer"));
    connect(&m_tipTimer, &QTimer::timeout, this, &RoomHands::OnRaiseHandTipTimeout);
}

const std::vector<RoomHands::Row>& RoomHands::MessageRows()
{
    using H = RoomHands;
    using P = KoMsgPayload;
    static const std::vector<Row> rows = {
        {WM_PUT_DOWN_HANDS_SELF, [](H& h, const P&) { h.OnPutDownHandsSelf(); }},
        {WM_PUT_UP_HANDS_SELF, [](H& h, const P&) { h.OnPutUpHandsSelf(); }},
        {WM_PUT_DOWN_HANDS_BROADCAST,
         [](H& h, const P& p) {
             // A payload without a listener record drops the message. This row passes the record's
             // target, while the two below pass its acting participant.
             if (const auto* m = ListenerRecord(p))
                 h.OnPutDownHandsBroadcast(m->target);
         }},
        {WM_HANDS_DOWN_BROADCAST,
         [](H& h, const P& p) {
             if (const auto* m = ListenerRecord(p))
                 h.OnHandsDownBroadcast(m->acting);
         }},
        {WM_HANDS_UP_BROADCAST,
         [](H& h, const P& p) {
             if (const auto* m = ListenerRecord(p))
                 h.OnHandsUpBroadcast(m->acting);
         }},
    };
    return rows;
}

void RoomHands::MarkOwnHand(bool up)
{
    if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl()) {
        // The flag changes before the host is told, so a host that reads it in ParticipantChanged
        // sees the new state.
        me->m_bHandUp = up;
        m_host.ParticipantChanged(me, 3);
        m_host.ParticipantChanged(me, 6);
    }
}

void RoomHands::OnPutUpHandsSelf()
{
    CKoRTCHelper::GetInstance().WriteLog("CMeetingBoardDlg::OnPutUpHandsSelf");
    MarkOwnHand(true);
}

void RoomHands::OnPutDownHandsSelf()
{
    CKoRTCHelper::GetInstance().WriteLog("CMeetingBoardDlg::OnPutDownHandsSelf");
    MarkOwnHand(false);
}

void RoomHands::OnPutDownHandsBroadcast(const CCustomerInfo& target)
{
    CKoRTCHelper::GetInstance().WriteLog("CMeetingBoardDlg::OnPutDownHandsBroadcast");
    if (!CKoSignalHelper::GetInstance().IsTargetCustomer(target)) {
        OnHandsDownBroadcast(target);
        return;
    }
    MarkOwnHand(false);
    m_host.Notice(Tr("手被放下"));
}

void RoomHands::OnHandsDownBroadcast(const CCustomerInfo& applying)
{
    if (CVideoCtrl* ctrl = ControlOf(applying)) {
        CKoRTCHelper::GetInstance().WriteLog("CMeetingBoardDlg::OnHandsDownBroadcast");
        ctrl->m_bHandUp = false;
        m_host.ParticipantChanged(ctrl, 6);
        m_host.ParticipantChanged(ctrl, 3);
    }
    // Runs after the flag is cleared, or the hand just lowered would still count. With A and B up,
    // A's message leaves the bubble because B is still up; B's message then hides it.
    if (!IsAnyHandRaised())
        HideRaiseHandTip();
}

void RoomHands::OnHandsUpBroadcast(const CCustomerInfo& applying)
{
    CVideoCtrl* ctrl = ControlOf(applying);
    // A hand of someone without a control brings up no bubble, as there is no flag to record it.
    if (!ctrl)
        return;
    qInfo() << "[APP]CMeetingBoardDlg::OnHandsUpBroadcast";
    ctrl->m_bHandUp = true;
    m_host.ParticipantChanged(ctrl, 6);
    ShowRaiseHandTip();
    m_host.ParticipantChanged(ctrl, 3);
}

bool RoomHands::IsAnyHandRaised() const
{
    QGlobalData* hub = QGlobalData::Instance();
    QMutexLocker lock(&hub->m_mutexUserVideo);
    for (const auto& entry : hub->m_UserVideoMap)
        if (entry.second && entry.second->m_bHandUp)
            return true;
    return false;
}

void RoomHands::ShowRaiseHandTip()
{
    if (!m_pRaiseHandWgt) {
        m_pRaiseHandWgt = new MeetingroomRaiseHandWgt(m_room);
        m_pRaiseHandWgt->setObjectName(QStringLiteral("raiseHandTip"));
        connect(m_pRaiseHandWgt, &MeetingroomRaiseHandWgt::raiseHandWgtClicked, this, &RoomHands::OnRaiseHandTipClicked);
    }
    const QPoint anchor = m_host.AttendeeButtonAnchor();
    // The bubble's bottom edge ends 7 above the button's top. With the anchor at (200, 600) and a
    // height of 40 it moves to (207, 553) and reaches down to 593.
    m_pRaiseHandWgt->move(anchor.x() + 7, anchor.y() - m_pRaiseHandWgt->height() - 7);
    if (m_host.ToolBarShown()) {
        m_pRaiseHandWgt->show();
        m_pRaiseHandWgt->raise();
    }
    // Starts even when the tool bar is hidden and the bubble was not shown. Another raised hand
    // restarts the full time.
    m_tipTimer.start(m_timing.tipMs);
}

void RoomHands::HideRaiseHandTip()
{
    m_tipTimer.stop();
    if (m_pRaiseHandWgt)
        m_pRaiseHandWgt->hide();
}

void RoomHands::FollowToolBar(const QPoint& attendeeButtonAnchor)
{
    if (m_pRaiseHandWgt && m_pRaiseHandWgt->isVisible())
        m_pRaiseHandWgt->move(attendeeButtonAnchor.x() + 7, attendeeButtonAnchor.y() - m_pRaiseHandWgt->height() - 7);
}

void RoomHands::HideTipWithBars()
{
    // Unlike HideRaiseHandTip, this leaves the timer running; its timeout then hides a bubble that
    // is already hidden.
    if (m_tipTimer.isActive() && m_pRaiseHandWgt)
        m_pRaiseHandWgt->hide();
}

void RoomHands::OnRaiseHandTipClicked()
{
    HideRaiseHandTip();
    if (!m_host.AttendeePanelOpen())
        m_host.OpenAttendeePanel(false);
}

void RoomHands::OnRaiseHandTipTimeout()
{
    HideRaiseHandTip();
}

void RoomHands::ShowHandUpNotice()
{
    PlaceHandUpNotice();
    m_pBtnHandUp->show();
    m_pBtnHandUp->raise();
    m_host.ShowToolBar();
    // Starting a running timer begins it again: with the default 3000 ms, a second request after 2
    // s keeps the notice until 5 s.
    m_timerHandUp.start(m_timing.noticeMs);
}

void RoomHands::PlaceHandUpNotice()
{
    const QPoint anchor = m_host.HandUpNoticeAnchor();
    m_pBtnHandUp->move(anchor.x() - m_pBtnHandUp->width() / 2, anchor.y());
}

void RoomHands::OnHandUpNoticeClicked()
{
    // The timer is not stopped here. Its timeout hides the button once more, and a new request
    // restarts it.
    m_pBtnHandUp->hide();
    m_host.OpenAttendeePanel(true);
}

void RoomHands::HideHandUpNotice()
{
    m_pBtnHandUp->hide();
}
