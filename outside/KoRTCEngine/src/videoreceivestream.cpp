#include "videoreceivestream.h"

#include <chrono>

namespace kortc {

const char* VideoReceiveStream::KindName(Kind kind)
{
    switch (kind) {
    case Kind::Big:
        return "big";
    case Kind::Small:
        return "small";
    case Kind::Share:
        return "share";
    }
    return "";
}

VideoReceiveStream::VideoReceiveStream(Events events, Clock clock)
    : m_events(std::move(events))
    , m_clock(std::move(clock))
{
    m_worker.Start("kortc-videoin", 0, [this](Frame& frame) { Decode(frame); });
}

VideoReceiveStream::~VideoReceiveStream() { Stop(); }

int64_t VideoReceiveStream::Now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void VideoReceiveStream::Push(Kind kind, std::vector<uint8_t> bytes, bool keyFrame, int64_t captureUs,
                              bool referenceLost)
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_worker.Stopped())
        return;
    ++m_counts.frames;
    if (m_worker.Waiting() >= kMaxWaiting) {
        // Fallen behind: what waits is left out, and each kind left out
        // starts again from a key frame.
        const std::vector<Frame> dropped = m_worker.DropOldest(0);
        for (const Frame& f : dropped)
            m_behind[int(f.kind)] = true;
        m_counts.dropped += dropped.size();
    }
    // A camera line carries the big or the small stream: a delta frame after
    // the other's builds on a picture this decoder never saw.
    if (kind != Kind::Share) {
        if (m_cameraSeen && kind != m_lastCamera && !keyFrame)
            m_behind[int(kind)] = true;
        m_lastCamera = kind;
        m_cameraSeen = true;
    }
    Frame frame;
    frame.kind = kind;
    frame.bytes = std::move(bytes);
    frame.keyFrame = keyFrame;
    frame.captureUs = captureUs;
    frame.referenceLost = referenceLost || m_behind[int(kind)];
    m_behind[int(kind)] = false;
    m_worker.Post(std::move(frame));
}

bool VideoReceiveStream::TakeDue(bool camera, int64_t nowUs, int64_t audioClockUs, I420Picture& out)
{
    std::lock_guard<std::mutex> lock(m_mu);
    return (camera ? m_camera : m_share).TakeDue(nowUs, audioClockUs, out);
}

int64_t VideoReceiveStream::SoundHoldUs() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_camera.SoundHoldUs();
}

void VideoReceiveStream::Drain() { m_worker.Drain(); }

void VideoReceiveStream::Stop() { m_worker.Stop(); }

VideoReceiveStream::Counts VideoReceiveStream::Totals() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_counts;
}

void VideoReceiveStream::Ask(Decoding& decoding, Kind kind)
{
    decoding.askedUs = Now();
    {
        std::lock_guard<std::mutex> lock(m_mu);
        ++m_counts.keyFramesAsked;
    }
    if (m_events.askKeyFrame)
        m_events.askKeyFrame(kind);
}

void VideoReceiveStream::Close(Decoding& decoding)
{
    if (!decoding.opened)
        return;
    decoding.decoder.Close();
    decoding.opened = false;
    decoding.keyed = false;
    decoding.askedUs = -1;
}

void VideoReceiveStream::Decode(Frame& frame)
{
    Decoding& d = m_decoding[int(frame.kind)];
    // The camera's other stream starts again from a key frame of its own if
    // it comes back: its decoder's pictures (a dozen at the big stream's
    // size) are of no more use.
    if (frame.kind != Kind::Share)
        Close(m_decoding[int(frame.kind == Kind::Big ? Kind::Small : Kind::Big)]);
    const auto fail = [this](const std::string& text) {
        {
            std::lock_guard<std::mutex> lock(m_mu);
            ++m_counts.failures;
        }
        if (m_events.failed)
            m_events.failed(text);
    };
    std::string error;
    if (!d.opened) {
        d.opened = d.decoder.Open(&error);
        if (!d.opened) {
            if (!d.failed) {
                if (m_events.log)
                    m_events.log("video decoder not opened: " + error);
                fail(error);
            }
            d.failed = true;
            return;
        }
    }
    if (frame.referenceLost) {
        d.decoder.ReportLoss();
        d.keyed = false;
        // A key frame builds on nothing: what went missing before it costs
        // nothing more. Asked for anyway, the sender made one more key frame
        // (a dozen packets or more, each lost as often as any other) while
        // the stream was already whole again.
        if (!frame.keyFrame)
            Ask(d, frame.kind);
    }
    if (frame.bytes.empty())
        return;
    // A stream taken up midway (a subscription through the SFU starts with
    // whatever the sender sends then) shows nothing before a key frame: one
    // is asked for, again each second while none comes, as the SFU's own
    // request on a new subscription may be lost or folded into another.
    if (!d.keyed && !frame.keyFrame && (d.askedUs < 0 || Now() - d.askedUs >= kAskAgainUs))
        Ask(d, frame.kind);
    EncodedVideo encoded;
    encoded.bytes = std::move(frame.bytes);
    encoded.keyFrame = frame.keyFrame;
    encoded.captureUs = frame.captureUs;
    std::vector<I420Picture> pictures;
    if (!d.decoder.Decode(encoded, pictures, &error)) {
        if (m_events.log)
            m_events.log("video frame not decoded: " + error);
        // The stream ends here until a key frame starts it afresh; the
        // owner hears of it once, not for every picture that follows.
        if (!d.broken) {
            d.broken = true;
            fail(error);
        }
        d.keyed = false;
        Ask(d, frame.kind);
        return;
    }
    if (frame.keyFrame && !pictures.empty())
        d.keyed = true;
    if (!pictures.empty())
        d.broken = false;
    // Held until the member's sound reaches their capture time.
    const int64_t arrival = Now();
    std::lock_guard<std::mutex> lock(m_mu);
    m_counts.pictures += pictures.size();
    for (I420Picture& picture : pictures) {
        picture.captureUs = frame.captureUs;
        (frame.kind == Kind::Share ? m_share : m_camera).Push(std::move(picture), frame.captureUs, arrival);
    }
}

} // namespace kortc
