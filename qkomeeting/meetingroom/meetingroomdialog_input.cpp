// Resizing the frameless room by its edges.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "dlgsharetoolbar.h"
#include "qglobaldata.h"

#include <QApplication>
#include <QMouseEvent>

RoomResizeEdge RoomResizeEdgeAt(const QPoint& p, const QSize& room)
{
    const int m = kRoomResizeMargin;
    const int w = room.width();
    const int h = room.height();
    const bool left = p.x() >= 0 && p.x() <= m;
    const bool right = p.x() >= w - m && p.x() <= w;
    const bool top = p.y() >= 0 && p.y() <= m;
    const bool bottom = p.y() >= h - m && p.y() <= h;
    if (left && top)
        return {1, Qt::SizeFDiagCursor};
    if (right && top)
        return {3, Qt::SizeBDiagCursor};
    if (right && bottom)
        return {9, Qt::SizeFDiagCursor};
    if (left && bottom)
        return {7, Qt::SizeBDiagCursor};
    if (right)
        return {6, Qt::SizeHorCursor};
    if (left)
        return {4, Qt::SizeHorCursor};
    if (top)
        return {2, Qt::SizeVerCursor};
    if (bottom)
        return {8, Qt::SizeVerCursor};
    return {0, Qt::ArrowCursor};
}

bool RoomCanResizeTo(int edge, const QRect& g, const QPoint& c, int newWidth, int newHeight)
{
    const bool topEdge = edge == 1 || edge == 2 || edge == 3;
    const bool bottomEdge = edge == 7 || edge == 8 || edge == 9;
    const bool leftEdge = edge == 1 || edge == 4 || edge == 7;
    const bool rightEdge = edge == 3 || edge == 6 || edge == 9;
    if (newHeight > g.height()) {
        if (topEdge && g.y() < c.y())
            return false;
        if (bottomEdge && c.y() < g.y() + g.height())
            return false;
    }
    if (newWidth > g.width()) {
        if (leftEdge && g.x() < c.x())
            return false;
        if (rightEdge && c.x() < g.x() + g.width())
            return false;
    }
    return true;
}

QRect RoomResizedGeometry(int edge, const QRect& g, const QPoint& d, const QPoint& cursor, const QSize& min)
{
    int x = g.x(), y = g.y(), w = g.width(), h = g.height();
    bool changesW = true, changesH = true;
    switch (edge) {
    case 1: x += d.x(); y += d.y(); w -= d.x(); h -= d.y(); break;
    case 3: y += d.y(); w += d.x(); h -= d.y(); break;
    case 7: x += d.x(); w -= d.x(); h += d.y(); break;
    case 9: w += d.x(); h += d.y(); break;
    case 2: y += d.y(); h -= d.y(); changesW = false; break;
    case 4: x += d.x(); w -= d.x(); changesH = false; break;
    case 6: w += d.x(); changesH = false; break;
    case 8: h += d.y(); changesW = false; break;
    default: return g;
    }
    if (!RoomCanResizeTo(edge, g, cursor, changesW ? w : 0, changesH ? h : 0))
        return g;
    if ((changesW && w <= min.width()) || (changesH && h <= min.height()))
        return g;
    return QRect(x, y, w, h);
}

int MsToNextWholeMinute(const QTime& now)
{
    return (60 - now.second()) * 1000 - now.msec();
}

void MeetingRoomDialog::UpdateResizeCursor(const QPoint& globalPos)
{
    const RoomResizeEdge e = RoomResizeEdgeAt(mapFromGlobal(globalPos), size());
    m_iResizeEdge = e.edge;
    setCursor(e.shape);
}

void MeetingRoomDialog::ResizeByCursor(const QPoint& globalPos)
{
    const QRect g = geometry();
    const QRect next = RoomResizedGeometry(m_iResizeEdge, g, globalPos - m_ptResizeLast, globalPos,
                                           QSize(minimumWidth(), minimumHeight()));
    m_ptResizeLast = globalPos;
    if (next != g)
        setGeometry(next);
}

bool MeetingRoomDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->MeetingRoomDialogFrame && event->type() == QEvent::Resize)
        PlaceToolBar();
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
        // A moving cursor brings the resting tool bar back.
        if (ui->toolbarWidget->isHidden())
            emit ui->toolbarWidget->sigShowToolbar();
        if (m_bChildDragLock || m_bFullScreen || isMinimized() || isMaximized()) {
            if (m_bChildDragLock)
                ResizeByCursor(global);
        } else {
            UpdateResizeCursor(global);
            m_ptResizeLast = global;
        }
        break;
    }
    case QEvent::MouseButtonPress:
        if (cursor().shape() != Qt::ArrowCursor) {
            m_bChildDragLock = true;
            m_ptResizeLast = static_cast<QMouseEvent*>(event)->globalPos();
        }
        break;
    case QEvent::MouseButtonRelease:
        m_bChildDragLock = false;
        break;
    case QEvent::FocusOut:
        // Open share menus close themselves when the focus leaves for
        // somewhere other than them.
        if (!DlgShareToolBar::GetInstance()->IsNoPopupShown())
            emit QGlobalData::Instance()->sigFocusOut(watched);
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
