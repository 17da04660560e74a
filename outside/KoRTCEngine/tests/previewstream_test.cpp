/*
 * Runs a preview stream against a render hub and judges it by what recording callbacks received.
 * The stream is driven either directly, with a function that gives each picture's shape, or
 * through a set of neighbour functions standing for the engine's parts, which the camera-opening
 * tests steer by plain values. Pictures arrive outside the test's own flow, so the tests wait for
 * a count with a limit and compare what was kept under a lock. Callbacks and the values that the
 * shape functions read are declared before the stream, so they are destroyed after it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "previewstream.h"

namespace {

using kortc::PreviewStream;
using kortc::RenderHub;
using namespace std::chrono_literals;

// A render callback that keeps what it was given.
class Eye final : public IKoCloudRTCVideoRenderCallback {
public:
    void OnRenderVideoFrame(const char* userId, TagKoCloudRTCStreamType, KoCloudRTCVideoFrame* frame) override
    {
        // The sleep comes before the lock: a slow callback must not hold up Count() and WaitFor(),
        // which need the same mutex.
        std::this_thread::sleep_for(delay);
        std::lock_guard<std::mutex> lock(mu);
        ++count;
        user = userId ? userId : "";
        width = int(frame->width);
        height = int(frame->height);
        uint32_t number = 0;
        // The picture's first four bytes are taken as its number within the run. They are copied
        // rather than read through a cast pointer, which would assume an alignment that the buffer
        // need not have.
        std::memcpy(&number, frame->data, sizeof number);
        numbers.push_back(number);
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(mu);
        return count;
    }
    bool WaitFor(int n)
    {
        // Polls for up to five seconds, so a stream that delivers nothing fails the test instead
        // of hanging it. Count() takes the lock itself, so the caller must not hold it.
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (Count() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(2ms);
        // Counted once more after the loop, so a picture that came just at the limit still passes.
        return Count() >= n;
    }
    // Read without the lock, so it is set before the stream starts.
    std::chrono::milliseconds delay{0}; // a slow callback: a picture waits in its slot meanwhile
    std::mutex mu;
    int count = 0, width = 0, height = 0;
    std::string user;
    std::vector<uint32_t> numbers;
};

PreviewStream::Shape Small(const std::string& self = "me")
{
    PreviewStream::Shape s;
    s.width = 64;
    s.height = 36;
    // A hundred a second is a picture every 10 ms: three pictures take about 30 ms, and the waits
    // of 50 and 100 ms below span about five and ten.
    s.fps = 100;
    s.self = self;
    return s;
}

// Who sees the camera: the preview and the test on or off, the test with
// its own callback or none (then the local renderer's).
struct WhoCase {
    const char* name;
    bool preview, test, testOwnCallback;
    // The expected outcome: which of the two callbacks must have been given pictures by the end.
    bool localSees, ownSees;
};

// GoogleTest finds this by its argument's type and prints a failing case by its name rather than
// as raw bytes.
void PrintTo(const WhoCase& c, std::ostream* os) { *os << c.name; }

class PreviewStreamWho : public ::testing::TestWithParam<WhoCase> {};

TEST_P(PreviewStreamWho, EachRunningUseReachesItsCallback)
{
    const WhoCase& c = GetParam();
    Eye local, own; // before the hub: they outlive its threads
    RenderHub hub({}, {});
    {
        // The inner block ends the stream before the hub is stopped, so the hub is there for as
        // long as the stream is.
        PreviewStream stream(hub, [] { return Small(); });
        stream.SetLocalRenderer(&local);
        if (c.preview) {
            EXPECT_FALSE(stream.Set(true, true)) << "it did not run before";
        }
        // A null callback hands the test's pictures to the local renderer, which is how
        // "TestWithoutOneDrawsForTheLocalRenderer" expects pictures there with the preview off.
        if (c.test)
            stream.Set(false, true, c.testOwnCallback ? &own : nullptr);
        EXPECT_EQ(stream.PreviewOn(), c.preview);
        EXPECT_EQ(stream.TestOn(), c.test);
        if (c.localSees) {
            EXPECT_TRUE(local.WaitFor(3));
        }
        if (c.ownSees) {
            EXPECT_TRUE(own.WaitFor(3));
        }
        std::this_thread::sleep_for(100ms); // ten pictures' time for those that should see nothing
        stream.Stop();
        // Read after the stop, when the figures no longer move.
        const PreviewStream::Counts counts = stream.Totals();
        EXPECT_EQ(counts.preview > 0, c.preview);
        // The test's own slot serves it unless its pictures are the preview's.
        EXPECT_EQ(counts.test > 0, c.test && (c.testOwnCallback || !c.preview));
    }
    hub.Stop();
    // Checked again at the very end, because the waits above cover just the callbacks that should
    // see pictures; here the others must still stand at zero.
    EXPECT_EQ(local.Count() > 0, c.localSees);
    EXPECT_EQ(own.Count() > 0, c.ownSees);
    if (c.localSees) {
        EXPECT_EQ(local.width, 64);
        EXPECT_EQ(local.height, 36);
        EXPECT_EQ(local.user, "me");
    }
}

// The last argument names each instance after its case, so those names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, PreviewStreamWho,
    ::testing::Values(WhoCase{"Nothing", false, false, false, false, false},
                      WhoCase{"Preview", true, false, false, true, false},
                      WhoCase{"TestWithItsOwnCallback", false, true, true, false, true},
                      WhoCase{"TestWithoutOneDrawsForTheLocalRenderer", false, true, false, true, false},
                      WhoCase{"Both", true, true, true, true, true}),
    [](const ::testing::TestParamInfo<WhoCase>& info) { return std::string(info.param.name); });

TEST(PreviewStream, NoPictureReachesTheCallbackOnceAStopReturnsAndAStopAnswersWhetherItRan)
{
    Eye local;
    RenderHub hub({}, {});
    // Slower than the 10 ms between pictures, so at a stop one picture may be inside the callback
    // while the next waits in its slot. Both have to be dealt with before Set returns.
    local.delay = 15ms;
    PreviewStream stream(hub, [] { return Small(); });
    stream.SetLocalRenderer(&local);
    EXPECT_FALSE(stream.Set(true, false)) << "stopping what never ran";
    for (int round = 0; round < 5; ++round) {
        // The eye counts on across the rounds, so each round waits for two pictures beyond this
        // mark.
        const int from = local.Count();
        EXPECT_FALSE(stream.Set(true, true));
        ASSERT_TRUE(local.WaitFor(from + 2));
        EXPECT_TRUE(stream.Set(true, false));
        // Taken right after the stop returned. The 50 ms that follow would fit about three more of
        // these 15 ms callbacks, enough for a late one to show.
        const int atStop = local.Count();
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(local.Count(), atStop) << "a picture after the stop, round " << round;
        // Each run numbers its pictures afresh; the slot hands on the latest.
        std::lock_guard<std::mutex> lock(local.mu);
        // Starts one past the round's first picture, since numbering begins again with each run:
        // with from = 2 the first pair compared is 3 against 2, never 2 against 1. Gaps are
        // allowed because a waiting picture may be replaced by a newer one.
        for (size_t i = size_t(from) + 1; i < local.numbers.size(); ++i)
            EXPECT_GT(local.numbers[i], local.numbers[i - 1]) << "round " << round;
    }
    hub.Stop();
}

TEST(PreviewStream, EachPictureTakesTheShapeItsOwnerGivesThen)
{
    Eye local;
    RenderHub hub({}, {});
    // Atomic because the test changes it while the running stream may be asking for a shape.
    std::atomic<int> width{64};
    PreviewStream stream(hub, [&width] {
        PreviewStream::Shape s = Small();
        s.width = width;
        return s;
    });
    stream.SetLocalRenderer(&local);
    stream.Set(true, true);
    ASSERT_TRUE(local.WaitFor(1));
    width = 128;
    const auto until = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        {
            // Held for the check alone and released before the sleep below, or the callback could
            // not store the next picture.
            std::lock_guard<std::mutex> lock(local.mu);
            if (local.width == 128)
                break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the new width never came";
        std::this_thread::sleep_for(2ms);
    }
    stream.Stop();
    hub.Stop();
}

// The engine's parts the camera's opening reads, as plain values.
struct Parts {
    // Atomic, as the test changes these between steps while a stream may be reading them.
    std::atomic<bool> camera{true}, inRoom{true}, clip{false};
    std::atomic<int> width{64}, height{36}, fps{100}, announced{0};
    std::string self = "me"; // set before the stream runs

    // The functions keep a pointer to this object, so it must stay in place and outlive the stream
    // they are given to.
    PreviewStream::Neighbours Make()
    {
        PreviewStream::Neighbours n;
        n.encoding = [this](int& w, int& h, int& f) {
            w = width;
            h = height;
            f = fps;
        };
        n.self = [this] { return self; };
        n.clip = [this] { return clip.load(); };
        n.anyCamera = [this] { return camera.load(); };
        n.inRoom = [this] { return inRoom.load(); };
        // Counts the calls, so a test can tell one announcement from none or from two.
        n.announce = [this] { ++announced; };
        return n;
    }
};

// Opening and closing the camera, step by step: what it answers, whether
// it runs, and whether the members were told.
TEST(PreviewStream, TheCameraOpensOnlyWithACameraAndTheRoomHearsOfThePreviewOnly)
{
    struct Step {
        const char* what;
        bool camera, inRoom, preview, on;
        // What SetCamera returns: on opening, whether the camera is now on, which holds for a
        // repeated opening too; on closing, whether that use had been running.
        bool answer, previewOn, testOn;
        int announced;
    };
    // The rows run in order on one stream, each starting from the state the last one left. Closing
    // the preview without a camera, for instance, answers true because the earlier rows opened it.
    const Step steps[] = {
        {"no camera: the preview refused", false, true, true, true, false, false, false, 0},
        {"no camera: closing what never ran", false, true, true, false, false, false, false, 0},
        {"the preview opened in the room", true, true, true, true, true, true, false, 1},
        {"opened again: nothing new", true, true, true, true, true, true, false, 0},
        {"the test opened: the room not told", true, true, false, true, true, true, true, 0},
        {"the test closed", true, true, false, false, true, true, false, 0},
        {"the test closed again", true, true, false, false, false, true, false, 0},
        {"the camera gone: closing needs none", false, true, true, false, true, false, false, 1},
        {"out of the room: opened, not told", true, false, true, true, true, true, false, 0},
        {"out of the room: closed, not told", true, false, true, false, true, false, false, 0},
    };
    Parts parts;
    RenderHub hub({}, {});
    {
        PreviewStream stream(hub, parts.Make());
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            parts.camera = s.camera;
            parts.inRoom = s.inRoom;
            // Set back for each step, so the figure in the row is that step's own and not a
            // running sum.
            parts.announced = 0;
            EXPECT_EQ(stream.SetCamera(s.preview, s.on), s.answer);
            EXPECT_EQ(stream.PreviewOn(), s.previewOn);
            EXPECT_EQ(stream.TestOn(), s.testOn);
            EXPECT_EQ(parts.announced.load(), s.announced);
        }
    }
    hub.Stop();
}

// Each picture's figures: the camera's encoding, its rate 25 where the
// encoding names none, the local user and the clip's choice.
TEST(PreviewStream, ThePicturesFiguresComeFromTheCamerasEncoding)
{
    struct Case {
        int width, height, fps;
        bool clip;
        int shapeFps;
    } cases[] = {
        {1280, 720, 25, false, 25}, {640, 360, 30, true, 30}, {320, 180, 0, false, 25}, {64, 36, -5, true, 25},
    };
    Parts parts;
    parts.self = "ann";
    RenderHub hub({}, {});
    // Never started: ShapeNow() is asked directly. The same stream serves all four cases, so
    // figures remembered from an earlier call would fail the next one.
    PreviewStream stream(hub, parts.Make());
    for (const Case& c : cases) {
        parts.width = c.width;
        parts.height = c.height;
        parts.fps = c.fps;
        parts.clip = c.clip;
        const PreviewStream::Shape shape = stream.ShapeNow();
        EXPECT_EQ(shape.width, c.width);
        EXPECT_EQ(shape.height, c.height);
        // A rate of 30 passes through unchanged, while 0 and -5 both become 25.
        EXPECT_EQ(shape.fps, c.shapeFps) << c.fps;
        EXPECT_EQ(shape.clip, c.clip);
        EXPECT_EQ(shape.self, "ann");
    }
    // A stream given its figures straight has no camera to open.
    PreviewStream plain(hub, [] { return Small(); });
    // Refused although the arguments ask for an opening, and the preview must stay off as well;
    // Set() is what starts such a stream.
    EXPECT_FALSE(plain.SetCamera(true, true));
    EXPECT_FALSE(plain.PreviewOn());
    hub.Stop();
}

} // namespace
