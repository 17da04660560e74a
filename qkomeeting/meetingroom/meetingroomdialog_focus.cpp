// The focus video joined to the room (roomfocus.cpp): all look, lock look
// and voice activation.
#include "meetingroomdialog.h"
#include "meetingroomdialog_links.h"

#include <QDebug>

// The room keeps no focus state of its own; this and the methods below pass on to the one focus
// object held by the sharing part.
void MeetingRoomDialog::SetAllLookVideoCtrl(CVideoCtrl* ctrl, bool bFocus)
{
    m_sharing->Focus().SetAllLook(ctrl, bFocus);
}

// The first argument is ignored; only the wish to see large decides, and the result is the focus
// object's.
bool MeetingRoomDialog::OnSetLockLook(int, bool bLargeToSee) { return m_sharing->Focus().SetLockLook(bLargeToSee); }

void MeetingRoomDialog::OnSetAllLookBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target)
{
    m_sharing->Focus().OnAllLookSet(applying, target);
}

// Only the target matters for ending all look; who ended it is not passed on.
void MeetingRoomDialog::OnCloseAllLookBroadcast(const CCustomerInfo&, const CCustomerInfo& target)
{
    m_sharing->Focus().OnAllLookClosed(target);
}

bool MeetingRoomDialog::IsVoiceActivateUsable() const { return m_sharing->Focus().IsVoiceActivateUsable(); }

bool MeetingRoomDialog::VoiceActivateUser(const QString& userId) { return m_sharing->Focus().VoiceActivate(userId); }

bool MeetingRoomDialog::SpeakersLink::IsVoiceActivateUsable() const { return m_room.IsVoiceActivateUsable(); }

// The result is dropped here, so the speakers do not learn whether the switch took place.
void MeetingRoomDialog::SpeakersLink::VoiceActivateUser(const QString& userId) { m_room.VoiceActivateUser(userId); }

// After 3 s without a voice-activated switch a manual focus ends.
void MeetingRoomDialog::SpeakersLink::ReportSeenAt(qint64 nowMs) { m_room.m_sharing->Focus().SpeakersSeenAt(nowMs); }


// The pointer argument is unused: the switch counts as manual whatever was chosen.
void MeetingRoomDialog::slotDlgScreenSwitchFocus(void*)
{
    qInfo() << "[APP]slotDlgScreenSwitchFocus";
    m_sharing->Focus().ManualSwitch();
}
