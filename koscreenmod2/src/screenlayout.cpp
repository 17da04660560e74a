/*
 * Computes where tiles go for a dialog size, person count and mode, and which part of the person
 * list a page shows. The functions keep no state between calls: the result depends on the
 * arguments alone. A layout first shrinks its cells to 16:9 through fit, then centres the group
 * with the space left over, mostly with 2 pixels between neighbours. Page ranges are worked out
 * separately from the rectangles, so a caller has to use the same page index for both.
 */
#include "screenlayout.h"

#include <algorithm>

namespace koscreen::layout {

void MyMake169Rect(QRect& rc)
{
    const int w = rc.width();
    const int h = rc.height();
    // Compared in floating point, so a small excess is cut too: 650x360 gives 40.6 against 40 and
    // becomes 640x360.
    if (w / 16.0 > h / 9.0)
        rc.setWidth(static_cast<int>(h * 16.0 / 9.0));
    else if (w / 16.0 < h / 9.0)
        rc.setHeight(static_cast<int>(w * 9.0 / 16.0));
}

QSize fit(int w, int h)
{
    QRect rc(0, 0, w, h);
    MyMake169Rect(rc);
    return rc.size();
}

void Make169Rect(QRect& rc, int dlgW, int dlgH)
{
    const int w = rc.width();
    const int h = rc.height();
    const int cx = dlgW / 2;
    const int cy = dlgH / 2;
    // Integer division is coarser than the test in MyMake169Rect: 650x360 gives 40 on both sides
    // and keeps its size.
    if (h / 9 < w / 16) {
        const int nw = static_cast<int>(h * 16.0 / 9.0);
        int left = rc.left() + (w - nw) / 2;
        // A tile narrower than half the dialog is put beside the centre line, not across it. At
        // 2000x360, nw is 640 and the centred left of 680 lies before cx 1000, so left becomes 359
        // and right 999.
        if (cx - nw > 0)
            left = left < cx ? cx - 1 - nw : cx + 1;
        rc.setLeft(left);
        rc.setRight(left + nw);
    } else if (w / 16 < h / 9) {
        const int nh = static_cast<int>(w * 9.0 / 16.0);
        int top = rc.top() + (h - nh) / 2;
        // The same for the horizontal centre line: at 320x400, nh is 180 and top moves from 110 to
        // 19, so bottom is 199, just above cy 200.
        if (nh <= cy)
            top = top < cy ? cy - 1 - nh : cy + 1;
        rc.setTop(top);
        rc.setBottom(top + nh);
    }
}

bool IsFocusMode(int mode) { return mode >= 4 && mode <= 8; }
bool Is6CurOr8CurMode(int mode) { return mode == 2 || mode == 3; }
int normalisedMode(int mode) { return (mode < 1 || mode > 9) ? 1 : mode; }

namespace {

// Edges set as the layouts set them: right = left + w, bottom = top + h.
QRect edges(int left, int top, int w, int h)
{
    QRect rc;
    rc.setLeft(left);
    rc.setTop(top);
    rc.setRight(left + w);
    rc.setBottom(top + h);
    return rc;
}

struct Grid {
    int cols;
    int rows;
    int gapW;
    int gapH;
};

// The gaps are totals for the grid, 2 pixels between neighbours, so three columns give 4. Above
// six persons the grid stays 3x2, because a page holds no more than kTilesPerPage.
Grid equalGrid(int n)
{
    if (n <= 1)
        return {1, 1, 0, 0};
    if (n == 2)
        return {2, 1, 2, 0};
    if (n <= 4)
        return {2, 2, 2, 2};
    return {3, 2, 4, 2};
}

} // namespace

QRect centredFitRect(int W, int H)
{
    const QSize s = fit(W, H);
    return edges((W - s.width()) / 2, (H - s.height()) / 2, s.width(), s.height());
}

std::vector<QRect> equalCutRects(int W, int H, int n, int pageIdx)
{
    std::vector<QRect> out;
    if (n <= 0)
        return out;
    // The grid follows the total n, not the tiles on this page: with 7 persons, page 1 has one
    // tile, in the first slot of a 3x2 grid.
    const Grid g = equalGrid(n);
    const QSize cell = fit((W - g.gapW) / g.cols, (H - g.gapH) / g.rows);
    const int cw = cell.width();
    const int ch = cell.height();
    for (int i = 0; i < kTilesPerPage; ++i) {
        const int idx = pageIdx * kTilesPerPage + i;
        if (idx >= n)
            break;
        const int x0 = (i % g.cols) * (cw + 2);
        const int y0 = (i / g.cols) * (ch + 2);
        QRect rc(x0, y0, cw, ch);
        if (n == 1) {
            rc = edges((W - cw) / 2, (H - ch) / 2, cw, ch);
        } else if (n == 2) {
            // Two tiles keep their x0 and are only centred vertically. At 1280x720 the cells are
            // 639x359, at left 0 and 641, with top 180.
            const int top = (H - ch) / 2;
            rc.setTop(top);
            rc.setBottom(top + ch);
        } else {
            int left;
            int top;
            if (n == 3) {
                top = ((H - 2 * ch) - 2) / 2 + (i / 2) * (ch + 2);
                // The third tile is centred under the first two: at 1280x720, cw is 638 and the
                // lefts are 1, 641 and 321.
                left = i < 2 ? ((W - 2 * cw) - 2) / 2 + i * (cw + 2) : (W - cw) / 2;
            } else if (n == 4) {
                left = ((W - 2 * cw) - 2) / 2 + (i % 2) * (cw + 2);
                top = ((H - 2 * ch) - 2) / 2 + (i / 2) * (ch + 2);
            } else {
                top = ((H - 2 * ch) - 2) / 2 + (i / 3) * (ch + 2);
                // With five persons the lower row has two tiles and is centred by itself. At
                // 1280x720, cw is 425, so the upper row starts at 0, 427 and 854 and the lower one
                // at 214 and 641.
                if (n == 5 && i >= 3)
                    left = ((W - 2 * cw) - 2) / 2 + (i % 3) * (cw + 2);
                else
                    left = ((W - 3 * cw) - 4) / 2 + (i % 3) * (cw + 2);
            }
            rc = edges(left, top, cw, ch);
        }
        out.push_back(rc);
    }
    return out;
}

namespace {

// The start shared by six and eight split: one person is centred alone;
// otherwise the big tile is num/den of the 16:9 area, fitted again.
struct SplitStart {
    std::vector<QRect> rects;
    bool done = false;
    int offX = 0;
    int offY = 0;
    QSize big;
};

SplitStart splitStart(int W, int H, int n, int num, int den)
{
    SplitStart st;
    if (n <= 1) {
        if (n == 1)
            st.rects.push_back(centredFitRect(W, H));
        st.done = true;
        return st;
    }
    const QSize a = fit(W, H);
    st.offX = (W - a.width()) / 2;
    st.offY = (H - a.height()) / 2;
    // One pixel is taken off before fitting, which makes room for the gap beside the big tile. For
    // six split at 1280x720 this is fit(852, 479), giving 851x479.
    st.big = fit((num * a.width()) / den - 1, (num * a.height()) / den - 1);
    return st;
}

} // namespace

std::vector<QRect> sixCutRects(int W, int H, int n)
{
    SplitStart st = splitStart(W, H, n, 2, 3);
    std::vector<QRect>& out = st.rects;
    if (st.done)
        return out;
    const int offX = st.offX;
    const int offY = st.offY;
    const QSize b = st.big;
    const QRect big = edges(offX, offY, b.width(), b.height());
    out.push_back(big);
    // big.width() is one more than b.width(), because edges sets right to left + w: 851 becomes
    // 852, and sw is 426.
    const int sw = big.width() / 2;
    const int sh = big.height() / 2;
    // Persons after the sixth get no rectangle here.
    for (int i = 1; i < std::min(n, 6); ++i) {
        QRect rc;
        if (i <= 2) {
            rc.setLeft(big.right() + 2);
            rc.setRight(rc.left() + sw);
            rc.setTop(offY + (i - 1) * (sh + 1));
            // The min keeps the lower side tile level with the big one: at 1280x720 it starts at
            // 241 and would end at 480, but big ends at 479.
            rc.setBottom(std::min(rc.top() + sh - 1, big.bottom()));
        } else {
            rc.setLeft(offX + (i - 3) * (sw + 1));
            rc.setRight(rc.left() + sw - 1);
            rc.setTop(big.bottom() + 2);
            rc.setBottom(rc.top() + sh);
        }
        out.push_back(rc);
    }
    return out;
}

std::vector<QRect> eightCutRects(int W, int H, int n)
{
    SplitStart st = splitStart(W, H, n, 3, 4);
    std::vector<QRect>& out = st.rects;
    if (st.done)
        return out;
    const int offX = st.offX;
    const int offY = st.offY;
    const QSize b = st.big;
    const int sw = b.width() / 3;
    const int sh = b.height() / 3;
    const QRect big = edges(offX, offY, b.width(), b.height());
    out.push_back(big);
    for (int i = 1; i < std::min(n, 8); ++i) {
        QRect rc;
        if (i <= 3) {
            rc.setLeft(big.right() + 2);
            rc.setRight(rc.left() + sw - 1);
            rc.setTop(offY + (i - 1) * (sh + 1));
            // sh loses the remainder of the division by three, so the last side tile takes the big
            // tile's bottom. At 1280x720 that is 539, where 360 + 179 - 1 would give 538.
            rc.setBottom(i == 3 ? big.bottom() : rc.top() + sh - 1);
        } else {
            // Slots 4 to 6 run under the big tile, and slot 6 ends on its right edge. Slot 7 fills
            // the corner below the side column.
            rc.setLeft(i == 7 ? big.right() + 2 : offX + (i - 4) * (sw + 1));
            rc.setRight(i == 6 ? big.right() : rc.left() + sw - 1);
            rc.setTop(big.bottom() + 2);
            rc.setBottom(rc.top() + sh);
        }
        out.push_back(rc);
    }
    return out;
}

SpeakerGeometry speakerLayout(int mode, int W, int H, int n, bool rightHide, int stripCount)
{
    SpeakerGeometry g;
    if (n < 2) {
        g.focus = centredFitRect(W, H);
        return g;
    }
    QSize s;
    QSize f;
    if (mode == 5) {
        const int s0 = rightHide ? 0 : W / 6;
        s = fit(s0 - 2, (H - 10) / 6);
        f = fit(W - s.width(), H);
        const int left = ((W - f.width() - 2) - s.width()) / 2;
        g.focus = edges(left, (H - f.height()) / 2, f.width(), f.height());
    } else {
        s = fit(W / 6 - 2, H / 6 - 2);
        f = fit(W, (5 * H) / 6 - 2);
        const int left = (W - f.width()) / 2;
        // Outside mode 6 the strip lies along the top and the focus tile starts below it. At
        // 1280x720 the heights are 598 and 118, so top is 2 + 118 + 1 = 121.
        const int top = mode == 6 ? 1 : (H - f.height() - s.height()) / 2 + s.height() + 1;
        g.focus = edges(left, top, f.width(), f.height());
    }
    g.small = s;
    // m comes from the person count, not from stripCount, so a last page with fewer tiles begins
    // where a full page does.
    const int m = std::min(n - 1, kTilesPerPage);
    for (int k = 0; k < stripCount; ++k) {
        if (mode == 5) {
            const int y0 = (H - (s.height() * m + 2 * (m - 1))) / 2;
            g.strip.emplace_back(g.focus.right() + 2, y0 + k * (s.height() + 2), s.width(), s.height());
        } else {
            const int x0 = (W - (s.width() * m + 2 * (m - 1))) / 2;
            const int y = mode == 6 ? (5 * H) / 6 + 1 : 1;
            g.strip.emplace_back(x0 + k * (s.width() + 2), y, s.width(), s.height());
        }
    }
    return g;
}

Speaker4Geometry speaker4Layout(int W, int H, int n, int stripLength, int pageIdx)
{
    Speaker4Geometry g;
    if (n < 2) {
        g.focus = centredFitRect(W, H);
        return g;
    }
    const QSize b = fit(W / 2 - 1, H);
    QSize s(0, 0);
    int gap = 0;
    // With two persons the strip size and gap stay 0, so the pair is centred over the whole
    // height.
    if (n >= 3) {
        s = fit((W - 10) / 6, H / 6);
        gap = s.height() / 2;
    }
    g.small = s;
    // Pair, gap and strip are centred as one block: at 1280x720 the heights are 359, 59 and 118,
    // so top is 92 and rowTop 509.
    const int top = ((H - b.height()) - gap - s.height()) / 2;
    g.focus = QRect(((W - 2 * b.width()) - 2) / 2, top, b.width(), b.height());
    g.second = QRect(g.focus.right() + 2, top, b.width(), b.height());
    g.rowTop = g.focus.bottom() + gap;
    if (n > 2) {
        const int m = std::min(stripLength - pageIdx * kTilesPerPage, kTilesPerPage);
        // Only the first page is centred; later pages start at the left edge.
        const int x0 = pageIdx == 0 ? (W - m * (s.width() + 2)) / 2 : 0;
        for (int i = 0; i < kTilesPerPage; ++i) {
            if (pageIdx * kTilesPerPage + i >= stripLength)
                break;
            g.strip.emplace_back(x0 + i * (s.width() + 2), g.rowTop, s.width(), s.height());
        }
    }
    return g;
}

QRect singleFullRect(int W, int H)
{
    QRect rc(0, 0, W, H);
    Make169Rect(rc, W, H);
    return rc;
}

namespace {

// A page of k persons from the list, not counting the focus person.
StripRange pageSkippingFocus(int pageIdx, int k, int focusIdx)
{
    StripRange r;
    r.pageIdx = pageIdx;
    r.start = pageIdx * k;
    r.end = r.start + k;
    if (focusIdx >= 0) {
        // The range is counted in list positions, so the focus person's own place has to be added.
        // With k 6 and focus 2, page 0 is [0, 7), from which the caller still leaves out the
        // focus, and page 1 is [7, 13).
        if (r.start >= focusIdx) {
            ++r.start;
            ++r.end;
        } else if (focusIdx < r.start + k) {
            ++r.end;
        }
    }
    return r;
}

} // namespace

StripRange focusStartPos(int pageIdx, int focusIdx, int n)
{
    StripRange r = pageSkippingFocus(pageIdx, kTilesPerPage, focusIdx);
    // With 7 persons and focus 0, page 1 would start at 7, past the list, so page 0 with [1, 7) is
    // returned. end is not limited to n.
    while (r.start >= n && r.pageIdx > 0)
        r = pageSkippingFocus(r.pageIdx - 1, kTilesPerPage, focusIdx);
    return r;
}

StripRange picInPicStartPos(int pageIdx, int k, int focusIdx, int n)
{
    StripRange r = pageSkippingFocus(pageIdx, k, focusIdx);
    // With n 10, k 4 and focus 9, page 2 starts at 8; it is moved to 6, then to 5 because the
    // focus takes one of the last four places. end keeps its earlier value and can lie beyond n.
    if (n - r.start <= 4) {
        r.start = n - 4;
        if (focusIdx >= r.start)
            --r.start;
        r.start = std::max(r.start, 0);
    }
    return r;
}

int pageCount(int mode, int n)
{
    // Mode 8 shows two persons outside the strip: 7 persons make one page there and two in the
    // other modes.
    const int listed = mode == 8 ? n - 2 : n;
    if (listed <= 0)
        return 0;
    return (listed + kTilesPerPage - 1) / kTilesPerPage;
}

int modeChangedParam(int mode)
{
    if (mode >= 1 && mode <= 3)
        return 5;
    if (mode >= 4 && mode <= 8)
        return 6;
    return 7;
}

} // namespace koscreen::layout
