/*
 * The steps here carry one sound frame through the call's two directions. Members' packets are
 * decoded and summed by MixStep, then scaled and written by SpeakerStep, whose `played` frame goes
 * back into CaptureStep as echo and into ProcessStep as the canceller's reference. The other way,
 * CaptureStep fills a frame, ProcessStep cleans it, and RecordStep and EncodeStep pass the result
 * on. The steps share no state beyond the buffers and the SoundWish they are given. Devices and
 * codecs are opened on use, and flags remember an attempt so that a failure is told once and not
 * in every frame.
 */
#include "soundsteps.h"

#include "voxtrilib.h"

#include <algorithm>

namespace kortc {

namespace {
bool Listed(const std::vector<std::string>& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}
} // namespace

void SpeakerStep::Follow(const SoundWish& wish, const SoundError& error)
{
    // Opened when chosen; one that left the table is reported.
    const std::string want = wish.haveSpeaker ? wish.speaker.id : "";
    // m_tried keeps the id even when its open failed, so a broken speaker is not tried again until
    // the choice changes.
    if (want == m_tried)
        return;
    // Has to look at the old id before m_tried takes the new one.
    if (!m_tried.empty() && !Listed(wish.speakerIds, m_tried))
        error(m_codes.speaker, "speaker " + m_tried + " went away");
    m_file.Close();
    m_system.Close();
    m_tried = want;
    std::string why;
    // The opens run inside the conditions, so one that succeeds falls through to the next test.
    // That is how a playback file that opened gets to NoteTimes. At most one of these errors is
    // told per change.
    if (wish.haveSpeaker && wish.speaker.system && !m_system.Open(wish.speaker.id, false, &why))
        error(m_codes.speaker, why);
    else if (wish.haveSpeaker && !wish.speaker.file.empty() && !m_file.Open(wish.speaker.file, kSoundRate, &why))
        error(m_codes.speaker, "speaker not opened: " + why);
    else if (wish.haveSpeaker && !wish.speaker.times.empty() && m_file.IsOpen() && !m_file.NoteTimes(wish.speaker.times))
        error(m_codes.speaker, "speaker's times not written to " + wish.speaker.times);
}

void SpeakerStep::Play(const SoundWish& wish, const int32_t* mix, int16_t* played, const SoundError& error)
{
    // A system speaker that did not open leaves the room silent, while a chosen speaker of the
    // other kind gets the scaled mix even if no file is open. `played` is filled in both branches,
    // as the echo path and the canceller read it afterwards.
    if (wish.haveSpeaker && (!wish.speaker.system || m_system.IsOpen()))
        ClipScaled(mix, kSoundFrame, wish.volume, played);
    else
        std::fill(played, played + kSoundFrame, int16_t(0)); // nothing is heard
    if (m_file.IsOpen() && !m_file.Write(played, kSoundFrame)) {
        error(m_codes.speaker, "speaker " + m_tried + " cannot be written any more");
        // Closing keeps the error from coming again with the next frame. Follow does not reopen
        // it, since m_tried still holds the id.
        m_file.Close();
    }
    if (m_system.IsOpen() && !m_system.Write(played, kSoundFrame)) {
        error(m_codes.speaker, "speaker " + m_tried + " stopped taking sound");
        m_system.Close();
    }
}

void MixStep::Mix(const std::vector<std::string>& listening, const SoundFrames& frames, int32_t* mix,
                  const SoundError& error)
{
    // The sum stays in 32 bits until Play scales it: two members at 30000 make 60000, more than an
    // int16_t holds.
    std::fill(mix, mix + kSoundFrame, 0);
    // A member no longer listened to loses the decoder and its failed flag, so coming back means a
    // fresh decoder and one more try at opening it.
    for (auto it = m_members.begin(); it != m_members.end();)
        it = Listed(listening, it->first) ? std::next(it) : m_members.erase(it);
    for (const auto& [user, f] : frames.list) {
        if (f.kind == AudioJitterBuffer::Out::Silence)
            continue;
        // Made only at a member's first frame that is not silence.
        Member& member = m_members[user];
        if (member.failed)
            continue;
        std::string why;
        if (!member.opened && !(member.opened = member.decoder.Open(&why))) {
            member.failed = true;
            error(m_codes.decoder, "sound of " + user + " not decoded: " + why);
            continue;
        }
        if (f.kind == AudioJitterBuffer::Out::Packet)
            member.decoder.Decode(f.payload.data(), f.payload.size(), m_pcm); // a damaged packet is concealed
        else if (!f.next.empty())
            member.decoder.Recover(f.next.data(), f.next.size(), m_pcm); // from the next packet's FEC
        else
            member.decoder.Conceal(m_pcm);
        // MixInto is told to read kSoundFrame samples, so a decode of any other length is left out
        // of the mix.
        if (m_pcm.size() == kSoundFrame)
            MixInto(mix, m_pcm.data(), kSoundFrame);
    }
}

void CaptureStep::Heard(const SoundWish& wish, const int16_t* played)
{
    // Without a microphone both delay and gain are set to 0. The frame given to Played is what
    // ReadMicrophone later draws its echo from.
    m_echo.Configure(wish.haveMic ? wish.mic.echoDelayMs : 0, wish.haveMic ? wish.mic.echoGain : 0);
    m_echo.Played(played, kSoundFrame);
}

bool CaptureStep::Follow(const SoundWish& wish, const SoundError& error)
{
    if (!wish.shareSound) {
        m_shareSound.Close();
        m_shareSoundTried = false;
    } else if (!m_shareSound.IsOpen() && !m_shareSoundTried) {
        // Set before the open, so a failure is not repeated in each frame; only ending the share
        // clears it.
        m_shareSoundTried = true;
        std::string why;
        if (!m_shareSound.Open(&why))
            error(m_codes.shareAudio, why);
    }
    // The computer's sound alone goes out while the microphone is off.
    if (!wish.capturing) {
        m_mic.Close();
        m_micTried.reset(); // the next start opens (or misses) the device again
        return m_shareSound.IsOpen();
    }
    const std::string want = wish.haveMic ? wish.mic.id : "";
    // An unset m_micTried differs even from an empty id. Starting to capture with no microphone
    // therefore gets here once and tells "no microphone"; after that the empty id matches.
    if (want != m_micTried) {
        if (m_micTried && !m_micTried->empty() && !Listed(wish.micIds, *m_micTried))
            error(m_codes.microphoneLost, "microphone " + *m_micTried + " went away");
        m_micTried = want;
        std::string why;
        if (!wish.haveMic) {
            m_mic.Close();
            error(m_codes.microphone, "no microphone");
        }
        if (wish.haveMic && !m_mic.Open(wish.mic, wish.micLevel, &why))
            error(m_codes.microphone, "microphone not opened: " + why);
    }
    // True even when the microphone did not open: the frame still runs through the later steps.
    return true;
}

void CaptureStep::ReadMicrophone(bool capturing, int16_t* near)
{
    // Cleared first, so that a frame without the microphone does not keep the time of an earlier
    // one.
    m_micEndUs = -1;
    if (capturing) {
        m_mic.Read(near, kSoundFrame);
        m_micEndUs = m_mic.ReadEndUs();
    } else {
        std::fill(near, near + kSoundFrame, int16_t(0));
    }
    m_echo.AddTo(near, kSoundFrame);
}

void CaptureStep::AddComputer(int16_t* near)
{
    if (!m_shareSound.IsOpen())
        return;
    m_shareSound.Read(m_computer.data(), kSoundFrame);
    // Added in 32 bits and then limited: 30000 + 10000 gives 32767 and does not wrap to a negative
    // sample.
    for (size_t i = 0; i < kSoundFrame; ++i)
        near[i] = int16_t(std::clamp(int32_t(near[i]) + m_computer[i], -32768, 32767));
}

ProcessStep::~ProcessStep()
{
    // m_handle is set only after m_api was loaded, so the pointer is there to call.
    if (m_handle)
        m_api->release(m_handle);
}

bool ProcessStep::Ready(std::string& error)
{
    if (m_handle)
        return true;
    if (m_failed)
        return false;
    // Set ahead of the attempts so that each early return leaves it standing. Later calls then
    // return false with `error` untouched, and Run, finding it empty, logs nothing more.
    m_failed = true; // until it is set up
    m_api = LoadVoxtri(&error);
    if (!m_api)
        return false;
    if (m_api->init(&m_handle, kSoundRate) != 0) {
        // Nulled so that neither the next Ready nor the destructor takes it for a working
        // instance.
        m_handle = nullptr;
        error = "the 3A processing could not be set up";
        return false;
    }
    m_failed = false;
    m_applied = false;
    return true;
}

void ProcessStep::Apply(const SoundWish& wish)
{
    const int level = wish.enhancement;
    // The switches fill bits 0 to 3 and the level the bits above, so one comparison shows any
    // change. All four on at level 2 gives 15 + 32 = 47.
    const int key = int(wish.aec) | int(wish.agc) << 1 | int(wish.ns) << 2 | int(wish.aiNs) << 3 | level << 4;
    if (!m_handle || (m_applied && key == m_key))
        return;
    m_applied = true;
    m_key = key;
    // The enhancement level sets how deep the noise is suppressed; level 0 is none.
    static const int kNoiseDb[] = {0, 12, 20, 30, 38};
    const bool suppress = wish.ns && level > 0;
    m_api->setEchoCancel(m_handle, wish.aec ? 1 : 0);
    m_api->setAgc(m_handle, wish.agc ? 1 : 0, 4.f, 1.f);
    m_api->setAns(m_handle, suppress ? 1 : 0);
    // The clamp keeps the index inside the table: level 2 gives 20, level 7 is read as 4 and gives
    // 38.
    m_api->setNoiseS(m_handle, kNoiseDb[std::clamp(level, 0, 4)]);
    // Needs noise suppression on and level 3 or more, so at the default level 2 it stays off
    // although aiNs is true.
    m_api->setAiDenoise(m_handle, suppress && wish.aiNs && level >= 3 ? 1 : 0);
}

const int16_t* ProcessStep::Run(const SoundWish& wish, const int16_t* near, const int16_t* played,
                                const std::function<void(const std::string&)>& log)
{
    std::string why;
    // Reset first, so that DelayUs gives 0 when this call returns early. After a processed frame
    // it gives 2625 samples, 54687 µs at 48 kHz.
    m_processed = false;
    if (!Ready(why)) {
        if (!why.empty())
            log(why + "; the microphone is sent unprocessed");
        return near;
    }
    Apply(wish);
    m_processed = m_api->process(m_handle, near, played, m_out.data()) == 0;
    // The result points into m_out or is `near` itself; the next Run overwrites m_out.
    return m_processed ? m_out.data() : near;
}

void RecordStep::Run(bool recording, int64_t captureUs, const int16_t* send, const Keep& keep)
{
    // A local recording keeps what the room hears of this end.
    if (!recording)
        return;
    m_narrow.Run(send, kSoundFrame, m_out);
    // m_out is used again for the next frame, so `keep` has to copy what it wants to hold.
    keep(captureUs, m_out.data(), m_out.size());
}

bool EncodeStep::Encode(const int16_t* send, std::vector<uint8_t>& packet, const SoundError& error)
{
    // Nothing clears m_failed: after one failed open or encode this step stays silent for its
    // whole life.
    if (m_failed)
        return false;
    std::string why;
    // Opened with the first frame, and so on the thread that encodes.
    if (!m_open && !(m_open = m_encoder.Open(m_bits, &why))) {
        m_failed = true;
        error(m_code, "sound encoder not opened: " + why);
        return false;
    }
    if (!m_encoder.Encode(send, packet, &why)) {
        m_failed = true;
        error(m_code, "sound encoder failed: " + why);
        return false;
    }
    return true;
}

} // namespace kortc
