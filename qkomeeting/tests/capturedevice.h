#pragma once
// The engine's capture device as the client drives it, for the capture
// settings' and the room's tests: each call kept as text, the start
// answered as told; and a device-change message (2082) held by its payload
// as the listener hands it over.
#include <komeetingdll/komsgids.h>
#include <komeetingdll/komsgpayload.h>
#include <komeetingdll/kortchelper.h>

#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include <cstdint>
#include <string>
#include <vector>

class RecordingCaptureDevice final : public IKoCloudRTCVCDDevice {
public:
    bool SetEventCallback(IKoCloudRTCVCDEventCallback*) override { return true; }
    const char* GetCaptureDevice() override { return id.c_str(); }
    bool SetCaptureDevice(const char* deviceId, const char*) override
    {
        id = deviceId;
        calls.push_back("SetCaptureDevice(" + id + ")");
        return true;
    }
    bool EnablePreview(bool on, int) override
    {
        calls.push_back(on ? "EnablePreview(1)" : "EnablePreview(0)");
        return true;
    }
    bool IsPreviewEnabled() override { return false; }
    bool IsCapturing() override { return capturing; }
    bool EnableShare(bool on) override
    {
        calls.push_back(on ? "EnableShare(1)" : "EnableShare(0)");
        return true;
    }
    bool IsShareEnabled() override { return false; }
    bool StartCapture() override
    {
        calls.push_back("StartCapture");
        capturing = starts;
        return starts;
    }
    bool StopCapture() override
    {
        calls.push_back("StopCapture");
        const bool was = capturing;
        capturing = false;
        return was;
    }

    bool starts = true; // what StartCapture answers
    bool capturing = false;
    std::string id;
    std::vector<std::string> calls;
};

inline KoMsgPayload DeviceChangePayload(const std::string& id, int type, int state)
{
    auto* record = new RTCDeviceChangeRecord;
    record->strDeviceId = id;
    record->iDeviceType = type;
    record->iDeviceState = state;
    return KoMsgPayload::Adopt(WM_DEVICE_CHANGE, reinterpret_cast<uintptr_t>(record), 0);
}
