// What the room's moves between displays ask of the room.
#include "meetingroomdialog.h"
#include "meetingroomdialog_links.h"

void MeetingRoomDialog::DisplayMovesLink::FitRoomToScreen()
{
    m_room.m_frame->Geometry().FitToScreen();
}

void MeetingRoomDialog::DisplayMovesLink::ShowRoomNormal()
{
    m_room.showNormal();
}
