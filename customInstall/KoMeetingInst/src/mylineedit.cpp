#include "mylineedit.h"

#include "styletext.h"

#include <QEvent>

MyLineEdit::MyLineEdit(QWidget* parent) : QLineEdit(parent) {}

void MyLineEdit::setNormalStyle(const QString& qss)
{
    m_normalStyle = qss;
    ApplyStyleText(this, qss);
}

void MyLineEdit::setHoverStyle(const QString& qss) { m_hoverStyle = qss; }

bool MyLineEdit::event(QEvent* e)
{
    if (e->type() == QEvent::HoverEnter)
        ApplyStyleText(this, m_hoverStyle);
    else if (e->type() == QEvent::HoverLeave)
        ApplyStyleText(this, m_normalStyle);
    return QLineEdit::event(e);
}
