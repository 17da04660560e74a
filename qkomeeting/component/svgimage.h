#pragma once
// Pictures drawn from SVG resources at the size a widget asks for.

#include <QImage>
#include <QString>

// The picture at `path` rendered at width × height; null when it cannot be read.
QImage RenderSvgImage(const QString& path, int width, int height);
