// Members' pictures as they come off the road: decoded per stream and
// handed to the render callback of the member's stream. A lost picture asks
// the sender (through the cloud) for a key frame; until it comes the
// decoder shows nothing rather than garbage.

#include "engine.h"

#include "jitterbuffer.h"
#include "mediakind.h"
#include "videocodec.h"

#include <localcloud/cloudhttp.h>

namespace kortc {

namespace {
int64_t SteadyNowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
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

// A member's pictures waiting to be shown: the camera's and the share's,
// both by the member's sound.
struct Engine::Showing {
    PictureScheduler<I420Picture> camera, share;
    // The camera's last picture shown: how far its capture lay behind the
    // sound playing then (us; negative ahead of it).
    bool haveOffset = false;
    int64_t offsetUs = 0;
};

struct Engine::Inbound {
    struct Stream {
        VideoDecoder decoder;
        bool opened = false;
        bool failed = false; // reported once
        bool broken = false; // a picture failed to decode: reported once until one decodes again
        // A key frame decoded since the stream began or last lost one: until
        // then the decoder drops what comes, and the sender is asked for one.
        bool keyed = false;
        int64_t askedUs = -1;
    };
    Stream big, small, share;
};

void Engine::DecodeInbound(const std::string& user, MediaKind kind, const std::vector<uint8_t>& bytes, bool keyFrame,
                           int64_t captureUs, bool referenceLost)
{
    const bool small = kind == MediaKind::VideoSmall, share = kind == MediaKind::Share;
    std::shared_ptr<Inbound> in;
    {
        std::lock_guard<std::mutex> lock(m_inboundMu);
        std::shared_ptr<Inbound>& held = m_inbound[user];
        if (!held)
            held = std::make_shared<Inbound>();
        in = held;
    }
    // One thread feeds a member's streams at a time (the road's delivery).
    Inbound::Stream& stream = share ? in->share : small ? in->small : in->big;
    const char* kindName = share ? "share" : small ? "small" : "big";
    std::string error;
    if (!stream.opened) {
        stream.opened = stream.decoder.Open(&error);
        if (!stream.opened) {
            if (!stream.failed) {
                Log("video decoder not opened: " + error);
                const std::string text = "picture of " + user + " not decoded: " + error;
                Report_([text](IKoCloudRTCEngineCallback* cb) { cb->OnError(kErrVideoDecoder, text.c_str()); });
            }
            stream.failed = true;
            return;
        }
    }
    auto askKeyFrame = [&] {
        stream.askedUs = SteadyNowUs();
        Json::Value loss;
        loss["type"] = "loss";
        loss["userId"] = user;
        loss["kind"] = kindName;
        SendRoom(loss);
    };
    if (referenceLost) {
        stream.decoder.ReportLoss();
        stream.keyed = false;
        askKeyFrame();
    }
    if (bytes.empty())
        return;
    // A stream taken up midway (a subscription through the SFU starts with
    // whatever the sender sends then) shows nothing before a key frame: one
    // is asked for, again each second while none comes, as the SFU's own
    // request on a new subscription may be lost or folded into another.
    if (!stream.keyed && !keyFrame && (stream.askedUs < 0 || SteadyNowUs() - stream.askedUs >= 1000000))
        askKeyFrame();
    EncodedVideo encoded;
    encoded.bytes = bytes;
    encoded.keyFrame = keyFrame;
    encoded.captureUs = captureUs;
    std::vector<I420Picture> pictures;
    if (!stream.decoder.Decode(encoded, pictures, &error)) {
        Log("video frame not decoded: " + error);
        // The stream ends here until a key frame starts it afresh; the
        // caller hears of it once, not for every picture that follows.
        if (!stream.broken) {
            stream.broken = true;
            const std::string text = "picture of " + user + " not decoded: " + error;
            Report_([text](IKoCloudRTCEngineCallback* cb) { cb->OnError(kErrVideoDecoder, text.c_str()); });
        }
        stream.keyed = false;
        askKeyFrame();
        return;
    }
    if (keyFrame && !pictures.empty())
        stream.keyed = true;
    if (!pictures.empty())
        stream.broken = false;
    // Shown when the member's sound reaches their capture time.
    std::lock_guard<std::mutex> lock(m_showMu);
    std::shared_ptr<Showing>& showing = m_showing[user];
    if (!showing)
        showing = std::make_shared<Showing>();
    for (I420Picture& picture : pictures) {
        picture.captureUs = captureUs;
        (share ? showing->share : showing->camera).Push(std::move(picture), captureUs, SteadyNowUs());
    }
}

void Engine::PresentLoop()
{
    I420Picture picture;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mu);
            if (m_frameCv.wait_for(lock, std::chrono::milliseconds(5), [this] { return !m_frames; }))
                return;
        }
        std::map<std::string, std::shared_ptr<Showing>> showing;
        {
            std::lock_guard<std::mutex> lock(m_showMu);
            showing = m_showing;
        }
        const std::map<std::string, int64_t> clocks = SoundClocks();
        for (const auto& [user, s] : showing) {
            const auto clock = clocks.find(user);
            const int64_t audioClock = clock == clocks.end() ? -1 : clock->second;
            for (const TagKoCloudRTCStreamType stream : {KoStream_Main, KoStream_Sub}) {
                {
                    std::lock_guard<std::mutex> lock(m_showMu); // the road pushes into the same scheduler
                    PictureScheduler<I420Picture>& scheduler = stream == KoStream_Main ? s->camera : s->share;
                    if (!scheduler.TakeDue(SteadyNowUs(), audioClock, picture))
                        continue;
                    if (stream == KoStream_Main && audioClock >= 0) {
                        s->offsetUs = audioClock - picture.captureUs;
                        s->haveOffset = true;
                    }
                }
                Show(user, stream, picture);
            }
        }
    }
}

std::map<std::string, int> Engine::PictureSoundOffsets()
{
    std::map<std::string, int> offsets;
    std::lock_guard<std::mutex> lock(m_showMu);
    for (const auto& [user, s] : m_showing)
        if (s && s->haveOffset)
            offsets[user] = int(s->offsetUs / 1000);
    return offsets;
}

void Engine::Show(const std::string& user, TagKoCloudRTCStreamType stream, I420Picture& picture)
{
    auto wanted = [&](Remote& r) {
        return stream == KoStream_Main ? r.video && r.videoWanted() : r.sub && r.subViewed;
    };
    {
        std::lock_guard<std::mutex> lock(m_mu);
        auto remote = m_remotes.find(user);
        if (remote == m_remotes.end() || !wanted(remote->second))
            return;
    }
    // Copied into the stream's slot; its own thread draws it and counts it.
    const KoCloudRTCVideoFrame frame = FrameOf(picture, picture.captureUs);
    m_render.Offer(RenderHub::Remote(user, stream), user, stream, frame);
}

void Engine::CountDrawn(const RenderHub::Key& key, const KoCloudRTCVideoFrame& frame)
{
    if (key.second != int(KoStream_Main) && key.second != int(KoStream_Sub))
        return; // the local camera's
    std::lock_guard<std::mutex> lock(m_mu);
    auto remote = m_remotes.find(key.first);
    if (remote == m_remotes.end())
        return;
    Remote& r = remote->second;
    if (key.second == int(KoStream_Main)) {
        ++r.drawn;
        r.shownWidth = int(frame.width);
        r.shownHeight = int(frame.height);
    } else {
        ++r.subDrawn;
    }
}

void Engine::CountReceived(const std::string& user, MediaKind kind, size_t bytes, uint64_t lost)
{
    std::lock_guard<std::mutex> lock(m_mu);
    auto it = m_remotes.find(user);
    if (it == m_remotes.end())
        return;
    Remote& r = it->second;
    (kind == MediaKind::Audio ? r.audioBytes : kind == MediaKind::Share ? r.shareBytes : r.videoBytes) += bytes;
    ++it->second.packets;
    it->second.lost += lost;
}

void Engine::ForgetInbound(const std::string& userId)
{
    {
        std::lock_guard<std::mutex> lock(m_inboundMu);
        m_inbound.erase(userId);
        for (auto it = m_roadClocks.begin(); it != m_roadClocks.end();)
            it = it->first.first == userId ? m_roadClocks.erase(it) : std::next(it);
    }
    {
        std::lock_guard<std::mutex> lock(m_showMu);
        m_showing.erase(userId);
    }
    std::lock_guard<std::mutex> lock(m_soundMu);
    m_soundIn.erase(userId);
}

} // namespace kortc
