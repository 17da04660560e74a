/*
 * Paints the chosen attendees in two columns and turns clicks on the cells into signals on the
 * shared hub. A paint drops participants that are no longer in the hub's map, recomputes the
 * heights and rebuilds the hit records, so mousePressEvent searches what was last drawn. Removing
 * an attendee clears the flag on the record and emits a signal; OnRadioCheck answers it by
 * changing the list and asking for a repaint. The list does not own the participant records, only
 * the add entry.
 */
#include "dlgwhiteboardannotationlist.h"

#include "common/utility.h"
#include "dlgwhiteboardmemberlist.h"
#include "qglobaldata.h"
#include "videoctrl.h"

#include <QDebug>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Compares pointer values and never reads through ctrl, so it can be asked about a record that has
// already been deleted. The lock ends on return, so the answer is a snapshot.
bool InMeeting(CVideoCtrl* ctrl)
{
    QGlobalData* hub = QGlobalData::Instance();
    QMutexLocker lock(&hub->m_mutexUserVideo);
    for (const auto& entry : hub->m_UserVideoMap)
        if (entry.second == ctrl)
            return true;
    return false;
}

} // namespace

void DlgWhiteBoardAnnotationItem::UnselectMember()
{
    if (m_pVideoCtrl == nullptr)
        return;
    // The flag must be cleared before the signal goes out: OnRadioCheck reads it to decide between
    // adding and removing.
    m_pVideoCtrl->m_bAnnotateSelected = false;
    emit QGlobalData::Instance()->sigWBClickAnnotationItemRadioCheck(m_pVideoCtrl);
}

// Two cells share a row and an odd one gets its own: n = 3 gives 2 rows, 2 * 34 + 12 = 80. n = 0
// would give -12, which DrawScrollBar refuses to draw.
int DlgWhiteBoardAnnotationList::AllItemHeight(int n)
{
    const int rows = (n + 1) / 2;
    return rows * kCellHeight + (rows - 1) * 12;
}

// Scales the bar by the visible share of the content. Seven entries need 172 pixels, so a 110
// pixel list gets int(110 / 172 * 110) = 70. A result above the widget height means no bar: three
// entries give 151, and up to two entries return height + 10 for that reason. The 1.0 keeps the
// division from truncating to zero.
int DlgWhiteBoardAnnotationList::ScrollbarHeight(int n, int widgetHeight)
{
    if (n <= 2)
        return widgetHeight + 10;
    return int(1.0 * widgetHeight / AllItemHeight(n) * widgetHeight);
}

QString DlgWhiteBoardAnnotationList::ElideName(const QString& text, int width, const QFont& font)
{
    const QFontMetrics fm(font);
    // Tries the longest text first: "ABCDE", then "ABCD...", then "ABC...". If even one character
    // with dots is too wide, the result is empty.
    for (int len = text.length(); len >= 1; --len) {
        QString s = text.left(len);
        if (len < text.length())
            s += QStringLiteral("...");
        if (fm.horizontalAdvance(s) <= width)
            return s;
    }
    return QString();
}

DlgWhiteBoardAnnotationList::DlgWhiteBoardAnnotationList(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    // Owned by this list and never part of the hub's map, which is why the departure checks have
    // to exempt it.
    m_pVidCtrlAdd = new CVideoCtrl;
    m_pVidCtrlAdd->m_qstrName = QStringLiteral("添加");
    m_pVidCtrlAdd->m_iRole = kAddRole;
    m_listSelMember.append(m_pVidCtrlAdd);
    initSlotMap();
    m_pMemberList = new DlgWhiteBoardMemberList(this);
    m_pMemberList->hide();
    connect(&m_timerCheckOffline, &QTimer::timeout, this, &DlgWhiteBoardAnnotationList::slRemoveOfflineMembers);
    m_timerCheckOffline.start(kOfflineCheckMs);
}

DlgWhiteBoardAnnotationList::~DlgWhiteBoardAnnotationList()
{
    // Left to Qt's parent and child cleanup, the picker would be deleted only after this object's
    // own members were destroyed.
    delete m_pMemberList;
    ClearItems();
    releaseAllSelMember(true);
    qInfo() << "[APP]~DlgWhiteBoardAnnotationList";
}

void DlgWhiteBoardAnnotationList::initSlotMap()
{
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigWBClickAnnotationItemAdd, this, [this](QWidget* sender) {
        // The hub signal is shared, so the sender is compared to open the picker only for this
        // list's own add cell.
        if (sender != this)
            return;
        qInfo() << "[APP]sigWBClickAnnotationItemAdd";
        m_pMemberList->showNormal();
        m_pMemberList->raise();
    });
    connect(hub, &QGlobalData::sigWBClickAnnotationItemRadioCheck, this, &DlgWhiteBoardAnnotationList::OnRadioCheck);
}

void DlgWhiteBoardAnnotationList::OnRadioCheck(CVideoCtrl* ctrl)
{
    qInfo() << "[APP]sigWBClickAnnotationItemRadioCheck";
    if (ctrl == nullptr || ctrl == m_pVidCtrlAdd)
        return;
    if (ctrl->m_bAnnotateSelected) {
        // One entry per participant: a repeated tick would send it twice.
        if (!m_listSelMember.contains(ctrl))
            m_listSelMember.append(ctrl);
    } else {
        m_listSelMember.removeOne(ctrl);
    }
    update();
}

QList<CVideoCtrl*> DlgWhiteBoardAnnotationList::GetSelMembers()
{
    RemoveDeparted();
    return m_listSelMember;
}

// Clears the flags without emitting, so no handler changes the list during the loop. With
// releaseAdd false the list is back to the add entry alone; with true that entry is deleted too,
// and a further call stops at the null check.
void DlgWhiteBoardAnnotationList::releaseAllSelMember(bool releaseAdd)
{
    // Only records still in the meeting are touched: the others are gone.
    for (CVideoCtrl* ctrl : m_listSelMember)
        if (ctrl != m_pVidCtrlAdd && InMeeting(ctrl))
            ctrl->m_bAnnotateSelected = false;
    m_listSelMember.clear();
    if (m_pVidCtrlAdd == nullptr)
        return;
    if (!releaseAdd) {
        m_listSelMember.append(m_pVidCtrlAdd);
        return;
    }
    m_pVidCtrlAdd->m_bAnnotateSelected = false;
    qInfo() << "delete m_pVidCtrlAdd";
    delete m_pVidCtrlAdd;
    m_pVidCtrlAdd = nullptr;
}

// Keeps the order of the remaining entries and reports whether something was removed, so the timer
// slot repaints only on a change.
bool DlgWhiteBoardAnnotationList::RemoveDeparted()
{
    const int before = m_listSelMember.size();
    m_listSelMember.erase(std::remove_if(m_listSelMember.begin(), m_listSelMember.end(),
                                         [this](CVideoCtrl* c) { return c != m_pVidCtrlAdd && !InMeeting(c); }),
                          m_listSelMember.end());
    return m_listSelMember.size() != before;
}

void DlgWhiteBoardAnnotationList::slRemoveOfflineMembers()
{
    if (RemoveDeparted())
        update();
}

void DlgWhiteBoardAnnotationList::resetAllItemHeight()
{
    const int n = m_listSelMember.size();
    m_iAllItemHeight = AllItemHeight(n);
    m_iScrollbarH = ScrollbarHeight(n, height());
    qInfo() << "[APP]resetAllItemHeight, m_iScrollbarH:" << m_iScrollbarH << ",m_iAllItemHeight:" << m_iAllItemHeight;
}

bool DlgWhiteBoardAnnotationList::IsScrollBarShown() const
{
    return m_iScrollbarH <= height();
}

void DlgWhiteBoardAnnotationList::ClearItems()
{
    qDeleteAll(m_listItem);
    m_listItem.clear();
}

void DlgWhiteBoardAnnotationList::ScrollBy(int d)
{
    SetScrollPos(m_iScrollY - d);
}

void DlgWhiteBoardAnnotationList::SetScrollPos(int v)
{
    m_iScrollY = v;
    // The upper limit has to be applied before the lower one. With 80 pixels of content in a 110
    // pixel list it yields -30, which the second check lifts to 0.
    if (m_iScrollY > m_iAllItemHeight - height())
        m_iScrollY = m_iAllItemHeight - height();
    if (m_iScrollY < 0)
        m_iScrollY = 0;
    update();
}

void DlgWhiteBoardAnnotationList::paintEvent(QPaintEvent*)
{
    // Must come before drawing, since DrawItem reads the name and role from each record.
    RemoveDeparted();
    QPainter p(this);
    p.setFont(GetYaHeiFont(18));
    p.fillRect(rect(), QColor(GetDlgBkColor()));
    // Has to run before the margin is worked out, because IsScrollBarShown relies on the bar
    // height computed here. At width 368 a cell is 178 wide without the bar and 174 with it.
    resetAllItemHeight();
    ClearItems();
    const int n = m_listSelMember.size();
    const int margin = IsScrollBarShown() ? 8 : 0;
    const int w = (width() - 12 - margin) / 2;
    // Starts at the first row in view: scrolled by 50, 50 / 44 = 1 gives entry 2, and its row is
    // drawn at 44 - 50 = -6, partly cut off at the top.
    int i = (m_iScrollY / kRowPitch) * 2;
    if (i < n) {
        int y = std::min(0, (i / 2) * kRowPitch - m_iScrollY);
        while (i < n - 1) {
            DrawItem(p, m_listSelMember[i], QRect(0, y, w, kCellHeight));
            DrawItem(p, m_listSelMember[i + 1], QRect(w + 12, y, w, kCellHeight));
            i += 2;
            y += kRowPitch;
            if (y > height())
                break;
        }
        // Draws the last entry of an odd count, which the pair loop leaves over, unless its row
        // starts below the widget.
        if (y < height() && i == n - 1)
            DrawItem(p, m_listSelMember[i], QRect(0, y, w, kCellHeight));
    }
    DrawScrollBar(p);
}

void DlgWhiteBoardAnnotationList::DrawItem(QPainter& p, CVideoCtrl* entry, const QRect& cell)
{
    const bool light = IsNewSkin();
    QPen white(QColor(QStringLiteral("#FFFFFF")), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    QPen blue(QColor(light ? QStringLiteral("#00AAA6") : QStringLiteral("#5998FF")), 2, Qt::SolidLine, Qt::SquareCap,
              Qt::BevelJoin);
    QFont font = p.font();
    font.setPixelSize(14);
    p.setFont(font);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor cellColor(light ? QStringLiteral("#F7F7F7") : QStringLiteral("#4B4F58"));
    if (entry->GetRole() == kAddRole) {
        p.setPen(Qt::NoPen);
        p.setBrush(cellColor);
        p.drawRoundedRect(cell, 4, 4);
        const QString text = entry->GetName();
        const int t = QFontMetrics(font).horizontalAdvance(text);
        // Centres the 12 pixel plus sign, a 5 pixel gap and the text as one group. In a cell 178
        // wide at x = 0 with 28 pixel text, the plus starts at 66 and the text at 83.
        const int x0 = cell.x() + (cell.width() - t - 12 - 5) / 2;
        const int y0 = cell.y() + (kCellHeight - 12) / 2;
        p.setPen(blue);
        p.drawLine(x0 + 6, y0, x0 + 6, y0 + 12);
        p.drawLine(x0, y0 + 6, x0 + 12, y0 + 6);
        p.drawText(QRect(x0 + 17, cell.top(), cell.width() - (x0 - cell.x()) - 17, kCellHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
        auto* item = new DlgWhiteBoardAnnotationItem(0);
        item->SetRects(cell, cell);
        item->SetVideoCtrl(entry);
        m_listItem.append(item);
        return;
    }
    // In a cell 178 wide at the origin the remove circle sits at (153, 8). The name may then be
    // 141 wide and, drawn from x = 6, ends 6 pixels before the circle.
    const QRect r(cell.x() + cell.width() - 25, cell.y() + (kCellHeight - 18) / 2, 18, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(cellColor);
    p.drawRoundedRect(cell, 4, 4);
    p.setBrush(QColor(light ? QStringLiteral("#26000000") : QStringLiteral("#929698")));
    p.drawEllipse(r);
    p.setPen(white);
    p.drawLine(r.x() + 5, r.y() + 5, r.x() + r.width() - 5, r.y() + r.height() - 5);
    p.drawLine(r.x() + r.width() - 5, r.y() + 5, r.x() + 5, r.y() + r.height() - 5);
    p.setPen(QColor(light ? QStringLiteral("#262626") : QStringLiteral("#FFFFFF")));
    const QString name = ElideName(entry->GetName(), r.left() - cell.left() - 12, font);
    p.drawText(QRect(cell.left() + 6, cell.top(), cell.width() - 6, kCellHeight), Qt::AlignLeft | Qt::AlignVCenter,
               name);
    auto* item = new DlgWhiteBoardAnnotationItem(1);
    item->SetRects(cell, r);
    item->SetVideoCtrl(entry);
    m_listItem.append(item);
}

void DlgWhiteBoardAnnotationList::DrawScrollBar(QPainter& p)
{
    if (!IsScrollBarShown() || m_iAllItemHeight <= 0)
        return;
    // Also the hit area for dragging. At the largest offset, 62 of 172, the 70 pixel bar starts at
    // 39 in a 110 pixel list and so ends at its bottom edge.
    m_rectScrollbar = QRect(width() - 8, int(1.0 * m_iScrollY / m_iAllItemHeight * height()), 8, m_iScrollbarH);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(QStringLiteral("#565E6C")));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.drawRoundedRect(m_rectScrollbar, 4, 4);
}

void DlgWhiteBoardAnnotationList::mousePressEvent(QMouseEvent* event)
{
    const QPoint pt = event->pos();
    if (m_rectScrollbar.contains(pt)) {
        m_bPressScrollbar = true;
        m_ptLast = pt;
        return;
    }
    for (DlgWhiteBoardAnnotationItem* item : m_listItem) {
        // Tested before the cell rectangle, which encloses the remove circle and would otherwise
        // swallow the click. The type check keeps the add cell out, as its two rectangles are
        // equal.
        if (item->GetCloseRect().contains(pt) && item->GetType() == 1) {
            item->UnselectMember();
            return;
        }
        if (item->GetItemRect().contains(pt)) {
            if (item->GetType() == 0)
                emit QGlobalData::Instance()->sigWBClickAnnotationItemAdd(this);
            return;
        }
    }
}

void DlgWhiteBoardAnnotationList::mouseReleaseEvent(QMouseEvent*)
{
    m_bPressScrollbar = false;
}

void DlgWhiteBoardAnnotationList::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking is on, so moves arrive with no button held; only a press on the bar starts a
    // drag.
    if (!m_bPressScrollbar || height() <= 0)
        return;
    const int y = event->pos().y();
    // Reverses the mapping in DrawScrollBar with the bar centred on the pointer: y = 55 with a 70
    // pixel bar gives int(20 / 110 * 172) = 31.
    SetScrollPos(int(1.0 * (y - m_rectScrollbar.height() / 2) / height() * m_iAllItemHeight));
    m_ptLast = event->pos();
}

void DlgWhiteBoardAnnotationList::wheelEvent(QWheelEvent* event)
{
    QPoint d = event->pixelDelta();
    // Devices without pixel deltas report eighths of a degree, so a usual notch of 120 scrolls 15
    // pixels. Turning the wheel up gives a positive value and lowers the offset.
    if (d.isNull())
        d = QPoint(qRound(event->angleDelta().x() / 8.0), qRound(event->angleDelta().y() / 8.0));
    if (!d.isNull())
        ScrollBy(d.y());
    event->accept();
}

void DlgWhiteBoardAnnotationList::hideEvent(QHideEvent*)
{
    m_pMemberList->hide();
}
