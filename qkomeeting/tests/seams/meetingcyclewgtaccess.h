#pragma once

#include "meetingcyclewgt.h"

struct MeetingCycleWgtTestAccess {
    // The requests of a page another window made go to `request`.
    static void SetRequest(MeetingCycleWgt& page, MeetingCycleWgt::RelateRequest request)
    {
        page.m_request = std::move(request);
    }
};
