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
    IntermediateObjectID(uint32_t uid = 0, uint64_t seq = 0) : uid(uid), seq(seq) {}
    IntermediateObjectID(const IntermediateObjectID&) = default;
    IntermediateObjectID& operator=(const IntermediateObjectID&) = default;

    // uid_text takes no part in equality or order.
    bool operator==(const IntermediateObjectID& o) const { return uid == o.uid && seq == o.seq; }
    bool operator!=(const IntermediateObjectID& o) const { return !(*this == o); }
    bool operator<(const IntermediateObjectID& o) const { return uid != o.uid ? uid < o.uid : seq < o.seq; }
    bool IsZero() const { return uid == 0 && seq == 0; }

    uint32_t uid;
    uint64_t seq;
    std::string uid_text;
};

// Type numbers of iat / iot.
enum IntermediateType : uint32_t {
    IT_NONE = 0,
    IT_CURSOR = 1,
    IT_TEXT = 2,
    IT_LINE = 3,
    IT_ERASER = 4,
    IT_IMAGE = 5,
    IT_MEDIA = 8,
    IT_CLEAR = 10,
    IT_REMOVE = 11,
    IT_SWITCHPAGE = 12,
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
    uint32_t duration = 0xFFFFFFFFu;
};

using IntermediateMediaList = std::map<IntermediateObjectID, IntermediateMediaItem>;

class IntermediateActionBase {
public:
    IntermediateActionBase(uint32_t type, const IntermediateObjectID& id) : iat(type), ioi(id) {}
    IntermediateActionBase(const IntermediateActionBase&) = default;
    IntermediateActionBase& operator=(const IntermediateActionBase&) = default;
    virtual ~IntermediateActionBase() = default;
    // Any action of another kind: nothing merged.
    virtual int Merge(const IntermediateActionBase&) { return 0; }

    int MergeTimeMax(const IntermediateActionBase& later);
    int MergeTimeRange(const IntermediateActionBase& later);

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
    uint32_t state = 0;
    PixelRational pixel_width;
    std::string color;
    IntermediatePath path;
};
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
    int64_t manualPlayTs = -1;
    int64_t autoPlayTs = -1;
    uint32_t status = 0; // 1 ready, 2 pause, 3 play
    uint32_t owner = 0;
    uint32_t kind = 0; // 1 audio, 2 video
    uint32_t duration = 0xFFFFFFFFu;
};
struct IntermediateClearFields {
    int32_t reserved = 0;
    int32_t clearType = 0;
    int32_t clearPage = 1;
};
struct IntermediateRemoveFields {
    IntermediateObjectID rmId;
};
struct IntermediateMagnifierFields {
    PointOpt xy;
    SizeOpt wh;
};
struct IntermediateDiagramFields {
    PointOpt xy;
    SizeOpt wh;
    uint32_t dpt = 0; // 1 rectangle … 7 rhombus
    PixelRational pixel_width;
    std::string color;
    std::vector<PointOpt> points;
    float x_raduis = FLOAT_NA;
    float y_raduis = FLOAT_NA;
};
struct IntermediateMediaListFields {
    uint32_t owner = 0;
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

#define KM_INTERMEDIATE_ACTION(Name, Fields, Type)                                                                   \
    class Name : public IntermediateActionBase, public Fields {                                                      \
    public:                                                                                                          \
        explicit Name(const IntermediateObjectID& ioi) : IntermediateActionBase(Type, ioi) {}                        \
        using IntermediateActionBase::Merge;                                                                         \
        virtual int Merge(const Name& later);                                                                        \
    }

KM_INTERMEDIATE_ACTION(IntermediateActionCursor, IntermediateCursorFields, IT_CURSOR);
KM_INTERMEDIATE_ACTION(IntermediateActionText, IntermediateTextFields, IT_TEXT);
KM_INTERMEDIATE_ACTION(IntermediateActionStroke, IntermediateStrokeFields, IT_LINE);
KM_INTERMEDIATE_ACTION(IntermediateActionMarker, IntermediateStrokeFields, IT_MARKERPEN);
KM_INTERMEDIATE_ACTION(IntermediateActionEraser, IntermediateEraserFields, IT_ERASER);
KM_INTERMEDIATE_ACTION(IntermediateActionImage, IntermediateImageFields, IT_IMAGE);
KM_INTERMEDIATE_ACTION(IntermediateActionMoive, IntermediateMoiveFields, IT_MEDIA);
KM_INTERMEDIATE_ACTION(IntermediateActionClear, IntermediateClearFields, IT_CLEAR);
KM_INTERMEDIATE_ACTION(IntermediateActionMagnifier, IntermediateMagnifierFields, IT_MAGNIFIER);
KM_INTERMEDIATE_ACTION(IntermediateActionMediaList, IntermediateMediaListFields, IT_MEDIALIST);
#undef KM_INTERMEDIATE_ACTION

class IntermediateActionRemove : public IntermediateActionBase, public IntermediateRemoveFields {
public:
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
    IntermediateActionMove(const IntermediateObjectID& move, uint32_t forType)
        : IntermediateActionBase(IT_MOVE, IntermediateObjectID())
    {
        moveId = move;
        moveFor = forType;
    }
    using IntermediateActionBase::Merge;
    virtual int Merge(const IntermediateActionMove& later);
};

class IntermediateActionDiagram : public IntermediateActionBase, public IntermediateDiagramFields {
public:
    explicit IntermediateActionDiagram(const IntermediateObjectID& ioi) : IntermediateActionBase(IT_DIAGRAM, ioi) {}
};

class IntermediateActionSel : public IntermediateActionBase, public IntermediateSelFields {
public:
    explicit IntermediateActionSel(const IntermediateObjectID& ioi) : IntermediateActionBase(IT_SEL, ioi) {}
};

#define KM_INTERMEDIATE_OBJECT(Name, Fields, Type)                                                                   \
    class Name : public IntermediateObjectBase, public Fields {                                                      \
    public:                                                                                                          \
        explicit Name(const IntermediateObjectID& ioi) : IntermediateObjectBase(Type, ioi) {}                        \
    }

KM_INTERMEDIATE_OBJECT(IntermediateObjectCursor, IntermediateCursorFields, IT_CURSOR);
KM_INTERMEDIATE_OBJECT(IntermediateObjectText, IntermediateTextFields, IT_TEXT);
KM_INTERMEDIATE_OBJECT(IntermediateObjectStroke, IntermediateStrokeFields, IT_LINE);
KM_INTERMEDIATE_OBJECT(IntermediateObjectMarker, IntermediateStrokeFields, IT_MARKERPEN);
KM_INTERMEDIATE_OBJECT(IntermediateObjectEraser, IntermediateEraserFields, IT_ERASER);
KM_INTERMEDIATE_OBJECT(IntermediateObjectImage, IntermediateImageFields, IT_IMAGE);
KM_INTERMEDIATE_OBJECT(IntermediateObjectMoive, IntermediateMoiveFields, IT_MEDIA);
KM_INTERMEDIATE_OBJECT(IntermediateObjectMagnifier, IntermediateMagnifierFields, IT_MAGNIFIER);
KM_INTERMEDIATE_OBJECT(IntermediateObjectDiagram, IntermediateDiagramFields, IT_DIAGRAM);
KM_INTERMEDIATE_OBJECT(IntermediateObjectSel, IntermediateSelFields, IT_SEL);
#undef KM_INTERMEDIATE_OBJECT

class IntermediateObjectMediaList : public IntermediateObjectBase, public IntermediateMediaListFields {
public:
    explicit IntermediateObjectMediaList(const IntermediateObjectID& ioi) : IntermediateObjectBase(IT_MEDIALIST, ioi) {}
    virtual int Merge(const IntermediateObjectMediaList& later);
};

class IntermediateObjectClear : public IntermediateObjectBase, public IntermediateClearFields {
public:
    IntermediateObjectClear() : IntermediateObjectBase(IT_CLEAR, IntermediateObjectID()) {}
};

class IntermediateObjectRemove : public IntermediateObjectBase, public IntermediateRemoveFields {
public:
    explicit IntermediateObjectRemove(const IntermediateObjectID& rm) : IntermediateObjectBase(IT_REMOVE, IntermediateObjectID())
    {
        rmId = rm;
    }
};

class IntermediateObjectRecover : public IntermediateObjectBase, public IntermediateRecoverFields {
public:
    IntermediateObjectRecover(const IntermediateObjectID& redo, uint32_t forType)
        : IntermediateObjectBase(IT_RECOVER, IntermediateObjectID())
    {
        redoId = redo;
        doFor = forType;
    }
};

class IntermediateObjectMove : public IntermediateObjectBase, public IntermediateMoveFields {
public:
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
