// Members' pictures as they come from the cloud: packets put back together
// per stream, decoded, and handed to the render callback of the member's
// main stream. A lost picture asks the sender (through the cloud) for a key
// frame; until it comes the decoder shows nothing rather than garbage.

#include "engine.h"

#include "jitterbuffer.h"
#include "mediapacket.h"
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

struct Engine::Showing {
    PictureScheduler<I420Picture> scheduler;
};

struct Engine::Inbound {
    struct Stream {
        FrameAssembler assembler;
        VideoDecoder decoder;
        bool opened = false;
        bool failed = false; // reported once
        bool broken = false; // a picture failed to decode: reported once until one decodes again
        uint64_t lostCounted = 0;
    };
    Stream big, small, share;
};

void Engine::OnRoomPacket(const std::string& bytes)
{
    // From the cloud: the sender's id (length first, two bytes), then the packet.
    if (bytes.size() < 2)
        return;
    const size_t n = (size_t(uint8_t(bytes[0])) << 8) | uint8_t(bytes[1]);
    MediaPacket packet;
    if (bytes.size() < 2 + n ||
        !MediaPacket::Parse(reinterpret_cast<const uint8_t*>(bytes.data()) + 2 + n, bytes.size() - 2 - n, packet))
        return;
    const std::string user = bytes.substr(2, n);
    if (packet.kind == MediaKind::Audio) {
        OnSoundPacket(user, packet);
        return;
    }
    std::shared_ptr<Inbound>& in = m_inbound[user];
    if (!in)
        in = std::make_shared<Inbound>();
    const bool small = packet.kind == MediaKind::VideoSmall, share = packet.kind == MediaKind::Share;
    Inbound::Stream& stream = share ? in->share : small ? in->small : in->big;
    std::string error;
    if (!stream.opened) {
        stream.opened = stream.decoder.Open(&error);
        if (!stream.opened) {
            if (!stream.failed) {
                Log("video decoder not opened: " + error);
                const std::string text = "picture of " + user + " not decoded: " + error;
                Report_([text](IKoCloudRTCEngineCallback* cb) { cb->OnError(kErrVideoCodec, text.c_str()); });
            }
            stream.failed = true;
            return;
        }
    }
    std::vector<FrameAssembler::Frame> frames;
    stream.assembler.Add(packet, frames);
    CountReceived(user, packet.kind, MediaPacket::kHeaderSize + packet.payload.size(),
                  stream.assembler.PacketsLost() - stream.lostCounted);
    stream.lostCounted = stream.assembler.PacketsLost();
    if (stream.assembler.TakeLosses() > 0) {
        stream.decoder.ReportLoss();
        Json::Value loss;
        loss["type"] = "loss";
        loss["userId"] = user;
        loss["kind"] = share ? "share" : small ? "small" : "big";
        SendRoom(loss);
    }
    for (const FrameAssembler::Frame& f : frames) {
        EncodedVideo encoded;
        encoded.bytes = f.bytes;
        encoded.keyFrame = f.keyFrame;
        encoded.captureUs = f.captureUs;
        std::vector<I420Picture> pictures;
        if (!stream.decoder.Decode(encoded, pictures, &error)) {
            Log("video frame not decoded: " + error);
            // The stream ends here until a key frame starts it afresh; the
            // caller hears of it once, not for every picture that follows.
            if (!stream.broken) {
                stream.broken = true;
                const std::string text = "picture of " + user + " not decoded: " + error;
                Report_([text](IKoCloudRTCEngineCallback* cb) { cb->OnError(kErrVideoCodec, text.c_str()); });
            }
            Json::Value again;
            again["type"] = "loss";
            again["userId"] = user;
            again["kind"] = share ? "share" : small ? "small" : "big";
            SendRoom(again);
            continue;
        }
        if (!pictures.empty())
            stream.broken = false;
        if (share) {
            for (I420Picture& picture : pictures)
                ShowShare(user, picture, f.captureUs);
            continue;
        }
        // Shown when the member's sound reaches their capture time.
        std::lock_guard<std::mutex> lock(m_showMu);
        std::shared_ptr<Showing>& showing = m_showing[user];
        if (!showing)
            showing = std::make_shared<Showing>();
        for (I420Picture& picture : pictures) {
            picture.captureUs = f.captureUs;
            showing->scheduler.Push(std::move(picture), f.captureUs, SteadyNowUs());
        }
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
            {
                std::lock_guard<std::mutex> lock(m_showMu); // the reader pushes into the same scheduler
                if (!s->scheduler.TakeDue(SteadyNowUs(), clock == clocks.end() ? -1 : clock->second, picture))
                    continue;
            }
            std::lock_guard<std::mutex> render(m_renderMu);
            IKoCloudRTCVideoRenderCallback* cb = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_mu);
                auto remote = m_remotes.find(user);
                auto it = m_renderers.find({user, int(KoStream_Main)});
                if (remote == m_remotes.end() || !remote->second.video || !remote->second.videoWanted() ||
                    it == m_renderers.end())
                    continue;
                cb = it->second;
                ++remote->second.drawn;
                remote->second.shownWidth = picture.width;
                remote->second.shownHeight = picture.height;
            }
            KoCloudRTCVideoFrame frame = FrameOf(picture, picture.captureUs);
            cb->OnRenderVideoFrame(user.c_str(), KoStream_Main, &frame);
        }
    }
}

void Engine::ShowShare(const std::string& user, I420Picture& picture, int64_t captureUs)
{
    std::lock_guard<std::mutex> render(m_renderMu);
    IKoCloudRTCVideoRenderCallback* cb = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        auto remote = m_remotes.find(user);
        auto it = m_renderers.find({user, int(KoStream_Sub)});
        if (remote == m_remotes.end() || !remote->second.sub || !remote->second.subViewed || it == m_renderers.end())
            return;
        cb = it->second;
        ++remote->second.subDrawn;
    }
    KoCloudRTCVideoFrame frame = FrameOf(picture, captureUs);
    cb->OnRenderVideoFrame(user.c_str(), KoStream_Sub, &frame);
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
    m_inbound.erase(userId);
    {
        std::lock_guard<std::mutex> lock(m_showMu);
        m_showing.erase(userId);
    }
    std::lock_guard<std::mutex> lock(m_soundMu);
    m_soundIn.erase(userId);
}

} // namespace kortc
