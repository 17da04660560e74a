#pragma once
// The camera's pictures on their way to the room: read from a V4L2 camera
// or drawn, at the encoder's size and rate (or the link's lower step),
// encoded big and small on the two streams' own threads and handed to the
// road. Its settings (size and rate, the small stream's switch, whether it
// is published, the key frames asked for, the road's word on the uplink)
// are its own, under its own lock or atomic; no neighbour is called with
// that lock held.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kortc {

class SentTally;
struct EncodedVideo;

class CameraSend {
public:
    using Clock = std::chrono::steady_clock;
    // As the video's sending streams take them (videosendstream.h).
    using Sink = std::function<bool(const EncodedVideo&)>;
    using WireSize = std::function<size_t(size_t bytes)>;
    // What the next picture goes out to, read at its deadline.
    struct Now {
        bool sending = false; // published with the camera open, and connected
        std::string node;     // a V4L2 camera's node; empty: the picture is drawn
        std::string self;     // whose picture is drawn
        bool clip = false;    // drawn: the camera-like clip rather than the pattern
        std::shared_ptr<void> road; // the road it goes on; null: none
        // The road's pictures already wait past their bound: this one is
        // left out before its encoders (unless a key frame is due).
        bool backlogged = false;
    };
    struct Neighbours {
        // Waits until `until`; false once the loop is to end.
        std::function<bool(Clock::time_point until)> wait;
        std::function<void(Now& now)> now;
        // Draws picture `frame` (I420, width x height) as `now` wishes.
        std::function<void(const Now& now, uint32_t frame, int width, int height, std::vector<char>& out)> draw;
        // The road is told the camera's own size and rate.
        std::function<void(const std::shared_ptr<void>& road, int width, int height, int fps)> source;
        // Where one stream's frames go on `road` (the small one's or the big one's).
        std::function<Sink(const std::shared_ptr<void>& road, bool small)> sink;
        // An encoder refused (told once until the size sent changes); the
        // camera cannot be opened or stopped giving pictures.
        std::function<void(const std::string& error)> encoderFailed, cameraFailed;
        WireSize wireSize;
        // Whether this end is in a room, and the road's word that the
        // stream's description changed (called after each publishing call).
        std::function<bool()> inRoom;
        std::function<void()> published;
        std::function<void(const std::string& line)> log;
    };
    static constexpr int kLeastKbps = 50; // an encoder asked for less still makes pictures

    CameraSend(Neighbours neighbours, SentTally& sent);
    CameraSend(const CameraSend&) = delete;
    CameraSend& operator=(const CameraSend&) = delete;

    // The loop, on the caller's thread, until `wait` says to end.
    void Run();

    struct Encoding {
        int width = 1280, height = 720, fps = 25;
    };
    void SetEncoding(const Encoding& encoding);
    Encoding GetEncoding() const;
    // Publishes the pictures or takes them back; false outside a room,
    // where nothing changes.
    bool Publish(bool on);
    // The video is published: its pictures leave while the camera is open.
    bool Published() const { return m_published; }
    // The user's layer count: 0 and 1 send the big stream alone, 2 and 3
    // the small one too; false (nothing changes) for any other.
    bool SetLayers(int layers);
    // The user's resolution code (114 1080p, 108 360p, any other 720p) and
    // rate (none given: 25).
    void SetEncoderParam(int resolution, int fps);
    // The small stream is encoded and sent too.
    void SetDual(bool on) { m_dual = on; }
    bool Dual() const { return m_dual; }
    // Whether any member takes the small stream; while nobody does, it is
    // neither encoded nor sent, and it starts again with a key frame.
    void SetSmallWatched(bool watched);
    bool SmallWatched() const { return m_smallWatched; }
    // Any thread: the next picture of that stream is a key frame.
    void RequestKeyFrame(bool small) { (small ? m_keySmall : m_keyBig) = true; }
    // The road's word on the uplink: what it takes for video in kbps, and
    // the size and rate it can carry (zeros: no step); Clear: no word yet.
    void SetRoadTarget(int kbps, int stepWidth, int stepHeight, int stepFps);
    void ClearRoadTarget();
    // The big stream's size as last encoded; the encoding's before any.
    void SentSize(int& width, int& height) const;
    // Pictures left out before the encoders while the road's link was backlogged.
    uint64_t HeldBack() const { return m_heldBack.load(); }

private:
    static uint64_t PackStep(int width, int height, int fps)
    {
        return (uint64_t(uint16_t(width)) << 32) | (uint64_t(uint16_t(height)) << 16) | uint64_t(uint16_t(fps));
    }

    const Neighbours m_n;
    SentTally& m_sent;
    mutable std::mutex m_mu;
    Encoding m_encoding; // under m_mu
    std::atomic<bool> m_keyBig{false}, m_keySmall{false};
    std::atomic<bool> m_dual{true};
    std::atomic<bool> m_smallWatched{true};
    std::atomic<bool> m_published{false};
    std::atomic<int> m_roadTargetKbps{0}; // 0 none
    std::atomic<uint64_t> m_roadStep{0};  // PackStep, 0 none
    std::atomic<uint64_t> m_sentSize{0};  // PackStep with fps 0, 0 none yet
    std::atomic<uint64_t> m_heldBack{0};
};

} // namespace kortc
