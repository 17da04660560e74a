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

// A dialog dragged by its body: a left press restores and raises it and
// remembers where it was taken; a move with the left button held after
// such a press moves it (true, the event accepted).
inline void BeginBodyDrag(QWidget* dialog, QMouseEvent* event, bool& pressed, QPoint& offset)
{
    if (event->button() != Qt::LeftButton)
        return;
    dialog->showNormal();
    dialog->raise();
    pressed = true;
    offset = event->globalPos() - dialog->pos();
    event->accept();
}

inline bool ContinueBodyDrag(QWidget* dialog, QMouseEvent* event, bool pressed, const QPoint& offset)
{
    if (!pressed || !(event->buttons() & Qt::LeftButton))
        return false;
    dialog->move(event->globalPos() - offset);
    event->accept();
    return true;
}
