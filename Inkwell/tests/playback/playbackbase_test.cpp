// The playback base on a board thread with the real worker and the real
// player hub (with the empty engine): received records, the owner's records,
// the position correction, the 400 ms cache and the 10 s periodic record.

#include "playback/playbackbase.h"

#include "tests/playback/playbackfixture.h"

#include <Common/clockmeter.h>

#include <gtest/gtest.h>

using namespace playbacktest;

namespace {

// Shared by all elements here, so that a sent record's board id can be compared with it.
const wid_t kSid{4, 1};

// Stands for an item of another user unless told otherwise; tests of the owner's side pass an id
// with kMe.
class Element : public CPlaybackBase {
public:
    explicit Element(const IntermediateObjectID& ioi = IntermediateObjectID(Board::kOther, 3))
        : CPlaybackBase(kSid, ioi)
    {
    }
};

// Positions are in milliseconds and the duration in seconds. An automatic position of -1 means
// that there is none and the manual one counts. The object id has sequence number 3 even when the
// receiving element was made with 4 or 5, and both end up accepted.
std::unique_ptr<IntermediateObjectMoive> Record(uint32_t owner, uint32_t status, int64_t manual, int64_t automatic,
                                                int64_t end_tick, uint32_t kind = kMediaVideo)
{
    auto r = std::make_unique<IntermediateObjectMoive>(IntermediateObjectID(owner, 3));
    r->owner = owner;
    r->status = status;
    r->manualPlayTs = manual;
    r->autoPlayTs = automatic;
    r->begin_tick = r->end_tick = end_tick;
    r->kind = kind;
    r->url = "https://media.invalid/film.mp4";
    r->title = "Film";
    r->duration = 120;
    return r;
}

// Usable inside OnBoardThread, where Board has set and started the server clock. Tests make a
// record older or newer by subtracting from this value or adding to it.
int64_t Now() { return UtilClockMeter::ServerTimeMeter::GetCurrentClock(); }

TEST(PlaybackBase, FirstPlayRecordStartsAtTheCorrectedPosition)
{
    OnBoardThread([](Board& board) {
        Element e;
        auto r = Record(Board::kOther, kPmsPlaying, 60000, -1, Now() - 5000);
        EXPECT_EQ(e.SetAttr(r.get(), 1), 1);
        EXPECT_EQ(e.GetPlayerState(), PSE_PLAYING);
        // The record's age is added to its position: 60000 plus the 5000 ms since its stamp gives
        // 65000. The tolerance covers the time that passes between stamping and applying.
        EXPECT_NEAR(static_cast<double>(e.GetSpendTick()), 65000.0, 500.0);
        // The record's 120 seconds, held by the player in milliseconds.
        EXPECT_EQ(e.GetDuration(), 120000);
        EXPECT_EQ(e.GetOwnerId(), Board::kOther);
        EXPECT_EQ(e.GetFilePath(), L"https://media.invalid/film.mp4");
        // Not the owner: states reported, nothing sent.
        EXPECT_EQ(board.role->statuses, (std::vector<int>{kMediaVideo * 10 + kPmsPlaying}));
        EXPECT_TRUE(board.role->sent.empty());
        // The same record again (its own end stamp) is refused.
        EXPECT_EQ(e.SetAttr(r.get(), 1), 0);
        EXPECT_EQ(board.role->statuses.size(), 1u);
    });
}

TEST(PlaybackBase, PeriodicRecordsLeaveAPlayingPlayerAlone)
{
    OnBoardThread([](Board&) {
        Element e;
        auto first = Record(Board::kOther, kPmsPlaying, 1000, -1, Now());
        ASSERT_EQ(e.SetAttr(first.get(), 1), 1);
        // Each command to the player gets a new seek number, so an unchanged number proves that
        // the periodic record did not touch playback.
        const uint32_t seq = e.GetSeekSeq();
        // One millisecond newer than the first record, as a record with the stamp already applied
        // would be refused.
        auto periodic = Record(Board::kOther, kPmsPlaying, 1000, 30000, Now() + 1);
        EXPECT_EQ(e.SetAttr(periodic.get(), 1), 1);
        EXPECT_EQ(e.GetSeekSeq(), seq); // no command
        EXPECT_EQ(e.GetSpendTick(), 30000); // only the stored position
        // A player that does not play is started by it, at the corrected place.
        Element idle(IntermediateObjectID(Board::kOther, 4));
        auto late = Record(Board::kOther, kPmsPlaying, 1000, 30000, Now() - 2000);
        ASSERT_EQ(idle.SetAttr(late.get(), 1), 1);
        EXPECT_EQ(idle.GetPlayerState(), PSE_PLAYING);
        // The automatic position is preferred to the manual 1000 once it is not -1, and is
        // corrected by the age as well: 30000 plus 2000.
        EXPECT_NEAR(static_cast<double>(idle.GetSpendTick()), 32000.0, 500.0);
    });
}

TEST(PlaybackBase, TheOwnerIsNeverStartedByARecordAndSendsItsState)
{
    OnBoardThread([](Board& board) {
        Element e(IntermediateObjectID(Board::kMe, 3));
        auto r = Record(Board::kMe, kPmsPlaying, 5000, -1, Now() - 100);
        EXPECT_EQ(e.SetAttr(r.get(), 1), 1);
        EXPECT_EQ(r->status, kPmsReady); // changed in place
        EXPECT_EQ(e.GetPlayerState(), PSE_NONE);
        // The owner answers with its own state at the stored position. The age of 100 ms is not
        // added, since nothing plays: 5000 goes out, not 5100.
        ASSERT_EQ(board.role->sent.size(), 1u);
        auto sent = board.role->Sent<IntermediateActionMoive>(0);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->status, kPmsReady);
        EXPECT_EQ(sent->autoPlayTs, -1);
        EXPECT_EQ(sent->manualPlayTs, 5000);
        EXPECT_EQ(sent->owner, Board::kMe);
        EXPECT_EQ(sent->duration, 120u);
        EXPECT_EQ(sent->url, "https://media.invalid/film.mp4");
        EXPECT_EQ(sent->title, "Film");
        EXPECT_TRUE(board.role->sent_sids[0] == kSid);
    });
}

TEST(PlaybackBase, PlayBeforeTheDurationStartsAtZeroAndTheEndSendsTheDuration)
{
    OnBoardThread([](Board& board) {
        Element e(IntermediateObjectID(Board::kMe, 3));
        auto r = Record(Board::kMe, kPmsPaused, 40000, -1, Now());
        // Without a duration the stored position of 40000 cannot be used, and playback begins at
        // 0.
        r->duration = 0;
        ASSERT_EQ(e.SetAttr(r.get(), 1), 1);
        // Longer than the 400 ms cache, so the record caused by SetAttr has left before the list
        // is cleared and cannot be mistaken for a later one.
        Board::Pass(500);
        board.role->sent.clear();
        ASSERT_EQ(e.DoPlayHelper(), 1);
        EXPECT_EQ(e.GetSpendTick(), 0);
        const uint32_t seq = e.GetSeekSeq();
        e.OnMediaPlayer_Duration(L"", 90000);
        // Progress counts only with the number of the latest command; a late report from before a
        // seek would otherwise throw the position back.
        e.OnMediaPlayer_Progress(L"", 7000, seq - 1); // an earlier command's
        EXPECT_EQ(e.GetSpendTick(), 0);
        e.OnMediaPlayer_Progress(L"", 7000, seq);
        EXPECT_EQ(e.GetSpendTick(), 7000);
        Board::Pass(500);
        board.role->sent.clear();
        // A progress of -1 reports the end of the medium. The position then becomes the full
        // duration, which goes out as a manual position.
        e.OnMediaPlayer_Progress(L"", -1, seq);
        EXPECT_EQ(e.GetSpendTick(), 90000);
        Board::Pass(500);
        ASSERT_FALSE(board.role->sent.empty());
        auto last = board.role->Sent<IntermediateActionMoive>(board.role->sent.size() - 1);
        EXPECT_EQ(last->manualPlayTs, 90000);
        EXPECT_EQ(last->autoPlayTs, -1);
    });
}

TEST(PlaybackBase, ListMembersAndOthersSendNothingButReport)
{
    OnBoardThread([](Board& board) {
        Element member(IntermediateObjectID(Board::kMe, 3));
        member.SetListMember(1);
        auto r = Record(Board::kMe, kPmsPaused, 0, -1, Now());
        ASSERT_EQ(member.SetAttr(r.get(), 1), 1);
        ASSERT_EQ(member.DoPlayHelper(), 1);
        // The periodic timer does not run for a list member, but it does for another user's
        // element below, where it reports states without sending records.
        EXPECT_FALSE(member.IsStateTimerRunning());
        Element other;
        auto r2 = Record(Board::kOther, kPmsPaused, 0, -1, Now());
        ASSERT_EQ(other.SetAttr(r2.get(), 1), 1);
        ASSERT_EQ(other.DoPlayHelper(), 1);
        EXPECT_TRUE(other.IsStateTimerRunning());
        // Goes past the ten-second period, so a periodic record would have shown up if one of the
        // two elements sent any.
        Board::Pass(11000);
        EXPECT_TRUE(board.role->sent.empty());
        // At least one report for each of the two records and each of the two plays.
        EXPECT_GE(board.role->statuses.size(), 4u);
    });
}

TEST(PlaybackBase, OwnersRecordsLeaveAtMostOnePer400Ms)
{
    OnBoardThread([](Board& board) {
        Element e(IntermediateObjectID(Board::kMe, 3));
        auto r = Record(Board::kMe, kPmsPaused, 0, -1, Now());
        ASSERT_EQ(e.SetAttr(r.get(), 1), 1);
        Board::Pass(1000);
        board.role->sent.clear();
        e.DoSeekHelper(1000, 1); // more than 400 ms after the last: leaves at once
        EXPECT_EQ(board.role->sent.size(), 1u);
        // Moves the clock without giving the timers a turn, unlike Board::Pass, so the cached
        // records cannot leave between the seeks.
        Clock().advance(100);
        e.DoSeekHelper(2000, 1);
        Clock().advance(100);
        e.DoSeekHelper(3000, 1);
        EXPECT_EQ(board.role->sent.size(), 1u);
        // The third seek came 200 ms after the first, so this ends at 599 ms. A wait started anew
        // by the third seek would last until 600, hence the merged record also shows that later
        // records do not prolong the wait.
        Board::Pass(399);
        ASSERT_EQ(board.role->sent.size(), 2u); // the 2nd and 3rd, merged
        auto merged = board.role->Sent<IntermediateActionMoive>(1);
        ASSERT_TRUE(merged);
        EXPECT_EQ(board.role->Sent<IntermediateActionMoive>(0)->manualPlayTs, 0); // the caller sets the position
        EXPECT_GT(merged->end_tick, board.role->Sent<IntermediateActionMoive>(0)->end_tick); // the third's stamp
    });
}

TEST(PlaybackBase, PlayingOwnerSendsAPeriodicRecordEveryTenSeconds)
{
    OnBoardThread([](Board& board) {
        Element e(IntermediateObjectID(Board::kMe, 3));
        auto r = Record(Board::kMe, kPmsPaused, 0, -1, Now());
        ASSERT_EQ(e.SetAttr(r.get(), 1), 1);
        ASSERT_EQ(e.DoPlayHelper(), 1);
        // Progress reports must carry this number to be accepted.
        const uint32_t seq = e.GetSeekSeq();
        Board::Pass(1000);
        const size_t statuses = board.role->statuses.size();
        board.role->sent.clear();
        e.OnMediaPlayer_Progress(L"", 4000, seq);
        // Counted from the play, the window runs from 1000 to 11000 ms and holds one ten-second
        // mark, not the next at 20000.
        Board::Pass(10000);
        ASSERT_EQ(board.role->sent.size(), 1u);
        auto periodic = board.role->Sent<IntermediateActionMoive>(0);
        EXPECT_EQ(periodic->status, kPmsPlaying);
        // The last position the player reported, not one extended by the ten seconds that have
        // passed since.
        EXPECT_EQ(periodic->autoPlayTs, 4000);
        EXPECT_EQ(board.role->statuses.size(), statuses); // silent
        e.DoStopHelper();
        EXPECT_FALSE(e.IsStateTimerRunning());
    });
}

TEST(PlaybackBase, MusicModeLeavesOthersAudioToItsOwner)
{
    OnBoardThread([](Board& board) {
        // Applies beyond this element; the Board destructor sets it back to 0, so the test need
        // not.
        SetTrtcMusicMode(1);
        Element e;
        auto r = Record(Board::kOther, kPmsPlaying, 0, -1, Now(), kMediaAudio);
        // Another user's audio record is accepted, yet no file is taken from it and no audio hook
        // is called.
        EXPECT_EQ(e.SetAttr(r.get(), 1), 1);
        EXPECT_EQ(e.GetFilePath(), L"");
        EXPECT_TRUE(board.role->hooks.empty());
        // The owner's audio state is always sent as ready.
        Element mine(IntermediateObjectID(Board::kMe, 5));
        auto m = Record(Board::kMe, kPmsPaused, 0, -1, Now(), kMediaAudio);
        ASSERT_EQ(mine.SetAttr(m.get(), 1), 1);
        ASSERT_EQ(mine.DoPlayHelper(), 1);
        Board::Pass(500);
        // Without this, the loop below would pass on an empty list and prove nothing.
        ASSERT_FALSE(board.role->sent.empty());
        for (size_t i = 0; i < board.role->sent.size(); ++i)
            EXPECT_EQ(board.role->Sent<IntermediateActionMoive>(i)->status, kPmsReady);
        EXPECT_FALSE(board.role->hooks.empty()); // played as an audio effect
    });
}

TEST(PlaybackBase, CapabilityFlagsOfTheAudioOutputReplaceEachOther)
{
    OnBoardThread([](Board&) {
        Element e;
        // The steps build on one another. Bits 2 and 4 exclude each other and the rest add up: 5
        // followed by 2 drops the 4 and keeps the 1, giving 3; 4 turns that back into 5, 1 changes
        // nothing, and 8 makes it 13.
        struct Step {
            uint16_t flags, expected;
        } steps[] = {{5, 5}, {2, 3}, {4, 5}, {1, 5}, {8, 13}};
        for (const auto& s : steps) {
            e.OnMediaPlayer_MetaCap(L"", s.flags);
            EXPECT_EQ(e.GetMetaFlags(), s.expected) << s.flags;
        }
    });
}

TEST(PlaybackBase, RecordsOfSomeoneButTheOwnerAreRefused)
{
    OnBoardThread([](Board&) {
        struct Case {
            uint32_t sender, record_owner;
            bool role_allows;
            int expected;
        } cases[] = {
            {Board::kOther, Board::kOther, false, 1},
            {Board::kOther, 42, false, 0},     // speaks for another owner
            {Board::kOther, 42, true, 1},      // its role may
        };
        for (const auto& c : cases) {
            // A new element for each case, as an accepted record would give it an owner and
            // influence the next.
            Element e;
            auto r = Record(c.record_owner, kPmsPaused, 0, -1, Now());
            EXPECT_EQ(e.SetAttrFrom(r.get(), 1, c.sender, c.role_allows), c.expected) << c.record_owner;
        }
        // Once owned, a record naming its sender as the new owner is refused.
        Element e;
        auto mine = Record(Board::kOther, kPmsPaused, 0, -1, Now());
        ASSERT_EQ(e.SetAttrFrom(mine.get(), 1, Board::kOther, false), 1);
        // Stamped later than the accepted record, so age cannot be the reason for the refusal.
        auto taken = Record(42, kPmsPlaying, 0, -1, Now() + 10);
        EXPECT_EQ(e.SetAttrFrom(taken.get(), 1, 42, false), 0);
        EXPECT_EQ(e.GetOwnerId(), Board::kOther);
        EXPECT_EQ(e.GetPlayerState(), PSE_PAUSE);
    });
}

TEST(PlaybackBase, ANegativePlayerErrorStopsAndReachesTheRole)
{
    OnBoardThread([](Board& board) {
        Element e;
        auto r = Record(Board::kOther, kPmsPlaying, 0, -1, Now());
        ASSERT_EQ(e.SetAttr(r.get(), 1), 1);
        // The empty engine's answer arrives with the 50 ms pump.
        Board::Pass(2000);
        // The sleep gives other threads real time, and Pass(60) moves the driven clock beyond one
        // 50 ms pump. The loop ends with the first error or after 200 rounds, so a missing answer
        // fails the test below instead of hanging it.
        for (int i = 0; i < 200 && board.role->errors.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Board::Pass(60);
        }
        ASSERT_EQ(board.role->errors.size(), 1u);
        // Narrow loses part of these characters, but it does so in the same way on both sides, so
        // the comparison still holds.
        EXPECT_EQ(board.role->errors[0], std::to_string(WB_E_PLAYER_FAILED) + " " +
                                             Narrow(L"播放器工作异常，已经退出播放"));
        EXPECT_EQ(e.GetPlayerState(), PSE_NONE);
    });
}

} // namespace
