/*
 * Paints and handles a small frameless popup menu with one entry. The constructor fills the entry
 * with its text, icon and rectangle, paintEvent draws it, and mouseMoveEvent flips the hover flag
 * that paintEvent turns into a background colour. A press closes the menu and, if it hit the
 * entry, emits sigNetCheck on the global hub, so the menu itself never opens the check.
 */
#include "dlgmenusetup.h"

#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "meetingroom/roomcontrolsresources.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Serves as both the painted caption and the map key, so the lookup in mousePressEvent depends on
// the constructor using this same constant.
const QString kNetCheck = QStringLiteral("网络检测");
} // namespace

DlgMenuSetup::DlgMenuSetup(QWidget* parent)
    : QWidget(parent)
{
    InitRoomControlsResources();
    setObjectName(QStringLiteral("DlgMenuSetup"));
    setWindowTitle(QStringLiteral("Form"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Popup | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    // One 32 pixel item plus 8 and 16 gives a height of 56.
    setGeometry(0, 0, 116, m_iItemCount * m_iItemHeight + 8 + 16);
    Item item;
    item.text = kNetCheck;
    item.iconPath = QStringLiteral(":/Image/login/ico_network.svg");
    QGlobalFunc::GetSvgImage(item.iconPath, 32, 32, item.icon, false);
    // The place the item is painted at, known before the first paint.
    item.rect = QRect(8, 12, 100, m_iItemHeight);
    m_items.insert(item.text, item);
}

void DlgMenuSetup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QGlobalFunc::PaintShadowBorder(this, &painter, 8, 4, true, QColor(Qt::white));
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(QColor(QStringLiteral("#5A5F6A")));
    for (Item& item : m_items) {
        item.rect = QRect(8, 12, 100, m_iItemHeight);
        painter.fillRect(item.rect, QColor(item.hovered ? QStringLiteral("#22FFFFFF") : QStringLiteral("#FFFFFFFF")));
        painter.drawImage(QRect(20, 21, 16, 16), item.icon);
        painter.drawText(QRect(40, 12, 80, m_iItemHeight), Qt::AlignLeft | Qt::AlignVCenter, item.text);
    }
}

void DlgMenuSetup::mouseMoveEvent(QMouseEvent* event)
{
    for (Item& item : m_items) {
        const bool over = item.rect.contains(event->pos());
        // Repaints only when the pointer crosses the edge of the entry, not on every move.
        if (over != item.hovered) {
            item.hovered = over;
            update(item.rect);
        }
    }
}

void DlgMenuSetup::mousePressEvent(QMouseEvent* event)
{
    // The menu closes on any press inside it, even one that misses the entry.
    hide();
    auto it = m_items.find(kNetCheck);
    if (it != m_items.end() && it->rect.contains(event->pos()))
        emit QGlobalData::Instance()->sigNetCheck(parentWidget(), QCursor::pos());
}
