#include "cplaywidget.h"

#include "i420frame.h"
#include "personinfo.h"
#include "qdlgplayinfo.h"
#include "qkoscreenconfig.h"
#include "yuvshader.h"

#include <QMouseEvent>
#include <QTimer>
#include <QtDebug>

#include <cstdlib>

namespace {

constexpr int kClickDelayMs = 300;
constexpr int kDragSlopPx = 5;

} // namespace

CPlayWidget::CPlayWidget(QWidget* parent)
    : QOpenGLWidget(parent)
{
    setGeometry(0, 0, 1, 1);
    hide();
    m_pPlayInfo = new QDlgPlayInfo(this);
    connect(this, &CPlayWidget::notifyRender, this, &CPlayWidget::onRender);
    connect(this, &CPlayWidget::notifyViewCenter, this, &CPlayWidget::onViewCenter);
    m_pClickTimer = new QTimer(this);
    m_pClickTimer->setSingleShot(true);
    connect(m_pClickTimer, &QTimer::timeout, this, &CPlayWidget::mouseClick);
}

CPlayWidget::~CPlayWidget()
{
    if (m_bGLReady && context()) {
        makeCurrent();
        const GLuint textures[3] = {m_texY, m_texU, m_texV};
        glDeleteTextures(3, textures);
        doneCurrent();
    }
}

tagPersonInfo* CPlayWidget::getPersonData() const
{
    return m_pPlayInfo ? m_pPlayInfo->getPersonData() : nullptr;
}

tagPersonInfo* CPlayWidget::boundPerson() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_pPersonInfo;
}

bool CPlayWidget::isSmallTile() const
{
    return m_pPlayInfo ? m_pPlayInfo->isSmall() : false;
}

bool CPlayWidget::PlayOneFrame(KoCloudRTCVideoFrameQT* frame, tagPersonInfo* expected)
{
    if (!frame)
        return false;
    std::shared_ptr<koscreen::FrameSlot> slot;
    tagPersonInfo* person;
    {
        // Only the binding is read under the lock; the copy holds none.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_pPersonInfo)
            return false;
        if (expected && expected != m_pPersonInfo)
            return false;
        if (QKOScreenConfig::GetInstance()->testDelPerson(m_pPersonInfo, false)) {
            m_pPersonInfo = nullptr;
            qInfo() << "m_pPersonInfo had delete";
            return false;
        }
        person = m_pPersonInfo;
        slot = person->frames;
    }
    koscreen::dumpIfAsked(slot.get(), person, *frame, false);
    if (koscreen::handOver(*slot, *frame) != koscreen::CopyResult::Copied)
        return false;
    emit notifyRender();
    return true;
}

bool CPlayWidget::followPictureSize(tagPersonInfo* person, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0 || (width == person->iWidth && height == person->iHeight))
        return false;
    person->iWidth = width;
    person->iHeight = height;
    onViewCenter(0, 0);
    return true;
}

void CPlayWidget::setPersonData(void* pPerson, bool)
{
    auto* person = static_cast<tagPersonInfo*>(pPerson);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_pPersonInfo && !person)
        return;
    QKOScreenConfig* cfg = QKOScreenConfig::GetInstance();
    if (m_pPersonInfo && cfg->testDelPerson(m_pPersonInfo, false)) {
        m_pPersonInfo = nullptr;
        qInfo() << "m_pPersonInfo had delete";
    }
    const bool wasShare = m_pPersonInfo && koscreen::isShareUserID(m_pPersonInfo->userID);
    m_pPersonInfo = person;
    if (!person) {
        m_pPlayInfo->setPersonData(nullptr);
        if (wasShare && m_bGLReady) {
            // No picture of the ended share stays on screen.
            makeCurrent();
            glClearColor(0.f, 0.f, 0.f, 1.f);
            glClear(GL_COLOR_BUFFER_BIT);
            doneCurrent();
            update();
        }
        return;
    }
    if (person->iWidth != 0)
        emit notifyViewCenter(width(), height());
    qInfo() << "[ScreenMod]CPlayWidget::setPersonData this:" << this << ", name" << person->userName;
    person->bInLayout = true;
    m_bChangeTag = !(person->bPreview && person->eStreamStatus == 2);
    m_pPlayInfo->setPersonData(person);
}

void CPlayWidget::showTile()
{
    show();
    if (m_bChangeTag) {
        QTimer::singleShot(30, this, &CPlayWidget::delayResetChangeTag);
        m_pPlayInfo->updateDisplay();
    }
}

void CPlayWidget::showTileNormal()
{
    showNormal();
    if (m_bChangeTag) {
        QTimer::singleShot(100, this, &CPlayWidget::delayResetChangeTag);
        m_pPlayInfo->setNoVideo(true, true);
    }
}

void CPlayWidget::updateInfo()
{
    m_pPlayInfo->updateDisplay();
}

void CPlayWidget::setVoiceActivate(bool on)
{
    m_pPlayInfo->setVoiceActivate(on);
}

void CPlayWidget::setExtScreenTile(bool on)
{
    m_pPlayInfo->setExtScreen(on);
}

void CPlayWidget::getVideoRect(KORect& rc) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    rc.left += m_iDspX;
    rc.top += m_iDspY;
    rc.right = rc.left + m_iDspWidth;
    rc.bottom = rc.top + m_iDspHeight;
}

QRect CPlayWidget::videoRect() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return QRect(m_iDspX, m_iDspY, m_iDspWidth, m_iDspHeight);
}

void CPlayWidget::onRender()
{
    // GUI thread: a new picture was published for the bound record.
    tagPersonInfo* person = boundPerson();
    if (person && !QKOScreenConfig::GetInstance()->testDelPerson(person, false)) {
        uint32_t w = 0;
        uint32_t h = 0;
        person->frames->newestSize(w, h);
        followPictureSize(person, w, h);
    }
    if (m_bChangeTag)
        return;
    update();
    m_pPlayInfo->setNoVideo(false);
}

void CPlayWidget::mouseClick()
{
    m_pClickTimer->stop();
    emit mouseLClick(this);
}

void CPlayWidget::onViewCenter(int, int)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_pPersonInfo)
        return;
    const uint32_t w = m_pPersonInfo->iWidth;
    const uint32_t h = m_pPersonInfo->iHeight;
    if (w == 0 || h == 0)
        return;
    const koscreen::VideoArea a = koscreen::computeVideoArea(w, h, width(), height());
    m_iDspX = a.x;
    m_iDspY = a.y;
    m_iDspWidth = a.width;
    m_iDspHeight = a.height;
    m_pPlayInfo->setVideoRect(QRect(a.x, a.y, a.width, a.height));
}

void CPlayWidget::delayResetChangeTag()
{
    m_bChangeTag = false;
    if (isVisible()) {
        m_pPlayInfo->updateDisplay();
        // A picture that came while the tag held back the repaint is drawn
        // now: otherwise a person's last picture could stay unpainted.
        update();
    }
}

void CPlayWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pClickTimer->start(kClickDelayMs);
        m_ptPress = event->globalPos();
    }
    QOpenGLWidget::mousePressEvent(event);
}

void CPlayWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint d = event->globalPos() - m_ptPress;
    if (std::abs(d.x()) > kDragSlopPx || std::abs(d.y()) > kDragSlopPx)
        m_pClickTimer->stop();
    QOpenGLWidget::mouseMoveEvent(event);
}

void CPlayWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_pClickTimer->stop();
    if (event->button() == Qt::RightButton) {
        tagPersonInfo* person = boundPerson();
        if (person && !QKOScreenConfig::GetInstance()->testDelPerson(person, false))
            person->frames->saveNext = true;
        return;
    }
    emit mouseLDClick(this);
}

void CPlayWidget::initializeGL()
{
    initializeOpenGLFunctions();
    glEnable(GL_DEPTH_TEST);
    m_program.addShaderFromSourceCode(QOpenGLShader::Fragment, koscreen::YuvFragmentShader());
    m_program.addShaderFromSourceCode(QOpenGLShader::Vertex, koscreen::kYuvVertexShader);
    m_program.bindAttributeLocation("vertexIn", 0);
    m_program.bindAttributeLocation("textureIn", 1);
    if (!m_program.link())
        qWarning() << "[ScreenMod]shader link failed:" << m_program.log();
    m_program.bind();
    m_locTexY = m_program.uniformLocation("tex_y");
    m_locTexU = m_program.uniformLocation("tex_u");
    m_locTexV = m_program.uniformLocation("tex_v");
    glGenTextures(1, &m_texY);
    glGenTextures(1, &m_texU);
    glGenTextures(1, &m_texV);
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    m_bGLReady = true;
}

void CPlayWidget::resizeGL(int w, int h)
{
    m_pPlayInfo->move(0, 0);
    m_pPlayInfo->setFixedSize(w, h);
    emit notifyViewCenter(w, h);
}

void CPlayWidget::paintGL()
{
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    tagPersonInfo* person;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        person = m_pPersonInfo;
    }
    if (!person)
        return;
    QKOScreenConfig* cfg = QKOScreenConfig::GetInstance();
    if (cfg->testDelPerson(person, false)) {
        qInfo() << "m_pPersonInfo had delete";
        return;
    }
    // The record is freed only on this thread; the picture taken here is this
    // thread's until the next take, so the upload holds no lock.
    koscreen::FrameSlot& slot = *person->frames;
    slot.takeNewest();
    const koscreen::Picture* pic = slot.current();
    if (!pic || !pic->data)
        return;
    followPictureSize(person, pic->width, pic->height);
    int dspX;
    int dspY;
    int dspW;
    int dspH;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        dspX = m_iDspX;
        dspY = m_iDspY;
        dspW = m_iDspWidth;
        dspH = m_iDspHeight;
    }
    if (dspW == 0 || dspH == 0) {
        emit notifyViewCenter(width(), height());
        return;
    }
    const qreal s = devicePixelRatioF();
    glViewport(static_cast<int>(dspX * s), static_cast<int>(dspY * s), static_cast<int>(dspW * s),
               static_cast<int>(dspH * s));
    m_program.bind();
    m_program.setAttributeArray(0, GL_FLOAT, koscreen::kQuadVertices, 2);
    m_program.setAttributeArray(1, GL_FLOAT, koscreen::kQuadTexCoords, 2);
    m_program.enableAttributeArray(0);
    m_program.enableAttributeArray(1);

    // The chroma planes start where the copy put them; an odd height has
    // (H + 1) / 2 chroma rows.
    const koscreen::I420Planes planes = pic->planes();
    const uint8_t* base = pic->data.get();
    const struct {
        GLuint texture;
        int location;
        const uint8_t* data;
        GLsizei w;
        GLsizei h;
    } uploads[3] = {
        {m_texY, m_locTexY, base, GLsizei(planes.lineLen), GLsizei(planes.height)},
        {m_texU, m_locTexU, base + planes.uOffset(), GLsizei(planes.chromaLen), GLsizei(planes.chromaRows)},
        {m_texV, m_locTexV, base + planes.vOffset(), GLsizei(planes.chromaLen), GLsizei(planes.chromaRows)},
    };
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, uploads[i].texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, uploads[i].w, uploads[i].h, 0, GL_RED, GL_UNSIGNED_BYTE,
                     uploads[i].data);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_program.setUniformValue(uploads[i].location, i);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glActiveTexture(GL_TEXTURE0);
}
