// The room's own share joined to the room (roomshare.cpp): the room's
// methods of the share forward to it, and the link gives it the room.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "extendscreenmanager.h"
#include "qglobaldata.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/koaccounthelper.h>

#include <memory>

void MeetingRoomDialog::share_slotSelectShareSourceConfirm(int iShareType, int iSelIdx)
{
    m_share->Confirm(iShareType, iSelIdx);
}

void MeetingRoomDialog::share_showShareFrame(int iShareType, bool) { m_share->ShowShareFrame(iShareType); }

void MeetingRoomDialog::share_slotCloseShare(bool bCloseOtherShare) { m_share->Close(bCloseOtherShare); }

void MeetingRoomDialog::share_closeMyShareScreen(int nRole, int iNotRemindTip)
{
    m_share->CloseOwnScreen(nRole, iNotRemindTip);
}

void MeetingRoomDialog::share_closeMyShareWindow(int nRole, int iNotRemindTip)
{
    m_share->CloseOwnWindow(nRole, iNotRemindTip);
}

void MeetingRoomDialog::OnShareUpdateRoomUi(bool bShare) { m_share->UpdateRoom(bShare); }

void MeetingRoomDialog::OnShareEndedRelayout() { m_share->EndedRelayout(); }

void MeetingRoomDialog::ResetShareState() { m_share->Reset(); }

void MeetingRoomDialog::share_OnRefuseShareScreen() { m_share->Refused(false); }

void MeetingRoomDialog::share_OnRefuseShareWindow() { m_share->Refused(false); }

void MeetingRoomDialog::share_OnRefuseShareBoard() { m_share->Refused(true); }

void MeetingRoomDialog::share_ApplyShareAgree(quint64 wParam, quint64 lParam)
{
    // The answerer's record is released here; only its role counts.
    std::unique_ptr<stMsgContent> record(reinterpret_cast<stMsgContent*>(uintptr_t(wParam)));
    int role = 0;
    if (record) {
        const std::string userId = CKoAccountHelper::GetInstance().GetMeetingUserId(record->acting);
        if (CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId))
            role = ctrl->GetRole();
    }
    m_share->ApplyAnswered(role, lParam != 0);
}

void MeetingRoomDialog::share_slotShareScreenForShareCode() { m_share->ShareForShareCode(); }

void MeetingRoomDialog::on_shareFullScreen() { m_share->FullScreenShare(); }

void MeetingRoomDialog::share_slotToolbarClickShareScreen(bool bShare, bool bDirectEnd)
{
    m_share->ToolbarClick(bShare, bDirectEnd);
}

void MeetingRoomDialog::share_OnApplyShareWindow() { m_share->StartWindowShare(); }

bool MeetingRoomDialog::share_OnApplyShareScreen() { return m_share->StartScreenShare(); }

void MeetingRoomDialog::share_ShareBoardApply() { m_share->ConfirmChoice(); }

void MeetingRoomDialog::OnWindowCaptureEventNotify(KoCloudWindowCaptureEvent event)
{
    m_share->OnWindowCaptureEvent(event);
}

// ---- what the share asks of the room ----

void MeetingRoomDialog::ShareLink::Tip(const QString& text) { m_room.ShowRoomTip(text); }

void MeetingRoomDialog::ShareLink::SetExitMessage(const QString& text) { m_room.m_passage->SetEndMessage(text); }

void MeetingRoomDialog::ShareLink::ExitMeeting(int reason) { m_room.on_ExitMeeting(reason); }

void MeetingRoomDialog::ShareLink::ToolBarSharing(bool sharing)
{
    m_room.ui->toolbarWidget->OnToolbarShareStatus(sharing);
}

void MeetingRoomDialog::ShareLink::ResetShareButton() { m_room.ui->toolbarWidget->ResetShareButton(); }

void MeetingRoomDialog::ShareLink::SetShareApplyFlag(bool granted)
{
    m_room.ui->toolbarWidget->SetShareApplyFlag(granted);
}

void MeetingRoomDialog::ShareLink::LayoutForShare(bool sharing)
{
    m_room.LayoutForShareState(sharing);
    m_room.ui->toolbarWidget->setVisible(!sharing);
}

void MeetingRoomDialog::ShareLink::HideToolBar() { m_room.ui->toolbarWidget->hide(); }

void MeetingRoomDialog::ShareLink::MinimizeRoom() { m_room.showMinimized(); }

void MeetingRoomDialog::ShareLink::BringRoomBack()
{
    // A room its leaving already hid stays hidden.
    if (!m_room.isVisible())
        return;
    if (!m_room.isMinimized()) {
        m_room.hide();
        m_room.show();
    } else {
        m_room.showNormal();
        // The room's maximised state is its own geometry, not the window
        // manager's.
        if (!m_room.m_window.IsFullScreen() && m_room.m_window.IsMaximized())
            m_room.slotShowMaximized();
    }
    m_room.raise();
    ExtendScreenManager::GetInstance()->InitShowStatus(false);
}

void MeetingRoomDialog::ShareLink::LeaveFullScreen()
{
    if (m_room.m_window.IsFullScreen())
        m_room.on_pushButtonFullScreen_clicked();
}

void MeetingRoomDialog::ShareLink::DockPanels()
{
    m_room.m_sidePanels->ForgetTabs();
    m_room.showAttendeeChat(m_room.size());
}

void MeetingRoomDialog::ShareLink::CloseOtherShare() { m_room.share_localCloseOtherShareScreen(); }

void MeetingRoomDialog::ShareLink::EndBoard() { m_room.m_board.TerminateProcessShareBoard(); }

void MeetingRoomDialog::ShareLink::CancelDelayedBoardShow() { m_room.m_board.CancelDelayedShow(); }

void MeetingRoomDialog::ShareLink::CaptureStarted() { m_room.m_board.UnshareWhiteboardWnds(); }

void MeetingRoomDialog::ShareLink::CloseCamera() { m_room.on_ClickCamera(false, false); }

void MeetingRoomDialog::ShareLink::HideToolTip() { m_room.hideToolTip(); }

void MeetingRoomDialog::ShareLink::UncheckShare() { m_room.ui->toolbarWidget->UncheckShare(); }
