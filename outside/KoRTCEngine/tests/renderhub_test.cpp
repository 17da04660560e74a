#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "renderhub.h"

namespace {

using kortc::RenderHub;
using Clock = std::chrono::steady_clock;

// A callback that runs `body` for each picture and keeps the first byte
// of each; `entered` is set while a call runs.
class Probe final : public IKoCloudRTCVideoRenderCallback {
public:
    explicit Probe(std::function<void()> body = {}) : m_body(std::move(body)) {}
    void OnRenderVideoFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCVideoFrame* frame) override
    {
        {
            std::lock_guard<std::mutex> lock(mu);
            firsts.push_back(frame->length ? frame->data[0] : -1);
            inside = true;
            cv.notify_all();
        }
        // Counted as returned however the body leaves, a throw included.
        struct Leave {
            Probe& p;
            ~Leave()
            {
                std::lock_guard<std::mutex> lock(p.mu);
                p.inside = false;
                ++p.returned;
                p.cv.notify_all();
            }
        } leave{*this};
        if (m_body)
            m_body();
    }
    // Until n calls have returned: what a call does inside it is done then.
    bool WaitReturned(size_t n)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return returned >= n; });
    }
    bool WaitCalls(size_t n)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return firsts.size() >= n; });
    }
    size_t Calls()
    {
        std::lock_guard<std::mutex> lock(mu);
        return firsts.size();
    }
    std::mutex mu;
    std::condition_variable cv;
    std::vector<int> firsts;
    bool inside = false;
    size_t returned = 0;

private:
    std::function<void()> m_body;
};

KoCloudRTCVideoFrame Picture(std::vector<char>& bytes, char first)
{
    bytes.assign(16, 0);
    bytes[0] = first;
    KoCloudRTCVideoFrame f{};
    f.videoFormat = KoPixel_I420;
    f.data = bytes.data();
    f.length = uint32_t(bytes.size());
    f.width = 4;
    f.height = 2;
    return f;
}

// A gate a callback waits at until the test opens it.
struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [this] { return open; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mu);
        open = true;
        cv.notify_all();
    }
};

const RenderHub::Key kA = RenderHub::Remote("a", KoStream_Main), kB = RenderHub::Remote("b", KoStream_Main);

TEST(RenderHub, ABusyCallbackGetsTheLatestPictureAndHoldsUpNoOtherStream)
{
    std::atomic<int> drawnA{0};
    RenderHub hub({}, [&](const RenderHub::Key& key, const KoCloudRTCVideoFrame&) {
        if (key == kA)
            ++drawnA;
    });
    Gate gate;
    Probe slow([&] { gate.Wait(); }), fast;
    hub.Attach(kA, &slow);
    hub.Attach(kB, &fast);
    std::vector<char> bytes;
    EXPECT_TRUE(hub.Offer(kA, "a", KoStream_Main, Picture(bytes, 1)));
    ASSERT_TRUE(slow.WaitCalls(1));
    // While it draws the first, three more come: only the last waits.
    for (char c = 2; c <= 4; ++c)
        EXPECT_TRUE(hub.Offer(kA, "a", KoStream_Main, Picture(bytes, c)));
    bytes[0] = 99; // the slot keeps its own copy
    for (char c = 1; c <= 3; ++c) {
        EXPECT_TRUE(hub.Offer(kB, "b", KoStream_Main, Picture(bytes, c)));
        ASSERT_TRUE(fast.WaitCalls(size_t(c))) << "the other stream is drawn meanwhile";
    }
    EXPECT_EQ(hub.Dropped(kA), 2u);
    gate.Open();
    ASSERT_TRUE(slow.WaitCalls(2));
    // A picture counts as drawn once its call returned; a stop before that
    // would rightly leave it uncounted.
    for (int i = 0; i < 500 && drawnA.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    hub.Stop();
    EXPECT_EQ(slow.firsts, (std::vector<int>{1, 4}));
    EXPECT_EQ(drawnA.load(), 2);
    EXPECT_FALSE(hub.Offer(kA, "a", KoStream_Main, Picture(bytes, 5))) << "nothing after the stop";
}

// What a callback does from inside its call, and what the hub does after.
TEST(RenderHub, CallbacksMayDetachReattachOrThrowFromInsideTheirCall)
{
    struct Case {
        const char* name;
        std::function<void(RenderHub&, Probe*&)> inside; // run in every call
        size_t callsAfterThree;                          // calls once three more pictures were offered
    };
    const Case cases[] = {
        {"detaching itself", [](RenderHub& hub, Probe*&) { hub.Attach(kA, nullptr); }, 1},
        {"attaching itself again", [](RenderHub& hub, Probe*& self) { hub.Attach(kA, self); }, 4},
        {"throwing", [](RenderHub&, Probe*&) { throw std::runtime_error("drawing failed"); }, 4},
        {"handing a picture to another stream", [](RenderHub& hub, Probe*&) {
             std::vector<char> b(16, 0);
             KoCloudRTCVideoFrame f{};
             f.data = b.data();
             f.length = 16;
             hub.Offer(kB, "b", KoStream_Main, f);
         }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> logged;
        std::mutex logMu;
        RenderHub hub(
            [&](const std::string& line) {
                std::lock_guard<std::mutex> lock(logMu);
                logged.push_back(line);
            },
            {});
        Probe* self = nullptr;
        Probe probe([&] { c.inside(hub, self); });
        self = &probe;
        hub.Attach(kA, &probe);
        std::vector<char> bytes;
        ASSERT_TRUE(hub.Offer(kA, "a", KoStream_Main, Picture(bytes, 1)));
        ASSERT_TRUE(probe.WaitReturned(1));
        for (char n = 2; n <= 4; ++n) {
            // Each comes after the call before it returned, so none replaces another.
            const bool attached = hub.Offer(kA, "a", KoStream_Main, Picture(bytes, n));
            EXPECT_EQ(attached, c.callsAfterThree > 1);
            if (attached) {
                ASSERT_TRUE(probe.WaitReturned(size_t(n)));
            }
        }
        hub.Stop(); // returns: no call is left waiting on another
        EXPECT_EQ(probe.Calls(), c.callsAfterThree);
        std::lock_guard<std::mutex> lock(logMu);
        EXPECT_EQ(logged.size(), std::string(c.name) == "throwing" ? 4u : 0u);
    }
}

TEST(RenderHub, ADetachFromAnotherThreadWaitsForTheCallUnderWay)
{
    RenderHub hub({}, {});
    Gate gate;
    Probe probe([&] { gate.Wait(); });
    hub.Attach(kA, &probe);
    std::vector<char> bytes;
    ASSERT_TRUE(hub.Offer(kA, "a", KoStream_Main, Picture(bytes, 1)));
    ASSERT_TRUE(probe.WaitCalls(1));
    std::atomic<bool> detached{false};
    std::thread detach([&] {
        hub.Attach(kA, nullptr);
        detached = true;
    });
    // The detach cannot return while the call runs: opened only after a look.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(detached.load()) << "the detach returned while its callback ran";
    gate.Open();
    detach.join();
    {
        std::lock_guard<std::mutex> lock(probe.mu);
        EXPECT_FALSE(probe.inside);
    }
    EXPECT_FALSE(hub.Offer(kA, "a", KoStream_Main, Picture(bytes, 2)));
    EXPECT_EQ(probe.Calls(), 1u);
}

} // namespace
