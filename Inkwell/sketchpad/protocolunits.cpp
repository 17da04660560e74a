/*
 * Converts coordinates between board units and protocol units by multiplying or dividing by the
 * size of the drawing context's box. The record and action converters pick a branch by the kind
 * field, cast to the matching type and rewrite its fields in place, so a second call on the same
 * object would scale it twice. Below them, the point, size and path helpers all end in one scalar
 * routine. That routine reads the box anew for each value, so results depend on the context
 * current at the time of the call.
 */
#include "sketchpad/protocolunits.h"

#include "graphics/graphcontext.h"
#include "sketchpad/threadcontext.h"

#include <cmath>

namespace ProtocolUnits {

namespace {

// The protocol box's width and height; false without a drawing context.
bool Box(float& w, float& h)
{
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return false;
    // The absolute differences keep both extents non-negative whichever way the axes run; the flip
    // of y comes only from the negate flag in Scale.
    const Rect3D box = context->GetAxisRect(2);
    w = std::fabs(box.right - box.left);
    h = std::fabs(box.bottom - box.top);
    return true;
}

float Scale(const float& v, const bool& to_world, const bool& horizontal, const bool& negate)
{
    float w = 0, h = 0;
    if (std::isnan(v) || !Box(w, h))
        return FLOAT_NA;
    const float unit = horizontal ? w : h;
    const float sign = negate ? -1.0f : 1.0f;
    return to_world ? sign * v * unit : sign * v / unit;
}

PointOpt Point(const PointOpt& p, const bool& to_world)
{
    if (p.IsNan())
        return PointOpt();
    return PointOpt(Scale(p.x, to_world, true, false), Scale(p.y, to_world, false, true), FLOAT_NA);
}

// Unlike a point's y, the height is not negated: a size is an extent and keeps its sign.
SizeOpt Size(const SizeOpt& s, const bool& to_world)
{
    if (s.IsNan())
        return SizeOpt();
    return SizeOpt(Scale(s.width, to_world, true, false), Scale(s.height, to_world, false, false), FLOAT_NA);
}

// Only the mapped points change; the keys and the number of entries stay as they were.
void Path(IntermediatePath& path, const bool& to_world)
{
    for (auto& entry : path)
        entry.second = Point(entry.second, to_world);
}

// The fields of each record kind, shared by object and action records.
void Convert(IntermediateCursorFields& f, const bool& to_world, const bool& with_size)
{
    Path(f.path, to_world);
    // Received cursor records pass false here and keep their size unscaled; outgoing cursor
    // actions pass true.
    if (with_size && !f.wh.IsNan())
        f.wh = Size(f.wh, to_world);
}

template <typename Fields>
void ConvertBox(Fields& f, const bool& to_world)
{
    if (!f.xy.IsNan())
        f.xy = Point(f.xy, to_world);
    if (!f.wh.IsNan())
        f.wh = Size(f.wh, to_world);
}

// The last flag means something else than in the cursor overload: here it says whether the two
// radii are lengths to be scaled, x by the box width and y by its height.
void Convert(IntermediateDiagramFields& f, const bool& to_world, const bool& radii)
{
    for (auto& p : f.points)
        p = Point(p, to_world);
    if (radii) {
        f.x_raduis = Scale(f.x_raduis, to_world, true, false);
        f.y_raduis = Scale(f.y_raduis, to_world, false, false);
    }
    ConvertBox(f, to_world);
}

} // namespace

float ToWorldX(const float& x) { return Scale(x, true, true, false); }
float ToWorldY(const float& y) { return Scale(y, true, false, true); }
float ToWorldHeight(const float& h) { return Scale(h, true, false, false); }
PointOpt ToWorldPoint(const PointOpt& p) { return Point(p, true); }
SizeOpt ToWorldSize(const SizeOpt& s) { return Size(s, true); }
float ToProtocolX(const float& x) { return Scale(x, false, true, false); }
float ToProtocolY(const float& y) { return Scale(y, false, false, true); }
float ToProtocolHeight(const float& h) { return Scale(h, false, false, false); }
PointOpt ToProtocolPoint(const PointOpt& p) { return Point(p, false); }
SizeOpt ToProtocolSize(const SizeOpt& s) { return Size(s, false); }

void RecordToWorld(IntermediateObjectBase& record)
{
    switch (record.iot) {
    case IT_CURSOR:
        if (auto* r = dynamic_cast<IntermediateObjectCursor*>(&record))
            Convert(*r, true, false);
        break;
    case IT_TEXT:
        if (auto* r = dynamic_cast<IntermediateObjectText*>(&record))
            ConvertBox(*r, true);
        break;
    case IT_LINE:
        if (auto* r = dynamic_cast<IntermediateObjectStroke*>(&record))
            Path(r->path, true);
        // The offset belongs to the base record, so it is converted outside the cast. It has to
        // change together with the path, or the two would be in different units.
        record.offset = Point(record.offset, true);
        break;
    case IT_MARKERPEN:
        if (auto* r = dynamic_cast<IntermediateObjectMarker*>(&record))
            Path(r->path, true);
        record.offset = Point(record.offset, true);
        break;
    case IT_IMAGE:
        if (auto* r = dynamic_cast<IntermediateObjectImage*>(&record))
            ConvertBox(*r, true);
        break;
    case IT_MEDIA:
        if (auto* r = dynamic_cast<IntermediateObjectMoive*>(&record))
            ConvertBox(*r, true);
        break;
    case IT_DIAGRAM:
        if (auto* r = dynamic_cast<IntermediateObjectDiagram*>(&record))
            Convert(*r, true, true);
        break;
    case IT_MAGNIFIER:
        if (auto* r = dynamic_cast<IntermediateObjectMagnifier*>(&record))
            ConvertBox(*r, true);
        break;
    default:
        break;
    }
}

void ActionToProtocol(IntermediateActionBase& action)
{
    switch (action.iat) {
    case IT_CURSOR:
        if (auto* r = dynamic_cast<IntermediateActionCursor*>(&action))
            Convert(*r, false, true);
        break;
    case IT_TEXT:
        if (auto* r = dynamic_cast<IntermediateActionText*>(&action))
            ConvertBox(*r, false);
        break;
    case IT_IMAGE:
        if (auto* r = dynamic_cast<IntermediateActionImage*>(&action))
            ConvertBox(*r, false);
        break;
    case IT_MEDIA:
        if (auto* r = dynamic_cast<IntermediateActionMoive*>(&action))
            ConvertBox(*r, false);
        break;
    case IT_LINE:
        action.offset = Point(action.offset, false);
        if (auto* r = dynamic_cast<IntermediateActionStroke*>(&action))
            Path(r->path, false);
        break;
    case IT_MARKERPEN:
        action.offset = Point(action.offset, false);
        if (auto* r = dynamic_cast<IntermediateActionMarker*>(&action))
            Path(r->path, false);
        break;
    case IT_ERASER:
        action.offset = Point(action.offset, false);
        if (auto* r = dynamic_cast<IntermediateActionEraser*>(&action))
            Path(r->path, false);
        break;
    case IT_DIAGRAM:
        // Radii are scaled only for dpt 5 and 6; with any other value they leave as they are,
        // while points, position and size are still converted. Received diagrams have their radii
        // scaled whatever their dpt.
        if (auto* r = dynamic_cast<IntermediateActionDiagram*>(&action))
            Convert(*r, false, r->dpt == 5 || r->dpt == 6);
        break;
    default:
        break;
    }
}

} // namespace ProtocolUnits
