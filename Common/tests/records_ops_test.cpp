// Records: construction defaults, conversions, copies, splits and merges.
#include <Common/xdata/recordops.h>

#include <Common/clockmeter.h>
#include <Common/path.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Records, IdsCompareWithoutTheirText)
{
    IntermediateObjectID a(5, 7), b(5, 7);
    b.uid_text = "five";
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(IntermediateObjectID(1, 9) < IntermediateObjectID(2, 0));
    EXPECT_TRUE(IntermediateObjectID(3, 2) < IntermediateObjectID(3, 10));
}

TEST(Records, ConstructionDefaults)
{
    const uint32_t axis = GetAxisWidth();
    SetAxisWidth(1920);
    IntermediateActionText text(IntermediateObjectID(1, 1));
    SetAxisWidth(1280);
    EXPECT_EQ(text.font_size.ps, 1920u) << "taken at construction";
    EXPECT_EQ(text.font_size.value, 0.0f);
    SetAxisWidth(axis);

    IntermediateActionMoive media(IntermediateObjectID(1, 1));
    EXPECT_EQ(media.manualPlayTs, -1);
    EXPECT_EQ(media.autoPlayTs, -1);
    EXPECT_EQ(media.duration, 0xFFFFFFFFu);
    EXPECT_EQ(media.status + media.owner + media.kind, 0u);

    IntermediateObjectClear clear;
    EXPECT_EQ(clear.clearType, 0);
    EXPECT_EQ(clear.clearPage, 1);
    EXPECT_TRUE(clear.ioi.IsZero());

    IntermediateObjectRemove remove(IntermediateObjectID(4, 4));
    EXPECT_TRUE(remove.ioi.IsZero());
    EXPECT_EQ(remove.rmId, IntermediateObjectID(4, 4));
    IntermediateActionMove move(IntermediateObjectID(6, 6), 3);
    EXPECT_TRUE(move.ioi.IsZero());
    EXPECT_EQ(move.moveId, IntermediateObjectID(6, 6));

    IntermediateActionDiagram diagram(IntermediateObjectID(1, 1));
    EXPECT_TRUE(std::isnan(diagram.x_raduis));
    EXPECT_EQ(diagram.pixel_width.pixel, 0u);

    IntermediateActionImage image(IntermediateObjectID(1, 1));
    IntermediateActionImage other(IntermediateObjectID(1, 1));
    other.begin_tick = 5;
    EXPECT_EQ(image.IntermediateActionBase::Merge(static_cast<IntermediateActionBase&>(other)), 0);
    EXPECT_EQ(image.begin_tick, 0) << "the base merge changes nothing";
}

TEST(Records, ConversionsCarryOnlyTheirKindsFields)
{
    IntermediateObjectClear clear;
    clear.is_undoredo = true;
    clear.reserved = 5;
    clear.clearType = -1;
    clear.ioi = IntermediateObjectID(2, 3);
    clear.op_uid = 8;
    auto a = IntermediateAssign(&clear);
    EXPECT_TRUE(a->is_undoredo);
    EXPECT_FALSE(a->is_move);
    EXPECT_EQ(a->reserved, 0);
    EXPECT_EQ(a->clearType, -1);
    EXPECT_EQ(a->ioi, IntermediateObjectID(2, 3));
    EXPECT_EQ(a->op_uid, 8u);
    EXPECT_EQ(a->iat, static_cast<uint32_t>(IT_CLEAR));

    IntermediateObjectCursor cursor(IntermediateObjectID(1, 1));
    cursor.offset = PointOpt(1, 1);
    cursor.path[3] = PointOpt(2, 2);
    auto ca = IntermediateAssign(&cursor);
    EXPECT_EQ(ca->offset.IsNan(), 1) << "cursors never carry the offset";
    EXPECT_EQ(ca->path.size(), 1u);

    IntermediateObjectMediaList list(IntermediateObjectID(1, 1));
    list.owner = 4;
    list.list[IntermediateObjectID(1, 2)] = IntermediateMediaItem();
    list.list[IntermediateObjectID(1, 3)] = IntermediateMediaItem();
    list.list[IntermediateObjectID(1, 4)] = IntermediateMediaItem();
    auto la = IntermediateAssign(&list);
    EXPECT_EQ(la->owner, 4u);
    EXPECT_TRUE(la->list.empty());

    IntermediateActionMove move(IntermediateObjectID(9, 9), IT_LINE);
    move.is_move = true;
    move.offset_old = PointOpt(1, 2);
    auto mo = IntermediateAssign(&move);
    EXPECT_TRUE(mo->is_move);
    EXPECT_EQ(mo->offset_old.y, 2);
    EXPECT_EQ(mo->moveFor, static_cast<uint32_t>(IT_LINE));

    IntermediateActionList actions;
    IntermediateObjectStroke stroke(IntermediateObjectID(1, 5));
    EXPECT_EQ(IntermediateAssign(actions, &stroke), 1);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]->iat, static_cast<uint32_t>(IT_LINE));
}

TEST(Records, CopyAppendsMemberwiseCopies)
{
    IntermediateObjectList list;
    IntermediateObjectClear clear;
    clear.reserved = 3;
    clear.clearType = 2;
    clear.clearPage = 4;
    EXPECT_EQ(IntermediateCopy(list, &clear), 1);
    ASSERT_EQ(list.size(), 1u);
    auto& copy = static_cast<IntermediateObjectClear&>(*list[0]);
    EXPECT_EQ(copy.reserved, 3);
    EXPECT_EQ(copy.clearPage, 4);
    EXPECT_NE(&copy, &clear);

    IntermediateObjectBase none(0, IntermediateObjectID(1, 1));
    EXPECT_EQ(IntermediateCopy(list, &none), 1);
    EXPECT_EQ(list.size(), 1u) << "no kind, nothing appended";

    IntermediateObjectMediaList media(IntermediateObjectID(1, 1));
    media.list[IntermediateObjectID(2, 2)] = IntermediateMediaItem();
    IntermediateCopy(list, &media);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(static_cast<IntermediateObjectMediaList&>(*list[1]).list.size(), 1u);
}

TEST(Records, HalfSplitKeepsTheEarlierPointsInTheGivenAction)
{
    auto line = std::make_shared<IntermediateActionStroke>(IntermediateObjectID(1, 1));
    line->path = {{10, PointOpt(1, 1)}, {20, PointOpt(2, 2)}};
    line->begin_tick = 10;
    line->end_tick = 20;
    line->state = 2;
    auto later = HalfSplit(line);
    ASSERT_TRUE(later);
    auto& l = static_cast<IntermediateActionStroke&>(*later);
    EXPECT_EQ(line->path.size(), 1u);
    EXPECT_EQ(line->end_tick, 10);
    EXPECT_EQ(line->state, 1u);
    EXPECT_EQ(l.path.begin()->first, 20);
    EXPECT_EQ(l.begin_tick, 20);
    EXPECT_EQ(l.end_tick, 20);
    EXPECT_EQ(l.state, 2u);
    EXPECT_EQ(l.ioi, line->ioi);

    auto cursor = std::make_shared<IntermediateActionCursor>(IntermediateObjectID(1, 1));
    for (int t = 1; t <= 5; ++t)
        cursor->path[t] = PointOpt(static_cast<float>(t), 0);
    auto rest = HalfSplit(cursor);
    ASSERT_TRUE(rest);
    EXPECT_EQ(cursor->path.size(), 3u);
    EXPECT_EQ(static_cast<IntermediateActionCursor&>(*rest).path.size(), 2u);
    EXPECT_EQ(static_cast<IntermediateActionCursor&>(*rest).path.begin()->first, 4);

    auto single = std::make_shared<IntermediateActionMarker>(IntermediateObjectID(1, 1));
    single->path[1] = PointOpt(0, 0);
    EXPECT_FALSE(HalfSplit(single));
    EXPECT_EQ(single->path.size(), 1u);
    EXPECT_FALSE(HalfSplit(std::make_shared<IntermediateActionText>(IntermediateObjectID(1, 1))));
}

TEST(Records, AppendTrackKeepsTheDestinationsPoints)
{
    IntermediatePath dst{{5, PointOpt(9, 9)}};
    const IntermediatePath src{{5, PointOpt(1, 1)}, {7, PointOpt(2, 2)}};
    AppendTrack(dst, src);
    ASSERT_EQ(dst.size(), 2u);
    EXPECT_EQ(dst[5].x, 9);
    EXPECT_EQ(dst[7].x, 2);
}

TEST(RecordMerge, TimeRangeAndTimeMax)
{
    struct Case {
        int64_t b1, e1, b2, e2;
        int result;
        int64_t begin, end;
    } cases[] = {
        {50, 100, 90, 120, 2, 50, 120},
        {50, 100, 100, 120, 1, 50, 120},
        {0, 0, 50, 60, 1, 50, 60},
        {-5, 10, 20, 30, 1, 20, 30},
    };
    for (const auto& c : cases) {
        IntermediateActionCursor a(IntermediateObjectID(1, 1)), b(IntermediateObjectID(1, 1));
        a.begin_tick = c.b1;
        a.end_tick = c.e1;
        b.begin_tick = c.b2;
        b.end_tick = c.e2;
        EXPECT_EQ(a.Merge(b), c.result) << c.b1;
        EXPECT_EQ(a.begin_tick, c.begin) << c.b1;
        EXPECT_EQ(a.end_tick, c.end) << c.b1;
    }
    IntermediateActionRemove r1(IntermediateObjectID(1, 1), IntermediateObjectID(2, 2));
    IntermediateActionRemove r2 = r1;
    r1.begin_tick = 10;
    r2.begin_tick = 5;
    r2.end_tick = 40;
    EXPECT_EQ(r1.Merge(r2), 1);
    EXPECT_EQ(r1.begin_tick, 10);
    EXPECT_EQ(r1.end_tick, 40);
}

TEST(RecordMerge, StrokeStopsEarlyOnOverlap)
{
    IntermediateActionStroke a(IntermediateObjectID(1, 1)), b(IntermediateObjectID(1, 1));
    a.end_tick = 100;
    a.path[100] = PointOpt(1, 1);
    b.begin_tick = 90;
    b.end_tick = 110;
    b.path[110] = PointOpt(2, 2);
    b.pixel_width = PixelRational(3, 0);
    b.color = "#fff";
    b.state = 2;
    EXPECT_EQ(a.Merge(b), 2);
    EXPECT_EQ(a.path.size(), 2u) << "points appended before the early return";
    EXPECT_EQ(a.pixel_width.pixel, 0u);
    EXPECT_TRUE(a.color.empty());
    EXPECT_EQ(a.state, 0u);

    IntermediateActionStroke c(IntermediateObjectID(1, 1)), moving(IntermediateObjectID(1, 1));
    c.path[1] = PointOpt(1, 1);
    moving.is_move = true;
    moving.begin_tick = 5;
    moving.path[5] = PointOpt(5, 5);
    moving.offset = PointOpt(3, 3);
    moving.op_uid = 7;
    EXPECT_EQ(c.Merge(moving), 1);
    EXPECT_EQ(c.path.size(), 1u) << "a move does not extend the path";
    EXPECT_EQ(c.offset.x, 3);
    EXPECT_EQ(c.op_uid, 7u);
}

TEST(RecordMerge, TakenWhenSetRules)
{
    IntermediateActionText a(IntermediateObjectID(1, 1)), b(IntermediateObjectID(1, 1));
    a.font_size = AxisWidthValue(20.0f, 1920);
    a.text = StringOpt(1, "old");
    a.state = 2;
    b.font_size = AxisWidthValue(0.5f, 1920);
    b.text = StringOpt(1, "");
    b.state = 1;
    a.Merge(b);
    EXPECT_EQ(a.font_size.value, 20.0f);
    EXPECT_EQ(a.text.value, "") << "a present empty text replaces";
    EXPECT_EQ(a.state, 2u) << "an ended action stays ended";

    IntermediateActionMoive m1(IntermediateObjectID(1, 1)), m2(IntermediateObjectID(1, 1));
    m1.owner = 5;
    m1.url = "keep";
    m2.owner = 0xFFFFFFFFu;
    a.Merge(b);
    m1.Merge(m2);
    EXPECT_EQ(m1.owner, 0xFFFFFFFFu) << "copied even as the unset mark";
    EXPECT_EQ(m1.url, "keep");
}

TEST(RecordMerge, MediaListsFollowTheLaterList)
{
    IntermediateActionMediaList a(IntermediateObjectID(1, 1)), b(IntermediateObjectID(1, 1));
    IntermediateMediaItem ia, ib, ib2, ic;
    ia.url = "a";
    ib.url = "b";
    ib.cover = "cover-b";
    ib2.url = "";
    ib2.title = "";
    ib2.cover = "";
    ib2.duration = 9;
    ic.url = "c";
    a.list[IntermediateObjectID(1, 1)] = ia;
    a.list[IntermediateObjectID(1, 2)] = ib;
    b.list[IntermediateObjectID(1, 2)] = ib2;
    b.list[IntermediateObjectID(1, 3)] = ic;
    b.owner = 3;
    EXPECT_EQ(a.Merge(b), 1);
    ASSERT_EQ(a.list.size(), 2u);
    EXPECT_EQ(a.list.count(IntermediateObjectID(1, 1)), 0u);
    const auto& merged = a.list[IntermediateObjectID(1, 2)];
    EXPECT_EQ(merged.cover, "cover-b") << "an empty later cover keeps the earlier";
    EXPECT_EQ(merged.url, "") << "url copied even when empty";
    EXPECT_EQ(merged.duration, 9u);
    EXPECT_EQ(a.list[IntermediateObjectID(1, 3)].url, "c");
    EXPECT_EQ(a.owner, 3u);

    IntermediateObjectMediaList oa(IntermediateObjectID(1, 1)), ob(IntermediateObjectID(1, 1));
    oa.list[IntermediateObjectID(1, 1)] = ia;
    ob.end_tick = 30;
    EXPECT_EQ(oa.Merge(ob), 1);
    EXPECT_TRUE(oa.list.empty());
    EXPECT_EQ(oa.end_tick, 30);
}

TEST(Records, AutoElementIdsCountOnUntilTheServerClockLeads)
{
    ASSERT_EQ(UtilClockMeter::Init(), 1);
    const uint32_t user = 42;
    // The server clock is not set yet: it counts 1, 2, … and the ids go on
    // from 100 by one.
    EXPECT_EQ(GetAutoElemID(&user).seq, 101u);
    EXPECT_EQ(GetAutoElemID(&user).seq, 102u);
    UtilClockMeter::ServerTimeMeter::Reset(1700000000000);
    const IntermediateObjectID id = GetAutoElemID(&user);
    EXPECT_EQ(id.seq, 1700000000000u);
    EXPECT_EQ(id.uid, 42u);
    EXPECT_TRUE(id.uid_text.empty());
    EXPECT_GT(GetAutoElemID(&user).seq, id.seq) << "never repeats";

    Util::Path::SetCurrentUIDInt(77);
    EXPECT_EQ(GetAutoElemID(nullptr).uid, 77u);
    UtilClockMeter::UnInit();
}

} // namespace
