#pragma once
// The concrete free-hand lines (pen stroke, marker, eraser track), which
// differ only in the action record they produce, and the page border
// placeholder, which draws nothing and is never hit.

#include "model/linebase.h"

template <typename Action, bool WithColor, bool FlushFirst>
class CFreehandLine : public CLineBase, public CElemCacheBase<Action> {
public:
    CFreehandLine(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips)
        : CLineBase(ioi, tips), CElemCacheBase<Action>(sid)
    {
    }
    ~CFreehandLine() override { CElemCacheBase<Action>::FlushActions(); }

    void FlushActions() override { CElemCacheBase<Action>::FlushActions(); }

    void RecordAction(const int64_t& tick, const PointOpt& point, const PointOpt& offset, const int32_t& end,
                      const bool is_undoredo, const bool is_move, const PointOpt& offset_old) override
    {
        auto action = std::make_shared<Action>(_id.ioi);
        action->begin_tick = action->end_tick = tick;
        action->pixel_width = _width;
        if (!point.IsNan())
            action->path[tick] = point;
        action->state = static_cast<uint32_t>(end);
        action->offset = offset;
        if constexpr (WithColor) {
            action->color = StringByColor(_color);
            action->offset_old = offset_old;
            action->is_move = is_move;
            action->is_undoredo = is_undoredo;
        }
        this->CacheAction(action, FlushFirst);
    }
};

using CStrokeLine = CFreehandLine<IntermediateActionStroke, true, true>;
using CMarkerPen = CFreehandLine<IntermediateActionMarker, true, true>;
// Eraser records carry no colour, no undo or move marks, and are batched.
using CEraserTrack = CFreehandLine<IntermediateActionEraser, false, false>;

class CThickBorder final : public CElementBase {
public:
    explicit CThickBorder(const IntermediateObjectID& ioi) : CElementBase(ObjTypeKey(ELEM_THICK_BORDER, ioi), nullptr) {}
    void Draw(const ElemDrawParam&, const int32_t&, const int32_t&) override {}
};
