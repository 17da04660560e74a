// The host's request to open a device of this client, and what the room's
// requests (roomrequests.cpp) ask of the room.
#include "meetingroomdialog.h"
#include "roomtoolbar.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "dlgtormsgbox.h"
#include "qglobaldata.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <QCoreApplication>
#include <QPointer>

// ---- what the requests ask of the room ---------------------------------------------------

void MeetingRoomDialog::RequestsLink::Tip(const QString& text)
{
    m_room.m_announce->Tip(text);
}

void MeetingRoomDialog::RequestsLink::HideToolTip()
{
    m_room.hideToolTip();
}

void MeetingRoomDialog::RequestsLink::AnnounceRequest()
{
    m_room.m_asks->Hands().ShowHandUpNotice();
}

void MeetingRoomDialog::RequestsLink::SetHelpRequested(bool requested)
{
    m_room.m_toolBar->Tips().SetHelpRequested(requested);
}

void MeetingRoomDialog::RequestsLink::GroupHelpBroadcast(const stMsgContent* record)
{
    m_room.m_groups->OnHelpBroadcast(record);
}

bool MeetingRoomDialog::RequestsLink::IsRecording() const
{
    return m_room.m_media->Recording().IsRecording();
}

void MeetingRoomDialog::RequestsLink::StartRecording(const QString& text)
{
    m_room.m_media->Recording().StartOrStop(text);
}

void MeetingRoomDialog::RequestsLink::SpeakGranted()
{
    RoomAvToggles::DropApplySpeechQuestion();
    if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl())
        me->SetOpenMic(true);
    m_room.m_toolBar->Devices().ShowMicOpen(true);
}

// ---- forwards to the asks (roomasks.cpp) ----

void MeetingRoomDialog::btnHandUpClicked() { m_asks->Hands().OnHandUpNoticeClicked(); }
void MeetingRoomDialog::timeoutForHandUp() { m_asks->Hands().HideHandUpNotice(); }
void MeetingRoomDialog::ShowRaiseHandTip() { m_asks->Hands().ShowRaiseHandTip(); }
void MeetingRoomDialog::HideRaiseHandTip() { m_asks->Hands().HideRaiseHandTip(); }
bool MeetingRoomDialog::IsAnyHandRaised() { return m_asks->Hands().IsAnyHandRaised(); }
void MeetingRoomDialog::OnRaiseHandWgtClicked() { m_asks->Hands().OnRaiseHandTipClicked(); }
void MeetingRoomDialog::OnRaiseHandTipTimeout() { m_asks->Hands().OnRaiseHandTipTimeout(); }
void MeetingRoomDialog::OnPutUpHandsSelf() { m_asks->Hands().OnPutUpHandsSelf(); }
void MeetingRoomDialog::OnPutDownHandsSelf() { m_asks->Hands().OnPutDownHandsSelf(); }
void MeetingRoomDialog::OnPutDownHandsBroadcast(const CCustomerInfo& target)
{
    m_asks->Hands().OnPutDownHandsBroadcast(target);
}
void MeetingRoomDialog::OnHandsDownBroadcast(const CCustomerInfo& applying)
{
    m_asks->Hands().OnHandsDownBroadcast(applying);
}
void MeetingRoomDialog::OnHandsUpBroadcast(const CCustomerInfo& applying)
{
    m_asks->Hands().OnHandsUpBroadcast(applying);
}

// 2063, 2064, 2161, 2163: the requests' own (roomrequests.cpp).
void MeetingRoomDialog::OnPrivilegeApply(const stMsgContent* record) { m_asks->Requests().OnPrivilegeApply(record); }
void MeetingRoomDialog::OnPrivilegeApplyBroadcast(const stMsgContent* record)
{
    m_asks->Requests().OnPrivilegeApplyBroadcast(record);
}
void MeetingRoomDialog::OnRecordApplyResult(const stMsgContent* record, bool refused)
{
    m_asks->Requests().OnRecordApplyResult(record, refused);
}
void MeetingRoomDialog::OnSpeakApplyResult(const stMsgContent* record, bool refused)
{
    m_asks->Requests().OnSpeakApplyResult(record, refused);
}
QString MeetingRoomDialog::GetApplyUserName(const CCustomerInfo& info) const
{
    return RoomRequests::ApplicantName(info);
}
void MeetingRoomDialog::UpdateApplyTab() { m_asks->Requests().UpdateTab(); }
void MeetingRoomDialog::slotApplyAgreeClick(std::string requestId) { m_asks->Requests().Agree(std::move(requestId)); }
void MeetingRoomDialog::slotApplyRefuseClick(std::string requestId) { m_asks->Requests().Refuse(std::move(requestId)); }

void MeetingRoomDialog::OnHostRequestOpenCamera() { m_asks->HostActions().OnHostRequestOpenCamera(); }
void MeetingRoomDialog::OnHostCloseCamera() { m_asks->HostActions().OnHostCloseCamera(); }
void MeetingRoomDialog::OnHostOpenCamera(const stMsgContent* record) { m_asks->HostActions().OnHostOpenCamera(record); }
void MeetingRoomDialog::OnHostOpenMic(const stMsgContent* record) { m_asks->HostActions().OnHostOpenMic(record); }
void MeetingRoomDialog::OnInviteSpeak(const CCustomerInfo& applying, const CCustomerInfo& target,
                                      const std::string& requestId)
{
    m_asks->HostActions().OnInviteSpeak(applying, target, requestId);
}
void MeetingRoomDialog::OnInviteSpeakApply(const CCustomerInfo& applying, int type)
{
    m_asks->HostActions().OnInviteSpeakApply(applying, type);
}
void MeetingRoomDialog::OnOpenMicApply(const CCustomerInfo& applying, int type)
{
    m_asks->HostActions().OnOpenMicApply(applying, type);
}
void MeetingRoomDialog::OnOpenOtherCameraApply(const CCustomerInfo& applying, int type)
{
    m_asks->HostActions().OnOpenOtherCameraApply(applying, type);
}
