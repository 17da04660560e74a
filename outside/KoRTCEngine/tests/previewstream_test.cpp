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
        std::this_thread::sleep_for(delay);
        std::lock_guard<std::mutex> lock(mu);
        ++count;
        user = userId ? userId : "";
        width = int(frame->width);
        height = int(frame->height);
        uint32_t number = 0;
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
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (Count() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(2ms);
        return Count() >= n;
    }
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
    s.fps = 100;
    s.self = self;
    return s;
}

// Who sees the camera: the preview and the test on or off, the test with
// its own callback or none (then the local renderer's).
struct WhoCase {
    const char* name;
    bool preview, test, testOwnCallback;
    bool localSees, ownSees;
};

void PrintTo(const WhoCase& c, std::ostream* os) { *os << c.name; }

class PreviewStreamWho : public ::testing::TestWithParam<WhoCase> {};

TEST_P(PreviewStreamWho, EachRunningUseReachesItsCallback)
{
    const WhoCase& c = GetParam();
    Eye local, own; // before the hub: they outlive its threads
    RenderHub hub({}, {});
    {
        PreviewStream stream(hub, [] { return Small(); });
        stream.SetLocalRenderer(&local);
        if (c.preview) {
            EXPECT_FALSE(stream.Set(true, true)) << "it did not run before";
        }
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
        const PreviewStream::Counts counts = stream.Totals();
        EXPECT_EQ(counts.preview > 0, c.preview);
        // The test's own slot serves it unless its pictures are the preview's.
        EXPECT_EQ(counts.test > 0, c.test && (c.testOwnCallback || !c.preview));
    }
    hub.Stop();
    EXPECT_EQ(local.Count() > 0, c.localSees);
    EXPECT_EQ(own.Count() > 0, c.ownSees);
    if (c.localSees) {
        EXPECT_EQ(local.width, 64);
        EXPECT_EQ(local.height, 36);
        EXPECT_EQ(local.user, "me");
    }
}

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
    local.delay = 15ms;
    PreviewStream stream(hub, [] { return Small(); });
    stream.SetLocalRenderer(&local);
    EXPECT_FALSE(stream.Set(true, false)) << "stopping what never ran";
    for (int round = 0; round < 5; ++round) {
        const int from = local.Count();
        EXPECT_FALSE(stream.Set(true, true));
        ASSERT_TRUE(local.WaitFor(from + 2));
        EXPECT_TRUE(stream.Set(true, false));
        const int atStop = local.Count();
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(local.Count(), atStop) << "a picture after the stop, round " << round;
        // Each run numbers its pictures afresh; the slot hands on the latest.
        std::lock_guard<std::mutex> lock(local.mu);
        for (size_t i = size_t(from) + 1; i < local.numbers.size(); ++i)
            EXPECT_GT(local.numbers[i], local.numbers[i - 1]) << "round " << round;
    }
    hub.Stop();
}

TEST(PreviewStream, EachPictureTakesTheShapeItsOwnerGivesThen)
{
    Eye local;
    RenderHub hub({}, {});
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

} // namespace
