/*
 * Works out where the frameless room goes while the pointer resizes or moves it, and keeps the
 * drag state between pointer events. Hover records the edge, BeginResize locks the drag, and each
 * ResizeStep turns the cursor's movement since the last step into a geometry. A title move instead
 * keeps the cursor's offset from the room's corner. Nothing here touches a window: the caller
 * applies the returned rectangles and points.
 */
#include "roomwindowstate.h"

RoomResizeEdge RoomResizeEdgeAt(const QPoint& p, const QSize& room)
{
    const int m = kRoomResizeMargin;
    const int w = room.width();
    const int h = room.height();
    // Both ends of a band count: in a room 800 wide, x 0 to 12 is left and 788 to 800 is right. A
    // point outside the room matches nothing.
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

bool RoomWindowState::CanResizeTo(int edge, const QRect& g, const QPoint& c, int newWidth, int newHeight)
{
    const bool topEdge = edge == 1 || edge == 2 || edge == 3;
    const bool bottomEdge = edge == 7 || edge == 8 || edge == 9;
    const bool leftEdge = edge == 1 || edge == 4 || edge == 7;
    const bool rightEdge = edge == 3 || edge == 6 || edge == 9;
    // Only growth is checked, so shrinking passes, as does the 0 given for an unchanged dimension.
    // With the right edge at 900, growing is refused while the cursor is at 890.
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
    // Dragging a left or top edge shifts the origin and takes the same amount off the size, which
    // holds the opposite edge still: x 100, width 800 and a delta of -20 give x 80, width 820.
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
    if (!RoomWindowState::CanResizeTo(edge, g, cursor, changesW ? w : 0, changesH ? h : 0))
        return g;
    // Reaching the minimum exactly is refused too, and a corner drag is dropped whole if either
    // dimension gets there.
    if ((changesW && w <= min.width()) || (changesH && h <= min.height()))
        return g;
    return QRect(x, y, w, h);
}

QRect NormalGeometryOnScreen(const QRect& normal, const QRect& screen, int minHeight)
{
    QRect r = normal;
    if (r.top() < screen.top()) {
        // setTop leaves the bottom edge where it was, so the height has to be set through the
        // bottom as well.
        r.setTop(screen.top());
        r.setBottom(screen.top() + minHeight);
    }
    return r;
}

QRect FullScreenGeometry(const QRect& screen)
{
    return QRect(screen.left() - 1, screen.top() - 1, screen.width() + 2, screen.height() + 2);
}

QRect CentredGeometry(const QRect& screen, const QSize& size)
{
    return QRect(screen.x() + (screen.width() - size.width()) / 2, screen.y() + (screen.height() - size.height()) / 2,
                 size.width(), size.height());
}

Qt::CursorShape RoomWindowState::Hover(const QPoint& local, const QSize& room, const QPoint& global)
{
    const RoomResizeEdge e = RoomResizeEdgeAt(local, room);
    // ResizeStep drags the edge stored here, so hovering has to come before BeginResize and not
    // during the drag.
    m_iResizeEdge = e.edge;
    m_ptResizeLast = global;
    return e.shape;
}

void RoomWindowState::BeginResize(const QPoint& global)
{
    m_bChildDragLock = true;
    m_bMoving = false;
    m_ptResizeLast = global;
}

QRect RoomWindowState::ResizeStep(const QPoint& global, const QRect& geometry, const QSize& minimum)
{
    const QRect next = RoomResizedGeometry(m_iResizeEdge, geometry, global - m_ptResizeLast, global, minimum);
    // Advances even when the step was refused, so a delta never piles up; CanResizeTo then holds
    // back growth until the cursor is past the edge again.
    m_ptResizeLast = global;
    return next;
}

bool RoomWindowState::BeginMove(bool leftButton, int y, int titleHeight, const QPoint& global, const QPoint& roomPos)
{
    // With a title height of 40 the press must lie at y 1 to 49.
    if (m_bChildDragLock || !leftButton || y <= 0 || y >= titleHeight + 10 || m_fullScreen)
        return false;
    m_bMoving = true;
    m_ptMoveOffset = global - roomPos;
    return true;
}

std::optional<QPoint> RoomWindowState::MoveStep(const QPoint& global)
{
    if (m_maximized) {
        // The test precedes the increment: from zero, seven calls return a position and the eighth
        // returns nothing and resets the count.
        if (m_maximizedMoves > kMaximizedMovesBeforeRestore) {
            m_maximizedMoves = 0;
            return std::nullopt;
        }
        ++m_maximizedMoves;
    }
    return global - m_ptMoveOffset;
}

void RoomWindowState::RestartMoveAfterRestore(const QPoint& global, const QPoint& roomPos)
{
    // The cursor keeps its x over the restored room and holds its title band.
    m_ptMoveOffset = QPoint(global.x() - roomPos.x(), 10);
}
