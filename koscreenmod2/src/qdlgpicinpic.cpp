/*
 * Runs a floating window that stays on top, with one large tile and a column of small ones. A fill
 * places records with forced addOnePerson calls that move a cursor, hideUnusedWidget releases the
 * tiles left over and rewinds it, and updatePageButton and adjustMutilHeight correct the height.
 * The title buttons switch between the minimised, one-tile and multi-tile states, and signals on
 * the shared configuration object ask for new content. A small tile's map value and its record's
 * pWidget refer to each other, so both are updated together.
 */
#include "qdlgpicinpic.h"

#include "cplaywidget.h"
#include "personinfo.h"
#include "qkoscreenconfig.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QtDebug>

namespace {

QKOScreenConfig* cfg() { return QKOScreenConfig::GetInstance(); }

// One drag state for the process.
struct DragState {
    bool pressed = false;
    QPoint last;
};
DragState& drag()
{
    static DragState d;
    return d;
}

// The title buttons' icons ("<name>" + the skin's suffix) on a transparent
// face, or on the highlight colour while the button's state is on.
QString TitleButtonStyle(const char* icon, bool active, bool background)
{
    const bool newSkin = cfg()->m_bNewSkin;
    const QString file = QString::fromLatin1(icon) + (newSkin ? QStringLiteral("_new.png") : QStringLiteral(".png"));
    const QString face = active ? (newSkin ? QStringLiteral("#19000000") : QStringLiteral("#19FFFFFF"))
                                : QStringLiteral("transparent");
    return QStringLiteral("background:%1;border-style:none;%2: url(:/pic/%3);%4background-repeat:no-repeat;"
                          "border-radius:0;background-position:center;")
        .arg(face, background ? QStringLiteral("background-image") : QStringLiteral("image"), file,
             background ? QStringLiteral("min-width:32px;min-height:32px;") : QString());
}

} // namespace

// Call after a change of m_bMin or m_bMutil, or the highlights go stale. The last two buttons are
// lit from the same flag, so one of them is lit at a time.
void QDlgPicInPic::StyleTitleButtons()
{
    m_pBtnMin->setStyleSheet(TitleButtonStyle("picInpic_min_1", m_bMin, false));
    m_pBtnOne->setStyleSheet(TitleButtonStyle("picInpic_one_1x", !m_bMutil, true));
    m_pBtnMutil->setStyleSheet(TitleButtonStyle("picInpic_muti_1x", m_bMutil, true));
}

QWidgetPicInPicPageButton::QWidgetPicInPicPageButton(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(QDlgPicInPic::kWidth, QDlgPicInPic::kPageButtonHeight);
}

void QWidgetPicInPicPageButton::setPreEnable(bool on)
{
    m_bPre = on;
    update();
}

void QWidgetPicInPicPageButton::setNextEnable(bool on)
{
    m_bNext = on;
    update();
}

void QWidgetPicInPicPageButton::mousePressEvent(QMouseEvent* event)
{
    // The left half sends false and the right half true: at 240 wide, x 119 gives false and x 120
    // true. The enable flags change the drawn colour, not this signal.
    emit cfg()->notifyPicInPicChangePage(event->pos().x() >= width() / 2);
}

void QWidgetPicInPicPageButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(cfg()->getBgColor()));
    painter.setPen(Qt::white);
    painter.drawLine(width() / 2, 8, width() / 2, height() - 8);
    QFont f = painter.font();
    f.setPixelSize(12);
    painter.setFont(f);
    const QColor on(cfg()->getFontColor());
    const QColor off(139, 139, 139);
    painter.setPen(m_bPre ? on : off);
    painter.drawText(QRect(51, 8, 36, 18), Qt::AlignCenter, QStringLiteral("上一页"));
    painter.drawText(QRect(33, 10, 12, 12), Qt::AlignCenter, QStringLiteral("<"));
    painter.setPen(m_bNext ? on : off);
    painter.drawText(QRect(154, 8, 36, 18), Qt::AlignCenter, QStringLiteral("下一页"));
    painter.drawText(QRect(202, 10, 12, 12), Qt::AlignCenter, QStringLiteral(">"));
}

QDlgPicInPic::QDlgPicInPic(QWidget* pScreen)
    : QDialog(nullptr)
    , m_pDlgScreen(pScreen)
{
    setObjectName(QStringLiteral("QDlgPicInPic"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto* title = new QWidget(this);
    title->setObjectName(QStringLiteral("picInpicWidgetTitle"));
    title->setAttribute(Qt::WA_StyledBackground);
    title->setGeometry(0, 0, kWidth, 44);
    title->setStyleSheet(cfg()->m_bNewSkin
                             ? QStringLiteral("#picInpicWidgetTitle{border:none;background-color: #FFFFFF;"
                                              "border-top-left-radius: 4px;border-top-right-radius: 4px;}")
                             : QStringLiteral("#picInpicWidgetTitle{background-color: #2A2E36;"
                                              "border-top-left-radius: 8px;border-top-right-radius: 8px;}"));
    m_pBtnMin = new QPushButton(title);
    m_pBtnMin->setGeometry(90, 8, 32, 32);
    m_pBtnOne = new QPushButton(title);
    m_pBtnOne->setGeometry(140, 8, 32, 32);
    m_pBtnMutil = new QPushButton(title);
    m_pBtnMutil->setGeometry(190, 8, 32, 32);
    for (QPushButton* b : {m_pBtnMin, m_pBtnOne, m_pBtnMutil})
        b->setFocusPolicy(Qt::NoFocus);
    connect(m_pBtnMin, &QPushButton::clicked, this, &QDlgPicInPic::on_pushButton_min_clicked);
    connect(m_pBtnOne, &QPushButton::clicked, this, &QDlgPicInPic::on_pushButton_one_clicked);
    connect(m_pBtnMutil, &QPushButton::clicked, this, &QDlgPicInPic::on_pushButton_mutil_clicked);
    m_pSpeak = new QLabel(this);
    m_pSpeak->setObjectName(QStringLiteral("labelPicSpeak"));
    m_pSpeak->setGeometry(0, 44, kWidth, 32);
    m_pSpeak->setStyleSheet(cfg()->m_bNewSkin ? QStringLiteral("color:#262626;font-size:14px;")
                                              : QStringLiteral("#labelPicSpeak{padding-left:8px;border-radius:0px;"
                                                               "background-color:#25282F;color:#E0E0E0;font-size:12px;}"));
    m_pSpeak->setTextFormat(Qt::PlainText);
    m_pFrameVideo = new QFrame(this);
    m_pFrameVideo->setGeometry(0, 77, kWidth, 137);
    m_pOnePlay = new CPlayWidget(m_pFrameVideo);
    m_pOnePlay->setGeometry(1, 0, 238, kPlayHeight);
    connect(m_pOnePlay, &CPlayWidget::mouseLClick, this, &QDlgPicInPic::onClickPlayWidget);
    m_pPageButton = new QWidgetPicInPicPageButton(this);
    m_pPageButton->hide();
    // Four tiles are made, while the height limit in addOnePerson lets three be shown. The map's
    // key set stays as built here, which keeps m_itDsp valid.
    for (int i = 0; i < 4; ++i) {
        auto* tile = new CPlayWidget(this);
        connect(tile, &CPlayWidget::mouseLClick, this, &QDlgPicInPic::onClickPlayWidget);
        m_mapPlayWidget.insert(tile, nullptr);
    }
    // Comes late because it works on the frame, the tiles and the page button made above. It also
    // emits notifyPicInPicOne, so listeners hear it while the window is still under construction.
    on_pushButton_one_clicked();
    resetDspPos();
    m_pSpeak->clear();
}

QDlgPicInPic::~QDlgPicInPic()
{
    for (auto it = m_mapPlayWidget.begin(); it != m_mapPlayWidget.end(); ++it) {
        tagPersonInfo* p = it.value();
        // A record reported as deleted is left alone. A live one loses its link if it still points
        // at this tile, which must happen before the tile is freed below.
        if (p && cfg()->testDelPerson(p, false))
            qInfo() << "[ScreenMod] testDelPerson=true";
        else if (p && p->pWidget == it.key())
            p->pWidget = nullptr;
        delete it.key();
    }
    m_mapPlayWidget.clear();
}

int QDlgPicInPic::multiHeight(int smallTiles)
{
    if (smallTiles <= 0)
        return kOneHeight;
    const int d = smallTiles - 1;
    // Three tiles give 211 + 3 * 134 + 1 + 2 * 2 = 618, the height that addOnePerson sets on its
    // third forced call.
    return kOneHeight + smallTiles * kPlayHeight + 1 + 2 * d;
}

void QDlgPicInPic::setWindowHeight(int h)
{
    if (height() != h)
        setFixedSize(kWidth, h);
}

void QDlgPicInPic::setOnePerson(tagPersonInfo* person)
{
    tagPersonInfo* shown = m_pOnePlay->getPersonData();
    // The old record gives up its widget link if it shares it with the new one; a different link
    // means it has been placed elsewhere and stays. The new record's pWidget is not written here.
    if (shown && shown != person && !cfg()->testDelPerson(shown, false) && shown->pWidget == person->pWidget)
        shown->pWidget = nullptr;
    m_pOnePlay->setPersonData(person);
    if (isVisible())
        m_pOnePlay->showTileNormal();
}

void QDlgPicInPic::removeOnePerson(tagPersonInfo* person)
{
    if (!person)
        return;
    if (m_pOnePlay->getPersonData() == person)
        m_pOnePlay->setPersonData(nullptr);
    for (auto it = m_mapPlayWidget.begin(); it != m_mapPlayWidget.end(); ++it) {
        if (it.value() == person) {
            it.key()->setPersonData(nullptr);
            it.value() = nullptr;
            person->pWidget = nullptr;
            break;
        }
    }
}

bool QDlgPicInPic::IsEqualOnePerson(tagPersonInfo* person) const
{
    if (person && m_pOnePlay->getPersonData() == person) {
        qInfo() << "equal";
        return true;
    }
    return false;
}

bool QDlgPicInPic::isShowShareScreen() const
{
    auto shows = [](const CPlayWidget* t) {
        tagPersonInfo* p = t->getPersonData();
        return p && t->isVisible() && !cfg()->testDelPerson(p, false) && koscreen::isShareUserID(p->userID);
    };
    if (shows(m_pOnePlay))
        return true;
    for (auto it = m_mapPlayWidget.cbegin(); it != m_mapPlayWidget.cend(); ++it) {
        if (shows(it.key()))
            return true;
    }
    return false;
}

void QDlgPicInPic::resetDspPos()
{
    m_iDspPos = 0;
    m_itDsp = m_mapPlayWidget.begin();
}

// A forced call places the record at the cursor and sets the height from the slot number; an
// unforced call takes the first free tile and grows the window from its current height. Both
// return false when the height limit would be passed.
bool QDlgPicInPic::addOnePerson(tagPersonInfo* person, bool bForce)
{
    const int P = kPlayHeight;
    const int limit = kOneHeight + 3 * P + kPageButtonHeight - 1 + 2 * m_iDspPos + P / 2;
    if (bForce) {
        // For slots 0 to 2 the sum is 345, 479 and 613 against limits of 711, 713 and 715; slot 3
        // gives 747 against 717 and is refused. The refusal rewinds the cursor, so
        // hideUnusedWidget then finds it at the beginning.
        if (kOneHeight + (m_iDspPos + 1) * P > limit || m_itDsp == m_mapPlayWidget.end()) {
            qInfo() << "userNameX2:" << person->userName;
            resetDspPos();
            return false;
        }
        setWindowHeight(kOneHeight + (m_iDspPos + 1) * P + 1 + 2 * m_iDspPos);
        CPlayWidget* tile = m_itDsp.key();
        m_itDsp.value() = person;
        person->pWidget = tile;
        tile->setPersonData(person);
        // Slots land at y 213, 348 and 484, with window heights of 346, 482 and 618.
        tile->move(1, m_iDspPos == 0 ? 213 : 212 + m_iDspPos * (P + 2));
        tile->setFixedSize(238, P);
        tile->showTileNormal();
        tile->raise();
        ++m_itDsp;
        ++m_iDspPos;
        return true;
    }
    if (height() + P + kTitleHeight > limit)
        return false;
    for (auto it = m_mapPlayWidget.begin(); it != m_mapPlayWidget.end(); ++it) {
        if (it.value())
            continue;
        it.value() = person;
        person->pWidget = it.key();
        it.key()->setPersonData(person);
        it.key()->move(1, height() + 2);
        it.key()->setFixedSize(238, P);
        setWindowHeight(height() + P + 1);
        it.key()->showTileNormal();
        it.key()->raise();
        return true;
    }
    return false;
}

void QDlgPicInPic::hideUnusedWidget(bool noneAdded)
{
    // A cursor at the beginning has two causes: nothing was placed, or the pass was refused for
    // lack of room with its tiles in use. noneAdded tells them apart; without it a full window
    // would be emptied or stale tiles would stay.
    if (noneAdded || m_itDsp != m_mapPlayWidget.begin()) {
        for (auto it = m_itDsp; it != m_mapPlayWidget.end(); ++it) {
            it.key()->hide();
            if (it.value() && !cfg()->testDelPerson(it.value(), false) && it.value()->pWidget == it.key())
                it.value()->pWidget = nullptr;
            it.key()->setPersonData(nullptr);
            it.value() = nullptr;
        }
    }
    resetDspPos();
}

void QDlgPicInPic::adjustMutilHeight(int persons, int screenHeight)
{
    const int A = screenHeight - 40;
    const int B = m_pPageButton->isVisible() ? m_pPageButton->height() : 0;
    // Counts the persons that fit, the large tile included, up to four. A screen height of 600
    // without the page button gives (560 - 211) / 134 + 1 = 3, so the height is adjusted for fewer
    // than three persons.
    const int k = std::min((A - kOneHeight - B) / kPlayHeight + 1, 4);
    if (persons >= k)
        return;
    int h = kOneHeight + B;
    for (auto it = m_mapPlayWidget.cbegin(); it != m_mapPlayWidget.cend(); ++it) {
        // Two visible tiles without the page button give 211 + 2 * 136 + 1 = 484.
        if (it.value() && it.key()->isVisible())
            h += kPlayHeight + 2;
    }
    h += 1;
    if (h < kOneHeight + 3 * kPlayHeight + kPageButtonHeight)
        setWindowHeight(h);
}

void QDlgPicInPic::updatePageButton(int pageIdx, int persons)
{
    // Rounded up: nine persons make three pages, so index 1 has both directions and index 2 has no
    // next. More than four persons means at least two pages, so index 0 keeps its next half on.
    const int pages = persons / 4 + (persons % 4 ? 1 : 0);
    if (persons <= 4) {
        if (m_pPageButton->isVisible()) {
            setWindowHeight(height() - kPageButtonHeight);
            m_pPageButton->hide();
        }
        return;
    }
    // Called after each fill, which sets the height for the tiles alone.
    const int old = height();
    setWindowHeight(old + kPageButtonHeight + 2);
    m_pPageButton->move(0, old + 1);
    m_pPageButton->show();
    m_pPageButton->setPreEnable(true);
    m_pPageButton->setNextEnable(true);
    if (pageIdx == 0)
        m_pPageButton->setPreEnable(false);
    else if (pageIdx + 1 >= pages)
        m_pPageButton->setNextEnable(false);
}

void QDlgPicInPic::on_pushButton_min_clicked()
{
    move(pos());
    if (!m_bMin) {
        // Collapsing to one tile first gives a height of 211 with a frame of 135, so 76 remains
        // for the title and the label. The restore branch adds the same 135 back.
        on_pushButton_one_clicked();
        setFixedSize(kWidth, height() - m_pFrameVideo->height());
        m_pFrameVideo->hide();
    } else {
        m_pFrameVideo->show();
        setFixedSize(kWidth, height() + m_pFrameVideo->height());
    }
    // Flipped last: on_pushButton_one_clicked, called above, must still see false, or it would
    // come back here and restore the window.
    m_bMin = !m_bMin;
    StyleTitleButtons();
}

void QDlgPicInPic::on_pushButton_one_clicked()
{
    if (m_bMin)
        on_pushButton_min_clicked();
    setFixedSize(kWidth, kOneHeight);
    m_pFrameVideo->setFixedHeight(height() - kTitleHeight);
    for (auto it = m_mapPlayWidget.begin(); it != m_mapPlayWidget.end(); ++it) {
        tagPersonInfo* p = it.value();
        // A record also shown on the large tile, or linked to the focus widget, keeps its link and
        // its map entry; just its small tile is hidden.
        if (p && !IsEqualOnePerson(p) && p->pWidget != cfg()->m_pFocusWidget) {
            if (!cfg()->testDelPerson(p, false)) {
                it.key()->setPersonData(nullptr);
                p->pWidget = nullptr;
            }
            it.value() = nullptr;
        }
        it.key()->hide();
    }
    m_pPageButton->hide();
    emit cfg()->notifyPicInPicOne();
    // Cleared after the signal, so a directly connected slot still sees the previous
    // isMutilMode(); on_pushButton_mutil_clicked sets the flag before it emits.
    m_bMutil = false;
    StyleTitleButtons();
}

void QDlgPicInPic::on_pushButton_mutil_clicked()
{
    // Minimising has already left the multi-tile state, so after the restore the fill is requested
    // afresh. A repeated click in the multi-tile state does nothing.
    if (m_bMin)
        on_pushButton_min_clicked();
    else if (m_bMutil)
        return;
    m_bMutil = true;
    StyleTitleButtons();
    emit cfg()->notifyPicInPicMutil(false);
}

void QDlgPicInPic::onClickPlayWidget(CPlayWidget* tile)
{
    emit cfg()->notifyClickPicInPicPlayWidget(tile);
}

void QDlgPicInPic::setSpeakList(const QString& text)
{
    m_pSpeak->setText(text.isEmpty() ? QString() : tr("正在讲话：") + text);
}

void QDlgPicInPic::handleDragEvent(QEvent* event)
{
    auto* me = static_cast<QMouseEvent*>(event);
    DragState& d = drag();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        showNormal();
        raise();
        d.last = me->globalPos();
        d.pressed = true;
        break;
    case QEvent::MouseMove:
        if (d.pressed && me->buttons() == Qt::LeftButton) {
            move(pos() + (me->globalPos() - d.last));
            d.last = me->globalPos();
        }
        break;
    case QEvent::MouseButtonRelease:
        d.pressed = false;
        // Any release counts as a move by the user, even without motion in between, until the
        // window is hidden or clearMoved is called.
        m_bMoved = true;
        break;
    default:
        break;
    }
}

void QDlgPicInPic::hideEvent(QHideEvent* event)
{
    // Brings the window back to the plain one-tile state, so the next show starts there; the
    // minimised state is undone on the way.
    if (m_bMutil || m_bMin)
        on_pushButton_one_clicked();
    m_bMoved = false;
    QDialog::hideEvent(event);
}

void QDlgPicInPic::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_pOnePlay->showTileNormal();
}

void QDlgPicInPic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 16), Qt::transparent);
    painter.fillRect(QRect(0, 16, width(), height() - 16), QColor(cfg()->getPicInPicBgColor()));
}

void QDlgPicInPic::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_iMaxPlayNum = 4;
    m_pBtnOne->move(m_pBtnOne->x(), 6);
    m_pBtnMutil->move(m_pBtnMutil->x(), 6);
}
