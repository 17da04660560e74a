#include "callsound.h"

#include "jitterbuffer.h"
#include "soundsendstream.h"
#include "soundsteps.h"
#include "senttally.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace kortc {

namespace {
int64_t SteadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

CallSound::CallSound(Setup setup, Neighbours neighbours, SentTally& sent)
    : m_setup(std::move(setup)), m_n(std::move(neighbours)), m_sent(sent)
{
}

void CallSound::SetAec(bool on) { Wish(&Wishes::aec, on); }
void CallSound::SetAgc(bool on) { Wish(&Wishes::agc, on); }
void CallSound::SetNs(bool on) { Wish(&Wishes::ns, on); }
void CallSound::SetAiNs(bool on) { Wish(&Wishes::aiNs, on); }
void CallSound::SetEnhancement(int level) { Wish(&Wishes::enhancement, level); }
void CallSound::SetVolume(int volume) { Wish(&Wishes::volume, std::clamp(volume, 0, 100)); }
void CallSound::SetAllMuted(bool mute) { Wish(&Wishes::allMuted, mute); }
void CallSound::SetCapturing(bool on) { Wish(&Wishes::capturing, on); }
void CallSound::SetShareAudio(bool on) { Wish(&Wishes::shareAudio, on); }

void CallSound::SetCapturedCallback(IKoCloudRTCAudioFrameCallback* callback)
{
    std::unique_lock<std::mutex> calling(m_callingMu, std::defer_lock);
    if (std::this_thread::get_id() != m_loopThread.load())
        calling.lock();
    std::lock_guard<std::mutex> lock(m_mu);
    m_wishes.callback = callback; // under both: the loop reads it under either
}

bool CallSound::Capturing() const { return Wished(&Wishes::capturing); }
bool CallSound::ShareAudio() const { return Wished(&Wishes::shareAudio); }
bool CallSound::AllMuted() const { return Wished(&Wishes::allMuted); }
int CallSound::Volume() const { return Wished(&Wishes::volume); }

bool CallSound::ReadWish(SoundWish& wish, IKoCloudRTCAudioFrameCallback*& callback)
{
    // The neighbours first, this lock after: none of them is called under it.
    m_n.devices(wish);
    wish.listening.clear();
    const bool inRoom = m_n.listening(wish.listening);
    const bool sharing = m_n.sharing();
    wish.recording = m_n.recording();
    std::lock_guard<std::mutex> lock(m_mu);
    wish.capturing = m_wishes.capturing;
    wish.shareSound = m_wishes.shareAudio && sharing;
    wish.volume = m_wishes.volume;
    wish.aec = m_wishes.aec;
    wish.agc = m_wishes.agc;
    wish.ns = m_wishes.ns;
    wish.aiNs = m_wishes.aiNs;
    wish.enhancement = m_wishes.enhancement;
    if (m_wishes.allMuted)
        wish.listening.clear();
    // Captured sound goes to the callback only while the microphone runs.
    callback = wish.capturing ? m_wishes.callback : nullptr;
    return inRoom;
}

void CallSound::HandCaptured(IKoCloudRTCAudioFrameCallback* callback, const std::vector<int16_t>& narrow,
                             int64_t captureUs)
{
    // The callback is changed under this lock too: one detached since the
    // frame began is not called.
    std::lock_guard<std::mutex> calling(m_callingMu);
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (m_wishes.callback != callback)
            return;
    }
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
        m_n.log("captured-sound callback threw");
    }
}

void CallSound::Run()
{
    // Sound is due every 20 ms: like a sound server's threads, this one asks
    // for a higher share of the processor where it may; a busy machine
    // otherwise holds it up long enough for frames to go missing. (Round-
    // robin real time kept it on time, but at a load above 110 on 15 cores
    // the sound it handed the WebRTC road then never reached the other
    // member.) Named for the tools that list threads.
    pthread_setname_np(pthread_self(), "kortc-sound");
    if (m_setup.nice != 0)
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), m_setup.nice);
    m_loopThread = std::this_thread::get_id();
    SpeakerStep speaker(m_setup.codes);
    MixStep mixer(m_setup.codes);
    CaptureStep capture(m_setup.codes);
    ProcessStep processing;
    RecordStep record;
    Decimator toCallback;
    // Encoded and sent on a thread of its own; ended with this loop.
    SoundSendStream out(m_setup.bitsPerSecond, m_setup.codes.encoder, m_n.error, m_setup.nice, m_setup.wireSize);
    const SentTally::Membership counted(m_sent, out);

    SoundWish wish;
    SoundFrames frames;
    std::vector<int16_t> near(kSoundFrame), played(kSoundFrame), narrow;
    std::vector<int32_t> mix(kSoundFrame);
    auto next = Clock::now();
    for (;;) {
        next += std::chrono::microseconds(AudioJitterBuffer::kFrameUs);
        if (!m_n.wait(next))
            break;
        const auto now = Clock::now();
        if (now - next > std::chrono::milliseconds(200))
            next = now; // the loop was held up: go on from now rather than rush
        IKoCloudRTCAudioFrameCallback* callback = nullptr;
        if (!ReadWish(wish, callback))
            continue; // devices open once the room is entered
        // When the frame was due, not when this loop got to it: a loop held up
        // shows as a late packet, which the receiver's buffer makes room for.
        const int64_t captureUs = std::chrono::duration_cast<std::chrono::microseconds>(next.time_since_epoch()).count();

        speaker.Follow(wish, m_n.error);
        m_n.frames(wish.listening, SteadyUs(), speaker.AheadUs(), frames);
        mixer.Mix(wish.listening, frames, mix.data(), m_n.error);
        speaker.Play(wish, mix.data(), played.data(), m_n.error);
        capture.Heard(wish, played.data());
        if (!capture.Follow(wish, m_n.error))
            continue;
        capture.ReadMicrophone(wish.capturing, near.data());
        if (callback) {
            toCallback.Run(near.data(), kSoundFrame, narrow);
            HandCaptured(callback, narrow, captureUs);
        }
        capture.AddComputer(near.data());
        const int16_t* send = processing.Run(wish, near.data(), played.data(), m_n.log);
        // What goes out and into the recording carries the time its first
        // sample was captured, so that the pictures of the same moment go
        // with it: a microphone hands a frame over once it is full (a
        // system's one after the sound queued behind it), and the
        // processing gives back the sound of its delay before.
        const int64_t micEndUs = capture.MicEndUs();
        const int64_t sentUs =
            (micEndUs >= 0 ? micEndUs : captureUs) - AudioJitterBuffer::kFrameUs - processing.DelayUs();
        record.Run(wish.recording, sentUs, send, m_n.keep);
        out.Send(send, sentUs, m_n.sink());
    }
    m_loopThread = std::thread::id();
}

} // namespace kortc
