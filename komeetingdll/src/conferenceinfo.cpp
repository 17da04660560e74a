#include "komeetingdll/conferenceinfo.h"

#include <KoMeetingApi/KoMeetingApi.h>
#include <json/json.h>

#include <cstring>

#include "recordjson.h"

void ConferenceInfo::BuildFromJson(const Json::Value& v)
{
    m_attendees.clear();
    if (!v.isObject())
        return;
    using namespace recordjson;
    if (v.isMember("appointmentId"))
        ReadInt(v["appointmentId"], m_appointmentId);
    if (v.isMember("customerId"))
        ReadInt(v["customerId"], m_customerId);
    if (v.isMember("customerNickname"))
        ReadText(v["customerNickname"], m_customerNickname);
    if (v.isMember("theme"))
        ReadText(v["theme"], m_theme);
    if (v.isMember("startTime"))
        ReadInt64(v["startTime"], m_startTime);
    if (v.isMember("endTime"))
        ReadInt64(v["endTime"], m_endTime);
    if (v.isMember("meetingType"))
        ReadInt(v["meetingType"], m_meetingType);
    if (v.isMember("meetingId"))
        ReadText(v["meetingId"], m_meetingId);
    if (v.isMember("meetingPassword"))
        ReadText(v["meetingPassword"], m_meetingPassword);
    if (v.isMember("isMute"))
        ReadInt(v["isMute"], m_isMute);
    if (v.isMember("attendeeList"))
        AppendContactsFromAttendeeList(v["attendeeList"], m_attendees);
}

int ConferenceInfo::BuildFromAttendees(int count, const MeetingAttendee* attendees)
{
    if (count <= 0 || !attendees)
        return 0;
    for (int i = 0; i < count; ++i) {
        const MeetingAttendee& a = attendees[i];
        ContactInfo c;
        c.SetCustomerID(int32_t(uint32_t(uint64_t(a.customer_id))));
        c.SetCustomerNickname(std::string(a.nickname, strnlen(a.nickname, sizeof(a.nickname))));
        c.SetIdentity(a.identity);
        c.SetMobile(std::string(a.mobile, strnlen(a.mobile, sizeof(a.mobile))));
        c.SetType(a.type);
        m_attendees.push_back(c);
    }
    return count;
}
