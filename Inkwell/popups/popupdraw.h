#pragma once
// Drawing shared by the popups' render elements: a picture cut into nine
// cells by margins (corners keep their size, edges and centre stretch), and a
// text centred in a box.

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <cstdint>
#include <string>

// Draws source of image into destination; with any margin non-zero, cell by
// cell, leaving out cells without width or height.
void DrawNineGrid(QPainter& painter, const QImage& image, const QRectF& source, const QRectF& destination, int left,
                  int top, int right, int bottom);

// family at size pixels, colour ARGB (alpha in the top byte).
void DrawCentredText(QPainter& painter, const QRectF& box, const std::wstring& text, const std::wstring& family,
                     int size, bool bold, bool italic, uint32_t argb);
