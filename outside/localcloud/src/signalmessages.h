#pragma once
// The signalling hub's messages: every message type (and, for the types
// that carry an event code, every family of codes) is one row naming its
// handler and the sender it admits. The hub checks the row before the
// handler runs, and a handler acts on the meeting of the sender's socket
// only, so no message reaches a meeting its body names. A type or code
// without a row is refused.

#include <string>
#include <vector>

namespace localcloud {

// Who a row admits. Roles are the sender's own in the meeting of its socket
// (in a group room: its role in the main meeting).
enum class SignalNeed {
    Anyone,    // before any login: the join and the channel's hello name their caller by token
    Member,    // an attendee of the socket's meeting (a channel: of its signalling socket's)
    Manager,   // the host or a co-host ("HOST", "ADMIN")
    Host,      // the host alone
    HostOrOwner, // the host, or the meeting's owner taking the role back
    Addressee, // whom the answered request was sent to, in the role it was sent to
};

// What a row runs.
enum class SignalHandler {
    Join,
    Hello,
    Heartbeat,
    Leave,
    MeetingEvent,
    CustomerEvent,
    InfoUpdate,
    Apply,
    DiscussApply,
    Reply,
    Message,
};

struct SignalRow {
    std::string type;    // the message's "type"
    std::string event;   // the code's leading digits ("" for a type without codes)
    SignalNeed need;
    SignalHandler handler;
    const char* answer;  // the answer's type; nullptr: the message has none
    std::string probe;   // a code of the family, for the message walk
};

// The body member that carries a type's event code ("" for none).
const char* SignalEventKey(const std::string& type);
// Every row; the longest event prefix of a type decides.
const std::vector<SignalRow>& SignalRows();
// The row of a message, or nullptr when it has none.
const SignalRow* FindSignalRow(const std::string& type, const std::string& event);

// The "no right" answer of a refused message.
constexpr const char* kSignalNoRight = "100051";

} // namespace localcloud
