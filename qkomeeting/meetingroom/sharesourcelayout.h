#pragma once
// The share source dialog's measures and text rules, apart from its widgets:
// caption cleaning, picture sizes, grid cells and where the engine draws a
// window's live thumbnail.

#include <QRect>
#include <QSize>
#include <QString>

// Window titles may carry invisible format characters (zero-width marks,
// direction overrides, the byte order mark) that would make two titles look
// alike; they are removed with the whole U+2000..U+206F block, then white
// space is trimmed.
QString CleanShareSourceText(const QString& text);

// A picture kept in proportion inside 145 x 80 (16:9 gives 142 x 80); an
// empty size for a picture without width or height.
QSize ShareThumbnailLabelSize(const QSize& picture);

// Item sizes at a display scale: 161 x 123 and the gap, each truncated.
struct ShareGridMetrics {
    int itemWidth;
    int itemHeight;
    int gap;
};
ShareGridMetrics ShareGridMetricsForScale(double scale, int baseGap);

// How far the window cells are shifted up for a scroll fraction: n windows
// after k other items, rows beyond the first two visible ones.
int ShareWindowsScrollOffset(int windows, int itemsBefore, int itemHeight, double fraction);

// A window item's cell at grid position p (4 a row), shifted up by offset.
QRect ShareWindowCell(int position, const ShareGridMetrics& m, double scale, int offset);

// Where the engine draws the window's live thumbnail in the overlay
// (left, top, right, bottom as a QRect built from those edges), or an empty
// rectangle (all zeros) when the cell is scrolled out of the three visible
// rows.
struct ThumbnailEdges {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const ThumbnailEdges& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};
ThumbnailEdges ShareWindowThumbnailEdges(const QRect& cell, int itemHeight, double scale);
