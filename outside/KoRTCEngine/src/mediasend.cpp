// What the camera's pictures read of the engine on their way to the room
// (src/camerasend.cpp): the SFU forwards them to whoever subscribes.

#include "engine.h"
#include "pattern.h"

#include "KoRTCRoad/janusroad.h"
#include "cameraclip.h"
#include "videocodec.h"
#include "videosendstream.h"

#include <cstdio>
#include <wire/cloudhttp.h>

#include <algorithm>
#include <chrono>

namespace kortc {

// Each function captures the engine by plain pointer, so the engine must outlive whoever keeps the
// returned table. Building it reads no state: the session and devices are asked when a function is
// called, so answers can change between calls.
CameraSend::Neighbours Engine::CameraNeighbours()
{
    CameraSend::Neighbours n;
    n.wait = [this](CameraSend::Clock::time_point until) { return m_session.Wait(until); };
    // It counts as sending only while CameraSending() and the connection both hold. The road is
    // stored in `now` before it is asked for its backlog, so the shared pointer keeps it alive
    // through the call; with no road there is no backlog.
    n.now = [this](CameraSend::Now& now) {
        const bool connected = m_session.Connected();
        now.road = m_session.Road();
        now.self = m_session.SelfId();
        m_localDevices.CameraChoice(now.node, now.clip);
        now.sending = CameraSending() && connected;
        now.backlogged = now.road && static_cast<road::JanusRoad*>(now.road.get())->PicturesBacklogged();
    };
    // Works from the snapshot alone. The stamp goes into the picture already drawn, so it must
    // come second. Its time is cut to 32 bits and wraps after 2^32 ms, about 49.7 days, so two
    // stamps compare by unsigned difference.
    n.draw = [](const CameraSend::Now& now, uint32_t frame, int width, int height, std::vector<char>& out) {
        if (now.clip) {
            DrawCameraClip(frame, width, height, out);
            // Its capture time in it, for a receiver on the same clock to read.
            StampCameraClipTime(uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count()),
                                width, height, out);
        } else
            DrawPattern(now.self, int(KoStream_Main), frame, width, height, out);
    };
    n.source = [](const std::shared_ptr<void>& road, int width, int height, int fps) {
        static_cast<road::JanusRoad*>(road.get())->SetVideoSource({width, height, fps});
    };
    // The sink shares ownership of the road it was made for: its pictures go there even if the
    // session has another road by then, and the stream kind stays fixed too.
    n.sink = [this](const std::shared_ptr<void>& r, bool small) -> CameraSend::Sink {
        const auto road = std::static_pointer_cast<road::JanusRoad>(r);
        const webrtc::StreamKind kind = small ? webrtc::StreamKind::CameraSmall : webrtc::StreamKind::CameraBig;
        return [this, road, kind](const EncodedVideo& e) {
            // A camera closed while its picture was encoded sends nothing more.
            if (!CameraSending())
                return false;
            return road->PushFrame(kind, e.bytes.data(), e.bytes.size(), e.keyFrame, e.captureUs, e.temporalLayer);
        };
    };
    n.encoderFailed = [this](const std::string& error) { m_roadMedia.EncoderFailed("camera", error); };
    n.cameraFailed = [this](const std::string& why) {
        Log(why);
        Report_([why](IKoCloudRTCEngineCallback* cb) { cb->OnError(kErrCamera, why.c_str()); });
    };
    n.wireSize = [](size_t bytes) { return RoadMedia::WireBytes(bytes, true); };
    n.inRoom = [this] { return m_session.InRoom(); };
    n.published = [this] { m_roadMedia.SendStream(); };
    n.log = [this](const std::string& line) { Log(line); };
    return n;
}

} // namespace kortc
