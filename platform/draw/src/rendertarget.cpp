/*
 * Draws into a bitmap held by RenderTarget, through a QPainter that exists only between BeginDraw
 * and EndDraw. The drawing calls test for that painter and return without effect when there is
 * none, while CopyFrom works only when there is none. Shapes, bitmaps and text use drawing units
 * scaled by the DPI; Clear, FillRegion and Composite drop the transform and work in device pixels.
 * CopyPixels and HalvePixels work on raw 32-bit pixels and need no painter.
 */
#include <platform/draw/rendertarget.h>
#include <platform/draw/textlayout.h>

#include <cstring>

namespace kmdraw {

namespace {
// Past this side QImage's byte count overflows its limits on some builds.
constexpr int kMaxBitmapSide = 16384;
// 96 DPI in dots per metre, so that fonts sized in pixels stay in pixels.
constexpr int kDotsPerMetre96 = 3780;
} // namespace

QColor ColorFromRgba(uint32_t rgba)
{
    // For example 0xFF800040 becomes red 255, green 128, blue 0 and alpha 64.
    return QColor(static_cast<int>((rgba >> 24) & 0xFF), static_cast<int>((rgba >> 16) & 0xFF),
                  static_cast<int>((rgba >> 8) & 0xFF), static_cast<int>(rgba & 0xFF));
}

QPainterPath RoundedRectPath(const QRectF& rect, qreal rx, qreal ry)
{
    QPainterPath path;
    path.addRoundedRect(rect.normalized(), rx, ry);
    return path;
}

RenderTarget::~RenderTarget()
{
    Release();
}

int RenderTarget::MaximumBitmapSize()
{
    return kMaxBitmapSide;
}

bool RenderTarget::Create(int width, int height)
{
    // The old bitmap goes first, so after a failed Create the target holds none and IsValid is
    // false.
    Release();
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        return false;
    QImage made(width, height, QImage::Format_ARGB32_Premultiplied);
    if (made.isNull())
        return false;
    made.setDotsPerMeterX(kDotsPerMetre96);
    made.setDotsPerMeterY(kDotsPerMetre96);
    // A new QImage has undefined pixels, so it has to be filled before anything blends onto it.
    made.fill(Qt::transparent);
    image = std::move(made);
    return true;
}

void RenderTarget::Release()
{
    // The painter points at the image and must end before the image is replaced. An open pass is
    // closed by this too.
    painter.reset();
    image = QImage();
}

void RenderTarget::SetDpi(int x, int y)
{
    // Values that are not positive fall back to 96, so DipSize never divides by zero. A pass
    // already open keeps its scale, because only BeginDraw applies it.
    dpiX = x > 0 ? x : 96;
    dpiY = y > 0 ? y : 96;
}

QSizeF RenderTarget::DipSize() const
{
    // For example 1920 pixels at 144 DPI are 1280 units.
    return QSizeF(image.width() * 96.0 / dpiX, image.height() * 96.0 / dpiY);
}

bool RenderTarget::BeginDraw()
{
    if (image.isNull() || painter)
        return false;
    painter = std::make_unique<QPainter>(&image);
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    if (dpiX != 96 || dpiY != 96)
        painter->scale(dpiX / 96.0, dpiY / 96.0);
    return true;
}

bool RenderTarget::EndDraw()
{
    if (!painter)
        return false;
    painter->end();
    painter.reset();
    return true;
}

void RenderTarget::Clear(uint32_t rgba)
{
    if (!painter)
        return;
    painter->save();
    // Pushed clips and the scale are set aside until the restore, so the whole bitmap is cleared.
    // Source mode writes the colour's alpha as it is; a transparent colour would otherwise change
    // nothing.
    painter->setClipping(false);
    painter->resetTransform();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->fillRect(image.rect(), ColorFromRgba(rgba));
    painter->restore();
}

void RenderTarget::DrawLine(const QPointF& a, const QPointF& b, uint32_t rgba, qreal width, StrokeDash dash)
{
    if (!painter)
        return;
    QPen pen(ColorFromRgba(rgba), width, dash == StrokeDash::Dash ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap,
             Qt::RoundJoin);
    // Round caps would lengthen each dash by half the pen width at both ends and narrow the gaps.
    if (dash == StrokeDash::Dash)
        pen.setCapStyle(Qt::FlatCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawLine(a, b);
}

void RenderTarget::DrawPath(const QPainterPath& path, uint32_t rgba, qreal width, bool roundCaps)
{
    if (!painter)
        return;
    QPen pen(ColorFromRgba(rgba), width, Qt::SolidLine, roundCaps ? Qt::RoundCap : Qt::FlatCap,
             roundCaps ? Qt::RoundJoin : Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

void RenderTarget::FillPath(const QPainterPath& path, uint32_t rgba)
{
    if (!painter)
        return;
    // Pen and brush stay set after a call, so each shape method sets both; without this line the
    // pen of an earlier DrawLine would outline the path.
    painter->setPen(Qt::NoPen);
    painter->setBrush(ColorFromRgba(rgba));
    painter->drawPath(path);
}

void RenderTarget::DrawBitmap(const QImage& bitmap, const QRectF& destination, qreal opacity, Interpolation mode,
                              const QRectF& source)
{
    if (!painter || bitmap.isNull())
        return;
    painter->save();
    painter->setOpacity(opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF src = source.isEmpty() ? QRectF(bitmap.rect()) : source;
    const QRectF dst = destination.normalized();
    // Scale factors below 1 shrink: 400 source pixels drawn 100 wide give 0.25 and take the smooth
    // path in cubic mode, while 250 wide gives 0.625 and is drawn directly.
    const qreal sx = dst.width() / src.width();
    const qreal sy = dst.height() / src.height();
    // Bilinear is Qt's only filter; a downscale by more than half is first
    // done with smooth scaling, which filters over the whole area.
    if (mode == Interpolation::HighQualityCubic && (sx < 0.5 || sy < 0.5) && dst.width() >= 1 && dst.height() >= 1) {
        const QImage part = bitmap.copy(src.toAlignedRect());
        const QImage scaled = part.scaled(qMax(1, qRound(dst.width())), qMax(1, qRound(dst.height())),
                                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The prescaled size was rounded to whole numbers, so the result is still fitted to the
        // exact destination.
        painter->drawImage(dst, scaled, QRectF(scaled.rect()));
    } else {
        painter->drawImage(dst, bitmap, src);
    }
    painter->restore();
}

void RenderTarget::DrawTextLayout(const QPointF& origin, const TextLayout& layout, uint32_t rgba)
{
    if (!painter)
        return;
    layout.Draw(*painter, origin, ColorFromRgba(rgba));
}

void RenderTarget::PushClip(const QPainterPath& clip)
{
    if (!painter)
        return;
    // The state is saved before the clip changes, so that PopClip's restore brings the former clip
    // back. Intersecting keeps a nested clip inside the outer one; with no clip yet there is
    // nothing to intersect, and it is simply set.
    painter->save();
    painter->setClipPath(clip, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void RenderTarget::PushAxisAlignedClip(const QRectF& clip)
{
    if (!painter)
        return;
    painter->save();
    painter->setClipRect(clip.normalized(), painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void RenderTarget::ClipToRegion(const QRegion& region)
{
    if (!painter)
        return;
    // Set with no transform, so the clip stays in device pixels.
    const QTransform transform = painter->transform();
    painter->resetTransform();
    // This replaces the current clip and saves no state. Called ahead of the pushes, the region is
    // part of what each of them saves, so pops return to it; called after a push, it would replace
    // that clip and be lost at the pop.
    painter->setClipRegion(region);
    painter->setTransform(transform);
}

QRectF RenderTarget::ClipBounds() const
{
    // The bounds come back in drawing units, as the painter's scale is in force. An empty result
    // can mean an unclipped pass as well as no pass.
    return painter && painter->hasClipping() ? painter->clipBoundingRect() : QRectF();
}

void RenderTarget::FillRegion(const QRegion& region, uint32_t rgba)
{
    if (!painter)
        return;
    painter->save();
    // Region rectangles are device pixels, so the scale must not apply. Unlike in Clear, the clip
    // stays on and still limits the fill.
    painter->resetTransform();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    const QColor colour = ColorFromRgba(rgba);
    for (const QRect& r : region)
        painter->fillRect(r, colour);
    painter->restore();
}

void RenderTarget::Composite(const QImage& bitmap)
{
    if (!painter || bitmap.size() != image.size())
        return;
    painter->save();
    // With the scale removed, one bitmap pixel lands on one target pixel at any DPI.
    painter->resetTransform();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->drawImage(QPoint(0, 0), bitmap);
    painter->restore();
}

bool RenderTarget::CopyFrom(const QImage& source, const QRect& rect)
{
    // A copy during a pass would write to the image behind the active painter, so it is refused.
    if (painter || source.size() != image.size() || source.format() != image.format())
        return false;
    CopyPixels(source, image, rect);
    return true;
}

void CopyPixels(const QImage& from, QImage& to, const QRect& rect)
{
    // The copy below assumes four bytes per pixel and equal layouts; anything else is left
    // untouched.
    if (from.size() != to.size() || from.format() != to.format() || from.depth() != 32)
        return;
    const QRect r = rect & from.rect();
    if (r.isEmpty())
        return;
    const size_t bytes = static_cast<size_t>(r.width()) * 4;
    // Rows are copied one by one because the two images may differ in bytes per line. The
    // non-const scanLine first detaches the target from images that share its pixels, so those
    // keep their content.
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(to.scanLine(y) + static_cast<size_t>(r.left()) * 4,
                    from.constScanLine(y) + static_cast<size_t>(r.left()) * 4, bytes);
}

void HalvePixels(const QImage& from, QImage& to, const QRect& rect)
{
    // The size test keeps 2x + 1 and 2y + 1 inside the source: a target 50 wide needs at least 100
    // source columns, and x 49 reads columns 98 and 99. With an odd source side the last column or
    // row is not used.
    if (from.depth() != 32 || to.depth() != 32 || to.width() * 2 > from.width() || to.height() * 2 > from.height())
        return;
    const QRect r = rect & to.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* a = reinterpret_cast<const uint32_t*>(from.constScanLine(2 * y));
        const auto* b = reinterpret_cast<const uint32_t*>(from.constScanLine(2 * y + 1));
        auto* out = reinterpret_cast<uint32_t*>(to.scanLine(y));
        // Two channels at a time in 16-bit lanes: four bytes and the
        // rounding add up to at most 1022, which stays in its lane.
        constexpr uint32_t kLanes = 0x00FF00FFu;
        for (int x = r.left(); x <= r.right(); ++x) {
            const uint32_t p0 = a[2 * x], p1 = a[2 * x + 1], p2 = b[2 * x], p3 = b[2 * x + 1];
            // Adding 2 to each lane before the division by 4 rounds to nearest: 10, 20, 30 and 41
            // sum to 101, and 103 >> 2 is 25. Four times 255 gives 1022 >> 2, which is 255 again.
            const uint32_t even = (p0 & kLanes) + (p1 & kLanes) + (p2 & kLanes) + (p3 & kLanes) + 0x00020002u;
            const uint32_t odd = ((p0 >> 8) & kLanes) + ((p1 >> 8) & kLanes) + ((p2 >> 8) & kLanes) +
                                 ((p3 >> 8) & kLanes) + 0x00020002u;
            // The shift moves low bits of the upper lane into the lower one; the mask removes them
            // before the two halves are joined.
            out[x] = ((even >> 2) & kLanes) | (((odd >> 2) & kLanes) << 8);
        }
    }
}

void RenderTarget::PopClip()
{
    // This undoes the latest push and also brings back the pen, brush and transform saved with it.
    if (painter)
        painter->restore();
}

} // namespace kmdraw
