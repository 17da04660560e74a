#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "camerasend.h"
#include "loopwatch.h"
#include "senttally.h"
#include "videocodec.h"

namespace {

using kortc::CameraSend;
using namespace std::chrono_literals;

// The camera's sending over neighbours of the test's own: a drawn picture,
// a road that is only a token, and sinks that keep what they are given.
struct Road {
    std::atomic<int> picturesLeft{0}; // deadlines `wait` lets pass
    std::atomic<bool> sending{true};
    std::shared_ptr<void> road = std::make_shared<int>(0);
    // Called at each picture's deadline with its number (from 1).
    std::function<void(int deadline)> atDeadline;
    // The road's link is backlogged at this deadline.
    std::function<bool(int deadline)> backlogAt;

    std::mutex mu;
    int deadlines = 0; // while sending
    std::atomic<int> drawn{0}; // pictures made for the encoders
    std::vector<std::tuple<int, int, int>> told; // the source's size and rate
    struct Frame {
        bool small, key;
    };
    std::vector<Frame> frames;
    std::vector<std::string> failures;

    CameraSend::Neighbours Make()
    {
        CameraSend::Neighbours n;
        n.wait = [this](CameraSend::Clock::time_point until) {
            if (picturesLeft.fetch_sub(1) <= 0)
                return false;
            std::this_thread::sleep_until(until);
            return true;
        };
        n.now = [this](CameraSend::Now& now) {
            now.sending = sending;
            now.road = road;
            now.self = "me";
            int d = 0;
            {
                std::lock_guard<std::mutex> lock(mu);
                if (now.sending)
                    d = ++deadlines;
            }
            if (atDeadline && d > 0)
                atDeadline(d);
            now.backlogged = backlogAt && d > 0 && backlogAt(d);
        };
        n.draw = [this](const CameraSend::Now&, uint32_t frame, int width, int height, std::vector<char>& out) {
            ++drawn;
            out.assign(size_t(width) * height * 3 / 2, char(128));
            for (int i = 0; i < width * height; ++i)
                out[size_t(i)] = char((i + int(frame) * 7) & 0xff);
        };
        n.source = [this](const std::shared_ptr<void>&, int width, int height, int fps) {
            std::lock_guard<std::mutex> lock(mu);
            told.emplace_back(width, height, fps);
        };
        n.sink = [this](const std::shared_ptr<void>& r, bool small) -> CameraSend::Sink {
            EXPECT_EQ(r, road);
            return [this, small](const kortc::EncodedVideo& e) {
                std::lock_guard<std::mutex> lock(mu);
                frames.push_back({small, e.keyFrame});
                return true;
            };
        };
        n.encoderFailed = n.cameraFailed = [this](const std::string& why) {
            std::lock_guard<std::mutex> lock(mu);
            failures.push_back(why);
        };
        return n;
    }
};

void RunPictures(CameraSend& camera, Road& road, int pictures)
{
    road.picturesLeft = pictures;
    RunOrAbort("the camera's loop", 60s, [&] { camera.Run(); });
}

// Each row's settings over 25 deadlines at 25 fps: what each stream sent,
// its key frames, and what the road was told of the camera.
TEST(CameraSendTest, EachPictureFollowsTheSettingsAndTheLinksStep)
{
    struct Case {
        const char* name;
        bool sending, dual;
        int stepFps;      // the link's step (0: no word from the link)
        int keyAt;        // a key frame asked for at this deadline (0: none)
        bool bigSent, smallSent;
        int bigKeys;      // key frames of the big stream
    };
    const Case cases[] = {
        {"both streams", true, true, 0, 0, true, true, 1},
        {"big stream alone", true, false, 0, 0, true, false, 1},
        {"not sending", false, true, 0, 0, false, false, 0},
        {"a key frame asked for", true, true, 0, 12, true, true, 2},
        {"the link's step at half the rate", true, false, 12, 0, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kortc::SentTally sent;
        Road road;
        road.sending = c.sending;
        CameraSend camera(road.Make(), sent);
        camera.SetEncoding({160, 96, 25});
        camera.SetDual(c.dual);
        if (c.stepFps > 0)
            camera.SetRoadTarget(300, 160, 96, c.stepFps);
        if (c.keyAt > 0)
            road.atDeadline = [&](int d) {
                if (d == c.keyAt)
                    camera.RequestKeyFrame(false);
            };
        RunPictures(camera, road, 25);

        std::lock_guard<std::mutex> lock(road.mu);
        int big = 0, small = 0, bigKeys = 0, smallKeys = 0;
        for (const Road::Frame& f : road.frames) {
            (f.small ? small : big) += 1;
            (f.small ? smallKeys : bigKeys) += f.key ? 1 : 0;
        }
        EXPECT_EQ(big > 0, c.bigSent);
        EXPECT_EQ(small > 0, c.smallSent);
        EXPECT_EQ(bigKeys, c.bigKeys);
        if (c.smallSent) {
            EXPECT_EQ(smallKeys, 1);
        }
        if (c.bigSent) {
            EXPECT_FALSE(road.frames.empty() || road.frames.front().key == false) << "the first picture is a key frame";
            // The road hears of the camera's own size and rate once.
            EXPECT_EQ(road.told, (std::vector<std::tuple<int, int, int>>{{160, 96, 25}}));
            // One picture per deadline, or the step's share of them (the
            // encoder's own rate control may leave out some more).
            const int wanted = c.stepFps > 0 ? road.deadlines * c.stepFps / 25 : road.deadlines;
            EXPECT_NEAR(road.drawn.load(), wanted, 1) << road.deadlines << " deadlines";
        } else {
            EXPECT_TRUE(road.told.empty());
        }
        EXPECT_TRUE(road.failures.empty());
        int width = 0, height = 0;
        camera.SentSize(width, height);
        EXPECT_EQ(width, 160);
        EXPECT_EQ(height, 96);
    }
}

// While the road's link is backlogged no picture is made for the encoders
// (a picture dropped after them breaks its chain or goes stale), unless a
// key frame is due: that stream shows nothing until its key frame comes.
TEST(CameraSendTest, ABackloggedLinkLeavesPicturesOutBeforeTheEncodersButNotAKeyFrame)
{
    struct Case {
        const char* name;
        int from, to;     // backlogged deadlines (inclusive)
        int keyAt;        // the big stream's key frame asked at this deadline (0: none)
        bool smallKey;    // the small stream's instead
        int heldBack;     // pictures left out
        int bigKeys;
    };
    const Case cases[] = {
        {"ten deadlines backlogged", 10, 19, 0, false, 10, 1},
        {"backlogged from the start: the first key frame still goes", 1, 30, 0, false, 29, 1},
        {"a key frame asked in the backlog goes at once", 10, 19, 12, false, 9, 2},
        {"the small stream's key frame goes too", 10, 19, 12, true, 9, 1},
        {"never backlogged", 0, -1, 0, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kortc::SentTally sent;
        Road road;
        CameraSend camera(road.Make(), sent);
        camera.SetEncoding({160, 96, 25});
        road.backlogAt = [&](int d) { return d >= c.from && d <= c.to; };
        if (c.keyAt > 0)
            road.atDeadline = [&](int d) {
                if (d == c.keyAt)
                    camera.RequestKeyFrame(c.smallKey);
            };
        RunPictures(camera, road, 30);

        std::lock_guard<std::mutex> lock(road.mu);
        int bigKeys = 0, smallKeys = 0;
        for (const Road::Frame& f : road.frames)
            (f.small ? smallKeys : bigKeys) += f.key ? 1 : 0;
        EXPECT_EQ(int(camera.HeldBack()), c.heldBack);
        EXPECT_EQ(road.drawn.load(), road.deadlines - c.heldBack) << road.deadlines << " deadlines";
        EXPECT_EQ(bigKeys, c.bigKeys);
        EXPECT_EQ(smallKeys, c.smallKey ? 2 : 1);
        EXPECT_TRUE(road.frames.empty() || road.frames.front().key) << "the first picture is a key frame";
    }
}

// The settings and the road's word are set from other threads while the
// loop calls its neighbours: none of them finds the camera's lock held.
TEST(CameraSendTest, NeighboursMayChangeTheSettingsFromInsideTheirCalls)
{
    kortc::SentTally sent;
    Road road;
    CameraSend camera(road.Make(), sent);
    camera.SetEncoding({160, 96, 25});
    road.atDeadline = [&](int d) {
        camera.SetEncoding(camera.GetEncoding());
        int w, h;
        camera.SentSize(w, h);
        if (d == 5)
            camera.SetEncoding({320, 192, 25});
    };
    RunPictures(camera, road, 15);
    int width = 0, height = 0;
    camera.SentSize(width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 192);
    std::lock_guard<std::mutex> lock(road.mu);
    EXPECT_EQ(road.told, (std::vector<std::tuple<int, int, int>>{{160, 96, 25}, {320, 192, 25}}));
}

} // namespace

// Publishing is the room's: outside one a call changes nothing and tells no
// one; inside each call is made and the road told after it.
TEST(CameraSendTest, PublishingChangesOnlyInARoomAndTellsTheRoadEachTime)
{
    struct Step {
        bool inRoom, on;
        bool answer, published;
        int told; // the road's word so far
    } steps[] = {
        {false, true, false, false, 0},
        {true, true, true, true, 1},
        {true, true, true, true, 2}, // told again, though nothing changed
        {false, false, false, true, 2},
        {true, false, true, false, 3},
        {false, true, false, false, 3},
    };
    Road road;
    bool inRoom = false;
    int told = 0;
    bool publishedWhenTold = false;
    CameraSend::Neighbours n = road.Make();
    kortc::SentTally sent;
    CameraSend* self = nullptr;
    n.inRoom = [&] { return inRoom; };
    n.published = [&] {
        ++told;
        publishedWhenTold = self->Published();
    };
    CameraSend camera(n, sent);
    self = &camera;
    EXPECT_FALSE(camera.Published());
    for (const Step& s : steps) {
        inRoom = s.inRoom;
        EXPECT_EQ(camera.Publish(s.on), s.answer) << s.inRoom << s.on;
        EXPECT_EQ(camera.Published(), s.published) << s.inRoom << s.on;
        EXPECT_EQ(told, s.told) << s.inRoom << s.on;
        if (s.answer) {
            EXPECT_EQ(publishedWhenTold, s.on) << "the road is told once the change is made";
        }
    }
}

// The user's layer counts and encoder codes as the camera takes them, each
// call logged but a refused one.
TEST(CameraSendTest, TheUsersLayersAndEncoderCodesBecomeItsSettings)
{
    Road road;
    std::vector<std::string> logs;
    CameraSend::Neighbours n = road.Make();
    n.log = [&](const std::string& line) { logs.push_back(line); };
    kortc::SentTally sent;
    CameraSend camera(n, sent);
    struct Layers {
        int layers;
        bool answer, dual;
    } layers[] = {{2, true, true}, {1, true, false}, {-1, false, false}, {3, true, true},
                  {4, false, true}, {0, true, false}};
    for (const Layers& l : layers) {
        logs.clear();
        EXPECT_EQ(camera.SetLayers(l.layers), l.answer) << l.layers;
        EXPECT_EQ(camera.Dual(), l.dual) << l.layers;
        EXPECT_EQ(logs, l.answer ? std::vector<std::string>{"EnableEncodeDualStreamMode " + std::to_string(l.layers)}
                                 : std::vector<std::string>{})
            << l.layers;
    }
    struct Code {
        int resolution, fps;
        int width, height, wantFps;
    } codes[] = {{114, 30, 1920, 1080, 30}, {108, 15, 640, 360, 15}, {112, 0, 1280, 720, 25},
                 {7, -3, 1280, 720, 25}};
    for (const Code& c : codes) {
        logs.clear();
        camera.SetEncoderParam(c.resolution, c.fps);
        const CameraSend::Encoding e = camera.GetEncoding();
        EXPECT_EQ(e.width, c.width) << c.resolution;
        EXPECT_EQ(e.height, c.height) << c.resolution;
        EXPECT_EQ(e.fps, c.wantFps) << c.resolution;
        EXPECT_EQ(logs, std::vector<std::string>{"SetVideoEncoderParam " + std::to_string(c.resolution) + " fps " +
                                                 std::to_string(c.fps)});
    }
}
