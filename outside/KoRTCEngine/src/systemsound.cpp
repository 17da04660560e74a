#include "systemsound.h"

#include "sounddevices.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>

namespace kortc {

namespace {
constexpr size_t kMaxQueuedBytes = kSoundRate / 5 * sizeof(int16_t); // 200 ms
constexpr size_t kStartBytes = 3 * kSoundFrame * sizeof(int16_t);      // 60 ms
constexpr size_t kPlayStartBytes = 5 * kSoundFrame * sizeof(int16_t);  // 100 ms

constexpr size_t kFrameBytes = kSoundFrame * sizeof(int16_t);
constexpr int kStandingFrames = 50; // a second

int64_t BytesUs(size_t bytes)
{
    return int64_t(bytes / sizeof(int16_t)) * 1000000 / kSoundRate;
}

bool StartSdlAudio(std::string* error)
{
    static std::once_flag once;
    static bool started = false;
    static std::string why;
    std::call_once(once, [] {
        // The host keeps its own signal handling.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Events first: the drivers announce devices coming and going only
        // while SDL's event queue runs.
        SDL_InitSubSystem(SDL_INIT_EVENTS);
        started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!started)
            why = SDL_GetError();
        else
            // SDL's drivers run threads of their own (ALSA's watches for
            // devices coming and going): they end before the process's
            // libraries are torn down, not during.
            std::atexit([] {
                SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
                // Nobody else in the process uses SDL: all of it goes
                // (its D-Bus connection and this thread's own state too).
                if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
                    SDL_Quit();
                    SDL_TLSCleanup();
                }
            });
    });
    if (!started && error)
        *error = "no sound system: " + why;
    return started;
}
} // namespace

std::vector<std::string> SystemSoundDevices(bool capture)
{
    std::vector<std::string> names;
    if (!StartSdlAudio(nullptr))
        return names;
    const int count = SDL_GetNumAudioDevices(capture ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, capture ? 1 : 0);
        if (name && *name)
            names.emplace_back(name);
    }
    return names;
}

SoundDeviceWatch::SoundDeviceWatch(std::function<void()> changed) : m_changed(std::move(changed))
{
    if (!StartSdlAudio(nullptr) || SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return;
    // What SDL queued so far (the devices found at its start) is old news.
    SDL_FlushEvents(SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED);
    SDL_AddEventWatch(&SoundDeviceWatch::OnEvent, this);
    m_active = true;
}

SoundDeviceWatch::~SoundDeviceWatch()
{
    // Once this returns SDL runs no more calls of ours.
    if (m_active)
        SDL_DelEventWatch(&SoundDeviceWatch::OnEvent, this);
}

int SoundDeviceWatch::OnEvent(void* self, SDL_Event* event)
{
    if (event->type == SDL_AUDIODEVICEADDED || event->type == SDL_AUDIODEVICEREMOVED)
        static_cast<SoundDeviceWatch*>(self)->m_changed();
    return 0;
}

void SoundDeviceWatch::Forget()
{
    // Nobody reads SDL's queue: what the watch has seen is dropped from it.
    SDL_FlushEvents(SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED);
}

bool SystemSoundDevice::Open(const std::string& name, bool capture, std::string* error)
{
    Close();
    if (!StartSdlAudio(error))
        return false;
    SDL_AudioSpec want{}, have{};
    want.freq = kSoundRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = uint16_t(kSoundFrame);
    // SDL converts from whatever the device runs at.
    m_device = SDL_OpenAudioDevice(name.c_str(), capture ? 1 : 0, &want, &have, 0);
    if (m_device == 0) {
        if (error)
            *error = std::string(capture ? "microphone " : "speaker ") + name + " not opened: " + SDL_GetError();
        return false;
    }
    m_capture = capture;
    m_fragmentBytes = size_t(have.samples) * sizeof(int16_t);
    // A speaker starts once it holds a few frames (Write); a microphone
    // records at once and is read once it holds a few (Read).
    m_running = false;
    SDL_PauseAudioDevice(m_device, capture ? 0 : 1);
    return true;
}

size_t SystemSoundDevice::StandingQueue::Note(size_t bytes, size_t target)
{
    least = std::min(least, bytes);
    if (++frames < kStandingFrames)
        return 0;
    const size_t excess = least > target ? (least - target) / kFrameBytes * kFrameBytes : 0;
    *this = StandingQueue{};
    return excess;
}

void SystemSoundDevice::Read(int16_t* out, size_t count)
{
    size_t got = 0;
    m_readEndUs = -1;
    if (m_device != 0 && m_capture) {
        // Sound older than the queue's bound is dropped: what is read is recent.
        const size_t queued = SDL_GetQueuedAudioSize(m_device);
        if (queued > kMaxQueuedBytes) {
            std::vector<uint8_t> stale(queued - kMaxQueuedBytes);
            SDL_DequeueAudio(m_device, stale.data(), uint32_t(stale.size()));
        }
        // Whole frames only, from a queue that first fills to a few frames:
        // a device thread that comes late then costs nothing, where taking
        // what happens to be there would leave gaps in the middle.
        const size_t have = SDL_GetQueuedAudioSize(m_device), want = count * sizeof(int16_t);
        m_running = have >= (m_running ? want : kStartBytes);
        if (m_running) {
            got = SDL_DequeueAudio(m_device, out, uint32_t(want)) / sizeof(int16_t);
            // The queue hands out its oldest sound: what is left came after.
            const int64_t nowUs =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            const size_t behind = SDL_GetQueuedAudioSize(m_device);
            m_readEndUs = nowUs - BytesUs(behind);
            // Sound that stayed queued a whole second (a device that
            // started in a burst) is delay, not cover for a late loop.
            if (const size_t excess = m_standing.Note(behind, kStartBytes); excess > 0) {
                std::vector<uint8_t> stale(excess);
                SDL_DequeueAudio(m_device, stale.data(), uint32_t(stale.size()));
            }
        }
    }
    std::fill(out + got, out + count, int16_t(0));
}

bool SystemSoundDevice::Write(const int16_t* samples, size_t count)
{
    if (m_device == 0 || m_capture || SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED)
        return false;
    // What stayed queued a whole second (a device that began playing late,
    // as some take a second or two) would be delay for the rest of the
    // call: frames are left out until it is gone.
    const size_t queued = SDL_GetQueuedAudioSize(m_device);
    if (m_running)
        if (const size_t excess = m_standing.Note(queued, kPlayStartBytes); excess > 0)
            m_trimBytes = excess;
    if (queued > kMaxQueuedBytes)
        return true; // the device runs slower than the loop: this frame is left out
    if (m_trimBytes >= kFrameBytes) {
        m_trimBytes -= kFrameBytes;
        return true;
    }
    if (SDL_QueueAudio(m_device, samples, uint32_t(count * sizeof(int16_t))) != 0)
        return false;
    // The first frames wait until the queue can ride out a late loop.
    if (!m_running && SDL_GetQueuedAudioSize(m_device) >= kPlayStartBytes) {
        SDL_PauseAudioDevice(m_device, 0);
        m_running = true;
    }
    return true;
}

int64_t SystemSoundDevice::AheadUs() const
{
    // SDL's device thread takes a fragment at a time from the queue and the
    // device plays it after the one it holds: a fragment more.
    return m_device != 0 && !m_capture ? BytesUs(SDL_GetQueuedAudioSize(m_device) + m_fragmentBytes) : 0;
}

void SystemSoundDevice::Close()
{
    if (m_device != 0)
        SDL_CloseAudioDevice(m_device);
    m_device = 0;
    m_readEndUs = -1;
    m_standing = StandingQueue{};
    m_trimBytes = 0;
}

} // namespace kortc
