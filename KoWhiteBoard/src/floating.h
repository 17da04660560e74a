#pragma once

// Placement and dragging shared by the floating windows (tool bar, restore
// button).

#include <QPoint>

class QMouseEvent;
class QWidget;

namespace kowb {

// Pushes a floating window back inside: over a followed window, inside the
// virtual desktop (the far edge wins for a window larger than it; moved
// only when the place changes); otherwise inside `range` (left, top, right,
// bottom; the near edge wins; an empty range confines nothing), logged under
// `logTag`.
void ConfineFloating(QWidget* w, const int range[4], const wchar_t* logTag);

// One drag in progress: the press, then moves of at least the start-drag
// distance (smaller steps add up), each reporting its step.
struct DragTracker {
    bool pressed = false;
    QPoint last;
    void press(const QPoint& global);
    // The step since the last reported one, or a null point while below the
    // drag distance (or without a press).
    QPoint step(const QPoint& global);
};

} // namespace kowb
