#include "cplaywidget.h"

#include "i420frame.h"
#include "personinfo.h"
#include "qdlgplayinfo.h"
#include "qkoscreenconfig.h"
#include "tilerenderer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QtDebug>

#include <cstdlib>

namespace {

constexpr int kClickDelayMs = 300;
constexpr int kDragSlopPx = 5;

} // namespace

CPlayWidget::CPlayWidget(QWidget* parent)
    : QWidget(parent)
{
    // Every pixel is painted: black around and under the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(0, 0, 1, 1);
    hide();
    m_pPlayInfo = new QDlgPlayInfo(this);
    connect(this, &CPlayWidget::notifyRender, this, &CPlayWidget::onRender);
    connect(this, &CPlayWidget::notifyViewCenter, this, &CPlayWidget::onViewCenter);
    m_pClickTimer = new QTimer(this);
    m_pClickTimer->setSingleShot(true);
    connect(m_pClickTimer, &QTimer::timeout, this, &CPlayWidget::mouseClick);
}

CPlayWidget::~CPlayWidget() = default;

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
        // No picture of the ended share stays on screen.
        if (wasShare)
            update();
        return;
    }
    if (person->iWidth != 0)
        emit notifyViewCenter(width(), height());
    qInfo() << "[ScreenMod]CPlayWidget::setPersonData this:" << this << ", name" << person->userName;
    person->bInLayout = true;
    m_bChangeTag = !(person->bPreview && person->eStreamStatus == 2);
    m_pPlayInfo->setPersonData(person);
    noteTileSize();
}

void CPlayWidget::noteTileSize()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A tile not laid out yet has no size worth keeping pictures at.
    if (!m_pPersonInfo || QKOScreenConfig::GetInstance()->testDelPerson(m_pPersonInfo, false))
        return;
    if (koscreen::isShareUserID(m_pPersonInfo->userID) || width() < 32 || height() < 18)
        return;
    const qreal s = devicePixelRatioF();
    m_pPersonInfo->frames->drawnAt(uint32_t(qRound(width() * s)), uint32_t(qRound(height() * s)));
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
    bool changed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_pPersonInfo)
            return;
        const uint32_t w = m_pPersonInfo->iWidth;
        const uint32_t h = m_pPersonInfo->iHeight;
        if (w == 0 || h == 0)
            return;
        const koscreen::VideoArea a = koscreen::computeVideoArea(w, h, width(), height());
        changed = a.x != m_iDspX || a.y != m_iDspY || a.width != m_iDspWidth || a.height != m_iDspHeight;
        m_iDspX = a.x;
        m_iDspY = a.y;
        m_iDspWidth = a.width;
        m_iDspHeight = a.height;
        m_pPlayInfo->setVideoRect(QRect(a.x, a.y, a.width, a.height));
    }
    // The picture's place is known only once its size is: a share's first
    // picture may come long after its tile was laid out.
    if (changed)
        emit videoAreaChanged(this);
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
    QWidget::mousePressEvent(event);
}

void CPlayWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint d = event->globalPos() - m_ptPress;
    if (std::abs(d.x()) > kDragSlopPx || std::abs(d.y()) > kDragSlopPx)
        m_pClickTimer->stop();
    QWidget::mouseMoveEvent(event);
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

void CPlayWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    noteTileSize();
    m_pPlayInfo->move(0, 0);
    m_pPlayInfo->setFixedSize(width(), height());
    emit notifyViewCenter(width(), height());
}

void CPlayWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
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
    QRect area;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        area = QRect(m_iDspX, m_iDspY, m_iDspWidth, m_iDspHeight);
    }
    if (area.isEmpty()) {
        emit notifyViewCenter(width(), height());
        return;
    }
    koscreen::TileRenderer* renderer = koscreen::TileRenderer::instance();
    if (!renderer)
        return;
    // Drawn at the device pixels the area covers, so the painter copies it 1:1.
    const qreal s = devicePixelRatioF();
    const QSize pixels(qRound(area.width() * s), qRound(area.height() * s));
    // A share's view may be zoomed with no new picture to follow: it keeps
    // its pictures whole.
    if (!koscreen::isShareUserID(person->userID))
        slot.drawnAt(uint32_t(pixels.width()), uint32_t(pixels.height()));
    QImage drawn = renderer->draw(*pic, pixels);
    if (drawn.isNull())
        return;
    drawn.setDevicePixelRatio(s);
    painter.drawImage(area.topLeft(), drawn);
}
