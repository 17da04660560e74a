#pragma once

#include "meetingroomgroupdiscussionin.h"

struct GroupDiscussionTestAccess {
    // The group room the window takes as the one this client is in.
    static void SetCurrentGroupRoom(MeetingRoomGroupDiscussionIn& window, const DiscussRoomInfo& room)
    {
        window.m_curRoom = room;
    }
};
