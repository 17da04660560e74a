/*
 * Paints a picture turned about its centre, where the timer only asks for repaints and paintEvent
 * itself moves the angle on.
 */
#include "loadinganimation.h"

#include "commonresources.h"
#include "ui_loadinganimation.h"

#include <QPainter>
#include <QTimer>

LoadingAnimation::LoadingAnimation(QWidget* parent)
    : QWidget(parent), ui(new Ui::LoadingAnimationClass), m_timer(new QTimer(this))
{
    InitCommonResources();
    ui->setupUi(this);
    setFixedSize(40, 40);
    m_picture = QPixmap(QStringLiteral(":/Image/MeetingRoom/group_discuss_loading.png"))
                    .scaled(40, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    connect(m_timer, &QTimer::timeout, this, QOverload<>::of(&QWidget::update));
}

LoadingAnimation::~LoadingAnimation()
{
    delete ui;
}

void LoadingAnimation::SetRunning(bool run, int intervalMs)
{
    if (run) {
        m_timer->start(intervalMs);
    } else {
        // The angle is kept, so a later start goes on from there.
        m_timer->stop();
    }
}

void LoadingAnimation::paintEvent(QPaintEvent* /*event*/)
{
    // Repaints from other causes turn the picture too. At an interval of 10 ms a turn takes about
    // 3.6 s.
    m_angle = m_angle == 360 ? 0 : m_angle + 1;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QPointF centre(m_picture.width() / 2.0, m_picture.height() / 2.0);
    painter.translate(centre);
    painter.rotate(m_angle);
    painter.translate(-centre);
    painter.drawPixmap(0, 0, m_picture);
}
