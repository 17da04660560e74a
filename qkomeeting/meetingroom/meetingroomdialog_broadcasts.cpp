// What the host or an administrator changed for the whole meeting, the host
// acting on this client's devices, the meeting's end, other participants'
// shares and the caption sentences.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "contactwgt.h"
#include "dlgtormsgbox.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/sharemanager.h>

#include <KOScreenMod2/koscreenwin32.h>

#include <QCoreApplication>
#include <QDebug>

// ---- meeting-wide settings (roomnotices.cpp) ---------------------------------

void MeetingRoomDialog::NoticesLink::Notice(const QString& text) { m_room.m_announce->Tip(text); }

void MeetingRoomDialog::NoticesLink::DropApplySpeechQuestion() { RoomAvToggles::DropApplySpeechQuestion(); }

// Hands the new password to the invitation side, so that what is given out to invitees follows the
// change.
void MeetingRoomDialog::NoticesLink::PasswordChanged(const QString& password)
{
    m_room.m_peopleArea->Invite().ApplyPassword(password);
}

// The message id is passed on unchanged; the settings side decides from it what to refresh.
void MeetingRoomDialog::NoticesLink::RefreshSettingsPage(int msg)
{
    m_room.m_media->Settings().RefreshMeetingPage(msg);
}

bool MeetingRoomDialog::HasAllLookUser() { return m_sharing->Focus().HasAllLook(); }

// ---- the host acts on this client (roomhostactions.cpp) -------------------------

void MeetingRoomDialog::HostActionsLink::Notice(const QString& text)
{
    m_room.m_announce->Tip(text);
}

void MeetingRoomDialog::HostActionsLink::HideToolTip()
{
    m_room.hideToolTip();
}

void MeetingRoomDialog::HostActionsLink::CloseCameraForHost()
{
    // The second argument is false, as with a click in the small window: the closing isn't part of
    // a join. The call goes through the normal switch, so the room's state follows as it does for
    // the user's own click.
    m_room.on_ClickCamera(false, false);
}

void MeetingRoomDialog::HostActionsLink::OpenCamera()
{
    // The second argument is true although no join is running here: the toggles treat this opening
    // like the one at the join, not like a user's click. Passing false would send it down the path
    // of a click.
    m_room.on_ClickCamera(true, true);
}

void MeetingRoomDialog::HostActionsLink::OpenMic()
{
    // needRequest is false, because the opening comes from the host's side and the user has
    // nothing to ask for. A click in the small window passes true instead.
    m_room.slotToolbarClickMic(true, false);
}

QString MeetingRoomDialog::HostActionsLink::DisplayName(const std::string& userId) const
{
    return m_room.GetUserDisplayName(userId);
}

void MeetingRoomDialog::HostActionsLink::ParticipantChanged(CVideoCtrl* ctrl, int kind)
{
    m_room.UpdateParticipantUI(ctrl, kind);
}

// Leaves needRequest to the caller, where OpenMic fixes it to false.
void MeetingRoomDialog::HostActionsLink::SwitchMicrophone(bool open, bool needRequest)
{
    m_room.slotToolbarClickMic(open, needRequest);
}

void MeetingRoomDialog::HostActionsLink::SetLocalCamera(bool open)
{
    // Sets the camera directly, past ClickCamera and the checks a click goes through. Use
    // CloseCameraForHost or OpenCamera where the click's path is wanted.
    m_room.m_media->LocalCamera().SetCameraOn(open);
}

// ---- the meeting's end ---------------------------------------------------------

// The meeting was ended; this client leaves it.
void MeetingRoomDialog::OnOverMeetingBroadcast(const CCustomerInfo& actor) { m_passage->OnMeetingOver(actor); }

// Kept apart from OnOverMeetingBroadcast: this one carries a reason code and no actor, and the
// passage handles the two separately.
void MeetingRoomDialog::OnSingalOwnerForceClose(int reason) { m_passage->OnOwnerForceClose(reason); }

// 2125, 2126: the host or an administrator ended this client's share.
void MeetingRoomDialog::share_OnAdminCloseMyShare(const KoMsgPayload& payload)
{
    // Takes the raw payload, while CloseMyShareByHost below takes a record already read. Both end
    // in m_sharing, since the share concerned is this client's own and not one of Others().
    m_sharing->OnOwnShareEndedByHost(payload);
}

// Ends this client's own share on a host's or administrator's word.
void MeetingRoomDialog::CloseMyShareByHost(const stMsgContent* record, int iNotRemindTip)
{
    m_sharing->EndOwnByHost(record, iNotRemindTip);
}

// ---- other participants' shares ------------------------------------------------

void MeetingRoomDialog::share_OpenSharescreenBroadcast(const stMsgContent* record, qint64 iSwitchShare)
{
    // Screen and window shares use the same Opened(); only the Kind tells them apart. A change to
    // how shares open therefore belongs there, and a new kind of share needs a new Kind value and
    // its own forward.
    m_sharing->Others().Opened(RoomOtherShares::Kind::Screen, record, iSwitchShare);
}

void MeetingRoomDialog::share_OpenSharewindowBroadcast(const stMsgContent* record, qint64 iSwitchShare)
{
    m_sharing->Others().Opened(RoomOtherShares::Kind::Window, record, iSwitchShare);
}

void MeetingRoomDialog::share_CloseSharewindowBroadcast(const stMsgContent* record, qint64 iNotRemindTip)
{
    // iNotRemindTip travels with the record, so the receiver can tell whether to show a tip for
    // this closing.
    m_sharing->Others().WindowClosed(record, iNotRemindTip);
}

void MeetingRoomDialog::share_AdminCloseShareScreenOrWindowBroadcast(const stMsgContent* record)
{
    // One entry for both kinds: no Kind is passed, so the receiver must work out from the record
    // or its own state which share has ended.
    m_sharing->Others().ClosedByAdmin(record);
}

// Called for a stream that comes and for one that goes; bSubStreamAvail tells which.
bool MeetingRoomDialog::OnUserShareAvaliable(const std::string& userId, bool bSubStreamAvail)
{
    m_sharing->Others().StreamAvailable(userId, bSubStreamAvail);
    // The result is false in both cases, so a caller learns nothing about the stream from it.
    return false;
}

// Carries no record, as no broadcast stands behind it: the other's share is ended on this client
// only.
void MeetingRoomDialog::share_localCloseOtherShareScreen() { m_sharing->Others().EndLocally(); }

// ---- forwards to the announcements (roomannouncements.cpp) ----

using SettingNotice = RoomNotices::Notice;

// From here to OnCancelMeetingPwdBroadcast each handler only picks a SettingNotice and passes the
// record on; the effect lies in Apply(). A new setting needs a value in RoomNotices::Notice, its
// case there and one more forward here. The pairs differ by a single word, so check that handler
// and value match: OnForbidShareBroadcast must go with ForbidShare, not AllowShare.
void MeetingRoomDialog::OnForbidShareBroadcast(const stMsgContent* r)
{
    m_announce->Notices().Apply(SettingNotice::ForbidShare, r);
}
void MeetingRoomDialog::OnAllowShareBroadcast(const stMsgContent* r)
{
    m_announce->Notices().Apply(SettingNotice::AllowShare, r);
}
void MeetingRoomDialog::OnCloseAllowCancelMuteBroadcast(const stMsgContent* r)
{
    m_announce->Notices().Apply(SettingNotice::CloseAllowUnmute, r);
}
void MeetingRoomDialog::OnOpenAllowCancelMuteBroadcast(const stMsgContent* r)
{
    m_announce->Notices().Apply(SettingNotice::OpenAllowUnmute, r);
}
void MeetingRoomDialog::OnCloseMeetingTipsBroadcast(const stMsgContent* r)
{
    m_announce->Notices().Apply(SettingNotice::CloseTips, r);
}
void MeetingRoomDialog::OnOpenMeetingTipsBroadcast(const stMsgContent* r)
{
    m_announce->Notices().Apply(SettingNotice::OpenTips, r);
}
void MeetingRoomDialog::OnCloseJoinMuteBroadcast(const stMsgContent* r)
{
    m_announce->Notices().Apply(SettingNotice::CloseJoinMute, r);
}
void MeetingRoomDialog::OnOpenJoinMuteBroadcast(const stMsgContent* r)
{
    m_announce->Notices().Apply(SettingNotice::OpenJoinMute, r);
}
void MeetingRoomDialog::OnOpenAutoMuteBroadcast(const stMsgContent* r)
{
    m_announce->Notices().Apply(SettingNotice::OpenAutoMute, r);
}
void MeetingRoomDialog::OnCloseAllowCameraBroadcast(const stMsgContent* r)
{
    m_announce->Notices().Apply(SettingNotice::CloseAllowCamera, r);
}
void MeetingRoomDialog::OnOpenAllowCameraBroadcast(const stMsgContent* r)
{
    m_announce->Notices().Apply(SettingNotice::OpenAllowCamera, r);
}
void MeetingRoomDialog::OnModifyMeetingPwdBroadcast(const stMsgContent* r, const QString& password)
{
    // The only setting that carries a value besides the record. The password must be passed as the
    // third argument, as Apply() has no other source for it in this call.
    m_announce->Notices().Apply(SettingNotice::ModifyPassword, r, password);
}
void MeetingRoomDialog::OnCancelMeetingPwdBroadcast(const stMsgContent* r)
{
    // No password is passed, so Apply() runs with its default for the third argument.
    m_announce->Notices().Apply(SettingNotice::CancelPassword, r);
}

// 2191: restored false when the RTC connection was lost.
void MeetingRoomDialog::OnRtcConnectionLost(bool restored) { m_announce->Toasts().OnRtcConnectionLost(restored); }
// Asks the toasts, which also receive 2191 above, so the state has one owner and no copy in the
// dialog.
bool MeetingRoomDialog::IsRtcConnectionLost() const { return m_announce->Toasts().IsConnectionLost(); }
void MeetingRoomDialog::slotToastDelete(Toast* toast) { m_announce->Toasts().OnToastDeleted(toast); }
void MeetingRoomDialog::showToolTip(QString tip, int x) { m_announce->Toasts().ShowToolTip(tip, x); }
