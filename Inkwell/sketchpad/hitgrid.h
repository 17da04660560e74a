#pragma once
// A grid of buckets over the board's axis plane for a page's hit tests: each
// element sits in every cell its box touches, so a point's candidates are
// the few elements of the cells around it rather than the whole page. The
// page keeps it in step as elements come, go, move and grow.

#include "model/elementbase.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CHitGrid {
public:
    // A box as the query reads it (a Rect3D carries a table pointer).
    struct Box {
        float left = 0, top = 0, right = 0, bottom = 0;
        Box() = default;
        explicit Box(const Rect3D& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
    };
    // Side of a cell in axis units (the board is one unit high).
    static constexpr float kCell = 1.0f / 32;

    // Puts the element in (or moves it to) the cells of rect; reach (a box
    // within rect the query may pass the element over by), area and its
    // stacking order are kept beside it for the query.
    void Place(CElementBase* elem, const Rect3D& rect, const Rect3D& reach, double area, uint64_t order);
    void Remove(CElementBase* elem);
    size_t Size() const { return _count; }

    // Every element whose cells meet rect, once each, in no set order, with
    // the boxes, area and order it was placed with and its slot (a number
    // it keeps until it leaves the grid or changes cells):
    // fn(elem, box, reach, area, order, slot).
    // The boxes sit in one array, so a query reads no element it then passes
    // over.
    template <typename Fn>
    void Visit(const Rect3D& rect, Fn&& fn)
    {
        int c[4];
        CellsOf(rect, c);
        // An element is either wide or listed in its cells, once in each: one
        // cell can give no element twice.
        if (c[0] == c[2] && c[1] == c[3]) {
            for (const uint32_t slot : _wide)
                Give(slot, fn);
            if (const SlotList* cell = Cell(c[0], c[1]))
                cell->ForEach([&](uint32_t slot) { Give(slot, fn); });
            return;
        }
        const uint64_t stamp = ++_stamp;
        auto once = [&](uint32_t slot) {
            Entry& entry = _entries[slot];
            if (entry.stamp == stamp)
                return;
            entry.stamp = stamp;
            Give(slot, fn);
        };
        for (const uint32_t slot : _wide)
            once(slot);
        for (int row = c[1]; row <= c[3]; ++row)
            for (int col = c[0]; col <= c[2]; ++col)
                if (const SlotList* cell = Cell(col, row))
                    cell->ForEach(once);
    }

    // Visit for the box of one point: its cell alone.
    template <typename Fn>
    void VisitPoint(float x, float y, Fn&& fn)
    {
        for (const uint32_t slot : _wide)
            Give(slot, fn);
        if (const SlotList* cell = Cell(CellIndex(x), CellIndex(y)))
            cell->ForEach([&](uint32_t slot) { Give(slot, fn); });
    }

    // A cell's slots: the first few inside the cell itself, so that a query
    // of a cell with few strokes follows no pointer to reach them.
    class SlotList {
    public:
        size_t size() const { return _n; }
        bool empty() const { return _n == 0; }
        void push_back(uint32_t slot)
        {
            if (_n < kInline)
                _inline[_n] = slot;
            else
                _more.push_back(slot);
            ++_n;
        }
        // Takes one copy of slot out (the last one moves into its place).
        void EraseOne(uint32_t slot);
        template <typename Fn>
        void ForEach(Fn&& fn) const
        {
            const uint32_t here = _n < kInline ? _n : kInline;
            for (uint32_t i = 0; i < here; ++i)
                fn(_inline[i]);
            if (_n > kInline)
                for (const uint32_t slot : _more)
                    fn(slot);
        }

    private:
        static constexpr uint32_t kInline = 7;
        uint32_t _n = 0;
        uint32_t _inline[kInline] = {};
        std::vector<uint32_t> _more;
    };

private:
    static uint64_t Key(int col, int row)
    {
        return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(col);
    }
    // The cells over the board and a little around it sit in one array (made
    // with the first element); the rest, by key in a map.
    static constexpr int kDenseLeft = -32, kDenseTop = -20, kDenseCols = 64, kDenseRows = 40;
    static bool IsDense(int col, int row)
    {
        return col >= kDenseLeft && col < kDenseLeft + kDenseCols && row >= kDenseTop && row < kDenseTop + kDenseRows;
    }
    const SlotList* Cell(int col, int row) const
    {
        if (IsDense(col, row))
            return _dense.empty() ? nullptr
                                  : &_dense[static_cast<size_t>((row - kDenseTop) * kDenseCols + (col - kDenseLeft))];
        const auto it = _cells.find(Key(col, row));
        return it == _cells.end() ? nullptr : &it->second;
    }
    SlotList& MakeCell(int col, int row);
    void DropCell(int col, int row, uint32_t slot);
    // Cells far off the board are folded into the edge ones.
    static constexpr int kCellLimit = 1 << 16;
    // floor(v / kCell) clamped to the limits. The floor is taken from the
    // truncation: a library call for floor costs more than the rest of a query.
    static int CellIndex(float v)
    {
        const float q = v / kCell;
        // floor(q) > -limit exactly when q >= 1 - limit, floor(q) < limit when q < limit.
        if (!(q >= 1 - kCellLimit))
            return -kCellLimit;
        if (!(q < kCellLimit))
            return kCellLimit;
        const int t = static_cast<int>(q);
        return static_cast<float>(t) > q ? t - 1 : t;
    }
    static void CellsOf(const Rect3D& rect, int cells[4]);
    static bool IsWide(const int cells[4]);
    void Take(CElementBase* elem);
    template <typename Fn>
    void Give(uint32_t slot, Fn& fn)
    {
        const Entry& entry = _entries[slot];
        fn(entry.elem, entry.rect, entry.reach, entry.area, entry.order, slot);
    }

    struct Entry {
        Box rect;
        Box reach;
        double area = 0;
        uint64_t order = 0;
        CElementBase* elem = nullptr;
        uint64_t stamp = 0;
    };
    std::vector<Entry> _entries; // by slot; a free slot holds no element
    std::vector<uint32_t> _free;
    std::vector<SlotList> _dense;
    std::unordered_map<uint64_t, SlotList> _cells;
    // Elements over too many cells to list in each: visited on every query.
    std::vector<uint32_t> _wide;
    size_t _count = 0;
    uint64_t _stamp = 0;
};
