// The room's own share: the permitted source becomes the share, the frame
// marks it, and every end path brings the room back.
#include "dlgselectsharesource.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "extendscreenmanager.h"
#include "meetingcontroller.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "sharedesktopscreenframe.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include "qdlgmessagebox.h"
#include "qdlgmessageboxids.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

#include <memory>

namespace {

constexpr int kShareCodeExitReason = EXIT_CODE_SHARE_CODE_END;
constexpr int kLeaveExitReason = EXIT_CODE_LEAVE;

bool IsDesktopShareType(int type)
{
    return type == ShareManager::ShareScreen || type == ShareManager::ShareScreenByCode ||
           type == ShareManager::ShareHdmiInput || type == ShareManager::ShareCaptureDevice;
}

bool IsShareCodeJoin()
{
    return EnterMeetingManager::GetInstance().GetEnterMeetingType() == EnterMeetingManager::ENTER_SHARE_CODE;
}

} // namespace

QRect ShareScreenRect(int type, int index, const QRect& primary, const QRect& second)
{
    if (IsDesktopShareType(type) && index == 1 && second.isValid())
        return second;
    return primary;
}

QRect ShareFrameRect(const QRect& display)
{
    return QRect(display.x() - 1, display.y() - 1, display.width() + 2, display.height() + 2);
}

int ShareCodeStartDelayMs(int netType)
{
    return netType == 2 ? 1000 : 600;
}

QString OwnShareEndText(int nRole, bool window)
{
    switch (nRole) {
    case 1:
        return QStringLiteral("主持人结束您的共享");
    case 2:
        return QStringLiteral("管理员结束您的共享");
    default:
        return window ? QStringLiteral("我 结束共享 ") : QStringLiteral("我 结束共享");
    }
}

void MeetingRoomDialog::share_slotSelectShareSourceConfirm(int iShareType, int iSelIdx)
{
    qInfo() << "[APP]share_slotSelectShareSourceConfirm type:" << iShareType << "index:" << iSelIdx;
    ShareManager::GetInstance().SetShareTypeAndIndex(iShareType, iSelIdx);
    ExtendScreenManager::GetInstance()->ShareSwitchPrimaryAndExtendScreen(iShareType, iSelIdx, true);
    QGlobalData::Instance()->SetMySelfShare(true);
    share_showShareFrame(iShareType, false);
}

void MeetingRoomDialog::share_showShareFrame(int iShareType, bool)
{
    ShareManager& share = ShareManager::GetInstance();
    ExtendScreenManager* screens = ExtendScreenManager::GetInstance();
    const QRect display = screens->GetShareScreenGeometry();
    qInfo() << "[APP]share screen rect:" << display;

    if (m_pShareDesktopScreenFrame != nullptr) {
        const QRect frame = ShareFrameRect(display);
        m_pShareDesktopScreenFrame->move(frame.topLeft());
        m_pShareDesktopScreenFrame->setFixedSize(frame.size());
    }
    ui->toolbarWidget->OnToolbarShareStatus(true);
    ShowShareFrameForShare();
    LayoutForShareState(true);
    ui->toolbarWidget->hide();
    const bool dual =
        screens->IsDualScreenMode() && screens->GetDisplayMode() == ExtendScreenManager::DisplayMode_Extend;
    QtVideoHelper::StartLocalShare(iShareType, dual);
    // The source dialog goes before the room is minimised: a window manager
    // minimises a room's open dialogs with it, and the dialog would keep that.
    if (m_pDlgSelectShareSource && m_pDlgSelectShareSource->isVisible())
        m_pDlgSelectShareSource->hide();
    if (!dual)
        showMinimized();
    share.SetShareStatus(ShareManager::ShareStatus(iShareType));

    switch (iShareType) {
    case ShareManager::ShareScreen:
    case ShareManager::ShareScreenByCode:
        ShowRoomTip(QStringLiteral("正在共享屏幕给全部参会者，您可以通过菜单栏取消共享"));
        break;
    case ShareManager::ShareWindow:
        ShowRoomTip(QStringLiteral("正在共享窗口给全部参会者，您可以通过菜单栏取消共享"));
        // The frame follows the shared window, not the display.
        if (ShareWindowItem* item = m_pDlgSelectShareSource ? m_pDlgSelectShareSource->GetSelectedWindowItem() : nullptr)
            if (m_pShareDesktopScreenFrame)
                m_pShareDesktopScreenFrame->SetShareWindow(quintptr(item->hwnd));
        break;
    case ShareManager::ShareWhiteboard:
        ShowRoomTip(QStringLiteral("正在共享白板，如需取消请退出白板并点击关闭共享按钮"));
        break;
    default:
        break;
    }
}

void MeetingRoomDialog::share_slotCloseShare(bool bCloseOtherShare)
{
    ShareManager& share = ShareManager::GetInstance();
    QGlobalData* hub = QGlobalData::Instance();
    const int status = share.GetShareStatus();
    const bool own = hub->IsMySelfShare();
    const bool other = CGlobal::Instance().IsOtherShare();
    qInfo() << "[APP]share_slotCloseShare status:" << status << "own:" << own << "other:" << other;

    if (own) {
        if (IsDesktopShareType(status)) {
            share_closeMyShareScreen(0, 0);
        } else if (status == ShareManager::ShareWindow) {
            share_closeMyShareWindow(0, 0);
        } else if (status == ShareManager::ShareWhiteboard) {
            CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
            if (signal.IsTargetCustomer(signal.GetBoardShareInfo()))
                signal.CloseShareBroad();
            ResetShareState();
            m_board.TerminateProcessShareBoard();
        }
        QtVideoHelper::StopLocalShare();
        hub->SetMySelfShare(false);
    } else if (other) {
        if (bCloseOtherShare)
            share_localCloseOtherShareScreen();
        ui->toolbarWidget->ResetShareButton();
    }

    if (m_window.IsFullScreen())
        on_pushButtonFullScreen_clicked();
}

void MeetingRoomDialog::share_closeMyShareScreen(int nRole, int iNotRemindTip)
{
    QGlobalData* hub = QGlobalData::Instance();
    if (!hub->IsMySelfShare())
        return;
    qInfo() << "[APP]share_closeMyShareScreen role:" << nRole;
    CKoRTCHelper::GetInstance().StopDisplayShare();
    StopCaptureDeviceShare();
    QtVideoHelper::StopLocalShare();
    hub->SetMySelfShare(false);
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (signal.IsTargetCustomer(signal.GetScreenShareInfo()))
        signal.CloseShareScreen();
    m_qstrExitMsg = OwnShareEndText(nRole, false);
    FinishOwnShareEnd(m_qstrExitMsg, iNotRemindTip);
}

void MeetingRoomDialog::share_closeMyShareWindow(int nRole, int iNotRemindTip)
{
    QGlobalData* hub = QGlobalData::Instance();
    if (!hub->IsMySelfShare())
        return;
    qInfo() << "[APP]share_closeMyShareWindow role:" << nRole;
    QtVideoHelper::StopLocalShare();
    hub->SetMySelfShare(false);
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    CKoRTCHelper::GetInstance().StopWindowShare();
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (signal.IsTargetCustomer(signal.GetWindowShareInfo()))
        signal.CloseShareWindow();
    FinishOwnShareEnd(OwnShareEndText(nRole, true), iNotRemindTip);
}

// A share-code join ends with its share; otherwise the room comes back.
void MeetingRoomDialog::FinishOwnShareEnd(QString text, int iNotRemindTip)
{
    if (IsShareCodeJoin()) {
        on_ExitMeeting(kShareCodeExitReason);
        return;
    }
    m_board.TerminateProcessShareBoard();
    OnShareUpdateRoomUi(false);
    if (iNotRemindTip == 0)
        ShowRoomTip(text);
}

void MeetingRoomDialog::OnShareUpdateRoomUi(bool bShare)
{
    if (bShare) {
        if (ShareManager::GetInstance().IsShareStatus(ShareManager::ShareWhiteboard))
            ui->toolbarWidget->hide();
        return;
    }
    OnShareEndedRelayout();
    // A room its leaving already hid stays hidden.
    if (!isVisible())
        return;
    if (!isMinimized()) {
        hide();
        show();
    } else {
        showNormal();
        // The room's maximised state is its own geometry, not the window
        // manager's.
        if (!m_window.IsFullScreen() && m_window.IsMaximized())
            slotShowMaximized();
    }
    raise();
    ExtendScreenManager::GetInstance()->InitShowStatus(false);
}

void MeetingRoomDialog::OnShareEndedRelayout()
{
    ui->toolbarWidget->ResetShareButton();
    LayoutForShareState(false);
    ui->toolbarWidget->show();
    if (m_pShareDesktopScreenFrame != nullptr) {
        m_pShareDesktopScreenFrame->hide();
        m_pShareDesktopScreenFrame->SetShareWindow(0);
    }
    ShareManager& share = ShareManager::GetInstance();
    share.SetShareStatus(ShareManager::NoShare);
    share.SetShareTypeAndIndex(0, 0);
}

void MeetingRoomDialog::ResetShareState()
{
    CancelDelayedBoardShow();
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    QtVideoHelper::StopLocalShare();
    QGlobalData::Instance()->SetMySelfShare(false);
    CGlobal::Instance().SetOtherShareBoard(false);
    OnShareUpdateRoomUi(false);
}

void MeetingRoomDialog::share_OnRefuseShareScreen()
{
    ShowRoomTip(QStringLiteral("共享请求被拒绝"));
    OnShareUpdateRoomUi(false);
}

void MeetingRoomDialog::share_OnRefuseShareWindow() { share_OnRefuseShareScreen(); }

void MeetingRoomDialog::share_OnRefuseShareBoard() { OnShareUpdateRoomUi(false); }

void MeetingRoomDialog::share_ApplyShareAgree(quint64 wParam, quint64 lParam)
{
    std::unique_ptr<stMsgContent> record(reinterpret_cast<stMsgContent*>(uintptr_t(wParam)));
    const bool granted = lParam != 0;
    int role = 0;
    if (record) {
        const std::string userId = CKoAccountHelper::GetInstance().GetMeetingUserId(record->acting);
        if (CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId))
            role = ctrl->GetRole();
    }
    qInfo() << "[APP]share_ApplyShareAgree granted:" << granted << "role:" << role;
    if (role == 1 || role == 2) {
        const QString who = role == 1 ? QStringLiteral("主持人") : QStringLiteral("管理员");
        if (granted)
            ShowRoomTip(who + QStringLiteral("同意您的共享申请"));
        else
            Toast::showTip(who + QStringLiteral("未同意您的共享申请"), nullptr,
                           QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
    }
    ui->toolbarWidget->SetShareApplyFlag(granted);
}

void MeetingRoomDialog::share_slotShareScreenForShareCode()
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    CGlobal& global = CGlobal::Instance();
    const bool hasCode = MeetingController::GetInstance() != nullptr && MeetingController::GetInstance()->HasShareCode();
    const bool other = global.IsOtherShare();
    qInfo() << "[APP]share_slotShareScreenForShareCode direct:" << signal.IsShareScreenDirectly() << "code:" << hasCode
            << "other:" << other << "net:" << global.m_iNetType;
    if (!signal.IsShareScreenDirectly() && !hasCode) {
        ShowRoomTip(QStringLiteral("当前会议已关闭共享功能，如需共享请联系主持人"));
        return;
    }
    if (other && !hasCode) {
        m_qstrExitMsg = QStringLiteral("当前有参会者正在共享，无法执行您的共享");
        on_ExitMeeting(kShareCodeExitReason);
        return;
    }
    if (global.m_iNetType == 2 && other) {
        CCustomerInfo sharer = signal.GetScreenShareInfo();
        if (sharer.customer_id == 0)
            sharer = signal.GetWindowShareInfo();
        const QString userId = QString::fromStdString(CKoAccountHelper::GetInstance().GetMeetingUserId(sharer));
        const QString name = QGlobalData::Instance()->GetUserNameByUserID(userId);
        QDlgMessageBox::GetInstance(this, true)
            ->ShowMessage(QStringLiteral("发起共享后将自动结束 %1 的共享，确认发起共享？").arg(name),
                          QStringLiteral("确定"), QStringLiteral("取消"), MsgDlgBox_IsEndOtherShare,
                          QStringLiteral("提示"));
        return;
    }
    RequestShareCodeScreen();
}

void MeetingRoomDialog::share_OnEndOtherShareAnswer(bool accepted)
{
    if (accepted)
        RequestShareCodeScreen();
    else
        on_ExitMeeting(kLeaveExitReason);
}

// The first display is asked for and taken at once; its capture starts with
// the permit.
void MeetingRoomDialog::RequestShareCodeScreen()
{
    ShareManager& share = ShareManager::GetInstance();
    share.SetShareStatus(ShareManager::ShareScreenByCode);
    int width = 0;
    int height = 0;
    ExtendScreenManager::GetInstance()->GetPrimaryScreenSize(width, height);
    if (CKoSignalHelper::GetInstance().RequestpermissionShareScreen(width, height, 2, 1) != 0) {
        qInfo() << "[APP]EnterWithShareCode Request failed.";
        // No request, no share: the status does not claim one.
        share.SetShareStatus(ShareManager::NoShare);
        ShowRoomTip(QStringLiteral("请求共享屏幕接口失败"));
        return;
    }
    share_slotSelectShareSourceConfirm(ShareManager::ShareScreen, 0);
}

// A whiteboard share needs no frame round the display.
void MeetingRoomDialog::ShowShareFrameForShare()
{
    if (m_pShareDesktopScreenFrame == nullptr)
        return;
    if (MeetingRoomShareManager::Instance()->IsWhiteboardShare()) {
        m_pShareDesktopScreenFrame->hide();
    } else {
        m_pShareDesktopScreenFrame->showNormal();
        m_pShareDesktopScreenFrame->raise();
    }
}

void MeetingRoomDialog::on_shareFullScreen()
{
    qInfo() << "[APP]on_shareFullScreen";
    ShowShareFrameForShare();
    showMinimized();
    ui->toolbarWidget->OnToolbarShareStatus(true);
    m_sidePanels->ForgetTabs();
    showAttendeeChat(size());
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
}
