#pragma once
// The per-page send caches of the roles: queuing with the merge of
// consecutive actions of one element, and the record copies the two caches
// need (they never share a record, since merging changes it in place).

#include "roles/rolehandlerbase.h"

#include <map>
#include <memory>

using SendCacheMap = std::map<wid_t, std::shared_ptr<CRoleHandlerBase::SendActionCache>>;

namespace sendcache {

// Stroke and marker records stop merging at this many points together.
constexpr size_t kTrackMergeLimit = 50;

// Queues actions for a page (creating its entry), folding each into the last
// pending record when the merge rules allow it. Kinds that never travel
// (eraser, switch page, move and unknown kinds) are skipped.
void Append(SendCacheMap& cache, const wid_t& sid, const IntermediateActionList& actions);
// A new copy of every action that may travel.
IntermediateActionList CloneActions(const IntermediateActionList& actions);
// Object records (from undo and redo) as action records.
IntermediateActionList ObjectsToActions(const IntermediateObjectList& objects);
// Whether a kind is an element the sender draws under its own id.
bool IsAuthoredKind(uint32_t kind);

} // namespace sendcache
