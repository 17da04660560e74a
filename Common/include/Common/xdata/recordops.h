#pragma once
// Conversions between action and object records, copies, splits and tracks.

#include <Common/xdata/records.h>

#include <memory>
#include <vector>

#define KM_INTERMEDIATE_ASSIGN(Obj, Act)                                                                             \
    std::shared_ptr<Act> IntermediateAssign(Obj* source);                                                            \
    std::shared_ptr<Obj> IntermediateAssign(Act* source);

KM_INTERMEDIATE_ASSIGN(IntermediateObjectSel, IntermediateActionSel)
KM_INTERMEDIATE_ASSIGN(IntermediateObjectCursor, IntermediateActionCursor)
KM_INTERMEDIATE_ASSIGN(IntermediateObjectText, IntermediateActionText)
KM_INTERMEDIATE_ASSIGN(IntermediateObjectStroke, IntermediateActionStroke)
KM_INTERMEDIATE_ASSIGN(IntermediateObjectMarker, IntermediateActionMarker)
KM_INTERMEDIATE_ASSIGN(IntermediateObjectImage, IntermediateActionImage)
KM_INTERMEDIATE_ASSIGN(IntermediateObjectMoive, IntermediateActionMoive)
KM_INTERMEDIATE_ASSIGN(IntermediateObjectRemove, IntermediateActionRemove)
KM_INTERMEDIATE_ASSIGN(IntermediateObjectRecover, IntermediateActionRecover)
KM_INTERMEDIATE_ASSIGN(IntermediateObjectMove, IntermediateActionMove)
KM_INTERMEDIATE_ASSIGN(IntermediateObjectDiagram, IntermediateActionDiagram)
KM_INTERMEDIATE_ASSIGN(IntermediateObjectClear, IntermediateActionClear)
KM_INTERMEDIATE_ASSIGN(IntermediateObjectMagnifier, IntermediateActionMagnifier)
KM_INTERMEDIATE_ASSIGN(IntermediateObjectMediaList, IntermediateActionMediaList)
#undef KM_INTERMEDIATE_ASSIGN

// Converts the object and appends the action to list; 1.
int IntermediateAssign(IntermediateActionList& list, IntermediateObjectSel* source);
int IntermediateAssign(IntermediateActionList& list, IntermediateObjectCursor* source);
int IntermediateAssign(IntermediateActionList& list, IntermediateObjectText* source);
int IntermediateAssign(IntermediateActionList& list, IntermediateObjectStroke* source);
int IntermediateAssign(IntermediateActionList& list, IntermediateObjectMarker* source);
int IntermediateAssign(IntermediateActionList& list, IntermediateObjectImage* source);
int IntermediateAssign(IntermediateActionList& list, IntermediateObjectMoive* source);
int IntermediateAssign(IntermediateActionList& list, IntermediateObjectRemove* source);
int IntermediateAssign(IntermediateActionList& list, IntermediateObjectRecover* source);
int IntermediateAssign(IntermediateActionList& list, IntermediateObjectMove* source);
int IntermediateAssign(IntermediateActionList& list, IntermediateObjectDiagram* source);
int IntermediateAssign(IntermediateActionList& list, IntermediateObjectClear* source);

// Appends a member-wise copy of source (by its iot); 1 in every case.
int IntermediateCopy(IntermediateObjectList& list, IntermediateObjectBase* source);

// The id of a new board element: uid from *user (or the current user), seq
// the server clock's unique value, or the last seq + 1 while the clock is not
// ahead of it; never repeats within the process.
IntermediateObjectID GetAutoElemID(const uint32_t* user);

// Cuts a cursor, line, markerPen or eraser action in two by its path: the
// given action keeps the earlier half (state 1), the returned one the later.
// Empty for other kinds and for paths of fewer than two points.
std::shared_ptr<IntermediateActionBase> HalfSplit(std::shared_ptr<IntermediateActionBase> action);
