/*
 * Keeps a straight shape's two end points and turns them into a bounding box, hit areas, drawing
 * and action records. Records and moves from other participants enter through tick-checked calls;
 * pointer drags change the points directly. Either way the box is recomputed from the points
 * straight afterwards, because author tips, the frame, the remove button and the outgoing record
 * read it. Hit testing and drawing build the handle squares and the button from the same helpers,
 * so what is seen and what can be grabbed stay in step. The arrow shape adds a filled head and
 * leaves the rest to the base.
 */
#include "model/linediagram.h"

#include "graphics/geometryfuncs.h"
#include "graphics/graphcontext.h"
#include "model/authortips.h"

#include <Common/log.h>
#include <Common/wformat.h>

#include <Qt>

#include <cmath>

namespace {

// Extents below this, in board units, count as zero: HitTest then ignores the shape, and
// HandleSquares avoids dividing by a vanishing length or dx.
constexpr float kMinExtent = 1e-5f;
constexpr float kPickPixels = 15.0f;
constexpr uint32_t kRemoveButtonImage = 10;
constexpr uint32_t kHandleImage = 14;
constexpr uint32_t kStretch = 3;

// The stored width brought to the current scale ratio. Pick distance, handle gap and arrowhead
// size all build on it, so they follow the stroke.
float StrokePixels(const PixelRational& width) { return pixel_rescale2(width, GetCurrentScaleRatio(0)); }

} // namespace

CLineDiagramBase::CLineDiagramBase(const wid_t& sid, const IntermediateObjectID& ioi, const int32_t& kind,
                                   CAuthorTips* tips)
    : CDiagramBase(sid, ioi, kind, tips)
{
}

void CLineDiagramBase::Dump(std::wstring& text)
{
    CElementBase::Dump(text);
    text += Util::Format::FormatW(L"\t\t\t CLineDiagramBase _last_tick: %lld\n", static_cast<long long>(_last_tick));
}

// Must run after every change of _start or _end. A lone start gives a box of no size at that
// point; with both set, Normalize orders the sides, so a line drawn up or leftwards still gets a
// proper box.
void CLineDiagramBase::UpdateRect()
{
    if (_start.IsNan()) {
        _rt.Reset();
    } else if (_end.IsNan()) {
        _rt = Rect3D(_start.x, _start.y, _start.x, _start.y);
    } else {
        _rt = Rect3D(_start.x, _start.y, _end.x, _end.y);
        _rt.Normalize();
    }
}

void CLineDiagramBase::SetAttr(const IntermediateObjectDiagram& record, const int32_t& eot)
{
    // Stamped before the tick check, so a record rejected as too old still marks the element with
    // this refresh.
    _refresh_seq = GetCurRefreshSeq();
    if (!AcceptTick(record.end_tick))
        return;
    Util::Log::Info(L"CLineDiagramBase::SetAttr", L"_rt(%.4f, %.4f, %.4f, %.4f)", static_cast<double>(_rt.left),
                    static_cast<double>(_rt.top), static_cast<double>(_rt.right), static_cast<double>(_rt.bottom));
    TakeStyle(record);
    // Only the first two points count. A missing one becomes an empty PointOpt, so a shorter
    // record clears the end point it lacks instead of keeping the old one.
    _start = record.points.size() >= 1 ? record.points[0] : PointOpt();
    _end = record.points.size() >= 2 ? record.points[1] : PointOpt();
    UpdateRect();
    if (eot == 2) {
        if (ISketchpadHostWnd* wnd = GetCurHostWnd())
            wnd->ShowAuthorTip(_rt.LeftTop(), _id.ioi);
    }
    if (_tips)
        _tips->UpdateTip(_id, record.op_uid, _rt, 2);
}

void CLineDiagramBase::UpdateEndpoint(const int64_t& tick, const uint32_t& op_uid, const PointOpt& point,
                                      const int32_t&)
{
    // Without a start there is nothing to stretch. Only a strictly older tick is dropped; an equal
    // one still applies, so several updates within one tick all take effect.
    if (_start.IsNan() || tick < _last_tick)
        return;
    _last_tick = tick;
    _end = point;
    UpdateRect();
    if (_tips)
        _tips->UpdateTip(_id, op_uid, _rt, 2);
    BuildAction(false, false, PointOpt());
}

void CLineDiagramBase::Offset(const uint32_t&, const int64_t& tick, const Point3D& offset, const int32_t&,
                              const int32_t& eot)
{
    if (!AcceptTick(tick))
        return;
    for (PointOpt* p : {&_start, &_end}) {
        p->x += offset.x;
        p->y += offset.y;
    }
    UpdateRect();
    // Local input (1) and undo or redo (3) produce an action record, the latter flagged as such.
    // An applied move (2) only shows its author, so it isn't recorded again.
    if (eot == 1 || eot == 3) {
        BuildAction(eot == 3, true, PointOpt(offset));
    } else if (eot == 2) {
        if (ISketchpadHostWnd* wnd = GetCurHostWnd())
            wnd->ShowAuthorTip(_start, _id.ioi);
    }
}

// Handles jump to the pointer's position, while a body drag adds the step since the last call to
// both points and so keeps length and direction. Other states return before the box is touched or
// an action is built.
bool CLineDiagramBase::MouseMove_Focus(const int32_t&, const Point3D& point, const int32_t& state, const Size3D& delta)
{
    if (!HasBothPoints())
        return false;
    switch (state) {
    case LHS_START:
        _start = PointOpt(point);
        break;
    case LHS_END:
        _end = PointOpt(point);
        break;
    case DHS_BODY:
        for (PointOpt* p : {&_start, &_end}) {
            p->x += delta.width;
            p->y += delta.height;
        }
        break;
    default:
        return false;
    }
    UpdateRect();
    // The step is recorded negated: after a body drag by (3, -2) the record carries (-3, 2), the
    // offset that leads back.
    BuildAction(false, true, PointOpt(-delta.width, -delta.height, -delta.depth));
    return true;
}

void CLineDiagramBase::SetCursor(const uint32_t& op_type, const int32_t& state)
{
    if (op_type != 1)
        return;
    if (state == LHS_START || state == LHS_END)
        SetHostCursor(Qt::SizeAllCursor);
    else if (state == DHS_BODY)
        SetHostCursor(Qt::PointingHandCursor);
}

bool CLineDiagramBase::HandleSquares(std::vector<Point3D>& start, std::vector<Point3D>& end) const
{
    CGraphContext* context = GetCurGraphContext();
    if (!HasBothPoints() || !context)
        return false;
    const float unit = context->GetUnitSize().width;
    const float dx = _end.x - _start.x, dy = _end.y - _start.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    const float side = 10 * unit;
    // From the line's end to the square's centre: half the square plus half the stroke. A stroke
    // of 4 pixels gives 5 + 2 = 7, so the square spans 2 to 12 pixels beyond the end.
    const float d = side / 2 + unit * StrokePixels(_width) / 2;
    // Centres on the line's extension, just outside each end.
    Point3D cs(_start.x, _start.y, 0.0f), ce(_end.x, _end.y, 0.0f);
    if (len >= kMinExtent) {
        cs.x -= dx * d / len;
        cs.y -= dy * d / len;
        ce.x += dx * d / len;
        ce.y += dy * d / len;
    }
    // Turns the squares to lie along the line. The quarter turn doesn't alter a square's outline,
    // and it is the right answer by itself for a vertical line, where dy / dx can't be taken. A 45
    // degree line gives 90 - 45 = 45.
    double angle = _end.y > _start.y ? M_PI / 2 : -M_PI / 2;
    if (std::fabs(dx) > kMinExtent)
        angle -= std::atan(static_cast<double>(dy) / static_cast<double>(dx));
    const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    const float h = side / 2;
    const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    auto square = [&](const Point3D& centre) {
        std::vector<Point3D> out;
        for (const auto& k : corners)
            out.emplace_back(centre.x + k[0] * c + k[1] * s, centre.y + k[1] * c - k[0] * s, 0.0f);
        return out;
    };
    start = square(cs);
    end = square(ce);
    return true;
}

bool CLineDiagramBase::HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc)
{
    // Both extents must vanish to give up, so a level or upright line, with one extent of zero,
    // can still be hit.
    if (_rt.AbsWidth() < kMinExtent && _rt.AbsHeight() < kMinExtent)
        return false;
    const float tolerance = PixelsToAxisWidth(2);
    Rect3D r = _rt;
    r.Normalize();
    if (op_type == 7) {
        Rect3D button;
        if (PlaceCornerIcon(nullptr, &button, AliasImageAxisSize(kRemoveButtonImage), r, 0)) {
            button.Inflate(tolerance, tolerance);
            if (IsInRect(point, button))
                return MakeActiveDesc(desc, DHS_REMOVE, point);
        }
    }
    std::vector<Point3D> start, end;
    // Handles go before the body because the squares lie wholly within the body's reach; tested
    // later, they would never be found. The arrow's end square answers here too, although it isn't
    // drawn.
    if (HandleSquares(start, end)) {
        if (IsInQuad(point, start))
            return MakeActiveDesc(desc, LHS_START, point);
        if (IsInQuad(point, end))
            return MakeActiveDesc(desc, LHS_END, point);
    }
    CGraphContext* context = GetCurGraphContext();
    if (!HasBothPoints() || !context)
        return false;
    // Reach on each side of the centre line: a stroke of 4 pixels is hit within 15 + 2 = 17
    // pixels. Comparing squares saves the root.
    const double t = context->GetUnitSize().width * (kPickPixels + StrokePixels(_width) / 2);
    if (SegmentDistanceSq(point, _start, _end) < t * t)
        return MakeActiveDesc(desc, DHS_BODY, point);
    return false;
}

void CLineDiagramBase::Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state)
{
    if (!param.context || !HasBothPoints())
        return;
    param.context->DrawLine(1, Point3D(), _start, _end, _color,
                            AxisWidthValue(static_cast<float>(_width.pixel), _width.ps));
    if (focus_state != -1 || hover_state != -1) {
        DrawFrame(param, focus_state, hover_state);
        DrawHandles(param, focus_state);
        DrawRemoveButton(param, focus_state, hover_state);
    }
}

void CLineDiagramBase::DrawFrame(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state)
{
    Rect3D r = _rt;
    r.Normalize();
    if (param.op_type == 7) {
        // r is passed by address as well as being the source box, hence the copy for the source.
        PlaceCornerIcon(&r, nullptr, AliasImageAxisSize(kRemoveButtonImage), Rect3D(r), 0);
    } else {
        const Size3D handle = AliasImageAxisSize(kHandleImage);
        r.Inflate(handle.width / 2, handle.height / 2);
    }
    const std::vector<Point3D> corners = RectCorners(r);
    const AxisWidthValue width(1.0f, static_cast<uint32_t>(GetCurrentScaleRatio(0)));
    if (param.op_type == 7 && focus_state != -1)
        param.context->DrawLineDashStrip(1, Point3D(), corners.data(), corners.size(), 0xFF0000FFu, width);
    else
        param.context->DrawLineStrip(1, Point3D(), corners.data(), corners.size(),
                                     SelectionFrameColor(focus_state, hover_state), width, 1);
}

void CLineDiagramBase::DrawHandles(const ElemDrawParam& param, const int32_t& focus_state)
{
    std::vector<Point3D> start, end;
    if (focus_state == -1 || !HandleSquares(start, end))
        return;
    const AxisWidthValue width(1.0f, 0);
    // Repeating the first corner closes the outline: four corners become five points.
    start.push_back(start.front());
    param.context->DrawLineStrip(1, Point3D(), start.data(), start.size(), 0x516F9CFFu, width, 0);
    if (ShowsEndHandle()) {
        end.push_back(end.front());
        param.context->DrawLineStrip(1, Point3D(), end.data(), end.size(), 0x516F9CFFu, width, 0);
    }
}

void CLineDiagramBase::DrawRemoveButton(const ElemDrawParam& param, const int32_t& focus_state,
                                        const int32_t& hover_state)
{
    if (param.op_type != 7 || (focus_state == -1 && hover_state == -1))
        return;
    Rect3D r = _rt;
    r.Normalize();
    Rect3D button;
    // Placed with the same arguments as in HitTest, which accepts a further 2 pixels around it.
    // Change both together.
    if (PlaceCornerIcon(nullptr, &button, AliasImageAxisSize(kRemoveButtonImage), r, 0))
        param.context->DrawImage2(1, kRemoveButtonImage, button, kStretch, nullptr);
}

void CLineDiagramBase::BuildAction(const bool& is_undoredo, const bool& is_move, const PointOpt& offset_old)
{
    Rect3D r = _rt;
    r.Normalize();
    auto action = NewAction(is_undoredo, is_move, offset_old);
    // Corner and size lose the direction; only the points keep it. From (5, 8) to (2, 4) gives
    // corner (2, 4), size 3 by 4, and the points in their own order. Merging replaces the whole
    // point list, so both go into each record.
    action->xy = PointOpt(r.left, r.top, 0.0f);
    if (HasBothPoints()) {
        action->wh = SizeOpt(std::fabs(_end.x - _start.x), std::fabs(_end.y - _start.y), 0.0f);
        action->points = {_start, _end};
    }
    CacheAction(action, true);
}

bool CArrowLineDiagram::ArrowHead(std::vector<Point3D>& points) const
{
    CGraphContext* context = GetCurGraphContext();
    if (!HasBothPoints() || !context)
        return false;
    const double dx = _end.x - _start.x, dy = _end.y - _start.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    // A line without length has no direction to aim the head.
    if (len < 1e-12)
        return false;
    const double ux = dx / len, uy = dy / len;
    // The head is an equilateral triangle around a centre s / 2 past the end, with corners 1.5 s
    // from it. For a stroke of 1.5 pixels s is 4: the tip lies 8 pixels past the end and the back
    // edge 1 pixel before it, so no gap opens.
    const double s = context->GetUnitSize().width * (2.5 + StrokePixels(_width)) * 1.0;
    const double tx = _end.x + ux * s / 2, ty = _end.y + uy * s / 2;
    const double bx = tx + ux * 1.5 * s, by = ty + uy * 1.5 * s;
    auto turn = [&](double degrees) {
        const double a = degrees * M_PI / 180.0, ex = bx - tx, ey = by - ty;
        return Point3D(static_cast<float>(tx + ex * std::cos(a) + ey * std::sin(a)),
                       static_cast<float>(ty + ey * std::cos(a) - ex * std::sin(a)), 0.0f);
    };
    const Point3D p1 = turn(240), p2 = turn(120);
    const Point3D tip(static_cast<float>(bx), static_cast<float>(by), 0.0f);
    points = {tip, p1, Point3D((p1.x + p2.x) / 2, (p1.y + p2.y) / 2, 0.0f), p2};
    return true;
}

void CArrowLineDiagram::Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state)
{
    std::vector<Point3D> head;
    // Filled before the base draws, so line, frame and handles come out on top of the head.
    if (param.context && ArrowHead(head)) {
        head.push_back(head.front());
        param.context->FillPolygon(1, Point3D(), head.data(), head.size(), _color, nullptr);
    }
    CLineDiagramBase::Draw(param, focus_state, hover_state);
}
