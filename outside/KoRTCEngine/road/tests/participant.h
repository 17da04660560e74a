#pragma once
// A road test's member: its road, what it sends and what it decoded of the
// others, and what its road reported.

#include "KoRTCRoad/janusroad.h"
#include "mediasource.h"
#include "roadsender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kortc::road::test {

using namespace std::chrono_literals;
namespace kj = kortc::janus;

// One member: its road, what it sends (a picture at `width` and a tone) and
// what it got of the others, decoded.
class Participant {
public:
    Participant(std::vector<kortc::webrtc::StreamKind> sends, int width) : m_sends(sends), m_width(width)
    {
        RoadCallbacks cb;
        cb.frame = [this](const std::string& user, const kortc::webrtc::ReceivedFrame& f) { onFrame(user, f); };
        cb.keyFrameRequest = [this](StreamKind) {
            std::lock_guard<std::mutex> lock(m_sourceMutex);
            m_video.RequestKeyFrame();
        };
        cb.keyFrameWanted = [this](const std::string& user, StreamKind kind) {
            std::function<void(const std::string&, StreamKind)> tell;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_keyless.push_back({user, kind, std::chrono::steady_clock::now()});
                tell = m_onKeyless;
                m_cv.notify_all();
            }
            if (tell)
                tell(user, kind);
        };
        cb.publisherGone = [this](const std::string& user) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_gone.push_back(user);
            m_cv.notify_all();
        };
        cb.reconnecting = [this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back("reconnecting");
            m_cv.notify_all();
        };
        cb.recovered = [this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_recoveredAt.push_back(std::chrono::steady_clock::now());
            m_events.push_back("recovered");
            m_cv.notify_all();
        };
        cb.failed = [this](int code, const std::string& why) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failures.push_back(std::to_string(code) + " " + why);
        };
        cb.log = [this](const std::string& t) {
            // The owner may call the road from its log: the road's lock is
            // free then (another thread takes it at once).
            if (m_road) {
                auto probe = std::async(std::launch::async, [this] { return m_road->DownlinkPoor(); });
                if (probe.wait_for(5s) != std::future_status::ready) {
                    // Kept, not waited for here: it ends once the lock is let go.
                    std::lock_guard<std::mutex> lock(m_logMutex);
                    m_logsUnderLock.push_back(t);
                    m_stuckProbes.push_back(std::move(probe));
                }
            }
            char at[24];
            std::snprintf(at, sizeof at, "%.3f ", std::chrono::duration<double>(std::chrono::steady_clock::now() - m_born).count());
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_log.push_back(at + t);
        };
        m_road = std::make_unique<JanusRoad>(sends, cb);
    }
    ~Participant()
    {
        leave();
        for (std::future<bool>& probe : m_stuckProbes)
            probe.wait(); // the road is still there for them
        for (const std::string& line : m_logsUnderLock)
            ADD_FAILURE() << m_name << "'s road logged with its lock held: " << line;
        // What the road did, for a test that failed.
        if (::testing::Test::HasFailure()) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            for (const std::string& line : m_log)
                std::fprintf(stderr, "%s's road: %s\n", m_name.c_str(), line.c_str());
        }
    }
    bool start(const kj::RoomEntry& entry)
    {
        std::string error;
        if (!m_video.Open(m_width, m_width * 9 / 16 & ~1, 25, 400, &error) || !m_tone.Open(&error) || !m_audio.Open())
            return false;
        m_name = entry.feedId;
        m_road->Start(entry);
        m_sender = std::make_unique<kortc::road::test::RoadSender>(
            *m_road, std::vector<kortc::road::test::RoadSender::Video>{{&m_video, StreamKind::CameraBig}}, m_tone,
            m_sourceMutex);
        m_sender->start();
        return true;
    }
    // Camera and microphone off: the road stays, nothing more is sent.
    void silence()
    {
        if (m_sender)
            m_sender->silence();
    }
    size_t events(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return size_t(std::count(m_events.begin(), m_events.end(), name));
    }
    void leave()
    {
        if (m_sender)
            m_sender->stop();
        m_road->Stop();
    }
    // Until `n` pictures (or sound frames) of that member's stream decoded.
    bool waitFor(const std::string& user, StreamKind kind, int n, std::chrono::seconds limit = 30s)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, limit, [&] { return m_decoded[{user, kind}] >= n; });
    }
    bool waitGone(const std::string& user)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, 15s, [&] { return std::find(m_gone.begin(), m_gone.end(), user) != m_gone.end(); });
    }
    std::pair<int, int> size(const std::string& user)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sizes[user];
    }
    int decoded(const std::string& user, StreamKind kind)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_decoded[{user, kind}];
    }
    bool waitEvent(const std::string& name, size_t count, std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, limit, [&] { return size_t(std::count(m_events.begin(), m_events.end(), name)) >= count; });
    }
    // What the road asks of the members whose streams give no frame (who
    // would be asked through the cloud); set before start.
    struct Keyless {
        std::string user;
        StreamKind kind;
        std::chrono::steady_clock::time_point at;
    };
    void onKeyless(std::function<void(const std::string&, StreamKind)> fn) { m_onKeyless = std::move(fn); }
    std::vector<Keyless> keyless()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_keyless;
    }
    std::vector<std::string> failures()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_failures;
    }
    // When the road reported recovery, in turn.
    std::vector<std::chrono::steady_clock::time_point> recoveredAt()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_recoveredAt;
    }
    // The first frame of `user`'s (any stream) handed over after `after`.
    std::optional<std::chrono::steady_clock::time_point> firstFrameAfter(const std::string& user,
                                                                         std::chrono::steady_clock::time_point after)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& t : m_frameTimes[user])
            if (t > after)
                return t;
        return std::nullopt;
    }
    // Whether the road logged a line holding `part`.
    bool logged(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        return std::any_of(m_log.begin(), m_log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    JanusRoad& road() { return *m_road; }

private:
    void onFrame(const std::string& user, const kortc::webrtc::ReceivedFrame& f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frameTimes[user].push_back(std::chrono::steady_clock::now());
        if (f.kind == StreamKind::Audio) {
            std::vector<int16_t> pcm;
            if (m_audio.Decode(f.data.data(), f.data.size(), pcm))
                m_decoded[{user, f.kind}]++;
        } else {
            auto& dec = m_decoders[user];
            if (!dec) {
                dec = std::make_unique<kortc::VideoDecoder>();
                dec->Open();
            }
            kortc::EncodedVideo v;
            v.bytes = f.data;
            v.keyFrame = f.keyFrame;
            if (f.lostBefore > 0 && !f.keyFrame) {
                dec->ReportLoss();
                m_road->RequestKeyFrame(user, f.kind);
            }
            std::vector<kortc::I420Picture> out;
            if (dec->Decode(v, out))
                for (const auto& p : out) {
                    m_decoded[{user, f.kind}]++;
                    m_sizes[user] = {p.width, p.height};
                }
        }
        m_cv.notify_all();
    }

    std::vector<kortc::webrtc::StreamKind> m_sends;
    int m_width;
    std::string m_name;
    const std::chrono::steady_clock::time_point m_born = std::chrono::steady_clock::now();
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
    std::vector<std::string> m_logsUnderLock;
    std::vector<std::future<bool>> m_stuckProbes;
    std::mutex m_sourceMutex;
    kortc::webrtc::test::VideoSource m_video;
    kortc::webrtc::test::ToneSource m_tone;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<std::pair<std::string, StreamKind>, int> m_decoded;
    std::map<std::string, std::pair<int, int>> m_sizes;
    std::map<std::string, std::unique_ptr<kortc::VideoDecoder>> m_decoders;
    kortc::AudioDecoder m_audio;
    std::vector<std::string> m_gone, m_failures, m_events;
    std::vector<std::chrono::steady_clock::time_point> m_recoveredAt;
    std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> m_frameTimes;
    std::vector<Keyless> m_keyless;
    std::function<void(const std::string&, StreamKind)> m_onKeyless;
    std::unique_ptr<kortc::road::test::RoadSender> m_sender; // stopped before the road, in leave()
    std::unique_ptr<JanusRoad> m_road; // last: its callbacks use the rest
};

} // namespace kortc::road::test
