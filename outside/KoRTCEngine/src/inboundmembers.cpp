/*
 * Keeps one video stream and one sound buffer per member and shows the pictures in time with the
 * sound. Streams come into being on first request and leave through Forget, Clear or, for sound,
 * Listened. Video state and clocks lie under m_videoMu, sound buffers under m_soundMu, and no
 * method holds both at once. Walkers such as Present take a copy of a map first, whose shared
 * pointers keep the streams alive while others remove them.
 */
#include "inboundmembers.h"

#include "soundreceivestream.h"
#include "videocodec.h"
#include "videoreceivestream.h"

#include <algorithm>

namespace kortc {

InboundMembers::~InboundMembers()
{
    Clear();
}

std::shared_ptr<VideoReceiveStream> InboundMembers::Video(const std::string& user)
{
    // The maker runs with m_videoMu held, so two threads asking for the same new member get one
    // stream. It must not call back into a method that takes this lock, or it would deadlock.
    std::lock_guard<std::mutex> lock(m_videoMu);
    std::shared_ptr<VideoReceiveStream>& held = m_video[user];
    if (!held)
        held = m_makeVideo(user);
    return held;
}

std::map<std::string, std::shared_ptr<VideoReceiveStream>> InboundMembers::VideoStreams()
{
    std::lock_guard<std::mutex> lock(m_videoMu);
    return m_video;
}

void InboundMembers::NotePictureOffset(const std::string& user, int64_t offsetUs)
{
    std::lock_guard<std::mutex> lock(m_videoMu);
    m_pictureOffsetUs[user] = offsetUs;
}

std::map<std::string, int> InboundMembers::PictureOffsetsMs()
{
    std::map<std::string, int> offsets;
    std::lock_guard<std::mutex> lock(m_videoMu);
    // Division drops the fraction towards zero: 83500 us reads as 83 ms, -1500 us as -1 ms.
    for (const auto& [user, offsetUs] : m_pictureOffsetUs)
        offsets[user] = int(offsetUs / 1000);
    return offsets;
}

std::shared_ptr<SoundReceiveStream> InboundMembers::Sound(const std::string& user, bool* made)
{
    std::lock_guard<std::mutex> lock(m_soundMu);
    std::shared_ptr<SoundReceiveStream>& held = m_sound[user];
    // Asked before the buffer is made below; afterwards the pointer would be set in either case.
    if (made)
        *made = !held;
    if (!held)
        held = std::make_shared<SoundReceiveStream>();
    return held;
}

std::map<std::string, std::shared_ptr<SoundReceiveStream>> InboundMembers::SoundStreams()
{
    std::lock_guard<std::mutex> lock(m_soundMu);
    return m_sound;
}

std::map<std::string, int64_t> InboundMembers::SoundClocks(int64_t nowUs)
{
    std::map<std::string, int64_t> clocks;
    // Read outside the lock: the road keeps putting while the buffers are asked.
    for (const auto& [user, in] : SoundStreams())
        if (const int64_t at = in->Clock(nowUs); at >= 0)
            clocks[user] = at;
    return clocks;
}

std::map<std::string, int> InboundMembers::SoundDelaysMs()
{
    std::map<std::string, int> delays;
    for (const auto& [user, in] : SoundStreams())
        delays[user] = in->DelayMs();
    return delays;
}

std::vector<std::shared_ptr<SoundReceiveStream>> InboundMembers::Listened(const std::vector<std::string>& listening)
{
    // The result has one place per listened name, so index i here matches index i there. With
    // buffers held for a and b and listening = {c, a}, b is erased and the result is {null, a's
    // buffer}.
    std::vector<std::shared_ptr<SoundReceiveStream>> streams;
    streams.reserve(listening.size());
    std::lock_guard<std::mutex> lock(m_soundMu);
    // What a member not listened to sent is dropped: listening again
    // starts from what comes then, not from before.
    for (auto it = m_sound.begin(); it != m_sound.end();) {
        if (std::find(listening.begin(), listening.end(), it->first) == listening.end())
            it = m_sound.erase(it);
        else
            ++it;
    }
    for (const std::string& user : listening) {
        auto it = m_sound.find(user);
        streams.push_back(it == m_sound.end() ? nullptr : it->second);
    }
    return streams;
}

void InboundMembers::Forget(const std::string& user)
{
    std::shared_ptr<VideoReceiveStream> video;
    {
        std::lock_guard<std::mutex> lock(m_videoMu);
        auto it = m_video.find(user);
        if (it != m_video.end()) {
            video = std::move(it->second);
            m_video.erase(it);
        }
        m_pictureOffsetUs.erase(user);
        // Clocks are keyed by member and kind, so the whole map is walked to drop each kind of
        // this member.
        for (auto it = m_clocks.begin(); it != m_clocks.end();)
            it = it->first.first == user ? m_clocks.erase(it) : std::next(it);
    }
    if (video)
        video->Stop();
    std::lock_guard<std::mutex> lock(m_soundMu);
    m_sound.erase(user);
}

void InboundMembers::Clear()
{
    std::map<std::string, std::shared_ptr<VideoReceiveStream>> video;
    {
        // Swapping empties the map in one step under the lock; the streams are then stopped from
        // the local copy, where their threads can still take m_videoMu.
        std::lock_guard<std::mutex> lock(m_videoMu);
        video.swap(m_video);
        m_clocks.clear();
        m_pictureOffsetUs.clear();
    }
    for (auto& [user, in] : video)
        in->Stop();
    video.clear();
    std::lock_guard<std::mutex> lock(m_soundMu);
    m_sound.clear();
}

void InboundMembers::Present(const Wait& wait, const Show& show)
{
    const auto nowUs = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    I420Picture picture;
    for (;;) {
        if (!wait(std::chrono::steady_clock::now() + std::chrono::milliseconds(5)))
            return;
        const std::map<std::string, int64_t> clocks = SoundClocks(nowUs());
        const auto sound = SoundStreams();
        for (const auto& [user, in] : VideoStreams()) {
            const auto clock = clocks.find(user);
            // -1 stands for no sound playing, as SoundClocks leaves such members out.
            const int64_t audioClock = clock == clocks.end() ? -1 : clock->second;
            for (const bool camera : {true, false}) {
                if (!in->TakeDue(camera, nowUs(), audioClock, picture))
                    continue;
                // Sound captured at 5000000 us playing beside a picture captured at 4920000 us
                // gives 80000, the picture 80 ms behind; a negative value means it is ahead.
                if (camera && audioClock >= 0)
                    NotePictureOffset(user, audioClock - picture.captureUs);
                show(user, camera, picture);
            }
            // Pictures later than the sound hold the sound back to meet them.
            if (auto s = sound.find(user); s != sound.end() && s->second)
                s->second->SetHoldUs(in->SoundHoldUs());
        }
    }
}

} // namespace kortc
