/*
 * Checks how a newer record is folded into an older one, in place, for each kind of element. Every
 * merge function changes its first argument and leaves the second alone; the results checked here
 * are 1 or 2, where 2 marks line records that overlap in time. The tests build records with Ticks,
 * set only the fields of interest, and then look at which of them replaced the older values and
 * which were left as they were.
 */
#include "model/mergerules.h"

#include <gtest/gtest.h>

namespace {

const IntermediateObjectID kId(3, 4);

// Makes a record of type T with the shared id and the given time range. Fields not set by the test
// keep their defaults, which is how a test says "not given" to the merge.
template <typename T>
T Ticks(int64_t begin, int64_t end)
{
    T r(kId);
    r.begin_tick = begin;
    r.end_tick = end;
    return r;
}

} // namespace

TEST(MergeRules, TimeMerges)
{
    // Line records give 2 when the newer begins before the older ends, and 1 otherwise: a start at
    // 150 against an end at 200 overlaps, while a start at exactly 200 follows on. The merged
    // range spans both. An older range of 0 to 0 counts as unset, so the result begins at 50 and
    // not at 0.
    const struct {
        int64_t ob, oe, nb, ne;
        int result;
        int64_t b, e;
    } range[] = {
        {100, 200, 150, 250, 2, 100, 250},
        {100, 200, 200, 300, 1, 100, 300},
        {0, 0, 50, 60, 1, 50, 60},
        {300, 400, 100, 150, 2, 100, 400},
    };
    for (const auto& c : range) {
        // The same rule whether the older record is a pending action or a snapshot object.
        auto action = Ticks<IntermediateActionStroke>(c.ob, c.oe);
        auto object = Ticks<IntermediateObjectStroke>(c.ob, c.oe);
        const auto newer = Ticks<IntermediateActionStroke>(c.nb, c.ne);
        EXPECT_EQ(MergeLineRecord(action, newer), c.result);
        EXPECT_EQ(MergeLineRecord(object, newer), c.result);
        EXPECT_EQ(action.begin_tick, c.b);
        EXPECT_EQ(object.begin_tick, c.b);
        EXPECT_EQ(action.end_tick, c.e);
        EXPECT_EQ(object.end_tick, c.e);
    }
    auto older = Ticks<IntermediateObjectImage>(100, 200);
    // Images follow another rule: the begin is not pulled back to 50, the end keeps the larger
    // 200, and the result is 1 despite the overlap.
    EXPECT_EQ(MergeImageRecord(older, Ticks<IntermediateActionImage>(50, 150)), 1);
    EXPECT_EQ(older.begin_tick, 100);
    EXPECT_EQ(older.end_tick, 200);
}

// Points are added by tick, while width, colour and operator are replaced only when the newer
// record gives them. A move is the exception for points: it brings its offset, but its path is
// left out.
TEST(MergeRules, LineMoveAndWidth)
{
    auto older = Ticks<IntermediateObjectStroke>(1, 2);
    older.path[1] = PointOpt(0, 0, 0);
    older.pixel_width = PixelRational(4, 1000);
    older.color = "#112233";

    auto seg = Ticks<IntermediateActionStroke>(3, 3);
    seg.path[3] = PointOpt(1, 1, 0);
    seg.op_uid = 9;
    MergeLineRecord(older, seg);
    EXPECT_EQ(older.path.size(), 2u);
    EXPECT_EQ(older.pixel_width.pixel, 4u) << "pixel 0 keeps the older width";
    EXPECT_EQ(older.color, "#112233");
    EXPECT_EQ(older.op_uid, 9u);

    auto move = Ticks<IntermediateActionStroke>(5, 5);
    move.is_move = true;
    move.offset = PointOpt(0.5f, -0.5f, 0);
    move.path[5] = PointOpt(9, 9, 0);
    move.pixel_width = PixelRational(8, 1000);
    MergeLineRecord(older, move);
    EXPECT_EQ(older.path.size(), 2u) << "a move adds no points";
    EXPECT_EQ(older.offset.x, 0.5f);
    EXPECT_EQ(older.pixel_width.pixel, 8u);

    // The same function serves markers, here with two pending actions whose path starts empty.
    IntermediateActionMarker marker(kId);
    IntermediateActionMarker later(kId);
    later.path[7] = PointOpt(1, 2, 0);
    MergeLineRecord(marker, later);
    EXPECT_EQ(marker.path.size(), 1u);
}

// Each optional field carries its own sign of being given: the first argument of StringOpt for
// texts and colours, a large enough value for the font size. Whatever is not given keeps the older
// value.
TEST(MergeRules, TextTakesOnlyWhatIsGiven)
{
    auto older = Ticks<IntermediateObjectText>(1, 1);
    older.text = StringOpt(1, "old");
    older.color = StringOpt(1, "#000000");
    older.font_size = AxisWidthValue(20.0f, 1000);
    older.xy = PointOpt(1, 1, 0);

    auto newer = Ticks<IntermediateActionText>(2, 2);
    newer.text = StringOpt(0, "ignored");
    // A size of 0.5 counts as not given and leaves 20, whereas the 1.0 set further down is taken,
    // so the limit lies above 0.5 and at most at 1.
    newer.font_size = AxisWidthValue(0.5f, 1000);
    newer.bgColor = StringOpt(1, "#FFFFFF");
    newer.op_uid = 5;
    EXPECT_EQ(MergeTextRecord(older, newer), 1);
    EXPECT_EQ(older.text.value, "old");
    EXPECT_EQ(older.font_size.value, 20.0f);
    EXPECT_EQ(older.bgColor.value, "#FFFFFF");
    EXPECT_EQ(older.color.value, "#000000");
    EXPECT_EQ(older.xy.x, 1.0f) << "an unset position keeps the older";
    EXPECT_EQ(older.op_uid, 5u);

    newer.text = StringOpt(1, "");
    newer.font_size = AxisWidthValue(1.0f, 1000);
    MergeTextRecord(older, newer);
    EXPECT_EQ(older.text.valid, 1u);
    EXPECT_EQ(older.text.value, "") << "a given empty text clears";
    EXPECT_EQ(older.font_size.value, 1.0f);
}

// Shows three different habits: a diagram's points are replaced as a whole, a movie's zeros are
// real values, and a selection widens only its end.
TEST(MergeRules, DiagramMediaAndSelection)
{
    auto diagram = Ticks<IntermediateObjectDiagram>(1, 1);
    diagram.points = {PointOpt(0, 0, 0)};
    diagram.x_raduis = 3;
    diagram.dpt = 1;
    auto d = Ticks<IntermediateActionDiagram>(2, 2);
    d.y_raduis = 4;
    d.dpt = 4;
    MergeDiagramRecord(diagram, d);
    // The newer record has no points and still replaces the list, unlike a line's path, which
    // grows. The radii are judged one by one, so x keeps 3 while y becomes 4.
    EXPECT_TRUE(diagram.points.empty());
    EXPECT_EQ(diagram.x_raduis, 3.0f);
    EXPECT_EQ(diagram.y_raduis, 4.0f);
    EXPECT_EQ(diagram.dpt, 4u);

    auto movie = Ticks<IntermediateObjectMoive>(1, 1);
    movie.status = 3;
    movie.duration = 1000;
    movie.url = "a.mp4";
    auto m = Ticks<IntermediateActionMoive>(2, 2);
    m.status = 0;
    m.duration = 0;
    MergeMoiveRecord(movie, m);
    // A status or duration of 0 is taken as stated, while the url, which the newer record did not
    // set, stays.
    EXPECT_EQ(movie.status, 0u);
    EXPECT_EQ(movie.duration, 0u);
    EXPECT_EQ(movie.url, "a.mp4");

    auto sel = Ticks<IntermediateObjectSel>(5, 6);
    auto s = Ticks<IntermediateActionSel>(4, 9);
    s.op_uid = 8;
    EXPECT_EQ(MergeSelRecord(sel, s), 1);
    // The begin stays at 5 although the newer record starts at 4; the end goes from 6 to 9.
    EXPECT_EQ(sel.begin_tick, 5);
    EXPECT_EQ(sel.end_tick, 9);
    EXPECT_EQ(sel.op_uid, 8u);
}

// A movie record states its whole play state as of its end tick: one that
// ended before the record it folds into must not put its older state back,
// whether it folds into a stored object or into a pending action.
template <typename Older>
void ExpectMovieStateByTick()
{
    const struct {
        int64_t tick;
        bool taken;
    } cases[] = {{150, true}, {100, true}, {50, false}};
    // The older record ends at 100. A newer one ending at 150 or at exactly 100 wins with its
    // whole play state, and one ending at 50 loses all of it.
    for (const auto& c : cases) {
        // Built afresh for each case, because the merge changes it in place.
        auto older = Ticks<Older>(100, 100);
        older.status = 1;
        older.manualPlayTs = 0;
        older.autoPlayTs = -1;
        older.owner = 7;
        older.op_uid = 7;
        older.kind = 2;
        older.duration = 20;
        older.url = "a.mp4";
        auto newer = Ticks<IntermediateActionMoive>(c.tick, c.tick);
        newer.status = 3;
        newer.manualPlayTs = 5000;
        newer.autoPlayTs = 5000;
        newer.owner = 8;
        newer.op_uid = 8;
        newer.kind = 1;
        newer.duration = 30;
        newer.title = "clip";
        MergeMoiveRecord(older, newer);
        // Adds the tick to the message of any check that fails below, as the cases share the same
        // lines.
        SCOPED_TRACE(c.tick);
        EXPECT_EQ(older.status, c.taken ? 3u : 1u);
        EXPECT_EQ(older.manualPlayTs, c.taken ? 5000 : 0);
        EXPECT_EQ(older.autoPlayTs, c.taken ? 5000 : -1);
        EXPECT_EQ(older.owner, c.taken ? 8u : 7u);
        EXPECT_EQ(older.op_uid, c.taken ? 8u : 7u);
        EXPECT_EQ(older.kind, c.taken ? 1u : 2u);
        EXPECT_EQ(older.duration, c.taken ? 30u : 20u);
        // The end never goes back: 150, 100 and 100 for the three cases.
        EXPECT_EQ(older.end_tick, std::max<int64_t>(100, c.tick));
        // Names and places are taken when set, as for every element.
        EXPECT_EQ(older.title, "clip");
        EXPECT_EQ(older.url, "a.mp4");
    }
}

TEST(MergeRules, AMovieRecordThatEndedEarlierKeepsTheLaterPlayState)
{
    ExpectMovieStateByTick<IntermediateObjectMoive>();
    ExpectMovieStateByTick<IntermediateActionMoive>();
}

// A record may arrive again after it was already folded in, and merging it must then be harmless.
// The path is keyed by tick, so the points at 10 and 20 meet their equals and the size stays 2
// instead of growing to 4.
TEST(MergeRules, MergingARecordIntoItsOwnCopyChangesNothing)
{
    IntermediateActionStroke seg(kId);
    seg.begin_tick = 10;
    seg.end_tick = 20;
    seg.path[10] = PointOpt(1, 1, 0);
    seg.path[20] = PointOpt(2, 2, 0);
    seg.color = "#ABCDEF";
    seg.pixel_width = PixelRational(3, 100);
    IntermediateObjectStroke object(kId);
    object.begin_tick = 10;
    object.end_tick = 20;
    object.path = seg.path;
    object.color = seg.color;
    object.pixel_width = seg.pixel_width;
    // The result is 2 because the copy begins at 10, before the object's end at 20, which counts
    // as an overlap.
    EXPECT_EQ(MergeLineRecord(object, seg), 2);
    ASSERT_EQ(object.path.size(), 2u);
    EXPECT_EQ(object.path.begin()->first, 10);
    EXPECT_EQ(object.path.rbegin()->second.x, 2.0f);
    EXPECT_EQ(object.begin_tick, 10);
    EXPECT_EQ(object.end_tick, 20);
    EXPECT_EQ(object.color, seg.color);
}
