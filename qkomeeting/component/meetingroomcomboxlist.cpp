/*
 * Builds its rows from the combo box's entries when the window is shown and keeps a text, a hit
 * rectangle and a state for each. showEvent calls ResetItems, which fills m_items through SetRows,
 * whole or cut down by the stored prefix. Pointer moves change row states, and paintEvent turns
 * those states into hover fill and tick. A press marks the row, announces it through QGlobalData
 * and hides the window; hideEvent then drops the prefix, so the next show starts unfiltered.
 */
#include "meetingroomcomboxlist.h"

#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "svgimage.h"
#include "common/utility.h"

#include <QComboBox>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int kRowHeight = 32; // px
constexpr int kTop = 6;        // px above the first row
// Drawn into 20 px squares, so four picture pixels stand behind each logical one and the tick
// stays sharp on scaled displays.
constexpr int kTickSize = 80;  // px, rendering size of the tick picture
} // namespace

MeetingRoomComboxList::MeetingRoomComboxList(QComboBox* combo)
    : QWidget(nullptr)
    , m_pCombo(combo)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, moves would arrive only while a button is held, and no row would light up
    // on plain hovering.
    setMouseTracking(true);
    setGeometry(0, 0, 40, 30);
    if (IsNewSkin()) {
        m_imgTick = RenderSvgImage(GetSkinImagePath() + QStringLiteral("mainUiSvg/comboBox_select_tag.svg"), kTickSize,
                                   kTickSize);
        m_background = QColor(QStringLiteral("#FFFFFF"));
        m_hover = QColor(QStringLiteral("#FCFCFC"));
        m_text = QColor(QStringLiteral("#595959"));
    } else {
        m_imgTick = RenderSvgImage(QStringLiteral(":/Image/VideoSvg/combox_select_white.svg"), kTickSize, kTickSize);
        m_background = QColor(GetWidgetBkColor());
        // Qt reads eight digits as alpha first: 0x19 is 25 of 255, a white veil of about 10 % over
        // the background.
        m_hover = QColor(QStringLiteral("#19FFFFFF"));
        m_text = QColor(GetLightFontColor());
    }
}

MeetingRoomComboxList::~MeetingRoomComboxList()
{
    ClearRows();
}

void MeetingRoomComboxList::SetColors(QColor background, QColor hover, QColor text, bool whiteShadow)
{
    m_background = background;
    m_hover = hover;
    m_text = text;
    m_bWhiteShadow = whiteShadow;
}

void MeetingRoomComboxList::SetSelectedIcon(bool show, QString path)
{
    m_bShowTick = show;
    // An empty path keeps the current picture, so the tick can be switched off and on without
    // rendering it again.
    if (!path.isEmpty())
        m_imgTick = RenderSvgImage(path, kTickSize, kTickSize);
}

QString MeetingRoomComboxList::ItemText(int row) const
{
    return row >= 0 && row < m_items.size() ? m_items[row]->text : QString();
}

int MeetingRoomComboxList::MarkedRow() const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->state == ComboxListItem::Selected || m_items[i]->state == ComboxListItem::SelectedHovered)
            return i;
    }
    return -1;
}

int MeetingRoomComboxList::ItemState(int row) const
{
    return row >= 0 && row < m_items.size() ? m_items[row]->state : -1;
}

void MeetingRoomComboxList::ClearRows()
{
    qDeleteAll(m_items);
    // qDeleteAll frees the rows but leaves their pointers in the list; they must go before the
    // list is walked again.
    m_items.clear();
}

void MeetingRoomComboxList::SetRows(const QStringList& rows)
{
    ClearRows();
    // The 5 px on each side leave a row exactly as wide as the combo box. Three rows give 3 * 32 +
    // 12 = 108 px: 6 above, 96 of rows, 6 below.
    resize(m_pCombo->width() + 10, kRowHeight * rows.size() + 12);
    int y = kTop;
    for (const QString& text : rows) {
        auto* item = new ComboxListItem;
        item->text = text;
        // Paint writes the same rectangle again; clicks before the first
        // paint find their row too.
        item->rect = QRect(5, y, width() - 10, kRowHeight);
        m_items.append(item);
        y += kRowHeight;
    }
    update();
}

void MeetingRoomComboxList::ResetItems()
{
    // SetRows creates rows as Normal, so the full list has to be marked anew. A filtered list gets
    // no mark; its row numbers can differ from the combo box's indexes.
    if (m_qstrPrefix.isEmpty()) {
        QStringList rows;
        for (int i = 0; i < m_pCombo->count(); ++i)
            rows.append(m_pCombo->itemText(i));
        SetRows(rows);
        MarkCurrentItem(m_pCombo->currentText());
    } else {
        FilterItems(m_qstrPrefix);
    }
    // showEvent comes through here, so the hide waits until the show is done. The rows are counted
    // when the timer fires: those added within the 10 ms keep the list open. With this as context,
    // the call is dropped if the list is deleted first.
    QTimer::singleShot(10, this, [this] {
        if (m_items.isEmpty())
            hide();
    });
}

void MeetingRoomComboxList::FilterItems(QString prefix)
{
    // Kept so that a later show or ResetItems applies it again. An empty prefix matches every
    // entry.
    m_qstrPrefix = prefix;
    QStringList rows;
    for (int i = 0; i < m_pCombo->count(); ++i) {
        const QString text = m_pCombo->itemText(i);
        if (text.size() >= prefix.size() && text.startsWith(prefix, Qt::CaseInsensitive))
            rows.append(text);
    }
    SetRows(rows);
}

void MeetingRoomComboxList::MarkCurrentItem(QString text)
{
    const int current = m_pCombo->currentIndex();
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->state = (i == current && m_items[i]->text == text) ? ComboxListItem::Selected
                                                                       : ComboxListItem::Normal;
    update();
}

void MeetingRoomComboxList::mouseMoveEvent(QMouseEvent* event)
{
    // Row rectangles do not overlap (the first covers y 6 to 37, the next 38 to 69), so one pass
    // lights the row under the pointer and puts out the one it left.
    for (ComboxListItem* item : qAsConst(m_items)) {
        if (item->rect.contains(event->pos())) {
            if (item->state == ComboxListItem::Normal)
                item->state = ComboxListItem::Hovered;
            else if (item->state == ComboxListItem::Selected)
                item->state = ComboxListItem::SelectedHovered;
            setToolTip(item->text);
        } else if (item->state == ComboxListItem::SelectedHovered) {
            item->state = ComboxListItem::Selected;
        } else if (item->state != ComboxListItem::Selected) {
            item->state = ComboxListItem::Normal;
        }
    }
    update();
}

void MeetingRoomComboxList::leaveEvent(QEvent* event)
{
    // No move comes once the pointer is off the list: the last row it
    // crossed would stay lit.
    for (ComboxListItem* item : qAsConst(m_items)) {
        if (item->state == ComboxListItem::Hovered)
            item->state = ComboxListItem::Normal;
        else if (item->state == ComboxListItem::SelectedHovered)
            item->state = ComboxListItem::Selected;
    }
    update();
    QWidget::leaveEvent(event);
}

void MeetingRoomComboxList::mousePressEvent(QMouseEvent* event)
{
    // A press in the margin hits no row: the marks go, nothing is sent, and the list still hides.
    int hit = -1;
    for (int i = 0; i < m_items.size(); ++i) {
        if (hit < 0 && m_items[i]->rect.contains(event->pos())) {
            hit = i;
            m_items[i]->state = ComboxListItem::Selected;
        } else {
            m_items[i]->state = ComboxListItem::Normal;
        }
    }
    if (hit >= 0) {
        // The hub's receivers may rebuild the rows: pass a copy of the text.
        const QString text = m_items[hit]->text;
        // hit counts the rows shown; with a prefix set it can differ from the entry's index in the
        // combo box.
        emit QGlobalData::Instance()->sigMeetingRoomComboxItemClick(m_pPopupParent, m_pCombo, text, hit);
    }
    hide();
}

void MeetingRoomComboxList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QGlobalFunc::PaintShadowBorder(this, &painter, 5, 5, m_bWhiteShadow, QColor(61, 69, 64));
    painter.setPen(Qt::transparent);
    painter.setBrush(m_background);
    painter.drawRoundedRect(QRect(5, 5, width() - 10, height() - 10), 4, 4);
    painter.setFont(GetYaHeiFont(14));
    int y = kTop;
    for (ComboxListItem* item : qAsConst(m_items)) {
        item->rect = QRect(5, y, width() - 10, kRowHeight);
        if (item->state == ComboxListItem::Hovered || item->state == ComboxListItem::SelectedHovered) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_hover);
            painter.drawRoundedRect(item->rect, 4, 4);
        }
        if ((item->state == ComboxListItem::Selected || item->state == ComboxListItem::SelectedHovered) &&
            m_bShowTick && !m_imgTick.isNull())
            painter.drawImage(QRect(width() - 33, y + 6, 20, 20), m_imgTick);
        painter.setPen(m_text);
        // Leaves room for the tick in each row, drawn or not: at a width of 210 the text ends at
        // 175 and the tick starts at 177.
        const QRect textRect(13, y, width() - 48, kRowHeight);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(item->text, Qt::ElideRight, textRect.width()));
        y += kRowHeight;
    }
}

void MeetingRoomComboxList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ResetItems();
}

void MeetingRoomComboxList::hideEvent(QHideEvent* event)
{
    m_qstrPrefix.clear();
    QWidget::hideEvent(event);
}
