#include "mylineedit.h"

#include "styletext.h"

MyLineEdit::MyLineEdit(QWidget* parent) : QLineEdit(parent)
{
    setAttribute(Qt::WA_Hover); // not every style turns hover events on
}

void MyLineEdit::setNormalStyle(const QString& qss)
{
    m_normalStyle = qss;
    ApplyStyleText(this, qss);
}

void MyLineEdit::setHoverStyle(const QString& qss) { m_hoverStyle = qss; }

bool MyLineEdit::event(QEvent* e)
{
    SwapStyleOnHover(this, e, m_normalStyle, m_hoverStyle);
    return QLineEdit::event(e);
}
