// Sound between the members of a room. Every 20 ms the sound loop takes one
// frame of each member the user listens to out of its jitter buffer,
// decodes it (or conceals a missing one), mixes them at the playout volume
// to the speaker, and takes one frame from the microphone, which hears the
// speaker through the device's echo path; the captured-audio callback gets
// the microphone at 16 kHz, Voxtri removes echo and noise with the mix as
// its far end, and the result goes out as Opus packets to the room.

#include "engine.h"

#include "KoRTCRoad/janusroad.h"
#include "audiocodec.h"
#include "jitterbuffer.h"
#include "mediakind.h"
#include "sharesound.h"
#include "sounddevices.h"
#include "systemsound.h"

#include "voxtrilib.h"
#include <localcloud/cloudhttp.h>

#include <algorithm>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <chrono>
#include <optional>

namespace kortc {

static_assert(kSoundFrame == size_t(kAudioFrame) && kSoundRate == kAudioRate, "one frame size for devices and codec");

namespace {
int64_t SteadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool Listed(const std::vector<std::string>& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Voxtri's one instance, set up at 48 kHz while the loop runs, with the
// engine's switches applied when they change.
class Processing final {
public:
    ~Processing()
    {
        if (m_handle)
            m_api->release(m_handle);
    }
    bool Ready(std::string& error)
    {
        if (m_handle)
            return true;
        if (m_failed)
            return false;
        m_failed = true; // until it is set up
        m_api = LoadVoxtri(&error);
        if (!m_api)
            return false;
        if (m_api->init(&m_handle, kSoundRate) != 0) {
            m_handle = nullptr;
            error = "the 3A processing could not be set up";
            return false;
        }
        m_failed = false;
        m_applied = false;
        return true;
    }
    void Apply(bool aec, bool agc, bool ns, bool aiNs, int level)
    {
        const int key = int(aec) | int(agc) << 1 | int(ns) << 2 | int(aiNs) << 3 | level << 4;
        if (!m_handle || (m_applied && key == m_key))
            return;
        m_applied = true;
        m_key = key;
        // The enhancement level sets how deep the noise is suppressed; level 0 is none.
        static const int kNoiseDb[] = {0, 12, 20, 30, 38};
        const bool suppress = ns && level > 0;
        m_api->setEchoCancel(m_handle, aec ? 1 : 0);
        m_api->setAgc(m_handle, agc ? 1 : 0, 4.f, 1.f);
        m_api->setAns(m_handle, suppress ? 1 : 0);
        m_api->setNoiseS(m_handle, kNoiseDb[std::clamp(level, 0, 4)]);
        m_api->setAiDenoise(m_handle, suppress && aiNs && level >= 3 ? 1 : 0);
    }
    bool Run(const int16_t* nearFrame, const int16_t* farFrame, int16_t* out)
    {
        return m_handle && m_api->process(m_handle, nearFrame, farFrame, out) == 0;
    }

private:
    const VoxtriApi* m_api = nullptr;
    EngineState* m_handle = nullptr;
    bool m_failed = false, m_applied = false;
    int m_key = 0;
};
} // namespace

struct Engine::SoundIn {
    AudioJitterBuffer buffer;
    // What the buffer's capture times lack of the sender's clock (through
    // the SFU the buffer runs on the stream's own steady timestamps, the
    // pictures on the sender reports'); added to the clock pictures follow.
    int64_t clockOffsetUs = 0;
    bool started = false;
    uint32_t highest = 0; // the highest sequence number seen
    int64_t playedUs = -1; // when the sound loop last took a frame out
};

void Engine::OnSoundFrame(const std::string& user, uint32_t sequence, int64_t captureUs,
                          const std::vector<uint8_t>& payload, int64_t clockOffsetUs)
{
    // A member not listened to still sends (the SFU forwards regardless):
    // its packets are not kept, or the buffer the sound loop drops every
    // frame would fill again between two frames and, at the unmute, play
    // what was said during the mute.
    bool listened;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        auto it = m_remotes.find(user);
        listened = it != m_remotes.end() && it->second.audio && !it->second.audioMuted && !m_allAudioMuted;
    }
    if (!listened) {
        CountReceived(user, MediaKind::Audio, RoadWireBytes(payload.size(), false), 0);
        return;
    }
    uint64_t lost = 0;
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_soundMu);
        std::shared_ptr<SoundIn>& in = m_soundIn[user];
        if (!in) {
            in = std::make_shared<SoundIn>();
            first = true;
        }
        in->clockOffsetUs = clockOffsetUs;
        // Numbers skipped over are packets that never came (a late one is not counted back).
        const uint32_t ahead = sequence - in->highest;
        if (!in->started || (ahead != 0 && ahead < 0x80000000u)) {
            if (in->started)
                lost = ahead - 1;
            in->highest = sequence;
            in->started = true;
        }
        in->buffer.Put(sequence, captureUs, payload, SteadyUs());
    }
    CountReceived(user, MediaKind::Audio, RoadWireBytes(payload.size(), false), lost);
    // The member's sound reaches this end from now on: its media path is up.
    if (first)
        Report_([user](IKoCloudRTCEngineCallback* cb) { cb->OnFirstRemoteAudioFrame(user.c_str()); });
}

std::map<std::string, int64_t> Engine::SoundClocks()
{
    std::map<std::string, int64_t> clocks;
    std::lock_guard<std::mutex> lock(m_soundMu);
    const int64_t now = SteadyUs();
    for (const auto& [user, in] : m_soundIn) {
        // Only sound that plays is a clock: a muted member's buffer stands still.
        const int64_t at = in->buffer.PlayoutCaptureUs();
        if (at >= 0 && in->playedUs >= 0 && now - in->playedUs < 100000)
            clocks[user] = at + in->clockOffsetUs;
    }
    return clocks;
}

std::map<std::string, int> Engine::SoundDelays()
{
    std::map<std::string, int> delays;
    std::lock_guard<std::mutex> lock(m_soundMu);
    for (const auto& [user, in] : m_soundIn)
        delays[user] = int(in->buffer.TargetDelayUs() / 1000);
    return delays;
}

void Engine::SoundLoop()
{
    // Sound is due every 20 ms: like a sound server's threads, this one asks
    // for a higher share of the processor (nice -11) where it may; a busy
    // machine otherwise holds it up long enough for frames to go missing.
    // (Round-robin real time kept it on time, but at a load above 110 on 15
    // cores the sound it handed the WebRTC road then never reached the
    // other member.) Named for the tools that list threads.
    pthread_setname_np(pthread_self(), "kortc-sound");
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), kSoundNice);
    m_soundThreadId = std::this_thread::get_id();
    struct Member {
        AudioDecoder decoder;
        bool opened = false, failed = false;
    };
    std::map<std::string, Member> members;
    MicSource mic;
    std::optional<std::string> micTried; // the device last tried (empty: none there), so a failure is reported once
    PlaybackFile speaker;
    SystemSoundDevice systemSpeaker;
    std::string speakerTried;
    EchoPath echo;
    Decimator toCallback, toRecord;
    Processing processing;
    AudioEncoder encoder;
    bool encoderOpen = false, encoderFailed = false;
    ShareSound shareSound;
    bool shareSoundTried = false; // a failure is reported once per wish

    std::vector<int16_t> pcm, near(kSoundFrame), played(kSoundFrame), processed(kSoundFrame), narrow, recorded,
        computer(kSoundFrame);
    std::vector<int32_t> mix(kSoundFrame);
    std::vector<uint8_t> encoded;
    auto error = [this](int code, const std::string& text) {
        Log(text);
        Report_([code, text](IKoCloudRTCEngineCallback* cb) { cb->OnError(code, text.c_str()); });
    };

    // Kept across frames: not allocated again for every frame.
    std::vector<std::string> listening, micIds, speakerIds;
    DeviceEntry micEntry, speakerEntry;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        bool capturing, recording, shareSoundWanted;
        int volume, level;
        bool haveMic, haveSpeaker;
        bool aec, agc, ns, aiNs;
        int enhancement;
        IKoCloudRTCAudioFrameCallback* callback;
        {
            std::unique_lock<std::mutex> lock(m_mu);
            next += std::chrono::microseconds(AudioJitterBuffer::kFrameUs);
            if (m_frameCv.wait_until(lock, next, [this] { return !m_frames; }))
                return;
            const auto now = std::chrono::steady_clock::now();
            if (now - next > std::chrono::milliseconds(200))
                next = now; // the loop was held up: go on from now rather than rush
            LoadDevicesLocked();
            if (!m_inRoom)
                continue; // devices open once the room is entered
            capturing = m_localAudio;
            shareSoundWanted = m_shareAudio && m_sharing;
            recording = m_recording && !m_recordPaused;
            volume = m_playoutVolume;
            level = m_devices.micLevel;
            const DeviceEntry* m = ChooseDevice(m_devices.mics, m_micId, m_devices.defaultMic);
            const DeviceEntry* s = ChooseDevice(m_devices.speakers, m_speakerId, m_devices.defaultSpeaker);
            haveMic = m != nullptr;
            haveSpeaker = s != nullptr;
            auto ids = [](const std::vector<DeviceEntry>& entries, std::vector<std::string>& out) {
                out.resize(entries.size());
                for (size_t i = 0; i < entries.size(); ++i)
                    out[i].assign(entries[i].id);
            };
            ids(m_devices.mics, micIds);
            ids(m_devices.speakers, speakerIds);
            if (m)
                micEntry = *m;
            if (s)
                speakerEntry = *s;
            aec = m_aec;
            agc = m_agc;
            ns = m_ns;
            aiNs = m_aiNs;
            enhancement = m_enhancement;
            callback = m_audioCallback;
            listening.clear();
            for (const auto& [user, r] : m_remotes) {
                if (r.audio && !r.audioMuted && !m_allAudioMuted)
                    listening.push_back(user);
            }
        }
        const int64_t nowUs = SteadyUs();
        const auto frameDue = next;

        // The speaker: opened when chosen; one that left the table is reported.
        const std::string wantSpeaker = haveSpeaker ? speakerEntry.id : "";
        if (wantSpeaker != speakerTried) {
            if (!speakerTried.empty() && !Listed(speakerIds, speakerTried))
                error(kErrSpeaker, "speaker " + speakerTried + " went away");
            speaker.Close();
            systemSpeaker.Close();
            speakerTried = wantSpeaker;
            std::string why;
            if (haveSpeaker && speakerEntry.system && !systemSpeaker.Open(speakerEntry.id, false, &why))
                error(kErrSpeaker, why);
            else if (haveSpeaker && !speakerEntry.file.empty() && !speaker.Open(speakerEntry.file, kSoundRate, &why))
                error(kErrSpeaker, "speaker not opened: " + why);
        }

        // What the members say, mixed.
        std::fill(mix.begin(), mix.end(), 0);
        for (auto it = members.begin(); it != members.end();) {
            if (std::find(listening.begin(), listening.end(), it->first) == listening.end())
                it = members.erase(it);
            else
                ++it;
        }
        {
            // What a member not listened to sent is dropped: listening again
            // starts from what comes then, not from before.
            std::lock_guard<std::mutex> lock(m_soundMu);
            for (auto it = m_soundIn.begin(); it != m_soundIn.end();) {
                if (std::find(listening.begin(), listening.end(), it->first) == listening.end())
                    it = m_soundIn.erase(it);
                else
                    ++it;
            }
        }
        for (const std::string& user : listening) {
            std::shared_ptr<SoundIn> in;
            {
                std::lock_guard<std::mutex> lock(m_soundMu);
                auto it = m_soundIn.find(user);
                if (it != m_soundIn.end())
                    in = it->second;
            }
            if (!in)
                continue;
            AudioJitterBuffer::Frame f;
            {
                std::lock_guard<std::mutex> lock(m_soundMu);
                f = in->buffer.Get(nowUs);
                in->playedUs = nowUs;
            }
            if (f.kind == AudioJitterBuffer::Out::Silence)
                continue;
            Member& member = members[user];
            if (member.failed)
                continue;
            std::string why;
            if (!member.opened && !(member.opened = member.decoder.Open(&why))) {
                member.failed = true;
                error(kErrAudioDecoder, "sound of " + user + " not decoded: " + why);
                continue;
            }
            if (f.kind == AudioJitterBuffer::Out::Packet)
                member.decoder.Decode(f.payload.data(), f.payload.size(), pcm); // a damaged packet is concealed
            else if (!f.next.empty())
                member.decoder.Recover(f.next.data(), f.next.size(), pcm); // from the next packet's FEC
            else
                member.decoder.Conceal(pcm);
            if (pcm.size() == kSoundFrame)
                MixInto(mix.data(), pcm.data(), kSoundFrame);
        }
        if (haveSpeaker && (!speakerEntry.system || systemSpeaker.IsOpen())) {
            ClipScaled(mix.data(), kSoundFrame, volume, played.data());
        } else {
            std::fill(played.begin(), played.end(), int16_t(0)); // nothing is heard
        }
        if (speaker.IsOpen() && !speaker.Write(played.data(), kSoundFrame)) {
            error(kErrSpeaker, "speaker " + speakerTried + " cannot be written any more");
            speaker.Close();
        }
        if (systemSpeaker.IsOpen() && !systemSpeaker.Write(played.data(), kSoundFrame)) {
            error(kErrSpeaker, "speaker " + speakerTried + " stopped taking sound");
            systemSpeaker.Close();
        }
        echo.Configure(haveMic ? micEntry.echoDelayMs : 0, haveMic ? micEntry.echoGain : 0);
        echo.Played(played.data(), kSoundFrame);

        // The computer's own sound while a share carries it.
        if (!shareSoundWanted) {
            shareSound.Close();
            shareSoundTried = false;
        } else if (!shareSound.IsOpen() && !shareSoundTried) {
            shareSoundTried = true;
            std::string why;
            if (!shareSound.Open(&why))
                error(kErrShareAudio, why);
        }

        // The microphone, while local audio runs; the computer's sound alone
        // goes out while it is off.
        if (!capturing) {
            mic.Close();
            micTried.reset(); // the next start opens (or misses) the device again
            if (!shareSound.IsOpen())
                continue;
        }
        const std::string wantMic = haveMic ? micEntry.id : "";
        if (capturing && wantMic != micTried) {
            if (micTried && !micTried->empty() && !Listed(micIds, *micTried))
                error(kErrMicrophoneLost, "microphone " + *micTried + " went away");
            micTried = wantMic;
            std::string why;
            if (!haveMic) {
                mic.Close();
                error(kErrMicrophone, "no microphone");
            }
            if (haveMic && !mic.Open(micEntry, level, &why))
                error(kErrMicrophone, "microphone not opened: " + why);
        }
        if (capturing)
            mic.Read(near.data(), kSoundFrame);
        else
            std::fill(near.begin(), near.end(), int16_t(0));
        echo.AddTo(near.data(), kSoundFrame);
        // When the frame was due, not when this loop got to it: a loop held up
        // shows as a late packet, which the receiver's buffer makes room for.
        const int64_t captureUs =
            std::chrono::duration_cast<std::chrono::microseconds>(frameDue.time_since_epoch()).count();
        if (callback) {
            toCallback.Run(near.data(), kSoundFrame, narrow);
            std::lock_guard<std::mutex> calling(m_audioCallbackMu);
            bool still;
            {
                std::lock_guard<std::mutex> lock(m_mu);
                still = m_audioCallback == callback && m_localAudio;
            }
            if (still) {
                KoCloudRTCAudioFrame a{};
                a.audioFormat = 1;
                a.data = reinterpret_cast<char*>(narrow.data());
                a.length = uint32_t(narrow.size() * sizeof(int16_t));
                a.sampleRate = 16000;
                a.channel = 1;
                a.timestamp = uint64_t(captureUs / 1000);
                try {
                    callback->OnCapturedAudioFrame("", KoStream_Main, &a);
                } catch (...) {
                    Log("captured-sound callback threw");
                }
            }
        }
        // The computer's sound joins before the canceller: what this end plays
        // of the other members is in it too, and comes out with the echo.
        if (shareSound.IsOpen()) {
            shareSound.Read(computer.data(), kSoundFrame);
            for (size_t i = 0; i < kSoundFrame; ++i)
                near[i] = int16_t(std::clamp(int32_t(near[i]) + computer[i], -32768, 32767));
        }
        std::string why;
        const int16_t* send = near.data();
        if (processing.Ready(why)) {
            processing.Apply(aec, agc, ns, aiNs, enhancement);
            if (processing.Run(near.data(), played.data(), processed.data()))
                send = processed.data();
        } else if (!why.empty()) {
            Log(why + "; the microphone is sent unprocessed");
        }
        // A local recording keeps what the room hears of this end.
        if (recording) {
            toRecord.Run(send, kSoundFrame, recorded);
            KeepRecordSound(captureUs, recorded.data(), recorded.size());
        }
        if (encoderFailed)
            continue;
        if (!encoderOpen && !(encoderOpen = encoder.Open(kAudioKbps * 1000, &why))) {
            encoderFailed = true;
            error(kErrCallEncoder, "sound encoder not opened: " + why);
            continue;
        }
        if (!encoder.Encode(send, encoded, &why)) {
            encoderFailed = true;
            error(kErrCallEncoder, "sound encoder failed: " + why);
            continue;
        }
        std::shared_ptr<road::JanusRoad> road;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            road = m_road;
        }
        if (road && road->PushFrame(webrtc::StreamKind::Audio, encoded.data(), encoded.size(), false, captureUs))
            CountSent(kTagAudio, RoadWireBytes(encoded.size(), false));
    }
}

} // namespace kortc
