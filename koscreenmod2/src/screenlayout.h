#pragma once

// Tile geometry of the layout modes as plain functions of the dialog size and
// the number of persons. Sizes are plain pixels; rectangles follow QRect's
// inclusive right and bottom edges, so a tile whose right edge is set to
// left + w comes out w + 1 wide, as the layouts have always drawn it.

#include <QRect>
#include <QSize>

#include <vector>

namespace koscreen::layout {

constexpr int kTilesPerPage = 6;
constexpr int kPoolSize = 8;

// 16:9 fitting: the wider side is cut, the left/top edge kept.
void MyMake169Rect(QRect& rc);
QSize fit(int w, int h);
// Fitting about the dialog's centre lines, used by the single full mode.
void Make169Rect(QRect& rc, int dlgW, int dlgH);

bool IsFocusMode(int mode);
bool Is6CurOr8CurMode(int mode);
// A stored mode outside 1..9 is laid out as equal split.
int normalisedMode(int mode);

// Equal split: rectangles of the slots on page pageIdx for n persons.
std::vector<QRect> equalCutRects(int W, int H, int n, int pageIdx);
// Six and eight split: rectangles of the first min(n, 6 or 8) slots.
std::vector<QRect> sixCutRects(int W, int H, int n);
std::vector<QRect> eightCutRects(int W, int H, int n);
// A single tile fitted to 16:9 and centred (one person in the split and
// speaker modes, the focus tile of picture in picture).
QRect centredFitRect(int W, int H);

// Speaker left (5), top (6) and bottom (7).
struct SpeakerGeometry {
    QRect focus;
    QSize small;
    std::vector<QRect> strip;   // slot k of the page
};
// n persons in the list (focus included); stripCount is the number of strip
// slots the page fills.
SpeakerGeometry speakerLayout(int mode, int W, int H, int n, bool rightHide, int stripCount);

// Dual focus (8).
struct Speaker4Geometry {
    QRect focus;
    QRect second;
    QSize small;
    int rowTop = 0;
    std::vector<QRect> strip;
};
Speaker4Geometry speaker4Layout(int W, int H, int n, int stripLength, int pageIdx);

// Single full (9): the dialog rectangle through the centre-line fitting.
QRect singleFullRect(int W, int H);

// Range [start, end) of the list shown by the speaker strip on a page, skipping
// the focus person at focusIdx (-1 when none). The page is pulled back while it
// starts beyond the list.
struct StripRange {
    int start = 0;
    int end = 0;
    int pageIdx = 0;
};
StripRange focusStartPos(int pageIdx, int focusIdx, int n);
// Range of the picture-in-picture window's page of k persons; the last page is
// filled back to four persons.
StripRange picInPicStartPos(int pageIdx, int k, int focusIdx, int n);

// Number of pages in a mode for n persons.
int pageCount(int mode, int n);

// Notify code 8's wParam for the mode in force after a double click.
int modeChangedParam(int mode);

} // namespace koscreen::layout
