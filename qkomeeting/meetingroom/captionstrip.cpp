/*
 * Places the caption bar inside the video layout and feeds it from one event filter, installed on
 * the layout for resizes and on the application for pointer events. Moves are passed to the bar
 * and travel on; a press is swallowed when the bar's hit test claims it.
 */
#include "captionstrip.h"

#include "captionfloatbar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

CaptionStripHost::CaptionStripHost(QWidget* layout, QWidget* room) : m_layout(layout), m_room(room)
{
    m_area = new DlgV2SubtitleArea(layout, false);
    m_strip = m_area;
    m_strip->setObjectName(QStringLiteral("captionStrip"));
    m_strip->setGeometry(StripGeometry(layout->size()));
    // As a child of the strip, the host is deleted along with it.
    setParent(m_area);
    layout->installEventFilter(this);
    // Presses over the video tiles land on the screen module's widgets, so
    // the whole application is watched and only the room's events count.
    qApp->installEventFilter(this);
}

CaptionStripHost::~CaptionStripHost()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool CaptionStripHost::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_strip || !m_layout)
        return false;
    if (watched == m_layout && event->type() == QEvent::Resize) {
        m_strip->setGeometry(StripGeometry(m_layout->size()));
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress)
        return false;
    if (!m_strip->isVisible() || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!m_room || widget->window() != m_room->window())
        return false;
    // The event's own position is relative to the widget that received it, so the global one is
    // mapped.
    const QPoint point = m_strip->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPos());
    if (type == QEvent::MouseMove) {
        m_area->OnHostMouseMove(point);
        return false;
    }
    return m_area->HitTest(point);
}
