#pragma once
// The media helper made afresh over a recording engine for one test, and
// the real engine back afterwards.
#include "kortchelper_internal.h"
#include "rtcrecordingengine.h"

#include <komeetingdll/kortchelper.h>

class RecordingRtc {
public:
    RecordingRtc()
    {
        CKoRTCHelper::Release();
        RecordingEngine::Install();
        rtc = &CKoRTCHelper::GetInstance();
        rtc->rtc_engine(); // the engine comes on first need
        engine = RecordingEngine::Current();
    }
    ~RecordingRtc()
    {
        CKoRTCHelper::Release();
        komeeting_test::SetRtcEngineSource({}, {});
    }
    RecordingRtc(const RecordingRtc&) = delete;
    RecordingRtc& operator=(const RecordingRtc&) = delete;

    CKoRTCHelper* rtc = nullptr;
    RecordingEngine* engine = nullptr;
};
