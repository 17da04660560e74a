#include "mycheckbox.h"

#include "styletext.h"

#include <QEvent>

MyCheckBox::MyCheckBox(QWidget* parent) : QPushButton(parent)
{
    setAttribute(Qt::WA_Hover); // not every style turns hover events on
    connect(this, &QPushButton::clicked, this, [this] { setChecked(!m_checked); });
}

void MyCheckBox::setChecked(bool checked)
{
    m_checked = checked;
    emit sgClicked(checked);
}

void MyCheckBox::setGeometryWithIcon(const QRect& rect) { SetGeometryWithIcon(this, rect); }

void MyCheckBox::resizeWithIcon(int w, int h) { ResizeWithIcon(this, w, h); }

bool MyCheckBox::event(QEvent* e)
{
    if (e->type() == QEvent::HoverEnter)
        m_hovered = true;
    else if (e->type() == QEvent::HoverLeave)
        m_hovered = false;
    return QPushButton::event(e);
}
