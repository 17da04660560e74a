#include "camerasend.h"

#include "senttally.h"
#include "statsreporter.h"
#include "v4l2camera.h"
#include "videocodec.h"
#include "videosendstream.h"

#include <algorithm>
#include <chrono>

namespace kortc {

namespace {
int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

CameraSend::CameraSend(Neighbours neighbours, SentTally& sent) : m_n(std::move(neighbours)), m_sent(sent) {}

bool CameraSend::Publish(bool on)
{
    if (!m_n.inRoom || !m_n.inRoom())
        return false;
    m_published = on;
    if (m_n.published)
        m_n.published();
    return true;
}

bool CameraSend::SetLayers(int layers)
{
    if (layers < 0 || layers > 3)
        return false;
    SetDual(layers >= 2);
    if (m_n.log)
        m_n.log("EnableEncodeDualStreamMode " + std::to_string(layers));
    return true;
}

void CameraSend::SetSmallWatched(bool watched)
{
    if (m_smallWatched.exchange(watched) != watched && m_n.log)
        m_n.log(watched ? "small stream: watched, sent again" : "small stream: nobody watches it, not sent");
}

void CameraSend::SetEncoderParam(int resolution, int fps)
{
    Encoding e;
    e.width = resolution == 114 ? 1920 : resolution == 108 ? 640 : 1280;
    e.height = resolution == 114 ? 1080 : resolution == 108 ? 360 : 720;
    e.fps = fps > 0 ? fps : 25;
    SetEncoding(e);
    if (m_n.log)
        m_n.log("SetVideoEncoderParam " + std::to_string(resolution) + " fps " + std::to_string(fps));
}

void CameraSend::SetEncoding(const Encoding& encoding)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_encoding = encoding;
}

CameraSend::Encoding CameraSend::GetEncoding() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_encoding;
}

void CameraSend::SetRoadTarget(int kbps, int stepWidth, int stepHeight, int stepFps)
{
    m_roadTargetKbps = std::max(1, kbps);
    m_roadStep = stepWidth > 0 && stepHeight > 0 && stepFps > 0 ? PackStep(stepWidth, stepHeight, stepFps) : 0;
}

void CameraSend::ClearRoadTarget()
{
    m_roadTargetKbps = 0;
    m_roadStep = 0;
}

void CameraSend::SentSize(int& width, int& height) const
{
    const uint64_t size = m_sentSize.load();
    if (size) {
        width = int((size >> 32) & 0xffff);
        height = int((size >> 16) & 0xffff);
        return;
    }
    const Encoding e = GetEncoding();
    width = e.width;
    height = e.height;
}

void CameraSend::Run()
{
    // The camera's two streams, each encoding on its own thread. One
    // refusal is told once, until the size sent changes.
    std::atomic<bool> failureTold{false};
    const auto failed = [this, &failureTold](const std::string& error) {
        if (!failureTold.exchange(true))
            m_n.encoderFailed(error);
    };
    // Every other picture of the camera is one no other refers to: a loss
    // there costs that picture, not a wait for a key frame.
    VideoSendStream big(2, &StatsReporter::VideoKbps, failed, kLeastKbps, m_n.wireSize),
        small(2, &StatsReporter::VideoKbps, failed, kLeastKbps, m_n.wireSize);
    // The figures read the streams' counts while this loop runs.
    const SentTally::Membership bigCounted(m_sent, SentTally::Part::CameraBig, big),
        smallCounted(m_sent, SentTally::Part::CameraSmall, small);
    bool smallRunning = true;
    uint64_t sentStep = 0; // the size and rate last sent (PackStep)
    uint32_t frame = 0; // the pattern's counter: one per picture encoded
    std::vector<char> drawn;
    // A V4L2 camera, opened while its pictures are sent, for the size and rate asked;
    // one that cannot be opened is reported once and sends nothing.
    V4l2Camera camera;
    std::string cameraOpened; // "node WxH@fps" of the camera open (or tried)
    bool cameraFailed = false;
    bool resumed = true; // nothing sent since the camera last stopped
    // A key frame asked of a stream and no picture handed to it since.
    bool bigKeyOwed = false, smallKeyOwed = false;
    // Through the SFU the link's step sets the size and rate really sent:
    // the road is told the camera's own, and pictures beyond the step's rate
    // are left out (a credit of the step's rate per picture of the camera's).
    std::shared_ptr<void> toldRoad;
    uint64_t toldSource = 0;
    int stepCredit = 0;
    auto next = std::chrono::steady_clock::now();
    Now now;
    for (;;) {
        const int fps = std::max(1, GetEncoding().fps);
        // Paced by deadlines, so the encoding time does not slow the rate.
        next += std::chrono::microseconds(1000000 / fps);
        if (!m_n.wait(next))
            return;
        const Encoding encoding = GetEncoding(); // the size as it is at the deadline
        const int width = encoding.width, height = encoding.height;
        if (Clock::now() - next > std::chrono::microseconds(1000000 / fps))
            next = Clock::now(); // held up: a camera skips the pictures it missed rather than rush
        now = Now();
        m_n.now(now);
        const bool publishing = now.sending;
        const std::shared_ptr<void>& road = now.road;
        const std::string& node = now.node;
        const std::string wanted =
            publishing && !node.empty() ? node + " " + std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(fps) : "";
        if (wanted != cameraOpened) {
            camera.Close();
            cameraOpened = wanted;
            cameraFailed = false;
            std::string why;
            if (!wanted.empty() && !camera.Open(node, width, height, fps, &why)) {
                cameraFailed = true;
                m_n.cameraFailed(why);
            }
        }
        if (!cameraOpened.empty() && !cameraFailed && camera.Failed()) {
            cameraFailed = true;
            m_n.cameraFailed("camera " + node + " stopped giving pictures");
        }
        if (!publishing || cameraFailed) {
            if (!resumed) {
                big.Idle();
                small.Idle();
            }
            resumed = true;
            continue;
        }
        // The first picture after a pause is a key frame: the encoders go on
        // from a picture they may have made without it being sent (the camera
        // closed meanwhile), which the road's receivers never see missing.
        if (resumed) {
            resumed = false;
            big.RequestKeyFrame();
            small.RequestKeyFrame();
            bigKeyOwed = smallKeyOwed = true;
        }
        int sendWidth = width, sendHeight = height, sendFps = fps;
        if (road) {
            const uint64_t source = PackStep(width, height, fps);
            if (road != toldRoad || source != toldSource) {
                m_n.source(road, width, height, fps);
                toldRoad = road;
                toldSource = source;
            }
            // A step made for another source (the camera's size just changed) waits for the link's next word.
            const uint64_t step = m_roadStep.load();
            const int stepWidth = int((step >> 32) & 0xffff), stepHeight = int((step >> 16) & 0xffff),
                      stepFps = int(step & 0xffff);
            if (stepWidth > 0 && stepWidth <= width && stepHeight <= height && stepFps <= fps) {
                sendWidth = stepWidth & ~1;
                sendHeight = stepHeight & ~1;
                sendFps = std::max(1, stepFps);
            }
            stepCredit += sendFps;
            if (stepCredit < fps)
                continue; // left out: the step's rate is below the camera's
            stepCredit = std::min(stepCredit - fps, fps);
        }
        if (m_keyBig.exchange(false)) {
            big.RequestKeyFrame();
            bigKeyOwed = true;
        }
        if (m_keySmall.exchange(false)) {
            small.RequestKeyFrame();
            smallKeyOwed = true;
        }
        // The link cannot take more yet (its estimate fell faster than the
        // encoders follow): a picture left out here costs nothing, where
        // one made now would wait, go stale or break its chain. A key
        // frame due still goes: its stream shows nothing until it comes.
        if (road && now.backlogged && !bigKeyOwed && !(m_dual.load() && m_smallWatched.load() && smallKeyOwed)) {
            m_heldBack.fetch_add(1);
            if (cameraOpened.empty())
                ++frame; // the drawn scene moves on as a camera's would
            continue;
        }

        I420Picture picture;
        if (!cameraOpened.empty()) {
            if (!camera.Take(picture))
                continue; // no new picture from the camera yet
        } else {
            picture.width = width;
            picture.height = height;
            m_n.draw(now, frame++, width, height, drawn);
            picture.data.assign(drawn.begin(), drawn.end());
        }
        picture.captureUs = NowUs();
        if (const uint64_t sent = PackStep(sendWidth, sendHeight, fps); sent != sentStep) {
            sentStep = sent;
            failureTold = false; // a new size: the encoders open afresh
        }
        // Through the SFU the camera's two streams share what the uplink
        // takes: the small one a quarter at most, neither above its own rate.
        const bool dual = m_dual.load() && m_smallWatched.load();
        // The small stream is half the big one's size as sent, never under 160 wide.
        const int smallWidth = std::max(std::min(160, sendWidth), sendWidth / 2) & ~1;
        const int smallHeight = (sendWidth > 0 ? sendHeight * smallWidth / sendWidth : 0) & ~1;
        int bigKbps = 0, smallKbps = 0;
        if (const int target = road ? m_roadTargetKbps.load() : 0; target > 0) {
            const int smallShare = dual ? std::min(StatsReporter::VideoKbps(smallWidth, smallHeight, sendFps), target / 4) : 0;
            const int bigShare = std::min(StatsReporter::VideoKbps(sendWidth, sendHeight, sendFps), target - smallShare);
            // The encoders keep the camera's clock (a step of the rate alone
            // costs no key frame, which a link just found short can least
            // afford): each picture they get stands for fps / sendFps of
            // theirs, so they are given that much more to spend.
            const double clockScale = double(fps) / double(sendFps);
            bigKbps = std::max(kLeastKbps, int(bigShare * clockScale));
            if (dual)
                smallKbps = std::max(kLeastKbps, int(smallShare * clockScale));
        }
        m_sentSize = PackStep(sendWidth, sendHeight, 0);
        // Without the dual stream, or while nobody watches it, the small one
        // is neither encoded nor sent; back on it starts with a key frame.
        if (dual && !smallRunning)
            small.RequestKeyFrame();
        if (!dual && smallRunning)
            small.Idle();
        smallRunning = dual;
        // One picture for both streams, each scaling it for itself.
        const auto shared = std::make_shared<const I420Picture>(std::move(picture));
        if (dual) {
            small.Send(shared, smallWidth, smallHeight, fps, smallKbps, road ? m_n.sink(road, true) : Sink());
            smallKeyOwed = false;
        }
        big.Send(shared, sendWidth, sendHeight, fps, bigKbps, road ? m_n.sink(road, false) : Sink());
        bigKeyOwed = false;
    }
}

} // namespace kortc
