// The meeting's protections joined to the room (roomprotection.cpp).
#include "meetingroomdialog.h"
#include "meetingroomdialog_links.h"

void MeetingRoomDialog::onChangeWaterMarker() { m_sharing->Protection().RenewWatermark(); }

void MeetingRoomDialog::ApplyForbidScreenShot() { m_sharing->Protection().Apply(); }

void MeetingRoomDialog::OnForbiddenScrShot() { m_sharing->Protection().ApplyLater(); }

