#pragma once

#include "i420torgb.h"

#include <QImage>
#include <QSize>

namespace koscreen {

struct Picture;

// Draws every video tile's picture on the CPU into one shared image: no
// OpenGL context or driver is loaded for the tiles (with a software driver
// that costs tens of megabytes and draws no faster). A tile asks for its
// picture at the size it shows it and paints the result. GUI thread only.
class TileRenderer {
public:
    // The application's renderer, made on first use and ended with the
    // application; null without a running QGuiApplication.
    static TileRenderer* instance();

    // Draws the picture's I420 planes into an image of `size` device pixels,
    // rows top first. The image reads the renderer's buffer: it is good until
    // the next draw. Null for an empty picture or size.
    QImage draw(const Picture& picture, QSize size);

private:
    friend class TileRendererOwner;
    TileRenderer() = default;

    I420ToRgb m_convert;
    QImage m_out; // grown to the largest tile, kept for the next draw
};

} // namespace koscreen
