// The older real-time merge before the IM send: strokes and marker tracks
// merge while both together hold fewer than 50 points; recover and selection
// records do not exist in the older form and never enter the cache.
#include "roles/sendcache.h"

#include <Common/xdata/records.h>

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kMe = 7;

// Builds a stroke or a marker track through one body, so both kinds are tested with identical ids,
// points and ticks.
template <typename Track>
std::shared_ptr<IntermediateActionBase> TrackOf(uint64_t seq, size_t points)
{
    auto t = std::make_shared<Track>(IntermediateObjectID(kMe, seq));
    // Keys start at 0 in every track, so two tracks of one object overlap: 30 and 19 points share
    // keys 0 to 18.
    for (size_t i = 0; i < points; ++i)
        t->path[static_cast<long>(i)] = PointOpt(static_cast<float>(i), 1.0f, 0.0f);
    // The tick grows with the point count: 30 points give 1030, 19 give 1019, so the second track
    // of a merge case carries the earlier time.
    t->begin_tick = t->end_tick = 1000 + static_cast<int64_t>(points);
    return t;
}

std::shared_ptr<IntermediateActionBase> Stroke(uint64_t seq, size_t points)
{
    return TrackOf<IntermediateActionStroke>(seq, points);
}

std::shared_ptr<IntermediateActionBase> Marker(uint64_t seq, size_t points)
{
    return TrackOf<IntermediateActionMarker>(seq, points);
}

} // namespace

TEST(InkwellV1SendCache, MergeRulesOfTheOlderBuild)
{
    const wid_t sid{1, 1};
    const struct {
        const char* what;
        IntermediateActionList actions;
        // Actions left waiting after the append: 1 when two tracks merged (30 + 19 = 49), 2 when
        // they stayed apart (30 + 20 = 50).
        size_t pending;
    } cases[] = {
        {"30 + 19 points of one stroke merge", {Stroke(1, 30), Stroke(1, 19)}, 1},
        {"30 + 20 points do not", {Stroke(1, 30), Stroke(1, 20)}, 2},
        {"30 + 19 points of one marker track merge", {Marker(2, 30), Marker(2, 19)}, 1},
        {"30 + 20 marker points do not", {Marker(2, 30), Marker(2, 20)}, 2},
        {"tracks of two objects stay apart", {Stroke(1, 3), Stroke(3, 3)}, 2},
        {"a laser cursor waits like any other action",
         {std::make_shared<IntermediateActionCursor>(IntermediateObjectID(kMe, 4))}, 1},
        {"recover and selection never enter",
         {std::make_shared<IntermediateActionRecover>(IntermediateObjectID(kMe, 5), IntermediateObjectID(kMe, 6), 0),
          std::make_shared<IntermediateActionSel>(IntermediateObjectID(kMe, 7))},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh cache for each case, since the cases reuse ids and the same sid.
        SendCacheMap cache;
        sendcache::Append(cache, sid, c.actions);
        // Look up before indexing: a missing sid counts as 0, whereas cache[sid] would insert an
        // empty pointer and then dereference it.
        const size_t pending = cache.count(sid) ? cache[sid]->pending.size() : 0;
        EXPECT_EQ(pending, c.pending);
    }
}
