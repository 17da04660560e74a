/*
 * Turns an icon by redrawing it at a new angle on each timer tick and putting the result into a
 * label.
 */
#include "listloadingitemwgt.h"

#include "commonresources.h"
#include "ui_listloadingitemwgt.h"
#include "common/utility.h"

#include <QListWidgetItem>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

ListLoadingItemWgt::ListLoadingItemWgt(QWidget* parent)
    : QWidget(parent), ui(new Ui::ListLoadingItemWgt), m_timer(new QTimer(this))
{
    InitCommonResources();
    ui->setupUi(this);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/listloadingitemwgt.qss"));
    connect(m_timer, &QTimer::timeout, this, &ListLoadingItemWgt::onTimeout);
}

ListLoadingItemWgt::~ListLoadingItemWgt()
{
    // May still be null if no owner has set it; the delete then does nothing.
    delete m_pListItem;
    delete ui;
}

void ListLoadingItemWgt::StartAnimation()
{
    m_angle = 0;
    // At 10 degrees per 20 ms a full turn takes 720 ms.
    m_timer->start(20);
}

void ListLoadingItemWgt::onTimeout()
{
    m_angle = (m_angle + 10) % 360;
    const QPixmap icon(QStringLiteral(":/Image/ic_loading.png"));
    QPixmap turned(icon.size());
    // A new pixmap has undefined contents, so the corners need clearing.
    turned.fill(Qt::transparent);
    {
        // The block ends the painter before the label takes the pixmap.
        QPainter painter(&turned);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre(icon.width() / 2.0, icon.height() / 2.0);
        painter.translate(centre);
        painter.rotate(m_angle);
        painter.translate(-centre);
        painter.drawPixmap(0, 0, icon);
    }
    ui->lLoading->setPixmap(turned);
}
