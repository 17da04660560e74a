#pragma once
// What the record JSON reader and writer share: the "type" texts and the
// record classes of each family (actions and objects), so that one template
// serves both families.

#include <Common/xdata/records.h>

#include <cstdint>

struct RecordTypeName {
    const char* name;
    uint32_t type;
};

inline constexpr RecordTypeName kRecordTypeNames[] = {
    {"cursor", IT_CURSOR},     {"text", IT_TEXT},           {"line", IT_LINE},
    {"eraser", IT_ERASER},     {"image", IT_IMAGE},         {"media", IT_MEDIA},
    {"clear", IT_CLEAR},       {"remove", IT_REMOVE},       {"switchPage", IT_SWITCHPAGE},
    {"markerPen", IT_MARKERPEN}, {"magnifier", IT_MAGNIFIER}, {"diagram", IT_DIAGRAM},
    {"mediaList", IT_MEDIALIST},
    // The older form has no recover or selection records (its build says so).
    {"recover", IT_RECOVER},   {"sel", IT_SEL},
};

struct ActionFamily {
    using Base = IntermediateActionBase;
    using Cursor = IntermediateActionCursor;
    using Text = IntermediateActionText;
    using Stroke = IntermediateActionStroke;
    using Marker = IntermediateActionMarker;
    using Eraser = IntermediateActionEraser;
    using Image = IntermediateActionImage;
    using Media = IntermediateActionMoive;
    using Clear = IntermediateActionClear;
    using Remove = IntermediateActionRemove;
    using Magnifier = IntermediateActionMagnifier;
    using Diagram = IntermediateActionDiagram;
    using MediaList = IntermediateActionMediaList;
    using Recover = IntermediateActionRecover;
};

struct ObjectFamily {
    using Base = IntermediateObjectBase;
    using Cursor = IntermediateObjectCursor;
    using Text = IntermediateObjectText;
    using Stroke = IntermediateObjectStroke;
    using Marker = IntermediateObjectMarker;
    using Eraser = IntermediateObjectEraser;
    using Image = IntermediateObjectImage;
    using Media = IntermediateObjectMoive;
    using Clear = IntermediateObjectClear;
    using Remove = IntermediateObjectRemove;
    using Magnifier = IntermediateObjectMagnifier;
    using Diagram = IntermediateObjectDiagram;
    using MediaList = IntermediateObjectMediaList;
    using Recover = IntermediateObjectRecover;
};
