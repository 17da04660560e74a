// The player window on the real core and media layer: reports to its
// worker, the prompt following the core, commands waiting for the core, and
// the reopen after an audio output change.

#include "player/mediaplayer.h"
#include "playerfixture.h"

#include <Common/tickcount.h>
#include <Common/overrides.h>

#include <gtest/gtest.h>

using namespace playertest;

namespace {

// Runs a player window on a real clip and checks what its worker is told and what becomes of
// commands the core cannot take yet. The window cases wait through Drive, which calls
// HandleAwaitCmd before each look at the condition, since a waiting command moves on only when
// that is called. A test device list replaces the sound hardware, so removing the speakers can set
// off the reopen. The worker gathers errors and ends for the cases to compare.
class Worker final : public IMediaPlayerNotify {
public:
    void PostErrorNotify(HRESULT code, const std::wstring& reason) override
    {
        errors.push_back(code);
        reasons.push_back(reason);
    }
    void PostEndNotify() override { ++ends; }
    std::vector<HRESULT> errors;
    std::vector<std::wstring> reasons;
    int ends = 0;
};

// The order between kinds is fixed and not taken from the input: for seek 7, pause, seek 9 the
// result is seek 9 and then the pause, although the pause was given before that seek.
TEST(CoalesceAwaitCmds, KeepsNewestSeekThenNewestOther)
{
    struct Case {
        std::vector<AwaitCmd> in;
        std::vector<std::pair<int, int64_t>> out;
    } cases[] = {
        {{}, {}},
        {{{PAT_SEEK, 1}, {PAT_SEEK, 2}, {PAT_SEEK, 3}}, {{PAT_SEEK, 3}}},
        {{{PAT_PAUSE, 0}, {PAT_SEEK, 5}, {PAT_START, 0}}, {{PAT_SEEK, 5}, {PAT_START, 0}}},
        {{{PAT_START, 0}, {PAT_STOP, 0}}, {{PAT_STOP, 0}}},
        {{{PAT_SEEK, 7}, {PAT_PAUSE, 0}, {PAT_SEEK, 9}}, {{PAT_SEEK, 9}, {PAT_PAUSE, 0}}},
    };
    for (const auto& c : cases) {
        const auto out = CoalesceAwaitCmds(c.in);
        // This has to be fatal: the loop below indexes both lists by the length of one.
        ASSERT_EQ(out.size(), c.out.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].type, c.out[i].first);
            EXPECT_EQ(out[i].data, c.out[i].second);
        }
    }
}

class PlayerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheFiles();
        devices = std::make_shared<TestDevices>();
        // The speakers are there before the player is made, so a later Remove is a real change of
        // presence.
        devices->Add(L"speakers");
        platform::media::SetAudioDeviceList(devices);
        platform::SetMessagePumpThread();
        host.resize(640, 480);
        player = new CMediaPlayer(&worker, &host);
        ASSERT_EQ(player->CreateWnd(QRect(0, 0, 320, 240)), S_OK);
    }
    void TearDown() override
    {
        // Deleting a Qt child takes it off its parent's list, so host will not delete it again. It
        // goes while the device list is still set.
        delete player;
        platform::media::SetAudioDeviceList(nullptr);
    }
    // Pumps, running the waiting commands as the worker's loop would.
    bool Drive(const std::function<bool()>& pred, int ms = 8000)
    {
        return PumpUntil([&] {
            player->HandleAwaitCmd();
            return pred();
        }, ms);
    }
    std::shared_ptr<TestDevices> devices;
    Worker worker;
    QWidget host;
    CMediaPlayer* player = nullptr;
};

TEST_F(PlayerWindow, NeedsWorkerAndParentAndCoreForQueries)
{
    // Without a parent both CreateWnd and OpenURL fail. The fixture's own player does have a
    // window but no core yet, which is enough for the duration query to fail.
    CMediaPlayer orphan(&worker, nullptr);
    EXPECT_EQ(orphan.CreateWnd(QRect(0, 0, 10, 10)), E_UNEXPECTED);
    EXPECT_EQ(orphan.OpenURL(W(TheFiles().clip)), E_UNEXPECTED);
    int64_t d = 0;
    EXPECT_EQ(player->GetDuration(&d), E_UNEXPECTED);
    EXPECT_EQ(player->GetState(), Closed);
    ASSERT_NE(player->Prompt(), nullptr);
    EXPECT_TRUE(player->Prompt()->isHidden());
    player->Play();
    player->HandleAwaitCmd(); // without a core the commands are dropped
    EXPECT_TRUE(player->PendingCmds().empty());
}

// Elapsed time measured on this tick is always 0.
uint64_t FrozenTick() { return 50000; }

TEST_F(PlayerWindow, PlaysPausesWithPromptAndReportsTheEnd)
{
    Util::Tick::OverrideTickSource(&FrozenTick); // the prompt's fade never runs out here
    ASSERT_EQ(player->OpenURL(W(TheFiles().clip)), S_OK);
    ASSERT_TRUE(Drive([&] { return player->GetState() == Playing; }));
    ASSERT_TRUE(Drive([&] { return player->Prompt()->Kind() == PROMPT_NONE; }));
    EXPECT_FALSE(player->Prompt()->isHidden()); // shown while opening, fading now

    player->Play(); // already playing: waits
    player->HandleAwaitCmd();
    // The Play outlives a handling round because the player is already playing. The Pause then
    // displaces it, so no stale Play is left once the pause has landed.
    ASSERT_EQ(player->PendingCmds().size(), 1u);
    player->Pause(); // the newest of a kind other than seek wins
    ASSERT_TRUE(Drive([&] { return player->GetState() == Paused; }));
    EXPECT_TRUE(player->PendingCmds().empty());
    ASSERT_FALSE(player->LastFrame().isNull());
    EXPECT_EQ(player->LastFrame().size(), QSize(320, 240));

    // Seek and Play are of different kinds, so both are kept and the seek goes first: playback
    // goes on from 900 and soon reaches the end.
    player->Seek(900);
    player->Play();
    ASSERT_TRUE(Drive([&] { return worker.ends == 1; }));
    ASSERT_TRUE(Drive([&] { return player->Prompt()->Kind() == PROMPT_PLAY_END; }));
    EXPECT_TRUE(worker.errors.empty());
    const QImage last = player->LastFrame();
    // At 40 ms a picture, counter 24 belongs to 960 ms, so playback went on past the 900 of the
    // seek.
    EXPECT_EQ(mediatest::ReadCounter(last.constBits(), last.width(), last.height(), last.bytesPerLine()), 24);
    // The tick source is shared by the whole process; later cases need one that moves.
    Util::Tick::OverrideTickSource(nullptr);
}

TEST_F(PlayerWindow, AudioOutputChangeReopensWithStatePositionAndVolume)
{
    ASSERT_EQ(player->OpenURL(W(TheFiles().clip)), S_OK);
    ASSERT_TRUE(Drive([&] { return player->GetState() == Playing; }));
    player->Seek(400);
    player->Pause();
    ASSERT_TRUE(Drive([&] { return player->GetState() == Paused; }));
    ASSERT_EQ(player->SetVolume(0.3f), S_OK);
    int64_t before = 0;
    // Taken while paused, so the position cannot drift before the reopen.
    ASSERT_EQ(player->GetPosition(&before), S_OK);

    devices->Remove(L"speakers");
    ASSERT_TRUE(Drive([&] { return player->DeviceTimerActive(); }));
    devices->Add(L"speakers"); // back before the timer: presence did not change
    // The predicate stays false, so this pumps for the full 100 ms and the notice of the Add is
    // handled before the timer's work is called by hand.
    Drive([&] { return false; }, 100);
    player->OnAudioDeviceChangeTimer();
    EXPECT_EQ(player->GetState(), Paused); // nothing reopened

    devices->Remove(L"speakers");
    ASSERT_TRUE(Drive([&] { return player->DeviceTimerActive(); }));
    player->OnAudioDeviceChangeTimer(); // the 2000 ms tick
    // Reopened: back to the old place, then paused again.
    const auto restore = player->PendingCmds();
    ASSERT_EQ(restore.size(), 2u);
    EXPECT_EQ(restore[0].type, PAT_SEEK);
    EXPECT_EQ(restore[0].data, before);
    EXPECT_EQ(restore[1].type, PAT_PAUSE);
    ASSERT_TRUE(Drive([&] { return player->GetState() == Paused && player->PendingCmds().empty(); }));
    int64_t after = 0;
    ASSERT_EQ(player->GetPosition(&after), S_OK);
    EXPECT_GE(after, before); // played on from the old place until the pause landed
    int64_t duration = 0;
    ASSERT_EQ(player->GetDuration(&duration), S_OK);
    EXPECT_LE(after, duration);
    float vol = 0;
    player->GetVolume(&vol);
    // The volume was not among the two waiting commands, so it has to survive the reopen by
    // another way.
    EXPECT_FLOAT_EQ(vol, 0.3f);
    EXPECT_TRUE(worker.errors.empty());
}

} // namespace
