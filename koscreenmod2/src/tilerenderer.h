#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>

#include <cstdint>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;

namespace koscreen {

struct Picture;

// The one OpenGL context that draws every video tile: a context and its
// buffers cost megabytes each, so the tiles do not keep one apiece. A tile
// asks for its picture at the size it shows it and paints the result as an
// image. GUI thread only.
class TileRenderer {
public:
    // The application's renderer, made on first use and ended with the
    // application; null without a running QGuiApplication.
    static TileRenderer* instance();
    ~TileRenderer();

    // Draws the picture's I420 planes into an image of `size` device pixels,
    // rows top first. The image reads the renderer's buffer: it is good until
    // the next draw. Null when OpenGL is not there or the draw failed.
    QImage draw(const Picture& picture, QSize size);

    // Whether the context could be made (tried on the first draw).
    bool failed() const { return m_failed; }

private:
    TileRenderer();
    bool ensureContext();
    bool ensureTarget(QSize size);
    void release();

    QOpenGLContext* m_context = nullptr;
    QOffscreenSurface* m_surface = nullptr;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    std::unique_ptr<QOpenGLFramebufferObject> m_target;
    unsigned m_textures[3] = {0, 0, 0};
    int m_locations[3] = {0, 0, 0};
    QImage m_read; // the read-back buffer, kept for the next draw
    bool m_failed = false;
    bool m_ready = false;
};

} // namespace koscreen
