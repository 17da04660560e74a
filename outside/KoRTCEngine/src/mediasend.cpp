// The camera's pictures on their way to the room: read from a V4L2 camera,
// or drawn (the pattern with its frame counter, or the camera-like clip),
// encoded big and small and pushed on the road to the SFU, which forwards
// them to whoever subscribes.

#include "engine.h"

#include "KoRTCRoad/janusroad.h"
#include "cameraclip.h"
#include "v4l2camera.h"
#include "videocodec.h"
#include "videosendstream.h"

#include <cstdio>
#include <localcloud/cloudhttp.h>

#include <algorithm>
#include <chrono>

namespace kortc {

namespace {
constexpr int kLeastKbps = 50; // an encoder asked for less still makes pictures
int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::unique_ptr<VideoSendStream> Engine::MakeShareStream()
{
    return std::make_unique<VideoSendStream>(
        1, &Engine::VideoKbps, [this](const std::string& error) { EncoderFailed("share", error); }, kLeastKbps,
        [](size_t bytes) { return RoadWireBytes(bytes, true); });
}

// The stream stays off until its size changes; the caller is told once.
void Engine::EncoderFailed(const std::string& stream, const std::string& error)
{
    Log(stream + " encoder failed: " + error);
    const std::string text = stream + " pictures not encoded: " + error;
    const int code = stream == "share" ? kErrShareEncoder : kErrCameraEncoder;
    Report_([code, text](IKoCloudRTCEngineCallback* cb) { cb->OnError(code, text.c_str()); });
}

void Engine::SendLoop()
{
    // The camera's two streams, each encoding on its own thread. One
    // refusal is told once, until the size sent changes.
    std::atomic<bool> failureTold{false};
    const auto failed = [this, &failureTold](const std::string& error) {
        if (!failureTold.exchange(true))
            EncoderFailed("camera", error);
    };
    // Every other picture of the camera is one no other refers to: a loss
    // there costs that picture, not a wait for a key frame.
    const auto wire = [](size_t bytes) { return RoadWireBytes(bytes, true); };
    VideoSendStream big(2, &Engine::VideoKbps, failed, kLeastKbps, wire),
        small(2, &Engine::VideoKbps, failed, kLeastKbps, wire);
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
    // Through the SFU the link's step sets the size and rate really sent:
    // the road is told the camera's own, and pictures beyond the step's rate
    // are left out (a credit of the step's rate per picture of the camera's).
    std::shared_ptr<road::JanusRoad> toldRoad;
    uint64_t toldSource = 0;
    int stepCredit = 0;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        int fps, width, height;
        bool publishing;
        std::string self, node;
        bool clip = false;
        std::shared_ptr<road::JanusRoad> road;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            fps = m_fps > 0 ? m_fps : 25;
        }
        // Paced by deadlines, so the encoding time does not slow the rate.
        next += std::chrono::microseconds(1000000 / fps);
        if (!m_session.Wait(next))
            return;
        {
            std::unique_lock<std::mutex> lock(m_mu);
            const auto now = std::chrono::steady_clock::now();
            if (now - next > std::chrono::microseconds(1000000 / fps))
                next = now; // held up: a camera skips the pictures it missed rather than rush
            publishing = CameraSendingLocked() && m_session.Connected();
            road = m_session.Road();
            width = m_width;
            height = m_height;
            self = m_session.SelfId();
            LoadDevicesLocked();
            if (const DeviceEntry* cam = ChooseDevice(m_devices.cameras, m_cameraId, "")) {
                node = cam->v4l2;
                clip = cam->clip;
            }
        }
        const std::string wanted =
            publishing && !node.empty() ? node + " " + std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(fps) : "";
        if (wanted != cameraOpened) {
            camera.Close();
            cameraOpened = wanted;
            cameraFailed = false;
            std::string why;
            if (!wanted.empty() && !camera.Open(node, width, height, fps, &why)) {
                cameraFailed = true;
                Log(why);
                Report_([why](IKoCloudRTCEngineCallback* cb) { cb->OnError(kErrCamera, why.c_str()); });
            }
        }
        if (!cameraOpened.empty() && !cameraFailed && camera.Failed()) {
            cameraFailed = true;
            const std::string why = "camera " + node + " stopped giving pictures";
            Log(why);
            Report_([why](IKoCloudRTCEngineCallback* cb) { cb->OnError(kErrCamera, why.c_str()); });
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
        }
        int sendWidth = width, sendHeight = height, sendFps = fps;
        if (road) {
            const uint64_t source = PackStep(width, height, fps);
            if (road != toldRoad || source != toldSource) {
                road->SetVideoSource({width, height, fps});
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
        if (m_keyBig.exchange(false))
            big.RequestKeyFrame();
        if (m_keySmall.exchange(false))
            small.RequestKeyFrame();

        I420Picture picture;
        if (!cameraOpened.empty()) {
            if (!camera.Take(picture))
                continue; // no new picture from the camera yet
        } else {
            picture.width = width;
            picture.height = height;
            if (clip) {
                DrawCameraClip(frame++, width, height, drawn);
                // Its capture time in it, for a receiver on the same clock to read.
                StampCameraClipTime(uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count()),
                                    width, height, drawn);
            } else
                DrawPattern(self, int(KoStream_Main), frame++, width, height, drawn);
            picture.data.assign(drawn.begin(), drawn.end());
        }
        picture.captureUs = NowUs();
        if (const uint64_t sent = PackStep(sendWidth, sendHeight, fps); sent != sentStep) {
            sentStep = sent;
            failureTold = false; // a new size: the encoders open afresh
        }
        // Through the SFU the camera's two streams share what the uplink
        // takes: the small one a quarter at most, neither above its own rate.
        const bool dual = m_dualStream.load();
        // The small stream is half the big one's size as sent, never under 160 wide.
        const int smallWidth = std::max(std::min(160, sendWidth), sendWidth / 2) & ~1;
        const int smallHeight = (sendWidth > 0 ? sendHeight * smallWidth / sendWidth : 0) & ~1;
        int bigKbps = 0, smallKbps = 0;
        if (const int target = road ? m_roadTargetKbps.load() : 0; target > 0) {
            const int smallShare = dual ? std::min(VideoKbps(smallWidth, smallHeight, sendFps), target / 4) : 0;
            const int bigShare = std::min(VideoKbps(sendWidth, sendHeight, sendFps), target - smallShare);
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
        // Without the dual stream the small one is neither encoded nor sent;
        // switched on again it starts with a key frame.
        if (dual && !smallRunning)
            small.RequestKeyFrame();
        if (!dual && smallRunning)
            small.Idle();
        smallRunning = dual;
        const auto sink = [this, road](webrtc::StreamKind kind) -> VideoSendStream::Sink {
            if (!road)
                return {};
            return [this, road, kind](const EncodedVideo& e) {
                {
                    std::lock_guard<std::mutex> lock(m_mu);
                    // A camera closed while its picture was encoded sends nothing more.
                    if (!CameraSendingLocked())
                        return false;
                }
                return road->PushFrame(kind, e.bytes.data(), e.bytes.size(), e.keyFrame, e.captureUs, e.temporalLayer);
            };
        };
        // One picture for both streams, each scaling it for itself.
        const auto shared = std::make_shared<const I420Picture>(std::move(picture));
        if (dual)
            small.Send(shared, smallWidth, smallHeight, fps, smallKbps, sink(webrtc::StreamKind::CameraSmall));
        big.Send(shared, sendWidth, sendHeight, fps, bigKbps, sink(webrtc::StreamKind::CameraBig));
    }
}

} // namespace kortc
