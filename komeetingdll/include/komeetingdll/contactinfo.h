#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "komeetingdll/komeetingdll_global.h"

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
