/*
 * Draws the layer over one participant's tile: head, role, name bar, network mark, recall icon,
 * share title, watermark and captions. setPersonData binds a record, updateDisplay refreshes the
 * stored short name and has calcDisplayPos lay out the rectangles, and paintEvent draws from them
 * and corrects some, so mouse presses are matched against what the last paint left. The record can
 * be deleted elsewhere, so updates and paints test for null and isGone() before reading it. The
 * icons are held once for the process, while mode, skin and signals come from the shared
 * configuration object.
 */
#include "qdlgplayinfo.h"

#include <KOScreenMod2/qdlgscreen.h>

#include "captionlayout.h"
#include "personinfo.h"
#include "qkoscreenconfig.h"
#include "qmypagectrl.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QtDebug>

namespace {

QKOScreenConfig* cfg() { return QKOScreenConfig::GetInstance(); }

// Indexes into ImageCache::mic. The seven volume levels follow the three states, so level 1 is
// index 3 and level 7 is index 9, the last of ten.
enum MicImage { kMicClose = 0, kMicOpen = 1, kMicNone = 2, kMicLevel1 = 3 };

// Images shared by every overlay of the process.
struct ImageCache {
    QImage more;
    QImage mic[10];
    QImage net[3];
    QImage recall;
    QImage recallSelected;
};

ImageCache& images()
{
    static ImageCache cache;
    return cache;
}

QImage renderSvg(const QString& path, int w, int h)
{
    static QSvgRenderer* renderer = new QSvgRenderer();
    static const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    if (!renderer->load(path))
        return QImage();
    // Drawn at twice the size and then scaled for smoother edges: a 16 pixel icon is drawn at 32
    // and becomes 24 at a ratio of 1.5.
    QPixmap pix(w * 2, h * 2);
    pix.fill(Qt::transparent);
    QPainter painter(&pix);
    renderer->render(&painter);
    painter.end();
    return pix.toImage().scaled(int(w * ratio), int(h * ratio), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Fills just the images that are still null, so a second overlay loads nothing again, while an
// icon whose file failed to load is tried once more for each new overlay.
void loadImages()
{
    ImageCache& c = images();
    const QString svg = cfg()->m_qstrSvgPath;
    const QString pic = cfg()->m_qstrPicPath;
    if (c.more.isNull())
        c.more = renderSvg(svg + QStringLiteral("btnMore.svg"), 64, 48);
    const char* mics[3] = {"AudioClose.svg", "AudioOpen.svg", "AudioNone.svg"};
    for (int i = 0; i < 3; ++i) {
        if (c.mic[i].isNull())
            c.mic[i] = renderSvg(svg + QLatin1String(mics[i]), 16, 16);
    }
    for (int i = 0; i < 7; ++i) {
        if (c.mic[kMicLevel1 + i].isNull())
            c.mic[kMicLevel1 + i] = renderSvg(svg + QStringLiteral("%1.svg").arg(i + 1), 16, 16);
    }
    for (int i = 0; i < 3; ++i) {
        if (c.net[i].isNull())
            c.net[i].load(pic + QStringLiteral("NetLevel_%1.png").arg(i + 1));
    }
    if (c.recall.isNull())
        c.recall = renderSvg(pic + QStringLiteral("recall.svg"), 140, 140);
    if (c.recallSelected.isNull())
        c.recallSelected = renderSvg(pic + QStringLiteral("recall_selected.svg"), 140, 140);
}

constexpr int kNameBarMaxRightGap = 52;
constexpr int kMoreW = 32;
constexpr int kMoreH = 24;

} // namespace

namespace koscreen {

// Picks the text for the head circle by the kind of characters: digits give the last two, Latin
// letters the first two, characters from 0x4E00 to 0x9FA5 the last two, and a mixture the first
// one. So "12345" gives "45", "abc" gives "ab" and "a1" gives "a".
QString shortNameFor(const QString& userName)
{
    const QString n = userName.trimmed();
    if (n.isEmpty())
        return QString();
    auto all = [&n](auto pred) {
        for (QChar c : n) {
            if (!pred(c.unicode()))
                return false;
        }
        return true;
    };
    if (all([](ushort u) { return u >= '0' && u <= '9'; }))
        return n.right(2);
    if (all([](ushort u) { return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'); }))
        return n.left(2);
    if (all([](ushort u) { return u >= 0x4E00 && u <= 0x9FA5; }))
        return n.right(2);
    // One character outside the 16-bit range takes two QChars; in the range tested here both are
    // kept, since left(1) would cut the pair in half.
    if (n.size() >= 2 && n.at(0).isHighSurrogate() && n.at(1).isLowSurrogate()) {
        const uint cp = QChar::surrogateToUcs4(n.at(0), n.at(1));
        if (cp >= 0x1D000 && cp <= 0x1F77F)
            return n.left(2);
    }
    return n.left(1);
}

// Maps a volume to 1 to 7, each bound belonging to the level above it: 9 gives 1, 10 gives 2, 40
// gives 4 and 85 gives 7. Negative input gives 1, so the mic index built from the level stays in
// range.
int volumeLevel(int v)
{
    static constexpr int kBounds[] = {10, 25, 40, 55, 70, 85};
    int level = 1;
    for (int b : kBounds) {
        if (v < b)
            return level;
        ++level;
    }
    return 7;
}

QColor faceColor(int i)
{
    static const QColor kColours[4] = {QColor(112, 98, 248), QColor(94, 176, 242), QColor(95, 203, 146),
                                        QColor(195, 109, 241)};
    // Zero and negative numbers take the first colour, as the remainder of a negative number could
    // be a negative index; 5 wraps to 1.
    return kColours[i > 0 ? i % 4 : 0];
}

} // namespace koscreen

QDlgPlayInfo::QDlgPlayInfo(QWidget* parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    loadImages();
    // Shared with every other tile's overlay (QImage shares its pixels).
    m_imgRecall = images().recall;
    m_imgRecallSelected = images().recallSelected;
    m_pLoading = new NetWeakLoading(this);
    m_pLoading->hide();
    connect(cfg(), &QKOScreenConfig::notifyToolbar, this, &QDlgPlayInfo::onToolbarStstus);
    connect(cfg(), &QKOScreenConfig::modSignalAddSubtitle, this, &QDlgPlayInfo::onAddSubtitle);
    connect(m_pLoading, &NetWeakLoading::sigTimerOutLoading, this, &QDlgPlayInfo::onLoadingTimeout);
}

// Overlays alive at this point keep their own recall images, and the paint code skips icons that
// are null; the next overlay constructed loads the set again.
void QDlgPlayInfo::releaseImages()
{
    images() = ImageCache();
}

// Hands over just the pointer and reads no field of the record. A null record is not gone, so
// callers need their own null test.
bool QDlgPlayInfo::isGone() const
{
    return m_pPersonData && cfg()->testDelPerson(m_pPersonData, false);
}

// pPerson must be a live tagPersonInfo or null, since userID is read without isGone(). Binding the
// same record again refreshes the share flag alone, and null unbinds without a repaint.
void QDlgPlayInfo::setPersonData(void* pPerson)
{
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    const bool changed = p != m_pPersonData;
    m_pPersonData = p;
    m_bShare = p && koscreen::isShareUserID(p->userID);
    if (p && changed) {
        setAccessibleName(p->userName);
        updateDisplay();
    }
}

void QDlgPlayInfo::setVideoRect(const QRect& rc)
{
    m_rcVideo = rc;
    m_pathSideBars = QPainterPath();
    if (rc != rect()) {
        if (rc.left() > 0)
            m_pathSideBars.addRect(QRect(0, rc.top(), rc.left(), rc.height()));
        // QRect::right() is the last pixel inside. With a tile 320 wide and a picture from 40 to
        // 279, the left bar covers 0 to 39 and the right one 280 to 319. No bars are made above or
        // below.
        if (rc.right() != rect().right())
            m_pathSideBars.addRect(QRect(rc.right() + 1, rc.top(), rect().right() - rc.right(), rc.height()));
    }
    updateDisplay();
}

bool QDlgPlayInfo::setNoVideo(bool noVideo, bool force)
{
    const bool changed = noVideo != m_bNoVideo;
    m_bNoVideo = noVideo;
    if (changed || force)
        updateDisplay();
    return changed;
}

void QDlgPlayInfo::setVoiceActivate(bool on)
{
    if (on == m_bVoiceActivate)
        return;
    m_bVoiceActivate = on;
    update();
}

// Does nothing while hidden, so a change made then needs another call once the tile is visible.
// The short name must be refreshed here because paintHead draws the stored copy.
void QDlgPlayInfo::updateDisplay()
{
    if (!isVisible() || !m_pPersonData)
        return;
    if (isGone()) {
        qInfo() << "updateDisplay: person had delete";
        return;
    }
    m_qstrShortName = getShortName().toUpper();
    calcDisplayPos();
    update();
}

QString QDlgPlayInfo::getShortName() const
{
    if (!m_pPersonData)
        return QString();
    if (isGone()) {
        qInfo() << "getShortName: person had delete";
        return QString();
    }
    if (m_pPersonData->userID.isEmpty() || koscreen::isShareUserID(m_pPersonData->userID))
        return QString();
    return koscreen::shortNameFor(m_pPersonData->userName);
}

// Has no visibility test, so resizeEvent can use it on a hidden tile. The result depends on the
// screen mode and on which widgets the configuration names as large ones, so a change of either
// calls for a new run.
void QDlgPlayInfo::calcDisplayPos()
{
    if (!m_pPersonData)
        return;
    if (isGone()) {
        qInfo() << "calcDisplayPos: person had delete";
        return;
    }
    tagPersonInfo* p = m_pPersonData;
    if (!p->bNetLoadTimeout && p->iNetLevel > 0)
        m_pLoading->hide();
    m_bSmall = false;
    // Recomputed every time, so a tile leaving the split modes loses it.
    m_bSecondary = false;
    m_iMicImage = p->bMute ? kMicClose : kMicOpen;
    if (!p->bHasMic)
        m_iMicImage = kMicNone;
    const QKOScreenConfig* c = cfg();
    const QWidget* tile = parentWidget();
    // In modes 4 to 9 a tile is small unless it is one of the mode's large widgets or has
    // m_bExtScreen set. In modes 2 and 3 no tile is small, and those other than m_pCutBigWidget
    // are secondary. The remaining modes leave both flags off.
    switch (c->m_iCurScreenMode) {
    case 5:
    case 6:
    case 7:
    case 8:
        m_bSmall = !(tile == c->m_pFocusWidget || tile == c->m_pSpeaker4BigWidget || m_bExtScreen);
        break;
    case 9:
        m_bSmall = !(tile == c->m_pMaxWidget || m_bExtScreen);
        break;
    case 4:
        m_bSmall = !(tile == c->m_pFocusWidget || m_bExtScreen);
        break;
    case 2:
    case 3:
        m_bSecondary = tile != c->m_pCutBigWidget;
        break;
    default:
        break;
    }
    if (!p->bMute && p->bHasMic)
        m_iMicImage = kMicLevel1 + koscreen::volumeLevel(p->iVolume) - 1;

    const int W = width();
    const int H = height();
    const int m = m_bSmall ? 2 : 4;
    m_rcMore = QRect(W - kMoreW - m, H - kMoreH - m, kMoreW, kMoreH);
    m_rcMic = QRect(5, H - 16, 16, 16);
    m_rcName = QRect(30, H - 30, 250, 30);
    for (QRect* r : {&m_rcMore, &m_rcMic, &m_rcName}) {
        if (r->bottom() > H - 1)
            r->moveBottom(H - 1);
    }
    if (m_bSmall) {
        const int s = static_cast<int>(H / 10.0 * 4);
        m_rcHead = QRect((W - s) / 2, (H - s - 5) / 2, s, s);
    } else {
        const int s = !c->m_bNewSkin ? 100 : (m_bSecondary ? 65 : 80);
        m_rcHead = QRect((W - s) / 2, (H - s) / 2, s, s);
    }
    if (QDlgScreen::isUnjoinedPerson(p) && p->m_iStatus != 1) {
        const int L = m_bSmall ? 25 : 30;
        // Makes room for the state text below the head. At a height of 120 with a 100 pixel head,
        // the side drops to 80 and the head moves to y 5, so it ends at 84 and the text box starts
        // there.
        const int s2 = std::min(m_rcHead.height(), H - L - 10);
        const int b = std::min(m_rcHead.bottom(), H - L - 5);
        m_rcHead = QRect((W - s2) / 2, b - s2, s2, s2);
    }
    m_rcResolution = QRect(W - 201, 5, 180, 50);
}

void QDlgPlayInfo::clickMore()
{
    if (!m_pPersonData || QDlgScreen::isUnjoinedPerson(m_pPersonData))
        return;
    const QPoint g = mapToGlobal(QPoint(0, 0));
    const int x = g.x() + width() - kMoreW - 8;
    qInfo() << "ptCur:" << QCursor::pos() << g << rect();
    emit cfg()->notifyClickMore(m_pPersonData, x);
}

void QDlgPlayInfo::onLoadingTimeout()
{
    if (m_pPersonData && !isGone()) {
        if (m_pPersonData->iNetLevel == 0) {
            // Must leave 0, because paintNameBar starts the loading mark for 0 and hides it for
            // -1; it would otherwise start again at the next paint.
            m_pPersonData->iNetLevel = -1;
            if (!m_pPersonData->bSelf)
                m_pPersonData->bNetLoadTimeout = true;
        }
        update();
    }
    m_pLoading->hide();
}

void QDlgPlayInfo::onToolbarStstus(QRect, bool)
{
    updateDisplay();
}

void QDlgPlayInfo::onAddSubtitle()
{
    updateDisplay();
}

void QDlgPlayInfo::onTimeUpdateLoading()
{
    update();
}

// Tests the microphone first, then the more button, then the recall icon. A hit returns without
// the base handler and so ends here, even if it does nothing; other presses go to QWidget, which
// ignores them and lets the parent receive them.
void QDlgPlayInfo::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pPersonData) {
        const QPoint pos = event->pos();
        if (m_rcMic.contains(pos)) {
            if (!isGone() && !QDlgScreen::isUnjoinedPerson(m_pPersonData))
                emit cfg()->notifyClickAudioCtrl(m_pPersonData);
            return;
        }
        if (m_rcMore.contains(pos) && !m_bExtScreen) {
            if (isGone()) {
                qInfo() << "QDlgPlayInfo::mousePressEvent: person had delete";
                return;
            }
            if (!m_bShare)
                clickMore();
            return;
        }
        if (!m_rcRecall.isEmpty() && m_rcRecall.contains(pos)) {
            for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
                if (auto* screen = qobject_cast<QDlgScreen*>(w)) {
                    screen->notifyRecallPerson(m_pPersonData);
                    break;
                }
            }
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void QDlgPlayInfo::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    const bool hover = m_rcRecall.contains(event->pos());
    if (hover != m_bRecallHover) {
        m_bRecallHover = hover;
        update();
    }
}

void QDlgPlayInfo::resizeEvent(QResizeEvent*)
{
    m_rcRole = QRect(0, height() - 48, 94, 48);
    calcDisplayPos();
}

void QDlgPlayInfo::hideEvent(QHideEvent* event)
{
    // Left visible, the mark would return together with the tile, and paintNameBar would then skip
    // start().
    m_pLoading->hide();
    QWidget::hideEvent(event);
}

QColor QDlgPlayInfo::tileBackground() const
{
    return cfg()->m_bNewSkin ? QColor(230, 230, 230) : QColor("#1C2027");
}

void QDlgPlayInfo::paintEvent(QPaintEvent*)
{
    // Cleared for each paint, so no return below can leave a recall area that still reacts to
    // clicks.
    m_rcRecall = QRect(0, 0, 0, 0);
    if (!m_pPersonData) {
        qInfo() << "m_pPersonData==nullptr";
        return;
    }
    if (isGone()) {
        qInfo() << "person had delete";
        return;
    }
    tagPersonInfo* p = m_pPersonData;
    QPainter painter(this);
    QFont font = painter.font();
    font.setFamily(QStringLiteral("Microsoft YaHei"));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (cfg()->m_bShowResolution) {
        QString text;
        if (p->iWidth)
            text = QStringLiteral("%1*%2").arg(p->iWidth).arg(p->iHeight);
        painter.drawText(m_rcResolution, Qt::AlignRight | Qt::AlignVCenter, text);
    }
    if (m_bShare) {
        paintShare(painter);
        paintCaptions(painter);
        return;
    }
    m_bRecallShown = false;
    const bool unjoined = QDlgScreen::isUnjoinedPerson(p);
    if (!p->bPreview) {
        painter.fillRect(rect(), tileBackground());
        font.setPixelSize(m_bSmall ? 12 : 14);
        painter.setFont(font);
        painter.setPen(QColor("#595959"));
        // Comes before paintHead, which draws the recall icon from the flag and rectangle set
        // here.
        if (unjoined)
            paintUnjoinedState(painter);
        // The role plate comes first because the name bar starts at its right edge.
        paintRole(painter);
        paintNameBar(painter);
        paintHead(painter);
    } else {
        // While frames arrive just the side bars are filled and the middle is left without a
        // background; otherwise the background covers the tile and the head is drawn.
        if (!m_bNoVideo && p->eStreamStatus == 2) {
            painter.fillPath(m_pathSideBars, tileBackground());
        } else {
            painter.fillRect(rect(), tileBackground());
            paintHead(painter);
        }
        paintRole(painter);
        paintNameBar(painter);
    }
    if (!m_bExtScreen && !unjoined && !images().more.isNull())
        painter.drawImage(m_rcMore, images().more);
    paintLookLabel(painter);
    paintCaptions(painter);
    if (m_bVoiceActivate) {
        const int W = width();
        const int H = height();
        QPen pen(QColor(cfg()->m_bNewSkin ? "#00C700" : "#00FA00"), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter.setPen(pen);
        painter.drawLine(1, 1, W - 1, 1);
        painter.drawLine(W - 1, 1, W - 1, H - 1);
        painter.drawLine(W - 1, H - 1, 1, H - 1);
        painter.drawLine(1, H - 1, 1, 1);
    }
}

void QDlgPlayInfo::paintRole(QPainter& painter)
{
    const int role = m_pPersonData->iRoleType;
    if (role != 1 && role != 2) {
        // An empty plate makes the name bar start at 0; a drawn one spans 0 to 58, so the bar
        // starts at 59.
        m_rcRole = QRect();
        return;
    }
    const QColor colour = role == 1 ? (cfg()->m_bNewSkin ? QColor("#00AAA6") : QColor(89, 152, 255))
                                    : QColor(228, 143, 70);
    m_rcRole = QRect(QPoint(0, m_rcName.top()), QPoint(58, m_rcName.bottom()));
    QFont f = painter.font();
    f.setPixelSize(14);
    painter.save();
    painter.setFont(f);
    painter.fillRect(m_rcRole, colour);
    painter.setPen(Qt::white);
    painter.drawText(m_rcRole, Qt::AlignCenter, role == 1 ? tr("主持人") : tr("管理员"));
    painter.restore();
}

void QDlgPlayInfo::paintNameBar(QPainter& painter)
{
    tagPersonInfo* p = m_pPersonData;
    painter.save();
    QFont f = painter.font();
    f.setPixelSize(14);
    painter.setFont(f);
    painter.setPen(Qt::white);
    const QFontMetrics fm(f);
    QString name = p->userName;
    const QString self = tr("(我)");
    const int tw = fm.boundingRect(name).width();
    const int sw = p->bSelf ? fm.boundingRect(self).width() + 6 : 0;
    const int R = width() - kNameBarMaxRightGap;
    const int left = m_rcRole.isEmpty() ? 0 : m_rcRole.right() + 1;
    // Adds 22 for the microphone, the name, the self mark and a margin of 8. In a tile 320 wide
    // with a role plate, R is 268: a name of 60 ends at 149, while one of 300 is elided to 190 and
    // the bar ends at 270.
    int right = left + 22 + tw + sw + 8;
    if (right > R) {
        name = fm.elidedText(name, Qt::ElideRight, (R - 22 - m_rcRole.width() + 3) - sw);
        if (p->bSelf)
            name += QStringLiteral(" ") + self;
        right = R + 2;
    } else if (p->bSelf) {
        name += QStringLiteral(" ") + self;
    }
    m_rcName.setLeft(left);
    m_rcName.setRight(right);
    const QColor barColour(12, 16, 23, 128);
    const bool roundedCorner = (p->iNetLevel < 1 || p->iNetLevel > 4) && !p->bNetLoadTimeout;
    painter.setRenderHint(QPainter::Antialiasing);
    if (roundedCorner) {
        // The added squares cover three corners, leaving the top right one rounded. Winding fill
        // and simplified() merge the overlaps, so the translucent colour is laid on once and
        // leaves no holes.
        QPainterPath path;
        path.addRoundedRect(m_rcName, 4, 4);
        path.addRect(QRect(m_rcName.left(), m_rcName.bottom() - 4, 5, 5));
        path.addRect(QRect(m_rcName.right() - 4, m_rcName.bottom() - 4, 5, 5));
        path.addRect(QRect(m_rcName.left(), m_rcName.top(), 4, 4));
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path.simplified(), barColour);
    } else {
        painter.fillRect(m_rcName, barColour);
    }
    // Moved to where the icon is drawn, so mousePressEvent tests the right place.
    m_rcMic = QRect(m_rcName.left() + 4, m_rcName.top() + (m_rcName.height() - 16) / 2, 16, 16);
    const QImage& mic = images().mic[p->bHasMic ? m_iMicImage : kMicNone];
    if (!mic.isNull())
        painter.drawImage(m_rcMic, mic);
    painter.drawText(QRect(m_rcName.left() + 22, m_rcName.top(), m_rcName.width() - 22, m_rcName.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, name);
    // Level 0 shows the loading mark, -1 and 6 show nothing, 1 to 3 pick an icon and 4 shows none.
    // The mark is started just when it is not yet visible, as this code runs at each paint.
    if (!p->bSelf && p->bPreview) {
        const int level = p->iNetLevel;
        if (level == 6 || level == -1) {
            m_pLoading->hide();
        } else if (level >= 1 && level <= 4) {
            m_pLoading->hide();
            if (level <= 3) {
                painter.fillRect(QRect(m_rcName.right() + 1, m_rcName.top(), 26, m_rcName.height()), barColour);
                const int icon = p->bNetLoadTimeout ? 0 : level - 1;
                const QRect at(m_rcName.right(), m_rcName.bottom() - (m_rcName.height() - 15) / 2 - 15, 18, 15);
                if (!images().net[icon].isNull())
                    painter.drawImage(at, images().net[icon]);
            }
        } else if (level == 0 && !m_bShare) {
            m_pLoading->move((width() - m_pLoading->width()) / 2, (height() - m_pLoading->height()) / 2);
            if (!m_pLoading->isVisible()) {
                m_pLoading->start();
                m_pLoading->showNormal();
                m_pLoading->raise();
            }
        }
    }
    painter.restore();
}

void QDlgPlayInfo::paintUnjoinedState(QPainter& painter)
{
    const int L = m_bSmall ? 25 : 30;
    const QRect box(5, m_rcHead.bottom(), width() - 10, L);
    m_rcRecall = m_rcHead;
    QString text;
    switch (m_pPersonData->m_iStatus) {
    case 10:
        text = QStringLiteral("呼叫中...");
        break;
    case 11:
        text = QStringLiteral("呼叫超时");
        break;
    case 12:
        text = QStringLiteral("呼叫被取消");
        break;
    case 13:
        text = QStringLiteral("已拒绝");
        break;
    default:
        break;
    }
    painter.drawText(box, Qt::AlignCenter, text);
    const int s = m_pPersonData->m_iStatus;
    // Recall is offered to a manager after a timeout, a cancelled or a refused call, and not while
    // calling; otherwise the rectangle is cleared, so the head does not react to clicks.
    if ((s == 11 || s == 12 || s == 13) && cfg()->m_bSelfIsManager)
        m_bRecallShown = true;
    else
        m_rcRecall = QRect();
}

void QDlgPlayInfo::paintHead(QPainter& painter)
{
    const bool newSkin = cfg()->m_bNewSkin;
    // The picture is used with the new skin alone; the old skin draws the coloured circle and
    // short name even if a picture exists.
    if (!newSkin || m_pPersonData->headImg.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(koscreen::faceColor(m_pPersonData->iFaceColor));
        painter.drawEllipse(m_rcHead);
        QFont f = painter.font();
        f.setPixelSize(newSkin ? (m_bSmall ? 14 : 30) : (m_bSmall ? 16 : 32));
        painter.setFont(f);
        painter.setPen(Qt::white);
        painter.drawText(m_rcHead, Qt::AlignCenter, m_qstrShortName);
        painter.restore();
    } else {
        painter.drawImage(m_rcHead, m_pPersonData->headImg);
    }
    if (m_bRecallShown) {
        const QImage& img = m_bRecallHover ? m_imgRecallSelected : m_imgRecall;
        if (!img.isNull())
            painter.drawImage(m_rcRecall, img);
    } else {
        m_rcRecall = QRect();
    }
}

void QDlgPlayInfo::paintShare(QPainter& painter)
{
    if (!cfg()->m_bSharePause) {
        painter.fillPath(m_pathSideBars, tileBackground());
    } else {
        painter.fillRect(rect(), QColor("#000000"));
        painter.save();
        QFont f = painter.font();
        f.setPixelSize(20);
        painter.setFont(f);
        painter.setPen(QColor("#D8D8D8"));
        painter.drawText(rect(), Qt::AlignCenter, tr("%1暂停了屏幕共享").arg(m_pPersonData->userName));
        painter.restore();
    }
    paintShareTitle(painter);
    paintWatermark(painter);
    // Covers all drawn so far, the pause text included, so title and watermark are drawn again.
    if (m_bNoVideo) {
        painter.fillRect(rect(), tileBackground());
        paintShareTitle(painter);
        paintWatermark(painter);
    }
}

void QDlgPlayInfo::paintShareTitle(QPainter& painter)
{
    painter.save();
    QFont f = painter.font();
    f.setPixelSize(18);
    painter.setFont(f);
    const QFontMetrics fm(f);
    QString t = QStringLiteral("%1发起的共享").arg(m_pPersonData->userName);
    const int W = width();
    const int H = height();
    QRect box(0, H - 30, fm.horizontalAdvance(t) + 20, 30);
    if (box.width() > W - 40) {
        int i = 0;
        while (i < t.size() && fm.horizontalAdvance(t.left(i + 1)) <= W - 40)
            ++i;
        // i is the count of characters that fit; one fewer is kept before the dots. In a very
        // narrow tile i is 0, and max() matters there, as left(-1) would return the whole string.
        t = t.left(std::max(0, i - 1)) + QStringLiteral("...");
        box.setRight(W - 20);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(12, 16, 23, 128));
    painter.drawRoundedRect(box, 3, 3);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, t);
    painter.restore();
}

void QDlgPlayInfo::paintWatermark(QPainter& painter)
{
    const QString text = cfg()->m_qstrWatermark;
    if (text.isEmpty())
        return;
    painter.save();
    QFont f = painter.font();
    f.setFamily(QStringLiteral("Microsoft YaHei"));
    f.setPixelSize(14);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    painter.setFont(f);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QColor("#80D9D9D9"));
    const QFontMetricsF fm(f);
    const double tw = fm.horizontalAdvance(text);
    const double th = fm.height();
    const int W = width();
    const int H = height();
    // Columns are at least the text width plus 140 apart: a text 100 wide steps by 320 in a tile
    // 960 wide and by 240 in one 300 wide. The row step is held at 1 or more, since 0 would keep
    // the inner loop from ending.
    const int xs = W / 3 > tw + 140.0 ? W / 3 : static_cast<int>(tw + 140.0);
    const int ys = std::max(1, H / 3);
    // The rotation turns about the tile's corner and lifts text higher the further right it
    // stands, so the loops run well past the tile to fill its lower right.
    for (int x = -xs - 30; x < 2 * W; x += xs) {
        for (int y = -static_cast<int>(th); y <= 2 * H; y += ys) {
            painter.rotate(-22);
            painter.drawText(QRect(x, y, int(tw), int(th)), Qt::TextSingleLine, text);
            painter.resetTransform();
        }
    }
    painter.restore();
}

void QDlgPlayInfo::paintLookLabel(QPainter& painter)
{
    const tagPersonInfo* p = m_pPersonData;
    const int mode = cfg()->m_iCurScreenMode;
    // With isExtPrimary() the label belongs to overlays with m_bExtScreen set; otherwise it is
    // left out in modes 1 to 3.
    const bool pass = cfg()->isExtPrimary() ? m_bExtScreen : (mode < 1 || mode > 3);
    if (!pass || !(p->bLockLook || p->bAllLook) || m_bSmall)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(cfg()->m_bNewSkin ? "#801C1D20" : "#CC1C1D20"));
    const QRect label(10, 12, 82, 32);
    painter.drawRoundedRect(label, 4, 4);
    QFont f = painter.font();
    f.setPixelSize(14);
    painter.setFont(f);
    painter.setPen(QColor("#FFFFFF"));
    painter.drawText(label, Qt::AlignCenter, p->bAllLook ? tr("全员看TA") : tr("锁定看TA"));
    painter.restore();
}

void QDlgPlayInfo::paintCaptions(QPainter& painter)
{
    // Only over the large tile, and never in the grid modes.
    const QKOScreenConfig* c = cfg();
    const int mode = c->m_iCurScreenMode;
    if (!c->m_bOpenSubtitle || mode < 4 || mode > 9 || c->m_mapSubtitle.empty())
        return;
    const QWidget* tile = parentWidget();
    const bool onMax = tile == c->m_pMaxWidget;
    const bool onFocus = tile == c->m_pFocusWidget;
    if (mode == 5 ? !onFocus : !(onMax || onFocus))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QFont textFont = painter.font();
    textFont.setPixelSize(12);
    QFont initialFont = painter.font();
    initialFont.setPixelSize(14);
    const QFontMetrics fm(textFont);
    // Widths are measured with the same 12 pixel font that draws the text below, or the boxes and
    // their text would not match.
    const auto rows = koscreen::layoutCaptions(c->m_mapSubtitle, width(), m_rcName.top(),
                                               [&fm](const QString& t) { return fm.boundingRect(t).width(); });
    for (const koscreen::CaptionRow& row : rows) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(45, 48, 56, 200));
        painter.drawRoundedRect(row.bubble, 10, 10);
        const QColor face = koscreen::faceColor(row.colour);
        painter.setPen(face);
        painter.setBrush(face);
        painter.drawEllipse(row.circle);
        painter.setPen(Qt::white);
        painter.setFont(textFont);
        painter.drawText(row.textBox, Qt::AlignLeft | Qt::AlignVCenter, row.text);
        painter.setFont(initialFont);
        painter.drawText(row.circle, Qt::AlignCenter, row.initial);
    }
    painter.restore();
}
