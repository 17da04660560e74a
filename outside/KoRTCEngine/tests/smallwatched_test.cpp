// A camera's small stream through the real cloud and its SFU: it reaches
// the SFU only while a member takes it, and comes soon after one picks it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <localcloud/localcloudscript.h>
#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include "KoRTCWebRtc/peerlink.h"
#include "cloudlogin.h"
#include "engine.h"
#include "testsettings.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls every 20 ms and asks once more after the deadline, so a condition met during the last
// sleep still counts. The condition runs again after it first holds, so it must bear repeating,
// and a slow one can overrun the limit.
template <typename F>
bool WaitFor(F done, std::chrono::milliseconds limit)
{
    const auto until = Clock::now() + limit;
    while (!done() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
}

// The engine's callbacks write here and the test polls: atomics for the two flags, the mutex for
// the picture count and width.
class Viewer final : public IKoCloudRTCEngineCallback, public IKoCloudRTCVideoRenderCallback {
public:
    // Zero means no answer yet. A refusal is -1, so the wait for an answer ends on it at once and
    // the check for 1 then fails, without running out the 20 seconds.
    void OnEnterRoom(bool success, int64_t) override { entered = success ? 1 : -1; }
    void OnUserVideoAvailable(const char*, bool available, int) override { video = available; }
    // Takes pictures of either stream type alike; the width is what tells big from small.
    void OnRenderVideoFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCVideoFrame* frame) override
    {
        std::lock_guard<std::mutex> lock(mu);
        ++frames;
        lastWidth = int(frame->width);
    }
    long Frames()
    {
        std::lock_guard<std::mutex> lock(mu);
        return frames;
    }
    int LastWidth()
    {
        std::lock_guard<std::mutex> lock(mu);
        return lastWidth;
    }
    std::atomic<int> entered{0};
    std::atomic<bool> video{false};

private:
    std::mutex mu;
    long frames = 0;
    int lastWidth = 0;
};

} // namespace

TEST(SmallStreamTest, TheSmallStreamReachesTheSfuOnlyWhileAMemberTakesIt)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "real-time pictures are not measured under ThreadSanitizer";
#endif
    if (!kortc::webrtc::PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front();
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    // The process id keeps runs side by side out of each other's room.
    const std::string room = "watched-" + std::to_string(::getpid());
    km::test::TempDir tableDir;
    const std::string table = tableDir.file("devices.json");
    km::test::writeFile(table, R"({"cameras":[{"name":"Cam","id":"cam"}]})");
    km::test::ChildProcess::Options options;
    options.environment = {{"KORTC_DEVICE_TABLE", table}, {"KORTC_PEER_LEAVE_ON_INPUT", "1"}};
    // The open pipe keeps the publisher in the room until closeInput() at the end, however long
    // the steps take.
    options.pipeInput = true;
    options.errorFile = tableDir.file("publisher.log");
    // The publisher: a camera at 640x360, 15 a second, the small stream on as made.
    km::test::ChildProcess publisher(km::test::binDir() + "/kortc_peer", {room, "pub", "0", "video", "108", "15"}, options);
    std::string line;
    ASSERT_TRUE(publisher.readLine(line, 30000));
    ASSERT_EQ(line, "ready");

    Viewer viewer;
    // Declared after the viewer, so it is destroyed first, also when an ASSERT returns early: the
    // engine never outlives the callbacks it points to.
    kortc::Engine engine{kortc::test::TestSettings()};
    engine.SetCallback(&viewer);
    engine.Init("test", MediaRoomKey(room).c_str(), 3, "");
    engine.EnterRoom(room.c_str(), "viewer", 0, "viewer");
    ASSERT_TRUE(WaitFor([&] { return viewer.entered != 0; }, std::chrono::seconds(20)));
    ASSERT_EQ(viewer.entered.load(), 1);
    ASSERT_TRUE(WaitFor([&] { return viewer.video.load(); }, std::chrono::seconds(20))) << "the publisher's camera was never told";
    // Set before the stream is started, so the first pictures are counted too.
    engine.SetRemoteVideoRenderCallback("pub", KoStream_Main, KoPixel_I420, &viewer);
    ASSERT_TRUE(engine.StartRemoteStream("pub", KoSubscribe_Video, 0));

    // A running total at the SFU, asked afresh on each call. A stream not listed yet reads as a
    // null value, which converts to 0.
    const auto taken = [&](const char* stream) { return script.sfuStats(room)["pub"]["streams"][stream].asUInt64(); };
    // The big stream's pictures are shown: the publisher's path is up.
    ASSERT_TRUE(WaitFor([&] { return viewer.Frames() >= 15 && taken("camera-big") > 0; }, std::chrono::seconds(30)))
        << "no picture of the big stream (" << viewer.Frames() << " shown); the SFU took "
        << script.sfuStats(room).toStyledString();

    // The order matters: the first step shows that the small stream stays away before anyone
    // picked it, the third that it stops again after being taken.
    struct Step {
        const char* what;
        TagKoCloudRemoteVideoStreamQualityType quality;
        bool smallComes;
    } steps[] = {{"the big stream taken", KoRemoteQuality_High, false},
                 {"the small stream picked", KoRemoteQuality_Low, true},
                 {"the big stream taken again", KoRemoteQuality_High, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The total keeps what earlier steps brought, so arrival is judged against its value just
        // before the switch, not against zero.
        const uint64_t before = taken("camera-small");
        const auto switched = Clock::now();
        ASSERT_TRUE(engine.SetRemoteVideoStreamType("pub", s.quality));
        if (s.smallComes) {
            // Its first packets come within a second (a loaded machine is given three).
            ASSERT_TRUE(WaitFor([&] { return taken("camera-small") > before; }, std::chrono::seconds(3)))
                << "no packet of the small stream reached the SFU; it took " << script.sfuStats(room).toStyledString();
            std::printf("small stream's first packets at the SFU %.2f s after it was picked\n",
                        std::chrono::duration<double>(Clock::now() - switched).count());
            // 320 is half the camera's 640. Packets at the SFU do not yet prove that the viewer's
            // pictures changed, so this is waited for separately.
            EXPECT_TRUE(WaitFor([&] { return viewer.LastWidth() == 320; }, std::chrono::seconds(10)))
                << "the small pictures were not shown (last width " << viewer.LastWidth() << ")";
            continue;
        }
        // What was on its way when the subscription changed has arrived by then.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Over two seconds, about 30 pictures at 15 a second, the small total must not move at all
        // while the big one grows. Without the second check a publisher that had stopped sending
        // would pass.
        const uint64_t settled = taken("camera-small"), bigBefore = taken("camera-big");
        std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_EQ(taken("camera-small"), settled) << "small stream packets reached the SFU while nobody took it";
        EXPECT_GT(taken("camera-big"), bigBefore) << "the big stream stopped too";
    }
    engine.ExitRoom(0);
    engine.Shutdown();
    publisher.closeInput();
    EXPECT_EQ(publisher.wait(20000), 0);
}
