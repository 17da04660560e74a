#pragma once
// How a newer action record folds into an older record of the same element:
// the older one is an object record of a page's snapshot or an element's
// pending action. Each routine runs its time merge first and returns its
// result; the older record changes in place.

#include <Common/xdata/records.h>

#include <algorithm>
#include <type_traits>

namespace MergeDetail {

inline bool IsSet(const PointOpt& p) { return !p.IsNan(); }
inline bool IsSet(const SizeOpt& s) { return !IsFloatNA(s.width) && !IsFloatNA(s.height); }
inline bool IsSet(const std::string& s) { return !s.empty(); }

template <typename Field>
void TakeWhenSet(Field& older, const Field& newer)
{
    if (IsSet(newer))
        older = newer;
}

// Both ticks become the larger ones; 1.
template <typename Older>
int TimeMax(Older& older, const IntermediateActionBase& newer)
{
    if constexpr (std::is_base_of_v<IntermediateActionBase, Older>) {
        return older.MergeTimeMax(newer);
    } else {
        older.begin_tick = std::max(older.begin_tick, newer.begin_tick);
        older.end_tick = std::max(older.end_tick, newer.end_tick);
        return 1;
    }
}

// 2 when the newer record starts before the older ends, else 1; an unset
// begin of 0 never wins.
template <typename Older>
int TimeRange(Older& older, const IntermediateActionBase& newer)
{
    if constexpr (std::is_base_of_v<IntermediateActionBase, Older>) {
        return older.MergeTimeRange(newer);
    } else {
        const int result = older.end_tick > newer.begin_tick ? 2 : 1;
        const int64_t low = std::min(older.begin_tick, newer.begin_tick);
        older.begin_tick = low > 0 ? low : std::max(older.begin_tick, newer.begin_tick);
        older.end_tick = std::max(older.end_tick, newer.end_tick);
        return result;
    }
}

template <typename Older>
void TakeWidth(Older& older, const PixelRational& newer)
{
    if (newer.pixel != 0)
        older.pixel_width = newer;
}

} // namespace MergeDetail

template <typename Older>
int MergeTextRecord(Older& older, const IntermediateActionText& newer)
{
    using namespace MergeDetail;
    const int result = TimeMax(older, newer);
    older.state = std::max(older.state, newer.state);
    TakeWhenSet(older.xy, newer.xy);
    TakeWhenSet(older.wh, newer.wh);
    if (newer.font_size.value >= 1.0f)
        older.font_size = newer.font_size;
    if (newer.bgColor.valid)
        older.bgColor = newer.bgColor;
    if (newer.color.valid)
        older.color = newer.color;
    if (newer.text.valid)
        older.text = newer.text;
    TakeWhenSet(older.font_name, newer.font_name);
    older.op_uid = newer.op_uid;
    return result;
}

// Line and marker pen; a move adds no points but carries its offset.
template <typename Older, typename Newer>
int MergeLineRecord(Older& older, const Newer& newer)
{
    using namespace MergeDetail;
    const int result = TimeRange(older, newer);
    older.state = std::max(older.state, newer.state);
    TakeWidth(older, newer.pixel_width);
    if (!newer.is_move)
        AppendTrack(older.path, newer.path);
    TakeWhenSet(older.offset, newer.offset);
    TakeWhenSet(older.color, newer.color);
    older.op_uid = newer.op_uid;
    return result;
}

template <typename Older>
int MergeImageRecord(Older& older, const IntermediateActionImage& newer)
{
    using namespace MergeDetail;
    const int result = TimeMax(older, newer);
    older.state = std::max(older.state, newer.state);
    TakeWhenSet(older.xy, newer.xy);
    TakeWhenSet(older.wh, newer.wh);
    TakeWhenSet(older.url, newer.url);
    older.op_uid = newer.op_uid;
    return result;
}

// Every movie record states the whole play state (status, play stamps,
// owner, kind, duration) as of its end tick. One that ended before the
// record it folds into is an older state come late (the store's copy of a
// record the live channel sent folded with the next one): its names and
// place are taken as any record's, but the play state stays the later one.
template <typename Older>
int MergeMoiveRecord(Older& older, const IntermediateActionMoive& newer)
{
    using namespace MergeDetail;
    const bool stale = newer.end_tick < older.end_tick;
    const int result = TimeMax(older, newer);
    older.state = std::max(older.state, newer.state);
    TakeWhenSet(older.xy, newer.xy);
    TakeWhenSet(older.wh, newer.wh);
    TakeWhenSet(older.url, newer.url);
    TakeWhenSet(older.cover, newer.cover);
    TakeWhenSet(older.title, newer.title);
    if (stale)
        return result;
    older.op_uid = newer.op_uid;
    older.owner = newer.owner;
    older.kind = newer.kind;
    older.manualPlayTs = newer.manualPlayTs;
    older.autoPlayTs = newer.autoPlayTs;
    older.status = newer.status;
    older.duration = newer.duration;
    return result;
}

template <typename Older>
int MergeDiagramRecord(Older& older, const IntermediateActionDiagram& newer)
{
    using namespace MergeDetail;
    const int result = TimeMax(older, newer);
    TakeWhenSet(older.xy, newer.xy);
    TakeWhenSet(older.wh, newer.wh);
    TakeWidth(older, newer.pixel_width);
    TakeWhenSet(older.color, newer.color);
    // An empty newer list empties the corners too.
    older.points = newer.points;
    if (!IsFloatNA(newer.x_raduis))
        older.x_raduis = newer.x_raduis;
    if (!IsFloatNA(newer.y_raduis))
        older.y_raduis = newer.y_raduis;
    older.dpt = newer.dpt;
    older.op_uid = newer.op_uid;
    return result;
}

template <typename Older>
int MergeSelRecord(Older& older, const IntermediateActionSel& newer)
{
    const int result = MergeDetail::TimeMax(older, newer);
    older.op_uid = newer.op_uid;
    return result;
}

// The merge an element's action cache uses for its pending record.
inline int MergeCachedAction(IntermediateActionDiagram& older, const IntermediateActionDiagram& newer) { return MergeDiagramRecord(older, newer); }
inline int MergeCachedAction(IntermediateActionText& older, const IntermediateActionText& newer) { return MergeTextRecord(older, newer); }
inline int MergeCachedAction(IntermediateActionImage& older, const IntermediateActionImage& newer) { return MergeImageRecord(older, newer); }
inline int MergeCachedAction(IntermediateActionMoive& older, const IntermediateActionMoive& newer) { return MergeMoiveRecord(older, newer); }
inline int MergeCachedAction(IntermediateActionSel& older, const IntermediateActionSel& newer) { return MergeSelRecord(older, newer); }
// Cursor, stroke, marker, eraser and media list: the records' own merges.
template <typename T>
int MergeCachedAction(T& older, const T& newer)
{
    return older.Merge(newer);
}
