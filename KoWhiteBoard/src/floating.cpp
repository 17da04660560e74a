/*
 * Keeps floating widgets reachable and turns raw mouse positions into drag steps. The two parts
 * share no state: the caller joins them by moving the widget per step and confining it at the end.
 */
#include "floating.h"

#include "globals.h"

#include <Common/log.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kowb {

void ConfineFloating(QWidget* w, const int range[4], const wchar_t* logTag)
{
    if (Globals::HasUnderlayWindow()) {
        QScreen* primary = QGuiApplication::primaryScreen();
        if (!primary)
            return;
        const QRect v = primary->virtualGeometry();
        QPoint p = w->pos();
        if (p.x() < v.left())
            p.setX(v.left());
        // right() is the last column inside, so on a desktop from 0 to 1919 a window 200 wide
        // stops at x = 1719.
        if (p.x() > v.right() - w->width())
            p.setX(v.right() - w->width());
        if (p.y() < v.top())
            p.setY(v.top());
        if (p.y() > v.bottom() - w->height())
            p.setY(v.bottom() - w->height());
        if (p != w->pos())
            w->move(p);
        return;
    }
    const int left = range[0], top = range[1], right = range[2], bottom = range[3];
    if (left == right || top == bottom)
        return;
    int x = w->pos().x(), y = w->pos().y();
    if (x < left)
        x = left;
    else if (x > right - w->width())
        x = right - w->width();
    if (y < top)
        y = top;
    else if (y > bottom - w->height())
        y = bottom - w->height();
    w->move(x, y);
    Util::Log::Info(logTag, L"move to (%d, %d)", x, y);
}

void DragTracker::press(const QPoint& global)
{
    pressed = true;
    last = global;
}

QPoint DragTracker::step(const QPoint& global)
{
    if (!pressed)
        return QPoint();
    const QPoint d = global - last;
    // Below the threshold last stays put, so small moves add up: at a drag distance of 10, three
    // moves of 4 to the right give null, null, then (12, 0).
    if (d.manhattanLength() < QApplication::startDragDistance())
        return QPoint();
    last = global;
    return d;
}

} // namespace kowb
