/*
 * Defines plain data records in which each concrete class joins a base (type number, element id,
 * ticks, offsets, flags) to a Fields struct by multiple inheritance, so the action and object
 * forms of a kind hold the same content. Constructors set the type number and the ids; other
 * members start at defaults for the producer to fill. Code holding a base pointer has to check the
 * type number and cast to the concrete class before it can reach the fields or the Merge of that
 * kind. Tracks are maps keyed by time stamp, so points added in any order are still read in time
 * order.
 */
#pragma once
// The whiteboard's intermediate records: action records (one operation, or a
// segment of one, on one element) and object records (an element's current
// content), with the same kinds. Held by std::shared_ptr; code that holds a
// base pointer finds the kind from iat / iot.

#include <Common/xdata/geometry.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IntermediateObjectID {
public:
    // Not explicit, so a bare number converts to an id with seq 0, and no arguments give the zero
    // id. uid_text starts empty and has to be assigned afterwards.
    IntermediateObjectID(uint32_t uid = 0, uint64_t seq = 0) : uid(uid), seq(seq) {}
    IntermediateObjectID(const IntermediateObjectID&) = default;
    IntermediateObjectID& operator=(const IntermediateObjectID&) = default;

    // uid_text takes no part in equality or order.
    bool operator==(const IntermediateObjectID& o) const { return uid == o.uid && seq == o.seq; }
    bool operator!=(const IntermediateObjectID& o) const { return !(*this == o); }
    // Orders by uid first, then seq, so (1, 900) sorts before (2, 3). It has to ignore uid_text
    // just as equality does, or a std::map could hold two entries for ids that compare equal.
    bool operator<(const IntermediateObjectID& o) const { return uid != o.uid ? uid < o.uid : seq < o.seq; }
    // Also true for an id that has a uid_text but zero numbers. ParseObjID returns the zero id
    // when it cannot read one, so this is the test for that result.
    bool IsZero() const { return uid == 0 && seq == 0; }

    uint32_t uid;
    uint64_t seq;
    // Used by IntermediateIdText in place of the number: uid 677 with seq 5 gives "677_5", and
    // with uid_text "system" it gives "system_5". Both forms still compare equal.
    std::string uid_text;
};

// Type numbers of iat / iot.
enum IntermediateType : uint32_t {
    // The underlying type is uint32_t and the enum is unscoped, so these constants go into iat and
    // iot without a cast. The numbers have gaps, so they cannot serve as a dense table index.
    IT_NONE = 0,
    IT_CURSOR = 1,
    IT_TEXT = 2,
    // Carried by the Stroke classes.
    IT_LINE = 3,
    IT_ERASER = 4,
    IT_IMAGE = 5,
    // Carried by the Moive classes.
    IT_MEDIA = 8,
    IT_CLEAR = 10,
    IT_REMOVE = 11,
    IT_SWITCHPAGE = 12,
    // Carried by the Marker classes, which have the same fields as IT_LINE but are unrelated
    // types. A cast must therefore tell 3 and 13 apart.
    IT_MARKERPEN = 13,
    IT_MAGNIFIER = 14,
    IT_DIAGRAM = 15,
    IT_MEDIALIST = 16,
    IT_RECOVER = 17,
    IT_MOVE = 18,
    IT_SEL = 19,
};

// A track: one point per time stamp (ms), ascending.
using IntermediatePath = std::map<int64_t, PointOpt>;

// IntermediateMediaList stores these by value. An instance of a derived class put into the list
// would be sliced to this one, despite the virtual members.
class IntermediateMediaItem {
public:
    IntermediateMediaItem() = default;
    IntermediateMediaItem(const IntermediateMediaItem&) = default;
    IntermediateMediaItem& operator=(const IntermediateMediaItem&) = default;
    virtual ~IntermediateMediaItem() = default;
    virtual int Merge(const IntermediateMediaItem& later);

    std::string url;
    std::string cover;
    std::string title;
    uint32_t category = 0;
    // Starts at the largest uint32_t, so a duration of 0 can be told from one that was never
    // assigned. Arithmetic on the default would wrap around.
    uint32_t duration = 0xFFFFFFFFu;
};

using IntermediateMediaList = std::map<IntermediateObjectID, IntermediateMediaItem>;

// Assigning through base references copies only these members, iat included. The fields of the
// kind stay behind and the type number may then no longer match the class, so copy through the
// concrete type.
class IntermediateActionBase {
public:
    IntermediateActionBase(uint32_t type, const IntermediateObjectID& id) : iat(type), ioi(id) {}
    IntermediateActionBase(const IntermediateActionBase&) = default;
    IntermediateActionBase& operator=(const IntermediateActionBase&) = default;
    // Lets a concrete record be destroyed through a base pointer. The Fields structs have no
    // virtual destructor, so a record must not be deleted through a pointer to its fields.
    virtual ~IntermediateActionBase() = default;
    // Any action of another kind: nothing merged.
    virtual int Merge(const IntermediateActionBase&) { return 0; }

    // Neither time merge is virtual, and both are reachable from the Merge of any kind because
    // they need only base members.
    int MergeTimeMax(const IntermediateActionBase& later);
    int MergeTimeRange(const IntermediateActionBase& later);

    // Casts depend on this value matching the real class, and it is public and writable. Leave it
    // as the constructor set it.
    uint32_t iat;
    IntermediateObjectID ioi;
    int64_t begin_tick = 0;
    int64_t end_tick = 0;
    uint32_t op_uid = 0;
    PointOpt offset;
    PointOpt offset_old;
    bool is_move = false;
    bool is_undoredo = false;
};

// Shares no parent with IntermediateActionBase, although the members largely agree. A pointer to
// one form cannot be cast to the other, so changing form means building a new record, as
// IntermediateAssign does.
class IntermediateObjectBase {
public:
    IntermediateObjectBase(uint32_t type, const IntermediateObjectID& id) : iot(type), ioi(id) {}
    IntermediateObjectBase(const IntermediateObjectBase&) = default;
    IntermediateObjectBase& operator=(const IntermediateObjectBase&) = default;
    virtual ~IntermediateObjectBase() = default;

    uint32_t iot;
    IntermediateObjectID ioi;
    int64_t begin_tick = 0;
    int64_t end_tick = 0;
    uint32_t op_uid = 0;
    bool is_undoredo = false;
    PointOpt offset;
    PointOpt offset_old;
    bool is_move = false;
};

// The fields of each kind, shared by its action and its object class.
struct IntermediateCursorFields {
    uint32_t state = 0; // 0 never set, 1 drawing, 2 ended
    // HalfSplit cuts by this path and needs at least two points; an empty path or a single point
    // gives no second half.
    IntermediatePath path;
    SizeOpt wh;
    std::string url;
};
struct IntermediateTextFields {
    uint32_t state = 0;
    PointOpt xy;
    SizeOpt wh;
    AxisWidthValue font_size{0.0f, 0};
    StringOpt bgColor;
    StringOpt color;
    std::string font_name;
    StringOpt text;
};
struct IntermediateStrokeFields {
    // Set to 1 by HalfSplit on the earlier part when it cuts a line or markerPen action, since
    // that part is no longer where the stroke finishes.
    uint32_t state = 0;
    PixelRational pixel_width;
    std::string color;
    // One point per millisecond at most. When AppendTrack adds points at 20 and 30 to a track
    // holding 10 and 20, the result is 10, 20 and 30, with the destination's own point kept at 20.
    IntermediatePath path;
};
// Like a stroke but without a colour. HalfSplit cuts it in the same way.
struct IntermediateEraserFields {
    uint32_t state = 0;
    PixelRational pixel_width;
    IntermediatePath path;
};
struct IntermediateImageFields {
    uint32_t state = 0;
    PointOpt xy;
    SizeOpt wh;
    std::string url;
};
struct IntermediateMoiveFields {
    uint32_t state = 0;
    PointOpt xy;
    SizeOpt wh;
    std::string url;
    std::string cover;
    std::string title;
    // Both play stamps start at -1, which keeps 0 usable as a real value.
    int64_t manualPlayTs = -1;
    int64_t autoPlayTs = -1;
    // The default 0 is none of the named states, so a record whose status was never filled in
    // differs from a ready one. The same holds for kind below.
    uint32_t status = 0; // 1 ready, 2 pause, 3 play
    uint32_t owner = 0;
    uint32_t kind = 0; // 1 audio, 2 video
    uint32_t duration = 0xFFFFFFFFu;
};
struct IntermediateClearFields {
    int32_t reserved = 0;
    int32_t clearType = 0;
    // The only clear field with a non-zero default, so a clear record built without further
    // assignments carries clearPage 1.
    int32_t clearPage = 1;
};
struct IntermediateRemoveFields {
    // The target element. It is separate from ioi in the base, which identifies the record itself
    // and may be zero.
    IntermediateObjectID rmId;
};
struct IntermediateMagnifierFields {
    PointOpt xy;
    SizeOpt wh;
};
struct IntermediateDiagramFields {
    PointOpt xy;
    SizeOpt wh;
    // The default 0 lies outside the named shapes 1 to 7, so it has to be assigned before the
    // record describes a shape.
    uint32_t dpt = 0; // 1 rectangle … 7 rhombus
    PixelRational pixel_width;
    std::string color;
    std::vector<PointOpt> points;
    float x_raduis = FLOAT_NA;
    float y_raduis = FLOAT_NA;
};
struct IntermediateMediaListFields {
    uint32_t owner = 0;
    // Sorted by item id, not by insertion. Assigning through an existing id replaces the item but
    // keeps the key first stored, along with its uid_text.
    IntermediateMediaList list;
};
struct IntermediateRecoverFields {
    IntermediateObjectID redoId;
    uint32_t doFor = 0;
};
struct IntermediateMoveFields {
    IntermediateObjectID moveId;
    uint32_t moveFor = 0;
};
struct IntermediateSelFields {
    IntermediateObjectID selId;
};

// Each action kind that can merge adds an overload for its own type instead of overriding the base
// one. The using line keeps the base overload visible, which the new declaration would otherwise
// hide.
class IntermediateActionCursor : public IntermediateActionBase, public IntermediateCursorFields {
public:
    explicit IntermediateActionCursor(const IntermediateObjectID& ioi) : IntermediateActionBase(IT_CURSOR, ioi) {}
    using IntermediateActionBase::Merge;
    // Chosen at compile time from the static types. If either side is only known as
    // IntermediateActionBase, the base version runs and returns 0 even when both are cursors, so
    // cast both sides first.
    virtual int Merge(const IntermediateActionCursor& later);
};

class IntermediateActionText : public IntermediateActionBase, public IntermediateTextFields {
public:
    explicit IntermediateActionText(const IntermediateObjectID& ioi) : IntermediateActionBase(IT_TEXT, ioi) {}
    using IntermediateActionBase::Merge;
    virtual int Merge(const IntermediateActionText& later);
};

class IntermediateActionStroke : public IntermediateActionBase, public IntermediateStrokeFields {
public:
    explicit IntermediateActionStroke(const IntermediateObjectID& ioi) : IntermediateActionBase(IT_LINE, ioi) {}
    using IntermediateActionBase::Merge;
    virtual int Merge(const IntermediateActionStroke& later);
};

// Passing a Stroke to this class's Merge, or a Marker to Stroke's, selects the base overload and
// returns 0. Equal fields do not make the two kinds mergeable.
class IntermediateActionMarker : public IntermediateActionBase, public IntermediateStrokeFields {
public:
    explicit IntermediateActionMarker(const IntermediateObjectID& ioi) : IntermediateActionBase(IT_MARKERPEN, ioi) {}
    using IntermediateActionBase::Merge;
    virtual int Merge(const IntermediateActionMarker& later);
};

class IntermediateActionEraser : public IntermediateActionBase, public IntermediateEraserFields {
public:
    explicit IntermediateActionEraser(const IntermediateObjectID& ioi) : IntermediateActionBase(IT_ERASER, ioi) {}
    using IntermediateActionBase::Merge;
    virtual int Merge(const IntermediateActionEraser& later);
};

class IntermediateActionImage : public IntermediateActionBase, public IntermediateImageFields {
public:
    explicit IntermediateActionImage(const IntermediateObjectID& ioi) : IntermediateActionBase(IT_IMAGE, ioi) {}
    using IntermediateActionBase::Merge;
    virtual int Merge(const IntermediateActionImage& later);
};

class IntermediateActionMoive : public IntermediateActionBase, public IntermediateMoiveFields {
public:
    explicit IntermediateActionMoive(const IntermediateObjectID& ioi) : IntermediateActionBase(IT_MEDIA, ioi) {}
    using IntermediateActionBase::Merge;
    virtual int Merge(const IntermediateActionMoive& later);
};

class IntermediateActionClear : public IntermediateActionBase, public IntermediateClearFields {
public:
    explicit IntermediateActionClear(const IntermediateObjectID& ioi) : IntermediateActionBase(IT_CLEAR, ioi) {}
    using IntermediateActionBase::Merge;
    virtual int Merge(const IntermediateActionClear& later);
};

class IntermediateActionMagnifier : public IntermediateActionBase, public IntermediateMagnifierFields {
public:
    explicit IntermediateActionMagnifier(const IntermediateObjectID& ioi) : IntermediateActionBase(IT_MAGNIFIER, ioi) {}
    using IntermediateActionBase::Merge;
    virtual int Merge(const IntermediateActionMagnifier& later);
};

class IntermediateActionMediaList : public IntermediateActionBase, public IntermediateMediaListFields {
public:
    explicit IntermediateActionMediaList(const IntermediateObjectID& ioi) : IntermediateActionBase(IT_MEDIALIST, ioi) {}
    using IntermediateActionBase::Merge;
    virtual int Merge(const IntermediateActionMediaList& later);
};


class IntermediateActionRemove : public IntermediateActionBase, public IntermediateRemoveFields {
public:
    // Takes the record's own id first and the target second. Both have the same type, so swapped
    // arguments compile and would name the wrong element.
    IntermediateActionRemove(const IntermediateObjectID& ioi, const IntermediateObjectID& rm)
        : IntermediateActionBase(IT_REMOVE, ioi)
    {
        rmId = rm;
    }
    using IntermediateActionBase::Merge;
    virtual int Merge(const IntermediateActionRemove& later);
};

class IntermediateActionRecover : public IntermediateActionBase, public IntermediateRecoverFields {
public:
    // Own id first, then the id to recover, with the same risk of a silent swap as in the remove
    // action.
    IntermediateActionRecover(const IntermediateObjectID& ioi, const IntermediateObjectID& redo, uint32_t forType)
        : IntermediateActionBase(IT_RECOVER, ioi)
    {
        redoId = redo;
        doFor = forType;
    }
    using IntermediateActionBase::Merge;
    virtual int Merge(const IntermediateActionRecover& later);
};

class IntermediateActionMove : public IntermediateActionBase, public IntermediateMoveFields {
public:
    // Unlike the remove and recover actions it takes no id of its own. ioi starts as the zero id,
    // and the moved element is found in moveId.
    IntermediateActionMove(const IntermediateObjectID& move, uint32_t forType)
        : IntermediateActionBase(IT_MOVE, IntermediateObjectID())
    {
        moveId = move;
        moveFor = forType;
    }
    using IntermediateActionBase::Merge;
    virtual int Merge(const IntermediateActionMove& later);
};

// Declares no Merge of its own, so merging two diagram actions reaches the base version and
// returns 0. The sel action below behaves the same way.
class IntermediateActionDiagram : public IntermediateActionBase, public IntermediateDiagramFields {
public:
    explicit IntermediateActionDiagram(const IntermediateObjectID& ioi) : IntermediateActionBase(IT_DIAGRAM, ioi) {}
};

class IntermediateActionSel : public IntermediateActionBase, public IntermediateSelFields {
public:
    explicit IntermediateActionSel(const IntermediateObjectID& ioi) : IntermediateActionBase(IT_SEL, ioi) {}
};

class IntermediateObjectCursor : public IntermediateObjectBase, public IntermediateCursorFields {
public:
    explicit IntermediateObjectCursor(const IntermediateObjectID& ioi) : IntermediateObjectBase(IT_CURSOR, ioi) {}
};

class IntermediateObjectText : public IntermediateObjectBase, public IntermediateTextFields {
public:
    explicit IntermediateObjectText(const IntermediateObjectID& ioi) : IntermediateObjectBase(IT_TEXT, ioi) {}
};

class IntermediateObjectStroke : public IntermediateObjectBase, public IntermediateStrokeFields {
public:
    explicit IntermediateObjectStroke(const IntermediateObjectID& ioi) : IntermediateObjectBase(IT_LINE, ioi) {}
};

class IntermediateObjectMarker : public IntermediateObjectBase, public IntermediateStrokeFields {
public:
    explicit IntermediateObjectMarker(const IntermediateObjectID& ioi) : IntermediateObjectBase(IT_MARKERPEN, ioi) {}
};

class IntermediateObjectEraser : public IntermediateObjectBase, public IntermediateEraserFields {
public:
    explicit IntermediateObjectEraser(const IntermediateObjectID& ioi) : IntermediateObjectBase(IT_ERASER, ioi) {}
};

class IntermediateObjectImage : public IntermediateObjectBase, public IntermediateImageFields {
public:
    explicit IntermediateObjectImage(const IntermediateObjectID& ioi) : IntermediateObjectBase(IT_IMAGE, ioi) {}
};

class IntermediateObjectMoive : public IntermediateObjectBase, public IntermediateMoiveFields {
public:
    explicit IntermediateObjectMoive(const IntermediateObjectID& ioi) : IntermediateObjectBase(IT_MEDIA, ioi) {}
};

class IntermediateObjectMagnifier : public IntermediateObjectBase, public IntermediateMagnifierFields {
public:
    explicit IntermediateObjectMagnifier(const IntermediateObjectID& ioi) : IntermediateObjectBase(IT_MAGNIFIER, ioi) {}
};

class IntermediateObjectDiagram : public IntermediateObjectBase, public IntermediateDiagramFields {
public:
    explicit IntermediateObjectDiagram(const IntermediateObjectID& ioi) : IntermediateObjectBase(IT_DIAGRAM, ioi) {}
};

class IntermediateObjectSel : public IntermediateObjectBase, public IntermediateSelFields {
public:
    explicit IntermediateObjectSel(const IntermediateObjectID& ioi) : IntermediateObjectBase(IT_SEL, ioi) {}
};


class IntermediateObjectMediaList : public IntermediateObjectBase, public IntermediateMediaListFields {
public:
    explicit IntermediateObjectMediaList(const IntermediateObjectID& ioi) : IntermediateObjectBase(IT_MEDIALIST, ioi) {}
    // The one object record with a Merge. IntermediateObjectBase declares none, so a caller needs
    // the concrete type to reach it.
    virtual int Merge(const IntermediateObjectMediaList& later);
};

class IntermediateObjectClear : public IntermediateObjectBase, public IntermediateClearFields {
public:
    // Takes no id, so ioi is zero. Clear, remove, recover and move objects all start this way, and
    // a lookup by ioi cannot tell them apart until an id is assigned.
    IntermediateObjectClear() : IntermediateObjectBase(IT_CLEAR, IntermediateObjectID()) {}
};

class IntermediateObjectRemove : public IntermediateObjectBase, public IntermediateRemoveFields {
public:
    // The argument is the target and not the record's own id. A single id passed here goes to
    // rmId, whereas in most object classes it would become ioi.
    explicit IntermediateObjectRemove(const IntermediateObjectID& rm) : IntermediateObjectBase(IT_REMOVE, IntermediateObjectID())
    {
        rmId = rm;
    }
};

class IntermediateObjectRecover : public IntermediateObjectBase, public IntermediateRecoverFields {
public:
    // The action form takes an own id before these two arguments. Here only the target and forType
    // are given, and ioi has to be set separately if it is needed.
    IntermediateObjectRecover(const IntermediateObjectID& redo, uint32_t forType)
        : IntermediateObjectBase(IT_RECOVER, IntermediateObjectID())
    {
        redoId = redo;
        doFor = forType;
    }
};

class IntermediateObjectMove : public IntermediateObjectBase, public IntermediateMoveFields {
public:
    // Has the same arguments as the move action, so both forms start with a zero ioi and the
    // element in moveId.
    IntermediateObjectMove(const IntermediateObjectID& move, uint32_t forType)
        : IntermediateObjectBase(IT_MOVE, IntermediateObjectID())
    {
        moveId = move;
        moveFor = forType;
    }
};

using IntermediateActionList = std::vector<std::shared_ptr<IntermediateActionBase>>;
using IntermediateObjectList = std::vector<std::shared_ptr<IntermediateObjectBase>>;

// Adds every point of source whose time stamp destination lacks.
void AppendTrack(IntermediatePath& destination, const IntermediatePath& source);
