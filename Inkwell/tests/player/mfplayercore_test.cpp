// The player core over the media layer, on files made here, with its
// messages pumped through a real message window.

#include "player/mfplayercore.h"
#include "playerfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

using namespace playertest;

namespace {

class Sink final : public platform::media::VideoSink {
public:
    void Present(const platform::media::VideoFrame& f) override
    {
        std::lock_guard<std::mutex> lock(m);
        counters.push_back(mediatest::ReadCounter(f.bgra.data(), f.width, f.height, f.width * 4));
    }
    std::vector<int> Counters()
    {
        std::lock_guard<std::mutex> lock(m);
        return counters;
    }
    std::mutex m;
    std::vector<int> counters;
};

class PlayerCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheFiles();
        devices = std::make_shared<TestDevices>();
        devices->Add(L"speakers");
        platform::media::SetAudioDeviceList(devices);
        wnd = platform::RegisterMessageWindow(L"KmPlayerCoreTest", L"", [this](HWND, UINT msg, WPARAM w, LPARAM l) {
            return OnMessage(msg, w, l);
        });
        ASSERT_NE(wnd, nullptr);
        platform::SetMessagePumpThread();
        platform::media::RegisterVideoSink(wnd, sink);
        ASSERT_EQ(CMFPlayerCore::CreateInstance(wnd, wnd, &core), S_OK);
    }
    void TearDown() override
    {
        if (core) {
            core->DetachWindow();
            core->Shutdown();
            core->Release();
            core = nullptr;
        }
        platform::PumpMessages(0); // releases events still queued
        platform::media::UnregisterVideoSink(wnd);
        DestroyWindow(wnd);
        platform::media::SetAudioDeviceList(nullptr);
    }
    LRESULT OnMessage(UINT msg, WPARAM w, LPARAM)
    {
        switch (msg) {
        case WM_ASYNC_INVOKE_NOTIFY: {
            auto* ev = reinterpret_cast<IMFMediaEvent*>(w);
            if (core)
                core->HandleEvent(ev);
            else
                ev->Release();
            break;
        }
        case WM_ASYNC_STATE_CHANGE_NOTIFY: ++stateNotes; break;
        case WM_ASYNC_END_NOTIFY: ++ends; break;
        case WM_ASYNC_ERROR_NOTIFY: errors.push_back(static_cast<HRESULT>(static_cast<uint32_t>(w))); break;
        case WM_AUDIO_DEVICE_CHANGE_NOTIFY: ++deviceNotes; break;
        default: break;
        }
        return 0;
    }
    bool WaitState(CoreState s, int ms = 8000)
    {
        return PumpUntil([&] { return core->GetState() == s; }, ms);
    }
    void OpenAndPlay(const std::string& path)
    {
        ASSERT_EQ(core->OpenURL(W(path).c_str()), S_OK);
        ASSERT_TRUE(WaitState(Playing)) << CoreStateName(core->GetState());
    }

    std::shared_ptr<TestDevices> devices;
    std::shared_ptr<Sink> sink = std::make_shared<Sink>();
    HWND wnd = nullptr;
    CMFPlayerCore* core = nullptr;
    int stateNotes = 0, ends = 0, deviceNotes = 0;
    std::vector<HRESULT> errors;
};

TEST(PlayerCoreRules, ActionAdmissionPerState)
{
    // Columns: Closed Ready OpenP StartP Playing PauseP Paused StopP Stopped SeekP Closing
    const HRESULT X = MF_E_INVALIDREQUEST;
    const HRESULT table[4][11] = {
        /* START */ {X, 1, 1, 1, 1, 1, 0, 1, 0, 1, X},
        /* PAUSE */ {X, 1, 1, 1, 0, 1, 1, 1, X, 1, X},
        /* STOP  */ {X, 1, 1, 1, 0, 1, 0, 1, 1, 1, X},
        /* SEEK  */ {X, 1, 1, 1, 0, 1, 0, 1, 0, 1, X},
    };
    for (int a = PAT_START; a <= PAT_SEEK; ++a)
        for (int s = Closed; s <= Closing; ++s)
            EXPECT_EQ(CheckActionInState(a, s), table[a - 1][s]) << PlaybackActionName(a) << " in " << s;
    EXPECT_EQ(CheckActionInState(PAT_START, 11), X);
    EXPECT_EQ(CheckActionInState(PAT_START, -1), X);
    EXPECT_EQ(CheckActionInState(0, Playing), E_UNEXPECTED);
    EXPECT_EQ(CheckActionInState(5, Playing), E_UNEXPECTED);
    EXPECT_STREQ(CoreStateName(SeekPending), L"SeekPending");
    EXPECT_STREQ(CoreStateName(11), L"Undefine");
    EXPECT_STREQ(PlaybackActionName(9), L"Undefine");
}

TEST_F(PlayerCore, OpensPlaysPausesSeeksStopsAndEnds)
{
    EXPECT_EQ(core->GetFrameRate(), 0.0f);
    int64_t duration = 0;
    EXPECT_EQ(core->GetDuration(&duration), E_UNEXPECTED); // closed
    ASSERT_EQ(core->OpenURL(W(TheFiles().clip).c_str()), S_OK);
    EXPECT_EQ(core->GetState(), OpenPending);
    ASSERT_EQ(core->GetDuration(&duration), S_OK); // the source is there already
    EXPECT_NEAR(duration, 1000, 60);
    EXPECT_EQ(core->OpenURL(W(TheFiles().clip).c_str()), E_UNEXPECTED);
    ASSERT_TRUE(WaitState(Playing));
    EXPECT_EQ(core->HasVideo(), 1);
    EXPECT_FLOAT_EQ(core->GetFrameRate(), 25.0f);
    EXPECT_EQ(core->Play(), MF_E_INVALIDREQUEST); // already playing

    ASSERT_EQ(core->Pause(), S_OK);
    EXPECT_EQ(core->GetState(), PausePending);
    ASSERT_TRUE(WaitState(Paused));
    int64_t p1 = -1, p2 = -1;
    ASSERT_EQ(core->GetPosition(&p1), S_OK);
    platform::PumpMessages(60);
    ASSERT_EQ(core->GetPosition(&p2), S_OK);
    EXPECT_EQ(p1, p2);

    // A seek while paused plays from there and pauses again once it landed.
    ASSERT_EQ(core->Seek(600), S_OK);
    EXPECT_EQ(core->GetState(), SeekPending);
    ASSERT_TRUE(PumpUntil([&] { return core->GetState() == PausePending || core->GetState() == Paused; }));
    ASSERT_TRUE(WaitState(Paused));
    ASSERT_EQ(core->GetPosition(&p1), S_OK);
    EXPECT_GE(p1, 600);
    EXPECT_LE(p1, duration);
    auto shown = sink->Counters();
    ASSERT_FALSE(shown.empty());
    EXPECT_NEAR(shown.back(), p1 / 40, 1); // the picture of the paused place, 25 a second

    ASSERT_EQ(core->Stop(), S_OK);
    ASSERT_TRUE(WaitState(Stopped));
    EXPECT_EQ(core->GetPosition(&p1), E_UNEXPECTED);
    EXPECT_EQ(core->Pause(), MF_E_INVALIDREQUEST);

    // Seek while stopped starts playing; the end stops and is reported.
    ASSERT_EQ(core->Seek(800), S_OK);
    EXPECT_EQ(core->GetState(), StartPending);
    EXPECT_EQ(core->Play(), MF_E_INVALIDREQUEST); // pending: a queueing caller hears "later"
    EXPECT_EQ(CheckActionInState(PAT_START, core->GetState()), 1);
    ASSERT_TRUE(PumpUntil([&] { return ends == 1; }));
    EXPECT_EQ(core->GetState(), Stopped);
    EXPECT_EQ(sink->Counters().back(), 24);
    EXPECT_TRUE(errors.empty());
    EXPECT_GT(stateNotes, 8);
}

TEST_F(PlayerCore, SeekPastTheEndReportsTheEndNotAnError)
{
    OpenAndPlay(TheFiles().clip);
    ASSERT_EQ(core->Seek(5000), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return ends == 1; }));
    ASSERT_TRUE(WaitState(Stopped));
    EXPECT_TRUE(errors.empty());
}

TEST_F(PlayerCore, FilesThatCannotBeDecodedFailTheOpen)
{
    for (const std::string& path : {TheFiles().cut, TheFiles().text}) {
        const HRESULT hr = core->OpenURL(W(path).c_str());
        EXPECT_TRUE(FAILED(hr)) << path;
        EXPECT_EQ(core->GetState(), Ready) << path;
        EXPECT_EQ(core->OpenURL(W(TheFiles().clip).c_str()), E_UNEXPECTED); // refused until shut down
        EXPECT_EQ(core->Shutdown(), S_OK);
        EXPECT_EQ(core->GetState(), Closed);
    }
    OpenAndPlay(TheFiles().clip); // and a good file opens after all
}

TEST_F(PlayerCore, WithoutAnAudioOutputVideoPlaysSilentAndSoundAloneFails)
{
    devices->Remove(L"speakers");
    EXPECT_EQ(core->OpenURL(W(TheFiles().tone).c_str()), E_FAIL);
    ASSERT_EQ(core->Shutdown(), S_OK);

    OpenAndPlay(TheFiles().clip);
    EXPECT_EQ(core->SetVolume(0.25f), E_FAIL); // no audio renderer, but remembered
    float v = 0;
    core->GetVolume(&v);
    EXPECT_FLOAT_EQ(v, 0.25f);
    EXPECT_EQ(core->IsAudioDeviceChanged(), 0);

    devices->Add(L"headset");
    ASSERT_TRUE(PumpUntil([&] { return deviceNotes == 1; }));
    EXPECT_EQ(core->IsAudioDeviceChanged(), 1);
}

TEST_F(PlayerCore, AfterDetachingNothingIsPosted)
{
    OpenAndPlay(TheFiles().clip);
    ASSERT_EQ(core->DetachWindow(), S_OK);
    platform::PumpMessages(0);
    const int before = stateNotes;
    ASSERT_EQ(core->Pause(), S_OK); // the session still answers
    platform::PumpMessages(200);
    EXPECT_EQ(stateNotes, before);
}

// The sound SDL's disk driver wrote: 16-bit stereo at the device's rate.
TEST_F(PlayerCore, RenderedSoundCarriesTheToneAtTheSetLevel)
{
    const std::string raw = TheFiles().dir + "/tone-" + std::to_string(::getpid()) + ".raw";
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    ASSERT_EQ(core->OpenURL(W(TheFiles().tone).c_str()), S_OK);
    // Before the topology is ready the level is only remembered; it reaches
    // the renderer once the topology is.
    const HRESULT early = core->SetVolume(0.5f); // E_FAIL unless the session already resolved it
    EXPECT_TRUE(early == E_FAIL || early == S_OK) << std::hex << early;
    float level = 0;
    core->GetVolume(&level);
    EXPECT_FLOAT_EQ(level, 0.5f);
    ASSERT_TRUE(WaitState(Playing));
    EXPECT_EQ(core->HasVideo(), 0);
    ASSERT_TRUE(PumpUntil([&] { return ends == 1; }));
    core->Shutdown(); // closes the device, so the file is complete

    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* s = reinterpret_cast<const int16_t*>(bytes.data());
    const size_t frames = bytes.size() / 4;
    ASSERT_GT(frames, 40000u); // about a second at 48 kHz
    // Judged on 10 ms blocks that carry sound: a starved machine may let the
    // device run dry for a while, which only adds silence. Frequency from
    // the rising zero crossings of the left channel, level from its RMS.
    constexpr size_t kBlock = 480;
    std::vector<double> rates, levels;
    for (size_t b = 0; b + kBlock <= frames; b += kBlock) {
        double sum = 0;
        int crossings = 0;
        for (size_t i = b + 1; i < b + kBlock; ++i) {
            crossings += s[2 * (i - 1)] < 0 && s[2 * i] >= 0;
            sum += static_cast<double>(s[2 * i]) * s[2 * i];
        }
        const double rms = std::sqrt(sum / kBlock) / 32768.0;
        if (rms > 0.05) {
            rates.push_back(crossings * 100.0);
            levels.push_back(rms);
        }
    }
    ASSERT_GT(rates.size(), 50u); // most of the second carried the tone
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    EXPECT_NEAR(median(rates), 1000.0, 100.0); // 10 crossings a block, give or take one
    EXPECT_NEAR(median(levels), 0.5 * 0.5 / std::sqrt(2.0), 0.02); // peak 0.5, volume 0.5
}

} // namespace
