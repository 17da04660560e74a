#pragma once

// A member's pictures coming in: the camera's (the big or the small stream,
// whichever the SFU forwards) and the share's. Frames off the road are
// decoded on the stream's own thread, so one member's decoding never holds
// up another's or the road; decoded pictures wait here until they are due
// (by the member's sound) for whoever presents them. A lost picture asks
// the sender for a key frame; until one comes the decoder shows nothing
// rather than garbage.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "jitterbuffer.h"
#include "streamworker.h"
#include "videocodec.h"

namespace kortc {

class VideoReceiveStream final {
public:
    enum class Kind { Big, Small, Share };
    static const char* KindName(Kind kind);

    struct Events {
        // The sender is to send a key frame of `kind` (on the stream's thread).
        std::function<void(Kind kind)> askKeyFrame;
        // A decoder cannot be opened or refused a picture: told once, until
        // a picture of that kind decodes again (on the stream's thread).
        std::function<void(const std::string& error)> failed;
        std::function<void(const std::string& line)> log;
    };
    // Steady-clock µs.
    using Clock = std::function<int64_t()>;

    struct Counts {
        uint64_t frames = 0;   // taken off the road
        uint64_t pictures = 0; // decoded
        uint64_t dropped = 0;  // frames left out while the decoder fell behind
        uint64_t failures = 0;
        uint64_t keyFramesAsked = 0;
    };

    // Frames waiting at most before the decoder is taken to have fallen
    // behind: they are left out and the next frame starts from a key frame.
    static constexpr size_t kMaxWaiting = 60;
    // While no key frame comes, it is asked for again this often.
    static constexpr int64_t kAskAgainUs = 1000000;

    explicit VideoReceiveStream(Events events, Clock clock = {});
    ~VideoReceiveStream();
    VideoReceiveStream(const VideoReceiveStream&) = delete;
    VideoReceiveStream& operator=(const VideoReceiveStream&) = delete;

    // A frame off the road (empty bytes: only word of a lost reference);
    // returns at once.
    void Push(Kind kind, std::vector<uint8_t> bytes, bool keyFrame, int64_t captureUs, bool referenceLost);
    // The camera's (else the share's) picture due at `nowUs`, by the capture
    // time of the member's sound playing (-1: no sound).
    bool TakeDue(bool camera, int64_t nowUs, int64_t audioClockUs, I420Picture& out);
    // How much longer the member's sound should be held for its camera's
    // pictures, which come later, to meet it.
    int64_t SoundHoldUs() const;
    // Returns once every frame pushed so far is decoded.
    void Drain();
    // Ends the stream's thread; what waits is dropped.
    void Stop();

    Counts Totals() const;

private:
    struct Frame {
        Kind kind = Kind::Big;
        std::vector<uint8_t> bytes;
        bool keyFrame = false;
        int64_t captureUs = 0;
        bool referenceLost = false;
    };
    // A decoder and what it knows, on the stream's thread only.
    struct Decoding {
        VideoDecoder decoder;
        bool opened = false;
        bool failed = false; // could not be opened: told once
        bool broken = false; // a picture failed: told once until one decodes again
        // A key frame decoded since the stream began or last lost one: until
        // then the decoder drops what comes, and the sender is asked for one.
        bool keyed = false;
        int64_t askedUs = -1;
    };
    void Decode(Frame& frame);
    // Frees a decoder and what it holds; it opens again with its next frame.
    void Close(Decoding& decoding);
    void Ask(Decoding& decoding, Kind kind);
    int64_t Now() const;

    const Events m_events;
    const Clock m_clock;
    Decoding m_decoding[3]; // by Kind

    mutable std::mutex m_mu; // the pictures held, the counts, one push at a time
    bool m_behind[3] = {false, false, false}; // frames were left out since the last push
    Kind m_lastCamera = Kind::Big; // the camera's stream pushed last
    bool m_cameraSeen = false;
    PictureScheduler<I420Picture> m_camera, m_share;
    Counts m_counts;
    StreamWorker<Frame> m_worker; // last: starts once the rest is made
};

} // namespace kortc
