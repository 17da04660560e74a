// The bridge between a board media element and its player: the hub, or in
// TRTC music mode for an audio item the audio proxy, whose operations reach
// the role handler through a real board worker.

#include "player/mediaplayerbridge.h"

#include "tests/playback/playbackfixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using playbacktest::Narrow;
using AudioRole = playbacktest::RecordingRole;

// Checks which of two players a bridge hands its calls to and what comes out at both ends. Calls
// that get as far as the role turn into text lines in its hooks, and reports to the element turn
// into text lines in the recorder, so a case can compare whole lists in order. The choice hangs on
// the global music mode together with SetAudioItem. Effect reports come in through the worker and
// find their proxy by its number.
class Recorder : public CMediaPlayerHandler {
public:
    void OnMediaPlayer_ErrorNotify(const HRESULT& code, const std::wstring& reason) override
    {
        calls.push_back("error " + std::to_string(code) + (reason == L"播放音频异常" ? " audio" : " other"));
    }
    void OnMediaPlayer_Duration(const std::wstring&, const int64_t& d) override
    {
        calls.push_back("duration " + std::to_string(d));
    }
    void OnMediaPlayer_Progress(const std::wstring& uri, const int64_t& p, const uint32_t& seq) override
    {
        // An empty uri leaves two spaces in a row, as in "progress  100 #1".
        calls.push_back("progress " + Narrow(uri) + " " + std::to_string(p) + " #" +
                        std::to_string(seq));
    }
    void OnMediaPlayer_MetaCap(const std::wstring&, const uint16_t& f) override
    {
        calls.push_back("cap " + std::to_string(f));
    }
    void OnMediaPlayer_Bitrate(const std::wstring&, const int32_t&) override { calls.push_back("bitrate"); }
    void OnMediaPlayer_AttachVideo(const std::wstring&, std::shared_ptr<video_frame_pool_t>,
                                   std::shared_ptr<video_frame_pool_t>, std::shared_ptr<audio_frame_pool_t>) override
    {
        calls.push_back("attach");
    }
    void OnMediaPlayer_StateChange() override { calls.push_back("state"); }
    std::vector<std::string> calls;
};

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SDL's dummy driver needs no sound card; the final 1 replaces a value already set.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        urls = std::make_shared<CCacheUrlAccess>();
        cache = std::make_shared<CCacheDataAccess>(urls);
        role = std::make_unique<AudioRole>(cache, urls);
        work = std::make_unique<CSketchpadHostWork>(role.get());
    }
    void TearDown() override
    {
        // The mode outlives the fixture, so it is put back to 0 for the next case.
        SetTrtcMusicMode(0);
        // The worker was built on a raw pointer to the role and has to go first.
        work.reset();
        role.reset();
    }
    std::shared_ptr<CCacheUrlAccess> urls;
    std::shared_ptr<CCacheDataAccess> cache;
    std::unique_ptr<AudioRole> role;
    std::unique_ptr<CSketchpadHostWork> work;
    Recorder handler;
};

TEST_F(BridgeTest, MusicModeAudioItemPlaysThroughTheRoleHooks)
{
    SetTrtcMusicMode(1);
    CMediaPlayerBridge bridge(&handler);
    bridge.SetAudioItem();
    const std::string id = std::to_string(bridge.Audio().AudioId());
    // Init, SetEnv and MoveWnd answer 1 and leave no hook: ignored.mp3 does not turn up in the
    // list at the end.
    EXPECT_EQ(bridge.Init(1, L"ignored.mp3", 0, nullptr, RECT{}), 1);
    EXPECT_EQ(bridge.SetEnv(L"room", 1), 1);
    EXPECT_EQ(bridge.MoveWnd(RECT{}, 1), 1);
    EXPECT_EQ(bridge.Start(L"a.mp3", 5), 0);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"state", "cap 3"}));
    MediaPlayerState st = MPS_NONE;
    bridge.GetState(st);
    EXPECT_EQ(st, MPS_PLAYING);
    EXPECT_EQ(bridge.Seek(3000, 6), 1); // playing: to the effect, no report
    EXPECT_EQ(bridge.Volumn(40), 0);
    // A pause reaches the role as a stop, hence the "stop" ahead of "resume" in the list below.
    EXPECT_EQ(bridge.Pause(), 0);
    handler.calls.clear();
    // This seek adds no hook: the list has the seek to 3000 but none to 4000.
    EXPECT_EQ(bridge.Seek(4000, 7), 1); // paused: reported at once
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"progress a.mp3 4000 #7"}));
    EXPECT_EQ(bridge.Resume(8), 0);
    EXPECT_EQ(bridge.Stop(), 0);
    EXPECT_EQ(bridge.Inactive(), 0);
    int inactive = 0;
    bridge.IsInactive(inactive);
    EXPECT_EQ(inactive, 1);
    // The bridge is still alive here, so the release at the end of the list comes from Inactive
    // and not from destruction.
    EXPECT_EQ(role->hooks, (std::vector<std::string>{"start " + id + " a.mp3 0 5", "seek " + id + " 3000 6",
                                                     "volume " + id + " 40", "stop " + id, "resume " + id + " 8",
                                                     "stop " + id, "release " + id}));
}

TEST_F(BridgeTest, EffectReportsReachTheHandlerThroughTheWorker)
{
    SetTrtcMusicMode(1);
    CMediaPlayerBridge bridge(&handler);
    bridge.SetAudioItem();
    const uint32_t id = bridge.Audio().AudioId();
    // The 5 marks the current request: progress carrying 4 is dropped below, progress carrying 5
    // passes.
    bridge.Start(L"a.mp3", 5);
    // Both records are emptied so the lists below hold just what the reports cause.
    handler.calls.clear();
    role->hooks.clear();
    work->OnAudioEffectDuration(id, 90000);
    work->OnAudioEffectProgress(id, 1000, 4); // an older request's
    work->OnAudioEffectProgress(id, 2000, 5);
    work->OnAudioEffectError(id, 1);             // not negative: reported only
    work->OnAudioEffectError(id + 100, -1);      // no such proxy: dropped
    // Position -1 yields two reports, the state and then the progress of -1, and the first of the
    // two stop hooks.
    work->OnAudioEffectProgress(id, -1, 5);      // the end pauses
    // As an int this code is -2147467259. Being negative it also stops the effect, which gives the
    // second stop hook, where the 1 above gave none.
    work->OnAudioEffectError(id, static_cast<int>(0x80004005u));
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"duration 90000", "progress a.mp3 2000 #5", "error 1 audio",
                                                       "state", "progress a.mp3 -1 #5",
                                                       "error " + std::to_string(static_cast<int>(0x80004005u)) +
                                                           " audio"}));
    EXPECT_EQ(role->hooks, (std::vector<std::string>{"stop " + std::to_string(id), "stop " + std::to_string(id)}));
}

TEST_F(BridgeTest, OutsideMusicModeOrForPicturesTheHubPlays)
{
    struct Case {
        int music_mode;
        bool audio_item;
    } cases[] = {{0, true}, {1, false}, {0, false}};
    for (const auto& c : cases) {
        SetTrtcMusicMode(c.music_mode);
        // Built anew in each round and destroyed at its end. The bridge holds a proxy even when
        // the hub plays, so three rounds leave three releases.
        CMediaPlayerBridge bridge(&handler);
        if (c.audio_item)
            bridge.SetAudioItem();
        bridge.Init(c.audio_item ? 1 : 0, L"", 0, nullptr, RECT{});
        // The hub: MoveWnd makes a thread for a picture, answers 1 for audio.
        EXPECT_EQ(bridge.MoveWnd(RECT{}, 1), c.audio_item ? 1 : 0);
        EXPECT_EQ(bridge.Resume(1), E_INVALIDARG); // the proxy would take it
        int inactive = -1;
        bridge.IsInactive(inactive);
        EXPECT_EQ(inactive, c.audio_item ? 0 : 1);
    }
    EXPECT_EQ(role->hooks.size(), 3u); // only each proxy's release at its end
    // rfind from position 0 can match only at the start, which makes this a test for a prefix; the
    // ids after it are left open.
    for (const auto& h : role->hooks)
        EXPECT_EQ(h.rfind("release ", 0), 0u);
}

TEST_F(BridgeTest, SwitchingTheModeMovesLaterCalls)
{
    CMediaPlayerBridge bridge(&handler);
    bridge.SetAudioItem();
    bridge.Init(1, L"", 0, nullptr, RECT{});
    EXPECT_EQ(bridge.Seek(100, 1), 0); // the hub, stopped: reports at once
    // The target is picked at each call and not when the bridge is made: the same bridge answers
    // the next Seek with the proxy's 1 instead of the hub's 0.
    SetTrtcMusicMode(1);
    EXPECT_EQ(bridge.Seek(200, 2), 1); // the proxy
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"progress  100 #1", "progress  200 #2"}));
}

TEST_F(BridgeTest, ProxyIdsFollowEachOtherAndAreNotReused)
{
    uint32_t first = 0;
    {
        CMediaPlayerAudio a(&handler);
        first = a.AudioId();
        EXPECT_EQ(FindPlayerAudio(first), &a);
    }
    // Destruction takes the proxy out of the lookup, so a late report under its number finds
    // nobody.
    EXPECT_EQ(FindPlayerAudio(first), nullptr);
    EXPECT_EQ(role->hooks, (std::vector<std::string>{"release " + std::to_string(first)}));
    CMediaPlayerAudio b(&handler);
    CMediaPlayerAudio c(nullptr);
    // Proxies made by other cases use up numbers too, so the distance from the first is compared
    // and not a fixed value. The number of the destroyed proxy stays unused, and a proxy without a
    // handler takes one as well.
    EXPECT_EQ(b.AudioId(), first + 1);
    EXPECT_EQ(c.AudioId(), first + 2);
    EXPECT_EQ(c.Seek(10, 1), E_FAIL); // not playing and nobody to tell
}

} // namespace
