/*
 * Builds named labels and buttons at fixed positions and lets a dialog be dragged by its own
 * surface. DragDialog passes its mouse events to WindowDrag: a press stores the grab point, moves
 * shift the window, a release ends the drag.
 */
#include "settingwidgets.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace settingui {

QLabel* Label(QWidget* parent, const QString& name, const QString& text, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    return label;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& text, const QRect& geometry)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    return button;
}

void WindowDrag::Press(const QWidget* window, const QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // A press at (500,300) on a window at (400,200) stores (100,100); the cursor at (520,310) then
    // puts the window at (420,210).
    m_offset = event->globalPos() - window->pos();
}

bool WindowDrag::Move(QWidget* window, const QMouseEvent* event, QPoint* to)
{
    // The button state is tested too, so a missed release does not leave the window following the
    // cursor.
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return false;
    *to = event->globalPos() - m_offset;
    window->move(*to);
    return true;
}

void DragDialog::mousePressEvent(QMouseEvent* event)
{
    m_drag.Press(this, event);
    if (event->button() == Qt::LeftButton)
        event->accept();
    QDialog::mousePressEvent(event);
}

void DragDialog::mouseMoveEvent(QMouseEvent* event)
{
    QPoint to;
    if (m_drag.Move(this, event, &to)) {
        event->accept();
        emit mouseButtonMove(to);
        emit signalMainWindowMove();
    }
    QDialog::mouseMoveEvent(event);
}

void DragDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.Release();
    QDialog::mouseReleaseEvent(event);
}

} // namespace settingui
