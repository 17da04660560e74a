#pragma once

// What comes in from each member: its pictures' decoding streams, its
// sound's buffer, the road's clocks of its streams and how far its pictures
// lay behind its sound. The road, the sound loop and the present loop meet
// here under this owner's locks, none of them the engine's.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kortc {

class SoundReceiveStream;
class VideoReceiveStream;
struct RoadClock; // the road's timing of one stream (src/mediaroad.cpp)
struct I420Picture;

class InboundMembers final {
public:
    using MakeVideo = std::function<std::shared_ptr<VideoReceiveStream>(const std::string& user)>;
    explicit InboundMembers(MakeVideo makeVideo) : m_makeVideo(std::move(makeVideo)) {}
    // Stops the video streams (a Clear before it is not needed).
    ~InboundMembers();

    // The member's picture stream, made on first use.
    std::shared_ptr<VideoReceiveStream> Video(const std::string& user);
    std::map<std::string, std::shared_ptr<VideoReceiveStream>> VideoStreams();
    // How far the member's last camera picture shown lay behind its sound (us).
    void NotePictureOffset(const std::string& user, int64_t offsetUs);
    std::map<std::string, int> PictureOffsetsMs();

    // With the clocks' lock held, `use(clock, soundClock)`: the member's
    // clock of stream `kind` (made by `make` on first use) and that of its
    // sound stream `soundKind` (null before one came).
    template <class Make, class Use>
    void WithClock(const std::string& user, int kind, int soundKind, Make&& make, Use&& use)
    {
        std::lock_guard<std::mutex> lock(m_videoMu);
        std::shared_ptr<RoadClock>& clock = m_clocks[{user, kind}];
        if (!clock)
            clock = make();
        RoadClock* sound = nullptr;
        if (kind != soundKind) {
            auto it = m_clocks.find({user, soundKind});
            if (it != m_clocks.end())
                sound = it->second.get();
        }
        use(*clock, sound);
    }

    // The member's sound buffer; `made` tells whether this call made it.
    std::shared_ptr<SoundReceiveStream> Sound(const std::string& user, bool* made = nullptr);
    std::map<std::string, std::shared_ptr<SoundReceiveStream>> SoundStreams();
    // The capture time of the sound playing at `nowUs`, per member whose sound plays.
    std::map<std::string, int64_t> SoundClocks(int64_t nowUs);
    // The delay each member's buffer holds its sound back, in ms.
    std::map<std::string, int> SoundDelaysMs();
    // The sound buffers of `listening`, in its order (null where none came
    // yet); the buffers of members not listened to are dropped.
    std::vector<std::shared_ptr<SoundReceiveStream>> Listened(const std::vector<std::string>& listening);

    // The present loop, on the caller's thread every 5 ms until `wait` says
    // to end: each member's camera and share pictures as they fall due by
    // the member's sound playing (their own arrival without sound), handed
    // to `show` with no lock of this owner held; the camera's lag behind
    // the sound is noted.
    using Wait = std::function<bool(std::chrono::steady_clock::time_point until)>;
    using Show = std::function<void(const std::string& user, bool camera, I420Picture& picture)>;
    void Present(const Wait& wait, const Show& show);

    // A member left, or the room ended: its streams stopped outside the
    // locks (their threads may be calling out).
    void Forget(const std::string& user);
    void Clear();

private:
    const MakeVideo m_makeVideo;
    std::mutex m_videoMu; // the picture streams, the offsets and the clocks
    std::map<std::string, std::shared_ptr<VideoReceiveStream>> m_video;
    std::map<std::string, int64_t> m_pictureOffsetUs;
    std::map<std::pair<std::string, int>, std::shared_ptr<RoadClock>> m_clocks;
    std::mutex m_soundMu; // the sound buffers, between the road and the sound loop
    std::map<std::string, std::shared_ptr<SoundReceiveStream>> m_sound;
};

} // namespace kortc
