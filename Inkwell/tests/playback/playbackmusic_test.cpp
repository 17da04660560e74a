// The music play list on the test's (GUI) thread with a real drawing context,
// the real board worker and real players: the list, its records, the owner's
// and the others' panels, the input codes and the time texts.

#include "playback/playbackmusic.h"

#include "graphics/geometryfuncs.h"
#include "tests/playback/playbackfixture.h"

#include <gtest/gtest.h>

using namespace playbacktest;

namespace {

const wid_t kSid{4, 1};
const IntermediateObjectID kList(Board::kMe, 500);

// The duration is in seconds, while the relays count in milliseconds: an item of 200 s ends at
// position 200000.
IntermediateMediaItem Item(const char* title, uint32_t seconds)
{
    IntermediateMediaItem item;
    item.url = std::string("https://media.invalid/") + title + ".mp3";
    item.title = title;
    item.category = 1;
    item.duration = seconds;
    return item;
}

class MusicTest : public BoardContextTest {
protected:
    void SetUp() override
    {
        // The limit is set through a free function and outlives a test, so it is put back to 10
        // each time. Otherwise the limit of 2 set in one test would carry over to the next.
        BoardContextTest::SetUp();
        SetCurMusicLimit(10);
    }
    // Adds the items one by one with the ids 600, 601 and so on. The first one added becomes the
    // current item, which several tests rely on.
    std::unique_ptr<CPlaybackMusic> Mine(int items)
    {
        auto music = std::make_unique<CPlaybackMusic>(kSid, kList, nullptr);
        for (int i = 0; i < items; ++i)
            music->AddMusic(IntermediateObjectID(Board::kMe, 600 + i), Item(("song" + std::to_string(i)).c_str(), 200));
        return music;
    }
    // Gives the input code under a point, or -1 when the panel is not hit.
    int Code(CPlaybackMusic& m, const Point3D& p)
    {
        ElemActiveDesc desc;
        return m.HitTest(1, p, desc) ? desc.state : -1;
    }
    // Matches the numbering used by Mine, so after Mine(n) the id Id(n) is the next free one.
    static IntermediateObjectID Id(int i) { return IntermediateObjectID(Board::kMe, 600 + i); }
};

TEST(MusicTime, FormatPlayTimeForms)
{
    // Kind 1 gives the position, 2 the duration and 3 both with a slash. The duration alone
    // decides whether hours are shown: 61000 ms reads 01:01 in an item of 3599999 ms, but 00:01:01
    // once the item lasts 3600000 ms, so the text keeps its width while it plays.
    struct Case {
        int64_t position, duration;
        int kind;
        const wchar_t* text;
    } cases[] = {
        {0, 0, 3, L"00:00/00:00"},
        {61000, 3599000, 1, L"01:01"},
        {61000, 3599999, 3, L"01:01/59:59"},
        {61000, 3600000, 1, L"00:01:01"},
        {0, 3600000, 2, L"01:00:00"},
        {3723000, 7200000, 3, L"01:02:03/02:00:00"},
        {360005000, 360005000, 3, L"00:00:05/00:00:05"}, // 100 hours wrap
        {999, 59000, 2, L"00:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPlayTime(c.position, c.duration, c.kind), c.text) << c.position << " " << c.kind;
}

TEST_F(MusicTest, PreviousAndNextWrapAround)
{
    auto m = Mine(3);
    ASSERT_TRUE(m->GetCurrentItem() == Id(0));
    // From the first of three items the previous one is the last, and further down the next one
    // after the last is the first again.
    EXPECT_TRUE(m->GetPrevRelay()->GetObjectID() == Id(2));
    EXPECT_TRUE(m->GetNextRelay()->GetObjectID() == Id(1));
    m->SelectItem(Id(2));
    EXPECT_TRUE(m->GetNextRelay()->GetObjectID() == Id(0));
    EXPECT_TRUE(m->GetPrevRelay()->GetObjectID() == Id(1));
    // Only the current relay sends its state.
    for (const auto& r : m->GetRelays())
        EXPECT_EQ(r.second->IsListMember(), r.first == Id(2) ? 0 : 1);
    auto single = Mine(1);
    // With a single item both neighbours are null rather than the item itself, so callers have to
    // check before they use them.
    EXPECT_EQ(single->GetPrevRelay(), nullptr);
    EXPECT_EQ(single->GetNextRelay(), nullptr);
    // Next through the panel plays it.
    m->LButtonUp(MIC_NEXT, PointOpt());
    EXPECT_TRUE(m->GetCurrentItem() == Id(0));
    EXPECT_EQ(m->GetCurRelay()->GetPlayerState(), PSE_PLAYING);
}

TEST_F(MusicTest, DeletingRowsAndTheLastOne)
{
    auto m = Mine(3);
    m->SelectItem(Id(1));
    // The records from building the list get time to leave before the sent list is emptied, so
    // they cannot be taken for those of the deletions.
    Board::Pass(1000);
    board->role->sent.clear();
    m->LButtonUp(MIC_ROW_DELETE + 1, PointOpt());
    EXPECT_EQ(m->GetRelays().size(), 2u);
    EXPECT_TRUE(m->GetCurrentItem() == Id(0)); // the first becomes current
    // Row codes count positions in the present list, not items. With item 1 gone, row 1 is now
    // item 2, and row 0 is still item 0.
    m->LButtonUp(MIC_ROW_DELETE + 1, PointOpt());
    m->LButtonUp(MIC_ROW_DELETE + 0, PointOpt());
    EXPECT_TRUE(m->GetRelays().empty());
    // Deleting single rows asks for no removal. Only when the last row goes is the list element
    // itself removed, hence one entry with id 500.
    ASSERT_EQ(entry.removed.size(), 1u);
    EXPECT_EQ(entry.removed[0], "15 7_500 0");
    Board::Pass(1000);
    // The last list record carries no item.
    std::shared_ptr<IntermediateActionMediaList> last;
    for (const auto& a : board->role->sent)
        if (auto l = std::dynamic_pointer_cast<IntermediateActionMediaList>(a))
            last = l;
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->list.empty());
    EXPECT_EQ(last->owner, Board::kMe);
}

TEST_F(MusicTest, TheAddButtonStopsAtTheLimit)
{
    // Overrides the 10 from SetUp, so that two items already fill the list.
    SetCurMusicLimit(2);
    auto m = Mine(1);
    m->LButtonUp(MIC_ADD, PointOpt());
    EXPECT_EQ(board->role->append_requests, 1);
    m->AddMusic(Id(1), Item("two", 10));
    m->LButtonUp(MIC_ADD, PointOpt());
    // The count stays at one because the list is full. Deleting a row frees a place, and the same
    // button asks again.
    EXPECT_EQ(board->role->append_requests, 1);
    m->LButtonUp(MIC_ROW_DELETE + 1, PointOpt());
    m->LButtonUp(MIC_ADD, PointOpt());
    EXPECT_EQ(board->role->append_requests, 2);
}

TEST_F(MusicTest, OwnerPanelGeometryAndInputCodes)
{
    auto m = Mine(3);
    const float u = m->PixelUnit();
    Rect3D view = context->GetAxisRect(1);
    // The panel sits in the corner of the part of the view that is really visible, so the expected
    // edges come from the view cut by the clip rectangle.
    Intersect(view, context->GetClipRect());
    const Rect3D& panel = m->PanelRect();
    EXPECT_NEAR(panel.Width(), 415 * u, 1e-5);
    // The head takes 104 px and each row 42 px. Three items and the row of the add button make
    // four rows, so the panel is 104 + 168 = 272 px high.
    EXPECT_NEAR(panel.Height(), (104 + 42 * 4) * u, 1e-5);
    EXPECT_NEAR(panel.right, view.right, 1e-5); // top-right corner of the view
    EXPECT_NEAR(panel.top, view.top, 1e-5);
    const auto& r = m->Regions();
    struct Case {
        uint32_t region;
        int code;
    } cases[] = {{MUR_CLOSE, MIC_CLOSE}, {MUR_PREV, MIC_PREV}, {MUR_PLAY, MIC_PLAY}, {MUR_NEXT, MIC_NEXT},
                 {MUR_VOLUME, MIC_VOLUME}, {MUR_SEEK, MIC_SEEK},   {MUR_LIST, MIC_LIST}};
    for (const auto& c : cases) {
        ASSERT_TRUE(r.count(c.region)) << c.region;
        EXPECT_EQ(Code(*m, Centre(r.at(c.region))), c.code) << c.region;
    }
    EXPECT_NEAR(r.at(MUR_PLAY).Width(), 42 * u, 1e-5);
    // The seek bar closes the head, so its lower edge is where the list begins.
    EXPECT_NEAR(r.at(MUR_SEEK).bottom, panel.top + 104 * u, 1e-5);
    EXPECT_FALSE(r.count(MUR_NO_DEVICE));
    // The list rows below the 104 px head: the add button, then each row.
    const float list_top = panel.bottom - 42 * 4 * u;
    EXPECT_EQ(Code(*m, Point3D(panel.right - 22 * u, list_top + 21 * u)), MIC_ADD);
    for (int i = 0; i < 3; ++i) {
        // The middle of row i, with one row skipped for the add button: for row 0 it is 42 + 21 =
        // 63 px below the top of the list.
        const float cy = list_top + 42 * u * static_cast<float>(i + 1) + 21 * u;
        // Each row splits into zones from the right: delete around 18 px, play around 40 px, and
        // the rest selects the row. The code is the zone's base plus the row number, as in
        // MIC_ROW_DELETE + 2 for the third row.
        EXPECT_EQ(Code(*m, Point3D(panel.right - 18 * u, cy)), MIC_ROW_DELETE + i);
        EXPECT_EQ(Code(*m, Point3D(panel.right - 40 * u, cy)), MIC_ROW_PLAY + i);
        EXPECT_EQ(Code(*m, Point3D(panel.left + 50 * u, cy)), MIC_ROW + i);
    }
    // A bare spot in the head still belongs to the panel and takes the input, while 2 px outside
    // its left edge nothing does.
    EXPECT_EQ(Code(*m, Point3D(panel.left + 2 * u, panel.top + 60 * u)), MIC_PANEL);
    EXPECT_EQ(Code(*m, Point3D(panel.left - 2 * u, panel.top + 60 * u)), -1);
    // A playing row has no play zone.
    m->LButtonUp(MIC_ROW_PLAY + 0, PointOpt());
    const float cy0 = list_top + 42 * u + 21 * u;
    // The point that gave the play code above now falls through to the row itself.
    EXPECT_EQ(Code(*m, Point3D(panel.right - 40 * u, cy0)), MIC_ROW + 0);
    // Collapsed: the head only.
    m->LButtonUp(MIC_LIST, PointOpt());
    EXPECT_NEAR(m->PanelRect().Height(), 104 * u, 1e-5);
    // The same on screen at zoom 2.
    ScaleParam sp;
    context->GetScaleParam(sp);
    sp.scale = 2.0f;
    context->SetScaleParam(sp);
    // Scaling the context does not move the panel by itself. After the new layout it covers half
    // the axis width and therefore the same 415 px on screen.
    m->UpdateLayout();
    EXPECT_NEAR(Px(m->PanelRect().Width()), 415.0f, 0.05f);
}

TEST_F(MusicTest, VolumeAndSeekFromThePanel)
{
    auto m = Mine(1);
    const float u = m->PixelUnit();
    m->LButtonDown(MIC_VOLUME, PointOpt());
    ASSERT_TRUE(m->Regions().count(MUR_VOLUME_POPUP));
    const Rect3D p = m->Regions().at(MUR_VOLUME_POPUP);
    EXPECT_NEAR(p.Height(), 150 * u, 1e-5);
    // The track runs from 20 px below the popup's top to 20 px above its bottom. Its middle is 20
    // + 55 = 75 px down, a volume of 50. Both ends belong to it, and one pixel further is refused
    // rather than clamped.
    struct Case {
        float y;
        bool ok;
        float volume;
    } cases[] = {{p.top + 20 * u, true, 100.0f}, {p.bottom - 20 * u, true, 0.0f}, {p.top + 75 * u, true, 50.0f},
                 {p.top + 19 * u, false, 0.0f},  {p.bottom - 19 * u, false, 0.0f}};
    for (const auto& c : cases) {
        float v = -1;
        EXPECT_EQ(m->VolumeFromPoint(Point3D(Centre(p).x, c.y), v), c.ok) << c.y;
        if (c.ok) {
            EXPECT_NEAR(v, c.volume, 0.01) << c.y;
        }
    }
    m->LButtonUp(MIC_VOLUME_POPUP, PointOpt(Centre(p).x, p.top + 75 * u));
    EXPECT_EQ(m->GetCurRelay()->GetVolume(), 50);
    const Rect3D bar = m->Regions().at(MUR_SEEK);
    int64_t position = -1;
    // The track is inset by 5 px at each end of the bar, so these two points are exactly the start
    // and the 200 s end.
    ASSERT_TRUE(m->SeekPositionFromPoint(Point3D(bar.left + 5 * u, Centre(bar).y), position));
    EXPECT_EQ(position, 0);
    ASSERT_TRUE(m->SeekPositionFromPoint(Point3D(bar.right - 5 * u, Centre(bar).y), position));
    EXPECT_EQ(position, 200000);
    // Dragging shows the position; the release seeks once.
    m->MouseMove_Focus(0, Point3D(Centre(bar).x, Centre(bar).y), MIC_SEEK, Size3D());
    EXPECT_NEAR(static_cast<double>(m->DragPosition()), 100000.0, 1000.0);
    const uint32_t seq = m->GetCurRelay()->GetSeekSeq();
    m->LButtonUp(MIC_SEEK, PointOpt(Centre(bar).x, Centre(bar).y));
    // The sequence is read after the drag and grows by exactly one, so the release starts a single
    // seek.
    EXPECT_EQ(m->GetCurRelay()->GetSeekSeq(), seq + 1);
    // A drag position of -1 means that no drag is going on, and the panel goes back to showing the
    // played position.
    EXPECT_EQ(m->DragPosition(), -1);
}

TEST_F(MusicTest, OthersSeeASmallPanelOnlyWhileItPlays)
{
    auto m = std::make_unique<CPlaybackMusic>(kSid, IntermediateObjectID(Board::kOther, 500), nullptr);
    IntermediateObjectMediaList list(IntermediateObjectID(Board::kOther, 500));
    list.owner = Board::kOther;
    list.begin_tick = list.end_tick = UtilClockMeter::ServerTimeMeter::GetCurrentClock();
    list.list[IntermediateObjectID(Board::kOther, 1)] = Item("theirs", 100);
    // The list is accepted, but with nothing playing the panel stays empty and takes no input.
    ASSERT_EQ(m->SetListFrom(&list, Board::kOther, false), 1);
    EXPECT_TRUE(m->PanelRect().IsEmpty());
    EXPECT_EQ(Code(*m, Point3D()), -1);
    IntermediateObjectMoive play(IntermediateObjectID(Board::kOther, 1));
    play.owner = Board::kOther;
    play.kind = kMediaAudio;
    play.status = kPmsPlaying;
    play.manualPlayTs = 0;
    play.autoPlayTs = -1;
    // Dated 5 after the list, so the play state counts as later than the list that brought the
    // item.
    play.begin_tick = play.end_tick = list.end_tick + 5;
    ASSERT_EQ(m->SetAttrFrom(&play, 1, Board::kOther, false), 1);
    const float u = m->PixelUnit();
    EXPECT_NEAR(m->PanelRect().Width(), 248 * u, 1e-5);
    EXPECT_NEAR(m->PanelRect().Height(), 60 * u, 1e-5);
    EXPECT_EQ(Code(*m, Centre(m->PanelRect())), MIC_PANEL);
    // The others' panel is there to look at: it takes the hit as a whole but has no controls of
    // its own.
    EXPECT_TRUE(m->Regions().empty());
    // Someone else speaking for the list, or taking the item over, is refused.
    IntermediateObjectMediaList forged = list;
    forged.list.clear();
    EXPECT_EQ(m->SetListFrom(&forged, 42, false), 0);
    EXPECT_EQ(m->GetRelays().size(), 1u);
    play.owner = 42;
    // The later stamp rules out age as the reason for the refusal, leaving only the sender.
    play.end_tick += 10;
    EXPECT_EQ(m->SetAttrFrom(&play, 1, 42, false), 0);
}

TEST_F(MusicTest, APlayRecordOfAnotherItemMakesItCurrent)
{
    auto m = Mine(2);
    ASSERT_EQ(m->GetCurRelay()->DoPlayHelper(), 1);
    IntermediateObjectMoive play(Id(1));
    play.owner = Board::kOther; // a record naming someone else's play
    play.kind = kMediaAudio;
    play.status = kPmsPlaying;
    play.manualPlayTs = 0;
    play.autoPlayTs = -1;
    // Stamped well ahead of the clock, so the record wins over the local play of item 0 that was
    // started just before.
    play.begin_tick = play.end_tick = UtilClockMeter::ServerTimeMeter::GetUniqueClock() + 1000;
    ASSERT_EQ(m->SetAttr(&play, 1), 1);
    EXPECT_TRUE(m->GetCurrentItem() == Id(1));
    // One item plays at a time: when item 1 becomes current, item 0 is stopped and goes back to
    // being a mere list member.
    EXPECT_EQ(m->GetRelays().at(Id(0))->GetPlayerState(), PSE_NONE);
    EXPECT_EQ(m->GetRelays().at(Id(0))->IsListMember(), 1);
}

TEST_F(MusicTest, ListChangesWithin400MsLeaveAsOneRecord)
{
    auto m = Mine(1);
    // The pause lets the waiting time from building the list run out. Without it the next change
    // would not leave at once.
    Board::Pass(1000);
    board->role->sent.clear();
    m->AddMusic(Id(1), Item("b", 10)); // leaves at once
    // The three changes come at 0, 100 and 200 ms, so the last two fall within the 400 ms after
    // the first record.
    Clock().advance(100);
    m->AddMusic(Id(2), Item("c", 10));
    Clock().advance(100);
    m->AddMusic(Id(3), Item("d", 10));
    // Scans the sent records anew on each call and keeps only the list records, since other kinds
    // may lie between them.
    auto lists = [&] {
        std::vector<std::shared_ptr<IntermediateActionMediaList>> out;
        for (const auto& a : board->role->sent)
            if (auto l = std::dynamic_pointer_cast<IntermediateActionMediaList>(a))
                out.push_back(l);
        return out;
    };
    EXPECT_EQ(lists().size(), 1u);
    Board::Pass(400);
    const auto sent = lists();
    ASSERT_EQ(sent.size(), 2u);
    // The first record holds the two items known when it left. The second holds four: the list is
    // read when the record goes out, so the state with three is never sent by itself.
    EXPECT_EQ(sent[0]->list.size(), 2u);
    EXPECT_EQ(sent[1]->list.size(), 4u); // the later state
    for (const auto& item : sent[1]->list)
        EXPECT_EQ(item.second.category, 1u);
}

TEST_F(MusicTest, ADroppedRelayTellsTheListNothing)
{
    auto m = Mine(2);
    // A shared pointer keeps the relay alive after the list lets go of it, as a player still
    // calling back would.
    auto relay = m->GetRelays().at(Id(1));
    IntermediateObjectMediaList list(kList);
    list.owner = Board::kMe;
    list.begin_tick = list.end_tick = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    // The new list names item 0 alone, so applying it drops the relay of item 1.
    list.list[Id(0)] = Item("song0", 200);
    ASSERT_EQ(m->SetList(&list, 0, 0), 1);
    EXPECT_EQ(m->GetRelays().size(), 1u);
    wnd.redraws.clear();
    // The sequence is the right one, so the silence comes from the relay being cut off from the
    // list and not from the progress being stale.
    relay->OnMediaPlayer_Progress(L"", 1000, relay->GetSeekSeq());
    relay->OnMediaPlayer_MetaCap(L"", 1);
    EXPECT_TRUE(wnd.redraws.empty());
    // A kept relay's stale progress does not reach the list either.
    auto kept = m->GetRelays().at(Id(0));
    kept->OnMediaPlayer_Progress(L"", 1000, kept->GetSeekSeq() + 5);
    EXPECT_TRUE(wnd.redraws.empty());
    // The same call with the current sequence does ask for one redraw, which proves that the
    // checks before it could have failed.
    kept->OnMediaPlayer_Progress(L"", 1000, kept->GetSeekSeq());
    EXPECT_EQ(wnd.redraws.size(), 1u);
}

TEST_F(MusicTest, DrawsTheOwnerPanel)
{
    auto m = Mine(2);
    ASSERT_GE(context->BeginDraw(1, 0xFFFFFFFFu), 0);
    ElemDrawParam param;
    param.op_type = 1;
    param.context = context.get();
    m->Draw(param, -1, -1);
    ASSERT_GE(context->EndDraw(1), 0);
    const QImage& back = context->BackBufferImage();
    const RECT px = context->AxisToPixelRect(m->PanelRect());
    const float s = static_cast<float>(back.width()) / 800.0f;
    // This point, 3 px in and 60 px down, is bare panel in the head, so it shows the background
    // colour.
    const QRgb inside = back.pixel(static_cast<int>((px.left + 3) * s), static_cast<int>((px.top + 60) * s));
    EXPECT_EQ(inside & 0xFFFFFFu, 0x2E2E30u);
    // With two items the panel is 104 + 3 * 42 = 230 px high and sits at the top right. A point
    // 300 px down at the far left is clear of it both ways.
    const QRgb outside = back.pixel(static_cast<int>(5 * s), static_cast<int>(300 * s));
    EXPECT_EQ(outside & 0xFFFFFFu, 0xFFFFFFu);
}

} // namespace

namespace {

TEST_F(MusicTest, DeletingTheElementRemovesEveryItemAndSendsAnEmptyList)
{
    auto m = Mine(2);
    // An item has to be playing, otherwise there would be no stop to report when the element is
    // deleted.
    ASSERT_EQ(m->GetCurRelay()->DoPlayHelper(), 1);
    Board::Pass(1000);
    board->role->sent.clear();
    // Setting the deleting user is what empties the list, and the relays are gone as soon as the
    // call returns.
    m->SetDelOpUid(Board::kMe);
    EXPECT_TRUE(m->GetRelays().empty());
    EXPECT_EQ(entry.removed, (std::vector<std::string>{"15 7_600 7", "15 7_601 7"}));
    Board::Pass(500);
    std::shared_ptr<IntermediateActionMediaList> last;
    // Set by any movie record with the ready status, which is what the others receive when an item
    // stops.
    bool stopped = false;
    for (const auto& a : board->role->sent) {
        if (auto l = std::dynamic_pointer_cast<IntermediateActionMediaList>(a))
            last = l;
        if (auto movie = std::dynamic_pointer_cast<IntermediateActionMoive>(a))
            stopped = stopped || movie->status == kPmsReady;
    }
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->list.empty());
    EXPECT_TRUE(stopped); // the playing item's stop left before it went
}

} // namespace

namespace {

TEST_F(MusicTest, TheSeekBarShowsThePlayedPartOrTheDrag)
{
    auto m = Mine(1);
    auto relay = m->GetCurRelay();
    relay->SetSpendTick(100000); // half of 200 s
    const float u = m->PixelUnit();
    const Rect3D bar = m->Regions().at(MUR_SEEK);
    // Draws a complete frame and reads one pixel 2 px above the bar's lower edge. Each call draws
    // again, so it shows the position of that moment.
    auto sample = [&](float fraction) {
        EXPECT_GE(context->BeginDraw(1, 0xFFFFFFFFu), 0);
        ElemDrawParam param;
        param.op_type = 1;
        param.context = context.get();
        m->Draw(param, -1, -1);
        EXPECT_GE(context->EndDraw(1), 0);
        const QImage& back = context->BackBufferImage();
        const float s = static_cast<float>(back.width()) / 800.0f;
        const POINT px = context->AxisToPixelPoint(Point3D(bar.left + bar.Width() * fraction, bar.bottom - 2 * u));
        return back.pixel(static_cast<int>(static_cast<float>(px.x) * s), static_cast<int>(static_cast<float>(px.y) * s)) &
               0xFFFFFFu;
    };
    EXPECT_EQ(sample(0.25f), 0x6C8BEEu);
    EXPECT_NE(sample(0.75f), 0x6C8BEEu);
    // A drag shows its own position, not the played one.
    m->MouseMove_Focus(0, Point3D(bar.left + bar.Width() * 0.9f, bar.top), MIC_SEEK, Size3D());
    EXPECT_EQ(sample(0.75f), 0x6C8BEEu);
}

} // namespace
