// Host broadcasts about one participant or everybody (removal, microphone
// and camera, mute all, nicknames), the host's requests from the attendee
// panel, the answers of the room's question boxes, and what the raised hands
// (roomhands.cpp) ask of the room.
#include "meetingroomdialog.h"
#include "roomtoolbar.h"
#include "roomwords.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "applylistwidget.h"
#include "chatwidget.h"
#include "dlgtormsgbox.h"
#include "meetingmoresettingsbasicsettingdlg.h"
#include "meetingroommindialog.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "quality/dlgqosmonitor.h"
#include "qtvideohelper.h"
#include "toast.h"
#include "toolbarwidget.h"
#include "videoctrl.h"
#include "whiteboardhostlink.h"

#include <Slatehost/roomprotocol.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QPointer>

#include <utility>

void MeetingRoomDialog::UpdateParticipantUI(CVideoCtrl* ctrl, int kind)
{
    m_peopleArea->Roster().Refresh(ctrl, kind);
}

// The local camera as the host's rules allow it (no request, no box).
void MeetingRoomDialog::SetLocalCameraOn(bool open) { m_media->LocalCamera().SetCameraOn(open); }

void MeetingRoomDialog::OnKickoutBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target)
{
    m_passage->OnKickout(applying, target);
}

void MeetingRoomDialog::OnModifyOtherNickName(const CCustomerInfo& apply_customerinfo,
                                              CCustomerInfo target_customerinfo, const QString& nickname,
                                              bool isModifiedBySelf)
{
    m_peopleArea->Roster().OnNicknameChanged(apply_customerinfo, target_customerinfo, nickname, isModifiedBySelf);
}

void MeetingRoomDialog::attendeeCancelMuteAll()
{
    if (m_media->MemberSwitches().MuteAll(false, true))
        m_announce->Tip(Tr("已发送解除全体静音请求"));
}

void MeetingRoomDialog::attendeeApplySpeech()
{
    CKoSignalHelper::GetInstance().RequestpermissionSpeech();
    m_announce->Tip(Tr("已发送发言申请"));
}

void MeetingRoomDialog::slotMoreMenuKickOutClicked(MORE_MENU_CONTACT_INFO& info)
{
    if (CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(info.strUserId))
        CKoSignalHelper::GetInstance().Kickout(*ctrl->GetCustomerInfo());
}

void MeetingRoomDialog::slotMoreIdentityClicked(MORE_MENU_CONTACT_INFO& info)
{
    m_peopleArea->Roles().ToggleGuest(info.strUserId, info.nIdentity);
}

void MeetingRoomDialog::slotMoreMenuHide(MORE_MENU_CONTACT_INFO& info)
{
    if (QGlobalData::Instance()->GetVideoCtrlByUserID(info.strUserId))
        QtVideoHelper::MoreInHide(info.strUserId);
}

void MeetingRoomDialog::onEndDlgMsg(int endType, int msgId) { m_passage->Leave().OnBoxAnswer(endType, msgId); }

// ---- what the hands ask of the room -----------------------------------------------------

void MeetingRoomDialog::HandsLink::ParticipantChanged(CVideoCtrl* ctrl, int kind)
{
    m_room.UpdateParticipantUI(ctrl, kind);
}

void MeetingRoomDialog::HandsLink::Notice(const QString& text)
{
    m_room.m_announce->Tip(text);
}

bool MeetingRoomDialog::HandsLink::AttendeePanelOpen() const
{
    return m_room.m_peopleArea->SidePanels().AttendeeStyle() != RoomSidePanels::kHidden;
}

void MeetingRoomDialog::HandsLink::OpenAttendeePanel(bool requestPage)
{
    m_room.slotToolbarAttendeeclicked(true);
    if (!requestPage)
        return;
    m_room.ui->pushButtonApply->setChecked(true);
    m_room.ui->stackedWidgetAllAttendee->setCurrentIndex(2);
    m_room.MoveAttendeeTabLine(2);
}

QPoint MeetingRoomDialog::HandsLink::AttendeeButtonAnchor() const
{
    return m_room.m_toolBar->Place().AttendeeButtonAt(&m_room);
}

bool MeetingRoomDialog::HandsLink::ToolBarShown() const
{
    return m_room.m_toolBar->Place().Shown();
}

void MeetingRoomDialog::HandsLink::ShowToolBar()
{
    m_room.m_toolBar->Place().AskToShow();
}

QPoint MeetingRoomDialog::HandsLink::HandUpNoticeAnchor() const
{
    // Over the tool bar's attendee button: the bar is centred in full screen.
    const ToolBarPlace& bar = m_room.m_toolBar->Place();
    // The button's middle (its left edge put the notice beside it).
    const int x = bar.AttendeeButtonMiddleX();
    if (m_room.m_frame->Window().IsFullScreen())
        return QPoint(x + (m_room.ui->MeetingRoomDialogFrame->width() - bar.Width()) / 2, m_room.height() - 140);
    const int m = m_room.GetLayoutLeftMargin();
    return QPoint(x + m, m_room.height() - 120 - m);
}
