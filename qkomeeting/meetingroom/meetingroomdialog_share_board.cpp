// A whiteboard share shown in the room (roomothershares.cpp): the broadcast
// that a participant shares the board, the start of the board (or of an
// annotation layer) through the share record, and the meeting timer's
// keeping the board in front.
#include "meetingroomdialog.h"

void MeetingRoomDialog::OnShareBoardBroadCast(const CCustomerInfo& apply, const CCustomerInfo&)
{
    m_sharing->Others().BoardOpened(apply);
}

void MeetingRoomDialog::share_ShowTORWhiteBoard(const QString& userId, const QString& name, bool ownShare,
                                                bool annotate)
{
    m_sharing->Others().ShowBoard(userId, name, ownShare, annotate);
}

void MeetingRoomDialog::on_MeetingTimer()
{
    m_board.KeepWhiteboardInFront();
}
