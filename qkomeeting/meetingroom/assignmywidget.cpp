/*
 * Paints and scrolls a list of members with check boxes, without child widgets. m_listAll owns the
 * row records, while the search and show lists borrow pointers to them. Painting records where
 * each visible row and the scroll thumb lie, and the mouse handlers test presses against those
 * rectangles. A release emits SelectMember, after which the ticked rows can be read with
 * GetSelectedMembers().
 */
#include "assignmywidget.h"

#include "common/utility.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QWheelEvent>

#include <algorithm>

AssignMyWidget::AssignMyWidget(QWidget* parent) : QWidget(parent)
{
    resize(136, 223);
}

AssignMyWidget::~AssignMyWidget()
{
    ClearRows();
}

// The borrowed pointers are cleared along with the records they point to. Pointers handed out
// earlier by GetSelectedMembers() become invalid here as well, so callers must not keep them
// across SetMembers().
void AssignMyWidget::ClearRows()
{
    m_listSearch.clear();
    m_listShow.clear();
    qDeleteAll(m_listAll);
    m_listAll.clear();
}

void AssignMyWidget::SetMembers(const QVector<DiscussMemberItem>& members)
{
    ClearRows();
    for (const DiscussMemberItem& m : members) {
        // A client that cannot take part in groups is not offered.
        if (m.u_s == 2)
            continue;
        auto* row = new DiscussionPersonData;
        row->strUuid = m.uuid;
        row->strName = m.u_n;
        row->iStatus = m.u_s;
        m_listAll.append(row);
    }
    // Applies the current search to the new rows, whose records replace the old ones together with
    // their ticks.
    SetSearchText(m_strSearch);
}

QList<DiscussionPersonData*> AssignMyWidget::GetSelectedMembers() const
{
    QList<DiscussionPersonData*> selected;
    for (DiscussionPersonData* row : m_listAll) {
        if (row->isChecked)
            selected.append(row);
    }
    return selected;
}

void AssignMyWidget::SetSearchText(const QString& text)
{
    m_strSearch = text;
    // Both sides are put in upper case, so "ROOM" finds "Meeting room 2".
    const QString wanted = text.toUpper();
    m_listSearch.clear();
    m_bSearch = !wanted.isEmpty();
    if (m_bSearch) {
        for (DiscussionPersonData* row : m_listAll) {
            if (row->strName.toUpper().contains(wanted))
                m_listSearch.append(row);
        }
    }
    m_listShow = RowsToShow();
    UpdateScrollRange();
}

void AssignMyWidget::UpdateScrollRange()
{
    // Nothing is lost while hidden, as the paint that follows showing works out the content height
    // again.
    if (!isVisible())
        return;
    m_iContentHeight = m_iItemHeight * RowsToShow().size();
    if (m_iScrollPos > m_iContentHeight)
        m_iScrollPos = 0;
    update();
}

void AssignMyWidget::Clamp()
{
    // The order matters: with content shorter than the widget the inner result is negative and
    // max() lifts it to 0. Content of 400 in a height of 200 allows 0 to 200.
    m_iScrollPos = std::max(0, std::min(m_iScrollPos, m_iContentHeight - height()));
}

void AssignMyWidget::SetScrollPos(int position)
{
    m_iScrollPos = position;
    Clamp();
    update();
}

void AssignMyWidget::ScrollBy(int delta)
{
    m_iScrollPos -= delta;
    Clamp();
    update();
}

void AssignMyWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Only rows painted now take presses.
    for (DiscussionPersonData* row : m_listAll)
        row->rcCheck = QRect();
    // Starts at the first row still partly in view. With rows 30 high and a position of 70, that
    // is row 2, painted from y = -10.
    const int first = m_iScrollPos / m_iItemHeight;
    int top = -(m_iScrollPos % m_iItemHeight);
    if (m_bSearch && m_listSearch.isEmpty()) {
        QFont font(QStringLiteral("Microsoft YaHei"));
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(QColor("#AFB1B3"));
        painter.drawText(QRect(26, 102, 84, 20), Qt::AlignCenter, QStringLiteral("没有搜索结果"));
        return;
    }
    m_listShow = RowsToShow();
    for (int i = first; i < m_listShow.size() && top <= height(); ++i) {
        PaintRow(painter, *m_listShow[i], QRect(0, top, width(), m_iItemHeight));
        top += m_iItemHeight;
    }
    m_iContentHeight = m_iItemHeight * m_listShow.size();
    // The thumb is to the widget as the widget is to the content: a height of 200 over content of
    // 400 gives 100.
    m_iThumbHeight = m_iContentHeight > 0 ? int(double(height()) / m_iContentHeight * height()) : 0;
    PaintScrollBar(painter);
}

void AssignMyWidget::PaintScrollBar(QPainter& painter)
{
    // A thumb taller than the widget means everything fits; the empty rectangle then keeps presses
    // from hitting a bar that is not drawn.
    if (m_listShow.isEmpty() || m_iThumbHeight > height()) {
        m_rcThumb = QRect();
        return;
    }
    m_rcThumb = QRect(width() - 6, int(double(m_iScrollPos) / m_iContentHeight * height()), 6, m_iThumbHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(GetBtnCancelColor()));
    painter.drawRoundedRect(m_rcThumb, 4, 4);
}

void AssignMyWidget::PaintRow(QPainter& painter, DiscussionPersonData& row, const QRect& rect)
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(14);
    painter.setFont(font);
    // The whole row is the target, so a press on the name toggles the box too.
    row.rcCheck = rect;
    QSvgRenderer box(row.isChecked ? QStringLiteral(":/Image/btn_checkbox on.svg")
                                   : QStringLiteral(":/Image/btn_checkbox off.svg"));
    if (box.isValid())
        box.render(&painter, QRectF(rect.x(), rect.y() + 8, 16, 16));
    painter.setPen(QColor("#E6E9ED"));
    const QRect nameRect(rect.left() + 22, rect.top() + 8, 110, 16);
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(row.strName, Qt::ElideRight, 110));
}

void AssignMyWidget::wheelEvent(QWheelEvent* event)
{
    if (!event->pixelDelta().isNull()) {
        ScrollBy(event->pixelDelta().y());
    } else {
        // Angle deltas come in eighths of a degree, so a usual wheel notch of 120 scrolls 15
        // pixels.
        const QPoint steps(qRound(event->angleDelta().x() / 8.0), qRound(event->angleDelta().y() / 8.0));
        if (!steps.isNull())
            ScrollBy(steps.y());
    }
    event->accept();
}

void AssignMyWidget::mousePressEvent(QMouseEvent* event)
{
    if (m_rcThumb.contains(event->pos())) {
        m_bDragThumb = true;
        return;
    }
    for (DiscussionPersonData* row : m_listShow) {
        if (row->rcCheck.contains(event->pos())) {
            row->isChecked = !row->isChecked;
            update();
            return;
        }
    }
    // Reached when the press hit neither the thumb nor a row, so dragging the content starts from
    // blank space.
    m_bDragContent = true;
    m_ptLast = event->pos();
}

void AssignMyWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragThumb && height() > 0) {
        // Reverses the thumb placement in PaintScrollBar, keeping the thumb's middle under the
        // pointer. With height 200, content 400 and thumb 100, a pointer at y = 100 gives 50 / 200
        // * 400 = 100.
        SetScrollPos(int(double(event->pos().y() - m_iThumbHeight / 2) / height() * m_iContentHeight));
    } else if (m_bDragContent) {
        ScrollBy(event->pos().y() - m_ptLast.y());
        m_ptLast = event->pos();
    }
}

void AssignMyWidget::mouseReleaseEvent(QMouseEvent*)
{
    m_bDragThumb = false;
    m_bDragContent = false;
    // Sent after drags as well as after ticks, so a listener cannot take it as proof of a changed
    // selection.
    emit SelectMember();
}
