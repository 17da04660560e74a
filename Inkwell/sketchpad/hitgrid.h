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
    // Side of a cell in axis units (the board is one unit high).
    static constexpr float kCell = 1.0f / 32;

    // Puts the element in (or moves it to) the cells of rect.
    void Place(CElementBase* elem, const Rect3D& rect);
    void Remove(CElementBase* elem);
    size_t Size() const { return _count; }

    // Every element whose cells meet rect, once each, in no set order.
    template <typename Fn>
    void Visit(const Rect3D& rect, Fn&& fn)
    {
        int c[4];
        CellsOf(rect, c);
        // An element is either wide or listed in its cells, once in each: one
        // cell can give no element twice.
        if (c[0] == c[2] && c[1] == c[3]) {
            for (CElementBase* elem : _wide)
                fn(elem);
            const auto it = _cells.find(Key(c[0], c[1]));
            if (it != _cells.end())
                for (CElementBase* elem : it->second)
                    fn(elem);
            return;
        }
        const uint64_t stamp = ++_stamp;
        auto once = [&](CElementBase* elem) {
            ElemPageSlots& marks = elem->Slots();
            if (marks.stamp == stamp)
                return;
            marks.stamp = stamp;
            fn(elem);
        };
        for (CElementBase* elem : _wide)
            once(elem);
        for (int row = c[1]; row <= c[3]; ++row)
            for (int col = c[0]; col <= c[2]; ++col) {
                const auto it = _cells.find(Key(col, row));
                if (it != _cells.end())
                    for (CElementBase* elem : it->second)
                        once(elem);
            }
    }

private:
    static uint64_t Key(int col, int row)
    {
        return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(col);
    }
    static void CellsOf(const Rect3D& rect, int cells[4]);
    static bool IsWide(const int cells[4]);
    void Take(CElementBase* elem);

    std::unordered_map<uint64_t, std::vector<CElementBase*>> _cells;
    // Elements over too many cells to list in each: visited on every query.
    std::vector<CElementBase*> _wide;
    size_t _count = 0;
    uint64_t _stamp = 0;
};
