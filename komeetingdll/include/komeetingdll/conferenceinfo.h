#pragma once

#include <string>

#include "komeetingdll/komeetingdll_global.h"

// The meeting record of the signalling controller. This is its minimal form:
// the fields the local meeting-id history fills. The controller's own issue
// adds the rest of the record.
class KOMEETINGDLL_EXPORT ConferenceInfo {
public:
    ConferenceInfo() = default;
    virtual ~ConferenceInfo() = default;
    ConferenceInfo(const ConferenceInfo&) = default;
    ConferenceInfo& operator=(const ConferenceInfo&) = default;

    void SetMeetingId(std::string id) { m_meetingId = std::move(id); }
    std::string GetMeetingId() const { return m_meetingId; }
    // Seconds since 1970-01-01 UTC.
    void SetCreateTime(int t) { m_createTime = t; }
    int GetCreateTime() const { return m_createTime; }

private:
    std::string m_meetingId;
    int m_createTime = 0;
};
