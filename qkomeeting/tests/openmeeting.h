#pragma once
// A running meeting of the local cloud, open to a join by number; its first
// attendee becomes its creator and host. Outside the private number range
// the users join as themselves.

#include <localcloud/localcloudscript.h>

#include <string>

namespace openmeeting {

inline Json::Value Record(const std::string& number, const std::string& theme)
{
    Json::Value meeting;
    meeting["meeting_id"] = number;
    meeting["running"] = true;
    meeting["global_meeting_id"] = "g-" + number;
    meeting["password"] = "";
    meeting["theme"] = theme;
    meeting["room_name"] = "会议室";
    meeting["host_customer_id"] = 0;
    meeting["first_attendee_hosts"] = true;
    return meeting;
}

// Stores the record and starts the meeting it describes.
inline bool Put(localcloud::LocalCloudScript& script, const Json::Value& meeting)
{
    const std::string number = meeting["meeting_id"].asString();
    return script.put("meeting", number, meeting) &&
           script.put("run", meeting["global_meeting_id"].asString(), Json::Value(number));
}

} // namespace openmeeting
