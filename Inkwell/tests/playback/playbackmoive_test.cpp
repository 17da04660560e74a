// The movie element on the test's (GUI) thread with a real drawing context,
// the real board worker and the real player hub: layout at every zoom, hit
// states, the owner's controls, the media list record and frame upload.

#include "playback/playbackmoive.h"

#include "tests/playback/playbackfixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace playbacktest;

namespace {

const wid_t kSid{4, 1};

// These tests build the element directly instead of through a page, so the return value of
// SetMediaAttr, the regions and the state can be read straight from the object under test.
class MoiveTest : public BoardContextTest {
protected:
    // The caller owns the movie, which has already taken one record when it comes back. The
    // sequence is fixed at 11, so two movies made for the same owner in one test share an id and
    // differ only in status, kind and duration.
    std::unique_ptr<CPlaybackMoive> Movie(uint32_t owner, uint32_t status, uint32_t kind = kMediaVideo,
                                          int64_t duration_s = 600)
    {
        auto m = std::make_unique<CPlaybackMoive>(kSid, IntermediateObjectID(owner, 11), nullptr);
        IntermediateObjectMoive r = MoiveRecord(owner, 11, status, kind, duration_s);
        r.url = "https://media.invalid/film.mp4";
        // A function that returns a value cannot use ASSERT, so a refused record is reported here
        // and the test goes on.
        EXPECT_EQ(m->SetMediaAttr(&r, 0), 1);
        return m;
    }
    // Folds the two results of a hit test into one number: the state on a hit and -1 on a miss.
    // The state is read only after a hit.
    int Hit(CPlaybackMoive& m, const Point3D& p)
    {
        ElemActiveDesc desc;
        return m.HitTest(1, p, desc) ? desc.state : -1;
    }
};

TEST(MoiveTime, FormatWrapsAtOneHundredHours)
{
    // Fractions of a second are cut off, so 999 ms still reads as zero. The hours wrap at 100:
    // 363661000 ms less 360000000 ms leaves 3661 s, which is 1 h, 1 min and 1 s.
    struct Case {
        int64_t ms;
        const wchar_t* text;
    } cases[] = {{0, L"00:00:00"},          {999, L"00:00:00"},          {61000, L"00:01:01"},
                 {3599000, L"00:59:59"},    {3600000, L"01:00:00"},      {359999000, L"99:59:59"},
                 {360000000, L"00:00:00"},  {363661000, L"01:01:01"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatMoiveTime(c.ms), c.text) << c.ms;
}

TEST_F(MoiveTest, FurnitureKeepsItsScreenSizeAtEveryZoom)
{
    auto m = Movie(Board::kMe, kPmsReady);
    for (float scale : {1.0f, 2.0f, 4.0f}) {
        SCOPED_TRACE(scale);
        Zoom(scale);
        // The regions are kept in axis units, so they have to be laid out again after the zoom
        // changes. A button of 28 px then covers a quarter of the axis length at zoom 4 that it
        // covers at zoom 1.
        ASSERT_EQ(m->UpdateLayout(), 1);
        const auto& regions = m->Regions();
        ASSERT_TRUE(regions.count(MR_PLAY));
        EXPECT_NEAR(Px(regions.at(MR_PLAY).Width()), 28.0f, 0.05f);
        EXPECT_NEAR(Px(regions.at(MR_CLOSE).Height()), 28.0f, 0.05f);
        EXPECT_NEAR(Px(regions.at(MR_VOLUME).Width()), 28.0f, 0.05f);
        // The bar's top is 40 px over the element's bottom.
        EXPECT_NEAR(Px(m->ElementRect().bottom - regions.at(MR_PROGRESS).top), 40.0f, 0.05f);
    }
}

TEST_F(MoiveTest, AnOwnersNewMovieTakesHalfTheViewCentred)
{
    auto m = Movie(Board::kMe, kPmsReady);
    const Rect3D view = context->GetAxisRect(1);
    const Rect3D& r = m->ElementRect();
    EXPECT_NEAR(r.Width(), view.Width() / 2, 1e-4);
    // Half the view's width in a 16:9 shape gives a height of width / 2 * 9 / 16, or width * 9 /
    // 32. A view 1.6 wide gives a window of 0.8 by 0.45.
    EXPECT_NEAR(r.Height(), view.Width() * 9 / 32, 1e-4);
    EXPECT_NEAR((r.left + r.right) / 2, (view.left + view.right) / 2, 1e-4);
    EXPECT_NEAR((r.top + r.bottom) / 2, (view.top + view.bottom) / 2, 1e-4);
    EXPECT_EQ(m->Handles().size(), 4u);
    EXPECT_TRUE(m->Regions().count(MR_CENTER));
}

TEST_F(MoiveTest, OthersSeeNothingUntilItPlaysThenTheWholeView)
{
    auto m = Movie(Board::kOther, kPmsReady);
    EXPECT_TRUE(m->Regions().empty());
    // The origin misses here and hits further down, once the play record has spread the element
    // over the view. The same point therefore shows both states.
    EXPECT_EQ(Hit(*m, Point3D()), -1);
    IntermediateObjectMoive play(IntermediateObjectID(Board::kOther, 11));
    play.owner = Board::kOther;
    play.status = kPmsPlaying;
    play.manualPlayTs = 0;
    play.autoPlayTs = -1;
    play.kind = kMediaVideo;
    // Both ticks lie 10 past the current server clock, which dates this record after the present
    // moment.
    play.begin_tick = play.end_tick = UtilClockMeter::ServerTimeMeter::GetCurrentClock() + 10;
    ASSERT_EQ(m->SetMediaAttr(&play, 0), 1);
    const Rect3D view = context->GetAxisRect(1);
    EXPECT_NEAR(m->ElementRect().left, view.left, 1e-5);
    EXPECT_NEAR(m->ElementRect().bottom, view.bottom, 1e-5);
    EXPECT_TRUE(m->Regions().count(MR_STATE)); // the others' bar
    // The others get a bar that shows the state but no play button, because the controls belong to
    // the owner.
    EXPECT_FALSE(m->Regions().count(MR_PLAY));
    EXPECT_EQ(Hit(*m, Point3D()), EST_MOIVE_MOVE);
    // In music mode an audio movie of someone else is invisible and inert.
    SetTrtcMusicMode(1);
    auto audio = Movie(Board::kOther, kPmsReady, kMediaAudio);
    EXPECT_TRUE(audio->Regions().empty());
    EXPECT_EQ(Hit(*audio, Point3D()), -1);
}

TEST_F(MoiveTest, HitStatesOfTheOwnersControls)
{
    auto m = Movie(Board::kMe, kPmsReady);
    const auto& regions = m->Regions();
    // The big centre button and the small one on the bar are separate regions that lead to the
    // same play state. The expected codes are tied to regions rather than to coordinates, so
    // moving a button does not break the test.
    struct Case {
        uint32_t region;
        int state;
    } cases[] = {{MR_CENTER, EST_MOIVE_PLAY},
                 {MR_PLAY, EST_MOIVE_PLAY},
                 {MR_PROGRESS, EST_MOIVE_PROGRESS},
                 {MR_VOLUME, EST_MOIVE_VOLUME},
                 {MR_CLOSE, EST_MOIVE_CAPTION_MINIMIZED}};
    for (const auto& c : cases) {
        ASSERT_TRUE(regions.count(c.region)) << c.region;
        EXPECT_EQ(Hit(*m, Centre(regions.at(c.region))), c.state) << c.region;
    }
    const Rect3D& r = m->ElementRect();
    // A quarter of the way across at half height lies beside the centre button and above the bar,
    // so only the body of the movie is left to answer.
    const Point3D body(r.left + r.Width() / 4, r.top + r.Height() / 2);
    EXPECT_EQ(Hit(*m, body), EST_MOIVE_MOVE);
    // The handles are expected in the order of their state codes: the first gives
    // EST_MOIVE_SIZE_LT and the fourth that value plus 3. Reordering either the handles or the
    // codes breaks this loop.
    int expected = EST_MOIVE_SIZE_LT;
    for (const auto& h : m->Handles())
        EXPECT_EQ(Hit(*m, Centre(h.second)), expected++);
    // A full width beyond the right edge is also clear of the handles at the corners.
    EXPECT_EQ(Hit(*m, Point3D(r.right + r.Width(), r.bottom)), -1);
}

TEST_F(MoiveTest, VolumePopupOpensSetsAndCloses)
{
    auto m = Movie(Board::kMe, kPmsReady);
    // The centre is taken before the press, because opening the popup changes the set of regions.
    const Point3D button = Centre(m->Regions().at(MR_VOLUME));
    m->LButtonDown(EST_MOIVE_VOLUME, button);
    ASSERT_TRUE(m->Regions().count(MR_VOLUME_POPUP));
    const Rect3D popup = m->Regions().at(MR_VOLUME_POPUP);
    EXPECT_NEAR(Px(popup.Height()), 150.0f, 0.05f);
    EXPECT_EQ(Hit(*m, Centre(popup)), EST_MOIVE_VOLUME_POPUP);
    m->LButtonUp(EST_MOIVE_VOLUME, button); // released on the button: stays
    ASSERT_TRUE(m->Regions().count(MR_VOLUME_POPUP));
    // One screen pixel in axis units. The popup is 150 px high with 20 px left free at each end,
    // so the track is 110 px long and 55 px down it is the middle, a volume of 50.
    const float p = m->PixelUnit();
    // The order of the cases matters. The third one sets the volume to 0, so a release above the
    // track that was clamped to its top would show up as 100 instead of the 0 expected. The ends
    // are probed half a pixel inside the track, which is under one step of volume and within the
    // tolerance.
    struct Case {
        float y;
        int volume;
    } cases[] = {
        {popup.top + 20.5f * p, 100},            // the track's top
        {popup.top + 20 * p + 55 * p, 50},       // its middle
        {popup.bottom - 20.5f * p, 0},           // its bottom
        {popup.top + 5 * p, 0},                  // above: unchanged
        {popup.bottom - 2 * p, 0},               // below: unchanged
    };
    for (const auto& c : cases) {
        m->LButtonUp(EST_MOIVE_VOLUME_POPUP, PointOpt(Centre(popup).x, c.y));
        EXPECT_NEAR(m->Volume(), c.volume, 1) << c.y;
    }
    // A press on the body, away from the button and the popup, is what closes the popup.
    m->LButtonDown(EST_MOIVE_MOVE, Centre(m->ElementRect()));
    EXPECT_FALSE(m->Regions().count(MR_VOLUME_POPUP));
}

TEST_F(MoiveTest, ReleaseOnTheBarSeeksWithinTheTrack)
{
    auto m = Movie(Board::kMe, kPmsReady, kMediaVideo, 600);
    const Rect3D bar = m->Regions().at(MR_PROGRESS);
    const float p = m->PixelUnit();
    // The track starts inside the bar's left edge, so 7 px in is still position 0. A release 50 px
    // past the right end is held to the duration: 600 s gives 600000 ms.
    struct Case {
        float x;
        int64_t position;
    } cases[] = {{bar.left, 0}, {bar.left + 7 * p, 0}, {bar.right + 50 * p, 600000}};
    for (const auto& c : cases) {
        m->LButtonUp(EST_MOIVE_PROGRESS, PointOpt(c.x, Centre(bar).y));
        EXPECT_EQ(m->GetSpendTick(), c.position) << c.x;
    }
    // The drag moves only the knob.
    m->MouseMove_Focus(0, Point3D(Centre(bar).x, Centre(bar).y), EST_MOIVE_PROGRESS, Size3D());
    // The middle of the bar is half of 600 s, with 2 s allowed for rounding. The played position
    // stays at 600000, where the last release put it, until the drag is let go.
    EXPECT_NEAR(static_cast<double>(m->DragPosition()), 300000.0, 2000.0);
    EXPECT_EQ(m->GetSpendTick(), 600000);
    // Nothing to seek in a movie of no duration.
    auto empty = Movie(Board::kMe, kPmsReady, kMediaVideo, 0);
    // The seek sequence grows with a seek, so an unchanged number shows that none was started. The
    // position alone would not tell, as it would be 0 either way.
    const uint32_t seq = empty->GetSeekSeq();
    empty->LButtonUp(EST_MOIVE_PROGRESS, PointOpt(Centre(empty->Regions().at(MR_PROGRESS)).x, 0.0f));
    EXPECT_EQ(empty->GetSeekSeq(), seq);
}

TEST_F(MoiveTest, CloseStopsAPlayingVideoAndRemovesAStoppedOne)
{
    auto m = Movie(Board::kMe, kPmsReady);
    // With a list id set, removing the movie has to remove its media list as well, which is the
    // second entry expected in the removals below.
    m->SetMediaListId(IntermediateObjectID(Board::kMe, 77));
    ASSERT_EQ(m->DoPlayHelper(), 1);
    EXPECT_EQ(m->GetPlayerState(), PSE_PLAYING);
    // The close button acts by state: the first release stops the playing video and removes
    // nothing, and the same release on the stopped one removes it.
    m->LButtonUp(EST_MOIVE_CAPTION_MINIMIZED, PointOpt());
    EXPECT_EQ(m->GetPlayerState(), PSE_NONE);
    EXPECT_TRUE(entry.removed.empty());
    EXPECT_TRUE(m->Regions().count(MR_CENTER)); // back in its window
    m->LButtonUp(EST_MOIVE_CAPTION_MINIMIZED, PointOpt());
    EXPECT_EQ(entry.removed, (std::vector<std::string>{"14 7_11 7", "15 7_77 7"}));
    EXPECT_FALSE(wnd.redraws.empty());
}

TEST_F(MoiveTest, MediaListRecordOnlyWithAListId)
{
    auto m = Movie(Board::kMe, kPmsReady, kMediaAudio, 90);
    // Building the movie may already have sent records, so the count starts from here.
    board->role->sent.clear();
    m->DoSyncSendList(0);
    EXPECT_TRUE(board->role->sent.empty());
    m->SetMediaListId(IntermediateObjectID(Board::kMe, 77));
    m->DoSyncSendList(0);
    m->ClearMediaList();
    // The first record comes from the sync with a list id and the second from the clearing. The
    // sync without an id added none.
    ASSERT_EQ(board->role->sent.size(), 2u);
    auto list = board->role->Sent<IntermediateActionMediaList>(0);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->list.size(), 1u);
    const IntermediateMediaItem& item = list->list.begin()->second;
    EXPECT_EQ(item.category, 2u);
    // List items carry the duration in seconds, as it was given to the helper, while positions in
    // the player are in milliseconds.
    EXPECT_EQ(item.duration, 90u);
    EXPECT_EQ(item.title, "A film");
    EXPECT_EQ(list->op_uid, Board::kMe);
    EXPECT_TRUE(board->role->Sent<IntermediateActionMediaList>(1)->list.empty());
    // Others never send one.
    auto theirs = Movie(Board::kOther, kPmsReady);
    theirs->SetMediaListId(IntermediateObjectID(Board::kOther, 78));
    board->role->sent.clear();
    theirs->DoSyncSendList(0);
    EXPECT_TRUE(board->role->sent.empty());
}

TEST_F(MoiveTest, ResizeStopsAtTheMinimumAndAudioKeepsItsHeight)
{
    auto m = Movie(Board::kMe, kPmsReady);
    const float p = m->PixelUnit();
    // In total 2000 px of shrinking is asked for, far more than the window has, so the loop surely
    // reaches the minimum in both directions.
    for (int i = 0; i < 200; ++i)
        m->MouseMove_Focus(0, Point3D(), EST_MOIVE_SIZE_RB, Size3D(-10 * p, -10 * p));
    EXPECT_GT(Px(m->WindowRect().Width()), 96.0f - 0.05f);
    // The upper bounds leave one 10 px step above the minimum of 96 by 54 px, because a step that
    // would cross the minimum may be dropped whole and leave the window up to 10 px larger.
    EXPECT_LT(Px(m->WindowRect().Width()), 106.0f);
    EXPECT_GT(Px(m->WindowRect().Height()), 54.0f - 0.05f);
    EXPECT_LT(Px(m->WindowRect().Height()), 64.0f);
    auto audio = Movie(Board::kMe, kPmsReady, kMediaAudio);
    const float height = audio->ElementRect().Height();
    EXPECT_NEAR(Px(height), 86.0f, 0.05f);
    // The drag asks for 40 px in both directions, yet the height has to stay at the 86 px checked
    // above.
    audio->MouseMove_Focus(0, Point3D(), EST_MOIVE_SIZE_RB, Size3D(40 * p, 40 * p));
    EXPECT_NEAR(audio->ElementRect().Height(), height, 1e-5);
    // A playing video does not move.
    ASSERT_EQ(m->DoPlayHelper(), 1);
    // Taken after play starts, since a playing video leaves its window and its rectangle changes
    // with that.
    const Rect3D before = m->ElementRect();
    m->MouseMove_Focus(0, Point3D(), EST_MOIVE_MOVE, Size3D(5 * p, 5 * p));
    EXPECT_NEAR(m->ElementRect().left, before.left, 1e-6);
}

TEST_F(MoiveTest, FramesAreUploadedOnlyWhenThePoolChanged)
{
    auto m = Movie(Board::kOther, kPmsReady);
    auto video = MakeSharedVideoFramePool(3, L"movie_test_pool");
    m->OnMediaPlayer_AttachVideo(L"", video, nullptr, std::make_shared<audio_frame_pool_t>(10));
    EXPECT_EQ(board->role->audio.size(), 1u);
    // Redraws asked for while the movie was set up are dropped, so the counts below belong to the
    // frame timer alone.
    wnd.redraws.clear();
    m->OnFrameTimer();
    EXPECT_TRUE(wnd.redraws.empty());
    // One 32-bit value per pixel matches the BGRA format, so the vector holds exactly one 16 by 9
    // frame.
    std::vector<uint32_t> pixels(16 * 9, 0xFF336699u);
    ASSERT_GT(FillVideoFrame(video.get(), FrameFormatBGRA, 16, 9, reinterpret_cast<uint8_t*>(pixels.data()), 0, 0), 0);
    Board::Pass(60); // the 50 ms frame timer
    EXPECT_EQ(wnd.redraws.size(), 1u);
    // A second timer round finds the pool as it was, so the count stays at one. Redrawing on every
    // tick would make it two.
    Board::Pass(60);
    EXPECT_EQ(wnd.redraws.size(), 1u);
}

TEST_F(MoiveTest, DrawsTheStoppedMovieBlackWithItsOutline)
{
    auto m = Movie(Board::kMe, kPmsReady);
    // The page is cleared to white first, so a white pixel afterwards means that nothing was drawn
    // there.
    ASSERT_GE(context->BeginDraw(1, 0xFFFFFFFFu), 0);
    ElemDrawParam param;
    param.op_type = 1;
    param.context = context.get();
    m->Draw(param, 0, -1);
    ASSERT_GE(context->EndDraw(1), 0);
    const QImage& back = context->BackBufferImage();
    ASSERT_FALSE(back.isNull());
    const RECT px = context->AxisToPixelRect(m->ElementRect());
    // The back buffer can have more pixels than the 800 px wide view when the screen is scaled.
    // With a buffer 1600 wide the factor is 2, and a view pixel at 10 is read at 20.
    const float s = static_cast<float>(back.width()) / 800.0f;
    // Inside the window, left of the centre button: black.
    const QRgb inside = back.pixel(static_cast<int>((px.left + 10) * s), static_cast<int>((px.top + px.bottom) / 2 * s));
    EXPECT_EQ(inside & 0xFFFFFFu, 0u);
    // Outside: the page stays white.
    const QRgb outside = back.pixel(static_cast<int>(5 * s), static_cast<int>(5 * s));
    EXPECT_EQ(outside & 0xFFFFFFu, 0xFFFFFFu);
}

} // namespace

namespace {

TEST_F(MoiveTest, AMovieTheUserJustAddedIsToldToTheOthers)
{
    // Built by hand because the helper applies its record with a second argument of 0, and this
    // test needs 1.
    auto m = std::make_unique<CPlaybackMoive>(kSid, IntermediateObjectID(Board::kMe, 12), nullptr);
    IntermediateObjectMoive r(IntermediateObjectID(Board::kMe, 12));
    r.owner = Board::kMe;
    r.status = kPmsReady;
    r.kind = kMediaVideo;
    r.url = "https://media.invalid/new.mp4";
    // The stamp serves as the mark by which the record is found again among those sent.
    r.begin_tick = r.end_tick = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    Board::Pass(1000);
    // A second has passed and the list is emptied, so what is found below was sent because of the
    // call that follows.
    board->role->sent.clear();
    ASSERT_EQ(m->SetMediaAttr(&r, 1), 1);
    Board::Pass(500);
    // Besides the stopped state the owner sends, the added record itself,
    // with its own time stamp.
    bool added = false;
    // One match is enough, and it needs both the stamp and the address. The stopped state sent for
    // the same movie could match by its address alone.
    for (const auto& a : board->role->sent)
        if (auto movie = std::dynamic_pointer_cast<IntermediateActionMoive>(a))
            added = added || (movie->end_tick == r.end_tick && movie->url == "https://media.invalid/new.mp4");
    EXPECT_TRUE(added);
}

} // namespace
