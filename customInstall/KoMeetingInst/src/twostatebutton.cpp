/*
 * Inverts a flag on each click and passes the new value to announce(), which the subclass
 * supplies. Hover is tracked separately from the hover events.
 */
#include "twostatebutton.h"

#include "styletext.h"

#include <QEvent>

TwoStateButton::TwoStateButton(QWidget* parent, bool initial) : QPushButton(parent), m_state(initial)
{
    setAttribute(Qt::WA_Hover); // not every style turns hover events on
    // Only connects here: announce() is pure virtual and must not be reached during construction,
    // so the initial state is stored without a report.
    connect(this, &QPushButton::clicked, this, [this] { storeState(!m_state); });
}

void TwoStateButton::storeState(bool state)
{
    m_state = state;
    announce(state);
}

void TwoStateButton::setGeometryWithIcon(const QRect& rect) { SetGeometryWithIcon(this, rect); }

void TwoStateButton::resizeWithIcon(int w, int h) { ResizeWithIcon(this, w, h); }

bool TwoStateButton::event(QEvent* e)
{
    if (e->type() == QEvent::HoverEnter)
        m_hovered = true;
    else if (e->type() == QEvent::HoverLeave)
        m_hovered = false;
    return QPushButton::event(e);
}
