#pragma once

// The steps of one 20 ms sound frame, each with one job: the speaker, the
// members' mix, the capture (microphone, the room's echo of the speaker,
// the computer's sound), the 3A processing, the recording's copy and the
// encoder. The sound loop (src/callsound.cpp) reads the engine's wishes
// once per frame and calls them in turn.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audiocodec.h"
#include "devicetable.h"
#include "jitterbuffer.h"
#include "sharesound.h"
#include "sounderror.h"
#include "sounddevices.h"
#include "systemsound.h"

// Voxtri's instance (its header stays with the code that loads it).
struct EngineState;

namespace kortc {

struct VoxtriApi;

// The engine's state as one frame needs it, read once at the frame's start.
struct SoundWish {
    bool capturing = false, recording = false, shareSound = false;
    int volume = 100, micLevel = 0;
    bool haveMic = false, haveSpeaker = false;
    DeviceEntry mic, speaker;
    std::vector<std::string> micIds, speakerIds; // the devices listed now
    bool aec = true, agc = true, ns = true, aiNs = true;
    int enhancement = 2;
    std::vector<std::string> listening; // members whose sound plays
};

// The listened members' frames for one 20 ms, out of their buffers.
struct SoundFrames {
    std::vector<std::pair<std::string, AudioJitterBuffer::Frame>> list;
};

// The chosen speaker, opened when the choice changes and written every frame.
class SpeakerStep {
public:
    explicit SpeakerStep(const SoundErrorCodes& codes) : m_codes(codes) {}
    void Follow(const SoundWish& wish, const SoundError& error);
    // The mix at the wished volume to the speaker; `played` is what the room
    // hears (silence without a speaker that plays).
    void Play(const SoundWish& wish, const int32_t* mix, int16_t* played, const SoundError& error);
    // How long what Play writes now waits before it is heard (a system
    // speaker's queue; 0 for a file, written as it is due).
    int64_t AheadUs() const { return m_system.IsOpen() ? m_system.AheadUs() : 0; }

private:
    SoundErrorCodes m_codes;
    PlaybackFile m_file;
    SystemSoundDevice m_system;
    std::string m_tried;
};

// The members' sound: each one's frame decoded, rebuilt or concealed, and
// summed. A member whose decoder cannot open is reported once and left out.
class MixStep {
public:
    explicit MixStep(const SoundErrorCodes& codes) : m_codes(codes) {}
    void Mix(const std::vector<std::string>& listening, const SoundFrames& frames, int32_t* mix, const SoundError& error);

private:
    struct Member {
        AudioDecoder decoder;
        bool opened = false, failed = false;
    };
    SoundErrorCodes m_codes;
    std::map<std::string, Member> m_members;
    std::vector<int16_t> m_pcm;
};

// What this end captures: the microphone (with what it hears of the
// speaker) and, during a share that carries it, the computer's sound.
class CaptureStep {
public:
    explicit CaptureStep(const SoundErrorCodes& codes) : m_codes(codes), m_computer(kSoundFrame) {}
    // What the speaker played, which the microphone hears through the room.
    void Heard(const SoundWish& wish, const int16_t* played);
    // Opens and closes the devices as wished; false when nothing is
    // captured this frame (the microphone off and no computer's sound).
    bool Follow(const SoundWish& wish, const SoundError& error);
    void ReadMicrophone(bool capturing, int16_t* near);
    // When the last sample of the microphone's frame was captured, where
    // the device knows it (MicSource::ReadEndUs); -1 otherwise.
    int64_t MicEndUs() const { return m_micEndUs; }
    // The computer's sound added in (before the canceller: what this end
    // plays of the members is in it too, and comes out with the echo).
    void AddComputer(int16_t* near);

private:
    SoundErrorCodes m_codes;
    MicSource m_mic;
    std::optional<std::string> m_micTried; // the device last tried (empty: none there), so a failure is reported once
    EchoPath m_echo;
    ShareSound m_shareSound;
    bool m_shareSoundTried = false; // a failure is reported once per wish
    std::vector<int16_t> m_computer;
    int64_t m_micEndUs = -1;
};

// Voxtri's echo canceller, gain control and noise suppression, set up at
// 48 kHz on the first frame, the wished switches applied as they change.
class ProcessStep {
public:
    ProcessStep() : m_out(kSoundFrame) {}
    ~ProcessStep();
    ProcessStep(const ProcessStep&) = delete;
    ProcessStep& operator=(const ProcessStep&) = delete;
    // The frame to send: processed, or `near` itself when the processing
    // is not there (`log` hears why, each frame).
    const int16_t* Run(const SoundWish& wish, const int16_t* near, const int16_t* played,
                       const std::function<void(const std::string&)>& log);
    // How far the frame the last Run gave lies behind the microphone frame
    // it came with: the processing's own delay (its output is a frame
    // behind its analysis, its full band on a history, its rates changed
    // both ways), 0 when the microphone went unprocessed.
    int64_t DelayUs() const { return m_processed ? kDelaySamples * 1000000 / kSoundRate : 0; }
    static constexpr int64_t kDelaySamples = 2625; // at 48 kHz, whichever switches are on

private:
    bool Ready(std::string& error);
    void Apply(const SoundWish& wish);
    const VoxtriApi* m_api = nullptr;
    EngineState* m_handle = nullptr;
    bool m_failed = false, m_applied = false, m_processed = false;
    int m_key = 0;
    std::vector<int16_t> m_out;
};

// The sent sound at the recording's rate, to `keep` while a recording runs.
class RecordStep {
public:
    using Keep = std::function<void(int64_t captureUs, const int16_t* samples, size_t count)>;
    void Run(bool recording, int64_t captureUs, const int16_t* send, const Keep& keep);

private:
    Decimator m_narrow;
    std::vector<int16_t> m_out;
};

// Opus at the call's rate; an encoder that cannot open or fails is reported
// once and encodes nothing more.
class EncodeStep {
public:
    EncodeStep(int bitsPerSecond, int errorCode) : m_bits(bitsPerSecond), m_code(errorCode) {}
    bool Encode(const int16_t* send, std::vector<uint8_t>& packet, const SoundError& error);
    // How far the packet's sound lies behind the frame encoded (AudioEncoder::DelayUs).
    int64_t DelayUs() const { return m_encoder.DelayUs(); }

private:
    const int m_bits, m_code;
    AudioEncoder m_encoder;
    bool m_open = false, m_failed = false;
};

} // namespace kortc
