#pragma once

// The service library's conference model, kept in step with what this
// session learns: the room and its user from the guest login and the room's
// join answer, the board's holder (the presenter), the names the room hands
// over and every member the board service stamps as a sender. The board's
// role handlers read their member role table from it when they start, and
// its coalesced changes reach them as the service's "Ex" member signals.
// Used on the GUI thread only, the thread that drives the model.

#include <Common/xdata/ixdata.h>
#include <platform/cstring.h>

#include <cstdint>

namespace kowb::conference {

// A session enters its room: the room code, the login texts that make the
// room valid (user, group, service, business tag), this user as an online
// member with its nickname. Returns the session's ticket for Leave.
uint64_t Enter(const CString& roomCode, IXData* joinResult);
// Only the session that entered last leaves the room (a restored session's
// new delegate may enter before the old one is gone).
void Leave(uint64_t ticket);
// The board's holder: the model's host (presenter), an online member.
void SetPresenter(uint64_t presenterUid);
// A member the board service named as a sender.
void SeeMember(const CString& userId);
void SetMemberName(const CString& userId, const CString& name);

} // namespace kowb::conference
