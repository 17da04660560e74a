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
    struct Device {
        QString name;
        QString id;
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

    void SetAudioEnhancementLevel(int level);
    int GetAudioEnhancementLevel() const { return m_iAudioEnhancementLevel; }
    void WriteLog(const std::string& text);

    std::vector<Device> m_vecMicrophones;
    std::vector<Device> m_vecSpeakers;

private:
    CKoRTCHelper() = default;
    IKoMsgListener* m_pListener = nullptr;
    int m_iAudioEnhancementLevel = -1;
};
