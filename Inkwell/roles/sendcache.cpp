/*
 * Builds the per-page batches of actions waiting to be sent. Append drops kinds that do not
 * travel, then folds each action into the newest pending record or queues it as a new one. Folding
 * changes the pending record in place, and the queue holds the caller's own pointers, so
 * CloneActions exists to give a list with separate records. ObjectsToActions turns board objects
 * back into actions of the same kinds.
 */
#include "roles/sendcache.h"
#include "engine/enginebuild.h"

#include "model/recordcheck.h"

#include "model/mergerules.h"

#include <Common/xdata/recordjson.h>
#include <Common/xdata/recordops.h>

namespace sendcache {

namespace {

bool Travels(uint32_t kind)
{
    // A kind without its own case goes out only when it lies in 1 to 19, so an unnamed 0 is
    // dropped.
    switch (kind) {
    case IT_ERASER:
    case 6:
    case 7:
    case 9:
    case IT_SWITCHPAGE:
    case IT_MOVE:
        return false;
    case IT_RECOVER:
    case IT_SEL:
        // The older records have no recover or selection form.
        return inkwell::ThisEngineBuild().recoverAndSelTravel;
    default:
        return kind >= 1 && kind <= 19;
    }
}

// Both records must really be of type T, whatever their kind tag says. Fold counts 0 or more as
// merged and a negative result as not merged, which makes Append queue the newer record
// separately.
template <typename T>
int MergeAs(IntermediateActionBase& older, const IntermediateActionBase& newer)
{
    auto* o = dynamic_cast<T*>(&older);
    auto* n = dynamic_cast<const T*>(&newer);
    return o && n ? MergeCachedAction(*o, *n) : -1; // -1: not that record type, nothing merged
}

size_t TrackPoints(const IntermediateActionBase& a)
{
    if (auto* s = dynamic_cast<const IntermediateActionStroke*>(&a))
        return s->path.size();
    if (auto* m = dynamic_cast<const IntermediateActionMarker*>(&a))
        return m->path.size();
    return 0;
}

// Whether `newer` folds into `older` (same kind); merges it when so.
bool Fold(IntermediateActionBase& older, const IntermediateActionBase& newer)
{
    // Append has already matched the kinds, so the newer one's tag picks the case.
    switch (newer.iat) {
    case IT_CURSOR:
        return older.ioi == newer.ioi && MergeAs<IntermediateActionCursor>(older, newer) >= 0;
    case IT_TEXT:
        return older.ioi == newer.ioi && MergeAs<IntermediateActionText>(older, newer) >= 0;
    case IT_IMAGE:
        return older.ioi == newer.ioi && MergeAs<IntermediateActionImage>(older, newer) >= 0;
    case IT_MEDIA:
        return older.ioi == newer.ioi && MergeAs<IntermediateActionMoive>(older, newer) >= 0;
    case IT_MAGNIFIER:
        return older.ioi == newer.ioi && MergeAs<IntermediateActionMagnifier>(older, newer) >= 0;
    case IT_MEDIALIST:
        return older.ioi == newer.ioi && MergeAs<IntermediateActionMediaList>(older, newer) >= 0;
    case IT_DIAGRAM:
        return older.ioi == newer.ioi && MergeAs<IntermediateActionDiagram>(older, newer) >= 0;
    case IT_LINE:
        // The lengths are checked before the merge because merging alters the older stroke. A sum
        // equal to the limit already starts a new record.
        return older.ioi == newer.ioi && TrackPoints(older) + TrackPoints(newer) < kTrackMergeLimit &&
               MergeAs<IntermediateActionStroke>(older, newer) >= 0;
    case IT_MARKERPEN:
        return older.ioi == newer.ioi && TrackPoints(older) + TrackPoints(newer) < kTrackMergeLimit &&
               MergeAs<IntermediateActionMarker>(older, newer) >= 0;
    // Clears compare no object id, so two in a row fold whenever the merge accepts them.
    case IT_CLEAR:
        return MergeAs<IntermediateActionClear>(older, newer) >= 0;
    case IT_REMOVE:
        // A default id names no object, so two removes that both carry it stay separate records.
        return older.ioi != IntermediateObjectID() && older.ioi == newer.ioi &&
               MergeAs<IntermediateActionRemove>(older, newer) >= 0;
    case IT_RECOVER:
        return older.ioi != IntermediateObjectID() && older.ioi == newer.ioi &&
               MergeAs<IntermediateActionRecover>(older, newer) >= 0;
    case IT_SEL: {
        auto* o = dynamic_cast<IntermediateActionSel*>(&older);
        auto* n = dynamic_cast<const IntermediateActionSel*>(&newer);
        // Selections are matched by selId, not by ioi.
        return o && n && o->selId == n->selId && MergeCachedAction(*o, *n) >= 0;
    }
    default:
        return false;
    }
}

template <typename T>
std::shared_ptr<IntermediateActionBase> CopyAs(const IntermediateActionBase& a)
{
    auto* t = dynamic_cast<const T*>(&a);
    return t ? std::make_shared<T>(*t) : nullptr;
}

// Copies through the concrete type so the derived fields survive. Gives null for a kind without a
// case or a tag that does not fit the real type.
std::shared_ptr<IntermediateActionBase> Copy(const IntermediateActionBase& a)
{
    switch (a.iat) {
    case IT_CURSOR: return CopyAs<IntermediateActionCursor>(a);
    case IT_TEXT: return CopyAs<IntermediateActionText>(a);
    case IT_LINE: return CopyAs<IntermediateActionStroke>(a);
    case IT_IMAGE: return CopyAs<IntermediateActionImage>(a);
    case IT_MEDIA: return CopyAs<IntermediateActionMoive>(a);
    case IT_CLEAR: return CopyAs<IntermediateActionClear>(a);
    case IT_REMOVE: return CopyAs<IntermediateActionRemove>(a);
    case IT_MARKERPEN: return CopyAs<IntermediateActionMarker>(a);
    case IT_MAGNIFIER: return CopyAs<IntermediateActionMagnifier>(a);
    case IT_DIAGRAM: return CopyAs<IntermediateActionDiagram>(a);
    case IT_MEDIALIST: return CopyAs<IntermediateActionMediaList>(a);
    case IT_RECOVER: return CopyAs<IntermediateActionRecover>(a);
    case IT_SEL: return CopyAs<IntermediateActionSel>(a);
    default: return nullptr;
    }
}

template <typename T>
void AssignAs(IntermediateActionList& out, IntermediateObjectBase& o)
{
    if (auto* t = dynamic_cast<T*>(&o))
        IntermediateAssign(out, t);
}

} // namespace

void Append(SendCacheMap& cache, const wid_t& sid, const IntermediateActionList& actions)
{
    // The entry is created even if no action in the list travels, so it can exist with nothing
    // pending and a first_tick of 0.
    auto& entry = cache[sid];
    if (!entry) {
        entry = std::make_shared<CRoleHandlerBase::SendActionCache>();
        entry->sid = sid;
    }
    // A sealed batch offers no record to fold into, so its contents stay as they are. With A
    // sealed, adding B1 and a foldable B2 gives A, B1, with B2 merged into B1.
    std::shared_ptr<IntermediateActionBase> last =
        entry->pending.empty() || entry->sealed ? nullptr : entry->pending.back();
    for (const auto& a : actions) {
        if (!a || !Travels(a->iat))
            continue;
        // Only the newest record is tried, which keeps the order across kinds: text X, line Y,
        // text X stays three records.
        if (!(last && last->iat == a->iat && Fold(*last, *a))) {
            entry->pending.push_back(a);
            entry->sealed = false;
            last = a;
        }
        // Zero means not yet set. Actions ending at 500 and 620 leave 500, and later ones do not
        // move it.
        if (entry->first_tick == 0)
            entry->first_tick = a->end_tick;
    }
}

// Keeps the order but skips nulls and records Copy cannot handle, so the result may be shorter
// than the input.
IntermediateActionList CloneActions(const IntermediateActionList& actions)
{
    IntermediateActionList out;
    for (const auto& a : actions)
        if (a)
            if (auto c = Copy(*a))
                out.push_back(c);
    return out;
}

IntermediateActionList ObjectsToActions(const IntermediateObjectList& objects)
{
    IntermediateActionList out;
    for (const auto& o : objects) {
        if (!o)
            continue;
        // Cursor, magnifier, media list and selection objects have no case here and yield no
        // action.
        switch (o->iot) {
        case IT_TEXT: AssignAs<IntermediateObjectText>(out, *o); break;
        case IT_LINE: AssignAs<IntermediateObjectStroke>(out, *o); break;
        case IT_IMAGE: AssignAs<IntermediateObjectImage>(out, *o); break;
        case IT_MEDIA: AssignAs<IntermediateObjectMoive>(out, *o); break;
        case IT_CLEAR: AssignAs<IntermediateObjectClear>(out, *o); break;
        case IT_REMOVE: AssignAs<IntermediateObjectRemove>(out, *o); break;
        case IT_MARKERPEN: AssignAs<IntermediateObjectMarker>(out, *o); break;
        case IT_DIAGRAM: AssignAs<IntermediateObjectDiagram>(out, *o); break;
        case IT_RECOVER: AssignAs<IntermediateObjectRecover>(out, *o); break;
        default: break;
        }
    }
    return out;
}

bool IsAuthoredKind(uint32_t kind) { return IsAuthoredRecordKind(kind); }

} // namespace sendcache
