#include "roomvideoareawatch.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

RoomVideoAreaWatch::RoomVideoAreaWatch(QWidget* room, QWidget* area, Strip strip)
    : m_room(room), m_area(area), m_strip(std::move(strip))
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool RoomVideoAreaWatch::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // A child dialog of the room lying over the video keeps its presses.
    if (widget == m_area || widget->window() != m_room || !m_area->isAncestorOf(widget))
        return false;
    const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
    if (type == QEvent::MouseMove) {
        m_strip.hover(global);
        return false;
    }
    // Not while the pointer resizes the room.
    return m_room->cursor().shape() == Qt::ArrowCursor && m_strip.press(global);
}
