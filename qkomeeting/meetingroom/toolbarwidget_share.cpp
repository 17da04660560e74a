// The tool bar's share button: who may share now, who must ask the host,
// and when a share of somebody else is ended or taken over.
#include "toolbarwidget.h"

#include "dlgtormsgbox.h"
#include "meetingroomsharemanager.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "toast.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QDebug>

namespace {

void ToastRoom(const QString& text)
{
    Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), 3000, true);
}

} // namespace

// Checks run from the cheapest refusal to the real action: a start in progress, somebody else's
// share, the right to share, then the capture permission. Each failed check returns, so at most
// one signal, toast or question comes out of a click.
void ToolBarWidget::on_toolButtonShareScreen_clicked()
{
    QGlobalData* hub = QGlobalData::Instance();
    if (hub->m_bShareCodeSharing) {
        ToastRoom(QStringLiteral("正在发起屏幕共享请稍候..."));
        return;
    }
    slotCloseMessageTip();
    CGlobal& global = CGlobal::Instance();
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    const int netType = global.m_iNetType;
    const int role = LocalRole();
    const bool manager = role == 1 || role == 2;
    const bool allowed = signal.IsShareScreenDirectly();
    qDebug() << "[APP]ToolBarWidget::on_toolButtonShareScreen_clicked iNetType:" << netType
             << ",bIsAllowedShare:" << allowed;
    // Roles 1 and 2 end the other person's share with this click. It returns before the capture
    // check, because ending a share records nothing on this machine.
    if (global.IsOtherShare() && manager) {
        emit sigToolbarClickShareScreen(false, false);
        return;
    }
    // With net type 2 the click goes on instead, and may end in the take-over question below.
    if (global.IsOtherShare() && netType != 2) {
        ToastRoom(QStringLiteral("他人正在共享时您无法发起共享"));
        return;
    }
    // The user's own running share counts as a right; without it, somebody who shares without a
    // standing permission would be asked to apply when they click to stop.
    const bool mine = hub->IsMySelfShare();
    if (!(allowed || manager || m_bShareGranted || mine || signal.IsInGroupDiscussion())) {
        AskToApplyShare();
        return;
    }
    if (!CKoRTCHelper::GetInstance().CheckScreenRecordPermission()) {
        emit global.sigSecurityCannotScreenCapture();
        qDebug() << "[APP]没获取到系统录屏权限";
        return;
    }
    qDebug() << "[APP]有系统录屏权限";
    // Nobody else is sharing at this point, so the click simply flips the state: with
    // m_bShareStatus true it emits false and the share ends.
    if (netType != 2) {
        emit sigToolbarClickShareScreen(!m_bShareStatus, false);
        return;
    }
    // Under net type 2 a set m_bShareStatus that is not the user's own share means somebody
    // else's, so the user must confirm before it is replaced.
    if (mine)
        emit sigToolbarClickShareScreen(false, false);
    else if (m_bShareStatus)
        AskToTakeOverShare();
    else
        emit sigToolbarClickShareScreen(true, false);
}

// The answer comes back through the hub's sigEndDlgMessage to onEndDlgMsg, tagged
// MsgDlgBox_ApplyShare. With two connections, one accepted question would send the application
// twice.
void ToolBarWidget::AskToApplyShare()
{
    // Exactly one connection however often the question is asked.
    disconnect(QGlobalData::Instance(), &QGlobalData::sigEndDlgMessage, this, &ToolBarWidget::onEndDlgMsg);
    connect(QGlobalData::Instance(), &QGlobalData::sigEndDlgMessage, this, &ToolBarWidget::onEndDlgMsg);
    QDlgMessageBox::GetInstance(this, true)
        ->ShowMessage(QStringLiteral("当前会议不允许共享，是否申请共享? "), QStringLiteral("申请"),
                      QStringLiteral("取消"), MsgDlgBox_ApplyShare, QStringLiteral("提示"));
}

void ToolBarWidget::AskToTakeOverShare()
{
    const CCustomerInfo sharer = CKoSignalHelper::GetInstance().GetCurrentShareSource();
    const QString userId = QString::fromStdString(CKoAccountHelper::GetInstance().GetMeetingUserId(sharer));
    const QString name = QGlobalData::Instance()->GetUserNameByUserID(userId);
    // The answer may come after the bar is gone, so the callback holds a QPointer and does nothing
    // once it is null.
    QPointer<ToolBarWidget> self(this);
    DlgTORMsgBox::ShowTORMsgBox(
        QStringLiteral("提示"), QStringLiteral("发起共享后将自动结束%1的共享，确认发起共享？").arg(name),
        [self](int result, void*) {
            if (result != 1 || !self)
                return;
            // Set before the emit, so that slots run directly by the signal already find the flag
            // set.
            MeetingRoomShareManager::Instance()->SetToolbarShareClicked(true);
            emit self->sigToolbarClickShareScreen(true, false);
        },
        nullptr, true, QStringLiteral("确定"), QStringLiteral("取消"), false);
}

// A false result has already been explained to the user by a toast or the apply question. The
// running share is tested before the right, so outside net type 2 even role 1 gets false while
// somebody else shares.
bool ToolBarWidget::CanShareNow()
{
    const int role = LocalRole();
    const bool allowed =
        CKoSignalHelper::GetInstance().IsShareScreenDirectly() || role == 1 || role == 2 || m_bShareGranted;
    if (CGlobal::Instance().IsOtherShare() && CGlobal::Instance().m_iNetType != 2) {
        ToastRoom(QStringLiteral("他人正在共享时您无法发起共享"));
        return false;
    }
    if (allowed)
        return true;
    AskToApplyShare();
    return false;
}

// The hub signal carries a tag with each answer, so tags other than the two share questions are
// dropped first, then every answer except accept.
void ToolBarWidget::onEndDlgMsg(int iEndType, int iMsgTag)
{
    if (iMsgTag != MsgDlgBox_ApplyShare && iMsgTag != MsgDlgBox_StartShare)
        return;
    qDebug() << "[APP]ToolBarWidget::onEndDlgMsg iEndType:" << iEndType << ",iMsgTag:" << iMsgTag;
    if (iEndType != QDlgMessageBox::MsgBoxEnd_Accept)
        return;
    if (iMsgTag == MsgDlgBox_StartShare) {
        emit sigToolbarClickShareScreen(true, false);
        return;
    }
    // Zero means only that the request went out. The right itself is m_bShareGranted, which
    // SetShareApplyFlag sets.
    if (CKoSignalHelper::GetInstance().RequestpermissionShare() != 0)
        ToastRoom(QStringLiteral("请求共享接口失败"));
    else
        ToastRoom(QStringLiteral("已发送共享申请"));
}

void ToolBarWidget::OnToolbarShareStatus(bool bIsShareStatus)
{
    qDebug() << "[APP]OnToolbarShareStatus bIsShareStatus:" << bIsShareStatus;
    m_bShareStatus = bIsShareStatus;
    const int role = LocalRole();
    // The end-share face goes only to those whose click can end the share: roles 1 and 2 and the
    // sharer. Other users keep the share face although m_bShareStatus is true.
    if (bIsShareStatus && (role == 1 || role == 2 || QGlobalData::Instance()->IsMySelfShare()))
        m_btnShare->SetIconAndText(GetSkinImagePath() + QStringLiteral("VideoSvg/shareTool_endshare.svg"),
                                   QStringLiteral("结束共享"));
    else
        m_btnShare->SetIconAndText(GetSkinImagePath() + QStringLiteral("VideoSvg/tool_button_shareon2.svg"),
                                   QStringLiteral("共享屏幕"));
}

// The status is cleared in every case, but while somebody else shares, a user outside roles 1 and
// 2 keeps the button's face and checked state as they are.
void ToolBarWidget::ResetShareButton()
{
    m_bShareStatus = false;
    const int role = LocalRole();
    if (CGlobal::Instance().IsOtherShare() && role != 1 && role != 2)
        return;
    m_btnShare->SetIconAndText(GetSkinImagePath() + QStringLiteral("VideoSvg/tool_button_shareon2.svg"),
                               QStringLiteral("共享屏幕"));
    m_btnShare->setChecked(false);
}

void ToolBarWidget::StopOwnShare()
{
    if (!QGlobalData::Instance()->IsMySelfShare())
        return;
    // The button goes back to its share face before the room is told to end the share; the second
    // argument, true, marks a direct end.
    OnToolbarShareStatus(false);
    emit sigToolbarClickShareScreen(false, true);
}
