#pragma once
// Conversions between action and object records, copies, splits and tracks.

#include <Common/xdata/records.h>

#include <memory>
#include <vector>

// Copies between an object record and its action record.
std::shared_ptr<IntermediateActionSel> IntermediateAssign(IntermediateObjectSel* source);
std::shared_ptr<IntermediateObjectSel> IntermediateAssign(IntermediateActionSel* source);
std::shared_ptr<IntermediateActionCursor> IntermediateAssign(IntermediateObjectCursor* source);
std::shared_ptr<IntermediateObjectCursor> IntermediateAssign(IntermediateActionCursor* source);
std::shared_ptr<IntermediateActionText> IntermediateAssign(IntermediateObjectText* source);
std::shared_ptr<IntermediateObjectText> IntermediateAssign(IntermediateActionText* source);
std::shared_ptr<IntermediateActionStroke> IntermediateAssign(IntermediateObjectStroke* source);
std::shared_ptr<IntermediateObjectStroke> IntermediateAssign(IntermediateActionStroke* source);
std::shared_ptr<IntermediateActionMarker> IntermediateAssign(IntermediateObjectMarker* source);
std::shared_ptr<IntermediateObjectMarker> IntermediateAssign(IntermediateActionMarker* source);
std::shared_ptr<IntermediateActionImage> IntermediateAssign(IntermediateObjectImage* source);
std::shared_ptr<IntermediateObjectImage> IntermediateAssign(IntermediateActionImage* source);
std::shared_ptr<IntermediateActionMoive> IntermediateAssign(IntermediateObjectMoive* source);
std::shared_ptr<IntermediateObjectMoive> IntermediateAssign(IntermediateActionMoive* source);
std::shared_ptr<IntermediateActionRemove> IntermediateAssign(IntermediateObjectRemove* source);
std::shared_ptr<IntermediateObjectRemove> IntermediateAssign(IntermediateActionRemove* source);
std::shared_ptr<IntermediateActionRecover> IntermediateAssign(IntermediateObjectRecover* source);
std::shared_ptr<IntermediateObjectRecover> IntermediateAssign(IntermediateActionRecover* source);
std::shared_ptr<IntermediateActionMove> IntermediateAssign(IntermediateObjectMove* source);
std::shared_ptr<IntermediateObjectMove> IntermediateAssign(IntermediateActionMove* source);
std::shared_ptr<IntermediateActionDiagram> IntermediateAssign(IntermediateObjectDiagram* source);
std::shared_ptr<IntermediateObjectDiagram> IntermediateAssign(IntermediateActionDiagram* source);
std::shared_ptr<IntermediateActionClear> IntermediateAssign(IntermediateObjectClear* source);
std::shared_ptr<IntermediateObjectClear> IntermediateAssign(IntermediateActionClear* source);
std::shared_ptr<IntermediateActionMagnifier> IntermediateAssign(IntermediateObjectMagnifier* source);
std::shared_ptr<IntermediateObjectMagnifier> IntermediateAssign(IntermediateActionMagnifier* source);
std::shared_ptr<IntermediateActionMediaList> IntermediateAssign(IntermediateObjectMediaList* source);
std::shared_ptr<IntermediateObjectMediaList> IntermediateAssign(IntermediateActionMediaList* source);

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
