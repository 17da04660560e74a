// The room's sharing joined to the room (roomsharing.cpp, roomshare.cpp):
// the room's methods of the share forward to it, and the links give it the room.
#include "meetingroomdialog.h"
#include "roomtoolbar.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "attendeevideolayout.h"
#include "chatwidget.h"
#include "toast.h"
#include "extendscreenmanager.h"
#include "toolbarwidget.h"
#include "windowtitlewidget.h"

// Joins the room and its sharing in both directions and keeps no state of its own. The room's
// share methods hand their arguments on to the objects inside m_sharing, which hold the share
// logic. The link classes go the other way: through m_room they let the sharing reach the tool
// bar, the window state, the side panels, the board and the tips without knowing the room's
// members. Calls run straight through on the caller's thread.
void MeetingRoomDialog::share_slotSelectShareSourceConfirm(int iShareType, int iSelIdx)
{
    m_sharing->Share().Confirm(iShareType, iSelIdx);
}

// The second argument is dropped, so true and false give the same frame.
void MeetingRoomDialog::share_showShareFrame(int iShareType, bool) { m_sharing->Share().ShowShareFrame(iShareType); }

void MeetingRoomDialog::share_slotCloseShare(bool bCloseOtherShare) { m_sharing->Share().Close(bCloseOtherShare); }

void MeetingRoomDialog::share_closeMyShareScreen(int nRole, int iNotRemindTip)
{
    m_sharing->Share().CloseOwnScreen(nRole, iNotRemindTip);
}

void MeetingRoomDialog::share_closeMyShareWindow(int nRole, int iNotRemindTip)
{
    m_sharing->Share().CloseOwnWindow(nRole, iNotRemindTip);
}

void MeetingRoomDialog::OnShareUpdateRoomUi(bool bShare) { m_sharing->Share().UpdateRoom(bShare); }

void MeetingRoomDialog::OnShareEndedRelayout() { m_sharing->Share().EndedRelayout(); }

void MeetingRoomDialog::ResetShareState() { m_sharing->Share().Reset(); }

// Screen and window refusals both arrive as false, and only the board passes true, so the share
// cannot tell the first two apart from this argument.
void MeetingRoomDialog::share_OnRefuseShareScreen() { m_sharing->Share().Refused(false); }

void MeetingRoomDialog::share_OnRefuseShareWindow() { m_sharing->Share().Refused(false); }

void MeetingRoomDialog::share_OnRefuseShareBoard() { m_sharing->Share().Refused(true); }

void MeetingRoomDialog::share_ApplyShareAgree(quint64 wParam, quint64 lParam)
{
    // The two integers carry a record pointer and a yes/no answer. The record must still be alive
    // during this call, and any nonzero lParam counts as true, so 2 means the same as 1.
    m_sharing->ApplyAnswered(reinterpret_cast<stMsgContent*>(uintptr_t(wParam)), lParam != 0);
}

// A share-code join shares the first display unless the meeting forbids
// it or another participant's share stands in the way.
void MeetingRoomDialog::share_slotShareScreenForShareCode() { m_sharing->Share().ShareForShareCode(); }

// The permitted full-screen share's room look.
void MeetingRoomDialog::on_shareFullScreen() { m_sharing->Share().FullScreenShare(); }

void MeetingRoomDialog::share_slotToolbarClickShareScreen(bool bShare, bool bDirectEnd)
{
    m_sharing->Share().ToolbarClick(bShare, bDirectEnd);
}

void MeetingRoomDialog::share_OnApplyShareWindow() { m_sharing->Share().StartWindowShare(); }

bool MeetingRoomDialog::share_OnApplyShareScreen() { return m_sharing->Share().StartScreenShare(); }

void MeetingRoomDialog::share_ShareBoardApply() { m_sharing->Share().ConfirmChoice(); }

void MeetingRoomDialog::OnWindowCaptureEventNotify(KoCloudWindowCaptureEvent event)
{
    m_sharing->Share().OnWindowCaptureEvent(event);
}

// ---- what the share asks of the room ----

void MeetingRoomDialog::ShareLink::Tip(const QString& text) { m_room.m_announce->Tip(text); }

void MeetingRoomDialog::ShareLink::SetExitMessage(const QString& text) { m_room.m_passage->SetEndMessage(text); }

void MeetingRoomDialog::ShareLink::ExitMeeting(int reason) { m_room.on_ExitMeeting(reason); }

void MeetingRoomDialog::ShareLink::ToolBarSharing(bool sharing)
{
    m_room.m_toolBar->Share().SetShareStatus(sharing);
}

void MeetingRoomDialog::ShareLink::ResetShareButton() { m_room.m_toolBar->Share().ResetShareButton(); }

void MeetingRoomDialog::ShareLink::SetShareApplyFlag(bool granted)
{
    m_room.m_toolBar->Share().SetShareAgreed(granted);
}

void MeetingRoomDialog::ShareLink::LayoutForShare(bool sharing)
{
    m_room.LayoutForShareState(sharing);
    // The tool bar's visibility is the reverse of the share: sharing true gives SetShown(false),
    // and the end of the share shows it again.
    m_room.m_toolBar->Place().SetShown(!sharing);
}

// Hides the bar alone; unlike LayoutForShare it leaves the room's layout as it is.
void MeetingRoomDialog::ShareLink::HideToolBar() { m_room.m_toolBar->Place().SetShown(false); }

void MeetingRoomDialog::ShareLink::MinimizeRoom() { m_room.showMinimized(); }

void MeetingRoomDialog::ShareLink::BringRoomBack()
{
    // A room its leaving already hid stays hidden.
    if (!m_room.isVisible())
        return;
    // Qt counts a minimised window as visible, so a minimised room passes the check above and is
    // told apart only here.
    if (!m_room.isMinimized()) {
        m_room.hide();
        m_room.show();
    } else {
        // Undoes the minimising first; the maximised look is put back afterwards, except when the
        // frame reports full screen, where that step is skipped.
        m_room.showNormal();
        // The room's maximised state is its own geometry, not the window
        // manager's.
        if (!m_room.m_frame->Window().IsFullScreen() && m_room.m_frame->Window().IsMaximized())
            m_room.slotShowMaximized();
    }
    m_room.raise();
    ExtendScreenManager::GetInstance()->InitShowStatus(false);
}

void MeetingRoomDialog::ShareLink::LeaveFullScreen()
{
    // The slot also serves FrameLink::ToggleFullScreen, so without this check a room that is not
    // in full screen would be switched into it.
    if (m_room.m_frame->Window().IsFullScreen())
        m_room.on_pushButtonFullScreen_clicked();
}

void MeetingRoomDialog::ShareLink::DockPanels()
{
    m_room.m_peopleArea->SidePanels().ForgetTabs();
    // Passes the room's size at this moment, so a size change must come before the call to count.
    m_room.showAttendeeChat(m_room.size());
}

void MeetingRoomDialog::ShareLink::CloseOtherShare() { m_room.share_localCloseOtherShareScreen(); }

void MeetingRoomDialog::ShareLink::EndBoard() { m_room.m_board.TerminateProcessShareBoard(); }

void MeetingRoomDialog::ShareLink::CancelDelayedBoardShow() { m_room.m_board.CancelDelayedShow(); }

void MeetingRoomDialog::ShareLink::CaptureStarted() { m_room.m_board.UnshareWhiteboardWnds(); }

// The same call as DevicesLink::SetLocalCamera(false), so both ways of closing the camera share
// one path.
void MeetingRoomDialog::ShareLink::CloseCamera() { m_room.on_ClickCamera(false, false); }

void MeetingRoomDialog::ShareLink::HideToolTip() { m_room.hideToolTip(); }

void MeetingRoomDialog::ShareLink::UncheckShare() { m_room.m_toolBar->Share().UncheckShare(); }

// ---- what the sharing area asks of the room ----

void MeetingRoomDialog::SharingLink::OtherScreenShareEnded(const stMsgContent* record, uintptr_t noTip)
{
    // The request leaves the sharing area through the room and comes back into m_sharing, to the
    // part that handles other participants' shares; noTip is passed on unchanged.
    m_room.m_sharing->Others().ScreenClosed(record, noTip);
}

QWidget* MeetingRoomDialog::SharingLink::ToolBar() const { return m_room.m_toolBar->Place().Widget(); }

// ---- what other participants' shares ask of the room ----

void MeetingRoomDialog::OtherSharesLink::Tip(const QString& text) { m_room.m_announce->Tip(text); }

void MeetingRoomDialog::OtherSharesLink::EndNotice(const QString& text)
{
    Toast::showTipMeetingRoom(text, &m_room, m_room.m_peopleArea->ChatView(), QString(), 3000, true);
}

// Emits the title bar's own signal, so both slots that InitTitleBarSlotMap connects to it run:
// showMinimized and slotMinimizeClicked. MinimizeRoom above runs only the first.
void MeetingRoomDialog::OtherSharesLink::MinimizeForBoard() { emit m_room.ui->windowTitleWidget->sigMeetingRoomMinimize(); }

QWidget* MeetingRoomDialog::OtherSharesLink::VideoArea() const { return m_room.ui->widgetAttendeeVideoLayout; }

void MeetingRoomDialog::OtherSharesLink::ToolBarSharing(bool sharing)
{
    // Writes the same tool bar status as ShareLink::ToolBarSharing, so the last call decides,
    // whichever kind of share made it.
    m_room.m_toolBar->Share().SetShareStatus(sharing);
}
