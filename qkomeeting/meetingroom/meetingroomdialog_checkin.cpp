// The room's side of the meeting sign-in (roomcheckin.cpp): the sign-in
// window given to the room, and what the sign-in asks of the meeting.
#include "meetingroomdialog.h"
#include "meetingroomdialog_links.h"

#include "attendeevideolayout.h"
#include "meetingcontroller.h"
#include "meetingroomcheckin.h"
#include "meetingroomdialog_form.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "videoctrl.h"

#include <komeetingdll/kosignalhelper.h>

// Builds a fresh snapshot from the hub at each call, so nothing here goes stale between two
// questions of the sign-in.
RoomCheckInHost::State MeetingRoomDialog::CheckInLink::CheckInState() const
{
    QGlobalData* hub = QGlobalData::Instance();
    State s;
    s.signedIn = hub->m_bLocalSignedIn;
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    // A running sign-in opens the window for any role. Without one the own role must be below 3:
    // role 2 passes, role 3 does not, and neither does a user with no video control yet.
    s.mayOpenWindow = hub->IsLocalStartSignIn() || (me && me->GetRole() < 3);
    s.code = hub->m_strSignCode;
    s.name = QGlobalFunc::GetLastJoinName().toUtf8().toStdString();
    return s;
}

void MeetingRoomDialog::CheckInLink::SendCheckIn(const std::string& code, const std::string& name)
{
    CKoSignalHelper::GetInstance().UpdateCheckIn(code, name);
}

void MeetingRoomDialog::CheckInLink::OpenCheckInWindow()
{
    MeetingRoomCheckInDialog* dialog = MeetingController::GetCheckInDialog();
    // The owner is set only when it differs, and before the window is shown.
    if (dialog->parentWidget() != &m_room)
        dialog->SetOwner(&m_room);
    // Hiding first turns showNormal() into a real show even if the window is already open or
    // minimised; raise() then puts it on top.
    dialog->hide();
    dialog->showNormal();
    dialog->raise();
}

void MeetingRoomDialog::CheckInLink::LayOutTags()
{
    if (QGlobalData::Instance()->IsMySelfShare())
        m_room.ShowScreenTagForLocalShare();
    else
        m_room.ShowScreenTag();
}
