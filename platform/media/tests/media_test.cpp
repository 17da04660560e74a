// The media layer on files made here: opening, the session's events, frames
// handed to the window's sink, the clock and the sound volume.

#include "mediafiles.h"

#include <platform/media.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

using platform::com::ComPtr;

namespace {

using mediatest::OpenSource;
using Events = mediatest::SessionEvents;
const mediatest::TestFiles& TheFiles() { return mediatest::SharedTestFiles(); }
ComPtr<IMFTopology> Build(IMFMediaSource* source, HWND window) { return mediatest::BuildTopology(source, window); }

// Turns playback into a list that a test can check: the number drawn into each frame is read back
// and appended, so a dropped, repeated or swapped frame shows up as a wrong entry. An unreadable
// frame leaves -1. Reading the fields takes m, as frames may arrive on another thread.
class Sink final : public platform::media::VideoSink {
public:
    void Present(const platform::media::VideoFrame& f) override
    {
        std::lock_guard<std::mutex> lock(m);
        // The rows are taken as packed, 4 bytes a pixel with no padding, so a row of 160 pixels
        // has a stride of 640.
        counters.push_back(mediatest::ReadCounter(f.bgra.data(), f.width, f.height, f.width * 4));
        width = f.width;
        height = f.height;
    }
    std::mutex m;
    std::vector<int> counters;
    int width = 0, height = 0;
};

TEST(MediaSource, FilesThatCannotBeDecodedFailToOpen)
{
    const auto& f = TheFiles();
    struct Case {
        std::string path;
        bool opens;
    } cases[] = {{f.clip, true}, {f.tone, true}, {f.cut, false}, {f.text, false}, {f.dir + "/missing.mp4", false}};
    for (const auto& c : cases) {
        ComPtr<IMFMediaSource> source;
        HRESULT hr = OpenSource(c.path, &source);
        EXPECT_EQ(SUCCEEDED(hr), c.opens) << c.path << " 0x" << std::hex << hr;
        EXPECT_EQ(source.get() != nullptr, c.opens) << c.path;
    }
}

TEST(MediaSource, DescribesStreamsDurationAndFrameRate)
{
    ComPtr<IMFMediaSource> source;
    ASSERT_EQ(OpenSource(TheFiles().clip, &source), S_OK);
    ComPtr<IMFPresentationDescriptor> pd;
    ASSERT_EQ(source->CreatePresentationDescriptor(&pd), S_OK);
    UINT64 duration = 0;
    ASSERT_EQ(pd->GetUINT64(MF_PD_DURATION, &duration), S_OK);
    // Durations count units of 100 ns, so 10000000 is one second. The 0.1 leaves room for the
    // sound, which MakeClip writes in whole encoder frames and which may run a little past the
    // asked length.
    EXPECT_NEAR(static_cast<double>(duration) / 1e7, 1.0, 0.1);
    DWORD n = 0;
    pd->GetStreamDescriptorCount(&n);
    ASSERT_EQ(n, 2u);
    int video = 0, audio = 0;
    for (DWORD i = 0; i < n; ++i) {
        BOOL selected = 0;
        ComPtr<IMFStreamDescriptor> sd;
        ASSERT_EQ(pd->GetStreamDescriptorByIndex(i, &selected, &sd), S_OK);
        EXPECT_TRUE(selected);
        ComPtr<IMFMediaTypeHandler> h;
        sd->GetMediaTypeHandler(&h);
        ComPtr<IMFMediaType> t;
        h->GetCurrentMediaType(&t);
        GUID major;
        t->GetMajorType(&major);
        UINT32 num = 0, den = 0;
        if (major == MFMediaType_Video) {
            ++video;
            ASSERT_EQ(t->GetRatio(MF_MT_FRAME_RATE, &num, &den), S_OK);
            EXPECT_EQ(num / den, 25u);
        } else {
            ++audio;
            // A sound type carries no frame rate, so the lookup has to report it missing rather
            // than hand back zeros.
            EXPECT_EQ(t->GetRatio(MF_MT_FRAME_RATE, &num, &den), MF_E_NOT_FOUND);
        }
    }
    EXPECT_EQ(video, 1);
    EXPECT_EQ(audio, 1);
}

TEST(MediaSession, PlaysToTheEndHandingFramesInOrderToTheWindowSink)
{
    ComPtr<IMFMediaSource> source;
    ASSERT_EQ(OpenSource(TheFiles().clip, &source), S_OK);
    // No window stands behind this handle; it is a key that has to be the same for the sink, the
    // topology and the unregistering.
    HWND window = reinterpret_cast<HWND>(0x5151);
    auto sink = std::make_shared<Sink>();
    platform::media::RegisterVideoSink(window, sink);
    ComPtr<IMFMediaSession> session;
    ASSERT_EQ(MFCreateMediaSession(nullptr, &session), S_OK);
    ComPtr<Events> events(new Events(session.get()));
    ASSERT_EQ(session->BeginGetEvent(events.get(), nullptr), S_OK);
    EXPECT_EQ(session->BeginGetEvent(events.get(), nullptr), MF_E_INVALIDREQUEST); // one wait at a time
    ComPtr<IMFTopology> topo = Build(source.get(), window);
    ASSERT_EQ(session->SetTopology(0, topo), S_OK);
    ASSERT_TRUE(events->WaitFor(MESessionTopologyStatus));

    ComPtr<IMFVideoDisplayControl> display;
    ASSERT_EQ(MFGetService(session.get(), MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl,
                           reinterpret_cast<void**>(&display)), S_OK);
    RECT_MF dest{0, 0, 160, 120};
    display->SetVideoPosition(nullptr, &dest);
    ComPtr<IMFAudioStreamVolume> volume;
    ASSERT_EQ(MFGetService(session.get(), MR_STREAM_VOLUME_SERVICE, IID_IMFAudioStreamVolume,
                           reinterpret_cast<void**>(&volume)), S_OK);
    UINT32 channels = 0;
    volume->GetChannelCount(&channels);
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(volume->SetChannelVolume(0, 1.5f), E_INVALIDARG);

    // An empty start position asks for no seek, so a fresh session plays from the start of the
    // clip.
    PROPVARIANT empty;
    ASSERT_EQ(session->Start(&GUID_NULL, &empty), S_OK);
    ASSERT_TRUE(events->WaitFor(MEEndOfPresentation));
    auto seen = events->All();
    // Stops here if events are missing, as the indexes below could run past the list. Set, status,
    // started and end make four.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0].type, MESessionTopologySet);
    EXPECT_EQ(seen[1].type, MESessionTopologyStatus);
    EXPECT_EQ(seen[1].topo, MF_TOPOSTATUS_READY);
    EXPECT_EQ(seen[2].type, MESessionStarted);
    EXPECT_EQ(seen[2].status, S_OK);

    std::lock_guard<std::mutex> lock(sink->m);
    EXPECT_EQ(sink->width, 160);
    EXPECT_EQ(sink->height, 120);
    // One second at 25 frames a second gives 25 frames, and MakeClip numbers them from 0, so entry
    // i has to read i.
    ASSERT_EQ(sink->counters.size(), 25u) << ::testing::PrintToString(sink->counters);
    for (size_t i = 0; i < sink->counters.size(); ++i)
        EXPECT_EQ(sink->counters[i], static_cast<int>(i));
    platform::media::UnregisterVideoSink(window);

    // Close reports its end through the event queue, so that event is awaited before Shutdown ends
    // the queue.
    session->Close();
    EXPECT_TRUE(events->WaitFor(MESessionClosed));
    session->Shutdown();
}

TEST(MediaSession, StartPastTheEndIsAnInvalidPositionAndClockFollowsPause)
{
    ComPtr<IMFMediaSource> source;
    ASSERT_EQ(OpenSource(TheFiles().clip, &source), S_OK);
    ComPtr<IMFMediaSession> session;
    MFCreateMediaSession(nullptr, &session);
    ComPtr<Events> events(new Events(session.get()));
    session->BeginGetEvent(events.get(), nullptr);
    session->SetTopology(0, Build(source.get(), nullptr));
    ASSERT_TRUE(events->WaitFor(MESessionTopologyStatus));
    PROPVARIANT pos;
    pos.vt = VT_I8;
    pos.hVal = 50 * 10000000LL;
    session->Start(&GUID_NULL, &pos);
    ASSERT_TRUE(events->WaitFor(MESessionStarted));
    // The refusal is read from the status of the started event, not from what Start returns.
    EXPECT_EQ(events->All().back().status, MF_E_INVALID_POSITION);

    pos.hVal = 5000000; // 0.5 s
    session->Start(&GUID_NULL, &pos);
    session->Pause(); // carried out right after the start, in order
    ASSERT_TRUE(events->WaitFor(MESessionPaused));
    // The refused start already counted as one started event and WaitFor counts from the
    // beginning, so the good one is the second.
    ASSERT_TRUE(events->WaitFor(MESessionStarted, 2));
    ComPtr<IMFClock> clock;
    session->GetClock(&clock);
    int64_t t1 = 0, t2 = 0;
    clock->GetTime(&t1);
    // A running clock would move on by about 500000 units in these 50 ms.
    usleep(50000);
    clock->GetTime(&t2);
    EXPECT_EQ(t1, t2); // paused: the clock stands
    EXPECT_GE(t1, 5000000); // from the start place on
    session->Shutdown();
}

} // namespace

namespace {

// A device list whose watcher reports a change over and over; going, it
// waits until its watcher is inside a report, then stops and joins it.
class BusyDeviceList final : public platform::media::AudioDeviceList {
public:
    ~BusyDeviceList() override
    {
        // The count goes up just before each report, so a change since this reading means the
        // watcher has got to a new one. If whoever drops the list holds a lock that the report
        // needs, the join below never ends, which is the deadlock the test looks for. A list that
        // was never watched has no thread and skips both waits.
        const int seen = m_reports.load();
        while (m_thread.joinable() && m_reports.load() == seen)
            std::this_thread::yield();
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::vector<std::wstring> OutputDevices() override { return {L"busy"}; }
    void Watch(std::function<void(const std::wstring&, DWORD)> changed) override
    {
        m_thread = std::thread([this, changed] {
            while (!m_stop) {
                ++m_reports;
                changed(L"busy", 1);
            }
        });
    }

private:
    std::atomic<int> m_reports{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

TEST(AudioDevices, ReplacingAListWhoseWatcherIsReportingDoesNotDeadlock)
{
    // The replacement runs on a thread of its own: a deadlock shows as a
    // replacement that never returns.
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread replacing([&] {
        // From the second round on, each new list replaces one with a watcher still reporting; the
        // nullptr after the loop does the same to the fifth.
        for (int i = 0; i < 5; ++i)
            platform::media::SetAudioDeviceList(std::make_shared<BusyDeviceList>());
        platform::media::SetAudioDeviceList(nullptr);
        done.set_value();
    });
    if (finished.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "replacing the device list deadlocked";
        // _Exit runs no destructors or exit handlers and need not flush streams, so the failure
        // text is pushed out first.
        std::fflush(stdout);
        std::_Exit(1); // the stuck thread cannot be joined
    }
    replacing.join();
}
