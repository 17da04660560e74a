#include "sharesourcelayout.h"

#include <algorithm>

namespace {

bool IsRemovedFormatCharacter(ushort u)
{
    return (u >= 0x2000 && u <= 0x206F) || u == 0xFEFF;
}

} // namespace

QString CleanShareSourceText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!IsRemovedFormatCharacter(c.unicode()))
            out.append(c);
    return out.trimmed();
}

QSize ShareThumbnailLabelSize(const QSize& picture)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return QSize();
    const float r = float(picture.width()) / float(picture.height());
    return QSize(std::min(145, int(80 * r)), std::min(80, int(145 / r)));
}

ShareGridMetrics ShareGridMetricsForScale(double scale, int baseGap)
{
    return ShareGridMetrics{int(161 * scale), int(123 * scale), int(baseGap * scale)};
}

int ShareWindowsScrollOffset(int windows, int itemsBefore, int itemHeight, double fraction)
{
    const int rowsBeyond = (windows + itemsBefore - 1) / 4 - 2;
    const int range = rowsBeyond * (itemHeight + 12);
    return std::max(0, int(range * fraction));
}

QRect ShareWindowCell(int position, const ShareGridMetrics& m, double scale, int offset)
{
    const int left = int((position % 4) * (m.itemWidth + 12 * scale));
    const int top = int((position / 4) * (m.itemHeight + 12 * scale)) - offset;
    return QRect(QPoint(left, top), QSize(m.itemWidth, m.itemHeight));
}

ThumbnailEdges ShareWindowThumbnailEdges(const QRect& cell, int itemHeight, double scale)
{
    // QRect's right and bottom are inclusive; the cell's edges are left + w and top + h.
    const int right = cell.left() + cell.width();
    const int bottom = cell.top() + cell.height();
    int t = int(cell.top() + 8 * scale);
    int b = int(bottom - 34 * scale);
    if (b <= 0 || t >= 3 * itemHeight)
        return ThumbnailEdges{};
    t = std::max(t, 0);
    b = std::min(b, 3 * itemHeight);
    return ThumbnailEdges{int(cell.left() + 24 * scale), int(t + 16 * scale), int(right + 8 * scale),
                          int(b + 16 * scale)};
}
