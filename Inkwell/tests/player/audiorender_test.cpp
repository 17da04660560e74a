// The audio output watch on real message windows and the render holder's
// status poll on a driven tick.

#include "player/audiorender.h"
#include "playerfixture.h"

#include <Common/tickcount.h>
#include <Common/overrides.h>

#include <gtest/gtest.h>

using namespace playertest;

namespace {

// The device cases swap in a test device list and count the notifications that reach a real
// message window while this thread pumps its messages. The render case replaces the tick source
// with Now, so g_now alone decides when a status poll is due and no test has to sit through the
// 2000 ms.
uint64_t g_now = 0;
uint64_t Now() { return g_now; }

class DeviceWatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        devices = std::make_shared<TestDevices>();
        platform::media::SetAudioDeviceList(devices);
        platform::SetMessagePumpThread();
        wnd = platform::RegisterMessageWindow(L"KmDeviceWatchTest", L"", [this](HWND, UINT msg, WPARAM, LPARAM) {
            // The comparison adds 0 or 1, so other messages reaching the window leave the count
            // alone.
            notes += msg == WM_AUDIO_DEVICE_CHANGE_NOTIFY;
            return LRESULT(0);
        });
        ASSERT_NE(wnd, nullptr);
    }
    void TearDown() override
    {
        // The window's callback captures this fixture, so the window has to go before the fixture
        // does.
        DestroyWindow(wnd);
        platform::media::SetAudioDeviceList(nullptr);
    }
    std::shared_ptr<TestDevices> devices;
    HWND wnd = nullptr;
    int notes = 0;
};

TEST_F(DeviceWatch, AnswersPresenceAndPostsOneMessagePerChange)
{
    CAudioRenderDeviceEventCenter center(wnd);
    // Starting from -1 shows that the 0 read below was written by the call, although the call
    // itself failed.
    int exists = -1;
    EXPECT_EQ(center.ExistDefaultAudioRenderDevice(exists), E_NOTFOUND);
    EXPECT_EQ(exists, 0);
    ASSERT_EQ(center.RegisterDevice(), S_OK); // a second registration adds no client
    devices->Add(L"speakers");
    ASSERT_TRUE(PumpUntil([&] { return notes >= 1; }));
    // PumpUntil stops at the first message. Another 50 ms of pumping gives a duplicate, say from
    // the second registration, time to arrive and break the count of 1.
    platform::PumpMessages(50);
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(center.ExistDefaultAudioRenderDevice(exists), S_OK);
    EXPECT_EQ(exists, 1);

    center.Clear(); // no more messages
    devices->Remove(L"speakers");
    platform::PumpMessages(50);
    EXPECT_EQ(notes, 1);
}

TEST_F(DeviceWatch, AWindowThatIsGoneIsRefused)
{
    HWND gone = platform::RegisterMessageWindow(L"KmDeviceWatchGone", L"", [](HWND, UINT, WPARAM, LPARAM) {
        return LRESULT(0);
    });
    DestroyWindow(gone);
    CAudioRenderDeviceEventCenter center(gone);
    int exists = -1;
    EXPECT_EQ(center.ExistDefaultAudioRenderDevice(exists), E_UNEXPECTED);
    EXPECT_EQ(exists, 0);
    CAudioRenderDeviceEventCenter none(nullptr);
    EXPECT_EQ(none.RegisterDevice(), E_UNEXPECTED);
}

TEST(AudioRenderThread, StatusIsPolledEveryTwoSecondsAndTakenOnce)
{
    g_now = 100000;
    Util::Tick::OverrideTickSource(&Now);
    {
        CAudioRenderThread render;
        int works = -1;
        EXPECT_EQ(render.CheckAudioStatus(works), 0); // no payload
        ASSERT_EQ(render.Start(std::make_shared<audio_frame_pool_t>()), S_OK);
        EXPECT_NE(render.ThreadId(), 0u);
        auto param = render.Param();
        param->SetStatus(0);
        EXPECT_EQ(render.CheckAudioStatus(works), 0); // within 2000 ms of the last poll
        // Exactly 2000 ms is enough: 102000 - 100000 meets the limit. The answer is a flag and not
        // the stored status: status 0 gives works 0, status 3 gives works 1.
        g_now += 2000;
        ASSERT_EQ(render.CheckAudioStatus(works), 1);
        EXPECT_EQ(works, 0);
        g_now += 2000;
        EXPECT_EQ(render.CheckAudioStatus(works), 0); // taken: nothing to report
        param->SetStatus(3);
        g_now += 2000;
        ASSERT_EQ(render.CheckAudioStatus(works), 1);
        EXPECT_EQ(works, 1);

        const uint64_t first = render.ThreadId();
        ASSERT_EQ(render.Start(std::make_shared<audio_frame_pool_t>()), S_OK); // ends the old task
        EXPECT_NE(render.ThreadId(), first);
        render.ExitRenderThread();
        EXPECT_EQ(render.ThreadId(), 0u);
    }
    // The inner scope has destroyed the render holder by now, so its whole life ran on g_now.
    Util::Tick::OverrideTickSource(nullptr);
}

} // namespace
