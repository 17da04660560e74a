/*
 * Keeps each sketchpad page as a table of live objects and merges action records into it. Lists
 * enter through AppendVec, AppendReal or ReplaceOriginSnapVec, pass through MergeOverlyingSnap,
 * and reach UpdateOverlyingSnap, which picks a handler by kind; the changed objects come back in
 * inc. A page starts in state 1, goes to 2 when a snapshot is loaded and to 3 once the merged data
 * has caught up with the real-time records. Records for a removed object wait in held_back until
 * ApplyRecover returns it. im_objs remembers merged records, so one that arrives by two routes
 * counts once.
 */
#include "model/datacache.h"
#include "engine/enginebuild.h"

#include "graphics/graphcontext.h"
#include "model/datadump.h"
#include "model/elementbase.h"
#include "model/mergerules.h"
#include "model/recordcheck.h"
#include "sketchpad/threadcontext.h"

#include <Common/clockmeter.h>
#include <Common/log.h>
#include <Common/tickcount.h>
#include <Common/wformat.h>
#include <Common/xdata/recordops.h>
#include <platform/text.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Held weakly, so this global does not keep the cache alive. GetBoardDataCache gives null once the
// last owner has let go, and its callers have to test for that.
std::weak_ptr<CCacheDataAccess> g_board_cache;

template <typename List>
void SortByBegin(List& list)
{
    // Records with equal begin ticks keep the order they came in: ticks 30, 10a, 10b become 10a,
    // 10b, 30. An unstable sort could swap two segments of one tick. The comparison dereferences
    // its entries, so they must not be null.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->begin_tick < b->begin_tick; });
}

// The URL an object refers to: a pointer image, a picture, a movie's cover.
const std::string* ObjectUrl(const IntermediateObjectBase& object)
{
    // The tag iot alone decides the cast, so it has to match the real type. The pointer returned
    // refers into the object and is valid only as long as the object is; null means the kind
    // carries no url.
    switch (object.iot) {
    case IT_CURSOR: return &static_cast<const IntermediateObjectCursor&>(object).url;
    case IT_IMAGE: return &static_cast<const IntermediateObjectImage&>(object).url;
    case IT_MEDIA: return &static_cast<const IntermediateObjectMoive&>(object).cover;
    default: return nullptr;
    }
}

// Keeps a refused action under its object's id, once per begin tick. A page can be sent the same
// segment again while the object is gone, and ApplyRecover should find it only once.
void HoldBack(sketchpad_page_data& page, const std::shared_ptr<IntermediateActionBase>& action)
{
    auto& held = page.held_back[action->ioi];
    for (const auto& a : held) {
        if (a->begin_tick == action->begin_tick)
            return;
    }
    held.push_back(action);
}

} // namespace

void SetBoardDataCache(const std::weak_ptr<CCacheDataAccess>& cache) { g_board_cache = cache; }
std::shared_ptr<CCacheDataAccess> GetBoardDataCache() { return g_board_cache.lock(); }

// Board 12 with page 3 gives "12_3".
std::wstring FormatSid(const wid_t& sid)
{
    return Util::Format::FormatW(L"%llu_%lu", static_cast<unsigned long long>(sid.board), static_cast<unsigned long>(sid.page));
}

// urls may be null; SetMeta and UpdateUrlRefs test for it and then skip the url bookkeeping.
CCacheDataAccess::CCacheDataAccess(std::shared_ptr<CCacheUrlAccess> urls) : _urls(std::move(urls)) {}

CCacheDataAccess::~CCacheDataAccess() { Clear(); }

// With create 0 this is a plain lookup that may return null; otherwise an unknown page is made, in
// state 1, which means no snapshot has been loaded yet. The map and the caller share the same
// page, so changes made through the pointer are seen by both.
std::shared_ptr<sketchpad_page_data> CCacheDataAccess::CreateSketchpadData(const wid_t& sid, const int& create)
{
    const auto it = _pages.find(sid);
    if (it != _pages.end())
        return it->second;
    if (!create)
        return nullptr;
    auto page = std::make_shared<sketchpad_page_data>();
    Util::Log::Info(L"CCacheDataAccess::CreateSketchpadData", L"sid: %s", FormatSid(sid).c_str());
    page->sid = sid;
    page->state = 1;
    _pages.emplace(sid, page);
    return page;
}

// Never creates a page, unlike most accessors here, which call CreateSketchpadData with 1. Use it
// where asking about an unknown page must not leave an entry behind.
std::shared_ptr<sketchpad_page_data> CCacheDataAccess::GetSketchpadData(const wid_t& sid)
{
    const auto it = _pages.find(sid);
    return it == _pages.end() ? nullptr : it->second;
}

// Returns 1 if the page was there and 0 if not. Anyone still holding the shared pointer, such as a
// callback from TakenAway, keeps the page data alive after this.
size_t CCacheDataAccess::RemoveSketchpadData(const wid_t& sid) { return _pages.erase(sid); }

void CCacheDataAccess::Clear()
{
    LogElapsedInfo(L"CCacheDataAccess", L"Clear");
    _pages.clear();
}

int CCacheDataAccess::SetMeta(const wid_t& sid, const sketchpad_meta& meta)
{
    if (sid.IsZero())
        return 0;
    // The older meta is taken as it comes: no clip ratio reaches the drawing
    // context and the page's removed objects are kept.
    const bool as_it_comes = inkwell::ThisEngineBuild().metaTakenAsItComes;
    auto page = as_it_comes ? CreateSketchpadData(sid, 1) : GetSketchpadData(sid);
    // Carries the page's earlier mft across the assignment of the new meta, so that a meta
    // arriving with mft 0 does not wipe a value already known.
    uint32_t remembered_mft = 0;
    if (as_it_comes) {
        if (!page)
            return 0;
        remembered_mft = page->meta.mft;
        page->meta = meta;
    } else if (page) {
        remembered_mft = page->meta.mft;
        // old is a reference to the stored meta, not a copy, so the comparison has to be finished
        // before the assignment below overwrites it.
        const sketchpad_meta& old = page->meta;
        // Sizes are compared by their whole part: 640.2 against 640.9 is no change, 640.9 against
        // 641.0 is one. Small fractional differences therefore do not reach the drawing context.
        const bool clip_changed = static_cast<int64_t>(old.clip_width) != static_cast<int64_t>(meta.clip_width) ||
                                  static_cast<int64_t>(old.clip_height) != static_cast<int64_t>(meta.clip_height) ||
                                  old.image_mode != meta.image_mode || old.mft != meta.mft;
        const int64_t create_ts = page->meta.create_ts;
        page->meta = meta;
        // A meta without a creation time keeps the one the page already had.
        if (page->meta.create_ts == 0)
            page->meta.create_ts = create_ts;
        if (clip_changed) {
            if (CGraphContext* context = GetCurGraphContext())
                context->SetClipRatio(static_cast<int32_t>(meta.mft), meta.image_mode, meta.clip_width, meta.clip_height);
            else
                Util::Log::Error(L"CCacheDataAccess::SetMeta", L"ctx is null");
        }
    } else {
        // A page first seen through its meta stores it as given; the clip ratio is not pushed to
        // the drawing context on this branch.
        page = CreateSketchpadData(sid, 1);
        if (!page)
            return 0;
        page->meta = meta;
        remembered_mft = meta.mft;
    }
    // Still 0 when no creation time was given and none was carried over, so the page gets one from
    // the server clock now and create_ts is not left unset.
    if (page->meta.create_ts == 0)
        page->meta.create_ts = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    // Example: the stored mft was 5 and the new meta says 0, so 5 is put back; a new value of 7
    // stays 7.
    if (page->meta.mft == 0 && remembered_mft != 0)
        page->meta.mft = remembered_mft;
    if (page->meta.tpl != 0 && page->meta.total_idx != 0 && _urls)
        _urls->AddMaterialUrl(page->meta.url, page->meta, sid, page->meta.clip_width, page->meta.clip_height);
    // Restarts the page's record of removals. Segments waiting in held_back are dropped, a recover
    // no longer finds its object in del_objs, and records merged earlier may be merged again
    // because im_objs has forgotten them. The live table overlying_snap is left as it is.
    if (!as_it_comes) {
        page->taken = TakenAwayLog();
        page->del_objs.clear();
        page->im_objs.clear();
        page->held_back.clear();
    }
    Util::Log::Info(L"CCacheDataAccess::SetMeta", L"sid=%s, clip_width=%f, clip_height=%f", FormatSid(sid).c_str(),
                    static_cast<double>(page->meta.clip_width), static_cast<double>(page->meta.clip_height));
    return 1;
}

int CCacheDataAccess::GetMeta(const wid_t& sid, sketchpad_meta& meta)
{
    // Asking creates the page, so an unknown sid yields default meta and a return of 1, not a
    // failure. GetStateByPage works the same way and reports state 1 for such a page.
    auto page = CreateSketchpadData(sid, 1);
    if (!page)
        return 0;
    meta = page->meta;
    return 1;
}

int CCacheDataAccess::GetStateByPage(const wid_t& sid, uint32_t& state)
{
    auto page = CreateSketchpadData(sid, 1);
    if (!page)
        return 0;
    state = page->state;
    return 1;
}

// Rebuilds the page from a downloaded snapshot: origin_snap is filled from snap, copied to
// overlying_snap, and the records of vec are then merged on top in tick order. It refuses a page
// in state 0, and moves state 1 to 2 but leaves a page already in 3 there.
int CCacheDataAccess::ReplaceOriginSnapVec(const wid_t& sid, const int64_t& snap_ts, const IntermediateObjectList& snap,
                                           const IntermediateActionList& vec, IntermediateObjectList* inc)
{
    Util::Log::Info(L"CCacheDataAccess::ReplaceOriginSnapVec", L"enter. snap size=%d, vec size=%d, inc=0x%x",
                    static_cast<int>(snap.size()), static_cast<int>(vec.size()),
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(inc)));
    auto page = CreateSketchpadData(sid, 1);
    if (!page || page->state == 0)
        return 0;
    if (page->state == 1)
        page->state = 2;
    // The reload answers the request that MarkAllPagesDirty left on the page.
    page->need_restore = 0;
    page->vec_list = vec;
    // Real-time records that came in during state 2 are joined to the downloaded ones, since the
    // live table is about to be replaced; the sort then puts both sources into one time order.
    page->vec_list.insert(page->vec_list.end(), page->gap_real.begin(), page->gap_real.end());
    SortByBegin(page->vec_list);
    PrintList(L"CCacheDataAccess::ReplaceOriginSnapVec", page->vec_list);
    page->origin_ts = snap_ts;
    page->origin_snap.clear();
    for (const auto& object : snap) {
        // Null entries are skipped, and if an id occurs twice in snap the later entry wins.
        if (object)
            page->origin_snap[object->ioi] = object;
    }
    // The two tables are separate maps but share the objects. Adding or erasing an entry in one
    // leaves the other alone, while a merge into an object shows through both.
    page->overlying_snap = page->origin_snap;
    // Counts changes since the snapshot base, which has just been replaced. The merge below does
    // not raise it.
    page->modify_counter = 0;
    // An empty previous table makes UpdateUrlRefs treat all objects now on the page as new, so the
    // urls of the whole snapshot get registered.
    MergeOverlyingSnap(page, ObjectTable(), page->vec_list, inc);
    CheckPageState(page);
    Util::Log::Info(L"CCacheDataAccess::ReplaceOriginSnapVec", L"end. overlying_snap size=%u",
                    static_cast<unsigned>(page->overlying_snap.size()));
    return 1;
}

bool CCacheDataAccess::SenderMay(const uint32_t& sender, const IntermediateActionBase& action,
                                 const std::shared_ptr<sketchpad_page_data>& page) const
{
    // The raw pointer is used only during this call, while the caller's page reference keeps the
    // data alive. Without a page the lookup answers 0 for all ids.
    const TakenAwayLog* taken = page ? &page->taken : nullptr;
    return RecordAllowed(sender, action, _sender_roles,
                         [taken](const IntermediateObjectID& id) { return taken ? taken->By(id) : 0u; });
}

TakenBy CCacheDataAccess::TakenAway(const wid_t& sid)
{
    auto page = GetSketchpadData(sid);
    if (!page)
        return {};
    // The callback owns a reference to the page, so it stays usable after RemoveSketchpadData or
    // Clear. It reads taken at the time it is called, not as it was when the callback was made.
    return [page](const IntermediateObjectID& id) { return page->taken.By(id); };
}

// Merges downloaded records into the live table. Only this batch is merged, not the whole
// vec_list, so the cost follows the batch; older segments that come late are left to the merge of
// their kind.
int CCacheDataAccess::AppendVec(const uint32_t& op_uid, const wid_t& sid, const IntermediateActionList& vec,
                                IntermediateObjectList* inc)
{
    const uint64_t start = Util::Tick::GetTickCount64();
    auto page = CreateSketchpadData(sid, 1);
    if (!page)
        return 0;
    // Copies the pointers, not the records: the op_uid written below also lands in the records the
    // caller holds. With op_uid 0 they keep their own operator.
    IntermediateActionList copy = vec;
    if (op_uid != 0) {
        for (auto& action : copy)
            action->op_uid = op_uid;
    }
    page->modify_counter += static_cast<int32_t>(copy.size());
    page->vec_list.insert(page->vec_list.end(), copy.begin(), copy.end());
    SortByBegin(page->vec_list);
    IntermediateActionList batch = copy;
    SortByBegin(batch);
    PrintList(L"CCacheDataAccess::AppendVec", batch);
    // Taken before the merge, because UpdateUrlRefs finds added and dropped objects by comparing
    // this table with the merged one. Only the ids matter there, so sharing the objects is enough.
    const ObjectTable previous = page->overlying_snap;
    MergeOverlyingSnap(page, previous, batch, inc);
    // Once in step, the records live on only through overlying_snap. Emptying the list keeps it
    // from growing for the life of the page.
    if (page->state == 3)
        page->vec_list.clear();
    CheckPageState(page);
    LogElapsedInfo(L"CCacheDataAccess::AppendVec", L"cost: %lld, vec: %u, inc: %u, overlying_snap size: %u",
                   static_cast<long long>(Util::Tick::GetTickCount64() - start), static_cast<unsigned>(vec.size()),
                   static_cast<unsigned>(inc ? inc->size() : 0), static_cast<unsigned>(page->overlying_snap.size()));
    return 1;
}

// Merges records from the real-time channel. Null records and those the sender has no right to
// make are left out before anything is counted or merged; such a refusal is final, whereas records
// for a deleted object are held back for a recover.
int CCacheDataAccess::AppendReal(const uint32_t& sender, const wid_t& sid, const IntermediateActionList& real,
                                 IntermediateObjectList* inc)
{
    const uint64_t start = Util::Tick::GetTickCount64();
    auto page = CreateSketchpadData(sid, 1);
    if (!page)
        return 0;
    IntermediateActionList copy;
    for (const auto& action : real) {
        if (!action)
            continue;
        if (sender != 0) {
            // The channel's sender is the operator, whatever the record claims.
            action->op_uid = sender;
            // Runs after op_uid is set, so the rights are judged for the true sender and not for
            // the operator named in the record.
            if (!SenderMay(sender, *action, page)) {
                Util::Log::Warn(L"CCacheDataAccess::AppendReal", L"no right, ignore. sender=%u, ioi=%s, iat=%d", sender,
                                FormatObjID(action->ioi).c_str(), static_cast<int>(action->iat));
                continue;
            }
        }
        copy.push_back(action);
    }
    page->modify_counter += static_cast<int32_t>(copy.size());
    page->vec_list.insert(page->vec_list.end(), copy.begin(), copy.end());
    SortByBegin(page->vec_list);
    IntermediateActionList batch = copy;
    SortByBegin(batch);
    PrintList(L"CCacheDataAccess::AppendReal", batch);
    const ObjectTable previous = page->overlying_snap;
    // Merged in every state, so live drawing shows without waiting for the download.
    MergeOverlyingSnap(page, previous, batch, inc);
    // In state 2 the records are also kept in gap_real: its first entry marks the tick the
    // download has to reach, and ReplaceOriginSnapVec and ForceMerge replay the list. In state 3
    // there is no gap left to close.
    if (page->state == 3)
        page->vec_list.clear();
    else if (page->state == 2)
        page->gap_real.insert(page->gap_real.end(), copy.begin(), copy.end());
    CheckPageState(page);
    LogElapsedInfo(L"CCacheDataAccess::AppendReal", L"cost: %lld, real: %u, inc: %u, overlying_snap size: %u",
                   static_cast<long long>(Util::Tick::GetTickCount64() - start), static_cast<unsigned>(real.size()),
                   static_cast<unsigned>(inc ? inc->size() : 0), static_cast<unsigned>(page->overlying_snap.size()));
    return 1;
}

// Ends the wait for further downloaded data. In state 2 it replays what has been gathered and lets
// CheckPageState settle the page; in state 3 it succeeds without touching the table or inc; in
// other states it returns 0, as no snapshot has been loaded.
int CCacheDataAccess::ForceMerge(const wid_t& sid, IntermediateObjectList* inc)
{
    auto page = CreateSketchpadData(sid, 1);
    if (!page)
        return 0;
    Util::Log::Info(L"CCacheDataAccess::ForceMerge", L"enter: sid=%s, inc=0x%x, overlying_snap size=%d",
                    FormatSid(sid).c_str(), static_cast<unsigned>(reinterpret_cast<uintptr_t>(inc)),
                    static_cast<int>(page->overlying_snap.size()));
    if (page->state == 2) {
        // AppendReal put these records into vec_list as well, so they can appear twice here.
        // im_objs lets the merge pass over the ones already applied.
        page->vec_list.insert(page->vec_list.end(), page->gap_real.begin(), page->gap_real.end());
        SortByBegin(page->vec_list);
        const ObjectTable previous = page->overlying_snap;
        MergeOverlyingSnap(page, previous, page->vec_list, inc);
    } else if (page->state != 3) {
        return 0;
    }
    CheckPageState(page, true);
    Util::Log::Info(L"CCacheDataAccess::ForceMerge", L"end: overlying_snap size=%d",
                    static_cast<int>(page->overlying_snap.size()));
    return 1;
}

// Reports how far the merged data reaches (ws_ts_max) and where the waiting real-time records
// begin (tim_ts_min, 0 if none wait). Both are filled in for any page found or made, but the
// return is 1 only in state 2, the one state where comparing them decides something.
int CCacheDataAccess::GetSyncTimestamps(const wid_t& sid, int64_t& tim_ts_min, int64_t& ws_ts_max)
{
    auto page = CreateSketchpadData(sid, 1);
    if (!page)
        return 0;
    tim_ts_min = 0;
    ws_ts_max = page->origin_ts;
    if (!page->vec_list.empty()) {
        const int64_t last = page->vec_list.back()->end_tick;
        // Never goes below the snapshot's own time: with origin_ts 1000, a last record ending at
        // 900 gives 1000 and one ending at 1200 gives 1200.
        ws_ts_max = last >= page->origin_ts ? last : page->origin_ts;
    }
    if (!page->gap_real.empty())
        tim_ts_min = page->gap_real.front()->end_tick;
    return page->state == 2 ? 1 : 0;
}

// Moves a page from state 2 to 3 when the two sources meet. In other states GetSyncTimestamps
// returns 0, so this only logs and leaves the page alone.
void CCacheDataAccess::CheckPageState(const std::shared_ptr<sketchpad_page_data>& page, bool settled)
{
    int64_t tim_ts_min = 0, ws_ts_max = 0;
    if (!GetSyncTimestamps(page->sid, tim_ts_min, ws_ts_max)) {
        LogElapsedInfo(L"CAudienceHandler", L"CheckPageState, sketchpad_id: %llu_%u",
                       static_cast<unsigned long long>(page->sid.board), page->sid.page);
        return;
    }
    LogElapsedInfo(L"CAudienceHandler", L"CheckPageState, sketchpad_id: %llu_%u, ws_ts_max: %lld, tim_ts_min: %lld",
                   static_cast<unsigned long long>(page->sid.board), page->sid.page, static_cast<long long>(ws_ts_max),
                   static_cast<long long>(tim_ts_min));
    // While a download is being applied an empty gap may still fill; once it
    // is settled (ForceMerge), no waiting real-time action means in step.
    if (tim_ts_min == 0 && !settled)
        tim_ts_min = std::numeric_limits<int64_t>::max();
    // Example: the first waiting record ends at 500. Merged data up to 480 leaves the page in
    // state 2; data up to 520 covers it, so both lists can go. With the maximum put in above, an
    // empty gap fails this test; a settled page with tim_ts_min 0 passes it at once.
    if (tim_ts_min == 0 || ws_ts_max >= tim_ts_min) {
        page->state = 3;
        page->vec_list.clear();
        page->gap_real.clear();
    }
}

// The table is ordered by id, so the list is sorted by begin tick to give drawing order. It shares
// the stored objects: later merges into them show through the list handed out.
int CCacheDataAccess::GetOverlyingSnap(const wid_t& sid, IntermediateObjectList& objects)
{
    auto page = CreateSketchpadData(sid, 1);
    if (!page)
        return 0;
    objects.clear();
    for (const auto& entry : page->overlying_snap)
        objects.push_back(entry.second);
    SortByBegin(objects);
    Util::Log::Info(L"CCacheDataAccess::GetOverlyingSnap", L"overlying_snap: %u, snap: %u",
                    static_cast<unsigned>(page->overlying_snap.size()), static_cast<unsigned>(objects.size()));
    return 1;
}

uint64_t CCacheDataAccess::GetMaxDataTimestamp(const wid_t& sid)
{
    auto page = CreateSketchpadData(sid, 1);
    if (!page)
        return 0;
    Util::Log::Info(L"CCacheDataAccess::GetMaxDataTimestamp", L"max_downld_ts=%llu",
                    static_cast<unsigned long long>(page->max_downld_ts));
    return page->max_downld_ts;
}

// The mark only moves forward unless reset is set. With 500 stored, 400 or another 500 is ignored,
// while 400 with reset replaces it.
void CCacheDataAccess::SetMaxDataTimestamp(const wid_t& sid, const uint64_t& ts, bool reset)
{
    auto page = CreateSketchpadData(sid, 1);
    if (!page || (!reset && page->max_downld_ts >= ts))
        return;
    Util::Log::Info(L"CCacheDataAccess::SetMaxDataTimestamp", L"max_downld_ts=%llu (old=%llu), reset=%d",
                    static_cast<unsigned long long>(ts), static_cast<unsigned long long>(page->max_downld_ts),
                    reset ? 1 : 0);
    page->max_downld_ts = ts;
}

std::wstring CCacheDataAccess::GetLastVecName(const wid_t& sid)
{
    auto page = CreateSketchpadData(sid, 1);
    return page ? page->last_vec_name : std::wstring();
}

void CCacheDataAccess::SetLastVecName(const wid_t& sid, const std::wstring& name)
{
    if (auto page = CreateSketchpadData(sid, 1))
        page->last_vec_name = name;
}

// Picks the page with the most unsaved changes for a snapshot upload and marks it locked. Only
// pages in step and not already locked qualify, so two uploads of one page cannot overlap. Call
// UnlockOverlyingSnap with the sid returned here when the upload ends; until then the page is not
// chosen again.
int CCacheDataAccess::LockOverlyingSnap(wid_t& sid, int64_t& snap_ts, IntermediateObjectList& objects)
{
    const uint64_t start = Util::Tick::GetTickCount64();
    std::shared_ptr<sketchpad_page_data> chosen;
    int32_t best = 0;
    for (const auto& entry : _pages) {
        const auto& page = entry.second;
        // The strict comparison skips pages without changes, and on equal counts the first page in
        // map order stays chosen.
        if (page->state == 3 && page->modify_counter_lock == 0 && page->modify_counter > best) {
            best = page->modify_counter;
            chosen = page;
        }
    }
    // Even the busiest page is left alone until its changes reach the threshold, so small edits do
    // not cause an upload each time.
    if (!chosen || chosen->modify_counter < kSnapUploadThreshold)
        return 0;
    sid = chosen->sid;
    snap_ts = chosen->origin_ts;
    if (!chosen->overlying_snap.empty())
        snap_ts = chosen->overlying_snap.rbegin()->second->end_tick;
    Util::Log::Info(L"CCacheDataAccess::LockOverlyingSnap", L"sid: %s, sd->origin_ts: %lld, snap_ts: %lld",
                    FormatSid(sid).c_str(), static_cast<long long>(chosen->origin_ts), static_cast<long long>(snap_ts));
    chosen->overlying_ts_lock = snap_ts;
    // Remembers how many changes this snapshot covers, since more may arrive before the upload
    // ends.
    chosen->modify_counter_lock = chosen->modify_counter;
    objects.clear();
    for (const auto& entry : chosen->overlying_snap)
        IntermediateCopy(objects, entry.second.get());
    SortByBegin(objects);
    LogElapsedInfo(L"CCacheDataAccess::LockOverlyingSnap", L"cost: %lld",
                   static_cast<long long>(Util::Tick::GetTickCount64() - start));
    return 1;
}

// Ends the lock taken by LockOverlyingSnap. It returns 0 for an unknown page, a page no longer in
// state 3, or one with a zero lock value, which stands for not locked.
int CCacheDataAccess::UnlockOverlyingSnap(const wid_t& sid, bool succeeded)
{
    const uint64_t start = Util::Tick::GetTickCount64();
    auto page = GetSketchpadData(sid);
    if (!page || page->state != 3 || page->overlying_ts_lock == 0 || page->modify_counter_lock == 0)
        return 0;
    Util::Log::Info(L"CCacheDataAccess::UnlockOverlyingSnap", L"sid: %s, overlying_ts_lock: %lld, succeeded: %d",
                    FormatSid(sid).c_str(), static_cast<long long>(page->overlying_ts_lock), succeeded ? 1 : 0);
    if (succeeded) {
        page->origin_ts = page->overlying_ts_lock;
        // Subtracts and does not reset, so changes made during the upload still count: 120 at the
        // lock and 130 now leaves 10. After a failure the count stays 130 and the page can be
        // chosen again.
        page->modify_counter -= page->modify_counter_lock;
    }
    page->overlying_ts_lock = 0;
    page->modify_counter_lock = 0;
    LogElapsedInfo(L"CCacheDataAccess", L"UnlockOverlyingSnap, cost: %lld",
                   static_cast<long long>(Util::Tick::GetTickCount64() - start));
    return 1;
}

// Only flags the pages known now; nothing is reloaded here. The flag is read through
// GetRestoreFlag and goes away when ReplaceOriginSnapVec loads the page again.
void CCacheDataAccess::MarkAllPagesDirty()
{
    for (auto& entry : _pages)
        entry.second->need_restore = 1;
}

uint32_t CCacheDataAccess::GetRestoreFlag(const wid_t& sid)
{
    auto page = GetSketchpadData(sid);
    return page ? page->need_restore : 0;
}

// Sets state 3 without the test in CheckPageState and without merging anything. A remaining
// vec_list is emptied by the next AppendVec or AppendReal.
void CCacheDataAccess::MarkPageSynced(const wid_t& sid)
{
    if (auto page = CreateSketchpadData(sid, 1))
        page->state = 3;
}

// The first recorded action may create the page. Undo, Redo and GetActionCmdFlags only look it up,
// because an unknown page has no commands to step through and 0 is the right answer.
int CCacheDataAccess::Append(const wid_t& sid, const IntermediateActionList& actions)
{
    auto page = CreateSketchpadData(sid, 1);
    return page ? page->cmd_list.Append(page, actions) : 0;
}

int CCacheDataAccess::Undo(const wid_t& sid, IntermediateObjectList& out)
{
    auto page = GetSketchpadData(sid);
    return page ? page->cmd_list.Undo(page, out) : 0;
}

int CCacheDataAccess::Redo(const wid_t& sid, IntermediateObjectList& out)
{
    auto page = GetSketchpadData(sid);
    return page ? page->cmd_list.Redo(page, out) : 0;
}

uint32_t CCacheDataAccess::GetActionCmdFlags(const wid_t& sid)
{
    auto page = GetSketchpadData(sid);
    return page ? page->cmd_list.GetAvailable() : 0;
}

// Drops, in place, actions on objects listed in del_objs. Null entries and records without an id
// are kept.
int CCacheDataAccess::FilterDeletedActions(const wid_t& sid, IntermediateActionList& actions)
{
    auto page = CreateSketchpadData(sid, 1);
    if (!page)
        return 1;
    actions.erase(std::remove_if(actions.begin(), actions.end(),
                                 [&](const std::shared_ptr<IntermediateActionBase>& a) {
                                     // Removes and clears pass because their ioi names the record
                                     // itself; the object a remove is aimed at is in rmId.
                                     return a && !a->ioi.IsZero() && a->iat != IT_REMOVE && a->iat != IT_CLEAR &&
                                            page->del_objs.count(a->ioi);
                                 }),
                  actions.end());
    return 1;
}

// Passes on only records not seen before, in their original order. Unlike MergeOverlyingSnap it
// does not merge them.
void CCacheDataAccess::FilterDuplicatedAction(const std::shared_ptr<sketchpad_page_data>& page,
                                              const IntermediateActionList& actions, IntermediateActionList& out)
{
    out.clear();
    for (const auto& action : actions) {
        // One emplace both tests and registers the pair of id and begin tick. For A at 100, A at
        // 100 and A at 200, the second is dropped and the third kept, as it is another segment. A
        // record passed here is then known to MergeOverlyingSnap, which will skip it.
        if (page->im_objs.emplace(action->ioi, action->begin_tick).second)
            out.push_back(action);
        else
            Util::Log::Info(L"CCacheDataAccess::FilterDuplicatedAction", L"Action already apend before. ioi=%s, tick=%lld",
                            FormatObjID(action->ioi).c_str(), static_cast<long long>(action->begin_tick));
    }
}

// Forgets which records were merged. Until this is called, replaying a record with the same id and
// begin tick has no effect on the page.
void CCacheDataAccess::ClearIMObjs(const wid_t& sid)
{
    if (auto page = CreateSketchpadData(sid, 1)) {
        page->im_objs.clear();
        Util::Log::Info(L"CCacheDataAccess::ClearIMObjs", L"sid=%s", FormatSid(sid).c_str());
    }
}

// The common path of the downloaded and real-time routes. inc, when given, is emptied first and
// then receives the results of this batch alone; previous must be the table as it was before the
// batch.
int CCacheDataAccess::MergeOverlyingSnap(const std::shared_ptr<sketchpad_page_data>& page, const ObjectTable& previous,
                                         const IntermediateActionList& actions, IntermediateObjectList* inc)
{
    if (inc)
        inc->clear();
    for (const auto& action : actions) {
        if (!action)
            continue;
        const auto key = std::make_pair(action->ioi, action->begin_tick);
        if (page->im_objs.count(key)) {
            Util::Log::Debug(L"CCacheDataAccess::MergeOverlyingSnap", L"Action already append. ioi=%s, tick=%lld, iat=%d",
                             FormatObjID(action->ioi).c_str(), static_cast<long long>(action->begin_tick),
                             static_cast<int>(action->iat));
            continue;
        }
        // A refused action stays unmerged and is held back for a recover.
        if (UpdateOverlyingSnap(page, action, inc))
            page->im_objs.insert(key);
        else
            HoldBack(*page, action);
    }
    // Done once after the whole batch, so an object that was both added and removed within it
    // causes no url change.
    UpdateUrlRefs(page->sid, previous, page->overlying_snap);
    return 1;
}

namespace {

// The kind's merge of a newer action into a stored object.
// The record's own merge, run on an action copy of the stored object.
template <typename Action, typename Fields, typename Object>
int MergeThroughAction(Object& o, const Action& a)
{
    // The Fields assignment copies only the part that action and object share, so both ticks and
    // the operator are carried over by hand, here and on the way back. The stored object is not
    // touched until the merge has finished.
    Action merged(o.ioi);
    static_cast<Fields&>(merged) = o;
    merged.begin_tick = o.begin_tick;
    merged.end_tick = o.end_tick;
    merged.op_uid = o.op_uid;
    const int r = merged.Merge(a);
    static_cast<Fields&>(o) = merged;
    o.begin_tick = merged.begin_tick;
    o.end_tick = merged.end_tick;
    o.op_uid = merged.op_uid;
    return r;
}
int MergeInto(IntermediateObjectCursor& o, const IntermediateActionCursor& a)
{
    return MergeThroughAction<IntermediateActionCursor, IntermediateCursorFields>(o, a);
}
int MergeInto(IntermediateObjectMagnifier& o, const IntermediateActionMagnifier& a)
{
    return MergeThroughAction<IntermediateActionMagnifier, IntermediateMagnifierFields>(o, a);
}
int MergeInto(IntermediateObjectMediaList& o, const IntermediateActionMediaList& a)
{
    // Goes the other way from MergeThroughAction: here the object type does the merging, so the
    // action is first turned into an object.
    IntermediateObjectMediaList later(a.ioi);
    static_cast<IntermediateMediaListFields&>(later) = a;
    later.begin_tick = a.begin_tick;
    later.end_tick = a.end_tick;
    later.op_uid = a.op_uid;
    return o.Merge(later);
}
int MergeInto(IntermediateObjectText& o, const IntermediateActionText& a) { return MergeTextRecord(o, a); }
int MergeInto(IntermediateObjectStroke& o, const IntermediateActionStroke& a) { return MergeLineRecord(o, a); }
int MergeInto(IntermediateObjectMarker& o, const IntermediateActionMarker& a) { return MergeLineRecord(o, a); }
int MergeInto(IntermediateObjectImage& o, const IntermediateActionImage& a) { return MergeImageRecord(o, a); }
int MergeInto(IntermediateObjectMoive& o, const IntermediateActionMoive& a) { return MergeMoiveRecord(o, a); }
int MergeInto(IntermediateObjectDiagram& o, const IntermediateActionDiagram& a) { return MergeDiagramRecord(o, a); }
int MergeInto(IntermediateObjectSel& o, const IntermediateActionSel& a) { return MergeSelRecord(o, a); }

} // namespace

// Applies one action to the page. It returns 0 only when the target is deleted, which tells the
// caller to hold the action back. A 1 means the action is dealt with, even if a handler logged an
// error and changed nothing, so it will not be tried again.
int CCacheDataAccess::UpdateOverlyingSnap(const std::shared_ptr<sketchpad_page_data>& page,
                                          const std::shared_ptr<IntermediateActionBase>& action,
                                          IntermediateObjectList* inc)
{
    // Runs before the deletion test, so taken also learns of actions that are then refused.
    // Without an operator the creator counts: op_uid 0 with ioi.uid 7 is applied as 7.
    page->taken.Apply(*action, action->op_uid != 0 ? action->op_uid : action->ioi.uid);
    if (CheckDelObj(page, action)) {
        Util::Log::Info(L"CCacheDataAccess::UpdateOverlyingSnap", L"Elem(ioi=%s, tick=%llu, iat=%d) is deleted, ignore",
                        FormatObjID(action->ioi).c_str(), static_cast<unsigned long long>(action->begin_tick),
                        static_cast<int>(action->iat));
        return 0;
    }
    switch (action->iat) {
    case IT_CURSOR: {
        if (action->ioi.IsZero()) {
            Util::Log::Info(L"CCacheDataAccess::UpdateOverlyingSnap", L"IntermediateActionCursor ioi empty");
            break;
        }
        auto& cursor = static_cast<IntermediateActionCursor&>(*action);
        if (cursor.state == 1) {
            UpdateOverlyingSnap2<IntermediateActionCursor, IntermediateObjectCursor>(
                page, action, inc, L"IntermediateActionCursor", L"IntermediateObjectCursor", IT_CURSOR);
        } else if (cursor.state == 2) {
            if (inc) {
                if (auto object = IntermediateAssign(&cursor)) {
                    MergeInto(*object, cursor);
                    inc->push_back(object);
                }
            }
            page->overlying_snap.erase(action->ioi);
        }
        break;
    }
    case IT_TEXT:
        UpdateOverlyingSnap2<IntermediateActionText, IntermediateObjectText>(page, action, inc, L"IntermediateActionText",
                                                                             L"IntermediateObjectText", IT_TEXT);
        break;
    case IT_LINE:
        UpdateOverlyingSnap2<IntermediateActionStroke, IntermediateObjectStroke>(
            page, action, inc, L"IntermediateActionStroke", L"IntermediateObjectStroke", IT_LINE);
        break;
    case IT_IMAGE:
        UpdateOverlyingSnap2<IntermediateActionImage, IntermediateObjectImage>(
            page, action, inc, L"IntermediateActionImage", L"IntermediateObjectImage", IT_IMAGE);
        break;
    case IT_MEDIA:
        UpdateOverlyingSnap2<IntermediateActionMoive, IntermediateObjectMoive>(
            page, action, inc, L"IntermediateActionMoive", L"IntermediateObjectMoive", IT_MEDIA);
        break;
    case IT_MARKERPEN:
        UpdateOverlyingSnap2<IntermediateActionMarker, IntermediateObjectMarker>(
            page, action, inc, L"IntermediateActionMarker", L"IntermediateObjectMarker", IT_MARKERPEN);
        break;
    case IT_MAGNIFIER:
        UpdateOverlyingSnap2<IntermediateActionMagnifier, IntermediateObjectMagnifier>(
            page, action, inc, L"IntermediateActionMagnifier", L"IntermediateObjectMagnifier", IT_MAGNIFIER);
        break;
    case IT_DIAGRAM:
        UpdateOverlyingSnap2<IntermediateActionDiagram, IntermediateObjectDiagram>(
            page, action, inc, L"IntermediateActionDiagram", L"IntermediateObjectDiagram", IT_DIAGRAM);
        break;
    case IT_MEDIALIST:
        UpdateOverlyingSnap2<IntermediateActionMediaList, IntermediateObjectMediaList>(
            page, action, inc, L"IntermediateActionMediaList", L"IntermediateObjectMediaList", IT_MEDIALIST);
        break;
    case IT_SEL:
        UpdateOverlyingSnap2<IntermediateActionSel, IntermediateObjectSel>(page, action, inc, L"IntermediateActionSel",
                                                                           L"IntermediateObjectSel", IT_SEL);
        break;
    // These kinds act on other objects, or on the whole page, so each has its own handler and
    // their records never enter overlying_snap.
    case IT_CLEAR: ApplyClear(page, static_cast<IntermediateActionClear&>(*action), inc); break;
    case IT_REMOVE: ApplyRemove(page, static_cast<IntermediateActionRemove&>(*action), inc); break;
    case IT_RECOVER: ApplyRecover(page, static_cast<IntermediateActionRecover&>(*action), inc); break;
    case IT_MOVE: ApplyMove(page, static_cast<IntermediateActionMove&>(*action), inc); break;
    default: break;
    }
    return 1;
}


// Finds the object an action belongs to, or makes it, and merges the action in. kind has to be the
// tag that goes with Object, since it guards the cast further down.
template <typename Action, typename Object>
void CCacheDataAccess::UpdateOverlyingSnap2(const std::shared_ptr<sketchpad_page_data>& page,
                                            const std::shared_ptr<IntermediateActionBase>& base,
                                            IntermediateObjectList* inc, const wchar_t* action_name,
                                            const wchar_t* object_name, const uint32_t& kind)
{
    const wchar_t* tag = L"CCacheDataAccess::UpdateOverlyingSnap2";
    auto& action = static_cast<Action&>(*base);
    if (action.ioi.IsZero()) {
        Util::Log::Error(tag, L" %s ioi empty", action_name);
        return;
    }
    auto it = page->overlying_snap.find(action.ioi);
    if (it == page->overlying_snap.end()) {
        // A first segment creates the object and then still goes through MergeInto below, like all
        // later ones.
        std::shared_ptr<Object> made = IntermediateAssign(&action);
        if (!made)
            return;
        it = page->overlying_snap.emplace(action.ioi, made).first;
        Util::Log::Info(tag, L"Append action: ioi=%s, tick=%llu, iat=%d", FormatObjID(action.ioi).c_str(),
                        static_cast<unsigned long long>(action.begin_tick), static_cast<int>(action.iat));
    } else {
        // The key and the id inside the object must agree; a mismatch means the table is damaged,
        // so the action is left unmerged.
        if (it->first != it->second->ioi) {
            Util::Log::Error(tag, L"snap data error: ioi=%s(in key), ioi=%s(in data)", FormatObjID(it->first).c_str(),
                             FormatObjID(it->second->ioi).c_str());
            return;
        }
        // An id already used by another kind must not get past here: the static_cast below does no
        // check, and treating a text as a stroke would be undefined behaviour.
        if (it->second->iot != kind) {
            Util::Log::Error(tag, L"objType=%s, ioi=%s, invalid ioi_type: %d", object_name,
                             FormatObjID(action.ioi).c_str(), static_cast<int>(it->second->iot));
            return;
        }
    }
    auto& object = static_cast<Object&>(*it->second);
    const int result = MergeInto(object, action);
    Util::Log::Info(tag, L"Merge obj, ioi=%s, inc=0x%x", FormatObjID(action.ioi).c_str(),
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(inc)));
    if (inc) {
        // Pushes the stored object itself, not a copy, once per merged action. Three segments of
        // one stroke in a batch put the same pointer in inc three times, each showing the final
        // result.
        inc->push_back(it->second);
        // The result only affects the log; the object is reported either way.
        if (result != 1)
            Util::Log::Info(tag, L"Obj segment not recv by order. new segment range[%llu, %llu], merged range [%llu, %llu]",
                            static_cast<unsigned long long>(action.begin_tick),
                            static_cast<unsigned long long>(action.end_tick),
                            static_cast<unsigned long long>(object.begin_tick),
                            static_cast<unsigned long long>(object.end_tick));
    }
}

void CCacheDataAccess::ApplyClear(const std::shared_ptr<sketchpad_page_data>& page, const IntermediateActionClear& clear,
                                  IntermediateObjectList* inc)
{
    // Type -1 empties the page and files the objects singly in del_objs, so each can be recovered
    // by its own id and later segments for them are refused. Other types are handed to the page's
    // command list.
    if (clear.clearType == -1) {
        for (const auto& entry : page->overlying_snap)
            page->del_objs.emplace(entry.first, entry.second);
        page->overlying_snap.clear();
        Util::Log::Info(L"CCacheDataAccess::UpdateOverlyingSnap",
                        L"ioi=%s, op_uid=%u: clearType is -1, clear all objs. overlying_snap size=0",
                        FormatObjID(clear.ioi).c_str(), clear.op_uid);
    } else {
        page->cmd_list.ClearContent(page, clear);
    }
    if (inc) {
        auto record = std::make_shared<IntermediateObjectClear>();
        record->ioi = clear.ioi;
        record->op_uid = clear.op_uid;
        record->begin_tick = clear.begin_tick;
        record->end_tick = clear.end_tick;
        record->clearPage = clear.clearPage;
        // Receivers of inc see the full clear as type 0; -1 stays internal to this cache.
        record->clearType = clear.clearType == -1 ? 0 : clear.clearType;
        inc->push_back(record);
    }
}

void CCacheDataAccess::ApplyRemove(const std::shared_ptr<sketchpad_page_data>& page,
                                   const IntermediateActionRemove& remove, IntermediateObjectList* inc)
{
    if (remove.rmId.IsZero()) {
        Util::Log::Error(L"CCacheDataAccess::UpdateOverlyingSnap", L"IntermediateActionRemove rmID empty");
        return;
    }
    const auto it = page->overlying_snap.find(remove.rmId);
    if (it != page->overlying_snap.end()) {
        // The object is kept, not destroyed, so that ApplyRecover can put it back with its
        // content. This entry also makes CheckDelObj refuse later segments.
        page->del_objs[remove.rmId] = it->second;
        Util::Log::Info(L"CCacheDataAccess::UpdateOverlyingSnap", L"detete obj: ioi=%s, tick=%llu, iot=%d",
                        FormatObjID(it->second->ioi).c_str(), static_cast<unsigned long long>(it->second->begin_tick),
                        static_cast<int>(it->second->iot));
        page->overlying_snap.erase(it);
    }
    // Reported even if the target was not on the page, so a receiver that still shows it can drop
    // it.
    if (inc) {
        auto record = std::make_shared<IntermediateObjectRemove>(remove.rmId);
        record->ioi = remove.ioi;
        record->op_uid = remove.op_uid;
        record->begin_tick = remove.begin_tick;
        record->end_tick = remove.end_tick;
        inc->push_back(record);
    }
}

// Undoes a remove or a clear. redoId is looked up first among the singly removed objects, then
// among the clear groups; an id found in neither changes nothing and adds nothing to inc.
void CCacheDataAccess::ApplyRecover(const std::shared_ptr<sketchpad_page_data>& page,
                                    const IntermediateActionRecover& recover, IntermediateObjectList* inc)
{
    const wchar_t* tag = L"CCacheDataAccess::UpdateOverlyingSnap";
    if (recover.redoId.IsZero()) {
        Util::Log::Error(tag, L"IntermediateActionRecover redoID empty");
        return;
    }
    uint32_t redo_type = recover.doFor;
    // Holds what comes back in a table of its own, because the source entry is erased at once. It
    // must be erased: while it remains, CheckDelObj would still refuse actions on the object.
    ObjectTable back;
    if (const auto it = page->del_objs.find(recover.redoId); it != page->del_objs.end()) {
        back.emplace(it->first, it->second);
        page->del_objs.erase(it);
        Util::Log::Info(tag, L"recover from remove(redoID=%s, redoType=%d) found", FormatObjID(recover.redoId).c_str(),
                        static_cast<int>(recover.doFor));
    } else if (const auto group = page->clear_objs.find(recover.redoId); group != page->clear_objs.end()) {
        // A clear is stored as one group under one id, so a single recover returns all of it. If a
        // group holds three objects, all three reappear, and the type reported becomes IT_CLEAR
        // whatever doFor said.
        back = group->second;
        page->clear_objs.erase(group);
        redo_type = IT_CLEAR;
        Util::Log::Info(tag, L"recover from clear(redoID=%s, redoType=%d) found", FormatObjID(recover.redoId).c_str(),
                        static_cast<int>(recover.doFor));
    } else {
        Util::Log::Error(tag, L"recover from obj(redoID=%s, redoType=%d) not found", FormatObjID(recover.redoId).c_str(),
                         static_cast<int>(recover.doFor));
        return;
    }
    for (const auto& entry : back) {
        page->overlying_snap[entry.first] = entry.second;
        Util::Log::Info(tag, L"recover obj: ioi=%s, tick=%llu, iot=%d", FormatObjID(entry.first).c_str(),
                        static_cast<unsigned long long>(entry.second->begin_tick), static_cast<int>(entry.second->iot));
    }
    if (inc) {
        auto record = std::make_shared<IntermediateObjectRecover>(recover.redoId, redo_type);
        // The notice is a new record with its own id and server time. It goes into inc before the
        // late segments below, so a receiver restores the object first and then sees its
        // additions.
        record->ioi = CMeetingHub::GetAutoIncrID();
        record->op_uid = recover.op_uid;
        record->begin_tick = record->end_tick = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
        inc->push_back(record);
    }
    // Segments that arrived while the element was gone join it now.
    for (const auto& entry : back) {
        const auto held = page->held_back.find(entry.first);
        if (held == page->held_back.end())
            continue;
        // Copied before the erase, which destroys the held list. Segments can have been held out
        // of time order, so they are sorted first: 300 and 200 are applied as 200, then 300.
        IntermediateActionList late = held->second;
        page->held_back.erase(held);
        SortByBegin(late);
        for (const auto& action : late) {
            const auto key = std::make_pair(action->ioi, action->begin_tick);
            // Registers the key just as MergeOverlyingSnap does, so that a resend of the same
            // segment after the recover is not merged twice.
            if (page->im_objs.count(key))
                continue;
            if (UpdateOverlyingSnap(page, action, inc))
                page->im_objs.insert(key);
        }
    }
}

void CCacheDataAccess::ApplyMove(const std::shared_ptr<sketchpad_page_data>& page, const IntermediateActionMove& move,
                                 IntermediateObjectList* inc)
{
    const wchar_t* tag = L"CCacheDataAccess::UpdateOverlyingSnap";
    if (move.moveId.IsZero()) {
        Util::Log::Error(tag, L"IntermediateActionMove moveID empty");
        return;
    }
    const auto it = page->overlying_snap.find(move.moveId);
    if (it == page->overlying_snap.end()) {
        Util::Log::Error(tag, L"The object with moveID=%s not found", FormatObjID(move.moveId).c_str());
        return;
    }
    // The offset is replaced, not added to: moves carrying 10 and then 25 leave 25, not 35.
    // Applying the same move again therefore does no harm. The object's ticks are not changed.
    it->second->offset = move.offset;
    it->second->offset_old = move.offset_old;
    if (inc) {
        // Only a move that found its object is reported, under a new id and the current server
        // time.
        auto record = std::make_shared<IntermediateObjectMove>(move.moveId, move.moveFor);
        record->ioi = CMeetingHub::GetAutoIncrID();
        record->offset_old = move.offset_old;
        record->offset = move.offset;
        record->op_uid = move.op_uid;
        record->begin_tick = record->end_tick = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
        inc->push_back(record);
    }
}

// Tells whether an action is aimed at an object that was removed or cleared. Removes, clears and
// recovers are exempt, as they must still work on a page with deleted objects; without that, a
// recover could be held back waiting for itself.
int CCacheDataAccess::CheckDelObj(const std::shared_ptr<sketchpad_page_data>& page,
                                  const std::shared_ptr<IntermediateActionBase>& action)
{
    if (action->ioi.IsZero() || action->iat == IT_REMOVE || action->iat == IT_CLEAR || action->iat == IT_RECOVER)
        return 0;
    std::shared_ptr<IntermediateObjectBase> found;
    if (const auto it = page->del_objs.find(action->ioi); it != page->del_objs.end()) {
        found = it->second;
    } else {
        // Clear groups are keyed by the id of the clear, not of the object, so each group has to
        // be searched.
        for (const auto& group : page->clear_objs) {
            const auto hit = group.second.find(action->ioi);
            if (hit != group.second.end()) {
                found = hit->second;
                break;
            }
        }
    }
    if (!found)
        return 0;
    for (const auto& entry : page->del_objs)
        Util::Log::Debug(L"CCacheDataAccess::CheckDelObj", L"Obj is deteted: ioi=%s, tick=%llu, iot=%d",
                         FormatObjID(entry.first).c_str(), static_cast<unsigned long long>(entry.second->begin_tick),
                         static_cast<int>(entry.second->iot));
    return 1;
}

// Compares the two tables by id. With A and B before and B and C after, the url of C is added,
// that of A is removed and B is passed over. Kinds without a url are ignored.
void CCacheDataAccess::UpdateUrlRefs(const wid_t& sid, const ObjectTable& previous, const ObjectTable& current)
{
    if (!_urls)
        return;
    for (const auto& entry : current) {
        if (previous.count(entry.first))
            continue;
        if (const std::string* url = ObjectUrl(*entry.second))
            _urls->AddPictureUrl(url->c_str(), sid, entry.first);
    }
    // The url of a dropped object is read from the previous table, which still holds a reference
    // to the object after the live table has let it go.
    for (const auto& entry : previous) {
        if (current.count(entry.first))
            continue;
        if (const std::string* url = ObjectUrl(*entry.second))
            _urls->RemovePictureUrl(url->c_str(), sid, entry.first);
    }
}
