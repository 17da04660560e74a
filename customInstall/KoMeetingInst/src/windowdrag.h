#pragma once

// Dragging a frameless window anywhere, with any mouse button.

#include <QMouseEvent>
#include <QWidget>

namespace WindowDrag {

inline void press(QWidget*, QMouseEvent* e, bool& dragging, QPoint& last)
{
    dragging = true;
    last = e->globalPos();
}

inline void move(QWidget* window, QMouseEvent* e, bool dragging, QPoint& last)
{
    if (!dragging)
        return;
    const QPoint now = e->globalPos();
    window->move(window->pos() + (now - last));
    last = now;
}

} // namespace WindowDrag
