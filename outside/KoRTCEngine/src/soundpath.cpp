// What the call's sound loop (src/callsound.cpp) reads of the engine each
// 20 ms: the devices, the members listened to, their frames, the recording,
// the road its packets go out on.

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
#include <wire/cloudhttp.h>

#include <algorithm>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <chrono>
#include <optional>

namespace kortc {

static_assert(kSoundFrame == size_t(kAudioFrame) && kSoundRate == kAudioRate, "one frame size for devices and codec");


// Builds the functions the sound loop calls on the engine. They capture this, so the engine has to
// outlive their last call.
CallSound::Neighbours Engine::SoundNeighbours()
{
    CallSound::Neighbours n;
    n.wait = [this](CallSound::Clock::time_point until) { return m_session.Wait(until); };
    n.devices = [this](SoundWish& wish) { m_localDevices.SoundChoice(wish); };
    // Names are appended without clearing the caller's list first; members without sound or muted
    // are passed over.
    n.listening = [this](std::vector<std::string>& out) {
        return m_session.WithMembers([&](RoomSession::Members& members, bool inRoom) {
            for (const auto& [user, r] : members)
                if (r.audio && !r.audioMuted)
                    out.push_back(user);
            return inRoom;
        });
    };
    n.frames = [this](const std::vector<std::string>& listening, int64_t nowUs, int64_t heardAfterUs,
                      SoundFrames& frames) {
        frames.list.clear();
        // Matched by index with listening. The shared pointers keep each stream alive through its
        // Take, and a member without a stream is skipped, so the list can be shorter than
        // listening and each entry carries its user.
        const std::vector<std::shared_ptr<SoundReceiveStream>> streams = m_inbound.Listened(listening);
        for (size_t i = 0; i < listening.size(); ++i)
            if (streams[i])
                frames.list.emplace_back(listening[i], streams[i]->Take(nowUs, heardAfterUs));
    };
    n.sharing = [this] { return m_share.Sharing(); };
    n.recording = [this] { return m_recording.TakesSound(); };
    n.keep = [this](int64_t captureUs, const int16_t* samples, size_t count) {
        m_recording.KeepSound(captureUs, samples, count);
    };
    // Without a road the sink is empty. Otherwise it holds its own reference, so the road lives as
    // long as the sink; the false says that a sound packet is no key frame.
    n.sink = [this]() -> CallSound::Sink {
        std::shared_ptr<road::JanusRoad> road = m_session.Road();
        if (!road)
            return {};
        return [road](const std::vector<uint8_t>& packet, int64_t at) {
            return road->PushFrame(webrtc::StreamKind::Audio, packet.data(), packet.size(), false, at);
        };
    };
    n.error = [this](int code, const std::string& text) {
        Log(text);
        // The text is copied into the report, which therefore does not depend on the caller's
        // string when it runs.
        Report_([code, text](IKoCloudRTCEngineCallback* cb) { cb->OnError(code, text.c_str()); });
    };
    n.log = [this](const std::string& line) { Log(line); };
    return n;
}

CallSound::Setup Engine::SoundSetup()
{
    CallSound::Setup setup;
    // Listed in the field order of SoundErrorCodes. The fields are all int, so a swapped pair
    // would still compile and report the wrong code.
    setup.codes = {kErrSpeaker, kErrMicrophone, kErrMicrophoneLost, kErrShareAudio, kErrAudioDecoder, kErrCallEncoder};
    setup.bitsPerSecond = kAudioKbps * 1000;
    setup.nice = kSoundNice;
    setup.wireSize = [](size_t bytes) { return RoadMedia::WireBytes(bytes, false); };
    return setup;
}

} // namespace kortc
