#include "meetingroomcomboxlist.h"

#include "qglobaldata.h"
#include "svgimage.h"
#include "common/utility.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int kRowHeight = 32; // px
constexpr int kTop = 6;        // px above the first row
} // namespace

MeetingRoomComboxList::MeetingRoomComboxList(QComboBox* combo)
    : QWidget(nullptr)
    , m_pCombo(combo)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setGeometry(0, 0, 40, 30);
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
    if (!path.isEmpty())
        m_imgTick = RenderSvgImage(path, 80, 80);
}

void MeetingRoomComboxList::setRows(const QStringList& rows)
{
    m_rows = rows;
    m_iMarked = -1;
    resize(m_pCombo->width() + 10, kRowHeight * m_rows.size() + 12);
    update();
}

void MeetingRoomComboxList::ResetItems()
{
    if (m_qstrPrefix.isEmpty()) {
        QStringList rows;
        for (int i = 0; i < m_pCombo->count(); ++i)
            rows.append(m_pCombo->itemText(i));
        setRows(rows);
        MarkCurrentItem(m_pCombo->currentText());
    } else {
        FilterItems(m_qstrPrefix);
    }
    QTimer::singleShot(10, this, [this] {
        if (m_rows.isEmpty())
            hide();
    });
}

void MeetingRoomComboxList::FilterItems(QString prefix)
{
    m_qstrPrefix = prefix;
    QStringList rows;
    for (int i = 0; i < m_pCombo->count(); ++i) {
        const QString text = m_pCombo->itemText(i);
        if (text.startsWith(prefix, Qt::CaseInsensitive))
            rows.append(text);
    }
    setRows(rows);
}

void MeetingRoomComboxList::MarkCurrentItem(QString text)
{
    const int current = m_pCombo->currentIndex();
    m_iMarked = (current >= 0 && current < m_rows.size() && m_rows[current] == text) ? current : -1;
    update();
}

void MeetingRoomComboxList::mousePressEvent(QMouseEvent* event)
{
    const int row = (event->pos().y() - kTop) / kRowHeight;
    if (event->pos().y() >= kTop && row >= 0 && row < m_rows.size()) {
        m_iMarked = row;
        emit QGlobalData::Instance()->sigMeetingRoomComboxItemClick(m_pPopupParent, m_pCombo, m_rows[row], row);
    }
    hide();
}

void MeetingRoomComboxList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_bWhiteShadow ? QColor(Qt::white) : QColor(61, 69, 64));
    painter.drawRoundedRect(rect(), 5, 5);
    painter.setBrush(m_background);
    painter.drawRoundedRect(rect().adjusted(5, 5, -5, -5), 4, 4);
    painter.setFont(GetYaHeiFont(14));
    for (int i = 0; i < m_rows.size(); ++i) {
        const int y = kTop + i * kRowHeight;
        if (i == m_iMarked && m_bShowTick && !m_imgTick.isNull())
            painter.drawImage(QRect(width() - 33, y + 6, 20, 20), m_imgTick);
        painter.setPen(m_text);
        const QRect textRect(13, y, width() - 48, kRowHeight);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(m_rows[i], Qt::ElideRight, textRect.width()));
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
