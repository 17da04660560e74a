#pragma once
// Audio output helpers of the media players: the default-output watch that
// tells a window when an endpoint changes, and the render task holder whose
// status the player's host worker polls.

#include <Common/framepool.h>
#include <Common/threadpool.h>
#include <platform/media.h>
#include <platform/msgbus.h>

#include <atomic>
#include <memory>
#include <mutex>

constexpr UINT WM_AUDIO_DEVICE_CHANGE_NOTIFY = WM_APP + 0xF; // 0x800F

class CDeviceNotification final : public IMMNotificationClient {
public:
    explicit CDeviceNotification(HWND hwnd) : _hwnd(hwnd) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG_REF AddRef() override;
    ULONG_REF Release() override;
    HRESULT OnDeviceStateChanged(LPCWSTR deviceId, DWORD newState) override;
    HRESULT OnDeviceAdded(LPCWSTR deviceId) override;
    HRESULT OnDeviceRemoved(LPCWSTR deviceId) override;
    HRESULT OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR defaultDeviceId) override;
    HRESULT OnPropertyValueChanged(LPCWSTR deviceId, const void* key) override;
    virtual ~CDeviceNotification() = default;

private:
    std::atomic<int32_t> _refs{1};
    HWND _hwnd;
};

class CAudioRenderDeviceEventCenter {
public:
    explicit CAudioRenderDeviceEventCenter(HWND hwnd) : _hwnd(hwnd) {}
    virtual ~CAudioRenderDeviceEventCenter();
    HRESULT ExistDefaultAudioRenderDevice(int& exists);
    HRESULT RegisterDevice();
    void Clear();

private:
    HWND _hwnd;
    platform::com::ComPtr<IMMDeviceEnumerator> _enumerator;
    CDeviceNotification* _client = nullptr; // one reference while registered
};

class CAudioRenderThreadParam : public ThreadPoolV4::task_data_base {
public:
    explicit CAudioRenderThreadParam(std::shared_ptr<audio_frame_pool_t> pool) : _pool(std::move(pool)) {}
    ~CAudioRenderThreadParam() override = default;
    // 1 with out 1 (works) or 0 (failed) when a status waited; 0 when none.
    int TakeStatus(int& works);
    // Where an audio renderer of the pool reports: 0 failed, positive works.
    void SetStatus(int8_t status);

private:
    std::shared_ptr<audio_frame_pool_t> _pool;
    std::mutex _mutex;
    int8_t _status = -1;
};

class CAudioRenderThread {
public:
    CAudioRenderThread();
    virtual ~CAudioRenderThread();
    HRESULT Start(std::shared_ptr<audio_frame_pool_t> pool);
    void ExitRenderThread();
    int CheckAudioStatus(int& works);
    uint64_t ThreadId() const { return _thread_id; }
    std::shared_ptr<CAudioRenderThreadParam> Param() const { return _param; }

private:
    uint64_t _thread_id = 0;
    std::shared_ptr<CAudioRenderThreadParam> _param;
    uint64_t _last_poll = 0;
};
