#include "mypushbutton.h"

#include "styletext.h"

#include <QEvent>

MyPushButton::MyPushButton(QWidget* parent) : QPushButton(parent) {}

void MyPushButton::setNormalStyle(const QString& qss)
{
    m_normalStyle = qss;
    ApplyStyleText(this, qss);
}

void MyPushButton::setHoverStyle(const QString& qss) { m_hoverStyle = qss; }

void MyPushButton::setGeometryWithIcon(const QRect& rect)
{
    setGeometry(rect);
    setIconSize(rect.size());
}

void MyPushButton::resizeWithIcon(int w, int h)
{
    resize(w, h);
    setIconSize(QSize(w, h));
}

bool MyPushButton::event(QEvent* e)
{
    if (e->type() == QEvent::HoverEnter)
        ApplyStyleText(this, m_hoverStyle);
    else if (e->type() == QEvent::HoverLeave)
        ApplyStyleText(this, m_normalStyle);
    return QPushButton::event(e);
}
