#pragma once
// Small helpers the room controls' hand-built forms share.

#include <QMouseEvent>
#include <QPoint>
#include <QRect>
#include <QWidget>

// A named child at a geometry.
template <typename T>
T* MakeNamedChild(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(geometry);
    return w;
}

// Dragging a frameless window by presses and moves the room forwards: a
// press restores and raises it and remembers the point; a move with the
// left button alone moves it by the distance since.
inline void DragWindowByMouse(QWidget* window, QMouseEvent* event, QPoint& remembered)
{
    if (event->type() == QEvent::MouseButtonPress) {
        window->showNormal();
        window->raise();
        remembered = event->globalPos();
    } else if (event->type() == QEvent::MouseMove && event->buttons() == Qt::LeftButton) {
        window->move(window->pos() + event->globalPos() - remembered);
        remembered = event->globalPos();
    }
}
