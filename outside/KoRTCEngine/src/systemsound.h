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
// the loop loses a frame now and then, rather than adding delay.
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

private:
    uint32_t m_device = 0;
    bool m_capture = false, m_running = false;
};

} // namespace kortc
