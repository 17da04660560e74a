/*
 * Turns records, pointer drags and moves into changes of one bounding rectangle, and derives the
 * outline, the hit area and the outgoing record from it. CBoundShape runs the common sequence:
 * change _rt, let the shape follow through its hooks, refresh the handles and, where the change
 * calls for it, build a record. _rt may be inverted while one corner is dragged past another, so
 * drawing, hit tests and records work on a normalised copy, and KillFocus tidies the stored one.
 * The triangle alone has vertices to keep in step with _rt.
 */
#include "model/boundshapes.h"

#include "graphics/geometryfuncs.h"
#include "graphics/graphcontext.h"
#include "model/authortips.h"

#include <Common/log.h>
#include <Common/wformat.h>

#include <Qt>

#include <algorithm>
#include <cmath>

namespace {

// Below this a width or height counts as none, and two triangle vertices count as level.
constexpr float kMinExtent = 1e-5f;
// Reach of the pick band on either side of a round outline, multiplied by the context's unit size.
constexpr float kPickPixels = 15.0f;

Rect3D Normalized(const Rect3D& r)
{
    Rect3D n = r;
    n.Normalize();
    return n;
}

// Both sides must be tiny: a flat shape of 100 by 0 still has a size and is drawn.
bool HasNoSize(const Rect3D& r)
{
    const Rect3D n = Normalized(r);
    return n.AbsWidth() < kMinExtent && n.AbsHeight() < kMinExtent;
}

Point3D Centre(const Rect3D& r) { return Point3D((r.left + r.right) / 2, (r.top + r.bottom) / 2, 0.0f); }

// The square of side min(w, h) centred in a normalised rectangle.
Rect3D CentredSquare(const Rect3D& r)
{
    const float s = std::min(r.AbsWidth(), r.AbsHeight());
    Rect3D q;
    q.MakeByOrigin(Centre(r), Size3D(s, s, 0.0f));
    return q;
}

} // namespace

CBoundShape::CBoundShape(const wid_t& sid, const IntermediateObjectID& ioi, const int32_t& kind, CAuthorTips* tips)
    : CBoundDiagramBase(sid, ioi, kind, tips)
{
}

void CBoundShape::Dump(std::wstring& text)
{
    CBoundDiagramBase::Dump(text);
    text += Util::Format::FormatW(L"\t\t\t %s _last_tick: %lld\n", ClassName(), static_cast<long long>(_last_tick));
}

void CBoundShape::SetAttr(const IntermediateObjectDiagram& record, const int32_t& eot)
{
    _refresh_seq = GetCurRefreshSeq();
    if (!AcceptTick(record.end_tick))
        return;
    bool changed = false;
    if (!record.xy.IsNan()) {
        // xy moves the whole rectangle, then wh resizes it from the new left top: (10, 10, 50, 30)
        // with xy (20, 15) becomes (20, 15, 60, 35), and wh 100 by 50 makes it (20, 15, 120, 65).
        // The move comes first because normalising a negative size changes left and top. A part
        // that is NaN or not available leaves _rt as it is.
        const float dx = record.xy.x - _rt.left, dy = record.xy.y - _rt.top;
        _rt.Offset(dx, dy);
        if (_kind == DPT_RECTANGLE)
            Util::Log::Debug(L"CRectangleDiagram::SetAttr", L"offset(%f, %f)", static_cast<double>(dx),
                             static_cast<double>(dy));
        changed = true;
    }
    if (!IsFloatNA(record.wh.width) && !IsFloatNA(record.wh.height)) {
        _rt.right = _rt.left + record.wh.width;
        _rt.bottom = _rt.top + record.wh.height;
        _rt.Normalize();
        changed = true;
    }
    const std::wstring tag = std::wstring(ClassName()) + L"::SetAttr";
    Util::Log::Info(tag.c_str(), L"_rt(%.4f, %.4f, %.4f, %.4f)", static_cast<double>(_rt.left),
                    static_cast<double>(_rt.top), static_cast<double>(_rt.right), static_cast<double>(_rt.bottom));
    TakeStyle(record);
    // Runs once _rt has its new place and size, because the triangle fits its vertices into it
    // here.
    OnRecord(record);
    if (changed) {
        if (eot == 2) {
            if (ISketchpadHostWnd* wnd = GetCurHostWnd())
                wnd->ShowAuthorTip(_rt.LeftTop(), _id.ioi);
        }
        if (_tips)
            _tips->UpdateTip(_id, record.op_uid, _rt, 2);
    }
    UpdateHandles();
}

void CBoundShape::MoveEndpoint(const PointOpt& point, const int32_t&)
{
    _rt.right = point.x;
    _rt.bottom = point.y;
}

void CBoundShape::UpdateEndpoint(const int64_t& tick, const uint32_t& op_uid, const PointOpt& point,
                                 const int32_t& final)
{
    // A step older than the last one is dropped; one with the same tick still counts.
    if (_last_tick > tick)
        return;
    _last_tick = tick;
    MoveEndpoint(point, final);
    // The tip gets a normalised copy, since _rt may be inverted while the shape is drawn towards
    // the left or the top.
    if (_tips)
        _tips->UpdateTip(_id, op_uid, Normalized(_rt), 2);
    UpdateHandles();
    BuildAction(false, false, PointOpt());
}

void CBoundShape::Offset(const uint32_t&, const int64_t& tick, const Point3D& offset, const int32_t&,
                         const int32_t& eot)
{
    if (!AcceptTick(tick))
        return;
    _rt.Offset(offset.x, offset.y);
    OnMoved(offset.x, offset.y);
    UpdateHandles();
    if (_kind == DPT_RECTANGLE)
        Util::Log::Info(L"CRectangleDiagram::Offset", L"offset(%f, %f)", static_cast<double>(offset.x),
                        static_cast<double>(offset.y));
    // Only the closing values of eot produce a record: 1 for a plain move, 3 for one marked as
    // undo or redo. Steps in between just move the shape.
    if (eot == 1 || eot == 3)
        BuildAction(eot == 3, true, PointOpt(offset));
}

// A corner drag puts two edges at the pointer, while a body drag shifts everything by delta. Edges
// that cross are not swapped here, so the next step with the same state goes on dragging the same
// corner. An unknown state changes nothing and returns false.
bool CBoundShape::MouseMove_Focus(const int32_t&, const Point3D& point, const int32_t& state, const Size3D& delta)
{
    if (DragNeedsSize()) {
        const Rect3D n = Normalized(_rt);
        if (n.AbsWidth() < kMinExtent && n.AbsHeight() < kMinExtent)
            return false;
    }
    switch (state) {
    case DHS_LEFT_TOP:
        _rt.left = point.x;
        _rt.top = point.y;
        break;
    case DHS_RIGHT_TOP:
        _rt.right = point.x;
        _rt.top = point.y;
        break;
    case DHS_RIGHT_BOTTOM:
        _rt.right = point.x;
        _rt.bottom = point.y;
        break;
    case DHS_LEFT_BOTTOM:
        _rt.left = point.x;
        _rt.bottom = point.y;
        break;
    case DHS_BODY:
        _rt.Offset(delta.width, delta.height);
        // The vertices must move along before OnReshaped fits them. If a triangle with its apex at
        // 0 in a rectangle from 0 to 10 moved by -8 without them, the apex would lie 8 from the
        // new top and 2 from the new bottom, and the triangle would turn over.
        OnMoved(delta.width, delta.height);
        if (_kind == DPT_RECTANGLE)
            Util::Log::Info(L"CRectangleDiagram::MouseMove_Focus", L"offset(%f, %f)", static_cast<double>(delta.width),
                            static_cast<double>(delta.height));
        break;
    default:
        return false;
    }
    OnReshaped();
    UpdateHandles();
    // The negated delta is the offset that takes this step back.
    BuildAction(false, true, PointOpt(-delta.width, -delta.height, -delta.depth));
    return true;
}

void CBoundShape::Tidy()
{
    // Re-centred on itself with its absolute size, which normalises it.
    const Rect3D n = Normalized(_rt);
    _rt.MakeByOrigin(Centre(n), Size3D(n.AbsWidth(), n.AbsHeight(), 0.0f));
}

void CBoundShape::KillFocus()
{
    // The handles are refreshed after the tidying, since it may swap or shift the corners they sit
    // on.
    Tidy();
    UpdateHandles();
}

void CBoundShape::SetCursor(const uint32_t& op_type, const int32_t& state)
{
    if (op_type != 1)
        return;
    switch (state) {
    // Opposite corners share a cursor because they resize along the same diagonal.
    case DHS_LEFT_TOP:
    case DHS_RIGHT_BOTTOM: SetHostCursor(Qt::SizeFDiagCursor); break;
    case DHS_RIGHT_TOP:
    case DHS_LEFT_BOTTOM: SetHostCursor(Qt::SizeBDiagCursor); break;
    case DHS_BODY: SetHostCursor(Qt::PointingHandCursor); break;
    default: break;
    }
}

void CBoundShape::MouseWheel(const float&) {}

// Tests the outline piece by piece, so a point counts when it is near an edge, not because it is
// inside. Without outline points the loop does not run and nothing is hit, which is why the round
// shapes have their own version.
bool CBoundShape::HitOutline(const Point3D& point, const Rect3D& r, const float& unit)
{
    const float w = pixel_rescale2(_width, GetCurrentScaleRatio(0));
    const std::vector<Point3D> outline = OutlinePoints(r);
    for (size_t i = 1; i < outline.size(); ++i) {
        if (IsNearSegment(point, outline[i - 1], outline[i], Size3D(unit, unit, 0.0f), w))
            return true;
    }
    return false;
}

// The base class is asked first; the outline is tried only when it finds nothing, and then counts
// as a grip on the body.
bool CBoundShape::HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc)
{
    if (CBoundDiagramBase::HitTest(op_type, point, desc))
        return true;
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return false;
    if (!HitOutline(point, Normalized(_rt), context->GetUnitSize().width))
        return false;
    return MakeActiveDesc(desc, DHS_BODY, point);
}

void CBoundShape::DrawOutline(CGraphContext* context, const Rect3D& r)
{
    const std::vector<Point3D> outline = OutlinePoints(r);
    context->DrawLineStrip(1, Point3D(), outline.data(), outline.size(), _color, AxisWidthValue(static_cast<float>(_width.pixel), _width.ps), 0);
}

void CBoundShape::Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state)
{
    if (!param.context || HasNoSize(_rt))
        return;
    DrawOutline(param.context, Normalized(_rt));
    CBoundDiagramBase::Draw(param, focus_state, hover_state);
}

void CBoundShape::BuildAction(const bool& is_undoredo, const bool& is_move, const PointOpt& offset_old)
{
    // A working copy, because FillRecord may change it, and xy and wh must be read after that. For
    // a circle in (0, 0, 100, 60), r becomes (20, 0, 80, 60), so the record carries xy (20, 0) and
    // wh 60 by 60 while _rt stays as it was.
    Rect3D r = Normalized(_rt);
    auto action = NewAction(is_undoredo, is_move, offset_old);
    FillRecord(*action, r);
    action->xy = PointOpt(r.left, r.top, 0.0f);
    action->wh = SizeOpt(r.AbsWidth(), r.AbsHeight(), 0.0f);
    CacheAction(action, true);
}

// Rectangle
std::vector<Point3D> CRectangleDiagram::OutlinePoints(const Rect3D& r) const
{
    // The first corner is repeated to close the strip; the record's four points do without it.
    return {r.LeftTop(), r.RightTop(), r.RightBottom(), r.LeftBottom(), r.LeftTop()};
}

void CRectangleDiagram::FillRecord(IntermediateActionDiagram& action, Rect3D& r) const
{
    action.points = {r.LeftTop(), r.RightTop(), r.RightBottom(), r.LeftBottom()};
}

// Rhombus
std::vector<Point3D> CRhombusDiagram::OutlinePoints(const Rect3D& r) const
{
    const Point3D c = Centre(r);
    const Point3D top(c.x, r.top, 0.0f);
    return {top, Point3D(r.right, c.y, 0.0f), Point3D(c.x, r.bottom, 0.0f), Point3D(r.left, c.y, 0.0f), top};
}

void CRhombusDiagram::FillRecord(IntermediateActionDiagram& action, Rect3D& r) const
{
    std::vector<Point3D> outline = OutlinePoints(r);
    // Drops the repeated top corner, which only closes the drawn line.
    outline.pop_back();
    action.points.assign(outline.begin(), outline.end());
}

// Circle
bool CCircleDiagram::HitOutline(const Point3D& point, const Rect3D& r, const float& unit)
{
    const float radius = std::min(r.AbsWidth(), r.AbsHeight()) / 2;
    const float d2 = DistanceSq(Centre(r), point);
    // Comparing squares saves a root. With unit 1, a radius of 40 gives a band from 25 to 55. A
    // radius of 10 gives an inner limit of -5, whose square would shut out the centre, so the
    // inner test is skipped and every point up to 25 from the centre counts.
    const float inner = radius - kPickPixels * unit, outer = radius + kPickPixels * unit;
    return (inner <= 0 || inner * inner <= d2) && d2 <= outer * outer;
}

void CCircleDiagram::DrawOutline(CGraphContext* context, const Rect3D& r)
{
    // The circle is inscribed, so while a drag leaves the rectangle at 100 by 60 it shows with
    // radius 30.
    const float radius = std::min(r.AbsWidth(), r.AbsHeight()) / 2;
    context->DrawEllipse(1, Point3D(), Centre(r), radius, radius, _color,
                         AxisWidthValue(static_cast<float>(_width.pixel), _width.ps));
}

void CCircleDiagram::FillRecord(IntermediateActionDiagram& action, Rect3D& r) const
{
    // Changes the caller's rectangle too, so that the position, size and radius in the record
    // agree.
    r = CentredSquare(r);
    action.points = {PointOpt(Centre(r))};
    action.x_raduis = action.y_raduis = r.AbsWidth() / 2;
}

void CCircleDiagram::MoveEndpoint(const PointOpt& point, const int32_t& final)
{
    CBoundShape::MoveEndpoint(point, final);
    // Until the final step the rectangle follows the pointer freely. Squaring moves left and top,
    // the corner where the drawing began, so doing it on each step would make that corner drift.
    if (!final)
        return;
    // Squared inside itself; an inverted rectangle stays inverted.
    const float w = std::fabs(_rt.right - _rt.left), h = std::fabs(_rt.bottom - _rt.top);
    const float s = std::min(w, h);
    // For 100 by 60, mx is 20 and my is 0: left 0 and right 100 become 20 and 80, and an inverted
    // 100 and 0 become 80 and 20.
    const float mx = (w - s) / 2, my = (h - s) / 2;
    if (_rt.right >= _rt.left) {
        _rt.left += mx;
        _rt.right -= mx;
    } else {
        _rt.left -= mx;
        _rt.right += mx;
    }
    if (_rt.bottom >= _rt.top) {
        _rt.top += my;
        _rt.bottom -= my;
    } else {
        _rt.top -= my;
        _rt.bottom += my;
    }
}

void CCircleDiagram::Tidy()
{
    if (HasNoSize(_rt))
        return;
    _rt = CentredSquare(Normalized(_rt));
}

// Ellipse
bool CEllipseDiagram::HitOutline(const Point3D& point, const Rect3D& r, const float& unit)
{
    const float a = r.AbsWidth() / 2, b = r.AbsHeight() / 2;
    const Point3D c = Centre(r);
    Point3D f1 = c, f2 = c;
    if (a > b) {
        const float f = std::sqrt(a * a - b * b);
        f1.x -= f;
        f2.x += f;
    } else {
        // The foci lie on the longer axis; with a equal to b both stay at the centre.
        const float f = std::sqrt(b * b - a * a);
        f1.y -= f;
        f2.y += f;
    }
    // On an ellipse the distances to the foci add up to twice the longer half axis. For a 50 and b
    // 30 the foci lie 40 from the centre and the sum is 100. With unit 1 it may differ by less
    // than 30, which reaches almost 15 beyond the ends of the long axis and about 21 beyond those
    // of the short one.
    const float sum = std::sqrt(DistanceSq(f1, point)) + std::sqrt(DistanceSq(f2, point));
    return std::fabs(sum - 2 * std::max(a, b)) < 2 * kPickPixels * unit;
}

void CEllipseDiagram::DrawOutline(CGraphContext* context, const Rect3D& r)
{
    context->DrawEllipse(1, Point3D(), Centre(r), r.AbsWidth() / 2, r.AbsHeight() / 2, _color,
                         AxisWidthValue(static_cast<float>(_width.pixel), _width.ps));
}

void CEllipseDiagram::FillRecord(IntermediateActionDiagram& action, Rect3D& r) const
{
    action.points = {PointOpt(Centre(r))};
    action.x_raduis = r.AbsWidth() / 2;
    action.y_raduis = r.AbsHeight() / 2;
}

// Triangle
int32_t FindApexIndex(const std::vector<Point3D>& vertices)
{
    if (vertices.size() < 3)
        return -1;
    for (int32_t i = 0; i < 3; ++i) {
        // Edge i joins vertex i to the next, so the vertex left over is i + 2. Heights 0, 10, 10
        // match at edge 1 and give apex 0; three level points match at once and give 2.
        if (std::fabs(vertices[i].y - vertices[(i + 1) % 3].y) < kMinExtent)
            return (i + 2) % 3;
    }
    return -1;
}

// Rebuilds the triangle inside r with its apex centred and a level base, and uses the old vertices
// only to decide which way it points.
void CTriangleDiagram::FitVertices(const Rect3D& r)
{
    const float cx = (r.left + r.right) / 2;
    int32_t apex = FindApexIndex(_vertices);
    if (apex < 0) {
        // Without a level edge there is no direction to keep, so a triangle with its apex on r.top
        // is put in. Its last two points share r.bottom, so the second search finds an apex.
        _vertices = {Point3D(cx, r.top, 0.0f), Point3D(r.right, r.bottom, 0.0f), Point3D(r.left, r.bottom, 0.0f)};
        apex = FindApexIndex(_vertices);
    }
    const Point3D v = _vertices[static_cast<size_t>(apex)];
    const float d_top = std::fabs(r.top - v.y), d_bottom = std::fabs(r.bottom - v.y);
    // The apex lands on the middle of the edge nearest its old place.
    if (d_bottom > d_top) {
        _vertices[0] = Point3D(cx, r.top, 0.0f);
        _vertices[1] = Point3D(r.right, r.bottom, 0.0f);
        _vertices[2] = Point3D(r.left, r.bottom, 0.0f);
    } else {
        // A tie ends here as well, as when all three vertices lie halfway between top and bottom.
        _vertices[0] = Point3D(r.left, r.top, 0.0f);
        _vertices[1] = Point3D(r.right, r.top, 0.0f);
        _vertices[2] = Point3D(cx, r.bottom, 0.0f);
    }
}

std::vector<Point3D> CTriangleDiagram::OutlinePoints(const Rect3D&) const
{
    std::vector<Point3D> outline = _vertices;
    if (!outline.empty())
        outline.push_back(outline.front());
    return outline;
}

void CTriangleDiagram::FillRecord(IntermediateActionDiagram& action, Rect3D&) const
{
    action.points.assign(_vertices.begin(), _vertices.end());
}

void CTriangleDiagram::OnRecord(const IntermediateObjectDiagram& record)
{
    _vertices.clear();
    for (const PointOpt& p : record.points) {
        if (!p.IsNan())
            _vertices.emplace_back(p.x, p.y, 0.0f);
    }
    if (_vertices.empty())
        _vertices.push_back(Centre(_rt));
    // FitVertices needs three vertices to find a direction, so a short record is filled up with
    // copies of its first point.
    while (_vertices.size() < 3)
        _vertices.push_back(_vertices.front());
    // Taken before FitVertices overwrites the vertices; later endpoint steps span the rectangle
    // from this point.
    _start = _vertices.front();
    FitVertices(_rt);
}

void CTriangleDiagram::MoveEndpoint(const PointOpt& point, const int32_t&)
{
    // With all vertices at the start (10, 10), a drag to (50, 40) puts the apex at (30, 10) on the
    // top edge. Going on to (50, -20) gives the rectangle (10, -20, 50, 10); the old apex is now
    // on its bottom edge, so the triangle turns over and still has its apex at (30, 10).
    _rt = Rect3D(std::min(_start.x, point.x), std::min(_start.y, point.y), std::max(_start.x, point.x),
                 std::max(_start.y, point.y));
    FitVertices(_rt);
}

void CTriangleDiagram::OnMoved(const float& dx, const float& dy)
{
    for (Point3D& v : _vertices) {
        v.x += dx;
        v.y += dy;
    }
}

// A corner drag may have left _rt inverted, so the vertices are fitted to a normalised copy, as
// used for the record.
void CTriangleDiagram::OnReshaped() { FitVertices(Normalized(_rt)); }

// Normalising keeps the covered area, so the fitted vertices need no change.
void CTriangleDiagram::Tidy() { _rt.Normalize(); }

std::shared_ptr<CBoundShape> MakeBoundShape(const int32_t& kind, const wid_t& sid, const IntermediateObjectID& ioi,
                                            CAuthorTips* tips)
{
    // Each class hands its own kind to the base, so the argument only picks the class.
    switch (kind) {
    case DPT_RECTANGLE: return std::make_shared<CRectangleDiagram>(sid, ioi, tips);
    case DPT_TRIANGLE: return std::make_shared<CTriangleDiagram>(sid, ioi, tips);
    case DPT_CIRCLE: return std::make_shared<CCircleDiagram>(sid, ioi, tips);
    case DPT_ELLIPSE: return std::make_shared<CEllipseDiagram>(sid, ioi, tips);
    case DPT_RHOMBUS: return std::make_shared<CRhombusDiagram>(sid, ioi, tips);
    default: return nullptr;
    }
}
