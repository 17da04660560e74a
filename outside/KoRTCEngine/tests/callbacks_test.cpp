// Render callbacks that misbehave: slow, detaching themselves, calling the
// engine back, throwing. The microphone's frames keep their 20 ms pace
// meanwhile, and the engine stops as asked.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>
#include "cloudlogin.h"

#include "engine.h"
#include "testsettings.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs `step` on a thread of its own; a step that does not end in time is
// an engine that deadlocked, and the program ends there (its threads
// cannot be joined).
void Within(const char* what, std::chrono::seconds limit, std::function<void()> step)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    std::thread([done, step = std::move(step)] {
        step();
        done->set_value();
    }).detach();
    if (ended.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not end: the engine deadlocked";
        std::fprintf(stderr, "%s did not end: the engine deadlocked\n", what);
        std::_Exit(1);
    }
}

// When each captured sound frame arrived.
class SoundPace final : public IKoCloudRTCAudioFrameCallback {
public:
    void OnCapturedAudioFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCAudioFrame*) override
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_arrivals.push_back(Clock::now());
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_arrivals.size();
    }
    // The gaps between the frames that arrived after `from`, in ms, sorted.
    std::vector<double> GapsFrom(size_t from)
    {
        std::lock_guard<std::mutex> lock(m_mu);
        std::vector<double> gaps;
        for (size_t i = from + 1; i < m_arrivals.size(); ++i)
            gaps.push_back(std::chrono::duration<double, std::milli>(m_arrivals[i] - m_arrivals[i - 1]).count());
        std::sort(gaps.begin(), gaps.end());
        return gaps;
    }

    // The gaps between the frames that arrived after `from`, in ms, split
    // into those in which one of `starts` fell (a callback began between the
    // two frames) and the others; each sorted.
    void SplitGapsFrom(size_t from, std::vector<Clock::time_point> starts, std::vector<double>& with,
                       std::vector<double>& without)
    {
        std::sort(starts.begin(), starts.end());
        std::lock_guard<std::mutex> lock(m_mu);
        for (size_t i = from + 1; i < m_arrivals.size(); ++i) {
            const double gap = std::chrono::duration<double, std::milli>(m_arrivals[i] - m_arrivals[i - 1]).count();
            const auto first = std::lower_bound(starts.begin(), starts.end(), m_arrivals[i - 1]);
            (first != starts.end() && *first < m_arrivals[i] ? with : without).push_back(gap);
        }
        std::sort(with.begin(), with.end());
        std::sort(without.begin(), without.end());
    }

private:
    std::mutex m_mu;
    std::vector<Clock::time_point> m_arrivals;
};

// When a callback's calls began.
class CallStarts {
public:
    void Began()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_starts.push_back(Clock::now());
    }
    std::vector<Clock::time_point> Taken()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_starts;
    }

private:
    std::mutex m_mu;
    std::vector<Clock::time_point> m_starts;
};

enum class Act { Slow, DetachItself, CallsBack, Throws };

struct Abuse {
    const char* name;
    Act act;
    int slowMs; // every call takes this long
};

// The abuses of the table, for the local preview and a member's camera.
const Abuse kAbuses[] = {
    {"drawing at once", Act::Slow, 0},
    {"slow by 35 ms", Act::Slow, 35},
    {"slow by 100 ms", Act::Slow, 100},
    {"detaching itself", Act::DetachItself, 0},
    {"calling the engine back", Act::CallsBack, 0},
    {"throwing", Act::Throws, 0},
};

// A render callback doing what its row says; `detach` and `callBack`
// reach the engine from inside the call.
class Abuser final : public IKoCloudRTCVideoRenderCallback {
public:
    Abuser(const Abuse& abuse, std::function<void()> detach, std::function<void()> callBack)
        : m_abuse(abuse), m_detach(std::move(detach)), m_callBack(std::move(callBack))
    {
    }
    void OnRenderVideoFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCVideoFrame* frame) override
    {
        starts.Began();
        ++calls;
        if (frame && frame->width > 0 && frame->data)
            ++pictures;
        switch (m_abuse.act) {
        case Act::Slow:
            std::this_thread::sleep_for(std::chrono::milliseconds(m_abuse.slowMs));
            break;
        case Act::DetachItself:
            m_detach();
            break;
        case Act::CallsBack:
            m_callBack();
            break;
        case Act::Throws:
            throw std::runtime_error("a fault in the user's drawing");
        }
    }
    std::atomic<int> calls{0}, pictures{0};
    CallStarts starts;

private:
    const Abuse m_abuse;
    std::function<void()> m_detach, m_callBack;
};

class Counter final : public IKoCloudRTCVideoRenderCallback {
public:
    void OnRenderVideoFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCVideoFrame*) override { ++calls; }
    std::atomic<int> calls{0};
};

class Entered final : public IKoCloudRTCEngineCallback {
public:
    void OnEnterRoom(bool success, int64_t) override
    {
        std::lock_guard<std::mutex> lock(mu);
        result = success ? 1 : -1;
        cv.notify_all();
    }
    void OnUserVideoAvailable(const char* id, bool available, int) override
    {
        std::lock_guard<std::mutex> lock(mu);
        if (available)
            videoFrom.push_back(id);
        cv.notify_all();
    }
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(30), [this] { return result != 0; }) && result == 1;
    }
    bool WaitVideo(const std::string& user)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(60), [&] {
            return std::find(videoFrom.begin(), videoFrom.end(), user) != videoFrom.end();
        });
    }
    std::mutex mu;
    std::condition_variable cv;
    int result = 0;
    std::vector<std::string> videoFrom;
};

class CallbackAbuseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(table) << R"({"mics":[{"name":"M","id":"m"}],"micLevel":40,"cameras":[{"name":"Cam","id":"cam"}]})";
        setenv("KORTC_DEVICE_TABLE", table.c_str(), 1);
    }
    void TearDown() override { unsetenv("KORTC_DEVICE_TABLE"); }
    // Enters the room with the microphone running and the captured sound
    // going to `pace`.
    void Enter(kortc::Engine& engine, Entered& reports, SoundPace& pace, const std::string& room,
               const std::string& user, std::string key = "")
    {
        engine.SetCallback(&reports);
        if (key.empty())
            key = MediaRoomKey(room);
        ASSERT_FALSE(key.empty());
        ASSERT_EQ(engine.Init("app", key.c_str(), 3, dir.file("log").c_str()), 0);
        KoCloudRTCVideoEncodeParam p{};
        p.resolution = 108;
        p.fps = 25;
        engine.SetVideoEncoderParam(p);
        ASSERT_EQ(engine.SetAudioFrameCallback(1, 16000, &pace), 0);
        engine.EnterRoom(room.c_str(), user.c_str(), 0, user.c_str());
        ASSERT_TRUE(reports.WaitEntered());
        engine.StartLocalAudio();
    }
    // Waits until the callback was called `want` times (or 20 s passed),
    // then for 500 more sound frames (10 s). A callback that holds up the
    // sound shows in the gaps a call began in, beside the other gaps of the
    // same seconds: the two sets see the same machine, however busy.
    struct Pace {
        double withCall = 0, without = 0; // 90th percentiles, ms
        size_t callGaps = 0;
    };
    static Pace SoundWhileDrawing(SoundPace& pace, Abuser& callback, int want)
    {
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (callback.calls < want && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GE(callback.calls.load(), want) << "the callback was called";
        const size_t from = pace.Count();
        const auto soundUntil = Clock::now() + std::chrono::seconds(30);
        while (pace.Count() < from + 501 && Clock::now() < soundUntil)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<double> with, without;
        pace.SplitGapsFrom(from, callback.starts.Taken(), with, without);
        EXPECT_GE(with.size() + without.size(), 500u) << "the microphone's frames kept coming";
        const auto p90 = [](const std::vector<double>& v) { return v.empty() ? 0.0 : v[v.size() * 9 / 10]; };
        Pace p{p90(with), p90(without), with.size()};
        std::printf("sound gaps, 90th percentile: %.1f ms in the %zu a call began in, %.1f ms in the %zu others\n",
                    p.withCall, with.size(), p.without, without.size());
        return p;
    }
    // A gap a call began in no longer than the others by more than 5 ms
    // (25 ms is always fine); a callback called too seldom to tell is
    // checked by its row's own lines.
    static void CheckPace(const Pace& p)
    {
        if (p.callGaps < 20)
            return;
        EXPECT_LE(p.withCall, std::max(25.0, p.without + 5.0))
            << "the captured sound's gaps in which the callback was called, beside the others";
    }
    km::test::TempDir dir;
    std::string table = dir.file("devices.json");
};

#if defined(__SANITIZE_THREAD__)
constexpr bool kRealTime = false; // checked code does not keep a 20 ms pace on a busy machine
#else
constexpr bool kRealTime = true;
#endif

TEST_F(CallbackAbuseTest, ThePreviewsCallbackHoldsUpNeitherTheSoundNorTheCameraTest)
{
    if (!kRealTime)
        GTEST_SKIP() << "the sound's pace is not kept under ThreadSanitizer";
    for (const Abuse& abuse : kAbuses) {
        SCOPED_TRACE(abuse.name);
        const std::string room = "abuse-local-" + std::to_string(::getpid()) + "-" + std::to_string(int(abuse.act)) +
                                 "-" + std::to_string(abuse.slowMs);
        auto engine = std::make_unique<kortc::Engine>(kortc::test::TestSettings());
        Entered reports;
        SoundPace pace;
        ASSERT_NO_FATAL_FAILURE(Enter(*engine, reports, pace, room, "me"));
        kortc::Engine* e = engine.get();
        Abuser* self = nullptr;
        Abuser preview(
            abuse, [e] { e->SetLocalVideoRenderCallback(KoPixel_I420, nullptr); },
            [e, &self] {
                // Calls that take the engine's locks, the renderer's among them.
                e->SetLocalVideoRenderCallback(KoPixel_I420, self);
                e->GetNetLevelStatus();
                e->SetAudioPlayoutVolume(90);
                e->StartLocalPreview(0);
            });
        self = &preview;
        Counter cameraTest;
        Within("starting the preview", std::chrono::seconds(20), [&] {
            e->SetLocalVideoRenderCallback(KoPixel_I420, &preview);
            ASSERT_TRUE(e->StartLocalPreview(0));
            e->StartCameraDeviceTest(&cameraTest);
        });
        const int want = abuse.act == Act::DetachItself ? 1 : 5;
        CheckPace(SoundWhileDrawing(pace, preview, want));
        if (abuse.act == Act::DetachItself) {
            EXPECT_EQ(preview.calls.load(), 1) << "a callback that detached itself is not called again";
        }
        if (abuse.act == Act::Slow && abuse.slowMs >= 100) {
            EXPECT_GE(cameraTest.calls.load(), 2 * preview.calls.load())
                << "the camera test's callback kept its own pace beside the slow preview";
        }
        EXPECT_GT(cameraTest.calls.load(), 0);
        Within("stopping the engine", std::chrono::seconds(30), [&] {
            e->StopCameraDeviceTest();
            e->StopLocalPreview();
            engine.reset();
        });
    }
}

TEST_F(CallbackAbuseTest, AMembersCallbackHoldsUpNeitherTheSoundNorTheEngine)
{
    if (!kRealTime)
        GTEST_SKIP() << "the sound's pace is not kept under ThreadSanitizer";
    const std::string room = "abuse-remote-" + std::to_string(::getpid());
    // The meeting started before the member starts it too: two starts at
    // once may leave one of them out.
    const std::string key = MediaRoomKey(room);
    ASSERT_FALSE(key.empty());
    // The member publishes its camera for the whole test.
    const std::string peerTable = dir.file("peer.json");
    std::ofstream(peerTable) << R"({"cameras":[{"name":"Peer Cam","id":"peer-cam"}]})";
    km::test::ChildProcess::Options options;
    options.environment.push_back({"KORTC_DEVICE_TABLE", peerTable});
    km::test::ChildProcess peer(km::test::binDir() + "/kortc_peer", {room, "cam", "300000", "video", "108", "25"},
                                options);
    ASSERT_TRUE(peer.started());
    std::string line;
    ASSERT_TRUE(peer.readLine(line));
    ASSERT_EQ(line, "ready");
    for (const Abuse& abuse : kAbuses) {
        SCOPED_TRACE(abuse.name);
        auto engine = std::make_unique<kortc::Engine>(kortc::test::TestSettings());
        Entered reports;
        SoundPace pace;
        ASSERT_NO_FATAL_FAILURE(Enter(*engine, reports, pace, room, "viewer", key));
        ASSERT_TRUE(reports.WaitVideo("cam"));
        kortc::Engine* e = engine.get();
        Abuser* self = nullptr;
        Abuser member(
            abuse, [e] { e->SetRemoteVideoRenderCallback("cam", KoStream_Main, KoPixel_I420, nullptr); },
            [e, &self] {
                e->SetRemoteVideoRenderCallback("cam", KoStream_Main, KoPixel_I420, self);
                e->SetRemoteVideoStreamType("cam", KoRemoteQuality_High);
                e->MuteRemoteAudio("cam", false);
                e->GetNetLevelStatus();
            });
        self = &member;
        Within("taking the member's camera", std::chrono::seconds(20), [&] {
            e->SetRemoteVideoRenderCallback("cam", KoStream_Main, KoPixel_I420, &member);
            ASSERT_TRUE(e->StartRemoteStream("cam", KoSubscribe_Video, 0));
        });
        const int want = abuse.act == Act::DetachItself ? 1 : 5;
        CheckPace(SoundWhileDrawing(pace, member, want));
        EXPECT_GT(member.pictures.load(), 0);
        if (abuse.act == Act::DetachItself) {
            EXPECT_EQ(member.calls.load(), 1) << "a callback that detached itself is not called again";
        }
        Within("stopping the engine", std::chrono::seconds(30), [&] {
            e->StopRemoteView("cam");
            engine.reset();
        });
    }
}


// Callbacks that end the room from within: the captured sound's (on the
// room's own sound loop), the statistics' and the link figures' (on the
// report thread), and a captured-sound callback ending the room while the
// program ends it from another thread at the same moment. The engine
// reports the exit, takes a new entry and stops afterwards; nothing aborts
// or deadlocks.
enum class Ender { CapturedSound, CapturedSoundThenEnters, CapturedSoundBesideTheProgram, Statistics, NetFigures };

struct Ending {
    const char* name;
    Ender ender;
};

const Ending kEndings[] = {
    {"the captured sound's callback", Ender::CapturedSound},
    {"the captured sound's callback, entering again", Ender::CapturedSoundThenEnters},
    {"the captured sound's callback beside the program's own exit", Ender::CapturedSoundBesideTheProgram},
    {"the statistics' callback", Ender::Statistics},
    {"the link figures' callback", Ender::NetFigures},
};

class Ends final : public IKoCloudRTCEngineCallback, public IKoCloudRTCAudioFrameCallback {
public:
    Ends(const Ending& ending, std::function<void()> exit, std::function<void()> enter)
        : m_ending(ending), m_exit(std::move(exit)), m_enter(std::move(enter))
    {
    }
    void OnEnterRoom(bool success, int64_t) override
    {
        std::lock_guard<std::mutex> lock(mu);
        (success ? entered : refused)++;
        cv.notify_all();
    }
    void OnExitRoom(int) override
    {
        std::lock_guard<std::mutex> lock(mu);
        ++exits;
        cv.notify_all();
    }
    void OnRTCStatistics(const KoCloudRTCStatistics&) override
    {
        if (m_ending.ender == Ender::Statistics)
            EndOnce();
    }
    void OnRTCNetStats(int32_t, int32_t, uint64_t, uint64_t, double, double) override
    {
        if (m_ending.ender == Ender::NetFigures)
            EndOnce();
    }
    void OnCapturedAudioFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCAudioFrame*) override
    {
        {
            std::lock_guard<std::mutex> lock(mu);
            ++frames;
        }
        cv.notify_all();
        switch (m_ending.ender) {
        case Ender::CapturedSound:
            EndOnce();
            break;
        case Ender::CapturedSoundThenEnters:
            if (EndOnce())
                m_enter();
            break;
        case Ender::CapturedSoundBesideTheProgram:
            if (!m_inside.exchange(true)) {
                {
                    std::lock_guard<std::mutex> lock(mu);
                    inCallback = true;
                    cv.notify_all();
                }
                // The program's exit is under way meanwhile, waiting for this loop.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                m_exit();
            }
            break;
        default:
            break;
        }
    }
    template <class P>
    bool WaitFor(std::chrono::seconds limit, P p)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, limit, p);
    }
    std::mutex mu;
    std::condition_variable cv;
    int entered = 0, refused = 0, exits = 0;
    bool inCallback = false;
    int frames = 0;

private:
    bool EndOnce()
    {
        if (m_ended.exchange(true))
            return false;
        m_exit();
        return true;
    }
    const Ending m_ending;
    std::function<void()> m_exit, m_enter;
    std::atomic<bool> m_ended{false}, m_inside{false};
};

TEST_F(CallbackAbuseTest, ACallbackMayEndTheRoom)
{
    for (const Ending& ending : kEndings) {
        SCOPED_TRACE(ending.name);
        const std::string room = "abuse-end-" + std::to_string(::getpid()) + "-" + std::to_string(int(ending.ender));
        const std::string key = MediaRoomKey(room);
        ASSERT_FALSE(key.empty());
        auto engine = std::make_unique<kortc::Engine>(kortc::test::TestSettings());
        kortc::Engine* e = engine.get();
        Ends ends(
            ending, [e] { e->ExitRoom(0); }, [e, room] { e->EnterRoom(room.c_str(), "ender", 0, "ender"); });
        engine->SetCallback(&ends);
        ASSERT_EQ(engine->Init("app", key.c_str(), 3, dir.file("log").c_str()), 0);
        ASSERT_EQ(engine->SetAudioFrameCallback(1, 16000, &ends), 0);
        engine->EnterRoom(room.c_str(), "ender", 0, "ender");
        ASSERT_TRUE(ends.WaitFor(std::chrono::seconds(30), [&] { return ends.entered + ends.refused > 0; }));
        ASSERT_EQ(ends.entered, 1);
        engine->StartLocalAudio();
        if (ending.ender == Ender::CapturedSoundBesideTheProgram) {
            ASSERT_TRUE(ends.WaitFor(std::chrono::seconds(20), [&] { return ends.inCallback; }));
            Within("the program's exit beside the callback's", std::chrono::seconds(20), [e] { e->ExitRoom(0); });
        }
        EXPECT_TRUE(ends.WaitFor(std::chrono::seconds(20), [&] { return ends.exits >= 1; })) << "the exit was reported";
        if (ending.ender == Ender::CapturedSoundThenEnters) {
            EXPECT_TRUE(ends.WaitFor(std::chrono::seconds(30), [&] { return ends.entered >= 2; }))
                << "the entry made from the callback went in";
            // The new entry's loop hands the microphone's frames over again.
            engine->StartLocalAudio();
            int before;
            {
                std::lock_guard<std::mutex> lock(ends.mu);
                before = ends.frames;
            }
            EXPECT_TRUE(ends.WaitFor(std::chrono::seconds(20), [&] { return ends.frames > before + 10; }));
        }
        Within("stopping the engine", std::chrono::seconds(30), [&] { engine.reset(); });
    }
}

} // namespace
