#include "styletext.h"

#include <QStyle>
#include <QWidget>

void ApplyStyleText(QWidget* widget, const QString& qss)
{
    if (widget->styleSheet() == qss)
        return;
    widget->setStyleSheet(qss);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}
