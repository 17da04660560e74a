/*
 * Keeps the state common to board shapes and gives rectangle-bounded ones their selection frame,
 * corner handles and remove button. AcceptTick filters changes by tick, TakeStyle copies width and
 * colour from a record, and NewAction starts the record that describes a local edit. _rt holds the
 * bare shape; hit testing and drawing both derive the outer bounds from it through
 * InflateByStroke, so what is seen and what reacts to the mouse agree. Corner handles are cached
 * in _handles and must be rebuilt when the shape or the view changes.
 */
#include "model/diagrambase.h"

#include "engine/enginebuild.h"
#include "graphics/geometryfuncs.h"
#include "graphics/graphcontext.h"
#include "model/authortips.h"
#include "model/colorcache.h"

#include <Common/clockmeter.h>
#include <Common/path.h>
#include <Common/wformat.h>

#include <cmath>

namespace {

constexpr uint32_t kRemoveButtonImage = 10;
constexpr uint32_t kStretch = 3;
constexpr float kMinExtent = 1e-5f;

} // namespace

CDiagramBase::CDiagramBase(const wid_t& sid, const IntermediateObjectID& ioi, const int32_t& kind, CAuthorTips* tips)
    : CElementBase(ObjTypeKey(ELEM_DIAGRAM, ioi), tips), CElemCacheBase<IntermediateActionDiagram>(sid), _kind(kind),
      _width(1, GetAxisWidth())
{
}

// The tip is finished only for a shape that was marked with a deleting user and has a real extent.
// _tips is a plain pointer used here, so it must outlive the shape.
CDiagramBase::~CDiagramBase()
{
    if (_tips && _delop_uid != 0) {
        Rect3D r = _rt;
        r.Normalize();
        if (r.AbsWidth() > kMinExtent && r.AbsHeight() > kMinExtent)
            _tips->FinishTip(_id, _delop_uid, r);
    }
}

bool CDiagramBase::AcceptTick(const int64_t& tick)
{
    // An equal tick counts as old. Both the build setting and the live-action flag are needed to
    // let an old tick through.
    if (tick <= _last_tick && !(inkwell::ThisEngineBuild().shapesTakeReplayedTicks && IsApplyingRealActions()))
        return false;
    // A replayed tick must not move the mark back: with _last_tick 100, an accepted 90 leaves it
    // at 100, so a later 95 is still old outside replay.
    _last_tick = std::max(_last_tick, tick);
    return true;
}

void CDiagramBase::TakeStyle(const IntermediateObjectDiagram& record)
{
    // A zero width means the record carries none, and the current width stays.
    if (record.pixel_width.pixel != 0)
        _width = record.pixel_width;
    uint32_t color = 0;
    // A colour string that cannot be parsed leaves both _color and the cache as they were.
    if (SafeColorByString(record.color.c_str(), color)) {
        _color = color;
        // The cache is keyed by the shape's owner and gets the low byte forced to 0xFF, while
        // _color keeps the parsed value: 0x33669980 is cached as 0x336699FF.
        if (CColorCache* cache = GetCurColorCache())
            cache->SetColor(_id.ioi.uid, color | 0xFFu);
    }
}

// Fills only what the base knows; the caller adds the geometry. It leaves _last_tick alone.
std::shared_ptr<IntermediateActionDiagram> CDiagramBase::NewAction(const bool& is_undoredo, const bool& is_move,
                                                                   const PointOpt& offset_old) const
{
    auto action = std::make_shared<IntermediateActionDiagram>(_id.ioi);
    action->begin_tick = action->end_tick = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    action->op_uid = Util::Path::GetCurrentUID();
    action->pixel_width = _width;
    action->color = StringByColor(_color);
    action->dpt = static_cast<uint32_t>(_kind);
    // offset is the reverse of offset_old, so (3, -2, 0) gives (-3, 2, 0). A NaN offset_old means
    // no move, and offset keeps its default.
    if (!offset_old.IsNan())
        action->offset = PointOpt(-offset_old.x, -offset_old.y, -offset_old.z);
    action->offset_old = offset_old;
    action->is_move = is_move;
    action->is_undoredo = is_undoredo;
    return action;
}

Rect3D InflateByStroke(const Rect3D& rect, const PixelRational& width, const uint32_t& extra)
{
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return Rect3D();
    const float w = pixel_rescale2(width, GetCurrentScaleRatio(0));
    if (w < kMinExtent)
        return Rect3D();
    const Size3D unit = context->GetUnitSize();
    // Half the stroke lies outside the outline. With w = 4, extra = 1 and a unit width of 0.5,
    // each side grows by 0.5 * (2 + 1) = 1.5 axis units.
    const float ux = unit.width * (w / 2 + static_cast<float>(extra));
    const float uy = unit.height * (w / 2 + static_cast<float>(extra));
    Rect3D r = rect;
    r.Normalize();
    r.Inflate(ux, uy);
    return r;
}

float PixelsToAxisWidth(const uint32_t& pixels)
{
    CGraphContext* context = GetCurGraphContext();
    return context ? static_cast<float>(pixels) * context->GetUnitSize().width : 0.0f;
}

// The sum is smallest at the rectangle's centre, so it ranks how central a point is: in a 2 by 2
// square the centre gives about 5.66 and a corner about 6.83.
double CornerDistanceSum(const Point3D& point, const Rect3D& rect)
{
    double sum = 0;
    for (const Point3D& c : {rect.LeftTop(), rect.RightTop(), rect.RightBottom(), rect.LeftBottom()})
        sum += static_cast<double>(std::sqrt(DistanceSq(c, point)));
    return sum;
}

CBoundDiagramBase::CBoundDiagramBase(const wid_t& sid, const IntermediateObjectID& ioi, const int32_t& kind,
                                     CAuthorTips* tips)
    : CDiagramBase(sid, ioi, kind, tips)
{
}

void CBoundDiagramBase::Dump(std::wstring& text)
{
    CElementBase::Dump(text);
    text += Util::Format::FormatW(L"\t\t\t CBoundDiagramBase _last_tick: %lld\n", static_cast<long long>(_last_tick));
}

bool CBoundDiagramBase::GetBoundRect(Rect3D& rect)
{
    rect = InflateByStroke(_rt, _width, 0);
    return !rect.IsEmpty();
}

// Without a context or a usable stroke the old handles stay. Draw calls this only after a view
// change, so code that alters _rt or _width has to call it too.
void CBoundDiagramBase::UpdateHandles()
{
    if (!GetCurGraphContext())
        return;
    const Rect3D r = InflateByStroke(_rt, _width, 0);
    if (r.IsEmpty())
        return;
    _handles = CornerHandleRects(r);
}

bool CBoundDiagramBase::RemoveButton(const Rect3D& bound, Rect3D* frame, Rect3D* button) const
{
    return PlaceCornerIcon(frame, button, AliasImageAxisSize(kRemoveButtonImage), bound, 0) != 0;
}

// Tool 7 can hit only the remove button and tool 1 only the handles; a hit on the body is not
// reported here.
bool CBoundDiagramBase::HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc)
{
    const Rect3D r = InflateByStroke(_rt, _width, 0);
    if (r.IsEmpty() || !GetCurGraphContext())
        return false;
    const float tolerance = PixelsToAxisWidth(2);
    if (op_type == 7) {
        Rect3D button;
        if (RemoveButton(r, nullptr, &button)) {
            button.Inflate(tolerance, tolerance);
            if (IsInRect(point, button))
                return MakeActiveDesc(desc, DHS_REMOVE, point);
        }
        return false;
    }
    if (op_type != 1)
        return false;
    // Overlapping handles: the one whose corners are nearest in sum.
    std::map<double, int32_t> found;
    for (const auto& handle : _handles) {
        Rect3D grown = handle.second;
        grown.Inflate(tolerance, tolerance);
        // The handle's key selects the hit state: 16 gives 16 - 14 + 10 = 12, DHS_RIGHT_BOTTOM.
        // The map sorts by distance sum, so its first entry is the best match.
        if (IsInRect(point, grown))
            found[CornerDistanceSum(point, grown)] = static_cast<int32_t>(handle.first) - 14 + DHS_LEFT_TOP;
    }
    if (found.empty())
        return false;
    return MakeActiveDesc(desc, found.begin()->second, point);
}

// Draws only the selection decorations, not the shape itself. A focus or hover state of -1 means
// none.
void CBoundDiagramBase::Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state)
{
    if (!param.context)
        return;
    Rect3D r = _rt;
    r.Normalize();
    ScaleParam scale;
    param.context->GetScaleParam(scale);
    const Size3D unit = param.context->GetUnitSize();
    // Handles keep their pixel size when the view changes.
    if (std::fabs(scale.scale - _zoom) > 1e-5f || std::fabs(unit.width - _unit_size.width) > 1e-5f ||
        std::fabs(unit.height - _unit_size.height) > 1e-5f) {
        _zoom = scale.scale;
        _unit_size = unit;
        UpdateHandles();
    }
    if (r.AbsWidth() > kMinExtent && r.AbsHeight() > kMinExtent && (focus_state != -1 || hover_state != -1)) {
        DrawFrame(param, focus_state, hover_state);
        DrawRemoveButton(param);
    }
}

void CBoundDiagramBase::DrawFrame(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state)
{
    if (focus_state == -1 && hover_state == -1)
        return;
    Rect3D r = InflateByStroke(_rt, _width, 0);
    if (r.IsEmpty())
        return;
    // The bound is passed as a copy because r is also the output; otherwise writing the frame
    // would change the bound while it is still being read.
    if (param.op_type == 7)
        RemoveButton(Rect3D(r), &r, nullptr);
    const std::vector<Point3D> corners = RectCorners(r);
    const AxisWidthValue width(1.0f, static_cast<uint32_t>(GetCurrentScaleRatio(0)));
    if (param.op_type != 7 || focus_state == -1)
        param.context->DrawLineStrip(1, Point3D(), corners.data(), corners.size(),
                                     SelectionFrameColor(focus_state, hover_state), width, 1);
    else
        param.context->DrawLineDashStrip(1, Point3D(), corners.data(), corners.size(), 0xFF0000FFu, width);
    // Handles appear only for tool 1, the one tool for which HitTest looks at them.
    if (focus_state != -1 && param.op_type == 1) {
        for (const auto& handle : _handles) {
            param.context->DrawImage2(1, handle.first, handle.second, kStretch, nullptr);
            const std::vector<Point3D> outline = RectCorners(handle.second);
            param.context->DrawLineStrip(1, Point3D(), outline.data(), outline.size(), 0x516F9CFFu, width, 0);
        }
    }
}

// Uses the same bound and placement as HitTest, whose target is the button grown by two pixels.
void CBoundDiagramBase::DrawRemoveButton(const ElemDrawParam& param)
{
    if (param.op_type != 7)
        return;
    const Rect3D r = InflateByStroke(_rt, _width, 0);
    Rect3D button;
    if (r.IsEmpty() || !RemoveButton(r, nullptr, &button))
        return;
    param.context->DrawImage2(1, kRemoveButtonImage, button, kStretch, nullptr);
}
