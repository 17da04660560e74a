// No task bar of another program can be looked up or restacked here: full
// screen leaves it alone. The capture's own reports reach the share
// (roomshare.cpp).
#include "meetingroomdialog.h"

quintptr MeetingRoomDialog::FindTaskbarWindow(bool) const
{
    return 0;
}

bool MeetingRoomDialog::IsWindowTopmost(quintptr) const
{
    return false;
}
