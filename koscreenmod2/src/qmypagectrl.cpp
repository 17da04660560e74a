/*
 * Provides small painted widgets: a style sheet background, a clickable image button and a
 * rotating network spinner. The button prepares its image once in the constructor and reports
 * presses through the config object's signal. The spinner advances on a timer, which drives its
 * angle and its time limit together.
 */
#include "qmypagectrl.h"

#include "qkoscreenconfig.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QTimer>
#include <QtDebug>

QMyWidget::QMyWidget(QWidget* parent)
    : QWidget(parent)
{
}

// A plain QWidget subclass does not draw its style sheet background without this. QMyPageCtrl
// overrides it and paints just its image.
void QMyWidget::paintEvent(QPaintEvent*)
{
    QStyleOption opt;
    opt.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, this);
}

QMyPageCtrl::QMyPageCtrl(const QString& qstrImg, QWidget* parent)
    : QMyWidget(parent)
{
    qInfo() << "qstrImg:" << qstrImg;
    // An explicitly hidden child stays hidden when its parent is shown, so the control waits for
    // showAndRaise or another show call.
    hide();
    if (m_imgSize.load(qstrImg))
        setFixedSize(m_imgSize.size());
    if (qstrImg.contains(QLatin1String(".png"))) {
        m_imgFace.load(qstrImg);
    } else if (!m_imgSize.isNull()) {
        // One renderer for every control of the process.
        static QSvgRenderer* renderer = new QSvgRenderer();
        QPixmap pix(m_imgSize.width() * 2, m_imgSize.height() * 2);
        // A new pixmap's content is undefined, so it is cleared before the SVG is drawn over it.
        pix.fill(Qt::transparent);
        // The renderer is shared and holds the last file loaded, so each control must load its own
        // before rendering.
        renderer->load(qstrImg);
        QPainter painter(&pix);
        renderer->render(&painter);
        painter.end();
        m_imgFace = pix.toImage();
    }
}

void QMyPageCtrl::showAndRaise()
{
    show();
    raise();
}

void QMyPageCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit QKOScreenConfig::GetInstance()->clickPageCtl(this);
}

void QMyPageCtrl::paintEvent(QPaintEvent*)
{
    if (m_imgFace.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), m_imgSize.size()), m_imgFace);
}

namespace {
constexpr int kTickMs = 60;
constexpr int kGiveUpMs = 15000;
constexpr int kStepDeg = 15;
} // namespace

NetWeakLoading::NetWeakLoading(QWidget* parent)
    : QWidget(parent)
    , m_pixmap(QStringLiteral(":/pic/NetLevel_Loading2.png"))
    , m_pTimer(new QTimer(this))
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, 40, 40);
    connect(m_pTimer, &QTimer::timeout, this, &NetWeakLoading::tick);
}

// The elapsed time is kept, so calling this again while running does not push back the time limit;
// stop or a hide resets it.
void NetWeakLoading::start()
{
    m_pTimer->stop();
    m_pTimer->start(kTickMs);
}

void NetWeakLoading::stop()
{
    m_iElapsed = 0;
    m_pTimer->stop();
}

void NetWeakLoading::tick()
{
    m_iElapsed += kTickMs;
    // 250 ticks of 60 ms make 15000, so the 250th tick gives up.
    if (m_iElapsed > kGiveUpMs - 1) {
        stop();
        emit sigTimerOutLoading();
        hide();
    }
    m_iAngle += kStepDeg;
    // 345 goes to 360, and the next step, 375, wraps to 0.
    if (m_iAngle > 360)
        m_iAngle = 0;
    update();
}

void NetWeakLoading::hideEvent(QHideEvent* event)
{
    qInfo() << "[APP]NetWeakLoading::hideEvent";
    m_iElapsed = 0;
    QWidget::hideEvent(event);
}

void NetWeakLoading::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPointF c(width() / 2, height() / 2);
    // Moving the origin to the centre and back makes the image turn about its middle, (20, 20) at
    // the initial size, instead of its corner.
    painter.translate(c);
    painter.rotate(m_iAngle);
    painter.translate(-c);
    painter.drawPixmap(rect(), m_pixmap);
}
