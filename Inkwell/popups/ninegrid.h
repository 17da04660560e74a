#pragma once
// The nine cells of a rectangle cut by margins (left, top, right, bottom),
// row by row from the top left: corners keep their size, edges and centre
// stretch.

#include <QRectF>

#include <array>

inline std::array<QRectF, 9> NineGridPieces(const QRectF& r, int l, int t, int rr, int b)
{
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
