#pragma once

#include <mutex>
#include <string>

#include "komeetingdll/komeetingdll_global.h"

// How the current meeting is being entered.
class KOMEETINGDLL_EXPORT EnterMeetingManager final {
public:
    enum EnterMeetingType { ENTER_START = 0, ENTER_JOIN = 2, ENTER_SHARE_CODE = 3 };

    static EnterMeetingManager& GetInstance();

    void SetEnterMeetingType(EnterMeetingType type) { m_type = type; }
    EnterMeetingType GetEnterMeetingType() const { return m_type; }
    bool IsEnterMeetingType(EnterMeetingType type) const { return m_type == type; }
    // Written on the signalling callback thread, read on the UI thread.
    void SetMeetingId(std::string id);
    std::string GetMeetingId() const;
    void SetEnableShareAudio(bool on) { m_enableShareAudio = on; }
    bool GetEnableShareAudio() const { return m_enableShareAudio; }
    void SetEnableShareVideo(bool on) { m_enableShareVideo = on; }
    bool GetEnableShareVideo() const { return m_enableShareVideo; }

private:
    EnterMeetingManager() = default;
    EnterMeetingType m_type = ENTER_START;
    bool m_enableShareAudio = false;
    bool m_enableShareVideo = true;
    mutable std::mutex m_idLock;
    std::string m_meetingId;
};
