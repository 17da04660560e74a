#include "model/linebase.h"

#include "graphics/geometryfuncs.h"
#include "model/authortips.h"
#include "model/colorcache.h"

#include <Common/clockmeter.h>
#include <Common/log.h>
#include <Common/path.h>
#include <Common/wformat.h>

#include <Qt>


#include <algorithm>
#include <cmath>

namespace {

constexpr float kMinExtent = 1e-5f;
constexpr float kPickPixels = 15.0f;
constexpr uint32_t kRemoveButtonImage = 10;
constexpr uint32_t kStretch = 3;
// The detour through a point under which SegmentDistanceSq takes it as on the segment.
constexpr double kOnSegmentDetour = 1e-5;

// The width comes back rescaled to this window, in pixels (px): the unit
// size turns it into axis units (taken as axis units, it grew the box by
// thousands of pixels, beyond the board). Half of it each side, in the clip.
void GrowByStroke(Rect3D& rect, const Size3D& unit, float px, const Rect3D& clip)
{
    rect.Inflate(unit.width * px / 2, unit.height * px / 2);
    Intersect(rect, clip);
}

} // namespace

AxisWidthValue LineWidthValue(const PixelRational& width)
{
    return AxisWidthValue(static_cast<float>(width.pixel), width.ps);
}

CLineBase::CLineBase(const IntermediateObjectID& ioi, CAuthorTips* tips) : CElementBase(ObjTypeKey(ELEM_LINE, ioi), tips)
{
}

CLineBase::~CLineBase() { UpdateAuthorTip(true); }

void CLineBase::Dump(std::wstring& text)
{
    CElementBase::Dump(text);
    text += Util::Format::FormatW(L"\t\t\t CLineBase _origin: %.4f, %.4f\n", static_cast<double>(_origin.x),
                                  static_cast<double>(_origin.y));
    for (const auto& s : _segments)
        text += Util::Format::FormatW(L"\t\t\t\t CLineBase ctrl: %.4f, %.4f, end: %.4f, %.4f\n",
                                      static_cast<double>(s.control.x), static_cast<double>(s.control.y),
                                      static_cast<double>(s.end.x), static_cast<double>(s.end.y));
}

Point3D CLineBase::GetPosition() const { return Point3D(_origin.x + _offset.x, _origin.y + _offset.y, 0.0f); }

bool CLineBase::GetRect(Rect3D& rect)
{
    if (_path.empty())
        return false;
    const Point3D pos = GetPosition();
    rect = _bounds;
    rect.Offset(pos.x, pos.y);
    if (rect.AbsWidth() < kMinExtent)
        rect.Inflate(kMinExtent, 0.0f);
    if (rect.AbsHeight() < kMinExtent)
        rect.Inflate(0.0f, kMinExtent);
    return true;
}

bool CLineBase::GetBoundRect(Rect3D& rect) { return GetBoundRectWith(GetCurGraphContext(), rect); }

bool CLineBase::GetBoundRectWith(CGraphContext* context, Rect3D& rect)
{
    if (!context || !GetRect(rect))
        return false;
    GrowByStroke(rect, context->GetUnitSize(), context->WidthToPixel(_width), context->GetClipRect());
    return true;
}

double CLineBase::GetArea()
{
    Rect3D r;
    if (!GetRect(r))
        return 1e-10;
    return std::max(static_cast<double>(std::fabs(r.Width()) * std::fabs(r.Height())), 1e-10);
}

void CLineBase::SetCursor(const uint32_t& op_type, const int32_t& state)
{
    if (op_type != 1 || state != 0)
        return;
    SetHostCursor(Qt::PointingHandCursor);
}

void CLineBase::SetAttr(const PixelRational& width, const char* color)
{
    _refresh_seq = GetCurRefreshSeq();
    Util::Log::Debug(L"CLineBase::SetAttr", L"obj_refresh_id=%llu, ioi=%s",
                     static_cast<unsigned long long>(_refresh_seq), FormatObjID(_id.ioi).c_str());
    const PixelRational old_width = _width;
    const uint32_t old_color = _color;
    if (width.pixel != 0)
        _width = width;
    uint32_t parsed = 0;
    if (color && SafeColorByString(color, parsed)) {
        _color = parsed;
        if (CColorCache* cache = GetCurColorCache())
            cache->SetColor(_id.ioi.uid, parsed | 0xFFu);
    }
    // Every record repeats the attributes: only a real change redraws.
    if (old_width.pixel != _width.pixel || old_width.ps != _width.ps || old_color != _color)
        NotifyChanged();
}

void CLineBase::AddDot(const int64_t& tick, const Point3D& point, const int32_t& end, const int32_t& eot)
{
    // No line per dot: a page's history brings hundreds of thousands.
    _refresh_seq = GetCurRefreshSeq();
    if (_dots.count(tick))
        return;
    bool redraw_all = false, rebase = false;
    Point3D delta(0.0f, 0.0f, 0.0f);
    if (_dots.empty()) {
        _origin = point;
        Util::Log::Debug(L"CLineBase::AddDot", L"ioi: %u_%llu, tick: %lld, _origin(%.4f, %.4f)\n", _id.ioi.uid,
                         static_cast<unsigned long long>(_id.ioi.seq), static_cast<long long>(tick),
                         static_cast<double>(point.x), static_cast<double>(point.y));
        redraw_all = true;
    } else if (eot == EOT_APPLIED || eot == EOT_REPLAY) {
        // Others' dots and replays may come out of order; local ones never do.
        const int64_t first = _dots.begin()->first, last = _dots.rbegin()->first;
        if (tick < first) {
            Util::Log::Info(L"CLineBase::AddDot", L"One earlier dot come, need to rebase, tick=%lld",
                            static_cast<long long>(tick));
            delta = Point3D(_origin.x - point.x, _origin.y - point.y, _origin.z - point.z);
            _origin = point;
            redraw_all = rebase = true;
        } else if (tick < last) {
            redraw_all = true;
        }
    }
    const Point3D rel(point.x - _origin.x, point.y - _origin.y, 0.0f);
    _dots[tick] = rel;
    if (rebase) {
        for (auto it = std::next(_dots.begin()); it != _dots.end(); ++it)
            it->second += delta;
        _bounds.Offset(delta.x, delta.y);
    }
    _chunks_stale = true;
    if (!rebase && std::prev(_dots.end())->first == tick) {
        _path.push_back(rel);
    } else {
        _path.clear();
        _path.reserve(_dots.size());
        for (const auto& dot : _dots)
            _path.push_back(dot.second);
    }
    if (eot == EOT_LOCAL || eot == EOT_REPLAY) {
        RecordAction(tick, PointOpt(point), PointOpt(), end, eot == EOT_REPLAY, false, PointOpt());
    } else if (eot == EOT_APPLIED) {
        if (ISketchpadHostWnd* wnd = GetCurHostWnd())
            wnd->ShowAuthorTip(point, _id.ioi);
    }
    if (_bounds.left > rel.x)
        _bounds.left = rel.x;
    else if (rel.x > _bounds.right)
        _bounds.right = rel.x;
    if (_bounds.top > rel.y)
        _bounds.top = rel.y;
    else if (rel.y > _bounds.bottom)
        _bounds.bottom = rel.y;
    RebuildSegments(redraw_all);
    _op_uid = _id.ioi.uid;
    if (_dots.size() > 1)
        UpdateAuthorTip(false);
    // A dot at the end adds one segment and changes nothing before it.
    if (!redraw_all && _segments.size() >= 2 && std::prev(_dots.end())->first == tick) {
        const QuadSegment& before = _segments[_segments.size() - 2];
        const QuadSegment& added = _segments.back();
        const Point3D pos = GetPosition();
        Rect3D added_box(before.end.x, before.end.y, before.end.x, before.end.y);
        for (const Point3D& p : {added.control, added.end}) {
            added_box.left = std::min(added_box.left, p.x);
            added_box.top = std::min(added_box.top, p.y);
            added_box.right = std::max(added_box.right, p.x);
            added_box.bottom = std::max(added_box.bottom, p.y);
        }
        added_box.Offset(pos.x, pos.y);
        NotifyChanged(&added_box);
    } else {
        NotifyChanged();
    }
}

void CLineBase::RebuildSegments(bool all)
{
    if (_dots.size() <= 1)
        return;
    auto segment = [](const Point3D& prev, const Point3D& dot) {
        return QuadSegment{Point3D(prev.x, prev.y, 0.0f),
                           Point3D((prev.x + dot.x) / 2, (prev.y + dot.y) / 2, 0.0f)};
    };
    if (all) {
        _segments.clear();
        auto prev = _dots.begin();
        for (auto it = std::next(prev); it != _dots.end(); prev = it++)
            _segments.push_back(segment(prev->second, it->second));
    } else {
        auto last = std::prev(_dots.end());
        _segments.push_back(segment(std::prev(last)->second, last->second));
    }
}

std::vector<QuadSegment> CLineBase::DrawSegments() const
{
    if (!_segments.empty() || _dots.empty())
        return _segments;
    // A single dot shows as a tiny segment.
    const Point3D& dot = _dots.begin()->second;
    const Point3D moved(dot.x + 1e-4f, dot.y + 1e-4f, 0.0f);
    return {QuadSegment{Point3D(dot.x, dot.y, 0.0f), Point3D((dot.x + moved.x) / 2, (dot.y + moved.y) / 2, 0.0f)}};
}

void CLineBase::Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t&)
{
    if (!param.context)
        return;
    const std::vector<QuadSegment> segments = DrawSegments();
    if (segments.empty())
        return;
    param.context->DrawQuadraticBeziers(1, GetPosition(), Point3D(0.0f, 0.0f, 0.0f), segments.data(),
                                        segments.size(), _color, LineWidthValue(_width));
    if (focus_state != -1) {
        DrawSelectionBox(param, focus_state);
        DrawRemoveButton(param);
    }
}

void CLineBase::DrawSelectionBox(const ElemDrawParam& param, const int32_t& focus_state)
{
    Rect3D box;
    if (!GetBoundRectWith(param.context, box))
        return;
    const std::vector<Point3D> corners = RectCorners(box);
    const AxisWidthValue width(1.0f, static_cast<uint32_t>(GetCurrentScaleRatio(0)));
    if (param.op_type == 7)
        param.context->DrawLineDashStrip(1, Point3D(), corners.data(), corners.size(), 0xFF0000FFu, width);
    else
        param.context->DrawLineStrip(1, Point3D(), corners.data(), corners.size(), SelectionFrameColor(focus_state, -1),
                                     width, 1);
}

bool CLineBase::RemoveButtonBox(Rect3D& box)
{
    Rect3D bound;
    if (!GetBoundRectWith(GetCurGraphContext(), bound))
        return false;
    Rect3D frame;
    return PlaceCornerIcon(&frame, &box, AliasImageAxisSize(kRemoveButtonImage), bound, 0) != 0;
}

void CLineBase::DrawRemoveButton(const ElemDrawParam& param)
{
    Rect3D box;
    if (param.op_type != 7 || !RemoveButtonBox(box))
        return;
    param.context->DrawImage2(1, kRemoveButtonImage, box, kStretch, nullptr);
}

bool CLineBase::TakeHitView(HitView& view)
{
    view.context = GetCurGraphContext();
    if (!view.context)
        return false;
    view.unit = view.context->GetUnitSize();
    view.scale_ratio = GetCurrentScaleRatio(0);
    view.clip = view.context->GetClipRect();
    return true;
}

bool CLineBase::HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc)
{
    HitView view;
    return TakeHitView(view) && HitTestIn(view, op_type, point, desc);
}

namespace {

// SegmentDistanceSq(p, a, b) < limit. The plain projection gives the same
// distance up to rounding, so away from the limit it decides without square
// roots or a division (across the segment, the squared cross product against
// the limit times the squared length); near the limit, on a segment too short
// to project on, or inside the thin ellipse SegmentDistanceSq counts as on the
// segment (within detour of it), the rule itself decides.
bool SegmentWithin(const Point3D& p, const Point3D& a, const Point3D& b, double limit, double detour)
{
    const double vx = static_cast<double>(b.x) - a.x, vy = static_cast<double>(b.y) - a.y;
    const double wx = static_cast<double>(p.x) - a.x, wy = static_cast<double>(p.y) - a.y;
    const double len = vx * vx + vy * vy;
    if (len > kOnSegmentDetour * kOnSegmentDetour * 4) {
        const double along = wx * vx + wy * vy;
        double d2, scale = 1.0;
        if (along <= 0) {
            d2 = wx * wx + wy * wy;
        } else if (along >= len) {
            const double ux = wx - vx, uy = wy - vy;
            d2 = ux * ux + uy * uy;
        } else {
            const double cross = wx * vy - wy * vx;
            d2 = cross * cross;
            scale = len;
        }
        if (d2 < limit * (1 - 1e-6) * scale)
            return true;
        if (d2 > limit * (1 + 1e-6) * scale && d2 > detour * detour * scale)
            return false;
    }
    return SegmentDistanceSq(p, a, b) < limit;
}

// DistanceSq, here where the loops can take it in.
inline float DotDistanceSq(const Point3D& a, const Point3D& p)
{
    return (p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y);
}

// How far off a box of dots a point may lie and still be within tolerance
// of them, held a little wide against rounding (the detour not included).
double PassReach(double tolerance) { return std::fabs(tolerance) * (1 + 1e-3) + 1e-9; }

double DetourOf(double span) { return std::sqrt(kOnSegmentDetour * (2 * span + kOnSegmentDetour)); }

// The reach of a line's hit test beyond its dots' box, without the detour:
// the pick tolerance at this view and the line's half width.
double ToleranceOf(const CLineBase::HitView& view, const PixelRational& width)
{
    const float w = pixel_rescale2(width, view.scale_ratio);
    return view.unit.width * (kPickPixels + w / 2);
}

} // namespace

void CLineBase::RebuildChunks()
{
    _path_chunks.clear();
    for (size_t first = 0; first + 1 < _path.size(); first += kHitChunk) {
        Rect3D box(_path[first].x, _path[first].y, _path[first].x, _path[first].y);
        for (size_t i = first + 1; i <= std::min(first + kHitChunk, _path.size() - 1); ++i) {
            box.left = std::min(box.left, _path[i].x);
            box.top = std::min(box.top, _path[i].y);
            box.right = std::max(box.right, _path[i].x);
            box.bottom = std::max(box.bottom, _path[i].y);
        }
        const double detour = DetourOf(std::fabs(box.Width()) + std::fabs(box.Height()));
        _path_chunks.push_back({box.left - detour, box.top - detour, box.right + detour, box.bottom + detour, detour});
    }
    _bounds_detour = DetourOf(std::fabs(_bounds.Width()) + std::fabs(_bounds.Height()));
    _chunks_stale = false;
}

bool CLineBase::HitReachBox(const HitView& view, Rect3D& box)
{
    if (_path.empty())
        return false;
    // The margin HitTestIn passes over the line by, grown by far more than
    // the float rounding of the point's offset and of the box below.
    const double tolerance = ToleranceOf(view, _width);
    const double margin = PassReach(tolerance) + DetourOf(std::fabs(_bounds.Width()) + std::fabs(_bounds.Height()));
    const double slack = margin * 1e-4 + 1e-5;
    const Point3D pos = GetPosition();
    box = Rect3D(static_cast<float>(pos.x + _bounds.left - margin - slack),
                 static_cast<float>(pos.y + _bounds.top - margin - slack),
                 static_cast<float>(pos.x + _bounds.right + margin + slack),
                 static_cast<float>(pos.y + _bounds.bottom + margin + slack));
    return true;
}

bool CLineBase::HitTestIn(const HitView& view, const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc)
{
    // GetRect has a box only with dots (_path holds the same dots).
    if (!view.context || _path.empty())
        return false;
    if (op_type == 7) {
        Rect3D button;
        if (RemoveButtonBox(button) && IsInRect(point, button))
            return MakeActiveDesc(desc, 1, point);
    }
    // The grown bounds of the near box take in the whole stroke width, which
    // on a board is far wider than the pick tolerance. No dot or segment can
    // be nearer a point than the dots' own box is: a box farther off than
    // the tolerance plus the thin ellipse SegmentDistanceSq counts as on a
    // segment (held a little wider against rounding) is passed over, for
    // the whole line here, and for each run of segments and each segment in
    // PreparedHit. This test goes first: it reads nothing of the view.
    if (_chunks_stale)
        RebuildChunks();
    const Point3D pos = GetPosition();
    const Point3D rel(point.x - pos.x, point.y - pos.y, 0.0f);
    const double margin = PassReach(ToleranceOf(view, _width)) + _bounds_detour;
    if (rel.x < _bounds.left - margin || rel.x > _bounds.right + margin || rel.y < _bounds.top - margin ||
        rel.y > _bounds.bottom + margin)
        return false;
    HitPrep prep;
    if (!PrepareHit(view, prep))
        return false;
    const int state = PreparedHit(prep, point);
    return state >= 0 && MakeActiveDesc(desc, state, point);
}

bool CLineBase::PrepareHit(const HitView& view, HitPrep& prep)
{
    if (!view.context || _path.empty())
        return false;
    if (_chunks_stale)
        RebuildChunks();
    // The bounds as GetBoundRectWith gives them, in this view, grown as
    // IsNearRect grows them.
    Rect3D near;
    CLineBase::GetRect(near);
    GrowByStroke(near, view.unit, view.context->WidthToPixel(_width), view.clip);
    const float w = pixel_rescale2(_width, view.scale_ratio);
    const float grow = view.unit.width * (kPickPixels + w / 2);
    near.Inflate(grow, grow);
    prep.left = near.left;
    prep.top = near.top;
    prep.right = near.right;
    prep.bottom = near.bottom;
    prep.pos = GetPosition();
    prep.tolerance = ToleranceOf(view, _width);
    prep.path = _path.data();
    prep.dots = static_cast<uint32_t>(_path.size());
    prep.runs = _path_chunks.data();
    prep.run_count = static_cast<uint32_t>(_path_chunks.size());
    prep.owner = _id.ioi.uid; // as IsOwnedBySelf reads it
    return true;
}

int CLineBase::PreparedHit(const HitPrep& prep, const Point3D& point)
{
    if (!(prep.left <= point.x && point.x <= prep.right && prep.top <= point.y && point.y <= prep.bottom))
        return -1;
    const Point3D rel(point.x - prep.pos.x, point.y - prep.pos.y, 0.0f);
    const double limit = prep.tolerance * prep.tolerance;
    auto near_point = [&](const Point3D& dot) { return DotDistanceSq(dot, rel) < limit; };
    const Point3D* const path = prep.path;
    if (near_point(path[0]))
        return 0;
    // The segment rule is the one IsNearSegment applies. A segment's own span
    // is within its run's, so the run's margin and detour serve its segments.
    // The margins are thousandths of the tolerance wide: comparing the point
    // moved by them rather than the boxes grown by them rounds differently
    // only far inside that.
    const double reach = PassReach(prep.tolerance);
    const double x = rel.x, y = rel.y;
    const double x_lo = x + reach, x_hi = x - reach, y_lo = y + reach, y_hi = y - reach;
    const size_t last_dot = prep.dots - 1;
    const HitRun* const runs = prep.runs;
    const size_t run_count = prep.run_count;
    for (size_t k = 0; k < run_count; ++k) {
        const HitRun& run = runs[k];
        if (x_lo < run.left || x_hi > run.right || y_lo < run.top || y_hi > run.bottom)
            continue;
        const double m = reach + run.detour;
        const double sx_lo = x + m, sx_hi = x - m, sy_lo = y + m, sy_hi = y - m;
        const size_t last = std::min((k + 1) * kHitChunk, last_dot);
        for (size_t i = k * kHitChunk + 1; i <= last; ++i) {
            const Point3D& a = path[i - 1];
            const Point3D& b = path[i];
            if (sx_lo < std::min(a.x, b.x) || sx_hi > std::max(a.x, b.x) || sy_lo < std::min(a.y, b.y) ||
                sy_hi > std::max(a.y, b.y))
                continue;
            if (SegmentWithin(rel, a, b, limit, run.detour))
                return 0;
        }
    }
    return near_point(path[last_dot]) ? 0 : -1;
}

bool CLineBase::MouseMove_Focus(const int32_t&, const Point3D&, const int32_t&, const Size3D& delta)
{
    if (_dots.size() < 2)
        return false;
    const Point3D old_offset = _offset;
    _offset.x += delta.width;
    _offset.y += delta.height;
    _op_uid = Util::Path::GetCurrentUID();
    NotifyChanged();
    const int64_t tick = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    RecordAction(tick, PointOpt(GetPosition()), PointOpt(_offset), 2, false, true, PointOpt(old_offset));
    return true;
}

void CLineBase::Offset(const uint32_t& op_uid, const int64_t& tick, const Point3D& offset, const int32_t& end,
                       const int32_t& eot)
{
    if (tick < _offset_tick) {
        Util::Log::Error(L"CLineBase::Offset", L"new tick(%lld) smaller than old one(%lld), ignore",
                         static_cast<long long>(tick), static_cast<long long>(_offset_tick));
        return;
    }
    Util::Log::Info(L"CLineBase::Offset", L"update offset for ioi=%s. old_offset(%f, %f), new_offset(%f, %f)",
                    FormatObjID(_id.ioi).c_str(), static_cast<double>(_offset.x), static_cast<double>(_offset.y),
                    static_cast<double>(offset.x), static_cast<double>(offset.y));
    _offset_tick = tick;
    _offset = offset;
    _op_uid = op_uid;
    NotifyChanged();
    if (eot == EOT_LOCAL || eot == EOT_REPLAY) {
        RecordAction(tick, PointOpt(), PointOpt(offset), end, eot == EOT_REPLAY, false, PointOpt());
    } else if (eot == EOT_APPLIED) {
        if (ISketchpadHostWnd* wnd = GetCurHostWnd())
            wnd->ShowAuthorTip(GetPosition(), _id.ioi);
    }
    if (_dots.size() > 1)
        UpdateAuthorTip(false);
}

void CLineBase::UpdateAuthorTip(bool finish)
{
    CGraphContext* context = GetCurGraphContext();
    if (!_tips || !context || _dots.empty())
        return;
    ScaleParam param;
    context->GetScaleParam(param);
    const float scale = param.scale > 0 ? param.scale : 1.0f;
    const int32_t side = static_cast<int32_t>(pixel_rescale2(_width, GetCurrentScaleRatio(0)) / scale);
    const Size3D size = context->PixelToAxisSize(SIZE{side, side});
    Rect3D rect;
    rect.MakeByOrigin(GetPosition(), size);
    if (finish) {
        if (_delop_uid != 0)
            _tips->FinishTip(_id, _delop_uid, rect);
    } else if (_op_uid != 0) {
        _tips->UpdateTip(_id, _op_uid, rect, 2);
    }
}
