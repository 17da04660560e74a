// The context's drawing, image, veins and text calls.
#include "graphics/d2d1context.h"

#include <Common/log.h>

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// The top bit is set, so the value is negative as a signed result and an hr < 0 test catches it.
// The queries that return it have already stored the needed number in count.
constexpr HRESULT kBufferTooSmall = static_cast<HRESULT>(0x8007007Au);

// Built from two corners and not from a size, so a rectangle whose edges come out swapped after
// conversion keeps its negative width or height. Code that needs positive extents must normalize.
QRectF ToQRect(const Rect3D& r)
{
    return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
}
} // namespace

// Gate of the calls that paint on a target. slot can be non-null even when the result is a
// failure, so callers must test the result before they touch it.
int32_t CD2D1Context::Prologue(const wchar_t* name, const uint32_t& rlt, bool prefer_line_pad, RenderTargetSlot*& slot)
{
    slot = GetRenderTarget(rlt, prefer_line_pad);
    if (!slot) {
        Util::Log::Info(L"CD2D1Context", L"%s, rtm not exist, rlt: %d", name, rlt);
        return WB_E_DRAW_FAILED;
    }
    // Past this point render_target can be dereferenced without a further check, which the drawing
    // calls rely on.
    if (!slot->render_target || !_independent) {
        Util::Log::Info(L"CD2D1Context", L"%s, rtm render_target not exist, rlt: %d", name, rlt);
        return WB_E_DRAW_FAILED;
    }
    // Drawing outside a pass would be lost: every call refuses it.
    if (!slot->draw_lock) {
        Util::Log::Info(L"CD2D1Context", L"%s, rtm draw_lock status, rlt: %d", name, rlt);
        return WB_E_DRAW_LOCK;
    }
    return S_OK;
}

// The policy's value is scaled to surface pixels and then held to a floor of one window pixel. At
// ratio 2, a policy value of 3 gives 6, while 0.4 gives 0.8, which is below 2 and becomes 2.
float CD2D1Context::StrokeWidth(const AxisWidthValue& width)
{
    const float w = _axis_policy->AxisWidthValueToAxis(width, _render_ratio) * _render_ratio;
    return w < _render_ratio ? _render_ratio : w;
}

// Uses the render ratio, so the result fits the back buffer and line pad, not a target at ratio 1.
// The z coordinate is dropped.
QPointF CD2D1Context::ToSurface(const Point3D& point)
{
    const Point3D p = _axis_policy->AxisPointToSurface(point, _render_ratio);
    return QPointF(p.x, p.y);
}

QRectF CD2D1Context::AxisRectToPixels(const Rect3D& rect)
{
    return ToQRect(_axis_policy->AxisRectToSurface(rect, _render_ratio));
}

// The corner radii go through the size conversion, which can yield negative values when an axis is
// flipped, so fabs restores usable lengths. A null clip pushes nothing and returns false.
bool CD2D1Context::PushRoundRectLayer(kmdraw::RenderTarget& target, const RoundClip* clip)
{
    if (!clip)
        return false;
    const Size3D r = _axis_policy->AxisSizeToSurface(clip->radius, _render_ratio);
    target.PushClip(kmdraw::RoundedRectPath(AxisRectToPixels(clip->rect), std::fabs(r.width), std::fabs(r.height)));
    return true;
}

// from and to are offsets from origin; the sum is formed in axis units before the conversion to
// surface pixels.
int32_t CD2D1Context::DrawLine(const uint32_t& rlt, const Point3D& origin, const Point3D& from, const Point3D& to,
                               const uint32_t& color, const AxisWidthValue& width)
{
    const Point3D points[2] = {from, to};
    RenderTargetSlot* slot = nullptr;
    if (const int32_t hr = Prologue(L"DrawLine", rlt, true, slot); hr < 0)
        return hr;
    slot->render_target->DrawLine(ToSurface(origin + points[0]), ToSurface(origin + points[1]), color,
                                  StrokeWidth(width), kmdraw::StrokeDash::Solid);
    return S_OK;
}

int32_t CD2D1Context::DrawLineDash(const uint32_t& rlt, const Point3D& origin, const Point3D& from,
                                   const Point3D& to, const uint32_t& color, const AxisWidthValue& width)
{
    RenderTargetSlot* slot = nullptr;
    if (const int32_t hr = Prologue(L"DrawLineDash", rlt, true, slot); hr < 0)
        return hr;
    slot->render_target->DrawLine(ToSurface(origin + from), ToSurface(origin + to), color, StrokeWidth(width),
                                  kmdraw::StrokeDash::Dash);
    return S_OK;
}

int32_t CD2D1Context::DrawLineStrip(const uint32_t& rlt, const Point3D& origin, const Point3D* points,
                                    const uint64_t& count, const uint32_t& color, const AxisWidthValue& width,
                                    int expand)
{
    RenderTargetSlot* slot = nullptr;
    if (const int32_t hr = Prologue(L"DrawLineStrip", rlt, true, slot); hr < 0)
        return hr;
    // Fewer than two points make no segment. This counts as success, but the test comes after
    // Prologue, so a call outside a pass is still refused.
    if (!points || count < 2)
        return S_OK;
    // The points are converted up front because the widening below is given in surface pixels, not
    // in axis units.
    std::vector<QPointF> p;
    for (uint64_t i = 0; i < count; ++i)
        p.push_back(ToSurface(origin + points[i]));
    // The offsets assume a closed box listed as top left, top right, bottom right, bottom left,
    // top left again. Corners (100,100) and (200,200) then move to (90,90) and (210,210). Another
    // starting corner would skew the box, and with any count other than 5 expand has no effect.
    if (expand && count == 5) {
        // A closed box drawn 10 surface pixels outside its corners.
        static const QPointF kOut[5] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}, {-10, -10}};
        for (int i = 0; i < 5; ++i)
            p[i] += kOut[i];
    }
    const float w = StrokeWidth(width);
    for (size_t i = 0; i + 1 < p.size(); ++i)
        slot->render_target->DrawLine(p[i], p[i + 1], color, w, kmdraw::StrokeDash::Solid);
    return S_OK;
}

// Each segment is drawn as its own dashed line, so the dash pattern is not carried over from one
// segment to the next.
int32_t CD2D1Context::DrawLineDashStrip(const uint32_t& rlt, const Point3D& origin, const Point3D* points,
                                        const uint64_t& count, const uint32_t& color, const AxisWidthValue& width)
{
    RenderTargetSlot* slot = nullptr;
    if (const int32_t hr = Prologue(L"DrawLineDashStrip", rlt, true, slot); hr < 0)
        return hr;
    if (!points || count < 2)
        return S_OK;
    const float w = StrokeWidth(width);
    for (uint64_t i = 0; i + 1 < count; ++i)
        slot->render_target->DrawLine(ToSurface(origin + points[i]), ToSurface(origin + points[i + 1]), color, w,
                                      kmdraw::StrokeDash::Dash);
    return S_OK;
}

int32_t CD2D1Context::DrawQuadraticBeziers(const uint32_t& rlt, const Point3D& origin, const Point3D& start,
                                           const QuadSegment* segments, const uint64_t& count,
                                           const uint32_t& color, const AxisWidthValue& width)
{
    RenderTargetSlot* slot = nullptr;
    if (const int32_t hr = Prologue(L"DrawQuadraticBeziers", rlt, true, slot); hr < 0)
        return hr;
    const float w = StrokeWidth(width);
    // Inside a clip only the segments that can reach it are stroked: with
    // round caps and joins the parts cover the same pixels there, and a
    // long stroke redrawn for a small region costs that region only.
    const QRectF clip = slot->render_target->ClipBounds();
    // Half the stroke width plus 2 spare pixels, the farthest a stroke is expected to paint from
    // its curve. A width of 6 gives 5.
    const qreal reach = w / 2 + 2;
    // at tracks the start of the current segment, whether or not the previous one was drawn.
    QPointF at = ToSurface(origin + start);
    QPainterPath path(at);
    path.setFillRule(Qt::WindingFill);
    bool gap = false;
    // A null segments pointer acts like a count of 0 and leads to a successful call that draws
    // nothing.
    for (uint64_t i = 0; segments && i < count; ++i) {
        const QPointF c = ToSurface(origin + segments[i].control), e = ToSurface(origin + segments[i].end);
        if (!clip.isEmpty()) {
            // A quadratic curve stays inside the triangle of its start, control and end points, so
            // the box around these three, widened by reach, holds the whole stroke. It may be
            // larger than needed, which at worst keeps a segment that paints nothing in the clip.
            const qreal l = std::min({at.x(), c.x(), e.x()}) - reach, r = std::max({at.x(), c.x(), e.x()}) + reach;
            const qreal t = std::min({at.y(), c.y(), e.y()}) - reach, b = std::max({at.y(), c.y(), e.y()}) + reach;
            // The comparisons are strict, so a segment that just touches the clip is kept.
            if (r < clip.left() || l > clip.right() || b < clip.top() || t > clip.bottom()) {
                // The next segment starts where this one ends, so at must move on even though
                // nothing was added to the path.
                at = e;
                gap = true;
                continue;
            }
        }
        // The move waits until a segment is kept again. If segments 1 and 2 of 0 to 3 are skipped,
        // the path holds curve 0, a move to the end of segment 2, and curve 3. Without the move,
        // curve 3 would start at the end of curve 0.
        if (gap) {
            path.moveTo(at);
            gap = false;
        }
        path.quadTo(c, e);
        at = e;
    }
    // The path starts with one element, its starting move, so a larger count means that at least
    // one curve was added. When all segments were clipped away there is nothing to stroke.
    if (path.elementCount() > 1)
        slot->render_target->DrawPath(path, color, w, true);
    return S_OK;
}

int32_t CD2D1Context::DrawEllipse(const uint32_t& rlt, const Point3D& origin, const Point3D& centre,
                                  const float& radius_x, const float& radius_y, const uint32_t& color,
                                  const AxisWidthValue& width)
{
    RenderTargetSlot* slot = nullptr;
    if (const int32_t hr = Prologue(L"DrawEllipse", rlt, true, slot); hr < 0)
        return hr;
    // The radii are lengths and use the size conversion, while the centre is a position and uses
    // the point conversion.
    const Size3D r = _axis_policy->AxisSizeToSurface(Size3D(radius_x, radius_y), _render_ratio);
    QPainterPath path;
    path.addEllipse(ToSurface(origin + centre), r.width, r.height);
    slot->render_target->DrawPath(path, color, StrokeWidth(width), false);
    return S_OK;
}

int32_t CD2D1Context::FillRoundRect(const uint32_t& rlt, const Point3D& centre, const Size3D& size,
                                    const float& radius, const uint32_t& color, const AxisWidthValue& width)
{
    // Checked before Prologue, so a bad radius is reported even outside a pass. The limit is the
    // full side, not half of it: a 40 by 20 box accepts a radius of 20 and refuses 21.
    if (radius > size.width || radius > size.height)
        return E_INVALIDARG;
    RenderTargetSlot* slot = nullptr;
    if (const int32_t hr = Prologue(L"FillRoundRect", rlt, true, slot); hr < 0)
        return hr;
    Rect3D box;
    box.MakeByOrigin(centre, size);
    const Size3D r = _axis_policy->AxisSizeToSurface(Size3D(radius, radius), _render_ratio);
    slot->render_target->DrawPath(kmdraw::RoundedRectPath(AxisRectToPixels(box), r.width, r.height), color,
                                  StrokeWidth(width), false);
    return S_OK;
}

int32_t CD2D1Context::FillPolygon(const uint32_t& rlt, const Point3D& origin, const Point3D* points,
                                  const uint64_t& count, const uint32_t& color, const RoundClip* clip)
{
    // The first point starts the path below, so an empty list has to be refused before points[0]
    // is read.
    if (!points || count == 0)
        return E_INVALIDARG;
    RenderTargetSlot* slot = nullptr;
    if (const int32_t hr = Prologue(L"FillPolygon", rlt, true, slot); hr < 0)
        return hr;
    QPainterPath path(ToSurface(origin + points[0]));
    // Qt's default odd-even rule would leave holes where the outline crosses or overlaps itself;
    // the winding rule keeps areas filled that are circled more than once in the same direction.
    path.setFillRule(Qt::WindingFill);
    // The outline needs no closing line, since filling a painter path closes it implicitly.
    for (uint64_t i = 1; i < count; ++i)
        path.lineTo(ToSurface(origin + points[i]));
    // The clip surrounds this one fill. No return may be added between the push and the pop, or
    // the clip would stay in force for later calls.
    const bool layered = PushRoundRectLayer(*slot->render_target, clip);
    slot->render_target->FillPath(path, color);
    if (layered)
        slot->render_target->PopClip();
    return S_OK;
}

int32_t CD2D1Context::FillRoundRect2(const uint32_t& rlt, const Point3D& centre, const Size3D& size,
                                     const float& angle, const float& radius, const uint32_t& color,
                                     const RoundClip* clip)
{
    if (radius > size.width || radius > size.height)
        return E_INVALIDARG;
    RenderTargetSlot* slot = nullptr;
    if (const int32_t hr = Prologue(L"FillRoundRect", rlt, true, slot); hr < 0)
        return hr;
    // The size is converted before the turn, so the rectangle is rotated in surface pixels and
    // keeps its right angles.
    const Size3D s = _axis_policy->AxisSizeToSurface(size, _render_ratio);
    const Size3D r = _axis_policy->AxisSizeToSurface(Size3D(radius, radius), _render_ratio);
    // Corners turn by angle as (x cos a + y sin a, y cos a - x sin a).
    QTransform turn;
    const QPointF c = ToSurface(centre);
    // QTransform applies the last added step first, so points turn about zero and then move to the
    // centre. With a quarter turn and centre (100,100), the corner (-10,-5) becomes (-5,10) and
    // lands at (95,110). Swapping the two calls would swing the centre around the surface's
    // origin.
    turn.translate(c.x(), c.y());
    turn.rotateRadians(-angle);
    // The rectangle is laid around (0,0) so that the rotation pivots on its middle.
    const QPainterPath path =
        turn.map(kmdraw::RoundedRectPath(QRectF(-s.width / 2, -s.height / 2, s.width, s.height), r.width, r.height));
    const bool layered = PushRoundRectLayer(*slot->render_target, clip);
    slot->render_target->FillPath(path, color);
    if (layered)
        slot->render_target->PopClip();
    return S_OK;
}

int32_t CD2D1Context::AliasImage(const uint32_t& id, const wchar_t* path)
{
    // Registering an image may happen before the first pass, so the targets are created here on
    // demand. If that fails, the alias is not registered.
    if (!_back_rtm.render_target) {
        const int32_t hr = CreateDeviceResources();
        if (hr < 0) {
            Util::Log::Info(L"CD2D1Context::AliasImage", L"CreateDeviceResources, id: %u, filepath: %s, hr: 0x%x\n",
                            id, path ? path : L"", hr);
            return hr;
        }
    }
    return _objCache.AliasImage(&id, path);
}

int32_t CD2D1Context::GetImageMeta(const uint32_t& id, uint32_t& width, uint32_t& height)
{
    return _objCache.GetImageMeta(&id, width, height);
}

int32_t CD2D1Context::GetImageMeta(const wchar_t* path, uint32_t& width, uint32_t& height)
{
    return _objCache.GetImageMeta(path, width, height);
}

// Works out which part of the bitmap goes to which surface rectangle, then draws it under the
// optional clip. The source rectangle is in bitmap pixels, the destination in surface pixels.
int32_t CD2D1Context::DrawBitmapInBox(kmdraw::RenderTarget& target, const QImage& bitmap, const Rect3D& box,
                                      const uint32_t& mode, const RoundClip* clip)
{
    const QSizeF s = bitmap.size();
    // The fit mode divides by the bitmap's size and the fill mode needs a positive area to crop,
    // so an empty bitmap is refused here.
    if (s.width() < 1e-5 || s.height() < 1e-5)
        return E_INVALIDARG;
    QRectF source(QPointF(0, 0), s);
    QRectF destination;
    kmdraw::Interpolation filter = kmdraw::Interpolation::HighQualityCubic;
    // Fill covers the whole box and crops the bitmap evenly on both sides. A 400 by 300 bitmap in
    // a 200 by 100 box gives k = min(3, 2) = 2, a crop of 400 by 200, and a source starting at
    // (0,50).
    if (mode == DRAW_MODE_FILL) {
        const double bw = box.Width(), bh = box.Height();
        const double k = std::min(s.height() / bh, s.width() / bw);
        const QSizeF c(k * bw, k * bh);
        source = QRectF(s.width() / 2 - c.width() / 2, s.height() / 2 - c.height() / 2, c.width(), c.height());
        destination = AxisRectToPixels(box);
        filter = kmdraw::Interpolation::Linear;
    } else if (mode == DRAW_MODE_FIT) {
        // Fit shows the whole bitmap and may leave part of the box bare. A 400 by 300 bitmap in a
        // 200 by 100 box gives k = min(1/3, 1/2) = 1/3, so it is drawn about 133 by 100 around the
        // box's origin.
        const double bw = box.AbsWidth(), bh = box.AbsHeight();
        const double k = std::min(bh / s.height(), bw / s.width());
        Rect3D fitted;
        fitted.MakeByOrigin(box.Origin(), Size3D(static_cast<float>(k * s.width()), static_cast<float>(k * s.height())));
        destination = AxisRectToPixels(fitted);
    } else if (mode == DRAW_MODE_STRETCH) {
        // Both directions scale on their own, so the bitmap's proportions are not kept.
        destination = AxisRectToPixels(box);
    } else {
        // An unknown mode leaves before any clip is pushed, so there is nothing to undo.
        return E_INVALIDARG;
    }
    const bool layered = PushRoundRectLayer(target, clip);
    DrawBitmapByDevice(target, bitmap, destination, 1.0f, filter, &source);
    if (layered)
        target.PopClip();
    return S_OK;
}

int32_t CD2D1Context::DrawImage2(const uint32_t& rlt, const uint32_t& id, const Rect3D& box, const uint32_t& mode,
                                 const RoundClip* clip)
{
    RenderTargetSlot* slot = nullptr;
    if (const int32_t hr = Prologue(L"DrawImage2", rlt, false, slot); hr < 0)
        return hr;
    HRESULT hr = S_OK;
    // The cache's own error code stays in hr; the caller gets E_FAIL whenever no bitmap comes
    // back.
    const auto bitmap = _objCache.GetImage(&id, &hr);
    if (!bitmap) {
        Util::Log::Info(L"CD2D1Context", L"DrawImage2, _objCache.GetImage, id: %u, rlt: %d", id, rlt);
        return E_FAIL;
    }
    return DrawBitmapInBox(*slot->render_target, *bitmap, box, mode, clip);
}

int32_t CD2D1Context::DrawImage(const uint32_t& rlt, const wchar_t* path, const Rect3D& box, const uint32_t& mode,
                                const RoundClip* clip)
{
    RenderTargetSlot* slot = nullptr;
    if (const int32_t hr = Prologue(L"DrawImage", rlt, false, slot); hr < 0)
        return hr;
    HRESULT hr = S_OK;
    const auto bitmap = _objCache.GetImage(path, &hr);
    if (!bitmap) {
        Util::Log::Info(L"CD2D1Context", L"DrawImage, _objCache.GetImage, id: %s, rlt: %d", path ? path : L"", rlt);
        return E_FAIL;
    }
    return DrawBitmapInBox(*slot->render_target, *bitmap, box, mode, clip);
}

int32_t CD2D1Context::AllocVeins(uint32_t& index, const uint32_t& width, const uint32_t& height)
{
    const int result = _objCache.AllocVeins(&index, &width, &height);
    // The cache signals success with exactly 1; any other answer becomes E_FAIL.
    return result == 1 ? S_OK : E_FAIL;
}

int32_t CD2D1Context::FreeVeins(const uint32_t& index)
{
    _objCache.FreeVeins(index);
    // Succeeds whatever the index, so the result does not tell whether the veins existed. HasVeins
    // answers that.
    return S_OK;
}

int32_t CD2D1Context::HasVeins(const uint32_t& index, bool& exists)
{
    exists = _objCache.HasVeins(index) != 0;
    return S_OK;
}

int32_t CD2D1Context::FillVeins(const uint32_t& index, const void* pixels, const uint32_t& width,
                                const uint32_t& height)
{
    // The pixels go to the cache and not to a target, so no open pass is needed, just the basic
    // setup.
    if (!_independent) {
        Util::Log::Info(L"CD2D1Context", L"FillVeins,  hr: 0x%x\n", WB_E_DRAW_FAILED);
        return WB_E_DRAW_FAILED;
    }
    if (!_objCache.FillVeins(index, pixels, width, height)) {
        Util::Log::Info(L"CD2D1Context", L"FillVeins,  idx: %d", static_cast<int>(index));
        return E_FAIL;
    }
    return S_OK;
}

int32_t CD2D1Context::DrawVeins(const uint32_t& rlt, const uint32_t& index, const Rect3D& box,
                                const uint32_t& mode, const RoundClip* clip)
{
    RenderTargetSlot* slot = nullptr;
    if (const int32_t hr = Prologue(L"DrawVeins", rlt, false, slot); hr < 0)
        return hr;
    // The pointer is borrowed from the cache. Do not keep it past this call, as FreeVeins or
    // FillVeins may come next.
    const QImage* image = _objCache.GetVeins(index);
    if (!image)
        return E_FAIL;
    // Veins that exist but hold no pixels yet are not an error. Without this test DrawBitmapInBox
    // would answer E_INVALIDARG for them.
    if (image->width() == 0 || image->height() == 0)
        return S_OK;
    return DrawBitmapInBox(*slot->render_target, *image, box, mode, clip);
}

int32_t CD2D1Context::GetVeinsMeta(const uint32_t& index, uint32_t& width, uint32_t& height)
{
    return _objCache.GetVeinsMeta(index, width, height) ? S_OK : E_FAIL;
}

// Fails just when the cache has no format for the size, which the callers report as E_OUTOFMEMORY.
bool CD2D1Context::FormatForFlags(float font_px, const uint32_t& flags, bool trimming, kmdraw::TextFormat& out)
{
    const auto shared = _objCache.GetTextFormat(TextFormatKey{font_px});
    if (!shared)
        return false;
    // A copy: the shared format itself never changes.
    out = *shared;
    // Bottom wins over centre when both flags are set, and neither flag means top. The horizontal
    // choice below ranks right over centre in the same way.
    out.paragraphAlign = (flags & TEXT_VALIGN_BOTTOM)   ? kmdraw::ParagraphAlign::Far
                         : (flags & TEXT_VALIGN_CENTER) ? kmdraw::ParagraphAlign::Center
                                                        : kmdraw::ParagraphAlign::Near;
    out.textAlign = (flags & TEXT_ALIGN_RIGHT)    ? kmdraw::TextAlign::Trailing
                    : (flags & TEXT_ALIGN_CENTER) ? kmdraw::TextAlign::Center
                                                  : kmdraw::TextAlign::Leading;
    out.uniformSpacing = true;
    // Line height and baseline follow from the font size alone, so lines keep the same pitch
    // whatever glyphs they hold. A line height of 50 puts the baseline at 40. GetTextFormat
    // returns the other 0.2, so the two factors must change together.
    out.lineSpacing = LineHeightForFontSize(font_px);
    out.baseline = 0.8f * out.lineSpacing;
    // Both conditions are needed: MetricsText passes false for trimming, so a measurement covers
    // the full text even if the flags ask for an ellipsis.
    out.ellipsis = trimming && (flags & TEXT_ELLIPSIS);
    return true;
}

// The layout is built anew for this call and not kept in the cache. Box and font size must use the
// same ratio, or the text would wrap and align for a box of another scale.
int32_t CD2D1Context::DrawTextInBox(const wchar_t* text, const uint32_t& flags, const AxisWidthValue& font_size,
                                    const uint32_t& color, const Rect3D& box, kmdraw::RenderTarget& target,
                                    const RoundClip* clip, float ratio)
{
    // Font sizes are window pixels: the target holds ratio pixels each.
    const float font_px = _axis_policy->AxisWidthValueToAxis(font_size, ratio) * ratio;
    kmdraw::TextFormat format;
    if (!FormatForFlags(font_px, flags, true, format))
        return E_OUTOFMEMORY;
    const Rect3D in_target = _axis_policy->AxisRectToSurface(box, ratio);
    // An axis pointing the other way can swap the edges. The layout needs positive extents and the
    // drawing a true top left corner, hence the normalizing.
    const QRectF r = QRectF(QPointF(in_target.left, in_target.top), QPointF(in_target.right, in_target.bottom))
                         .normalized();
    const kmdraw::TextLayout layout(text ? text : L"", format, static_cast<float>(r.width()),
                                    static_cast<float>(r.height()));
    const bool layered = PushRoundRectLayer(target, clip);
    target.DrawTextLayout(r.topLeft(), layout, color);
    if (layered)
        target.PopClip();
    return S_OK;
}

int32_t CD2D1Context::DrawText(const uint32_t& rlt, const wchar_t* text, const uint32_t& flags, const void*,
                               const AxisWidthValue& font_size, const uint32_t& color, const Rect3D& box,
                               const RoundClip* clip)
{
    RenderTargetSlot* slot = nullptr;
    if (const int32_t hr = Prologue(L"DrawText", rlt, false, slot); hr < 0)
        return hr;
    return DrawTextInBox(text, flags, font_size, color, box, *slot->render_target, clip, _render_ratio);
}

int32_t CD2D1Context::MetricsText(const wchar_t* text, const uint32_t& flags, const void*,
                                  const AxisWidthValue& font_size, Size3D& size)
{
    if (!_independent) {
        Util::Log::Info(L"CD2D1Context", L"MetricsText,  hr: 0x%x\n", WB_E_DRAW_FAILED);
        return WB_E_DRAW_FAILED;
    }
    const float font_px = _axis_policy->AxisWidthValueToAxis(font_size, _render_ratio) * _render_ratio;
    kmdraw::TextFormat format;
    if (!FormatForFlags(font_px, flags, false, format))
        return E_OUTOFMEMORY;
    size = Size3D(0, 0, 0);
    // The window, in surface pixels, is the layout box, so a long text is measured as it would be
    // laid out within the window's width.
    const kmdraw::TextLayout layout(text ? text : L"", format,
                                    static_cast<float>(_window_width) * _render_ratio,
                                    static_cast<float>(_window_height) * _render_ratio);
    const kmdraw::LayoutMetrics m = layout.Metrics();
    // Trailing spaces count towards the width, so a text ending in a space measures wider than one
    // without it.
    size = _axis_policy->SurfaceSizeToAxis(Size3D(m.widthIncludingTrailingWhitespace, m.height), _render_ratio);
    return S_OK;
}

int32_t CD2D1Context::MeasureText(const wchar_t* text, const uint32_t& flags, const void* reserved,
                                  const float& height, AxisWidthValue& font_size)
{
    // The height becomes a factor of the search bounds; zero or a negative value would give an
    // empty or reversed range.
    if (height < 0.00001f) {
        Util::Log::Info(L"CD2D1Context", L"MeasureText, so little wlc_height: %.5f\n", height);
        return E_INVALIDARG;
    }
    if (!_independent) {
        Util::Log::Info(L"CD2D1Context", L"MeasureText, hr: 0x%x\n", WB_E_DRAW_FAILED);
        return WB_E_DRAW_FAILED;
    }
    Size3D measured;
    // A trial at size 18 gives one height from which the bounds of the search are scaled.
    int32_t hr = MetricsText(text, flags, reserved, AxisWidthValue(18.0f, GetAxisWidth()), measured);
    if (hr < 0) {
        Util::Log::Info(L"CD2D1Context", L"MeasureText, MetricsText hr: 0x%x\n", hr);
        return hr;
    }
    // An empty text has no height to match.
    if (measured.height < 0.00001f || !text || !*text) {
        Util::Log::Info(L"CD2D1Context", L"MeasureText, so little test_size.cy: %.5f\n", measured.height);
        // hr is not negative here, so the call succeeds and font_size keeps the value it came in
        // with.
        return hr;
    }
    const float s = height;
    // Height grows roughly in step with font size, so the scaled trial size is the first estimate,
    // and the search runs from half to double that. If the trial is half as tall as wanted, the
    // estimate is 36, the bounds are 18 and 72, and the first middle is 45.
    float low = s / measured.height * 18.0f * 0.5f;
    float high = s / measured.height * 18.0f * 2.0f;
    float mid = low + (high - low) / 2;
    // Halving the range 20 times leaves about a millionth of it, so the cap bounds the work when
    // the height moves in steps and never meets the target closely.
    for (int step = 0; step < 20 && high >= low; ++step) {
        mid = low + (high - low) / 2;
        hr = MetricsText(text, flags, reserved, AxisWidthValue(mid, 0), measured);
        if (hr < 0) {
            Util::Log::Info(L"CD2D1Context", L"MeasureText2, MetricsText hr: 0x%x\n", hr);
            return hr;
        }
        // Stops once the error is below one percent of the wanted height: for 200, within 2.
        if (s > 100.0f * std::fabs(s - measured.height))
            break;
        if (s < measured.height)
            high = mid;
        else
            low = mid;
    }
    // Takes the last size tried, even when the steps ran out before the tolerance was met. The
    // second part is 0, as in the trials of the loop, so the size keeps the meaning under which it
    // was measured.
    font_size = AxisWidthValue(mid, 0);
    return S_OK;
}

int32_t CD2D1Context::GetTextFormat(const void*, const AxisWidthValue& font_size, float& spacing)
{
    const float font_px = _axis_policy->AxisWidthValueToAxis(font_size, 1.0f);
    // The lookup serves as a check that a format of this size can be had; the spacing itself is
    // computed from the size. Ratio 1 makes it a value in window pixels.
    if (!_objCache.GetTextFormat(TextFormatKey{font_px})) {
        Util::Log::Info(L"CD2D1Context", L"GetTextFormat, fontsize: %.4f\n", font_px);
        return E_OUTOFMEMORY;
    }
    // Line spacing minus the baseline at 0.8 of it.
    spacing = 0.2f * LineHeightForFontSize(font_px);
    return S_OK;
}

std::shared_ptr<kmdraw::TextLayout> CD2D1Context::LayoutOf(const TextLayoutHandle& handle, const float* scale)
{
    return _objCache.GetDWTextLayoutObj(handle, scale);
}

int32_t CD2D1Context::TextLayout_Alloc(const wchar_t* text, const Size3D& max_size, const void*, const void*,
                                       const AxisWidthValue& font_size, TextLayoutHandle& handle)
{
    if (!_independent) {
        Util::Log::Info(L"CD2D1Context", L"TextLayout_Alloc, hr: 0x%x\n", WB_E_DRAW_FAILED);
        return WB_E_DRAW_FAILED;
    }
    // Box and font size are both taken at ratio 1, so the handle stands for a layout in window
    // pixels. The metric and hit-test calls convert back with the same ratio.
    const Size3D box = _axis_policy->AxisSizeToSurface(max_size, 1.0f);
    const float font_px = _axis_policy->AxisWidthValueToAxis(font_size, 1.0f);
    if (!_objCache.GetTextLayout(text ? text : L"", box.width, box.height, TextFormatKey{font_px}, handle)) {
        Util::Log::Info(L"CD2D1Context", L"TextLayout_Alloc GetDWTextLayoutObj, hr: 0x%x\n", WB_E_NO_TARGET);
        return WB_E_NO_TARGET;
    }
    return S_OK;
}

int32_t CD2D1Context::TextLayout_Free(TextLayoutHandle)
{
    // Layouts are handed out by the object cache, so a caller's free has no work to do here.
    // S_FALSE is a success code that still differs from S_OK.
    return S_FALSE;
}

// Declares the layout variable in the calling function and may return from it, so it must stand at
// function level and not under an unbraced if. name has to be a wide string literal, because the
// message text is joined to it at compile time.
#define KM_LAYOUT_OR_FAIL(name, layout, handle, scale)                                                               \
    if (!_independent) {                                                                                             \
        Util::Log::Info(L"CD2D1Context", name L", hr: 0x%x\n", WB_E_DRAW_FAILED);                                    \
        return WB_E_DRAW_FAILED;                                                                                     \
    }                                                                                                                \
    const auto layout = LayoutOf(handle, scale);                                                                     \
    if (!layout) {                                                                                                   \
        Util::Log::Info(L"CD2D1Context", name L", GetDWTextLayoutObj hr: 0x%x\n", WB_E_NO_TARGET);                   \
        return WB_E_NO_TARGET;                                                                                       \
    }

int32_t CD2D1Context::TextLayout_GetMetrics(TextLayoutHandle handle, TextLayoutMetrics& metrics)
{
    KM_LAYOUT_OR_FAIL(L"TextLayout_GetMetrics", layout, handle, nullptr)
    const kmdraw::LayoutMetrics m = layout->Metrics();
    // Uses the width without trailing whitespace, unlike MetricsText, so the two can differ for a
    // text that ends in spaces.
    metrics.rect = _axis_policy->SurfaceRectToAxis(Rect3D(m.left, m.top, m.left + m.width, m.top + m.height), 1.0f);
    metrics.line_count = m.lineCount;
    return S_OK;
}

int32_t CD2D1Context::TextLayout_GetLineMetrics(TextLayoutHandle handle, LineMetrics* lines,
                                                const uint32_t& capacity, uint32_t& count)
{
    KM_LAYOUT_OR_FAIL(L"TextLayout_GetLineMetrics", layout, handle, nullptr)
    const auto all = layout->LineMetrics();
    // Stored before the capacity test, so a refused caller learns the size to allocate. With 3
    // lines and a capacity of 2, count becomes 3 and no entry is written.
    count = static_cast<uint32_t>(all.size());
    if (capacity < all.size() || !lines) {
        Util::Log::Info(L"CD2D1Context", L"TextLayout_GetLineMetrics, GetMetrics hr: 0x%x\n", kBufferTooSmall);
        return kBufferTooSmall;
    }
    for (size_t i = 0; i < all.size(); ++i) {
        lines[i].length = all[i].length;
        lines[i].trailing_whitespace_length = all[i].trailingWhitespaceLength;
        lines[i].newline_length = all[i].newlineLength;
        // A height alone is converted as a size with zero width, of which just the height is read
        // back. The baseline below and the cluster widths use the same device.
        lines[i].height = _axis_policy->SurfaceSizeToAxis(Size3D(0.0f, all[i].height), 1.0f).height;
        lines[i].baseline = _axis_policy->SurfaceSizeToAxis(Size3D(0.0f, all[i].baseline), 1.0f).height;
        lines[i].is_trimmed = all[i].isTrimmed ? 1 : 0;
    }
    return S_OK;
}

int32_t CD2D1Context::TextLayout_GetClusterMetrics(TextLayoutHandle handle, ClusterMetrics* clusters,
                                                   const uint32_t& capacity, uint32_t& count)
{
    KM_LAYOUT_OR_FAIL(L"TextLayout_GetClusterMetrics", layout, handle, nullptr)
    const auto all = layout->ClusterMetrics();
    count = static_cast<uint32_t>(all.size());
    // Comes before the null test, so a count query may pass a null array.
    if (capacity == 0)
        return S_OK;
    if (capacity < all.size() || !clusters) {
        Util::Log::Info(L"CD2D1Context", L"TextLayout_GetClusterMetrics, GetClusterMetrics hr: 0x%x\n",
                        kBufferTooSmall);
        return kBufferTooSmall;
    }
    for (size_t i = 0; i < all.size(); ++i) {
        clusters[i].width = _axis_policy->SurfaceSizeToAxis(Size3D(all[i].width, 0.0f), 1.0f).width;
        clusters[i].length = all[i].length;
        clusters[i].flags = all[i].flags;
    }
    return S_OK;
}

namespace {
// Converts at ratio 1, which fits hits from layouts fetched with a null scale. A hit from a layout
// scaled for drawing would come out too large.
HitTestMetrics ToMetrics(const kmdraw::HitTestInfo& hit, CAxisPolicyBase& policy)
{
    HitTestMetrics m;
    m.text_position = hit.textPosition;
    m.length = hit.length;
    m.rect = policy.SurfaceRectToAxis(Rect3D(hit.left, hit.top, hit.left + hit.width, hit.top + hit.height), 1.0f);
    m.bidi_level = hit.bidiLevel;
    m.is_text = hit.isText ? 1 : 0;
    m.is_trimmed = hit.isTrimmed ? 1 : 0;
    return m;
}
} // namespace

int32_t CD2D1Context::TextLayout_HitTestPoint(TextLayoutHandle handle, const Point3D& point, BOOL& trailing,
                                              BOOL& inside, HitTestMetrics& metrics)
{
    KM_LAYOUT_OR_FAIL(L"TextLayout_HitTestPoint", layout, handle, nullptr)
    const Size3D p = _axis_policy->AxisSizeToSurface(Size3D(point.x, point.y), 1.0f);
    bool isTrailing = false, isInside = false;
    const kmdraw::HitTestInfo hit = layout->HitTestPoint(p.width, p.height, isTrailing, isInside);
    trailing = isTrailing ? 1 : 0;
    inside = isInside ? 1 : 0;
    metrics = ToMetrics(hit, *_axis_policy);
    return S_OK;
}

int32_t CD2D1Context::TextLayout_HitTestTextPosition(TextLayoutHandle handle, const uint32_t& position,
                                                     const BOOL& trailing, Point3D& point, HitTestMetrics& metrics)
{
    KM_LAYOUT_OR_FAIL(L"TextLayout_HitTestTextPosition", layout, handle, nullptr)
    float x = 0, y = 0;
    const kmdraw::HitTestInfo hit = layout->HitTestTextPosition(position, trailing != 0, x, y);
    // The caret position is likewise an offset within the layout, so it goes back through the size
    // conversion.
    const Size3D p = _axis_policy->SurfaceSizeToAxis(Size3D(x, y), 1.0f);
    point = Point3D(p.width, p.height, 0.0f);
    metrics = ToMetrics(hit, *_axis_policy);
    return S_OK;
}

int32_t CD2D1Context::TextLayout_HitTestTextRange(TextLayoutHandle handle, const uint32_t& position,
                                                  const uint32_t& length, const Point3D& origin,
                                                  HitTestMetrics* metrics, const uint32_t& capacity,
                                                  uint32_t& count)
{
    KM_LAYOUT_OR_FAIL(L"TextLayout_HitTestTextRange", layout, handle, nullptr)
    const Size3D o = _axis_policy->AxisSizeToSurface(Size3D(origin.x, origin.y), 1.0f);
    const auto hits = layout->HitTestTextRange(position, length, o.width, o.height);
    count = static_cast<uint32_t>(hits.size());
    // One position range can yield several boxes, for example when it spans lines, so callers can
    // ask for the number first with a capacity of 0.
    if (capacity == 0)
        return S_OK;
    if (capacity < hits.size() || !metrics) {
        Util::Log::Info(L"CD2D1Context", L"TextLayout_HitTestTextRange, GetClusterMetrics2 hr: 0x%x\n",
                        kBufferTooSmall);
        return kBufferTooSmall;
    }
    for (size_t i = 0; i < hits.size(); ++i)
        metrics[i] = ToMetrics(hits[i], *_axis_policy);
    return S_OK;
}

int32_t CD2D1Context::TextLayout_Draw(TextLayoutHandle handle, const uint32_t& rlt, const Point3D& origin,
                                      const uint32_t& color, const RoundClip* clip)
{
    RenderTargetSlot* slot = nullptr;
    if (const int32_t hr = Prologue(L"TextLayout_Draw", rlt, false, slot); hr < 0)
        return hr;
    // Passes the render ratio where the queries pass null, so the text is laid out at back-buffer
    // resolution and not enlarged from window pixels. Prologue has run already, so a call outside
    // a pass fails before any layout is looked up.
    KM_LAYOUT_OR_FAIL(L"TextLayout_Draw", layout, handle, &_render_ratio)
    const bool layered = PushRoundRectLayer(*slot->render_target, clip);
    // origin is a position on the board, so it takes the point conversion, unlike the offsets of
    // the hit tests.
    slot->render_target->DrawTextLayout(ToSurface(origin), *layout, color);
    if (layered)
        slot->render_target->PopClip();
    return S_OK;
}
#undef KM_LAYOUT_OR_FAIL
