#pragma once

#include <QString>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "komeetingdll/komeetingdll_global.h"

class IKoMsgListener;

// Window-capture events of the RTC engine (the engine's header defines the
// values; the media helper registers the type with Qt).
enum KoCloudWindowCaptureEvent : int;

// The media session helper. This is its minimal form for the middle-layer
// core: no RTC engine is attached (rtc_engine() is null); it keeps the device
// lists, the enhancement level and the listener. The media session's own
// issue replaces it.
class KOMEETINGDLL_EXPORT CKoRTCHelper final {
public:
    // A device entry; the first one of a list stands for the system default.
    struct Device {
        std::string name; // UTF-8
        std::string id;
        int index = 0;
    };

    static CKoRTCHelper& GetInstance();
    static void Release();

    void SetListener(IKoMsgListener* listener);
    // Posts to the listener; without one the payload is freed and the line
    // "_Listener is null" is logged.
    void RaiseMsg(int msg, uint64_t wParam, int64_t lParam);

    // The RTC engine; null while none is attached.
    void* rtc_engine() const { return nullptr; }

    // The engine's network quality; 0 while no engine is attached (always,
    // in this minimal form).
    int GetNetLevelStatus() const { return 0; }

    void SetAudioEnhancementLevel(int level);
    int GetAudioEnhancementLevel() const { return m_iAudioEnhancementLevel; }
    // Into the RTC engine's log; nothing is written while no engine exists.
    void WriteLog(const std::string& text);

    std::vector<Device> m_vecMicrophones;
    std::vector<Device> m_vecSpeakers;

private:
    CKoRTCHelper() = default;
    IKoMsgListener* m_pListener = nullptr;
    int m_iAudioEnhancementLevel = -1;
};
