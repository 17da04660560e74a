#include "tilerenderer.h"

#include "i420frame.h"
#include "yuvshader.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QtDebug>

namespace koscreen {

namespace {

// The read-back starts at the target's bottom row, so the picture is drawn
// upside down there: its first row lands in the image's first row.
constexpr float kTargetTexCoords[] = {0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 1.f};

// Ends the renderer with the application, while its platform is still up.
class Owner final : public QObject {
public:
    explicit Owner(QObject* app) : QObject(app) {}
    std::unique_ptr<TileRenderer> renderer;
};

QPointer<Owner> g_owner;

} // namespace

TileRenderer* TileRenderer::instance()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    if (!g_owner) {
        g_owner = new Owner(app);
        g_owner->renderer.reset(new TileRenderer());
    }
    return g_owner->renderer.get();
}

TileRenderer::TileRenderer() = default;

TileRenderer::~TileRenderer()
{
    release();
}

void TileRenderer::release()
{
    if (m_context && m_surface && m_context->makeCurrent(m_surface)) {
        if (m_ready)
            m_context->functions()->glDeleteTextures(3, m_textures);
        m_target.reset();
        m_program.reset();
        m_context->doneCurrent();
    }
    m_target.reset();
    m_program.reset();
    delete m_context;
    m_context = nullptr;
    delete m_surface;
    m_surface = nullptr;
    m_ready = false;
}

bool TileRenderer::ensureContext()
{
    if (m_ready)
        return m_context->makeCurrent(m_surface);
    if (m_failed)
        return false;
    m_surface = new QOffscreenSurface();
    m_surface->setFormat(QSurfaceFormat::defaultFormat());
    m_surface->create();
    m_context = new QOpenGLContext();
    m_context->setFormat(QSurfaceFormat::defaultFormat());
    if (!m_surface->isValid() || !m_context->create() || !m_context->makeCurrent(m_surface)) {
        qWarning() << "[ScreenMod]no OpenGL context for the video tiles";
        m_failed = true;
        release();
        return false;
    }
    m_program = std::make_unique<QOpenGLShaderProgram>();
    m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, YuvFragmentShader());
    m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, kYuvVertexShader);
    m_program->bindAttributeLocation("vertexIn", 0);
    m_program->bindAttributeLocation("textureIn", 1);
    if (!m_program->link()) {
        qWarning() << "[ScreenMod]shader link failed:" << m_program->log();
        m_failed = true;
        release();
        return false;
    }
    m_locations[0] = m_program->uniformLocation("tex_y");
    m_locations[1] = m_program->uniformLocation("tex_u");
    m_locations[2] = m_program->uniformLocation("tex_v");
    QOpenGLFunctions* gl = m_context->functions();
    gl->glGenTextures(3, m_textures);
    for (unsigned texture : m_textures) {
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    m_ready = true;
    return true;
}

bool TileRenderer::ensureTarget(QSize size)
{
    // Grown only: tiles of all sizes share it and draw into its corner.
    if (m_target && m_target->width() >= size.width() && m_target->height() >= size.height())
        return m_target->bind();
    QSize want = size;
    if (m_target)
        want = want.expandedTo(m_target->size());
    m_target.reset();
    m_target = std::make_unique<QOpenGLFramebufferObject>(want, QOpenGLFramebufferObject::NoAttachment);
    if (!m_target->isValid()) {
        qWarning() << "[ScreenMod]no frame buffer of" << want << "for the video tiles";
        m_target.reset();
        return false;
    }
    return m_target->bind();
}

QImage TileRenderer::draw(const Picture& picture, QSize size)
{
    if (!picture.data || picture.width == 0 || picture.height == 0 || size.isEmpty())
        return QImage();
    if (!ensureContext())
        return QImage();
    if (!ensureTarget(size)) {
        m_context->doneCurrent();
        return QImage();
    }
    QOpenGLFunctions* gl = m_context->functions();
    for (int i = 0; i < 8 && gl->glGetError() != GL_NO_ERROR; ++i) {
        // an earlier error is not this draw's
    }
    gl->glViewport(0, 0, size.width(), size.height());
    gl->glDisable(GL_DEPTH_TEST);
    gl->glClearColor(0.f, 0.f, 0.f, 1.f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    m_program->bind();
    m_program->setAttributeArray(0, GL_FLOAT, kQuadVertices, 2);
    m_program->setAttributeArray(1, GL_FLOAT, kTargetTexCoords, 2);
    m_program->enableAttributeArray(0);
    m_program->enableAttributeArray(1);

    // The chroma planes start where the copy put them; an odd height has
    // (H + 1) / 2 chroma rows.
    const I420Planes planes = picture.planes();
    const uint8_t* base = picture.data.get();
    const struct {
        const uint8_t* data;
        GLsizei w;
        GLsizei h;
    } uploads[3] = {
        {base, GLsizei(planes.lineLen), GLsizei(planes.height)},
        {base + planes.uOffset(), GLsizei(planes.chromaLen), GLsizei(planes.chromaRows)},
        {base + planes.vOffset(), GLsizei(planes.chromaLen), GLsizei(planes.chromaRows)},
    };
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 3; ++i) {
        gl->glActiveTexture(GL_TEXTURE0 + i);
        gl->glBindTexture(GL_TEXTURE_2D, m_textures[i]);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, uploads[i].w, uploads[i].h, 0, GL_RED, GL_UNSIGNED_BYTE,
                         uploads[i].data);
        m_program->setUniformValue(m_locations[i], i);
    }
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl->glActiveTexture(GL_TEXTURE0);

    if (m_read.width() < size.width() || m_read.height() < size.height())
        m_read = QImage(size.expandedTo(m_read.size()), QImage::Format_RGBX8888);
    // Rows packed at the requested width: the image below reads them so.
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, m_read.bits());
    const bool ok = gl->glGetError() == GL_NO_ERROR;
    m_target->release();
    m_context->doneCurrent();
    if (!ok)
        return QImage();
    return QImage(m_read.constBits(), size.width(), size.height(), size.width() * 4, QImage::Format_RGBX8888);
}

} // namespace koscreen
