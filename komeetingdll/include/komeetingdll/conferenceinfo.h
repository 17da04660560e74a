#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "komeetingdll/contactinfo.h"
#include "komeetingdll/komeetingdll_global.h"

namespace Json {
class Value;
}
struct MeetingAttendee;

// One appointment or meeting history entry with its attendees.
class KOMEETINGDLL_EXPORT ConferenceInfo {
public:
    ConferenceInfo() = default;
    virtual ~ConferenceInfo() = default;
    ConferenceInfo(const ConferenceInfo&) = default;
    ConferenceInfo& operator=(const ConferenceInfo&) = default;

    int GetAppointmentId() const { return m_appointmentId; }
    void SetAppointmentId(int id) { m_appointmentId = id; }
    int GetCustomerId() const { return m_customerId; }
    void SetCustomerId(int id) { m_customerId = id; }
    std::string GetCustomerNickname() const { return m_customerNickname; }
    void SetCustomerNickname(std::string nickname) { m_customerNickname = std::move(nickname); }
    std::string GetTheme() const { return m_theme; }
    void SetTheme(std::string theme) { m_theme = std::move(theme); }
    // Milliseconds since 1970-01-01 UTC.
    int64_t GetStartTime() const { return m_startTime; }
    void SetStartTime(int64_t t) { m_startTime = t; }
    int64_t GetEndTime() const { return m_endTime; }
    void SetEndTime(int64_t t) { m_endTime = t; }
    int GetMeetingType() const { return m_meetingType; }
    void SetMeetingType(int type) { m_meetingType = type; }
    std::string GetMeetingId() const { return m_meetingId; }
    void SetMeetingId(std::string id) { m_meetingId = std::move(id); }
    std::string GetMeetingPassword() const { return m_meetingPassword; }
    void SetMeetingPassword(std::string password) { m_meetingPassword = std::move(password); }
    int GetIsMute() const { return m_isMute; }
    void SetIsMute(int mute) { m_isMute = mute; }
    std::vector<ContactInfo>& GetAttendees() { return m_attendees; }
    const std::vector<ContactInfo>& GetAttendees() const { return m_attendees; }
    // Not filled by either builder; kept for the record's full form.
    std::string GetLastText() const { return m_lastText; }

    // The local meeting-id history's creation time, seconds since
    // 1970-01-01 UTC; not part of the JSON form.
    void SetCreateTime(int t) { m_createTime = t; }
    int GetCreateTime() const { return m_createTime; }

    // Reads the service's JSON form: empties the attendees, then takes each
    // known key that is present ("appointmentId", "customerId",
    // "customerNickname", "theme", "startTime", "endTime", "meetingType",
    // "meetingId", "meetingPassword", "isMute", "attendeeList"). A value of a
    // kind that does not convert leaves its field unchanged.
    void BuildFromJson(const Json::Value& value);
    // Appends one attendee per entry of the first `count` invitees (customer
    // id, nickname, identity, mobile, type); returns the count.
    int BuildFromAttendees(int count, const MeetingAttendee* attendees);

private:
    int m_appointmentId = 0;
    int m_customerId = 0;
    std::string m_customerNickname;
    std::string m_theme;
    int64_t m_startTime = 0;
    int64_t m_endTime = 0;
    int m_meetingType = 0;
    std::string m_meetingId;
    std::string m_meetingPassword;
    int m_isMute = 0;
    std::vector<ContactInfo> m_attendees;
    std::string m_lastText;
    int m_createTime = 0;
};
