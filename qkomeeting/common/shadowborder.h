#pragma once
// A soft shadow painted around a frameless, translucent widget: `width`
// pixels of fading border, the inside filled with `fill` when it is valid.

#include <QColor>

class QPainter;
class QWidget;

void PaintShadowBorder(QWidget* widget, QPainter& painter, int width, int radius, const QColor& fill);

// The shadow width of dialogs: wider on 4K screens.
int DialogShadowWidth();
