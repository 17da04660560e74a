#include "tipplace.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace tipplace {

namespace {
bool Free(const QRect& r, const QVector<QRect>& keepOut)
{
    return std::none_of(keepOut.begin(), keepOut.end(), [&](const QRect& k) { return k.intersects(r); });
}
} // namespace

QRect ClearOf(const QRect& wanted, const QVector<QRect>& keepOut, const QRect& bounds)
{
    if (Free(wanted, keepOut))
        return wanted;
    // Every edge of a free place meets the edge of something kept out, or
    // stays where it was: those moves are all there is to try.
    QVector<int> dxs{0};
    QVector<int> dys{0};
    for (const QRect& k : keepOut) {
        dxs << k.left() - 1 - wanted.right() << k.right() + 1 - wanted.left();
        const int up = k.top() - 1 - wanted.bottom();
        if (up < 0)
            dys << up;
    }
    QRect best;
    long bestCost = std::numeric_limits<long>::max();
    for (const int dx : dxs)
        for (const int dy : dys) {
            const QRect r = wanted.translated(dx, dy);
            const long cost = long(std::abs(dx)) + std::abs(dy);
            if (cost < bestCost && bounds.contains(r) && Free(r, keepOut)) {
                best = r;
                bestCost = cost;
            }
        }
    return best.isNull() ? wanted : best;
}

int PointerOffset(int dx, int width, int margin)
{
    // The pointer is 10 px wide and keeps 10 px of the body on either side.
    const int limit = std::max(0, width / 2 - 15 - margin - 6);
    return std::clamp(dx, -limit, limit);
}

} // namespace tipplace
