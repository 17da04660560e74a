#pragma once
// A member's media as the road tests send it: the pictures of its video
// sources, 25 a second, and a tone, a frame every 20 ms, pushed into its
// road on a thread of its own until stopped. The sources are read under
// `sourceMutex`, which the road's key-frame requests take too.

#include "KoRTCRoad/janusroad.h"
#include "mediasource.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kortc::road::test {

class RoadSender final {
public:
    using Video = std::pair<webrtc::test::VideoSource*, webrtc::StreamKind>;
    RoadSender(JanusRoad& road, std::vector<Video> videos, webrtc::test::ToneSource& tone, std::mutex& sourceMutex)
        : m_road(road), m_videos(std::move(videos)), m_tone(tone), m_sourceMutex(sourceMutex)
    {
    }
    ~RoadSender() { stop(); }
    RoadSender(const RoadSender&) = delete;
    RoadSender& operator=(const RoadSender&) = delete;

    void start()
    {
        m_thread = std::thread([this] { run(); });
    }
    // Camera and microphone off: the road stays, nothing more is sent.
    void silence() { m_silent = true; }
    void stop()
    {
        m_sending = false;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    static int64_t NowUs()
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void run()
    {
        int64_t nextVideo = NowUs(), nextAudio = nextVideo;
        std::vector<EncodedVideo> pictures;
        std::vector<uint8_t> packet;
        while (m_sending) {
            const int64_t now = NowUs();
            if (m_silent) {
                nextVideo = nextAudio = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (now >= nextVideo) {
                std::lock_guard<std::mutex> lock(m_sourceMutex);
                for (const auto& [source, kind] : m_videos)
                    if (source->Next(pictures))
                        for (const auto& p : pictures)
                            m_road.PushFrame(kind, p.bytes.data(), p.bytes.size(), p.keyFrame, now);
                nextVideo += 40000;
            }
            if (now >= nextAudio) {
                if (m_tone.Next(packet))
                    m_road.PushFrame(webrtc::StreamKind::Audio, packet.data(), packet.size(), false, now);
                nextAudio += 20000;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    JanusRoad& m_road;
    std::vector<Video> m_videos;
    webrtc::test::ToneSource& m_tone;
    std::mutex& m_sourceMutex;
    std::atomic<bool> m_sending{true};
    std::atomic<bool> m_silent{false};
    std::thread m_thread;
};

} // namespace kortc::road::test
