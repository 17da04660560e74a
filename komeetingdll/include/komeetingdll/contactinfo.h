#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "komeetingdll/komeetingdll_global.h"

namespace Json {
class Value;
}
struct MeetingContactsInfo;

// One person of the contact list, or one attendee of a scheduled meeting.
class KOMEETINGDLL_EXPORT ContactInfo {
public:
    ContactInfo();
    virtual ~ContactInfo();
    ContactInfo(const ContactInfo&) = default;
    ContactInfo& operator=(const ContactInfo&) = default;

    void SetCustomerID(int id) { m_customerId = id; }
    void SetCustomerNickname(std::string nickname) { m_nickname = std::move(nickname); }
    void SetMobile(std::string mobile) { m_mobile = std::move(mobile); }
    void SetType(int type) { m_type = type; }
    void SetIdentity(int identity) { m_identity = identity; }

    int GetCustomerID() const { return m_customerId; }
    std::string GetCustomerNickname() const { return m_nickname; }
    std::string GetMobile() const { return m_mobile; }
    int GetType() const { return m_type; }
    int GetIdentity() const { return m_identity; }

private:
    int32_t m_customerId = 0;
    std::string m_nickname;
    std::string m_mobile;
    int32_t m_type = 0;
    int32_t m_identity = 0;
};

// The attendees of an appointment from its JSON "attendeeList" array (given
// as JSON text), in array order: each element gives one record, taking each
// of "customerID", "customerNickname", "mobile", "type" and "identity" that
// is present. Text that is not a JSON array gives no records.
KOMEETINGDLL_EXPORT std::vector<ContactInfo> ContactsFromAttendeeList(const std::string& attendeeListJson);

// The same for a parsed "attendeeList" value: appends one record per element
// to `out` (a value that is not an array appends none) and returns how many.
KOMEETINGDLL_EXPORT size_t AppendContactsFromAttendeeList(const Json::Value& attendeeList,
                                                          std::vector<ContactInfo>& out);

// Appends one record per entry of the web API's contact list, in order:
// customer id (low 32 bits), nickname, identity, mobile and type. The web
// API's entry carries no type or identity (they stay 0) and only the short
// phone text, which becomes the mobile. Returns how many were appended.
KOMEETINGDLL_EXPORT size_t AppendContactsFromContactList(const MeetingContactsInfo& info,
                                                         std::vector<ContactInfo>& out);
