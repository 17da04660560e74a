// The tool bar's speech-bubble tips (invite, group discussion, help) and the
// invite and help buttons they point at.
#include "toolbarwidget.h"

#include "common/utility.h"
#include "messagetip.h"
#include "qglobaldata.h"
#include "tipplace.h"

#include <QDebug>
#include <QTimer>

// Tips are children of the bar's parent, so their geometry needs its coordinates; with no parent
// they are placed on the screen. A button at (300, 5) in a centre frame lying at (10, 0) in the
// bar, with the bar at (0, 600), gives (310, 605).
QPoint ToolBarWidget::TipAnchor(QWidget* button) const
{
    const QPoint inBar = m_frameCenter->mapTo(this, button->pos());
    return parentWidget() ? mapTo(parentWidget(), inBar) : mapToGlobal(inBar);
}

// Creates the tip when it is due, then places whatever tip exists. With the new skin bShow decides
// whether it is due; with the old one the tip is due until it has been shown once, whatever bShow
// says. Passing false for an existing tip therefore just moves it.
void ToolBarWidget::showInvateTip(bool bShow)
{
    const int m = IsNewSkin() ? 8 : 0;
    QString text = QStringLiteral("邀请更多人加入会议");
    int w = 140 + 2 * m;
    bool due;
    if (IsNewSkin()) {
        due = bShow;
        text = QStringLiteral("复制入会信息");
    } else {
        due = !m_bInviteTipShownOnce;
        w = 200 + 2 * m;
    }
    if (!m_pInviteTip && due) {
        m_pInviteTip = new MessageTip(text, parentWidget(), 1);
        if (!IsNewSkin() && !m_bInviteTipShownOnce)
            m_pInviteTip->StartCloseTimer();
        connect(m_pInviteTip, &MessageTip::sigCloseMessageTip, this, &ToolBarWidget::slotCloseMessageTip);
        connect(m_pInviteTip, &MessageTip::sigClickMessageTip, this, &ToolBarWidget::slotClickMessageTip);
        connect(m_pInviteTip, &MessageTip::sigShowMsgTip, this, &ToolBarWidget::slotShowToolbar);
        m_bInviteTipShownOnce = true;
    }
    if (!m_pInviteTip)
        return;
    const QPoint p = TipAnchor(m_btnInvite);
    qDebug() << "ptInvate:" << p;
    const int h = m_pInviteTip->height();
    // Centres the tip on the button, less 7. With the new skin w is 156, so a 60 wide button at x
    // 300 gives 300 - 48 - 7 = 245, and 265 after the extra 20.
    int x = p.x() - (w - m_btnInvite->width()) / 2 - 7;
    if (IsNewSkin())
        x += 20;
    const QRect wanted(x, p.y() - h - 24, w, h);
    const QRect place = ClearOfKeepOut(wanted);
    // The pointer is told how far the tip was pushed sideways from its wanted place; the shift is
    // 0 when nothing was in the way.
    m_pInviteTip->SetArrowOffset(tipplace::PointerOffset(place.x() - wanted.x(), w, m));
    m_pInviteTip->setGeometry(place);
    m_pInviteTip->showNormal();
    m_pInviteTip->raise();
}

QRect ToolBarWidget::ClearOfKeepOut(const QRect& wanted) const
{
    QWidget* parent = parentWidget();
    if (!m_tipKeepOut || !parent)
        return wanted;
    QVector<QRect> keepOut;
    // The keep-out comes in screen coordinates while the tip is placed in its parent's, so each
    // corner is mapped and the size kept.
    for (const QRect& r : m_tipKeepOut())
        keepOut << QRect(parent->mapFromGlobal(r.topLeft()), r.size());
    return tipplace::ClearOf(wanted, keepOut, parent->rect());
}

void ToolBarWidget::FollowTipKeepOut()
{
    // A hidden tip is left alone, because showInvateTip would bring it back on screen.
    if (m_pInviteTip && m_pInviteTip->isVisible())
        showInvateTip(false);
}

void ToolBarWidget::slotToolBtnInviteCliked(bool)
{
    // The pointer doubles as the open state: slotCloseMessageTip clears it, so the arrow toggles
    // the tip.
    if (m_pInviteTip)
        slotCloseMessageTip();
    else
        showInvateTip(true);
}

void ToolBarWidget::slotCloseMessageTip()
{
    if (m_pInviteTip) {
        // Deleted later: the tip may be inside its own signal.
        m_pInviteTip->hide();
        m_pInviteTip->deleteLater();
        // deleteLater leaves the object alive until the event loop runs, so the QPointer would not
        // be null yet and the next showInvateTip would reuse a tip about to be deleted.
        m_pInviteTip = nullptr;
    }
    // Runs even without a tip, so the arrow is reset on every path that closes tips.
    m_btnInvite->ResetArrow();
}

void ToolBarWidget::slotClickMessageTip()
{
    emit sigInviteClicked(false);
    slotCloseMessageTip();
}

void ToolBarWidget::on_toolButtonInvite_clicked()
{
    qDebug() << "[APP]toolbar invite clicked";
    slotCloseMessageTip();
    const int role = LocalRole();
    emit sigInviteClicked(IsNewSkin() && role > 0 && role < 3);
}

void ToolBarWidget::ShowGroupDiscussTip()
{
    // Created once and then only hidden, unlike the invite tip, so the connections are made a
    // single time.
    if (!m_pGroupDiscussTip) {
        m_pGroupDiscussTip = new MessageTip(QStringLiteral("分组讨论已开始，请尽快加入"), parentWidget(), 2);
        connect(m_pGroupDiscussTip, &MessageTip::SigClickGroupDiscussTip, this,
                &ToolBarWidget::slotClickGGroupDiscussTip);
        connect(m_pGroupDiscussTip, &MessageTip::sigShowMsgTip, this, &ToolBarWidget::slotShowToolbar);
    }
    ShowTipAbove(m_pGroupDiscussTip, m_btnMore, -7);
    show();
}

void ToolBarWidget::ShowTipAbove(MessageTip* tip, ToolbarButton* anchor, int dx)
{
    const int w = tip->width();
    const int h = tip->height();
    const QPoint p = TipAnchor(anchor);
    qDebug() << "ptGroupDiscussTip:" << p;
    // Every showing arms one more timer; hiding twice does no harm.
    QPointer<MessageTip> guard(tip);
    QTimer::singleShot(30000, this, [guard] {
        if (guard)
            guard->hide();
    });
    // The tip is centred on the anchor and ends 16 above it: 220 wide over a 60 wide button at x
    // 500 with dx -7 starts at 413.
    tip->setGeometry(p.x() - (w - anchor->width()) / 2 + dx, p.y() - h - 16, w, h);
    tip->showNormal();
    tip->raise();
}

void ToolBarWidget::slotClickGGroupDiscussTip()
{
    if (m_pGroupDiscussTip)
        m_pGroupDiscussTip->hide();
    emit sigGrouDiscussClicked();
}

void ToolBarWidget::ShowDiscussHelpTip()
{
    // While a meeting room widget exists, only a discussion viewer sees this tip.
    if (CurrentMeetingRoomWidget() && !IsDiscussViewer())
        return;
    if (!m_pHelpTip) {
        m_pHelpTip = new MessageTip(QStringLiteral("可以邀请主持人加入讨论组帮助您"), parentWidget(), 4);
        // A click on the tip runs the same path as the help button, so it too cancels a request
        // that is already pending.
        connect(m_pHelpTip, &MessageTip::sigClickDiscussHelpTip, this, [this] {
            if (m_pHelpTip)
                m_pHelpTip->hide();
            on_toolButtonHelp_clicked();
        });
        connect(m_pHelpTip, &MessageTip::sigShowMsgTip, this, &ToolBarWidget::slotShowToolbar);
    }
    ShowTipAbove(m_pHelpTip, m_btnHelp, 0);
}

void ToolBarWidget::on_toolButtonHelp_clicked()
{
    if (m_pHelpTip)
        m_pHelpTip->hide();
    // An empty request id means nothing is pending, so the click asks; otherwise it cancels. It is
    // read before the emit because the slots may change it.
    const bool askHelp = QGlobalData::Instance()->m_strHelpRequestId.isEmpty();
    emit QGlobalData::Instance()->sigToolbarClickHelp(askHelp);
    if (!askHelp)
        SetHelpRequested(false);
}

void ToolBarWidget::SetHelpRequested(bool bPending)
{
    m_btnHelp->setChecked(bPending);
    if (bPending) {
        m_btnHelp->SetText(QStringLiteral("取消请求"));
    } else {
        m_btnHelp->SetText(QStringLiteral("请求帮助"));
        // Passing false does more than restore the caption: the hub's discussion group info is
        // cleared too.
        QGlobalData::Instance()->ClearDiscussGroupInfo();
    }
}

void ToolBarWidget::HideAllTips()
{
    slotCloseMessageTip();
    if (m_pGroupDiscussTip)
        m_pGroupDiscussTip->hide();
    if (m_pHelpTip)
        m_pHelpTip->hide();
}
