#pragma once

class QAbstractButton;
class QEvent;
class QRect;
class QString;
class QWidget;

// Replaces the widget's own style sheet and re-polishes it, so rules on
// dynamic properties are evaluated again; the same text twice does nothing.
void ApplyStyleText(QWidget* widget, const QString& qss);

// On hover enter the hover text, on hover leave the normal one.
void SwapStyleOnHover(QWidget* widget, const QEvent* event, const QString& normal, const QString& hover);

// Geometry or size, with the icon as large as the button.
void SetGeometryWithIcon(QAbstractButton* button, const QRect& rect);
void ResizeWithIcon(QAbstractButton* button, int w, int h);
