// What the render hub keeps of a stream's pictures between its frames.
#include <gtest/gtest.h>


#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "mallocfigures.h"
#include "renderhub.h"

namespace {

using kortc::RenderHub;

using kortc::test::InUse;

// Keeps the first byte of each picture, which the test uses as its mark, and wakes the waiting
// test.
class Counter final : public IKoCloudRTCVideoRenderCallback {
public:
    void OnRenderVideoFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCVideoFrame* frame) override
    {
        std::lock_guard<std::mutex> lock(mu);
        firsts.push_back(frame->data[0]);
        cv.notify_all();
    }
    bool WaitCalls(size_t n)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return firsts.size() >= n; });
    }
    std::mutex mu;
    std::condition_variable cv;
    std::vector<char> firsts;
};

TEST(RenderHubMemoryTest, AStreamHoldsNoPictureOnceItsCallbackDrewIt)
{
    if (*kortc::test::WhyNoMallocFigures())
        GTEST_SKIP() << kortc::test::WhyNoMallocFigures();
    constexpr uint32_t kWidth = 1280, kHeight = 720;
    // I420 takes one and a half bytes a pixel, here 1382400 bytes.
    std::vector<char> bytes(size_t(kWidth) * kHeight * 3 / 2);
    KoCloudRTCVideoFrame frame{};
    frame.width = kWidth;
    frame.height = kHeight;
    frame.length = uint32_t(bytes.size());
    frame.data = bytes.data();

    // Declared before the hub, so it is still there while the hub is destroyed.
    Counter counter;
    RenderHub hub({}, {});
    const RenderHub::Key key = RenderHub::Remote("u1", KoStream_Main);
    hub.Attach(key, &counter);
    // Measured after the attach, so what the attach itself allocates is not counted as a held
    // picture.
    const size_t before = InUse();
    for (int n = 0; n < 4; ++n) {
        bytes[0] = char('a' + n);
        ASSERT_TRUE(hub.Offer(key, "u1", KoStream_Main, frame));
        // Waiting for each call before the next offer means no picture is replaced before it is
        // drawn, so all four marks arrive.
        ASSERT_TRUE(counter.WaitCalls(size_t(n) + 1)) << "picture " << n << " not drawn";
    }
    EXPECT_EQ(counter.firsts, (std::vector<char>{'a', 'b', 'c', 'd'}));
    // The stream's thread lets the picture go after the call: read until it
    // did, or for a bounded while.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t held = InUse() - std::min(before, InUse());
    // Half a picture is the line between the two outcomes: small allocations stay below 691200
    // bytes, a single kept picture goes over it.
    while (held >= bytes.size() / 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        held = InUse() - std::min(before, InUse());
    }
    EXPECT_LT(held, bytes.size() / 2) << held / 1024 << " KiB held for a stream whose pictures were all drawn";
    hub.Stop();
}

} // namespace
