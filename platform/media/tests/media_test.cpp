// The media layer on files made here: opening, the session's events, frames
// handed to the window's sink, the clock and the sound volume.

#include "mediafiles.h"

#include <platform/media.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

using platform::com::ComPtr;

namespace {

struct Files {
    std::string dir, clip, tone, cut, text;
};

const Files& TheFiles()
{
    static Files f = [] {
        Files out;
        char tmpl[] = "/tmp/km-media-XXXXXX";
        out.dir = mkdtemp(tmpl);
        out.clip = out.dir + "/count.mp4";
        out.tone = out.dir + "/tone.m4a";
        out.cut = out.dir + "/cut.mp4";
        out.text = out.dir + "/text.mp4";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (out.dir + "/out.raw").c_str(), 1);
        mediatest::ClipSpec spec;
        spec.seconds = 1.0;
        EXPECT_EQ(mediatest::MakeClip(out.clip, spec), "");
        spec.video = false;
        EXPECT_EQ(mediatest::MakeClip(out.tone, spec), "");
        EXPECT_TRUE(mediatest::CutFile(out.clip, out.cut, 0.5));
        EXPECT_TRUE(mediatest::WriteText(out.text, "this is no movie\n"));
        return out;
    }();
    return f;
}

std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Re-arms the event wait and records every event.
class Events final : public platform::com::ObjectImpl<IMFAsyncCallback> {
public:
    explicit Events(IMFMediaSession* s) : m_session(s) {}
    HRESULT GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT Invoke(IMFAsyncResult* result) override
    {
        ComPtr<IMFMediaEvent> ev;
        HRESULT hr = m_session->EndGetEvent(result, &ev);
        if (FAILED(hr))
            return hr;
        MediaEventType type = 0;
        HRESULT status = S_OK;
        ev->GetType(&type);
        ev->GetStatus(&status);
        UINT32 topo = 0;
        ev->GetUINT32(MF_EVENT_TOPOLOGY_STATUS, &topo);
        if (type != MESessionClosed)
            m_session->BeginGetEvent(this, nullptr);
        std::lock_guard<std::mutex> lock(m_m);
        m_seen.push_back({type, status, topo});
        m_cv.notify_all();
        return S_OK;
    }
    struct Seen {
        MediaEventType type;
        HRESULT status;
        UINT32 topo;
    };
    // Waits for the n-th event of a type (counting from 1).
    bool WaitFor(MediaEventType type, int n = 1, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(m_m);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            int k = 0;
            for (auto& s : m_seen)
                k += s.type == type;
            return k >= n;
        });
    }
    std::vector<Seen> Seen_()
    {
        std::lock_guard<std::mutex> lock(m_m);
        return m_seen;
    }

private:
    IMFMediaSession* m_session;
    std::mutex m_m;
    std::condition_variable m_cv;
    std::vector<Seen> m_seen;
};

class Sink final : public platform::media::VideoSink {
public:
    void Present(const platform::media::VideoFrame& f) override
    {
        std::lock_guard<std::mutex> lock(m);
        counters.push_back(mediatest::ReadCounter(f.bgra.data(), f.width, f.height, f.width * 4));
        width = f.width;
        height = f.height;
    }
    std::mutex m;
    std::vector<int> counters;
    int width = 0, height = 0;
};

HRESULT OpenSource(const std::string& path, IMFMediaSource** out)
{
    ComPtr<IMFSourceResolver> resolver;
    HRESULT hr = MFCreateSourceResolver(&resolver);
    if (FAILED(hr))
        return hr;
    MF_OBJECT_TYPE type;
    ComPtr<IUnknown> object;
    hr = resolver->CreateObjectFromURL(W(path).c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr, &type, &object);
    if (FAILED(hr))
        return hr;
    return object->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void**>(out));
}

// One source node and one renderer per selected stream.
ComPtr<IMFTopology> Build(IMFMediaSource* source, HWND window)
{
    ComPtr<IMFPresentationDescriptor> pd;
    source->CreatePresentationDescriptor(&pd);
    ComPtr<IMFTopology> topo;
    MFCreateTopology(&topo);
    DWORD n = 0;
    pd->GetStreamDescriptorCount(&n);
    for (DWORD i = 0; i < n; ++i) {
        BOOL selected = 0;
        ComPtr<IMFStreamDescriptor> sd;
        pd->GetStreamDescriptorByIndex(i, &selected, &sd);
        if (!selected)
            continue;
        ComPtr<IMFMediaTypeHandler> h;
        sd->GetMediaTypeHandler(&h);
        GUID major;
        h->GetMajorType(&major);
        ComPtr<IMFActivate> act;
        if (major == MFMediaType_Audio)
            MFCreateAudioRendererActivate(&act);
        else
            MFCreateVideoRendererActivate(window, &act);
        ComPtr<IMFTopologyNode> src, out;
        MFCreateTopologyNode(MF_TOPOLOGY_SOURCESTREAM_NODE, &src);
        src->SetUnknown(MF_TOPONODE_SOURCE, source);
        src->SetUnknown(MF_TOPONODE_PRESENTATION_DESCRIPTOR, pd.get());
        src->SetUnknown(MF_TOPONODE_STREAM_DESCRIPTOR, sd.get());
        MFCreateTopologyNode(MF_TOPOLOGY_OUTPUT_NODE, &out);
        out->SetObject(act.get());
        topo->AddNode(src);
        topo->AddNode(out);
        src->ConnectOutput(0, out, 0);
    }
    return topo;
}

TEST(MediaSource, FilesThatCannotBeDecodedFailToOpen)
{
    const Files& f = TheFiles();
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

    PROPVARIANT empty;
    ASSERT_EQ(session->Start(&GUID_NULL, &empty), S_OK);
    ASSERT_TRUE(events->WaitFor(MEEndOfPresentation));
    auto seen = events->Seen_();
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0].type, MESessionTopologySet);
    EXPECT_EQ(seen[1].type, MESessionTopologyStatus);
    EXPECT_EQ(seen[1].topo, MF_TOPOSTATUS_READY);
    EXPECT_EQ(seen[2].type, MESessionStarted);
    EXPECT_EQ(seen[2].status, S_OK);

    std::lock_guard<std::mutex> lock(sink->m);
    EXPECT_EQ(sink->width, 160);
    EXPECT_EQ(sink->height, 120);
    ASSERT_EQ(sink->counters.size(), 25u) << ::testing::PrintToString(sink->counters);
    for (size_t i = 0; i < sink->counters.size(); ++i)
        EXPECT_EQ(sink->counters[i], static_cast<int>(i));
    platform::media::UnregisterVideoSink(window);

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
    EXPECT_EQ(events->Seen_().back().status, MF_E_INVALID_POSITION);

    pos.hVal = 5000000; // 0.5 s
    session->Start(&GUID_NULL, &pos);
    ASSERT_TRUE(events->WaitFor(MESessionStarted, 2));
    session->Pause();
    ASSERT_TRUE(events->WaitFor(MESessionPaused));
    ComPtr<IMFClock> clock;
    session->GetClock(&clock);
    int64_t t1 = 0, t2 = 0;
    clock->GetTime(&t1);
    usleep(50000);
    clock->GetTime(&t2);
    EXPECT_EQ(t1, t2); // paused: the clock stands
    EXPECT_GE(t1, 5000000);
    EXPECT_LE(t1, 10000000); // within the clip
    session->Shutdown();
}

} // namespace
