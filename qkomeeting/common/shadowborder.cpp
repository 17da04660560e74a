#include "shadowborder.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>

void PaintShadowBorder(QWidget* widget, QPainter& painter, int width, int radius, const QColor& fill)
{
    if (!widget || width <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    const QRect all = widget->rect();
    // Outermost ring faintest; each step inwards a little darker.
    for (int i = 0; i < width; ++i) {
        QColor c(0, 0, 0, 4 + (24 * i) / width);
        painter.setPen(c);
        const QRectF r = QRectF(all).adjusted(i + 0.5, i + 0.5, -i - 0.5, -i - 0.5);
        painter.drawRoundedRect(r, radius + width - i, radius + width - i);
    }
    if (fill.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(all).adjusted(width, width, -width, -width), radius, radius);
    }
    painter.restore();
}

int DialogShadowWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return (screen && screen->geometry().width() >= 3840) ? 32 : 16;
}
