/*
 * Paints a fading frame around a widget, optionally fills the inside, and for translucent
 * top-level windows fits the window shape once the paint is over. The painter is handed back as it
 * came, through save and restore.
 */
#include "shadowborder.h"
#include "windowshape.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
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
        // Alpha grows from 4 at the edge: with width 16 the innermost ring (i = 15) gets 4 + 360 /
        // 16 = 26.
        QColor c(0, 0, 0, 4 + (24 * i) / width);
        painter.setPen(c);
        // The half pixel puts the one-pixel pen on pixel centres, so rings stay crisp under
        // antialiasing.
        const QRectF r = QRectF(all).adjusted(i + 0.5, i + 0.5, -i - 0.5, -i - 0.5);
        painter.drawRoundedRect(r, radius + width - i, radius + width - i);
    }
    if (fill.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(all).adjusted(width, width, -width, -width), radius, radius);
    }
    painter.restore();
    // A window's shape follows its body and whatever its children cover;
    // set after the painting.
    if (widget->isWindow() && widget->testAttribute(Qt::WA_TranslucentBackground)) {
        // Runs from the event loop after the current paint event; the guarded pointer covers a
        // window deleted meanwhile.
        QPointer<QWidget> window(widget);
        QTimer::singleShot(0, widget, [window, width, radius] {
            if (window)
                FitWindowShape(window, CoveredBody(window, window->rect().adjusted(width, width, -width, -width)),
                               radius);
        });
    }
}

int DialogShadowWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return (screen && screen->geometry().width() >= 3840) ? 32 : 16;
}
