// The room's own names for steps its concerns carry out: slots other
// windows and the message switch reach the room by.
#include "meetingroomdialog.h"

#include "roomboardbridge.h"
#include "roomgeometry.h"
#include "roomhostactions.h"
#include "roomlocalcamera.h"
#include "roommemberswitches.h"
#include "roompointer.h"
#include "roomprotection.h"
#include "roomwindowstate.h"

#include <QCursor>

bool MeetingRoomDialog::CanResizeTo(int edge, int width, int height) const
{
    return RoomWindowState::CanResizeTo(edge, geometry(), QCursor::pos(), width, height);
}

void MeetingRoomDialog::ResizeByCursor() { m_frame->Pointer().ResizeByCursor(QCursor::pos()); }

void MeetingRoomDialog::on_pushButtonFullScreen_clicked() { m_frame->Geometry().ToggleFullScreen(); }

void MeetingRoomDialog::showFullScreen() { m_frame->Geometry().CoverDesktop(); }

void MeetingRoomDialog::slotShowNormal() { m_frame->Geometry().ShowNormalState(); }

void MeetingRoomDialog::slotExtendWndClicked() { m_frame->Geometry().OnSecondScreenClicked(); }

void MeetingRoomDialog::attendeeMuteAll(bool allowAttendeeCancel)
{
    m_media->MemberSwitches().AttendeeMuteAll(allowAttendeeCancel);
}

bool MeetingRoomDialog::MuteAll(bool bMute, bool allowAttendeeCancel)
{
    return m_media->MemberSwitches().MuteAll(bMute, allowAttendeeCancel);
}

void MeetingRoomDialog::OnOpenUserMicBroadcast(const CCustomerInfo& apply_customerinfo,
                                               const CCustomerInfo& target_customerinfo, bool bOpenMic)
{
    m_asks->HostActions().OnMicBroadcast(apply_customerinfo, target_customerinfo, bOpenMic);
}

void MeetingRoomDialog::OnOpenUserCameraBroadcast(const CCustomerInfo& apply_customerinfo,
                                                  const CCustomerInfo& target_customerinfo, bool bOpenCamera)
{
    m_asks->HostActions().OnCameraBroadcast(apply_customerinfo, target_customerinfo, bOpenCamera);
}

void MeetingRoomDialog::OnCloseAllUserMic(const CCustomerInfo& custInfo)
{
    m_asks->HostActions().OnAllMicsClosed(custInfo);
}

void MeetingRoomDialog::OnOpenAllUserMic(const CCustomerInfo& custInfo)
{
    m_asks->HostActions().OnAllMicsOpened(custInfo);
}

void MeetingRoomDialog::OnApplayOpenLocalCamera(const stMsgContent* pMsgContent, bool bArgee)
{
    m_media->LocalCamera().OnCameraRequestAnswered(pMsgContent, bArgee);
}

void MeetingRoomDialog::NotifyLocalIsHasCameraAndMic() { m_media->LocalCamera().NotifyDevicePresence(); }

void MeetingRoomDialog::OnTimeOutRtcExit() { m_passage->OnRtcExitTimeout(); }

void MeetingRoomDialog::startChangeWaterMarker() { m_sharing->Protection().ArmWatermarkTimer(); }

void MeetingRoomDialog::StartupWhiteBoard(bool bAnnonate) { m_board.StartupWhiteBoard(bAnnonate); }

void MeetingRoomDialog::TerminateProcessShareBoard() { m_board.TerminateProcessShareBoard(); }

void MeetingRoomDialog::OnWhiteBoardSelfClosed(int exitCode, int exitStatus)
{
    m_board.OnWhiteBoardSelfClosed(exitCode, exitStatus);
}

void MeetingRoomDialog::clearWhiteboardStatus() { m_board.clearWhiteboardStatus(); }
