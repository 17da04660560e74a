/*
 * Watches audio endpoints on behalf of a window, and holds a player's render task with its last
 * reported status. The event center makes a device enumerator on first use and registers one
 * notification client, which turns an endpoint state change into a posted window message.
 * Separately, the render thread object gives a shared parameter block to the thread pool; a status
 * written into that block is taken out by a throttled poll. Each half ends its own registration or
 * task in its destructor.
 */
#include "player/audiorender.h"

#include <Common/log.h>
#include <Common/tickcount.h>

#include <string>

namespace {
// Keeps the low 32 bits of the handle, which suits the log format but not a way back to the
// window.
unsigned HandleValue(HWND hwnd) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)); }
} // namespace

HRESULT CDeviceNotification::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMMNotificationClient)) {
        *ppv = static_cast<IMMNotificationClient*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG_REF CDeviceNotification::AddRef() { return static_cast<ULONG_REF>(++_refs); }

ULONG_REF CDeviceNotification::Release()
{
    // The new count is held in a local because the object, _refs included, may be gone after the
    // delete.
    const int32_t left = --_refs;
    if (left == 0)
        delete this;
    return static_cast<ULONG_REF>(left);
}

HRESULT CDeviceNotification::OnDeviceStateChanged(LPCWSTR, DWORD)
{
    Util::Log::Info(L"CDeviceNotification", L"OnDeviceStateChanged, _hwnd: 0x%x", HandleValue(_hwnd));
    // Posting returns at once, so the notification callback does not wait for the window's thread.
    if (_hwnd)
        PostMessageW(_hwnd, WM_AUDIO_DEVICE_CHANGE_NOTIFY, 0, 0);
    return S_OK;
}

HRESULT CDeviceNotification::OnDeviceAdded(LPCWSTR) { return S_OK; }
HRESULT CDeviceNotification::OnDeviceRemoved(LPCWSTR) { return S_OK; }
HRESULT CDeviceNotification::OnDefaultDeviceChanged(EDataFlow, ERole, LPCWSTR) { return S_OK; }
HRESULT CDeviceNotification::OnPropertyValueChanged(LPCWSTR, const void*) { return S_OK; }

CAudioRenderDeviceEventCenter::~CAudioRenderDeviceEventCenter()
{
    // Clear needs the enumerator to unregister the client, so the enumerator is dropped second.
    Clear();
    _enumerator.reset();
}

HRESULT CAudioRenderDeviceEventCenter::RegisterDevice()
{
    Util::Log::Info(L"CAudioRenderDeviceEventCenter", L"RegisterDevice, _hwnd: 0x%x", HandleValue(_hwnd));
    if (!_hwnd || !IsWindow(_hwnd))
        return E_UNEXPECTED;
    if (!_enumerator) {
        HRESULT hr = MMCreateDeviceEnumerator(&_enumerator);
        if (FAILED(hr))
            return hr;
    }
    // Repeated calls end here, which lets ExistDefaultAudioRenderDevice call this method each time
    // without registering twice.
    if (_client)
        return S_OK;
    _client = new CDeviceNotification(_hwnd);
    HRESULT hr = _enumerator->RegisterEndpointNotificationCallback(_client);
    if (FAILED(hr)) {
        Util::Log::Error(L"CAudioRenderDeviceEventCenter", L"RegisterDevice, result: 0x%x", static_cast<unsigned>(hr));
        // Gives up the reference the client was born with; the null pointer lets a later call try
        // the registration again.
        _client->Release();
        _client = nullptr;
    }
    return hr;
}

HRESULT CAudioRenderDeviceEventCenter::ExistDefaultAudioRenderDevice(int& exists)
{
    // Cleared first, so each early return below leaves 0 behind.
    exists = 0;
    HRESULT hr = RegisterDevice();
    if (FAILED(hr))
        return hr;
    if (!_enumerator)
        return E_UNEXPECTED;
    platform::com::ComPtr<IMMDevice> device;
    hr = _enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device);
    if (FAILED(hr)) {
        Util::Log::Info(L"CAudioRenderDeviceEventCenter",
                        L"ExistDefaultAudioRenderDevice GetDefaultAudioEndpoint, result: 0x%x", static_cast<unsigned>(hr));
        return hr;
    }
    LPWSTR id = nullptr;
    hr = device->GetId(&id);
    if (FAILED(hr)) {
        Util::Log::Info(L"CAudioRenderDeviceEventCenter", L"ExistDefaultAudioRenderDevice GetId: 0x%x",
                        static_cast<unsigned>(hr));
        return hr;
    }
    // The id is copied before its memory is freed, and a null id becomes an empty string for the
    // log.
    const std::wstring copy = id ? id : L"";
    CoTaskMemFree(id);
    Util::Log::Info(L"CAudioRenderDeviceEventCenter", L"ExistDefaultAudioRenderDevice device_id: %s", copy.c_str());
    exists = 1;
    return S_OK;
}

void CAudioRenderDeviceEventCenter::Clear()
{
    Util::Log::Info(L"CAudioRenderDeviceEventCenter", L"Clear, _hwnd: 0x%x", HandleValue(_hwnd));
    if (_client) {
        // Unregister comes before Release, so the enumerator is not left calling a client whose
        // last reference is gone.
        if (_enumerator)
            _enumerator->UnregisterEndpointNotificationCallback(_client);
        _client->Release();
        _client = nullptr;
    }
}

int CAudioRenderThreadParam::TakeStatus(int& works)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // A negative status means none is waiting. After SetStatus(1) the first call returns 1 with
    // works set to 1 and puts -1 back; the second returns 0 and leaves works untouched.
    if (_status < 0)
        return 0;
    works = _status > 0 ? 1 : 0;
    _status = -1;
    return 1;
}

void CAudioRenderThreadParam::SetStatus(int8_t status)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _status = status;
}

CAudioRenderThread::CAudioRenderThread() { ThreadPoolV4::SetManagedClsAttri(L"AudioRender", 3, 0); }

CAudioRenderThread::~CAudioRenderThread()
{
    ExitRenderThread();
    _param.reset();
}

HRESULT CAudioRenderThread::Start(std::shared_ptr<audio_frame_pool_t> pool)
{
    // Ends an earlier task first, since AddManagedTask is about to receive _thread_id again.
    ExitRenderThread();
    _param = std::make_shared<CAudioRenderThreadParam>(std::move(pool));
    // The task only keeps the payload alive; nothing renders the pool yet.
    auto code = ThreadPoolV4::AddManagedTask(L"AudioRender", L"", _param,
                                             [](const uint64_t&, const ThreadPoolV4::task_data_ptr&) {}, _thread_id);
    if (code != ThreadPoolV4::TaskErrorSuccess) {
        Util::Log::Error(L"CMediaPlayerImpl", L"DoCheckTask Failed: 0x%x", static_cast<unsigned>(code));
        return E_FAIL;
    }
    return S_OK;
}

void CAudioRenderThread::ExitRenderThread()
{
    Util::Log::Info(L"CAudioRenderThread", L"ExitRenderThread, _thread_id: %llu",
                    static_cast<unsigned long long>(_thread_id));
    if (_thread_id) {
        const uint64_t id = _thread_id;
        // Zeroed before the delete, so a further call, such as the one from the destructor, finds
        // no task to remove.
        _thread_id = 0;
        ThreadPoolV4::DelManagedTask(id, {}, ThreadPoolV4::DelTaskForceAndWait);
    }
}

int CAudioRenderThread::CheckAudioStatus(int& works)
{
    const uint64_t now = Util::Tick::GetTickCount64();
    // After a poll at tick 5000, a call at 6999 returns 0 and one at 7000 goes through. The tick
    // is stored even when no status waits, so one that arrives just afterwards is seen up to two
    // seconds later.
    if (now - _last_poll < 2000)
        return 0;
    _last_poll = now;
    if (!_param)
        return 0;
    return _param->TakeStatus(works);
}
