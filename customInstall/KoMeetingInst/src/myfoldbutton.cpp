#include "myfoldbutton.h"

#include "styletext.h"

#include <QEvent>

MyFoldButton::MyFoldButton(QWidget* parent) : QPushButton(parent)
{
    setAttribute(Qt::WA_Hover); // not every style turns hover events on
    connect(this, &QPushButton::clicked, this, [this] { setFolded(!m_folded); });
}

void MyFoldButton::setFolded(bool folded)
{
    m_folded = folded;
    emit sgFoldState(folded);
}

void MyFoldButton::setGeometryWithIcon(const QRect& rect) { SetGeometryWithIcon(this, rect); }

void MyFoldButton::resizeWithIcon(int w, int h) { ResizeWithIcon(this, w, h); }

bool MyFoldButton::event(QEvent* e)
{
    if (e->type() == QEvent::HoverEnter)
        m_hovered = true;
    else if (e->type() == QEvent::HoverLeave)
        m_hovered = false;
    return QPushButton::event(e);
}
