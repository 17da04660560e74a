#include "toolbarbutton.h"

#include "common/utility.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "velmoraappmanager.h"

#include <QCursor>
#include <QDebug>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

QWidget* CurrentMeetingRoomWidget()
{
    VelmoraAppManager* manager = QGlobalData::Instance()->m_pAppManager;
    return manager ? manager->GetMeetingRoomWidget() : nullptr;
}

namespace {

void FillRounded(QPainter& painter, const QRect& rect, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(rect, 4, 4);
    painter.fillPath(path, color);
}

} // namespace

ToolbarButton::ToolbarButton(QWidget* parent)
    : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    QGlobalFunc::GetSvgImage(GetSkinImagePath() + QStringLiteral("VideoSvg/tool_button_arrow.svg"), 20, 20,
                             m_imgArrowDown, false);
    QGlobalFunc::GetSvgImage(GetSkinImagePath() + QStringLiteral("VideoSvg/tool_button_arrow_up.svg"), 20, 20,
                             m_imgArrowUp, false);
    connect(&m_timerCursor, &QTimer::timeout, this, &ToolbarButton::updateMouseMove);
}

void ToolbarButton::SetIconAndText(QString iconPath, QString text, bool exitStyle)
{
    m_qstrText = text;
    setAccessibleName(text);
    m_bExitStyle = exitStyle;
    QGlobalFunc::GetSvgImage(iconPath, 56, 56, m_imgHover, false);
    m_imgNormal = m_imgHover.copy();
    QGlobalFunc::SetImageOpacity(m_imgNormal, 0.8);
    update();
}

void ToolbarButton::SetText(QString text)
{
    m_qstrText = text;
    setAccessibleName(text);
    update();
}

void ToolbarButton::SetHasArrow(bool hasArrow)
{
    m_bHasArrow = hasArrow;
    if (!hasArrow)
        m_rcArrow = QRect();
    update();
}

void ToolbarButton::ResetArrow()
{
    m_bArrowUp = false;
    update();
}

QColor ToolbarButton::CaptionColor() const
{
    if (m_bExitStyle)
        return QColor(GetExitFontColor());
    if (IsNewSkin())
        return QColor(GetLightFontColor());
    return QColor(m_bHover ? QStringLiteral("#FFFFFF") : QStringLiteral("#AFB1B3"));
}

void ToolbarButton::updateMouseMove()
{
    const QPoint pos = mapFromGlobal(QCursor::pos());
    qDebug() << "[APP]ToolbarButton cursor:" << pos;
    if (!m_bHasArrow)
        return;
    m_bOverArrow = m_rcArrow.left() < pos.x();
    update();
}

void ToolbarButton::mousePressEvent(QMouseEvent* event)
{
    // The arrow strip has its own click; the button's click stays out.
    if (m_bHasArrow && QRect(60, 0, 14, height()).contains(event->pos())) {
        m_bArrowUp = !m_bArrowUp;
        update();
        emit sigBtnArrowClicked(m_bArrowUp);
        event->accept();
        return;
    }
    QToolButton::mousePressEvent(event);
}

void ToolbarButton::enterEvent(QEvent* event)
{
    QToolButton::enterEvent(event);
    m_bHover = true;
    m_colorHover = IsNewSkin() ? QColor(0, 0, 0, 12) : QColor(QStringLiteral("#19FFFFFF"));
    update();
    if (m_bHasArrow)
        m_timerCursor.start(100);
    else
        m_timerCursor.stop();
}

void ToolbarButton::leaveEvent(QEvent* event)
{
    QToolButton::leaveEvent(event);
    m_bHover = false;
    m_colorHover = Qt::transparent;
    update();
    if (m_bHasArrow)
        m_timerCursor.stop();
}

void ToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    const int h = height();
    const QImage& icon = m_bHover ? m_imgHover : m_imgNormal;
    m_rcArrow = QRect();
    QRect iconRect;
    QRect textRect;
    if (m_bHasArrow) {
        iconRect = QRect(16, 5, 28, 28);
        textRect = QRect(0, 36, 60, h - 36);
        if (!m_bOverArrow)
            FillRounded(painter, QRect(0, 0, 60, h), m_colorHover);
    } else {
        iconRect = QRect((width() - 28) / 2, 5, 28, 28);
        textRect = QRect(0, 36, width(), h - 36);
        FillRounded(painter, rect(), m_colorHover);
    }
    if (!icon.isNull())
        painter.drawImage(iconRect, icon);
    painter.setPen(CaptionColor());
    painter.setFont(font());
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, m_qstrText);
    if (m_bHasArrow) {
        m_rcArrow = QRect(60, 0, 14, h);
        painter.setPen(Qt::NoPen);
        if (m_bOverArrow)
            FillRounded(painter, m_rcArrow, m_colorHover);
        const QImage& arrow = m_bArrowUp ? m_imgArrowUp : m_imgArrowDown;
        if (!arrow.isNull())
            painter.drawImage(QRect(60, (h - 13) / 2, 13, 13), arrow);
    }
}

ToolbarMoreButton::ToolbarMoreButton(QWidget* parent)
    : QPushButton(parent)
    , m_colorBk(GetPopDlgBkColor())
{
    installEventFilter(this);
}

void ToolbarMoreButton::SetIconAndText(QString iconPath, QString text)
{
    m_qstrText = text;
    QGlobalFunc::GetSvgImage(iconPath, 40, 40, m_imgIcon, false);
    update();
}

bool ToolbarMoreButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        if (event->type() == QEvent::Enter) {
            m_colorBk = QColor(IsNewSkin() ? QStringLiteral("#0C000000") : QStringLiteral("#19FFFFFF"));
            update();
        } else if (event->type() == QEvent::Leave) {
            m_colorBk = QColor(GetPopDlgBkColor());
            update();
        }
    }
    return QPushButton::eventFilter(watched, event);
}

void ToolbarMoreButton::showEvent(QShowEvent* event)
{
    QPushButton::showEvent(event);
    m_colorBk = QColor(GetPopDlgBkColor());
    update();
}

void ToolbarMoreButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont f(QStringLiteral("Microsoft YaHei"));
    f.setPixelSize(14);
    painter.setFont(f);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), m_colorBk);
    if (!m_imgIcon.isNull())
        painter.drawImage(QRect(16, (height() - 20) / 2, 20, 20), m_imgIcon);
    painter.setPen(QColor(GetFontColor()));
    painter.drawText(QRect(44, 0, width() - 30, height() - 2), Qt::AlignLeft | Qt::AlignVCenter, m_qstrText);
}
