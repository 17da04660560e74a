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
#include "soundreceivestream.h"
#include "soundsendstream.h"
#include "soundsteps.h"
#include "systemsound.h"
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

} // namespace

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
        listened = !m_allAudioMuted && m_session.WithMembers([&](RoomSession::Members& members, bool) {
            auto it = members.find(user);
            return it != members.end() && it->second.audio && !it->second.audioMuted;
        });
    }
    if (!listened) {
        m_received.Arrived(user, ReceivedTally::Part::Sound, RoadWireBytes(payload.size(), false), 0);
        return;
    }
    bool first = false;
    const std::shared_ptr<SoundReceiveStream> in = m_inbound.Sound(user, &first);
    const uint64_t lost = in->Put(sequence, captureUs, payload, clockOffsetUs, SteadyUs());
    m_received.Arrived(user, ReceivedTally::Part::Sound, RoadWireBytes(payload.size(), false), lost);
    // The member's sound reaches this end from now on: its media path is up.
    if (first)
        Report_([user](IKoCloudRTCEngineCallback* cb) { cb->OnFirstRemoteAudioFrame(user.c_str()); });
}

bool Engine::ReadSoundWishLocked(SoundWish& wish)
{
    wish.capturing = m_localAudio;
    wish.shareSound = m_shareAudio && m_sharing;
    wish.recording = m_recording.TakesSound();
    wish.volume = m_playoutVolume;
    wish.micLevel = m_devices.micLevel;
    const DeviceEntry* m = ChooseDevice(m_devices.mics, m_micId, m_devices.defaultMic);
    const DeviceEntry* s = ChooseDevice(m_devices.speakers, m_speakerId, m_devices.defaultSpeaker);
    wish.haveMic = m != nullptr;
    wish.haveSpeaker = s != nullptr;
    // Kept across frames: not allocated again for every frame.
    auto ids = [](const std::vector<DeviceEntry>& entries, std::vector<std::string>& out) {
        out.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            out[i].assign(entries[i].id);
    };
    ids(m_devices.mics, wish.micIds);
    ids(m_devices.speakers, wish.speakerIds);
    if (m)
        wish.mic = *m;
    if (s)
        wish.speaker = *s;
    wish.aec = m_aec;
    wish.agc = m_agc;
    wish.ns = m_ns;
    wish.aiNs = m_aiNs;
    wish.enhancement = m_enhancement;
    wish.listening.clear();
    return m_session.WithMembers([&](RoomSession::Members& members, bool inRoom) {
        for (const auto& [user, r] : members) {
            if (r.audio && !r.audioMuted && !m_allAudioMuted)
                wish.listening.push_back(user);
        }
        return inRoom;
    });
}

void Engine::TakeSoundFrames(const std::vector<std::string>& listening, int64_t nowUs, SoundFrames& frames)
{
    frames.list.clear();
    const std::vector<std::shared_ptr<SoundReceiveStream>> streams = m_inbound.Listened(listening);
    for (size_t i = 0; i < listening.size(); ++i)
        if (streams[i])
            frames.list.emplace_back(listening[i], streams[i]->Take(nowUs));
}

void Engine::HandCapturedSound(IKoCloudRTCAudioFrameCallback* callback, const std::vector<int16_t>& narrow,
                               int64_t captureUs)
{
    // The callback is changed under this lock too: one detached since the
    // frame began is not called.
    std::lock_guard<std::mutex> calling(m_audioCallbackMu);
    if (m_audioCallback != callback)
        return;
    KoCloudRTCAudioFrame a{};
    a.audioFormat = 1;
    a.data = const_cast<char*>(reinterpret_cast<const char*>(narrow.data()));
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

bool Engine::SendSound(road::JanusRoad* road, const std::vector<uint8_t>& packet, int64_t captureUs)
{
    return road && road->PushFrame(webrtc::StreamKind::Audio, packet.data(), packet.size(), false, captureUs);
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
    const SoundErrorCodes codes{kErrSpeaker,      kErrMicrophone,   kErrMicrophoneLost,
                                kErrShareAudio,   kErrAudioDecoder, kErrCallEncoder};
    SpeakerStep speaker(codes);
    MixStep mixer(codes);
    CaptureStep capture(codes);
    ProcessStep processing;
    RecordStep record;
    Decimator toCallback;
    const SoundError error = [this](int code, const std::string& text) {
        Log(text);
        Report_([code, text](IKoCloudRTCEngineCallback* cb) { cb->OnError(code, text.c_str()); });
    };
    // Encoded and sent on a thread of its own; ended with this loop.
    SoundSendStream out(kAudioKbps * 1000, kErrCallEncoder, error, kSoundNice,
                        [](size_t bytes) { return RoadWireBytes(bytes, false); });
    const SentTally::Membership counted(m_sent, out);
    const auto log = [this](const std::string& line) { Log(line); };
    const RecordStep::Keep keep = [this](int64_t captureUs, const int16_t* samples, size_t count) {
        m_recording.KeepSound(captureUs, samples, count);
    };

    SoundWish wish;
    SoundFrames frames;
    std::vector<int16_t> near(kSoundFrame), played(kSoundFrame), narrow;
    std::vector<int32_t> mix(kSoundFrame);
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        IKoCloudRTCAudioFrameCallback* callback;
        std::shared_ptr<road::JanusRoad> road;
        next += std::chrono::microseconds(AudioJitterBuffer::kFrameUs);
        if (!m_session.Wait(next))
            break;
        {
            std::unique_lock<std::mutex> lock(m_mu);
            const auto now = std::chrono::steady_clock::now();
            if (now - next > std::chrono::milliseconds(200))
                next = now; // the loop was held up: go on from now rather than rush
            LoadDevicesLocked();
            if (!ReadSoundWishLocked(wish))
                continue; // devices open once the room is entered
            // Captured sound goes to the callback only while the microphone runs.
            callback = wish.capturing ? m_audioCallback : nullptr;
            road = m_session.Road();
        }
        // When the frame was due, not when this loop got to it: a loop held up
        // shows as a late packet, which the receiver's buffer makes room for.
        const int64_t captureUs = std::chrono::duration_cast<std::chrono::microseconds>(next.time_since_epoch()).count();

        speaker.Follow(wish, error);
        TakeSoundFrames(wish.listening, SteadyUs(), frames);
        mixer.Mix(wish.listening, frames, mix.data(), error);
        speaker.Play(wish, mix.data(), played.data(), error);
        capture.Heard(wish, played.data());
        if (!capture.Follow(wish, error))
            continue;
        capture.ReadMicrophone(wish.capturing, near.data());
        if (callback) {
            toCallback.Run(near.data(), kSoundFrame, narrow);
            HandCapturedSound(callback, narrow, captureUs);
        }
        capture.AddComputer(near.data());
        const int16_t* send = processing.Run(wish, near.data(), played.data(), log);
        record.Run(wish.recording, captureUs, send, keep);
        SoundSendStream::Sink sink;
        if (road)
            sink = [this, road](const std::vector<uint8_t>& packet, int64_t at) { return SendSound(road.get(), packet, at); };
        out.Send(send, captureUs, std::move(sink));
    }
    m_soundThreadId = std::thread::id();
}

} // namespace kortc
