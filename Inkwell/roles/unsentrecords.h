#pragma once
// What a role has drawn that has not reached the room yet, per page: the
// records not confirmed by the IM channel and those not stored by the
// websocket, each in the order they were made.

#include <Common/xdata/records.h>
#include <Inkwell/meetinghub.h>

#include <map>

struct RoleUnsentRecords {
    std::map<wid_t, IntermediateActionList> real;
    std::map<wid_t, IntermediateActionList> upload;
    bool Empty() const { return real.empty() && upload.empty(); }
};
