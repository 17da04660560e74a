#include "signalmessages.h"

namespace localcloud {

const char* SignalEventKey(const std::string& type)
{
    if (type == "meeting_event" || type == "apply")
        return "meeting_event";
    if (type == "customer_event")
        return "customer_event";
    if (type == "info_update")
        return "customer_info_event";
    if (type == "discuss_apply")
        return "discuss_event";
    return "";
}

const std::vector<SignalRow>& SignalRows()
{
    using N = SignalNeed;
    using H = SignalHandler;
    static const std::vector<SignalRow> rows = {
        // The socket's own login and its keep-alive.
        {"join", "", N::Anyone, H::Join, "join_resp", ""},
        {"hello", "", N::Anyone, H::Hello, nullptr, ""},
        {"heartbeat", "", N::Anyone, H::Heartbeat, "pong", ""},
        {"leave", "", N::Member, H::Leave, "leave_resp", ""},
        // Meeting-wide commands: the hosts'; ending it the host's alone (a
        // co-host's role table lacks that right); invitations through the
        // companion application anybody's.
        {"meeting_event", "01", N::Manager, H::MeetingEvent, "meeting_event_resp", "010600"},
        {"meeting_event", "0103", N::Host, H::MeetingEvent, "meeting_event_resp", "010300"},
        {"meeting_event", "0121", N::Member, H::MeetingEvent, "meeting_event_resp", "012100"},
        {"meeting_event", "0119", N::Manager, H::MeetingEvent, "meeting_event_resp", "011901"},
        // Discussion groups: managed by the main meeting's host; a member
        // places itself (while choosing is allowed) and reads a group's list.
        {"meeting_event", "0135", N::Host, H::MeetingEvent, "meeting_event_resp", "013500"},
        {"meeting_event", "013700", N::Host, H::MeetingEvent, "meeting_event_resp", "013700"},
        {"meeting_event", "013511", N::Member, H::MeetingEvent, "meeting_event_resp", "013511"},
        {"meeting_event", "013620", N::Member, H::MeetingEvent, "meeting_event_resp", "013620"},
        // Actions on a participant: the hosts'; role moves the host's (the
        // owner may take the host role back).
        {"customer_event", "02", N::Manager, H::CustomerEvent, "customer_event_resp", "020700"},
        {"customer_event", "020100", N::HostOrOwner, H::CustomerEvent, "customer_event_resp", "020100"},
        {"customer_event", "020101", N::Host, H::CustomerEvent, "customer_event_resp", "020101"},
        {"customer_event", "020102", N::Host, H::CustomerEvent, "customer_event_resp", "020102"},
        // What an attendee tells of itself, and its own look-ups.
        {"info_update", "03", N::Member, H::InfoUpdate, "info_update_resp", "031401"},
        // Applications go to the hosts; help requests of a discussion group
        // come from its members and are answered by the main meeting's host.
        {"apply", "04", N::Member, H::Apply, "apply_resp", "040400"},
        {"discuss_apply", "0501", N::Member, H::DiscussApply, "discuss_apply_resp", "050101"},
        {"discuss_apply", "0500", N::Host, H::DiscussApply, "discuss_apply_resp", "050001"},
        // A reply names a request the cloud keeps, answered by its addressee.
        {"reply", "", N::Addressee, H::Reply, nullptr, ""},
        {"message", "", N::Member, H::Message, "message_resp", ""},
    };
    return rows;
}

const SignalRow* FindSignalRow(const std::string& type, const std::string& event)
{
    const SignalRow* best = nullptr;
    for (const SignalRow& row : SignalRows()) {
        if (row.type != type)
            continue;
        if (row.event.empty()) {
            if (!best)
                best = &row;
            continue;
        }
        // A code is six digits; a family is its leading ones.
        if (event.size() != 6 || event.compare(0, row.event.size(), row.event) != 0)
            continue;
        if (!best || best->event.size() < row.event.size())
            best = &row;
    }
    return best;
}

} // namespace localcloud
