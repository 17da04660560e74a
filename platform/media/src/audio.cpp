// Sound output over SDL2, the list of audio outputs with its change
// notifications, and the registry of video sinks.

#include "objects.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <thread>

namespace platform::media {

namespace {
// Declared early because EnsureSdlAudio registers it, while its body needs the device list defined
// further down.
void QuitSdlAtExit();
} // namespace

bool EnsureSdlAudio()
{
    static std::once_flag once;
    static bool ok = false;
    // The first result is kept for the process: after a failure, later calls return false without
    // trying again. The exit handler is registered only on success.
    std::call_once(once, [] {
        ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (ok)
            std::atexit(&QuitSdlAtExit);
    });
    return ok;
}

bool InitPlayerSdl(std::string* error)
{
    // Set before SDL's audio starts, so that devices opened later see it. A value already in the
    // environment is kept, even an empty one.
    if (!SDL_getenv("SDL_AUDIO_ALSA_SET_BUFFER_SIZE"))
        SDL_setenv("SDL_AUDIO_ALSA_SET_BUFFER_SIZE", "1", 1);
    const bool ok = SDL_Init(SDL_INIT_AUDIO) == 0;
    // SDL keeps its error text per thread, so it is copied out before the cleanup below drops this
    // thread's data. On success the caller's string is left untouched.
    if (!ok && error)
        *error = SDL_GetError();
    SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
    SDL_EventState(SDL_USEREVENT, SDL_IGNORE);
    // The calling thread (a board thread) makes no other SDL call: its SDL
    // thread data would outlive it otherwise.
    SDL_TLSCleanup();
    return ok;
}

namespace {

// Guards g_sinks only; the free-running flag is atomic and needs no lock.
std::mutex g_mutex;
std::map<HWND, std::shared_ptr<VideoSink>> g_sinks;
std::atomic<bool> g_freeRunning{false};

// Turns each byte into one wchar_t without decoding; null gives an empty string. The unsigned cast
// keeps bytes from 0x80 up from becoming negative where char is signed.
std::wstring Widen(const char* text)
{
    std::wstring out;
    for (const char* p = text; p && *p; ++p)
        out.push_back(static_cast<unsigned char>(*p));
    return out;
}

// SDL2's outputs; its add/remove events are read by a small watcher thread.
class SdlDeviceList final : public AudioDeviceList {
public:
    ~SdlDeviceList() override
    {
        // The watcher thread uses this object, so it must end before the members go. The join can
        // take a full 100 ms sleep, plus any callback in progress.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::vector<std::wstring> OutputDevices() override
    {
        std::vector<std::wstring> out;
        if (!EnsureSdlAudio())
            return out;
        const int n = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < n; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, 0);
            out.push_back(Widen(name ? name : "default"));
        }
        // Drivers that list nothing (disk, dummy) still play on their default.
        if (n <= 0 && SDL_GetCurrentAudioDriver())
            out.push_back(Widen(SDL_GetCurrentAudioDriver()));
        return out;
    }
    // Only the first successful call starts a thread; a later callback is ignored.
    void Watch(std::function<void(const std::wstring&, DWORD)> changed) override
    {
        if (m_thread.joinable() || !EnsureSdlAudio())
            return;
        m_thread = std::thread([this, changed] {
            while (!m_stop) {
                // SDL_PeepEvents does not gather events itself, so they are pumped first. The type
                // range leaves all other events in the queue.
                SDL_PumpEvents();
                SDL_Event ev;
                while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED) > 0) {
                    if (ev.adevice.iscapture)
                        continue;
                    const bool added = ev.type == SDL_AUDIODEVICEADDED;
                    // The id is built from SDL's number, such as "sdl:2"; it is not one of the
                    // names OutputDevices returns.
                    changed(L"sdl:" + std::to_wstring(ev.adevice.which),
                            added ? DEVICE_STATE_ACTIVE : DEVICE_STATE_NOTPRESENT);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            detail::LeaveSdlThread();
        });
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The list in use and the clients of every enumerator.
struct Devices {
    std::mutex m;
    std::shared_ptr<AudioDeviceList> list;
    std::vector<IMMNotificationClient*> clients; // each holds a reference
    bool watching = false;

    // Creates SDL's list on first use and hooks up each list once. Watch runs with m held, so a
    // list must not report a change from inside Watch: Notify would wait for the same lock.
    std::shared_ptr<AudioDeviceList> Current()
    {
        std::lock_guard<std::mutex> lock(m);
        if (!list)
            list = std::make_shared<SdlDeviceList>();
        if (!watching) {
            watching = true;
            list->Watch([this](const std::wstring& id, DWORD state) { Notify(id, state); });
        }
        return list;
    }
    void Notify(const std::wstring& id, DWORD state)
    {
        // Clients are copied under the lock and called after it is released, so a callback may
        // register or unregister without deadlock. One unregistered after the copy can still
        // receive this change.
        std::vector<platform::com::ComPtr<IMMNotificationClient>> copy;
        {
            std::lock_guard<std::mutex> lock(m);
            for (auto* c : clients)
                copy.emplace_back(c);
        }
        for (auto& c : copy)
            c->OnDeviceStateChanged(id.c_str(), state);
    }
};
Devices& TheDevices()
{
    static Devices* d = new Devices(); // lives to the end: watcher threads may still call
    return *d;
}

// SDL keeps its state for the process: the device watcher stops first, then
// SDL lets go of everything.
void QuitSdlAtExit()
{
    // Swapped out under the lock but destroyed after it: the destructor joins the watcher, which
    // may itself be waiting for d.m in Notify.
    std::shared_ptr<AudioDeviceList> list;
    {
        auto& d = TheDevices();
        std::lock_guard<std::mutex> lock(d.m);
        list.swap(d.list);
    }
    list.reset();
    SDL_Quit();
    SDL_TLSCleanup(); // the exiting thread's own SDL state
}

class Device final : public platform::com::ObjectImpl<IMMDevice> {
public:
    explicit Device(std::wstring id) : m_id(std::move(id)) {}
    HRESULT GetId(LPWSTR* id) override
    {
        if (!id)
            return E_POINTER;
        // Comes from malloc because CoTaskMemFree hands it to free. The extra element holds the
        // terminator.
        auto* copy = static_cast<wchar_t*>(std::malloc((m_id.size() + 1) * sizeof(wchar_t)));
        if (!copy)
            return E_OUTOFMEMORY;
        std::wmemcpy(copy, m_id.c_str(), m_id.size() + 1);
        *id = copy;
        return S_OK;
    }

private:
    std::wstring m_id;
};

class Enumerator final : public platform::com::ObjectImpl<IMMDeviceEnumerator> {
public:
    ~Enumerator() override
    {
        auto& d = TheDevices();
        std::lock_guard<std::mutex> lock(d.m);
        // Drops registrations the clients left behind, one shared entry for each, so the same
        // client registered through another enumerator stays. Release runs with d.m held, so a
        // client's destructor must not call back into registration.
        for (auto* c : m_mine) {
            for (auto it = d.clients.begin(); it != d.clients.end(); ++it)
                if (*it == c) {
                    d.clients.erase(it);
                    c->Release();
                    break;
                }
        }
    }
    HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole, IMMDevice** device) override
    {
        if (!device)
            return E_POINTER;
        *device = nullptr;
        if (flow != eRender)
            return E_NOTFOUND; // no capture endpoints here
        // The first listed output stands for the default endpoint; the role plays no part in the
        // choice.
        auto list = TheDevices().Current()->OutputDevices();
        if (list.empty())
            return E_NOTFOUND;
        platform::com::ComPtr<IMMDevice> dev(new Device(list.front()));
        *device = dev.detach();
        return S_OK;
    }
    HRESULT RegisterEndpointNotificationCallback(IMMNotificationClient* client) override
    {
        if (!client)
            return E_POINTER;
        auto& d = TheDevices();
        // Starts the watching if needed. It takes d.m itself, so it must come before the lock
        // below.
        d.Current();
        std::lock_guard<std::mutex> lock(d.m);
        client->AddRef();
        d.clients.push_back(client);
        // Duplicates are kept: a client registered twice is notified twice and needs two
        // unregister calls.
        m_mine.push_back(client);
        return S_OK;
    }
    HRESULT UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override
    {
        if (!client)
            return E_POINTER;
        auto& d = TheDevices();
        std::lock_guard<std::mutex> lock(d.m);
        for (auto it = m_mine.begin(); it != m_mine.end(); ++it)
            if (*it == client) {
                m_mine.erase(it);
                for (auto jt = d.clients.begin(); jt != d.clients.end(); ++jt)
                    if (*jt == client) {
                        d.clients.erase(jt);
                        break;
                    }
                client->Release();
                return S_OK;
            }
        // Reached when this enumerator does not hold the client, even if another one does.
        return E_INVALIDARG;
    }

private:
    std::vector<IMMNotificationClient*> m_mine;
};

} // namespace

void SetAudioDeviceList(std::shared_ptr<AudioDeviceList> list)
{
    auto& d = TheDevices();
    {
        std::lock_guard<std::mutex> lock(d.m);
        // After the swap the parameter owns the old list. Clearing watching makes the Current call
        // at the end hook up the new list, or create SDL's if null was given; the clients stay.
        d.list.swap(list);
        d.watching = false;
    }
    // The old list joins its watcher, which may be waiting for the lock to
    // report a change: it goes only after the lock is released.
    list.reset();
    d.Current();
}

void RegisterVideoSink(HWND window, std::shared_ptr<VideoSink> sink)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Replaces any earlier sink of the window. The old one may be destroyed under g_mutex, so a
    // sink's destructor must not call these registry functions.
    g_sinks[window] = std::move(sink);
}

void UnregisterVideoSink(HWND window)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sinks.erase(window);
}

void SetFreeRunning(bool on) { g_freeRunning = on; }

namespace detail {

// Returns a shared owner, so a sink in use outlives its unregistering; UnregisterVideoSink does
// not wait for a frame being presented.
std::shared_ptr<VideoSink> FindVideoSink(HWND window)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_sinks.find(window);
    return it == g_sinks.end() ? nullptr : it->second;
}

bool IsFreeRunning() { return g_freeRunning; }

void LeaveSdlThread() { SDL_TLSCleanup(); }

AudioOut::~AudioOut() { Close(); }

bool AudioOut::Open()
{
    Close();
    if (!EnsureSdlAudio() || TheDevices().Current()->OutputDevices().empty())
        return false;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &AudioOut::Pull;
    want.userdata = this;
    // Opens the default output. With no allowed changes SDL converts to the hardware's format
    // itself, so Pull can rely on 16-bit samples. A new device starts paused and is silent until
    // SetPaused(false).
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0)
        return false;
    m_rate = have.freq;
    m_channels = have.channels;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Levels return to full on every Open, so volumes have to be set afterwards.
    m_volumes.assign(static_cast<size_t>(m_channels), 1.0f);
    return true;
}

void AudioOut::Close()
{
    // Must run without m_mutex: a running Pull needs that lock to finish, and closing waits for
    // it.
    if (m_device)
        SDL_CloseAudioDevice(m_device); // waits for a running callback
    m_device = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_samples.clear();
}

void AudioOut::Pull(void* self, uint8_t* stream, int len)
{
    auto* out = static_cast<AudioOut*>(self);
    auto* dst = reinterpret_cast<int16_t*>(stream);
    // len counts bytes: a 1024-frame stereo buffer is 4096 bytes, hence 2048 samples.
    const size_t want = static_cast<size_t>(len) / sizeof(int16_t);
    std::lock_guard<std::mutex> lock(out->m_mutex);
    const size_t channels = std::max<size_t>(1, static_cast<size_t>(out->m_channels));
    size_t i = 0;
    for (; i < want && !out->m_samples.empty(); ++i) {
        // Samples are interleaved, so i % channels picks the channel. This holds because Queue
        // adds whole frames, keeping the front of the queue on channel 0.
        const float v = out->m_volumes.empty() ? 1.0f : out->m_volumes[i % channels];
        dst[i] = static_cast<int16_t>(std::lround(out->m_samples.front() * v));
        out->m_samples.pop_front();
    }
    for (; i < want; ++i)
        dst[i] = 0; // ran dry: silence
}

void AudioOut::Queue(const int16_t* samples, size_t frames)
{
    if (!m_device)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // frames counts samples per channel: 1024 stereo frames append 2048 values. Nothing limits the
    // queue here; QueuedSeconds tells a caller how far ahead it is.
    m_samples.insert(m_samples.end(), samples, samples + frames * static_cast<size_t>(m_channels));
}

void AudioOut::SetVolumes(const std::vector<float>& volumes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Needs one level per channel, or none for full volume. Levels from 0 to 1 keep the scaled
    // sample within 16 bits.
    m_volumes = volumes;
}

void AudioOut::SetPaused(bool paused)
{
    if (m_device)
        SDL_PauseAudioDevice(m_device, paused ? 1 : 0);
}

void AudioOut::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The device stays open, so Pull gives silence until more is queued.
    m_samples.clear();
}

double AudioOut::QueuedSeconds()
{
    if (!m_device || m_rate <= 0 || m_channels <= 0)
        return 0.0;
    std::lock_guard<std::mutex> lock(m_mutex);
    // 96000 stereo samples at 48000 Hz give 1.0 second. Samples already handed to SDL are not
    // counted.
    return static_cast<double>(m_samples.size()) / (m_rate * m_channels);
}

} // namespace detail
} // namespace platform::media

HRESULT MMCreateDeviceEnumerator(IMMDeviceEnumerator** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    platform::com::ComPtr<IMMDeviceEnumerator> e(new platform::media::Enumerator());
    *enumerator = e.detach();
    return S_OK;
}

void CoTaskMemFree(void* p) { std::free(p); }
