#pragma once
// A soft shadow painted around a frameless, translucent widget: `width`
// pixels of fading border, the inside optionally filled white.

class QPainter;
class QWidget;

void PaintShadowBorder(QWidget* widget, QPainter& painter, int width, int radius, bool fillWhite);
