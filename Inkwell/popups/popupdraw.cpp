/*
 * Paints the two things the popups are built from: a picture stretched by nine cells and a centred
 * text. DrawNineGrid cuts source and destination with the same margins and pairs the cells by
 * index, while DrawCentredText hands box and format to a text layout.
 */
#include "popups/popupdraw.h"

#include <platform/draw/textlayout.h>

#include <array>

namespace {
// The nine cells of r, row by row from the top left.
std::array<QRectF, 9> NineGridPieces(const QRectF& r, int l, int t, int rr, int b)
{
    // A 100 × 50 rectangle with margins 10, 5, 20, 5 gives columns of 10, 70 and 20 and rows of 5,
    // 40 and 5.
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    return {QRectF(x, y, l, t),
            QRectF(x + l, y, w - l - rr, t),
            QRectF(x + w - rr, y, rr, t),
            QRectF(x, y + t, l, h - t - b),
            QRectF(x + l, y + t, w - l - rr, h - t - b),
            QRectF(x + w - rr, y + t, rr, h - t - b),
            QRectF(x, y + h - b, l, b),
            QRectF(x + l, y + h - b, w - l - rr, b),
            QRectF(x + w - rr, y + h - b, rr, b)};
}
} // namespace

void DrawNineGrid(QPainter& painter, const QImage& image, const QRectF& source, const QRectF& destination, int left,
                  int top, int right, int bottom)
{
    // Without margins only the centre cell has any area, so one draw of the whole picture does the
    // same.
    if (!left && !top && !right && !bottom) {
        painter.drawImage(destination, image, source);
        return;
    }
    const auto dst = NineGridPieces(destination, left, top, right, bottom);
    const auto src = NineGridPieces(source, left, top, right, bottom);
    // Margins larger than the rectangle make the middle cells negative in size: width 20 with
    // margins 16 and 16 gives -12. Such cells are skipped.
    for (size_t k = 0; k < dst.size(); ++k)
        if (dst[k].width() > 0 && dst[k].height() > 0 && src[k].width() > 0 && src[k].height() > 0)
            painter.drawImage(dst[k], image, src[k]);
}

void DrawCentredText(QPainter& painter, const QRectF& box, const std::wstring& text, const std::wstring& family,
                     int size, bool bold, bool italic, uint32_t argb)
{
    kmdraw::TextFormat format;
    format.family = QString::fromStdWString(family);
    format.size = static_cast<float>(size);
    format.weight = bold ? 700 : 400;
    format.style = italic ? 2 : 0;
    format.textAlign = kmdraw::TextAlign::Center;
    format.paragraphAlign = kmdraw::ParagraphAlign::Center;
    const kmdraw::TextLayout layout(text, format, static_cast<float>(box.width()), static_cast<float>(box.height()));
    // fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
    layout.Draw(painter, box.topLeft(), QColor::fromRgba(argb));
}
