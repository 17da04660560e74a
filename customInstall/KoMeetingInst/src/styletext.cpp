/*
 * Holds the style and icon helpers shared by the button classes, which have no common base below
 * QPushButton.
 */
#include "styletext.h"

#include <QAbstractButton>
#include <QEvent>
#include <QStyle>
#include <QWidget>

void ApplyStyleText(QWidget* widget, const QString& qss)
{
    // Parsing and polishing a style sheet is costly, and hover events repeat, so an unchanged text
    // ends here.
    if (widget->styleSheet() == qss)
        return;
    widget->setStyleSheet(qss);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void SwapStyleOnHover(QWidget* widget, const QEvent* event, const QString& normal, const QString& hover)
{
    // Other event types pass without effect, so a widget can hand over each event it receives.
    if (event->type() == QEvent::HoverEnter)
        ApplyStyleText(widget, hover);
    else if (event->type() == QEvent::HoverLeave)
        ApplyStyleText(widget, normal);
}

void SetGeometryWithIcon(QAbstractButton* button, const QRect& rect)
{
    button->setGeometry(rect);
    button->setIconSize(rect.size());
}

void ResizeWithIcon(QAbstractButton* button, int w, int h)
{
    button->resize(w, h);
    button->setIconSize(QSize(w, h));
}
