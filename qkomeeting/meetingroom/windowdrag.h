#pragma once
// Moving a frameless window by dragging it with the left button.
#include <QEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

// For a window's own event filter: a press brings the window up and marks
// where the drag starts; a move with the left button held moves the window
// by as much as the cursor moved since.
inline void FollowWindowDrag(QWidget* window, QEvent* event, QPoint& last)
{
    if (event->type() == QEvent::MouseButtonPress) {
        window->showNormal();
        window->raise();
        last = static_cast<QMouseEvent*>(event)->globalPos();
    } else if (event->type() == QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->buttons() == Qt::LeftButton) {
            window->move(window->pos() + (me->globalPos() - last));
            last = me->globalPos();
        }
    }
}
