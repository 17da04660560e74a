// Shared by the group-discussion road tests: the controller hands the
// discussion records to its recording room, and these pass them on to a
// real room, and find a customer in the cloud's member list.
#pragma once

#include "cloudmeetingjoin.h"
#include "meetingroomdialog.h"

#include <QString>

#include <string>

namespace grouproad {

// Passes on every record after `done` and moves `done` past them.
inline void Relay(RecordingRoom* from, size_t& done, MeetingRoomDialog& to)
{
    for (; done < from->forwarded.size(); ++done) {
        const std::string& line = from->forwarded[done];
        const size_t colon = line.find(':');
        const std::string kind = line.substr(0, colon);
        const QString text = QString::fromStdString(line.substr(colon + 1));
        if (kind == "auth")
            to.OnGroupDiscussionAuth(text);
        else if (kind == "info")
            to.OnGroupDiscussionInfo(text);
        else if (kind == "members")
            to.OnGroupDiscussionMembers(text);
        else if (kind == "apply")
            to.OnGroupDiscussionApplyList(text);
        else if (kind == "joininfo")
            to.OnGroupDiscussionJoinInfo(text);
    }
}

// With a role, the customer must also hold that role.
inline bool InMembers(const Json::Value& members, const std::string& customer, const char* role = nullptr)
{
    for (const auto& m : members)
        if (std::to_string(m["customer_id"].asInt64()) == customer)
            return !role || m["role"].asString() == role;
    return false;
}

} // namespace grouproad
