// The room's side of the meeting sign-in (roomcheckin.cpp): the sign-in
// window given to the room, and what the sign-in asks of the meeting.
#include "meetingroomdialog.h"

#include "attendeevideolayout.h"
#include "meetingcontroller.h"
#include "meetingroomcheckin.h"
#include "meetingroomdialog_form.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "videoctrl.h"

#include <komeetingdll/kosignalhelper.h>

namespace {

class CheckInLink final : public RoomCheckInHost {
public:
    explicit CheckInLink(MeetingRoomDialog& room) : m_room(room) {}
    State CheckInState() const override
    {
        QGlobalData* hub = QGlobalData::Instance();
        State s;
        s.signedIn = hub->m_bLocalSignedIn;
        CVideoCtrl* me = hub->GetMyVideoCtrl();
        s.mayOpenWindow = hub->IsLocalStartSignIn() || (me && me->GetRole() < 3);
        s.code = hub->m_strSignCode;
        s.name = QGlobalFunc::GetLastJoinName().toUtf8().toStdString();
        return s;
    }
    void SendCheckIn(const std::string& code, const std::string& name) override
    {
        CKoSignalHelper::GetInstance().UpdateCheckIn(code, name);
    }
    void OpenCheckInWindow() override
    {
        MeetingRoomCheckInDialog* dialog = MeetingController::GetCheckInDialog();
        if (dialog->parentWidget() != &m_room)
            dialog->SetOwner(&m_room);
        dialog->hide();
        dialog->showNormal();
        dialog->raise();
    }
    void LayOutTags() override
    {
        if (QGlobalData::Instance()->IsMySelfShare())
            m_room.ShowScreenTagForLocalShare();
        else
            m_room.ShowScreenTag();
    }

private:
    MeetingRoomDialog& m_room;
};

} // namespace

void MeetingRoomDialog::InitCheckIn()
{
    MeetingController::GetCheckInDialog()->SetOwner(this);
    m_checkIn = new RoomCheckIn(ui->widgetAttendeeVideoLayout, std::make_unique<CheckInLink>(*this));
    SetSignInTag(m_checkIn->Tag());
}
