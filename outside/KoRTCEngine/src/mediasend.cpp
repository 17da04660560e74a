// The camera's pictures on their way to the room: read from a V4L2 camera,
// or drawn (the pattern with its frame counter), encoded big and small, cut into packets and sent over the
// media socket, where the cloud forwards them to whoever subscribes.

#include "engine.h"

#include "KoRTCRoad/janusroad.h"
#include "mediapacket.h"
#include "v4l2camera.h"
#include "videocodec.h"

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

// One encoded stream: its encoder, opened for the size and rate it is fed,
// and the numbering of its packets.
struct OutStream {
    OutStream(MediaKind kind, uint32_t streamId) : packets(kind, streamId) {}
    VideoEncoder encoder;
    Packetizer packets;
    bool failed = false; // the encoder refused: the stream stays off until its size changes
    int width = 0, height = 0, fps = 0;

    // Encodes one picture; the packets to send are appended to `out`, or
    // with `whole` the encoded frames themselves (for the SFU's road, which
    // packs and repairs them itself).
    bool Encode(const I420Picture& picture, int fps_, std::vector<MediaPacket>& out, std::string& error,
                std::vector<EncodedVideo>* whole = nullptr)
    {
        if (picture.width != width || picture.height != height || fps_ != fps) {
            width = picture.width;
            height = picture.height;
            fps = fps_;
            failed = !encoder.Open(width, height, fps, Engine::VideoKbps(width, height, fps), &error);
            if (failed)
                return false;
        }
        if (failed)
            return true; // reported when it failed
        std::vector<EncodedVideo> encoded;
        if (!encoder.Encode(picture, encoded, &error)) {
            failed = true;
            return false;
        }
        if (whole) {
            whole->insert(whole->end(), encoded.begin(), encoded.end());
            return true;
        }
        for (const EncodedVideo& e : encoded) {
            std::vector<MediaPacket> cut = packets.Cut(e.bytes, e.captureUs, e.keyFrame);
            // A key frame goes out twice: it spans many packets, so a loss
            // that hits one would cost another round of asking, and the
            // picture stands still meanwhile. Receivers keep the first copy.
            const size_t copies = e.keyFrame ? 2 : 1;
            for (size_t i = 0; i < copies; ++i)
                out.insert(out.end(), cut.begin(), cut.end());
        }
        return true;
    }
};
} // namespace

// The local share's encoder; used on the share thread only.
struct Engine::ShareOut {
    OutStream stream{MediaKind::Share, 3};
};

void Engine::EncodeShareFrame(const KoCloudRTCVideoFrame& frame)
{
    if (frame.videoFormat != KoPixel_I420 || frame.width % 2 != 0 || frame.height % 2 != 0 ||
        frame.length != I420Picture::Size(int(frame.width), int(frame.height)))
        return;
    std::shared_ptr<road::JanusRoad> road;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (!m_inRoom || !m_room)
            return;
        road = m_road;
    }
    if (!m_shareOut)
        m_shareOut = std::make_shared<ShareOut>();
    OutStream& out = m_shareOut->stream;
    if (m_keyShare.exchange(false))
        out.encoder.RequestKeyFrame();
    I420Picture picture;
    picture.width = int(frame.width);
    picture.height = int(frame.height);
    picture.captureUs = NowUs();
    picture.data.assign(reinterpret_cast<const uint8_t*>(frame.data),
                        reinterpret_cast<const uint8_t*>(frame.data) + frame.length);
    std::vector<MediaPacket> packets;
    std::string error;
    const bool wasFailed = out.failed;
    std::vector<EncodedVideo> whole;
    if (!out.Encode(picture, kShareFps, packets, error, road ? &whole : nullptr) && !wasFailed)
        EncoderFailed("share", error);
    if (road) {
        for (const EncodedVideo& e : whole)
            if (road->PushFrame(webrtc::StreamKind::Share, e.bytes.data(), e.bytes.size(), e.keyFrame, e.captureUs))
                CountSent(kTagShare, RoadWireBytes(e.bytes.size(), true));
        return;
    }
    std::lock_guard<std::mutex> lock(m_mu);
    for (const MediaPacket& p : packets)
        PostMediaLocked(p, kTagShare);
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
    OutStream big(MediaKind::VideoBig, 1), small(MediaKind::VideoSmall, 2);
    bool smallRunning = true;
    uint32_t frame = 0; // the pattern's counter: one per picture encoded
    std::vector<char> drawn;
    // A V4L2 camera, opened while its pictures are sent, for the size and rate asked;
    // one that cannot be opened is reported once and sends nothing.
    V4l2Camera camera;
    std::string cameraOpened; // "node WxH@fps" of the camera open (or tried)
    bool cameraFailed = false;
    bool resumed = true; // nothing sent since the camera last stopped
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        int fps, width, height;
        bool publishing;
        std::string self, node;
        std::shared_ptr<road::JanusRoad> road;
        {
            std::unique_lock<std::mutex> lock(m_mu);
            fps = m_fps > 0 ? m_fps : 25;
            // Paced by deadlines, so the encoding time does not slow the rate.
            next += std::chrono::microseconds(1000000 / fps);
            if (m_sendCv.wait_until(lock, next, [this] { return !m_frames; }))
                return;
            const auto now = std::chrono::steady_clock::now();
            if (now - next > std::chrono::microseconds(1000000 / fps))
                next = now; // held up: a camera skips the pictures it missed rather than rush
            publishing = CameraSendingLocked() && m_inRoom && m_room;
            road = m_road;
            width = m_width;
            height = m_height;
            self = m_selfId;
            LoadDevicesLocked();
            if (const DeviceEntry* cam = ChooseDevice(m_devices.cameras, m_cameraId, ""))
                node = cam->v4l2;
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
            resumed = true;
            continue;
        }
        // The first picture after a pause is a key frame: the encoders go on
        // from a picture they may have made without it being sent (the camera
        // closed meanwhile), which the road's receivers never see missing.
        if (resumed) {
            resumed = false;
            big.encoder.RequestKeyFrame();
            small.encoder.RequestKeyFrame();
        }
        if (m_keyBig.exchange(false))
            big.encoder.RequestKeyFrame();
        if (m_keySmall.exchange(false))
            small.encoder.RequestKeyFrame();

        I420Picture picture;
        if (!cameraOpened.empty()) {
            if (!camera.Take(picture))
                continue; // no new picture from the camera yet
        } else {
            picture.width = width;
            picture.height = height;
            DrawPattern(self, int(KoStream_Main), frame++, width, height, drawn);
            picture.data.assign(drawn.begin(), drawn.end());
        }
        picture.captureUs = NowUs();
        I420Picture scaled;
        std::vector<MediaPacket> packets;
        std::string error;
        const bool wasFailed = big.failed || small.failed;
        // Through the SFU the camera's two streams share what the uplink
        // takes: the small one a quarter at most, neither above its own rate.
        const bool dualNow = m_dualStream.load();
        if (const int target = road ? m_roadTargetKbps.load() : 0; target > 0) {
            const int smallKbps = dualNow ? std::min(VideoKbps(width / 2, height / 2, fps), target / 4) : 0;
            const int bigKbps = std::min(VideoKbps(width, height, fps), target - smallKbps);
            big.encoder.SetBitrate(std::max(kLeastKbps, bigKbps));
            if (dualNow)
                small.encoder.SetBitrate(std::max(kLeastKbps, smallKbps));
        }
        std::vector<EncodedVideo> bigFrames, smallFrames;
        bool ok = big.Encode(picture, fps, packets, error, road ? &bigFrames : nullptr);
        // Without the dual stream the small one is neither encoded nor sent;
        // switched on again it starts with a key frame.
        const bool dual = m_dualStream.load();
        if (dual && !smallRunning)
            small.encoder.RequestKeyFrame();
        smallRunning = dual;
        if (ok && dual && ScaleI420(picture, (width / 2) & ~1, (height / 2) & ~1, scaled)) {
            scaled.captureUs = picture.captureUs;
            ok = small.Encode(scaled, fps, packets, error, road ? &smallFrames : nullptr);
        }
        if (!ok && !wasFailed)
            EncoderFailed("camera", error);
        if (road) {
            {
                std::lock_guard<std::mutex> lock(m_mu);
                if (!CameraSendingLocked())
                    continue;
            }
            for (const EncodedVideo& e : bigFrames)
                if (road->PushFrame(webrtc::StreamKind::CameraBig, e.bytes.data(), e.bytes.size(), e.keyFrame, e.captureUs))
                    CountSent(kTagPicture, RoadWireBytes(e.bytes.size(), true));
            for (const EncodedVideo& e : smallFrames)
                if (road->PushFrame(webrtc::StreamKind::CameraSmall, e.bytes.data(), e.bytes.size(), e.keyFrame,
                                    e.captureUs))
                    CountSent(kTagVideo, RoadWireBytes(e.bytes.size(), true));
            continue;
        }
        // The picture counts as sent once its last big packet went out.
        size_t lastBig = packets.size();
        for (size_t i = 0; i < packets.size(); ++i)
            if (packets[i].kind == MediaKind::VideoBig)
                lastBig = i;
        std::lock_guard<std::mutex> lock(m_mu);
        // A camera closed while its picture was encoded sends nothing more.
        if (!CameraSendingLocked())
            continue;
        for (size_t i = 0; i < packets.size(); ++i)
            PostMediaLocked(packets[i], i == lastBig ? kTagPicture : kTagVideo);
    }
}

} // namespace kortc
