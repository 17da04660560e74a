/*
 * Keeps two style texts, applies the normal one as soon as it is set, and lets event() swap them
 * as the pointer enters and leaves. The style and icon work is done by the helpers of styletext.h.
 */
#include "mypushbutton.h"

#include "styletext.h"

MyPushButton::MyPushButton(QWidget* parent) : QPushButton(parent)
{
    setAttribute(Qt::WA_Hover); // not every style turns hover events on
}

void MyPushButton::setNormalStyle(const QString& qss)
{
    m_normalStyle = qss;
    ApplyStyleText(this, qss);
}

void MyPushButton::setHoverStyle(const QString& qss) { m_hoverStyle = qss; }

void MyPushButton::setGeometryWithIcon(const QRect& rect) { SetGeometryWithIcon(this, rect); }

void MyPushButton::resizeWithIcon(int w, int h) { ResizeWithIcon(this, w, h); }

bool MyPushButton::event(QEvent* e)
{
    SwapStyleOnHover(this, e, m_normalStyle, m_hoverStyle);
    return QPushButton::event(e);
}
