#pragma once
// A running meeting of the local cloud, open to a join by number; its first
// attendee becomes its creator and host. Outside the private number range
// the users join as themselves.

#include <localcloud/localcloudscript.h>

#include <cstdio>
#include <random>
#include <string>

namespace openmeeting {

// A fresh meeting key, as the cloud gives a meeting it starts: its lookup
// hands it to the attendees, whose media and signalling show it.
inline std::string NewMeetingKey()
{
    std::random_device source;
    std::string key;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
        key += part;
    }
    return key;
}

inline Json::Value Record(const std::string& number, const std::string& theme)
{
    Json::Value meeting;
    meeting["meeting_key"] = NewMeetingKey();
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
