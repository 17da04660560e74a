// The player thread's worker: what it queues for the facade with the empty
// engine, and how it drives an engine that opens streams (a scripted one).

#include "player/mediaplayerhostwork.h"

#include <Inkwell/meetinghub.h>
#include <platform/draw/drawwindow.h>

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <thread>

namespace {

using Events = std::vector<std::shared_ptr<P2L_MediaPlayerNode>>;

// An engine that opens every stream; the test scripts its answers.
struct ScriptedEngine {
    // Holds open, resume, pause, seek, volume, stop and close in the order they came. Poll,
    // GetSecond and GetState leave no entry, so a test can compare the whole list without counting
    // the polls of each pass.
    std::vector<std::string> calls;
    std::deque<int> statuses; // poll results, 0 once used up
    int64_t duration = 0;
    uint16_t flags = 0;
    int32_t bitrate = 0;
    // -1 stands for no position yet: the worker queues no progress for it. A test sets a real
    // second when it wants a report.
    int second = -1;
    int state = 0;
    // A 0 here or in resume_result plays an engine that refuses the request, which leaves the
    // command pending in the worker.
    int seek_result = 1;
    int resume_result = 1;
    int opens = 0;
    std::string last_uri;
    int64_t last_seek = 0;
};
// The lambdas in Scripted() capture nothing and reach the script through this pointer. It has to
// stay set until the test's worker is destroyed, because that still calls Close.
ScriptedEngine* g_engine = nullptr;

FfplayEngine Scripted()
{
    FfplayEngine e;
    e.LogInit = [](const wchar_t*) { return 0; };
    e.Open = [](const char* uri, std::shared_ptr<video_frame_pool_t>, std::shared_ptr<video_frame_pool_t>,
                std::shared_ptr<audio_frame_pool_t>) -> FfplayTicket {
        g_engine->calls.push_back("open");
        g_engine->last_uri = uri;
        // The ticket is the running count of opens cast to a handle: the first open gives 1, the
        // second 2. It is therefore never null and differs after a reopen.
        return reinterpret_cast<FfplayTicket>(static_cast<uintptr_t>(++g_engine->opens));
    };
    e.Poll = [](FfplayTicket t, int64_t* d, uint16_t* f, int32_t* b) {
        // A null ticket leaves the outputs untouched and uses up no scripted status.
        if (!t)
            return 0;
        *d = g_engine->duration;
        *f = g_engine->flags;
        *b = g_engine->bitrate;
        // The outputs are filled before a status is taken, so a pass with a scripted status still
        // sees the duration, flags and bitrate set by the test.
        if (g_engine->statuses.empty())
            return 0;
        const int s = g_engine->statuses.front();
        g_engine->statuses.pop_front();
        return s;
    };
    e.GetSecond = [](FfplayTicket) { return g_engine->second; };
    e.GetState = [](FfplayTicket) { return g_engine->state; };
    e.Resume = [](FfplayTicket) {
        g_engine->calls.push_back("resume");
        return g_engine->resume_result;
    };
    e.Pause = [](FfplayTicket) {
        g_engine->calls.push_back("pause");
        return 1;
    };
    e.Seek = [](FfplayTicket, int64_t pos) {
        g_engine->calls.push_back("seek " + std::to_string(pos));
        g_engine->last_seek = pos;
        return g_engine->seek_result;
    };
    e.Volume = [](FfplayTicket, uint16_t v) {
        g_engine->calls.push_back("volume " + std::to_string(v));
        return 1;
    };
    e.Stop = [](FfplayTicket) { g_engine->calls.push_back("stop"); };
    e.Close = [](FfplayTicket t) {
        // The two texts let a test tell closing an open stream from closing with no ticket.
        g_engine->calls.push_back(t ? "close ticket" : "close none");
        return 0;
    };
    return e;
}

class HostWorkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_engine = &engine;
        param = std::make_shared<CMediaPlayerThreadParam>();
    }
    void TearDown() override { g_engine = nullptr; }
    // Drains the event queue. Tests also call it just to throw away the events of the opening
    // pass, so that the next Take() holds only what the step under test queued.
    Events Take()
    {
        Events e;
        param->p2l.TakeAll(e);
        return e;
    }
    std::vector<int32_t> Types(const Events& events)
    {
        std::vector<int32_t> t;
        for (const auto& e : events)
            t.push_back(e->type);
        return t;
    }

    ScriptedEngine engine;
    std::shared_ptr<CMediaPlayerThreadParam> param;
};

// The worker is built without an engine argument here, and the init has a null parent, which
// selects attaching the frame pools over making a window. One loop pass handles both queued
// commands. The progress event comes first and carries the start's sequence number, 7.
TEST_F(HostWorkTest, EmptyEngineStartIsProgressAttachThenError)
{
    CMediaPlayerHostWork work(param);
    param->l2p.PostInit(nullptr, RECT{});
    param->l2p.PostStart(L"https://example.invalid/movie.mp4", 7);
    work.OnUserLoop();
    const Events events = Take();
    ASSERT_EQ(Types(events), (std::vector<int32_t>{MPE_PROGRESS, MPE_ATTACH_VIDEO, MPE_ERROR}));
    EXPECT_EQ(events[0]->position, 0);
    EXPECT_EQ(events[0]->seek_seq, 7u);
    EXPECT_EQ(events[0]->uri, L"https://example.invalid/movie.mp4");
    EXPECT_TRUE(events[1]->video && events[1]->subtitle && events[1]->audio);
    EXPECT_EQ(events[2]->code, WB_E_PLAYER_FAILED);
    EXPECT_EQ(events[2]->reason, L"播放器工作异常，已经退出播放");
    EXPECT_EQ(work.Ticket(), nullptr);
    // Without a stream, pause, resume and volume do nothing.
    param->l2p.PostPause();
    param->l2p.PostResume(8);
    param->l2p.PostVolumn(30);
    work.OnUserLoop();
    EXPECT_TRUE(Take().empty());
    // Commands without a stream are dropped, not kept for a later pass; otherwise an old pause
    // could hit the next stream.
    EXPECT_TRUE(work.PendingCmds().empty());
    // A seek forces the next report: the empty engine's second 0, again.
    param->l2p.PostSeek(5000, 9);
    work.OnUserLoop();
    const Events forced = Take();
    ASSERT_EQ(Types(forced), (std::vector<int32_t>{MPE_PROGRESS, MPE_BITRATE}));
    EXPECT_EQ(forced[0]->position, 0);
    EXPECT_EQ(forced[0]->seek_seq, 9u);
    // The forced report is given once. With the second still 0, the next pass stays silent.
    work.OnUserLoop();
    EXPECT_TRUE(Take().empty());
}

TEST_F(HostWorkTest, WithAParentAStartMakesTheWindowInsteadOfAttaching)
{
    QWidget parent;
    parent.resize(200, 100);
    CMediaPlayerHostWork work(param);
    param->l2p.PostInit(kmdraw::WindowHandle(&parent), RECT{0, 0, 100, 50});
    param->l2p.PostStart(L"a.mp4", 1);
    work.OnUserLoop();
    // Compared with the null-parent case, only the attach event is missing; the empty engine's
    // error still follows.
    EXPECT_EQ(Types(Take()), (std::vector<int32_t>{MPE_PROGRESS, MPE_ERROR}));
    CFfplayWnd* first = work.Window();
    ASSERT_NE(first, nullptr);
    // The handle appears only after Qt has processed its events, so the test pumps them itself.
    // The five-second limit turns a window that never appears into a failed check instead of a
    // hang.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!first->GetHwnd() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents();
    EXPECT_NE(first->GetHwnd(), nullptr);
    param->l2p.PostStart(L"b.mp4", 2);
    work.OnUserLoop();
    // A second start must leave the worker with a window, but not necessarily the same one, so the
    // test no longer uses the first pointer.
    EXPECT_NE(work.Window(), nullptr);
    Take();
}

TEST_F(HostWorkTest, BurstOfSeeksIsOneEngineSeekThenThePause)
{
    CMediaPlayerHostWork work(param, Scripted());
    param->l2p.PostStart(L"a.mp4", 1);
    work.OnUserLoop();
    ASSERT_NE(work.Ticket(), nullptr);
    // Forgets the calls of the opening pass, so the lists below start with the burst.
    engine.calls.clear();
    param->l2p.PostSeek(1000, 2);
    param->l2p.PostPause();
    param->l2p.PostSeek(2000, 3);
    param->l2p.PostSeek(3000, 4);
    work.OnUserLoop();
    // Of the seeks to 1000, 2000 and 3000 only the last reaches the engine, and the pause posted
    // between them is held back. It goes out on the next pass, after the seek, although it was
    // posted before the last two.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"seek 3000"}));
    EXPECT_EQ(work.Second(), -1);
    work.OnUserLoop();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"seek 3000", "pause"}));
    work.OnUserLoop();
    EXPECT_EQ(engine.calls.size(), 2u);
    // The sequence number is that of the last seek, 4. Numbers 2 and 3 vanish with the seeks they
    // belonged to.
    EXPECT_EQ(work.SeekSeq(), 4u);
}

TEST_F(HostWorkTest, APendingSeekIsRetriedUntilTheEngineTakesIt)
{
    CMediaPlayerHostWork work(param, Scripted());
    param->l2p.PostStart(L"a.mp4", 1);
    work.OnUserLoop();
    engine.calls.clear();
    engine.seek_result = 0;
    param->l2p.PostSeek(4000, 2);
    for (int i = 0; i < 3; ++i)
        work.OnUserLoop();
    // One refused seek is tried once per pass, so three passes give three equal calls while the
    // pending list stays at one entry.
    EXPECT_EQ(engine.calls, (std::vector<std::string>(3, "seek 4000")));
    EXPECT_EQ(work.PendingCmds().size(), 1u);
    engine.seek_result = 1;
    work.OnUserLoop();
    EXPECT_TRUE(work.PendingCmds().empty());
    // A stop drops whatever waits.
    engine.resume_result = 0;
    param->l2p.PostResume(3);
    work.OnUserLoop();
    // With the engine state at 0 a refused resume waits like a seek does; it does not reopen the
    // stream.
    EXPECT_EQ(work.PendingCmds().size(), 1u);
    param->l2p.PostStop();
    work.OnUserLoop();
    EXPECT_TRUE(work.PendingCmds().empty());
    EXPECT_EQ(work.Ticket(), nullptr);
}

TEST_F(HostWorkTest, SecondsDurationCapsAndBitrateAreReported)
{
    CMediaPlayerHostWork work(param, Scripted());
    param->l2p.PostStart(L"a.mp4", 5);
    work.OnUserLoop(); // second -1: nothing yet
    Take();
    engine.duration = 60000;
    engine.flags = 1;
    engine.bitrate = 800;
    engine.second = 3;
    work.OnUserLoop();
    const Events events = Take();
    // The order is part of the check. The caps event shows up twice in this first reporting pass,
    // before and after the duration, while later passes with flags set queue it once. The engine's
    // second 3 becomes position 3000, so positions are in milliseconds.
    ASSERT_EQ(Types(events),
              (std::vector<int32_t>{MPE_META_CAP, MPE_DURATION, MPE_META_CAP, MPE_PROGRESS, MPE_BITRATE}));
    EXPECT_EQ(events[1]->duration, 60000);
    EXPECT_EQ(events[3]->position, 3000);
    EXPECT_EQ(events[3]->seek_seq, 5u);
    EXPECT_EQ(events[4]->bitrate, 800);
    // The same second again: only the flags of the pass.
    work.OnUserLoop();
    EXPECT_EQ(Types(Take()), (std::vector<int32_t>{MPE_META_CAP}));
    // A carried-out seek reports the same second again.
    engine.flags = 0;
    param->l2p.PostSeek(3000, 6);
    work.OnUserLoop();
    work.OnUserLoop();
    const Events again = Take();
    // Two passes together give a single progress event, with the seek's number 6, although the
    // second never moved from 3. The duration is not repeated.
    ASSERT_EQ(Types(again), (std::vector<int32_t>{MPE_PROGRESS, MPE_BITRATE}));
    EXPECT_EQ(again[0]->seek_seq, 6u);
}

TEST_F(HostWorkTest, EngineStatusesEndOrKeepTheStream)
{
    // A code of 0 means that no error event is expected. The statuses -1 and -5 both report the
    // end of the media, but only -1 closes the stream. With -6 the stream stays open and nothing
    // is queued, even though a second is available.
    struct Case {
        int status;
        std::vector<int32_t> events;
        HRESULT code;
        bool stays_open;
    } cases[] = {
        {-1, {MPE_PROGRESS}, 0, false},
        {-2, {MPE_ERROR}, WB_E_PLAYER_FAILED, false},
        {-3, {MPE_ERROR}, WB_E_NO_AUDIO_DEVICE, false},
        {-4, {MPE_ERROR}, WB_E_PLAYER_NETWORK, false},
        {-5, {MPE_PROGRESS}, 0, true},
        {-6, {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        CMediaPlayerHostWork work(param, Scripted());
        param->l2p.PostStart(L"a.mp4", 1);
        work.OnUserLoop();
        // Rounds share one param. The previous round's worker queues its thread end when
        // destroyed, after that round's last Take(), and the engine's second also carries over.
        // Emptying the queue here keeps both out of this round's comparison.
        Take();
        engine.statuses = {c.status};
        engine.second = 9;
        work.OnUserLoop();
        const Events events = Take();
        std::vector<int32_t> types = Types(events);
        EXPECT_EQ(types, c.events);
        if (c.code) {
            EXPECT_EQ(events[0]->code, c.code);
        }
        if (c.events == std::vector<int32_t>{MPE_PROGRESS}) {
            // Position -1 marks the end of the media, so the engine's second 9 must not show up
            // here.
            EXPECT_EQ(events[0]->position, -1);
        }
        EXPECT_EQ(work.Ticket() != nullptr, c.stays_open);
        if (c.status == -5) {
            // No more per-second reports while it stays open.
            engine.second = 10;
            work.OnUserLoop();
            EXPECT_TRUE(Take().empty());
        }
        Take();
    }
}

TEST_F(HostWorkTest, ResumeReopensWhenTheEngineAsks)
{
    CMediaPlayerHostWork work(param, Scripted());
    param->l2p.PostStart(L"movie.mp4", 1);
    work.OnUserLoop();
    Take();
    // State 1 is the engine's answer that makes a resume open the stream again, using the address
    // remembered from the start. The new progress event carries the resume's number, 4, not the
    // start's 1.
    engine.state = 1;
    param->l2p.PostResume(4);
    work.OnUserLoop();
    EXPECT_EQ(engine.opens, 2);
    EXPECT_EQ(engine.last_uri, "movie.mp4");
    const Events events = Take();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0]->type, MPE_PROGRESS);
    EXPECT_EQ(events[0]->seek_seq, 4u);
    // Volume reaches an open stream.
    param->l2p.PostVolumn(42);
    work.OnUserLoop();
    EXPECT_EQ(engine.calls.back(), "volume 42");
}

TEST_F(HostWorkTest, TheEndIsQueuedLastAndClosesTheStream)
{
    {
        // The inner scope destroys the worker while the param lives on in the fixture, so the
        // events queued during destruction can still be read.
        CMediaPlayerHostWork work(param, Scripted());
        param->l2p.PostStart(L"a.mp4", 1);
        work.OnUserLoop();
        Take();
    }
    EXPECT_EQ(engine.calls.back(), "close ticket");
    EXPECT_EQ(Types(Take()), (std::vector<int32_t>{MPE_THREAD_END}));
}

} // namespace
