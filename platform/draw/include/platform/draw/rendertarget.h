#pragma once
// A bitmap render target over Qt's raster painter: a premultiplied ARGB
// QImage and the painter of its open drawing pass. It has the shape of the
// calls the render engine makes on its off-screen targets (begin, clear,
// lines and paths with one brush colour, bitmaps with an interpolation mode,
// clip layers, end). What differs from a GPU target: nothing is ever lost
// (no device loss), and the largest bitmap is a fixed side of 16384 pixels.

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <cstdint>
#include <memory>

namespace kmdraw {

class TextLayout;

// 0xRRGGBBAA (red in the top byte, alpha in the low byte) as a Qt colour.
QColor ColorFromRgba(uint32_t rgba);

enum class Interpolation { Linear, HighQualityCubic };
enum class StrokeDash { Solid, Dash };

class RenderTarget final {
public:
    RenderTarget() = default;
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Largest side a bitmap may have, as a device reports its maximum
    // bitmap size.
    static int MaximumBitmapSize();

    // A transparent bitmap of width × height pixels; false (nothing made)
    // when a side is not positive, above the maximum or memory is short.
    bool Create(int width, int height);
    void Release();
    bool IsValid() const { return !image.isNull(); }
    QSize PixelSize() const { return image.size(); }
    // Drawing coordinates are device-independent units of 1/96 inch: a pass
    // scales them by dpi / 96 (96 by default).
    void SetDpi(int dpiX, int dpiY);
    QSizeF DipSize() const;

    // Opens a pass (false when one is open or there is no bitmap).
    bool BeginDraw();
    // Closes the open pass; false when none is open.
    bool EndDraw();
    bool IsDrawing() const { return painter != nullptr; }

    // The calls below need an open pass and do nothing without one.
    void Clear(uint32_t rgba);
    // Round caps and joins, like the engine's stroke styles; dashes flat.
    void DrawLine(const QPointF& a, const QPointF& b, uint32_t rgba, qreal width, StrokeDash dash);
    void DrawPath(const QPainterPath& path, uint32_t rgba, qreal width, bool roundCaps);
    void FillPath(const QPainterPath& path, uint32_t rgba);
    // source empty: the whole bitmap.
    void DrawBitmap(const QImage& bitmap, const QRectF& destination, qreal opacity, Interpolation mode,
                    const QRectF& source = QRectF());
    void DrawTextLayout(const QPointF& origin, const TextLayout& layout, uint32_t rgba);

    // Clip layers nest; every push needs its pop.
    void PushClip(const QPainterPath& clip);
    void PushAxisAlignedClip(const QRectF& clip);
    void PopClip();
    // Regional passes, in device pixels: every later call of the pass is
    // clipped to the region (pops never go below it).
    void ClipToRegion(const QRegion& region);
    // The bounds of the open pass's clip in drawing units; empty without one.
    QRectF ClipBounds() const;
    // Sets the region's pixels to the colour (no blending).
    void FillRegion(const QRegion& region, uint32_t rgba);
    // Blends a bitmap of the same pixel size over this one, pixel for pixel.
    void Composite(const QImage& bitmap);
    // Copies the rectangle's pixels from a bitmap of the same size and format
    // (outside a pass).
    bool CopyFrom(const QImage& source, const QRect& rect);

    const QImage& Image() const { return image; }

private:
    QImage image;
    std::unique_ptr<QPainter> painter;
    int dpiX = 96, dpiY = 96;
};

// Copies the rectangle's pixels between two bitmaps of the same size and format.
void CopyPixels(const QImage& from, QImage& to, const QRect& rect);
// Each pixel of rect in `to` (half the size of `from`) becomes the mean of
// its 2 × 2 block in `from`: a downscale that gives the same pixels for any
// part as for the whole.
void HalvePixels(const QImage& from, QImage& to, const QRect& rect);

// A rounded rectangle as a clip or fill path.
QPainterPath RoundedRectPath(const QRectF& rect, qreal rx, qreal ry);

} // namespace kmdraw
