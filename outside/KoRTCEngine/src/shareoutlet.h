#pragma once
// The share's way out: each picture of the share (grabbed from the screen
// or from a capture input) encoded for the room and handed to the frame
// sink, one picture at a time under the outlet's own lock. The share's
// encoder is made on first use and freed between shares.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "KoRTCEngine/IKoCloudRTCEngine.h"

namespace kortc::road {
class JanusRoad;
}

namespace kortc {

class SentTally;
class VideoSendStream;

class ShareOutlet final {
public:
    using Sink = std::function<void(const KoCloudRTCVideoFrame& frame)>;
    using MakeStream = std::function<std::unique_ptr<VideoSendStream>()>;
    // Runs under the outlet's lock for each picture, before it is encoded:
    // the road it goes on, false to leave it unencoded (out of the room).
    using Route = std::function<bool(std::shared_ptr<road::JanusRoad>& road)>;

    // The stream, made by `make`, is counted by `sent` as the share's
    // (which outlives the outlet).
    ShareOutlet(int fps, SentTally& sent, MakeStream make);
    ~ShareOutlet();
    ShareOutlet(const ShareOutlet&) = delete;
    ShareOutlet& operator=(const ShareOutlet&) = delete;

    // A new share: a fresh encoding, starting with a key frame (a picture
    // under way is delivered first).
    void Start();
    // What was handed over goes out, then the encoder is freed.
    void Idle();
    // The encoder ends for good (the engine's end).
    void Stop();
    void RequestKeyFrame() { m_keyFrame = true; }
    // Waits for a picture being delivered.
    void SetSink(Sink sink);
    void Deliver(const KoCloudRTCVideoFrame& frame, const Route& route);

private:
    VideoSendStream& StreamLocked();

    const int m_fps;
    SentTally& m_sent;
    const MakeStream m_make;
    std::mutex m_mu;
    std::unique_ptr<VideoSendStream> m_stream;
    Sink m_sink;
    std::atomic<bool> m_keyFrame{false};
};

} // namespace kortc
