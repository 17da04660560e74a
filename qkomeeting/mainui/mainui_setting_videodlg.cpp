/*
 * Shows live video in an OpenGL widget and falls back to a plain dark picture when no frames
 * arrive. OnRenderVideoFrame packs each frame into a picture and publishes it through m_slot;
 * notifyRender then schedules a repaint, and paintGL takes the newest picture and uploads its
 * three planes as textures. m_mutex guards the small shared state (frame flag, time, sizes), while
 * the pixels are copied and uploaded without it. A timer clears the frame flag once the stream
 * falls silent, which switches paintGL to the fallback.
 */
#include "mainui_setting_videodlg.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QOpenGLShader>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QTimerEvent>
#include <QWindow>

#include <cstring>

namespace {

// The least capacity reserved for a picture, 4147200 bytes. A full 1920 x 1080 frame takes 3110400
// of them: 2073600 for brightness and 518400 for each colour plane.
constexpr int kInitialBuffer = 1920 * 1080 * 2;
// Checked every kCheckMs, so the last picture goes away later than this limit. If the timer fires
// 1500 ms and 3000 ms after the last frame, the second check drops it; at worst it stays for about
// 4000 ms.
constexpr int kStaleMs = 2500;
constexpr int kCheckMs = 1500;
constexpr int kBakSize = 128;

// Corners of a triangle strip over the whole widget, so the picture is stretched to the widget's
// shape.
const GLfloat kVertices[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
// The vertical direction is flipped: the bottom corners read v = 1, the last row uploaded. Frames
// are stored top row first and would otherwise appear upside down.
const GLfloat kTexCoords[] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};

const char kYuvVertex[] = "attribute vec4 vertexIn;\n"
                          "attribute vec2 textureIn;\n"
                          "varying vec2 textureOut;\n"
                          "void main(void)\n"
                          "{\n"
                          "    gl_Position = vertexIn;\n"
                          "    textureOut = textureIn;\n"
                          "}\n";

// GLSL fills a mat3 by columns, so the first line of numbers is the share of Y, the second of U
// and the third of V: red is Y + 1.13983 V. U and V are centred on 0.5; with both at 0.5 the
// result is a grey of brightness Y.
const char kYuvFragment[] = "#ifdef GL_ES\n"
                            "precision mediump float;\n"
                            "#endif\n"
                            "varying vec2 textureOut;\n"
                            "uniform sampler2D tex_y;\n"
                            "uniform sampler2D tex_u;\n"
                            "uniform sampler2D tex_v;\n"
                            "void main(void)\n"
                            "{\n"
                            "    vec3 yuv;\n"
                            "    vec3 rgb;\n"
                            "    yuv.x = texture2D(tex_y, textureOut).r;\n"
                            "    yuv.y = texture2D(tex_u, textureOut).r - 0.5;\n"
                            "    yuv.z = texture2D(tex_v, textureOut).r - 0.5;\n"
                            "    rgb = mat3(1.0, 1.0, 1.0,\n"
                            "               0.0, -0.39465, 2.03211,\n"
                            "               1.13983, -0.58060, 0.0) * yuv;\n"
                            "    gl_FragColor = vec4(rgb, 1.0);\n"
                            "}\n";

const char kBakVertex[] = "attribute vec4 vertex;\n"
                          "attribute vec2 texCoord;\n"
                          "varying vec2 texc;\n"
                          "void main(void)\n"
                          "{\n"
                          "    gl_Position = vertex;\n"
                          "    texc = texCoord;\n"
                          "}\n";

const char kBakFragment[] = "#ifdef GL_ES\n"
                            "precision mediump float;\n"
                            "#endif\n"
                            "uniform sampler2D texture;\n"
                            "varying vec2 texc;\n"
                            "void main(void)\n"
                            "{\n"
                            "    gl_FragColor = texture2D(texture, texc);\n"
                            "}\n";

// Milliseconds since the first call. A steady clock is used because a change of the system time
// must not make a live stream look silent.
qint64 MonotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

mainui_setting_videodlg::mainui_setting_videodlg(QWidget* parent) : mainui_setting_videodlg(parent, &MonotonicMs) {}

// Takes the clock as a function so that time can be supplied from outside. After construction it
// is called from the frame callback and from the stale check, both times with m_mutex held, so it
// must not call back into methods that take this lock.
mainui_setting_videodlg::mainui_setting_videodlg(QWidget* parent, std::function<qint64()> now)
    : QOpenGLWidget(parent)
    , m_now(std::move(now))
{
    qDebug() << "[APP]mainui_setting_videodlg";
    m_nBufferLen = kInitialBuffer;
    // The automatic connection type matters: emitted on another thread, the signal is queued, and
    // update() runs on the widget's own thread as Qt requires.
    connect(this, &mainui_setting_videodlg::notifyRender, this, &mainui_setting_videodlg::onRender);
    m_lastFrameTime = m_now();
    m_nTimerId = startTimer(kCheckMs, Qt::CoarseTimer);
}

// Gives a top-level window a surface that can hold OpenGL children, either as it is first created
// or by rebuilding it. A null pointer, a child widget and a window that is not purely raster are
// left alone.
void mainui_setting_videodlg::CreateHostWindow(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    if (!window->testAttribute(Qt::WA_WState_Created)) {
        // Qt reads the attribute only while it makes a top-level's window.
        const bool raster = QCoreApplication::testAttribute(Qt::AA_ForceRasterWidgets);
        // The attribute applies to the whole application, so it is off just while winId() forces
        // the native window into being, and then put back.
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, false);
        window->winId();
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, raster);
        return;
    }
    QWindow* handle = window->windowHandle();
    if (!handle || handle->surfaceType() != QSurface::RasterSurface)
        return;
    // A raster window cannot compose OpenGL children (its every flush would
    // fail): its native window is made again, the same window to Qt.
    const bool shown = handle->isVisible();
    // Destroying the handle hides the window, so its visibility has to be read first. The new
    // surface type takes effect when the native window is created again, which means a native id
    // taken earlier no longer names this window.
    handle->destroy();
    handle->setSurfaceType(QSurface::RasterGLSurface);
    if (shown)
        handle->setVisible(true);
    else
        handle->create();
}

// The GL objects are deleted here with the context current. Left to the parent tree, they would go
// after the base class has given up its context. Frames must have stopped arriving by now, since
// the callback uses these members.
mainui_setting_videodlg::~mainui_setting_videodlg()
{
    killTimer(m_nTimerId);
    makeCurrent();
    delete m_pTextureY;
    delete m_pTextureU;
    delete m_pTextureV;
    delete m_pVSHader;
    delete m_pFSHader;
    delete m_pShaderProgram;
    delete m_pBakProgram;
    delete m_pBakTexture;
    doneCurrent();
    delete m_pBakImage;
}

void mainui_setting_videodlg::onRender()
{
    update();
}

// May run on the thread that delivers frames. Width is cut down to a multiple of 8, with the
// surplus columns at the right dropped: 1366 becomes 1360, and a width below 8 becomes 0.
void mainui_setting_videodlg::OnRenderVideoFrame(const char* userId, TagKoCloudRTCStreamType streamType,
                                                 KoCloudRTCVideoFrame* frame)
{
    Q_UNUSED(userId);
    Q_UNUSED(streamType);
    if (!frame || !frame->data)
        return;
    const int width = int(frame->width);
    const int w = width & ~7;
    const int h = int(frame->height);
    // A record shorter than its own planes is never read past its end.
    const qint64 planes = qint64(width) * h + 2 * qint64((width + 1) / 2) * ((h + 1) / 2);
    if (frame->length != 0 && qint64(frame->length) < planes)
        return;
    // A frame too small to show leaves the stored picture as it was.
    if (w > 0 && h > 0) {
        int reserve = 0;
        {
            QMutexLocker lock(&m_mutex);
            // Grows and never shrinks. Twice w * h covers the three planes for every height,
            // because the colour rows, (h + 1) / 2, are never more than h.
            m_nBufferLen = qMax(m_nBufferLen, w * h * 2);
            reserve = m_nBufferLen;
        }
        // Filled with no lock held: the picture is this thread's until published.
        std::unique_ptr<LatestFrameSlot::Picture> picture = m_slot.Blank();
        const int c = (width + 1) / 2;
        const int rows = (h + 1) / 2;
        const int rowLen = (w + 1) / 2;
        picture->bytes.reserve(size_t(reserve));
        picture->bytes.resize(size_t(w) * size_t(h) + 2 * size_t(rowLen) * size_t(rows));
        picture->width = w;
        picture->height = h;
        const unsigned char* src = reinterpret_cast<const unsigned char*>(frame->data);
        unsigned char* dst = picture->bytes.data();
        for (int r = 0; r < h; ++r, dst += w)
            std::memcpy(dst, src + size_t(r) * size_t(width), size_t(w));
        // The source planes follow each other without gaps at their full width, so the offsets use
        // width and c, while the copies take w and rowLen bytes per row: 683 against 680 for a
        // 1366 wide frame.
        const unsigned char* u = src + size_t(width) * size_t(h);
        const unsigned char* v = u + size_t(c) * size_t(rows);
        for (int r = 0; r < rows; ++r, dst += rowLen)
            std::memcpy(dst, u + size_t(r) * size_t(c), size_t(rowLen));
        for (int r = 0; r < rows; ++r, dst += rowLen)
            std::memcpy(dst, v + size_t(r) * size_t(c), size_t(rowLen));
        // Published before the flag is set and the signal sent, so the repaint they cause finds
        // the picture in place. The pointer is given away here and must not be used afterwards.
        m_slot.Publish(std::move(picture));
    }
    {
        QMutexLocker lock(&m_mutex);
        if (w > 0 && h > 0) {
            m_nVideoW = w;
            m_nVideoH = h;
        }
        // Set even for a frame too small to show: it still proves the stream is alive and keeps
        // CheckStale from dropping the picture.
        m_bHasFrame = true;
        m_lastFrameTime = m_now();
    }
    // Emitted after the lock is released, so a slot that runs directly can call getters such as
    // HasFrame, which take m_mutex themselves.
    emit notifyRender();
}

// The width after cutting to a multiple of 8, so it can be up to 7 less than what the source sent;
// 0 is not reported for a frame that was too small, as the earlier size stays.
int mainui_setting_videodlg::VideoWidth() const
{
    QMutexLocker lock(&m_mutex);
    return m_nVideoW;
}

int mainui_setting_videodlg::VideoHeight() const
{
    QMutexLocker lock(&m_mutex);
    return m_nVideoH;
}

// The capacity reserved for pictures, not the number of bytes in the current one.
int mainui_setting_videodlg::BufferLength() const
{
    QMutexLocker lock(&m_mutex);
    return m_nBufferLen;
}

bool mainui_setting_videodlg::HasFrame() const
{
    QMutexLocker lock(&m_mutex);
    return m_bHasFrame;
}

// Moves the newest picture into m_front just as paintGL does, so it belongs on the same thread as
// painting. The result is a copy of the packed Y, U and V planes, or empty if no picture has
// arrived.
QByteArray mainui_setting_videodlg::BufferSnapshot() const
{
    m_slot.TakeNewest(m_front);
    if (!m_front)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(m_front->bytes.data()), int(m_front->bytes.size()));
}

void mainui_setting_videodlg::initializeGL()
{
    qDebug() << "[APP]mainui_setting_videodlg::initializeGL";
    initializeOpenGLFunctions();
    glEnable(GL_DEPTH_TEST);
    m_pVSHader = new QOpenGLShader(QOpenGLShader::Vertex, this);
    if (!m_pVSHader->compileSourceCode(kYuvVertex))
        qDebug() << "Vertex shader log:" << m_pVSHader->log();
    m_pFSHader = new QOpenGLShader(QOpenGLShader::Fragment, this);
    if (!m_pFSHader->compileSourceCode(kYuvFragment))
        qDebug() << "Fragment shader log:" << m_pFSHader->log();
    delete m_pShaderProgram;
    m_pShaderProgram = new QOpenGLShaderProgram(this);
    m_pShaderProgram->addShader(m_pFSHader);
    m_pShaderProgram->addShader(m_pVSHader);
    // Locations have to be assigned before link() to take effect; 0 and 1 are the numbers used
    // with glVertexAttribPointer here and in paintGL.
    m_pShaderProgram->bindAttributeLocation("vertexIn", 0);
    m_pShaderProgram->bindAttributeLocation("textureIn", 1);
    m_pShaderProgram->link();
    m_pShaderProgram->bind();
    m_textureUniformY = m_pShaderProgram->uniformLocation("tex_y");
    m_textureUniformU = m_pShaderProgram->uniformLocation("tex_u");
    m_textureUniformV = m_pShaderProgram->uniformLocation("tex_v");
    // No data is copied here: GL keeps the address and reads it at the draw call, so the arrays
    // must live on, as these constants do.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kVertices);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, kTexCoords);
    glEnableVertexAttribArray(1);
    // create() yields just a texture name. The storage comes from glTexImage2D in paintGL, which
    // lets each frame have its own size.
    for (QOpenGLTexture** t : {&m_pTextureY, &m_pTextureU, &m_pTextureV}) {
        *t = new QOpenGLTexture(QOpenGLTexture::Target2D);
        (*t)->create();
    }
    m_idY = m_pTextureY->textureId();
    m_idU = m_pTextureU->textureId();
    m_idV = m_pTextureV->textureId();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // The strip starts bottom left, bottom right, top left, which is counter-clockwise and counts
    // as the front. Reordering the corners could make the whole picture disappear.
    glEnable(GL_CULL_FACE);
    // OpenGL ES 2 has no such switch and would record an error.
    if (!context()->isOpenGLES())
        glEnable(GL_TEXTURE_2D);
    initBakTextures();
    initBakShaders();
}

// The fallback is one solid colour, so the filters and texture coordinates do not affect what is
// seen. The upload needs the current context that initializeGL provides.
void mainui_setting_videodlg::initBakTextures()
{
    delete m_pBakImage;
    m_pBakImage = new QImage(kBakSize, kBakSize, QImage::Format_RGB32);
    m_pBakImage->fill(QColor(0x1C, 0x1F, 0x25));
    delete m_pBakTexture;
    m_pBakTexture = new QOpenGLTexture(*m_pBakImage, QOpenGLTexture::DontGenerateMipMaps);
    m_pBakTexture->setMinificationFilter(QOpenGLTexture::Nearest);
    m_pBakTexture->setMagnificationFilter(QOpenGLTexture::Linear);
    m_pBakTexture->setWrapMode(QOpenGLTexture::Repeat);
}

void mainui_setting_videodlg::initBakShaders()
{
    // Kept as members because setAttributeArray stores the address, which is read later when
    // drawing.
    m_vertices = {QVector3D(-1, -1, 1), QVector3D(1, -1, 1), QVector3D(-1, 1, 1), QVector3D(1, 1, 1)};
    m_texCoords = {QVector2D(0, 1), QVector2D(1, 1), QVector2D(0, 0), QVector2D(1, 0)};
    auto* vertex = new QOpenGLShader(QOpenGLShader::Vertex, this);
    vertex->compileSourceCode(kBakVertex);
    auto* fragment = new QOpenGLShader(QOpenGLShader::Fragment, this);
    fragment->compileSourceCode(kBakFragment);
    delete m_pBakProgram;
    m_pBakProgram = new QOpenGLShaderProgram(this);
    m_pBakProgram->addShader(vertex);
    m_pBakProgram->addShader(fragment);
    // Numbers 2 and 3 keep these arrays apart from 0 and 1 of the video program.
    m_pBakProgram->bindAttributeLocation("vertex", 2);
    m_pBakProgram->bindAttributeLocation("texCoord", 3);
    if (!m_pBakProgram->link())
        qDebug() << "[APP]link failed1";
    if (!m_pBakProgram->bind())
        qDebug() << "[APP]bin failed2";
    m_pBakProgram->setAttributeArray(2, m_vertices.constData());
    m_pBakProgram->setAttributeArray(3, m_texCoords.constData());
}

// Draws one of two pictures and leaves the final draw call to both. The fallback also covers a set
// flag with no picture yet; before the programs exist, nothing is drawn.
void mainui_setting_videodlg::paintGL()
{
    bool hasFrame = false;
    {
        QMutexLocker lock(&m_mutex);
        hasFrame = m_bHasFrame;
    }
    // The newest picture becomes the front one; it is uploaded with no lock
    // held, and only this thread touches it.
    m_slot.TakeNewest(m_front);
    const LatestFrameSlot::Picture* picture = m_front.get();
    if (hasFrame && picture && picture->width > 0 && picture->height > 0 && m_pShaderProgram) {
        // The size comes from the picture itself: m_nVideoW and m_nVideoH are updated separately
        // and may belong to another frame.
        const int videoW = picture->width;
        const int videoH = picture->height;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        // The fallback uses the same context with its own program, so program and arrays are set
        // again for each paint.
        m_pShaderProgram->bind();
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kVertices);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, kTexCoords);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        // Chroma rows are (W + 1) / 2 bytes: not a multiple of 4 in general.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const int area = videoW * videoH;
        const struct {
            GLenum unit;
            GLuint id;
            int w, h, offset;
        } planes[] = {
            {GL_TEXTURE0, m_idY, videoW, videoH, 0},
            {GL_TEXTURE1, m_idU, videoW / 2, videoH / 2, area},
            {GL_TEXTURE2, m_idV, videoW / 2, videoH / 2, area * 5 / 4},
        };
        for (const auto& p : planes) {
            glActiveTexture(p.unit);
            glBindTexture(GL_TEXTURE_2D, p.id);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, p.w, p.h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                         picture->bytes.data() + p.offset);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        // Samplers take the number of the texture unit, not the texture id, and the order must
        // match the units in the table above.
        glUniform1i(m_textureUniformY, 0);
        glUniform1i(m_textureUniformU, 1);
        glUniform1i(m_textureUniformV, 2);
    } else if (m_pBakProgram) {
        // The fallback corners lie at z = 1, the very depth the buffer is cleared to. The default
        // test passes smaller values alone, so with the test on nothing would appear. The video
        // corners have z = 0 and pass it.
        glDisable(GL_DEPTH_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_pBakProgram->bind();
        m_pBakProgram->enableAttributeArray(2);
        m_pBakProgram->enableAttributeArray(3);
        m_pBakProgram->setAttributeArray(2, m_vertices.constData());
        m_pBakProgram->setAttributeArray(3, m_texCoords.constData());
        glActiveTexture(GL_TEXTURE0);
        m_pBakTexture->bind(0);
        m_pBakProgram->setUniformValue("texture", 0);
    } else {
        return;
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// The comparison is strict, so a frame exactly 2500 ms old still counts. The picture stays in
// m_front; clearing the flag is enough to make paintGL choose the fallback.
void mainui_setting_videodlg::CheckStale()
{
    QMutexLocker lock(&m_mutex);
    if (m_now() - m_lastFrameTime > kStaleMs) {
        m_bHasFrame = false;
        update();
    }
}

void mainui_setting_videodlg::timerEvent(QTimerEvent* event)
{
    // Other timers of the widget pass through here too, so the id is compared first.
    if (event->timerId() == m_nTimerId)
        CheckStale();
    QOpenGLWidget::timerEvent(event);
}

// Clears the flag so that reopening the widget shows the fallback until a new frame arrives, not
// the last picture from before.
void mainui_setting_videodlg::showEvent(QShowEvent* event)
{
    {
        QMutexLocker lock(&m_mutex);
        m_bHasFrame = false;
    }
    QOpenGLWidget::showEvent(event);
}
