/*
 * Paints the picker, its pop-up frame and the list inside it, and carries a pick back to the
 * picker. A press on the picker sizes the pop-up from the entry count, places it above the box and
 * shows it. The list reads its entries from the combo box at each paint and records the painted
 * rows, which mouse moves and presses are then tested against. A pressed row goes out through the
 * QGlobalData signal, and the picker whose pointer it carries sets its index. The list keeps no
 * copy of the entries beyond the rows last painted.
 */
#include "comboboxforchatuserlist.h"

#include "panelresources.h"

#include "common/utility.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Must equal the list's m_iItemHeight: this one sizes the pop-up, the other spaces and scrolls the
// rows.
constexpr int kRowHeight = 32;

struct PickerColors {
    QColor bk, hover, text;
};

PickerColors Colors()
{
    if (IsNewSkin())
        return {QColor(QStringLiteral("#FFFFFF")), QColor(QStringLiteral("#F7F7F7")), QColor(QStringLiteral("#595959"))};
    // The hover colour is in #AARRGGBB form: alpha 0x1F is 31 of 255, about 12% white over the
    // background.
    return {QColor(QStringLiteral("#383C44")), QColor(QStringLiteral("#1FFFFFFF")), QColor(QStringLiteral("#E0E0E0"))};
}

} // namespace

// ---- the painted list ---------------------------------------------------------

ComboBoxForChatUserItemList::ComboBoxForChatUserItemList(QComboBox* picker, QWidget* parent)
    : QWidget(parent)
    , m_pComboBox(picker)
{
    // Without tracking, Qt sends move events only while a button is held, and the hover highlight
    // would not follow the pointer.
    setMouseTracking(true);
}

ComboBoxForChatUserItemList::~ComboBoxForChatUserItemList()
{
    ClearItems();
}

void ComboBoxForChatUserItemList::SetColors(const QColor& bk, const QColor& hover, const QColor& text)
{
    m_colorBk = bk;
    m_colorHover = hover;
    m_colorText = text;
}

void ComboBoxForChatUserItemList::ClearItems()
{
    qDeleteAll(m_listItems);
    m_listItems.clear();
}

// Positive pixels move towards the first entry. Ten rows are 320 pixels high; in a list 191 high
// the offset stops at 129. When the rows are shorter than the list, the inner min goes negative
// and the outer max brings it back to 0.
void ComboBoxForChatUserItemList::ScrollBy(int pixels)
{
    m_iScrollY -= pixels;
    m_iScrollY = std::max(0, std::min(m_iScrollY, m_iContentHeight - height()));
    update();
}

void ComboBoxForChatUserItemList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::transparent);
    painter.setBrush(m_colorBk);
    painter.drawRect(rect());
    // The rows of the previous paint are freed here, so a ChatUserItem pointer taken from Items()
    // is good only until the next paint.
    ClearItems();
    if (!m_pComboBox)
        return;
    painter.setFont(GetYaHeiFont(14));
    // Painting starts at the first row that is at least partly visible. With an offset of 40,
    // first is 1 and y is -8, so row 1 begins 8 pixels above the top edge.
    const int first = m_iScrollY / m_iItemHeight;
    int y = first * m_iItemHeight - m_iScrollY;
    for (int i = first; i < m_pComboBox->count() && y <= height(); ++i) {
        auto* item = new ChatUserItem;
        item->text = m_pComboBox->itemText(i);
        // The hit area is 28 of the 32 pixels, leaving 2 free above and below. A pointer in the
        // gap between two rows matches neither.
        item->rect = QRect(0, y + 2, width(), 28);
        item->index = i;
        m_listItems.append(item);
        if (i == m_iHoverIndex)
            painter.fillRect(item->rect, m_colorHover);
        painter.setPen(m_colorText);
        painter.drawText(QRect(8, y, width(), m_iItemHeight), Qt::AlignLeft | Qt::AlignVCenter, item->text);
        y += m_iItemHeight;
    }
}

// Over a gap or past the last row nothing matches, and the previous highlight stays.
void ComboBoxForChatUserItemList::mouseMoveEvent(QMouseEvent* event)
{
    for (const ChatUserItem* item : m_listItems) {
        if (item->rect.contains(event->pos())) {
            m_iHoverIndex = item->index;
            break;
        }
    }
    update();
}

void ComboBoxForChatUserItemList::mousePressEvent(QMouseEvent* event)
{
    for (const ChatUserItem* item : m_listItems) {
        if (item->rect.contains(event->pos())) {
            m_iCurIndex = item->index;
            // The picker is not changed directly; its own handler for this signal applies the
            // index.
            emit QGlobalData::Instance()->sigMeetingRoomComboxItemClick(m_pPopupParent, m_pComboBox, item->text,
                                                                       item->index);
            break;
        }
    }
    // The pop-up closes on any press inside the list, also one that hit no row.
    if (parentWidget())
        parentWidget()->hide();
}

void ComboBoxForChatUserItemList::wheelEvent(QWheelEvent* event)
{
    // Touchpads may report pixels, which are used as they are. Otherwise the angle comes in
    // eighths of a degree: one usual wheel notch of 120 scrolls 15 pixels.
    const int delta = !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                                    : static_cast<int>(std::lround(event->angleDelta().y() / 8.0));
    ScrollBy(delta);
    event->accept();
}

void ComboBoxForChatUserItemList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_pComboBox) {
        m_iCurIndex = m_pComboBox->currentIndex();
        // The scroll range is measured on showing; entries added while the list is open extend it
        // only at the next show.
        m_iContentHeight = m_pComboBox->count() * m_iItemHeight;
    }
}

void ComboBoxForChatUserItemList::hideEvent(QHideEvent* event)
{
    // No row has index -1, so the next opening starts without a highlight left from this one.
    m_iHoverIndex = -1;
    QWidget::hideEvent(event);
}

// ---- the pop-up ----------------------------------------------------------------

ComboBoxForChatUserItemListParentWidget::ComboBoxForChatUserItemListParentWidget(QComboBox* picker, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_pItemList = new ComboBoxForChatUserItemList(picker, this);
}

ComboBoxForChatUserItemListParentWidget::~ComboBoxForChatUserItemListParentWidget() = default;

// The height is capped before both rectangles are set, so a long list scrolls within the cap. Ten
// entries ask for 330 pixels and get 205, which leaves 191 for the list after the inset that keeps
// the frame and shadow visible.
void ComboBoxForChatUserItemListParentWidget::SetPopupGeometry(int x, int y, int w, int h)
{
    h = std::min(h, m_iMaxHeight);
    setGeometry(x, y, w, h);
    m_pItemList->setGeometry(5, 7, w - 10, h - 14);
}

void ComboBoxForChatUserItemListParentWidget::SetColors(const QColor& bk, const QColor& hover, const QColor& text)
{
    m_colorBk = bk;
    m_pItemList->SetColors(bk, hover, text);
}

void ComboBoxForChatUserItemListParentWidget::SetCurrentIndex(int index)
{
    m_pItemList->SetCurrentIndex(index);
}

void ComboBoxForChatUserItemListParentWidget::SetPopupParent(QWidget* parent)
{
    m_pItemList->SetPopupParent(parent);
}

void ComboBoxForChatUserItemListParentWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QGlobalFunc::PaintShadowBorder(this, &painter, 5, 4, false, QColor(61, 69, 64));
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colorBk);
    painter.drawRoundedRect(QRect(5, 5, width() - 10, height() - 10), 4, 4);
}

// ---- the picker ------------------------------------------------------------------

ComboBoxForChatUserList::ComboBoxForChatUserList(QWidget* parent)
    : QComboBox(parent)
{
    InitPanelResources();
    setAttribute(Qt::WA_TranslucentBackground);
    QGlobalFunc::GetSvgImage(QStringLiteral(":/Image/video/xialasanjiao_3x.svg"), 30, 30, m_imgArrow, false);
    // The pop-up is a child of the picker's parent and is deleted with that parent, not by the
    // picker. The window flags set next make it a separate top-level window all the same.
    m_pPopup = new ComboBoxForChatUserItemListParentWidget(this, parentWidget());
    m_pPopup->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    m_pPopup->SetPopupParent(parentWidget());
    const PickerColors colors = Colors();
    m_pPopup->SetColors(colors.bk, colors.hover, colors.text);
    connect(QGlobalData::Instance(), &QGlobalData::sigMeetingRoomComboxItemClick, this,
            [this](QWidget*, QWidget* box, QString text, int index) {
                // Every picker hears this signal, so the box pointer decides whose pick it is.
                if (box != this)
                    return;
                // In a non-editable box the text selects the first entry that matches, and the
                // index then settles it. With the same name in rows 2 and 4, a pick of row 4
                // passes through row 2, so two index changes can be emitted.
                setCurrentText(text);
                setCurrentIndex(index);
            });
    connect(QGlobalData::Instance(), &QGlobalData::sigMeetingRoomComboxPopupHide, m_pPopup, &QWidget::hide);
}

// Gives the pop-up the same stay-on-top state as the host's window; without it the list could open
// beneath a topmost host. Changing window flags hides a visible window in Qt, so call this before
// the pop-up is shown.
void ComboBoxForChatUserList::SetPopupTopHint(QWidget* host)
{
    const bool onTop = host && host->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    m_pPopup->setWindowFlags(onTop ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                   : Qt::Tool | Qt::FramelessWindowHint);
}

void ComboBoxForChatUserList::PlacePopup()
{
    // Position 0,0 is provisional, as a press moves the window afterwards. The extra 10 pixels of
    // width make up for the 5-pixel margin on each side, so the painted frame is as wide as the
    // picker.
    m_pPopup->SetPopupGeometry(0, 0, width() + 10, count() * kRowHeight + 10);
}

// QComboBox's handler is not called, which keeps its built-in list from opening. With the picker
// at screen point (100, 500) and four entries, the pop-up is 138 high and lands at (95, 361),
// ending just above the box.
void ComboBoxForChatUserList::mousePressEvent(QMouseEvent*)
{
    PlacePopup();
    const QPoint corner = parentWidget() ? parentWidget()->mapToGlobal(pos()) : mapToGlobal(QPoint(0, 0));
    m_pPopup->move(corner.x() - (m_pPopup->width() - width()) / 2, corner.y() - m_pPopup->height() - 1);
    m_pPopup->showNormal();
    m_pPopup->raise();
    m_pPopup->activateWindow();
}

void ComboBoxForChatUserList::showEvent(QShowEvent* event)
{
    QComboBox::showEvent(event);
    PlacePopup();
    m_pPopup->SetCurrentIndex(currentIndex());
}

void ComboBoxForChatUserList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (IsNewSkin()) {
        painter.setPen(QColor(QStringLiteral("#E0E0E0")));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRect(1, 1, width() - 2, height() - 2), 4, 4);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(QStringLiteral("#282F37")));
        painter.drawRoundedRect(rect(), 4, 4);
    }
    painter.setFont(GetYaHeiFont(14));
    painter.setPen(Colors().text);
    painter.drawText(QRect(8, 0, width() - 23, height()), Qt::AlignLeft | Qt::AlignVCenter, currentText());
    painter.drawImage(QRect(width() - 22, (height() - 15) / 2, 15, 15), m_imgArrow);
}
