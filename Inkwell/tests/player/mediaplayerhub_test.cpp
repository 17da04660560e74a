// The media player facade: states, the commands each operation queues, event
// handling on the creating thread, and the real player thread with the empty
// engine.

#include "player/mediaplayerimpl.h"

#include <Inkwell/mediaplayerhub.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Writes each callback as one line of text, so a test can compare content and order at once. The
// on_call hook runs only from error and progress, after the line is stored, so the hook can look
// at calls.back().
class RecordingPlayerHandler : public CMediaPlayerHandler {
public:
    void OnMediaPlayer_ErrorNotify(const HRESULT& code, const std::wstring& reason) override
    {
        calls.push_back("error " + std::to_string(code));
        reasons.push_back(reason);
        if (on_call)
            on_call();
    }
    void OnMediaPlayer_Duration(const std::wstring&, const int64_t& d) override
    {
        calls.push_back("duration " + std::to_string(d));
    }
    void OnMediaPlayer_Progress(const std::wstring&, const int64_t& p, const uint32_t& seq) override
    {
        calls.push_back("progress " + std::to_string(p) + " #" + std::to_string(seq));
        if (on_call)
            on_call();
    }
    void OnMediaPlayer_MetaCap(const std::wstring&, const uint16_t& f) override
    {
        calls.push_back("cap " + std::to_string(f));
    }
    void OnMediaPlayer_Bitrate(const std::wstring&, const int32_t& b) override
    {
        calls.push_back("bitrate " + std::to_string(b));
    }
    void OnMediaPlayer_AttachVideo(const std::wstring&, std::shared_ptr<video_frame_pool_t> v,
                                   std::shared_ptr<video_frame_pool_t> s, std::shared_ptr<audio_frame_pool_t> a) override
    {
        calls.push_back(v && s && a ? "attach" : "attach without pools");
    }
    void OnMediaPlayer_StateChange() override
    {
        MediaPlayerState st = MPS_NONE;
        // The notification carries no state, so it is read back from the facade. This also checks
        // that the new state is already in place when the handler is told. Without state_of the
        // line reads "state 0".
        if (state_of)
            state_of(st);
        calls.push_back("state " + std::to_string(st));
    }
    std::vector<std::string> calls;
    std::vector<std::wstring> reasons;
    std::function<void(MediaPlayerState&)> state_of;
    std::function<void()> on_call;
};

// Runs the pool's dispatch and Qt's events on the calling thread until the condition holds. Facade
// events are handled on their creating thread, so a test that merely slept would never see them.
// The condition is checked before the time limit, and a timeout returns false.
bool Pump(const std::function<bool()>& pred, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        ThreadPoolV4::DispatchInternal(nullptr);
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A player thread that only collects the commands it receives.
struct CommandLog {
    // Guards cmds, which the player thread appends to while the test thread reads. Snapshot()
    // returns a copy, so the comparison runs without the lock.
    std::mutex m;
    std::vector<std::string> cmds;
    std::vector<std::string> Snapshot()
    {
        std::lock_guard<std::mutex> g(m);
        return cmds;
    }
};

// Stands in for the real player routine: it takes the commands from the payload and turns them
// into text without playing anything. A seek to 7000 with number 6 becomes "16 #6 @7000". The log
// is held by raw pointer and must outlive the thread.
ThreadPoolV4::managed_routine_fn Collector(CommandLog* log)
{
    return [log](const uint64_t&, const ThreadPoolV4::task_data_ptr& payload) {
        auto param = std::dynamic_pointer_cast<CMediaPlayerThreadParam>(payload);
        ThreadPoolV4::RunBaseLoop({},
                                  [param, log] {
                                      std::vector<std::shared_ptr<L2P_MediaPlayerNode>> cmds;
                                      param->l2p.TakeAll(cmds);
                                      std::lock_guard<std::mutex> g(log->m);
                                      for (const auto& c : cmds) {
                                          std::string text = std::to_string(c->type);
                                          if (c->type == MPC_START || c->type == MPC_SEEK || c->type == MPC_RESUME)
                                              text += " #" + std::to_string(c->seek_seq);
                                          if (c->type == MPC_SEEK)
                                              text += " @" + std::to_string(c->position);
                                          log->cmds.push_back(text);
                                      }
                                      return 1;
                                  },
                                  5);
        // Comes after the loop has returned, so it is the last event this thread queues.
        param->p2l.PostThreadEnd();
    };
}

class PlayerImplTest : public ::testing::Test {
protected:
    // Selects SDL's dummy audio driver, so the tests need no sound device.
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    std::unique_ptr<CMediaPlayerImpl> Make(int is_audio)
    {
        auto impl = std::make_unique<CMediaPlayerImpl>(&handler, Collector(&log));
        // The hook keeps a raw pointer to the facade, so it is valid only as long as the returned
        // object lives.
        handler.state_of = [p = impl.get()](MediaPlayerState& s) { p->GetState(s); };
        impl->Init(is_audio, L"music.mp3", 0, nullptr, RECT{});
        return impl;
    }
    bool CommandsAre(const std::vector<std::string>& want)
    {
        // The log is compared whole and is not reset between steps. An expected list therefore
        // repeats the earlier commands, and one command too many makes the wait time out.
        return Pump([&] { return log.Snapshot() == want; }, 3000);
    }
    RecordingPlayerHandler handler;
    CommandLog log;
};

// Walks one item through the accepted and refused calls. The refused ones return E_INVALIDARG,
// change no state and send no command.
TEST_F(PlayerImplTest, StatesOfAPictureItem)
{
    auto p = Make(0);
    EXPECT_EQ(p->Stop(), 0); // stopped already: nothing sent
    EXPECT_EQ(p->ThreadId(), 0u);
    EXPECT_EQ(p->Pause(), E_INVALIDARG); // makes the thread, refuses the state
    EXPECT_EQ(p->Resume(3), E_INVALIDARG);
    EXPECT_EQ(p->Start(L"movie.mp4", 1), 0);
    EXPECT_EQ(p->Start(L"movie.mp4", 2), E_INVALIDARG);
    EXPECT_EQ(p->Pause(), 0);
    EXPECT_EQ(p->Start(L"movie.mp4", 3), 0); // a start after a pause is accepted
    EXPECT_EQ(p->Pause(), 0);
    EXPECT_EQ(p->Resume(4), 0);
    EXPECT_EQ(p->Volumn(30), 0);
    EXPECT_EQ(p->MoveWnd(RECT{1, 2, 3, 4}, 1), 0);
    EXPECT_EQ(p->Stop(), 0);
    // The leading 1 is the init sent when the thread was made, here by the refused pause. The
    // refused start #2 is absent. The single resume gives two commands, a seek to the stored
    // position 0 and then the resume itself, both with number 4.
    EXPECT_TRUE(CommandsAre({"1", "11 #1", "13", "11 #3", "13", "16 #4 @0", "14 #4", "15", "2", "12"}));
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"state 1", "state 2", "state 1", "state 2", "state 1",
                                                       "state 0"}));
}

TEST_F(PlayerImplTest, StopAfterInactiveIsDoneWithNothingSent)
{
    auto p = Make(0);
    ASSERT_EQ(p->Start(L"movie.mp4", 1), 0);
    int inactive = -1;
    p->IsInactive(inactive);
    // IsInactive sets 1 while the player thread exists and 0 once Inactive() has ended it.
    EXPECT_EQ(inactive, 1);
    EXPECT_EQ(p->Inactive(), 0);
    p->IsInactive(inactive);
    EXPECT_EQ(inactive, 0);
    // The return value tells the two outcomes apart: 1 means the stop is complete with no command
    // sent, 0 in the earlier test went with a command on its way.
    EXPECT_EQ(p->Stop(), 1);
    MediaPlayerState st = MPS_PLAYING;
    p->GetState(st);
    EXPECT_EQ(st, MPS_NONE);
    // Stop and Seek never make a thread.
    EXPECT_EQ(p->Seek(100, 2), 0);
    EXPECT_EQ(p->ThreadId(), 0u);
}

TEST_F(PlayerImplTest, AudioPauseEndsTheThreadAndResumeOpensAgain)
{
    auto p = Make(1);
    // An audio item has no window to move: the call returns 1 and makes no thread.
    EXPECT_EQ(p->MoveWnd(RECT{0, 0, 1, 1}, 1), 1);
    EXPECT_EQ(p->ThreadId(), 0u);
    // A pause is taken in any state.
    EXPECT_EQ(p->Pause(), 0);
    EXPECT_EQ(p->Pause(), 0);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"state 2"})); // reported once
    handler.calls.clear();
    EXPECT_EQ(p->Stop(), 1); // paused without a thread: stopped with nothing sent
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"state 0"}));
    ASSERT_EQ(p->Start(L"music.mp3", 5), 0);
    const uint64_t first = p->ThreadId();
    ASSERT_TRUE(CommandsAre({"1", "11 #5"}));
    p->Seek(7000, 6);
    ASSERT_TRUE(CommandsAre({"1", "11 #5", "16 #6 @7000"}));
    // For audio the pause is no command: it ends the thread, and the id is 0 again on return. That
    // is why no 13 appears in the log below.
    EXPECT_EQ(p->Pause(), 0);
    EXPECT_EQ(p->ThreadId(), 0u);
    EXPECT_EQ(p->Resume(7), 0);
    EXPECT_NE(p->ThreadId(), first);
    // The old thread had ended before the new one started.
    ThreadPoolV4::TaskWorkState state;
    // The lookup of the first id must fail, which shows that the pause waited for the thread's
    // end.
    EXPECT_NE(ThreadPoolV4::GetTaskState(first, state), ThreadPoolV4::TaskErrorSuccess);
    // The second thread gets its own init and a start with the last stored number, 6, from the
    // seek. Then the resume's number 7 goes out with the seek back to 7000 and with the resume.
    // The position thus survives the loss of the thread.
    EXPECT_TRUE(CommandsAre({"1", "11 #5", "16 #6 @7000", "1", "11 #6", "16 #7 @7000", "14 #7"}));
    MediaPlayerState st = MPS_NONE;
    p->GetState(st);
    EXPECT_EQ(st, MPS_PLAYING);
}

// The events are put straight into the payload's queue and handled by a direct PumpEvents() call,
// so no waiting is needed. The collector thread adds none of its own while it runs.
TEST_F(PlayerImplTest, ProgressIsFilteredBySequenceAndTheEndPauses)
{
    auto p = Make(0);
    ASSERT_EQ(p->Start(L"movie.mp4", 4), 0);
    handler.calls.clear();
    auto q = p->Payload();
    // Carries number 3 while the current one is 4, so it is dropped and the first expected line is
    // the progress of 2000.
    q->p2l.PostProgress(L"movie.mp4", 1000, 3); // an older request's
    q->p2l.PostProgress(L"movie.mp4", 2000, 4);
    q->p2l.PostError(1, L"note"); // not negative: no state change
    // The end of the media moves the facade to paused before the handler hears of the progress,
    // hence "state 2" ahead of "progress -1 #4".
    q->p2l.PostProgress(L"movie.mp4", -1, 4);
    q->p2l.PostDuration(L"movie.mp4", 9000);
    q->p2l.PostMetaCap(L"movie.mp4", 2);
    q->p2l.PostBitrate(L"movie.mp4", 640);
    q->p2l.PostAttachVideo(L"movie.mp4", nullptr, nullptr, nullptr);
    p->PumpEvents();
    EXPECT_EQ(handler.calls,
              (std::vector<std::string>{"progress 2000 #4", "error 1", "state 2", "progress -1 #4", "duration 9000",
                                        "cap 2", "bitrate 640", "attach without pools"}));
}

TEST_F(PlayerImplTest, SeekWhileStoppedReportsAtOnce)
{
    auto p = Make(0);
    // With no thread to answer, the facade reports the requested position and number itself,
    // before Seek returns.
    EXPECT_EQ(p->Seek(5000, 2), 0);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"progress 5000 #2"}));
    handler.calls.clear();
    // A position of -1 is treated as the end of the media, so it also changes the state to paused.
    EXPECT_EQ(p->Seek(-1, 3), 0);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"state 2", "progress -1 #3"}));
}

TEST_F(PlayerImplTest, ErrorPausesAndDestroyingTheHubStopsTheDispatch)
{
    RecordingPlayerHandler h;
    // Lives on the heap because the handler deletes it from inside its own error callback. The
    // dispatch must not touch the hub after that callback returns.
    auto* hub = new CMediaPlayerHub(&h);
    hub->Init(0, L"", 0, nullptr, RECT{});
    // Copies the pointer, so setting hub to null later does not reach this hook. No state change
    // may follow the delete, and the expected list ends with the error for that reason too.
    h.state_of = [hub](MediaPlayerState& s) { hub->GetState(s); };
    h.on_call = [&] {
        if (h.calls.back().rfind("error", 0) == 0) {
            delete hub;
            hub = nullptr;
        }
    };
    ASSERT_EQ(hub->Start(L"movie.mp4", 1), 0);
    // The empty engine answers progress 0, attach, then the error; nothing after.
    ASSERT_TRUE(Pump([&] { return hub == nullptr; }));
    // Gives a late event about 100 ms to show up before the list is compared.
    for (int i = 0; i < 5; ++i) {
        ThreadPoolV4::DispatchInternal(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(h.calls, (std::vector<std::string>{"state 1", "progress 0 #1", "attach",
                                                 "state 2", "error " + std::to_string(WB_E_PLAYER_FAILED)}));
    EXPECT_EQ(h.reasons.back(), L"播放器工作异常，已经退出播放");
}

TEST_F(PlayerImplTest, ANewThreadIsNotEndedByTheOldOnesEnd)
{
    RecordingPlayerHandler h;
    CMediaPlayerHub hub(&h);
    h.state_of = [&hub](MediaPlayerState& s) { hub.GetState(s); };
    hub.Init(0, L"", 0, nullptr, RECT{});
    ASSERT_EQ(hub.Start(L"one.mp4", 1), 0);
    // Five calls make up the first run: state 1, progress, attach, state 2 and the error.
    ASSERT_TRUE(Pump([&] { return h.calls.size() >= 5; }));
    EXPECT_EQ(hub.Inactive(), 0);
    // A new thread at once: the old one's end must not reach it.
    ASSERT_EQ(hub.Start(L"two.mp4", 2), 0);
    // Drops the "state 1" that Start reports before it returns. The new thread's events arrive
    // through the pumping below, so they are still to come.
    h.calls.clear();
    const std::vector<std::string> want{"progress 0 #2", "attach", "state 2",
                                        "error " + std::to_string(WB_E_PLAYER_FAILED)};
    ASSERT_TRUE(Pump([&] { return h.calls.size() >= want.size(); }));
    EXPECT_EQ(h.calls, want);
    // Keeps dispatching for at least 200 ms, so that an end left over from the first thread would
    // have time to take the second one down.
    for (int i = 0; i < 10; ++i) {
        ThreadPoolV4::DispatchInternal(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int inactive = 0;
    hub.IsInactive(inactive);
    EXPECT_EQ(inactive, 1); // still running
    EXPECT_EQ(hub.Volumn(50), 0);
}

} // namespace
