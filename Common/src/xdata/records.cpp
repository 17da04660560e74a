/*
 * Merges later actions into earlier ones, copies objects by kind, splits long tracks in two and
 * hands out element ids. A Merge treats its argument as the newer record: it joins the times and
 * then takes over fields, many of them only when the newer record has them set. The result is 1,
 * or 2 when a time range overlaps. Copying and splitting switch on the kind tag and cast to the
 * concrete type, so tag and type must agree. The id counter is the one piece of shared state and
 * has its own lock; records are changed without locking here.
 */
#include <Common/xdata/recordops.h>
#include <Common/xdata/recordconvert.h>

#include <Common/clockmeter.h>
#include <Common/path.h>

#include <algorithm>
#include <mutex>

// ---- merges ---------------------------------------------------------------

namespace {

// The Take helpers overwrite a value only if the later record carries one, so a record holding
// just a new position leaves size, color and text as they were.
void TakePoint(PointOpt& mine, const PointOpt& later)
{
    if (!later.IsNan())
        mine = later;
}

void TakeSize(SizeOpt& mine, const SizeOpt& later)
{
    if (!later.IsNan())
        mine = later;
}

void TakeText(std::string& mine, const std::string& later)
{
    if (!later.empty())
        mine = later;
}

void TakeOpt(StringOpt& mine, const StringOpt& later)
{
    // A valid empty string does overwrite, so a text can be cleared this way; TakeText cannot do
    // that.
    if (later.valid)
        mine = later;
}

void TakeWidth(PixelRational& mine, const PixelRational& later)
{
    // The pixel part alone decides, and ps then comes along with it.
    if (later.pixel != 0)
        mine = later;
}

void SyncList(IntermediateMediaList& mine, const IntermediateMediaList& later)
{
    // Afterwards mine holds exactly the ids of later. With mine {A, B} and later {B, C}, A is
    // erased, B is merged and C is added. The iterator continues from the result of erase, since
    // the erased one is no longer valid.
    for (auto it = mine.begin(); it != mine.end();) {
        if (later.find(it->first) == later.end())
            it = mine.erase(it);
        else
            ++it;
    }
    for (const auto& [id, item] : later) {
        auto found = mine.find(id);
        if (found == mine.end())
            mine.emplace(id, item);
        else
            found->second.Merge(item);
    }
}

template <class Stroke>
int MergeStroke(Stroke& mine, const Stroke& later)
{
    // A moving stroke describes a shift through its offset, so its points are not added to the
    // track.
    if (!later.is_move)
        AppendTrack(mine.path, later.path);
    // On an overlap the points and the wider time range are already in place, but state, width,
    // offset, color and op_uid stay as they were.
    const int r = mine.MergeTimeRange(later);
    if (r != 1)
        return r;
    // The higher state wins, so a record in state 2 does not fall back to 1.
    mine.state = std::max(mine.state, later.state);
    TakeWidth(mine.pixel_width, later.pixel_width);
    TakePoint(mine.offset, later.offset);
    TakeText(mine.color, later.color);
    mine.op_uid = later.op_uid;
    return r;
}

} // namespace

void AppendTrack(IntermediatePath& destination, const IntermediatePath& source)
{
    for (const auto& entry : source)
        destination.insert(entry); // an existing time stamp keeps its own point
}

int IntermediateMediaItem::Merge(const IntermediateMediaItem& later)
{
    // Only the cover survives an empty value in the later item; the other fields are replaced as
    // they come, even by empty ones.
    TakeText(cover, later.cover);
    url = later.url;
    title = later.title;
    category = later.category;
    duration = later.duration;
    return 1;
}

int IntermediateActionBase::MergeTimeMax(const IntermediateActionBase& later)
{
    // Both ends move forward, so the start is that of the newer record. The result is 1 in every
    // case.
    begin_tick = std::max(begin_tick, later.begin_tick);
    end_tick = std::max(end_tick, later.end_tick);
    return 1;
}

int IntermediateActionBase::MergeTimeRange(const IntermediateActionBase& later)
{
    // Has to be computed before end_tick changes. Merging 150..300 into 100..200 gives 2 and the
    // range 100..300; a later start of exactly 200 gives 1.
    const int r = end_tick > later.begin_tick ? 2 : 1;
    const int64_t low = std::min(begin_tick, later.begin_tick);
    // A start of 0 or below counts as not set, so 0 and 150 give 150 instead of 0.
    begin_tick = low > 0 ? low : std::max(begin_tick, later.begin_tick);
    end_tick = std::max(end_tick, later.end_tick);
    return r;
}

// For these four kinds only the times are merged; their other fields remain those of the earlier
// record.
int IntermediateActionClear::Merge(const IntermediateActionClear& later) { return MergeTimeMax(later); }
int IntermediateActionRemove::Merge(const IntermediateActionRemove& later) { return MergeTimeMax(later); }
int IntermediateActionRecover::Merge(const IntermediateActionRecover& later) { return MergeTimeMax(later); }
int IntermediateActionMove::Merge(const IntermediateActionMove& later) { return MergeTimeMax(later); }

int IntermediateActionCursor::Merge(const IntermediateActionCursor& later)
{
    // An overlap is reported but does not stop the merge, unlike in MergeStroke.
    const int r = MergeTimeRange(later);
    state = std::max(state, later.state);
    AppendTrack(path, later.path);
    TakeSize(wh, later.wh);
    TakeText(url, later.url);
    return r;
}

int IntermediateActionStroke::Merge(const IntermediateActionStroke& later) { return MergeStroke(*this, later); }
int IntermediateActionMarker::Merge(const IntermediateActionMarker& later) { return MergeStroke(*this, later); }

int IntermediateActionEraser::Merge(const IntermediateActionEraser& later)
{
    const int r = MergeTimeRange(later);
    state = std::max(state, later.state);
    TakeWidth(pixel_width, later.pixel_width);
    AppendTrack(path, later.path);
    TakePoint(offset, later.offset);
    op_uid = later.op_uid;
    return r;
}

int IntermediateActionImage::Merge(const IntermediateActionImage& later)
{
    const int r = MergeTimeMax(later);
    state = std::max(state, later.state);
    TakePoint(xy, later.xy);
    TakeSize(wh, later.wh);
    TakeText(url, later.url);
    op_uid = later.op_uid;
    return r;
}

int IntermediateActionMagnifier::Merge(const IntermediateActionMagnifier& later)
{
    const int r = MergeTimeMax(later);
    TakePoint(xy, later.xy);
    TakeSize(wh, later.wh);
    op_uid = later.op_uid;
    return r;
}

int IntermediateActionText::Merge(const IntermediateActionText& later)
{
    const int r = MergeTimeMax(later);
    state = std::max(state, later.state);
    TakePoint(xy, later.xy);
    TakeSize(wh, later.wh);
    // Sizes below 1 count as not set, the same limit the JSON writer uses.
    if (later.font_size.value >= 1.0f)
        font_size = later.font_size;
    TakeOpt(color, later.color);
    TakeOpt(bgColor, later.bgColor);
    TakeText(font_name, later.font_name);
    TakeOpt(text, later.text);
    op_uid = later.op_uid;
    return r;
}

int IntermediateActionMoive::Merge(const IntermediateActionMoive& later)
{
    const int r = MergeTimeMax(later);
    state = std::max(state, later.state);
    TakePoint(xy, later.xy);
    TakeSize(wh, later.wh);
    TakeText(url, later.url);
    TakeText(cover, later.cover);
    TakeText(title, later.title);
    op_uid = later.op_uid;
    // From here on the values are copied without a test, so defaults in the later record replace
    // earlier values.
    owner = later.owner;
    kind = later.kind;
    manualPlayTs = later.manualPlayTs;
    autoPlayTs = later.autoPlayTs;
    status = later.status;
    duration = later.duration;
    return r;
}

int IntermediateActionMediaList::Merge(const IntermediateActionMediaList& later)
{
    op_uid = later.op_uid;
    owner = later.owner;
    const int r = MergeTimeMax(later);
    // The later list is taken as complete: an entry missing from it is removed here.
    SyncList(list, later.list);
    return r;
}

int IntermediateObjectMediaList::Merge(const IntermediateObjectMediaList& later)
{
    op_uid = later.op_uid;
    owner = later.owner;
    begin_tick = std::max(begin_tick, later.begin_tick);
    end_tick = std::max(end_tick, later.end_tick);
    SyncList(list, later.list);
    return 1;
}

// ---- conversions ----------------------------------------------------------

KM_RECORD_ASSIGN_EVERY_KIND()

KM_RECORD_ASSIGN_LIST(IntermediateObjectSel)
KM_RECORD_ASSIGN_LIST(IntermediateObjectCursor)
KM_RECORD_ASSIGN_LIST(IntermediateObjectText)
KM_RECORD_ASSIGN_LIST(IntermediateObjectStroke)
KM_RECORD_ASSIGN_LIST(IntermediateObjectMarker)
KM_RECORD_ASSIGN_LIST(IntermediateObjectImage)
KM_RECORD_ASSIGN_LIST(IntermediateObjectMoive)
KM_RECORD_ASSIGN_LIST(IntermediateObjectRemove)
KM_RECORD_ASSIGN_LIST(IntermediateObjectRecover)
KM_RECORD_ASSIGN_LIST(IntermediateObjectMove)
KM_RECORD_ASSIGN_LIST(IntermediateObjectDiagram)
KM_RECORD_ASSIGN_LIST(IntermediateObjectClear)

namespace {
template <class T>
void AppendCopy(IntermediateObjectList& list, IntermediateObjectBase* s)
{
    // Copies through T's copy constructor into an object the list shares ownership of; s itself
    // stays with the caller.
    list.push_back(std::make_shared<T>(*static_cast<T*>(s)));
}
} // namespace

int IntermediateCopy(IntermediateObjectList& list, IntermediateObjectBase* s)
{
    // s must not be null. An unknown kind adds nothing and still returns 1, so the result does not
    // tell whether the list grew.
    switch (s->iot) {
    case IT_CURSOR: AppendCopy<IntermediateObjectCursor>(list, s); break;
    case IT_TEXT: AppendCopy<IntermediateObjectText>(list, s); break;
    case IT_LINE: AppendCopy<IntermediateObjectStroke>(list, s); break;
    // Eraser and media-list objects are real kinds: copied like the others.
    case IT_ERASER: AppendCopy<IntermediateObjectEraser>(list, s); break;
    case IT_IMAGE: AppendCopy<IntermediateObjectImage>(list, s); break;
    case IT_MEDIA: AppendCopy<IntermediateObjectMoive>(list, s); break;
    case IT_CLEAR: AppendCopy<IntermediateObjectClear>(list, s); break;
    case IT_REMOVE: AppendCopy<IntermediateObjectRemove>(list, s); break;
    case IT_MARKERPEN: AppendCopy<IntermediateObjectMarker>(list, s); break;
    case IT_MAGNIFIER: AppendCopy<IntermediateObjectMagnifier>(list, s); break;
    case IT_DIAGRAM: AppendCopy<IntermediateObjectDiagram>(list, s); break;
    case IT_MEDIALIST: AppendCopy<IntermediateObjectMediaList>(list, s); break;
    case IT_RECOVER: AppendCopy<IntermediateObjectRecover>(list, s); break;
    case IT_MOVE: AppendCopy<IntermediateObjectMove>(list, s); break;
    case IT_SEL: AppendCopy<IntermediateObjectSel>(list, s); break;
    default: break;
    }
    return 1;
}

namespace {
template <class T>
std::shared_ptr<IntermediateActionBase> SplitTrack(T& action)
{
    // The action keeps the earlier points and the returned copy gets the latest n / 2. With ticks
    // 10, 20, 30, 40, 50 the action keeps 10 to 30 and the copy has 40 and 50. Below two points
    // one half would be empty, and the calls to begin() and prev() further down need a point in
    // both.
    const size_t n = action.path.size();
    if (n < 2)
        return nullptr;
    const size_t k = n / 2;
    IntermediatePath later;
    for (size_t i = 0; i < k; ++i) {
        auto last = std::prev(action.path.end());
        // The point is stored before the erase, which makes the iterator invalid.
        later.insert(*last);
        action.path.erase(last);
    }
    std::shared_ptr<T> copy;
    try {
        // Made after the points were taken out, so only the shorter path is duplicated before the
        // swap replaces it.
        copy = std::make_shared<T>(action);
    } catch (...) {
        AppendTrack(action.path, later); // put the points back: nothing changed
        throw;
    }
    copy->path.swap(later);
    // The copy keeps the original state and end tick. The action gets state 1, written as "end":
    // false, and ends at its last remaining point, tick 30 in the example.
    copy->begin_tick = copy->path.begin()->first;
    action.state = 1;
    action.end_tick = std::prev(action.path.end())->first;
    return copy;
}
} // namespace

std::shared_ptr<IntermediateActionBase> HalfSplit(std::shared_ptr<IntermediateActionBase> action)
{
    // The action passed in is itself shortened to the first half. Null means it was not split: no
    // action, a kind without a track, or fewer than two points.
    if (!action)
        return nullptr;
    switch (action->iat) {
    case IT_CURSOR: return SplitTrack(static_cast<IntermediateActionCursor&>(*action));
    case IT_LINE: return SplitTrack(static_cast<IntermediateActionStroke&>(*action));
    case IT_MARKERPEN: return SplitTrack(static_cast<IntermediateActionMarker&>(*action));
    // Eraser actions carry a path like strokes and split the same way.
    case IT_ERASER: return SplitTrack(static_cast<IntermediateActionEraser&>(*action));
    default: return nullptr;
    }
}

namespace {
std::mutex g_elemIdLock;
// The highest number handed out so far, guarded by g_elemIdLock.
int64_t g_lastSeq = 100;
} // namespace

IntermediateObjectID GetAutoElemID(const uint32_t* user)
{
    const int64_t t = UtilClockMeter::ServerTimeMeter::GetUniqueClock(); // read before the lock
    const uint32_t uid = user ? *user : Util::Path::GetCurrentUID();
    std::lock_guard<std::mutex> guard(g_elemIdLock);
    // Numbers strictly increase within the process even if the clock stands still, runs back or
    // was read by a thread that then waited for the lock. With 1000 as the last one, a clock of
    // 1005 gives 1005, while 1000 or 990 gives 1001.
    if (g_lastSeq < t)
        g_lastSeq = t;
    else
        ++g_lastSeq;
    return IntermediateObjectID(uid, static_cast<uint64_t>(g_lastSeq));
}
