#pragma once

// The system's sound devices through SDL2 (PulseAudio, PipeWire or ALSA
// underneath, as SDL finds them): their names, and a microphone or speaker
// opened by name at 48 kHz mono, 16 bit. SDL's audio is started once per
// process and ended at its exit (SDL's drivers run threads of their own).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

union SDL_Event;

namespace kortc {

// The names SDL gives the capture (true) or output (false) devices; empty
// when SDL's audio cannot start or finds none.
std::vector<std::string> SystemSoundDevices(bool capture);

// SDL's word that a sound device came or went. `changed` runs on SDL's
// driver thread, under SDL's own locks: it should only hand the news on.
// Inactive (never called) when SDL's audio cannot start.
class SoundDeviceWatch final {
public:
    explicit SoundDeviceWatch(std::function<void()> changed);
    ~SoundDeviceWatch();
    SoundDeviceWatch(const SoundDeviceWatch&) = delete;
    SoundDeviceWatch& operator=(const SoundDeviceWatch&) = delete;

    bool Active() const { return m_active; }
    // Drops the announcements waiting in SDL's queue (called after acting on them).
    static void Forget();

private:
    static int OnEvent(void* self, ::SDL_Event* event);
    std::function<void()> m_changed;
    bool m_active = false;
};

// One SDL device, queue-driven (no callback): captured sound is taken out
// 20 ms at a time, played sound is put in. Each queue is held to 200 ms: a
// loop that falls behind loses old sound, a device that plays slower than
// the loop loses a frame now and then, rather than adding delay. Sound
// that stays queued beyond the start's level for a whole second goes too.
class SystemSoundDevice final {
public:
    SystemSoundDevice() = default;
    ~SystemSoundDevice() { Close(); }
    SystemSoundDevice(const SystemSoundDevice&) = delete;
    SystemSoundDevice& operator=(const SystemSoundDevice&) = delete;

    // False, with SDL's reason, when the device cannot be opened.
    bool Open(const std::string& name, bool capture, std::string* error);
    // Capture: the next `count` samples, silence for what has not come yet.
    void Read(int16_t* out, size_t count);
    // Output: false when the device no longer takes sound.
    bool Write(const int16_t* samples, size_t count);
    void Close();
    bool IsOpen() const { return m_device != 0; }

    // Capture: when (steady clock, µs) the last sample of what Read gave
    // last was captured: the sound still queued behind it came in since.
    // -1 when Read gave silence. The device's own buffer is not in SDL's
    // figures and is left out.
    int64_t ReadEndUs() const { return m_readEndUs; }
    // Output: how long sound written now waits before it plays (the sound
    // queued ahead of it and the fragment SDL's thread took last); 0 for a
    // microphone or a closed device.
    int64_t AheadUs() const;

private:
    // The least a queue held over a second of frames; once a second, the
    // whole frames of it over `target` (0 when none stood).
    struct StandingQueue {
        size_t least = SIZE_MAX;
        int frames = 0;
        size_t Note(size_t bytes, size_t target);
    };
    uint32_t m_device = 0;
    bool m_capture = false, m_running = false;
    int64_t m_readEndUs = -1;
    StandingQueue m_standing;
    size_t m_trimBytes = 0; // a speaker's frames still to leave out
    size_t m_fragmentBytes = 0; // what SDL's thread moves at a time
};

} // namespace kortc
