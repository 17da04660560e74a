/*
 * Turns a record of one kind into its counterpart, object to action or back, as a newly allocated
 * record. Convert makes a blank destination, copies the four base fields, then lets overload
 * resolution on a Fields type choose what else crosses. The macros wrap this in ordinary
 * IntermediateAssign overloads, so callers need neither the templates nor the Fields types. Those
 * functions are not inline: expand a macro for a given kind in only one source file of a library
 * or program.
 */
#pragma once
// The copies between an object record and its action record, as templates,
// with the two macros that define the conversion functions of one kind. The
// common library defines them all; an engine built over a library that does
// not export some of them defines those itself from the same templates.

#include <Common/xdata/records.h>

#include <memory>

namespace RecordConvert {

// Makes a destination with placeholder constructor arguments, to be filled by the copies that
// follow. This general form suits kinds that can be built from a single id; one that needs other
// arguments fails to compile until it gets a specialisation below.
template <class T>
std::shared_ptr<T> Blank()
{
    return std::make_shared<T>(IntermediateObjectID());
}
// A full specialisation is an ordinary function to the linker, so it needs inline to live in a
// header. It must also stand before the first use that would instantiate Blank for its type.
template <>
inline std::shared_ptr<IntermediateActionRemove> Blank()
{
    return std::make_shared<IntermediateActionRemove>(IntermediateObjectID(), IntermediateObjectID());
}
template <>
inline std::shared_ptr<IntermediateActionRecover> Blank()
{
    return std::make_shared<IntermediateActionRecover>(IntermediateObjectID(), IntermediateObjectID(), 0);
}
template <>
inline std::shared_ptr<IntermediateActionMove> Blank()
{
    return std::make_shared<IntermediateActionMove>(IntermediateObjectID(), 0);
}
template <>
inline std::shared_ptr<IntermediateObjectClear> Blank()
{
    return std::make_shared<IntermediateObjectClear>();
}
template <>
inline std::shared_ptr<IntermediateObjectRemove> Blank()
{
    return std::make_shared<IntermediateObjectRemove>(IntermediateObjectID());
}
template <>
inline std::shared_ptr<IntermediateObjectRecover> Blank()
{
    return std::make_shared<IntermediateObjectRecover>(IntermediateObjectID(), 0);
}
template <>
inline std::shared_ptr<IntermediateObjectMove> Blank()
{
    return std::make_shared<IntermediateObjectMove>(IntermediateObjectID(), 0);
}

// Copies member by member because the two records are different types that merely share these
// names. This replaces the placeholder id that Blank put in.
template <class D, class S>
void CopyBase(D& d, const S& s)
{
    d.ioi = s.ioi;
    d.begin_tick = s.begin_tick;
    d.end_tick = s.end_tick;
    d.op_uid = s.op_uid;
}

// What each kind carries across, beyond the four base fields.
template <class D, class S, class Fields>
void CopyAll(D& d, const S& s)
{
    // Both sides are viewed as the same Fields base, so one assignment copies that part and
    // nothing outside it. A member added to the Fields type is carried without a change here. The
    // cast must be to a reference; otherwise the assignment would go to a temporary copy.
    static_cast<Fields&>(d) = static_cast<const Fields&>(s);
}

// The unnamed pointer is only a tag: its type selects the overload and its value is never read.
// These overloads win over the general one at the end because they are more specialised, but only
// for exactly the named type. A type derived from it would match the general form better.
template <class D, class S>
void CopyKind(D& d, const S& s, const IntermediateStrokeFields*)
{
    CopyAll<D, S, IntermediateStrokeFields>(d, s);
    d.offset = s.offset;
}
template <class D, class S>
void CopyKind(D& d, const S& s, const IntermediateMoveFields*)
{
    CopyAll<D, S, IntermediateMoveFields>(d, s);
    d.is_move = s.is_move;
    d.offset = s.offset;
    d.offset_old = s.offset_old;
}
// Copies no Fields part as a whole, so only these three members cross. One added to the clear
// record stays as Blank left it until it is named here.
template <class D, class S>
void CopyKind(D& d, const S& s, const IntermediateClearFields*)
{
    d.clearPage = s.clearPage;
    d.clearType = s.clearType;
    d.is_undoredo = s.is_undoredo;
}
template <class D, class S>
void CopyKind(D& d, const S& s, const IntermediateMagnifierFields*)
{
    CopyAll<D, S, IntermediateMagnifierFields>(d, s);
    d.is_undoredo = s.is_undoredo;
}
template <class D, class S>
void CopyKind(D& d, const S& s, const IntermediateMediaListFields*)
{
    d.owner = s.owner; // the list itself is filled by merging
    d.is_undoredo = s.is_undoredo;
}
// The fallback for kinds that need nothing beyond their Fields part, such as
// IntermediateTextFields.
template <class D, class S, class Fields>
void CopyKind(D& d, const S& s, const Fields*)
{
    CopyAll<D, S, Fields>(d, s);
}

// Fields cannot be deduced from the argument, so the caller names it. For example,
// IntermediateObjectMarker with IntermediateStrokeFields gives a blank IntermediateActionMarker,
// then the base fields, then the stroke overload, offset included. New CopyKind overloads belong
// above this point: later ones in this namespace are not found, as the record types live outside
// it.
template <class D, class S, class Fields>
std::shared_ptr<D> Convert(const S& s)
{
    auto d = Blank<D>();
    CopyBase(*d, s);
    CopyKind(*d, s, static_cast<const Fields*>(nullptr));
    return d;
}

} // namespace RecordConvert

// Defines both directions for one kind. The argument is dereferenced at once, so it must not be
// null; it is only read, and the result is a separate record owned by the returned pointer.
#define KM_RECORD_ASSIGN(Obj, Act, Fields)                                                                           \
    std::shared_ptr<Act> IntermediateAssign(Obj* s) { return RecordConvert::Convert<Act, Obj, Fields>(*s); }         \
    std::shared_ptr<Obj> IntermediateAssign(Act* s) { return RecordConvert::Convert<Obj, Act, Fields>(*s); }

// Converts an object record and appends the action to the list as a base pointer. The one-argument
// overload for Obj must be declared beforehand, since it decides the action type. It returns 1 on
// every normal return. KM_RECORD_ASSIGN_EVERY_KIND does not include this form, so it is expanded
// separately for each kind that needs it.
#define KM_RECORD_ASSIGN_LIST(Obj)                                                                                   \
    int IntermediateAssign(IntermediateActionList& list, Obj* s)                                                     \
    {                                                                                                                \
        std::shared_ptr<IntermediateActionBase> a = IntermediateAssign(s);                                          \
        list.push_back(std::move(a));                                                                                \
        return 1;                                                                                                    \
    }

// Both directions for every kind.
#define KM_RECORD_ASSIGN_EVERY_KIND()                                                                                \
    KM_RECORD_ASSIGN(IntermediateObjectSel, IntermediateActionSel, IntermediateSelFields)                            \
    KM_RECORD_ASSIGN(IntermediateObjectCursor, IntermediateActionCursor, IntermediateCursorFields)                   \
    KM_RECORD_ASSIGN(IntermediateObjectText, IntermediateActionText, IntermediateTextFields)                         \
    KM_RECORD_ASSIGN(IntermediateObjectStroke, IntermediateActionStroke, IntermediateStrokeFields)                   \
    KM_RECORD_ASSIGN(IntermediateObjectMarker, IntermediateActionMarker, IntermediateStrokeFields)                   \
    KM_RECORD_ASSIGN(IntermediateObjectImage, IntermediateActionImage, IntermediateImageFields)                      \
    KM_RECORD_ASSIGN(IntermediateObjectMoive, IntermediateActionMoive, IntermediateMoiveFields)                      \
    KM_RECORD_ASSIGN(IntermediateObjectRemove, IntermediateActionRemove, IntermediateRemoveFields)                   \
    KM_RECORD_ASSIGN(IntermediateObjectRecover, IntermediateActionRecover, IntermediateRecoverFields)                \
    KM_RECORD_ASSIGN(IntermediateObjectMove, IntermediateActionMove, IntermediateMoveFields)                         \
    KM_RECORD_ASSIGN(IntermediateObjectDiagram, IntermediateActionDiagram, IntermediateDiagramFields)                \
    KM_RECORD_ASSIGN(IntermediateObjectClear, IntermediateActionClear, IntermediateClearFields)                      \
    KM_RECORD_ASSIGN(IntermediateObjectMagnifier, IntermediateActionMagnifier, IntermediateMagnifierFields)          \
    KM_RECORD_ASSIGN(IntermediateObjectMediaList, IntermediateActionMediaList, IntermediateMediaListFields)
