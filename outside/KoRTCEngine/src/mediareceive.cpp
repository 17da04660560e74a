// Members' pictures: each member's decoder (src/mediaroad.cpp hands it the
// frames off the road), and its pictures as they fall due to the render
// callback of the member's stream. A lost picture asks the sender (through
// the cloud) for a key frame; until it comes the decoder shows nothing
// rather than garbage.

#include "engine.h"

#include "jitterbuffer.h"
#include "mediakind.h"
#include "videocodec.h"
#include "videoreceivestream.h"

#include <localcloud/cloudhttp.h>

namespace kortc {

namespace {
// The render callback's record of a decoded picture (capture time in ms).
KoCloudRTCVideoFrame FrameOf(I420Picture& picture, int64_t captureUs)
{
    KoCloudRTCVideoFrame frame{};
    frame.videoFormat = KoPixel_I420;
    frame.data = reinterpret_cast<char*>(picture.data.data());
    frame.length = uint32_t(picture.data.size());
    frame.width = uint32_t(picture.width);
    frame.height = uint32_t(picture.height);
    frame.timestamp = uint64_t(captureUs / 1000);
    return frame;
}
} // namespace

std::shared_ptr<VideoReceiveStream> Engine::MakeVideoIn(const std::string& user)
{
    VideoReceiveStream::Events events;
    events.askKeyFrame = [this, user](VideoReceiveStream::Kind kind) {
        Json::Value loss;
        loss["type"] = "loss";
        loss["userId"] = user;
        loss["kind"] = VideoReceiveStream::KindName(kind);
        SendRoom(loss);
    };
    events.failed = [this, user](const std::string& error) {
        const std::string text = "picture of " + user + " not decoded: " + error;
        Report_([text](IKoCloudRTCEngineCallback* cb) { cb->OnError(kErrVideoDecoder, text.c_str()); });
    };
    events.log = [this](const std::string& line) { Log(line); };
    return std::make_shared<VideoReceiveStream>(std::move(events));
}

void Engine::Show(const std::string& user, bool camera, I420Picture& picture)
{
    const TagKoCloudRTCStreamType stream = camera ? KoStream_Main : KoStream_Sub;
    auto wanted = [&](Remote& r) {
        return stream == KoStream_Main ? r.video && r.videoWanted() : r.sub && r.subViewed;
    };
    if (!m_session.WithMembers([&](RoomSession::Members& members, bool) {
            auto remote = members.find(user);
            return remote != members.end() && wanted(remote->second);
        }))
        return;
    // Copied into the stream's slot; its own thread draws it and counts it.
    const KoCloudRTCVideoFrame frame = FrameOf(picture, picture.captureUs);
    m_render.Offer(RenderHub::Remote(user, stream), user, stream, frame);
}

} // namespace kortc
