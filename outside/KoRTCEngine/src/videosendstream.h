#pragma once

// One outgoing video stream: the camera's big or small pictures, or a
// share's. Pictures are handed over and encoded on the stream's own thread,
// so the camera's two encoders run side by side and no encode runs under
// another part's lock; the encoded frames go to the sink each picture came
// with. The stream counts what it encoded and what its sinks took.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "streamworker.h"
#include "videocodec.h"

namespace kortc {

class VideoSendStream final {
public:
    // Takes one encoded frame, on the stream's thread; true when it was sent.
    using Sink = std::function<bool(const EncodedVideo&)>;
    // The encoder refused a picture (on the stream's thread). The stream
    // then stays off until the size or rate it is fed changes.
    using Failure = std::function<void(const std::string& error)>;

    struct Counts {
        uint64_t pictures = 0; // encoded (or refused)
        uint64_t frames = 0;   // taken by a sink
        uint64_t bytes = 0;    // of the frames taken
        uint64_t wireBytes = 0; // of the frames taken, as the wire carries them
        uint64_t keyFrames = 0;
        uint64_t failures = 0;
    };

    // The bitrate of a stream of this size and rate before any is asked, in kbps.
    using DefaultKbps = std::function<int(int width, int height, int fps)>;

    // What a frame of so many bytes takes on the wire (its packets' headers).
    using WireSize = std::function<size_t(size_t bytes)>;

    // `temporalLayers` 1 or 2 (videocodec.h); `leastKbps` the floor of a
    // bitrate asked for; without `wireSize` a frame's bytes are its wire's.
    VideoSendStream(int temporalLayers, DefaultKbps defaultKbps, Failure failure, int leastKbps = 50,
                    WireSize wireSize = {});
    ~VideoSendStream();
    VideoSendStream(const VideoSendStream&) = delete;
    VideoSendStream& operator=(const VideoSendStream&) = delete;

    // A picture to encode at width x height (scaled here when it differs)
    // and `fps`, at `kbps` (0: the rate asked last, or before any the
    // default for the size). Waits while
    // an earlier picture still waits for the encoder: the feeder keeps the
    // stream's pace and no picture handed over is left out. False once stopped.
    bool Send(I420Picture picture, int width, int height, int fps, int kbps, Sink sink);
    // The same with a picture other streams take too (read, never changed).
    bool Send(std::shared_ptr<const I420Picture> picture, int width, int height, int fps, int kbps, Sink sink);
    // Any thread: the next picture encoded is a key frame.
    void RequestKeyFrame();
    // Nothing to encode for a while: the encoder's buffers (tens of MB at
    // 720p) are freed once the pictures handed over are done; the next
    // picture opens it again, starting with a key frame.
    void Idle();
    // A stream anew: the next picture opens the encoder afresh (a key
    // frame) and an earlier refusal is forgotten.
    void Restart();
    // Returns once every picture handed over so far is encoded and sunk.
    void Drain();
    // The picture under way ends; those waiting are dropped. Nothing is
    // encoded or sunk once it returns (a sink may call it, and then it
    // does not wait for itself).
    void Stop();

    Counts Totals() const;

private:
    enum class Task { Picture, Idle, Restart };
    struct Job {
        Task task = Task::Picture;
        std::shared_ptr<const I420Picture> picture;
        int width = 0, height = 0, fps = 0, kbps = 0;
        Sink sink;
    };
    void Handle(Job& job);
    void Encode(Job& job);
    // The encoder, on the stream's thread only.
    void CloseEncoder();

    const int m_leastKbps;
    const DefaultKbps m_defaultKbps;
    const Failure m_failure;
    const WireSize m_wireSize;
    VideoEncoder m_encoder;
    int m_width = 0, m_height = 0, m_fps = 0, m_kbps = 0;
    bool m_failed = false;
    std::atomic<bool> m_keyFrame{false};

    mutable std::mutex m_mu; // the counts
    Counts m_counts;
    StreamWorker<Job> m_worker; // last: starts once the rest is made
};

} // namespace kortc
