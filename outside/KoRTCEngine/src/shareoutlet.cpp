/*
 * Feeds the pictures of a share to one encoding stream and to an optional frame sink. The stream
 * is made by the first Start or the first picture to be encoded, and the same object stays through
 * Idle and Stop. One mutex covers the stream, the sink and a whole delivery; a key frame request
 * is an atomic flag that needs no lock.
 */
#include "shareoutlet.h"

#include "KoRTCRoad/janusroad.h"
#include "senttally.h"
#include "videosendstream.h"

#include <chrono>

namespace kortc {

ShareOutlet::ShareOutlet(int fps, SentTally& sent, MakeStream make) : m_fps(fps), m_sent(sent), m_make(std::move(make)) {}

ShareOutlet::~ShareOutlet() { Stop(); }

VideoSendStream& ShareOutlet::StreamLocked()
{
    if (!m_stream) {
        m_stream = m_make();
        // It sends until the outlet ends.
        m_sent.Join(SentTally::Part::Share, *m_stream);
    }
    return *m_stream;
}

void ShareOutlet::Start()
{
    std::lock_guard<std::mutex> lock(m_mu);
    StreamLocked().Restart();
}

void ShareOutlet::Idle()
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (!m_stream)
        return;
    m_stream->Drain();
    m_stream->Idle();
}

void ShareOutlet::Stop()
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_stream)
        m_stream->Stop();
}

void ShareOutlet::SetSink(Sink sink)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_sink = std::move(sink);
}

// The route and the sink run under m_mu, which is not recursive: calling Start, Idle, Stop,
// SetSink or Deliver from them would deadlock.
void ShareOutlet::Deliver(const KoCloudRTCVideoFrame& frame, const Route& route)
{
    std::lock_guard<std::mutex> lock(m_mu);
    std::shared_ptr<road::JanusRoad> road;
    const bool routed = route(road);
    // I420 halves both sides for its colour planes, hence the even sizes; 1280 by 720 takes
    // 1382400 bytes.
    const bool whole = frame.videoFormat == KoPixel_I420 && frame.width % 2 == 0 && frame.height % 2 == 0 &&
                       frame.length == I420Picture::Size(int(frame.width), int(frame.height));
    if (routed && whole) {
        VideoSendStream& out = StreamLocked();
        // Cleared only when a picture is about to be encoded, so a request made while nothing is
        // routed is kept.
        if (m_keyFrame.exchange(false))
            out.RequestKeyFrame();
        I420Picture picture;
        picture.width = int(frame.width);
        picture.height = int(frame.height);
        picture.captureUs =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        picture.data.assign(reinterpret_cast<const uint8_t*>(frame.data),
                            reinterpret_cast<const uint8_t*>(frame.data) + frame.length);
        VideoSendStream::Sink sink;
        // The sink holds its own reference, which keeps the road alive as long as the sink exists;
        // without a road the picture goes out with an empty sink.
        if (road)
            sink = [road](const EncodedVideo& e) {
                return road->PushFrame(webrtc::StreamKind::Share, e.bytes.data(), e.bytes.size(), e.keyFrame,
                                       e.captureUs);
            };
        out.Send(std::move(picture), 0, 0, m_fps, 0, std::move(sink));
    }
    if (m_sink)
        m_sink(frame);
}

} // namespace kortc
