#pragma once
// Where a tip goes when its own place would cover something that must stay
// in sight (a video tile): the nearest free place, moved sideways or up.

#include <QRect>
#include <QVector>

namespace tipplace {

// The free place nearest `wanted` (sideways, up, or both; never down onto
// the bar below) inside `bounds`; `wanted` itself when it is free or when
// no place is.
QRect ClearOf(const QRect& wanted, const QVector<QRect>& keepOut, const QRect& bounds);

// The pointer offset (MessageTip::SetArrowOffset) that keeps a tip's
// pointer where it was before the tip moved by `dx`, as far as the body of
// a tip `width` wide with `margin` of shadow leaves it room.
int PointerOffset(int dx, int width, int margin);

} // namespace tipplace
