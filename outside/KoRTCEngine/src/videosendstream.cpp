/*
 * Encodes one stream's pictures on a worker thread and passes the results to the sink that came
 * with each picture. Send, Idle and Restart only queue jobs; Handle carries them out on that
 * thread, which is why the encoder, its size and its rate need no lock. Key frame requests skip
 * the queue through an atomic flag, and the counts are shared under m_mu. A refusal switches
 * encoding off until the size or frame rate changes or the state is reset.
 */
#include "videosendstream.h"

#include <algorithm>

namespace kortc {

VideoSendStream::VideoSendStream(int temporalLayers, DefaultKbps defaultKbps, Failure failure, int leastKbps,
                                 WireSize wireSize)
    : m_leastKbps(leastKbps)
    , m_defaultKbps(std::move(defaultKbps))
    , m_failure(std::move(failure))
    , m_wireSize(std::move(wireSize))
{
    // Set before the worker starts, while no other thread can touch the encoder.
    m_encoder.SetTemporalLayers(temporalLayers);
    m_worker.Start("kortc-videoout", 0, [this](Job& job) { Handle(job); }, [this] { CloseEncoder(); });
}

VideoSendStream::~VideoSendStream() { Stop(); }

bool VideoSendStream::Send(I420Picture picture, int width, int height, int fps, int kbps, Sink sink)
{
    return Send(std::make_shared<const I420Picture>(std::move(picture)), width, height, fps, kbps, std::move(sink));
}

bool VideoSendStream::Send(std::shared_ptr<const I420Picture> picture, int width, int height, int fps, int kbps,
                           Sink sink)
{
    Job job;
    job.picture = std::move(picture);
    // Clearing the lowest bit rounds down to even, as I420 needs: 641 becomes 640. A 0 stays 0,
    // and Encode then keeps the picture's own size.
    job.width = width & ~1;
    job.height = height & ~1;
    job.fps = fps;
    job.kbps = kbps;
    job.sink = std::move(sink);
    // One picture waits at most: the feeder keeps the encoder's pace.
    return m_worker.PostPaced(std::move(job), 1);
}

// Several requests before the next encode fold into one key frame.
void VideoSendStream::RequestKeyFrame() { m_keyFrame = true; }

void VideoSendStream::Idle()
{
    Job job;
    job.task = Task::Idle;
    m_worker.Post(std::move(job));
}

void VideoSendStream::Restart()
{
    Job job;
    job.task = Task::Restart;
    m_worker.Post(std::move(job));
}

void VideoSendStream::Drain() { m_worker.Drain(); }

void VideoSendStream::Stop() { m_worker.Stop(); }

VideoSendStream::Counts VideoSendStream::Totals() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_counts;
}

void VideoSendStream::Handle(Job& job)
{
    switch (job.task) {
    case Task::Picture:
        Encode(job);
        break;
    case Task::Idle:
        CloseEncoder();
        break;
    case Task::Restart:
        // Opened afresh on the next picture, which is a key frame.
        m_width = m_height = m_fps = 0;
        // Zero sizes match no real picture, so the next one takes the reopening path in Encode.
        // The rate in m_kbps is kept for it.
        m_failed = false;
        break;
    }
}

// With no encoder open, the size and the refusal stay as they are, so a size that could not be
// opened is not tried again just because the stream went idle.
void VideoSendStream::CloseEncoder()
{
    if (!m_encoder.IsOpen())
        return;
    m_encoder.Close();
    m_width = m_height = m_fps = 0;
    m_failed = false;
}

void VideoSendStream::Encode(Job& job)
{
    I420Picture scaled;
    if (!job.picture)
        return;
    const I420Picture* picture = job.picture.get();
    // The picture may be shared with other streams, so scaling writes to a local one and the
    // pointer picks which of the two is encoded.
    if (job.width > 0 && job.height > 0 && (job.width != picture->width || job.height != picture->height)) {
        if (!ScaleI420(*job.picture, job.width, job.height, scaled))
            return;
        scaled.captureUs = job.picture->captureUs;
        picture = &scaled;
    }
    std::string error;
    if (picture->width != m_width || picture->height != m_height || job.fps != m_fps) {
        // Noted before the open is tried: if it fails, pictures of the same size and rate stop at
        // m_failed instead of opening again each time.
        m_width = picture->width;
        m_height = picture->height;
        m_fps = job.fps;
        m_failed = !m_encoder.Open(m_width, m_height, m_fps, m_defaultKbps(m_width, m_height, m_fps), &error);
        if (m_failed) {
            {
                std::lock_guard<std::mutex> lock(m_mu);
                ++m_counts.pictures;
                ++m_counts.failures;
            }
            if (m_failure)
                m_failure(error);
            return;
        }
        // Reopened at another size: its key frame keeps to the rate asked last too.
        if (m_kbps > 0)
            m_encoder.SetBitrate(m_kbps);
    }
    if (m_failed)
        return; // said when it failed; off until the size changes
    // The floor is applied before comparing: with a floor of 50, asking for 30 sets 50, and asking
    // for 40 next changes nothing.
    if (job.kbps > 0 && std::max(m_leastKbps, job.kbps) != m_kbps) {
        m_kbps = std::max(m_leastKbps, job.kbps);
        m_encoder.SetBitrate(m_kbps);
    }
    // Reached only with a working encoder, so a request made while the stream is off waits for the
    // picture that gets through.
    if (m_keyFrame.exchange(false))
        m_encoder.RequestKeyFrame();
    std::vector<EncodedVideo> frames;
    const bool ok = m_encoder.Encode(*picture, frames, &error);
    {
        std::lock_guard<std::mutex> lock(m_mu);
        ++m_counts.pictures;
        if (!ok)
            ++m_counts.failures;
    }
    if (!ok) {
        m_failed = true;
        if (m_failure)
            m_failure(error);
        return;
    }
    for (const EncodedVideo& e : frames) {
        // Looked at before each frame, as the sink may have stopped the stream during the one
        // before.
        if (m_worker.Stopped())
            return;
        if (!job.sink || !job.sink(e))
            continue;
        // Locked only after the sink has returned, so a sink can call Totals without deadlock.
        // Frames it turned down are not counted.
        std::lock_guard<std::mutex> lock(m_mu);
        ++m_counts.frames;
        m_counts.bytes += e.bytes.size();
        m_counts.wireBytes += m_wireSize ? m_wireSize(e.bytes.size()) : e.bytes.size();
        if (e.keyFrame)
            ++m_counts.keyFrames;
    }
}

} // namespace kortc
