/*
 * Keeps a page's elements listed in the grid cells their boxes touch. Place works out the cell
 * range, and if it changed, Take removes the old listing before a slot is filled and listed again.
 * The element carries its slot and cell range in Slots(), which Take relies on to find each
 * listing, so those marks must change only together with the lists.
 */
#include "sketchpad/hitgrid.h"

#include <algorithm>
#include <cmath>

namespace {
// Boxes over more cells than this go to the list every query visits.
constexpr int64_t kMaxCellsPerElem = 4096;

void EraseOne(std::vector<uint32_t>& list, uint32_t slot)
{
    const auto it = std::find(list.begin(), list.end(), slot);
    if (it != list.end()) {
        *it = list.back();
        list.pop_back();
    }
}
} // namespace

// Sorts the corners, so a box drawn right to left still gives first <= last: left 0.1 and right
// 0.05 give columns 1 to 3.
void CHitGrid::CellsOf(const Rect3D& rect, int cells[4])
{
    cells[0] = CellIndex(std::min(rect.left, rect.right));
    cells[1] = CellIndex(std::min(rect.top, rect.bottom));
    cells[2] = CellIndex(std::max(rect.left, rect.right));
    cells[3] = CellIndex(std::max(rect.top, rect.bottom));
}

bool CHitGrid::IsWide(const int cells[4])
{
    // Widened before multiplying, as clamped spans can overflow an int. 64 by 64 cells is 4096 and
    // still listed per cell; 65 by 64 is wide.
    return static_cast<int64_t>(cells[2] - cells[0] + 1) * (cells[3] - cells[1] + 1) > kMaxCellsPerElem;
}

void CHitGrid::SlotList::EraseOne(uint32_t slot)
{
    const uint32_t here = _n < kInline ? _n : kInline;
    uint32_t* at = std::find(_inline, _inline + here, slot);
    if (at == _inline + here) {
        const auto it = std::find(_more.begin(), _more.end(), slot);
        if (it == _more.end())
            return;
        *it = _more.back();
        _more.pop_back();
        --_n;
        return;
    }
    // _more holds slots only while the inline part is full, so a hole there is filled from _more
    // first. With 1 to 7 inline and 8, 9 in _more, erasing 3 puts 9 in its place.
    if (!_more.empty()) {
        *at = _more.back();
        _more.pop_back();
    } else {
        *at = _inline[here - 1];
    }
    --_n;
}

CHitGrid::SlotList& CHitGrid::MakeCell(int col, int row)
{
    if (!IsDense(col, row))
        return _cells[Key(col, row)];
    if (_dense.empty())
        _dense.resize(static_cast<size_t>(kDenseCols * kDenseRows));
    // Row by row: column 0, row 0 is at 20 * 64 + 32 = 1312.
    return _dense[static_cast<size_t>((row - kDenseTop) * kDenseCols + (col - kDenseLeft))];
}

void CHitGrid::DropCell(int col, int row, uint32_t slot)
{
    if (IsDense(col, row)) {
        if (!_dense.empty())
            _dense[static_cast<size_t>((row - kDenseTop) * kDenseCols + (col - kDenseLeft))].EraseOne(slot);
        return;
    }
    const auto it = _cells.find(Key(col, row));
    if (it == _cells.end())
        return;
    it->second.EraseOne(slot);
    // Emptied map cells go, so strokes far off the board leave none behind; dense ones stay for
    // reuse.
    if (it->second.empty())
        _cells.erase(it);
}

void CHitGrid::Take(CElementBase* elem)
{
    ElemPageSlots& marks = elem->Slots();
    if (!marks.indexed)
        return;
    const uint32_t slot = marks.slot;
    // Judged by the stored cells, the same test Place listed it by.
    if (IsWide(marks.cells)) {
        EraseOne(_wide, slot);
    } else {
        for (int row = marks.cells[1]; row <= marks.cells[3]; ++row)
            for (int col = marks.cells[0]; col <= marks.cells[2]; ++col)
                DropCell(col, row, slot);
    }
    // This also zeroes the stamp, so the slot's next element is not taken as already visited.
    _entries[slot] = Entry();
    _free.push_back(slot);
    marks.indexed = false;
    --_count;
}

void CHitGrid::Place(CElementBase* elem, const Rect3D& rect, const Rect3D& reach, double area, uint64_t order)
{
    if (!elem)
        return;
    int cells[4];
    CellsOf(rect, cells);
    ElemPageSlots& marks = elem->Slots();
    // A growing stroke mostly stays in its cells: only its entry changes.
    if (marks.indexed && std::equal(cells, cells + 4, marks.cells)) {
        Entry& entry = _entries[marks.slot];
        entry.rect = Box(rect);
        entry.reach = Box(reach);
        entry.area = area;
        entry.order = order;
        return;
    }
    Take(elem);
    uint32_t slot;
    if (!_free.empty()) {
        slot = _free.back();
        _free.pop_back();
    } else {
        slot = static_cast<uint32_t>(_entries.size());
        _entries.emplace_back();
    }
    // Taken only now, since emplace_back may move the array.
    Entry& entry = _entries[slot];
    entry.rect = Box(rect);
    entry.reach = Box(reach);
    entry.area = area;
    entry.order = order;
    entry.elem = elem;
    marks.slot = slot;
    std::copy(cells, cells + 4, marks.cells);
    if (IsWide(cells)) {
        _wide.push_back(slot);
    } else {
        for (int row = cells[1]; row <= cells[3]; ++row)
            for (int col = cells[0]; col <= cells[2]; ++col)
                MakeCell(col, row).push_back(slot);
    }
    marks.indexed = true;
    ++_count;
}

void CHitGrid::Remove(CElementBase* elem)
{
    if (elem)
        Take(elem);
}
