#pragma once
// The frameless room's window state: normal, maximised (the room's own, a
// geometry filling the available area) or full screen, the normal geometry
// a restore goes back to, and the pointer's edge resize and title move.
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Edge or corner of the room under a point in room coordinates, numbered
// like a keypad (1 top-left … 9 bottom-right, 0 none; 5 never), with the
// cursor shape it shows. Corners are tested before edges.
struct RoomResizeEdge {
    int edge;
    Qt::CursorShape shape;
};
constexpr int kRoomResizeMargin = 12;
RoomResizeEdge RoomResizeEdgeAt(const QPoint& pos, const QSize& room);
// The room's geometry after the cursor moved by `delta` while dragging
// `edge`; the unchanged geometry when the step would reach the minimum
// size or is refused.
QRect RoomResizedGeometry(int edge, const QRect& geometry, const QPoint& delta, const QPoint& cursor,
                          const QSize& minimum);
// A saved normal geometry whose top lies above the screen starts at the
// screen's top with the minimum height (plus one, as a QRect's bottom is
// inclusive).
QRect NormalGeometryOnScreen(const QRect& normal, const QRect& screen, int minHeight);
// Full screen covers the screen and one pixel beyond each edge.
QRect FullScreenGeometry(const QRect& screen);
// The saved normal size centred on the screen (halves truncated).
QRect CentredGeometry(const QRect& screen, const QSize& size);

class RoomWindowState {
public:
    bool IsFullScreen() const { return m_fullScreen; }
    bool IsMaximized() const { return m_maximized; }
    void SetFullScreen(bool on) { m_fullScreen = on; }
    void SetMaximized(bool on) { m_maximized = on; }
    // Full screen or maximised: no edge resize, no normal margins.
    bool FillsScreen() const { return m_fullScreen || m_maximized; }
    // Every way back to normal ends both states.
    void BackToNormal() { m_fullScreen = m_maximized = false; }

    QRect NormalGeometry() const { return m_rcNormal; }
    void SetNormalGeometry(const QRect& r) { m_rcNormal = r; }

    // ---- edge resize ----
    // The cursor hovers at `local` (room coordinates; `global` on the
    // screen) over a room of `room`: the edge under it is remembered, and
    // the shape the cursor takes returned.
    Qt::CursorShape Hover(const QPoint& local, const QSize& room, const QPoint& global);
    int ResizeEdge() const { return m_iResizeEdge; }
    // A press while the cursor shows a resize shape starts a resize (and
    // ends a title move).
    void BeginResize(const QPoint& global);
    bool IsResizing() const { return m_bChildDragLock; }
    // The room's next geometry for the cursor at `global`; the unchanged
    // geometry when the step is refused or would reach the minimum.
    QRect ResizeStep(const QPoint& global, const QRect& geometry, const QSize& minimum);
    void EndResize() { m_bChildDragLock = false; }

    // ---- moving by the title band ----
    // A left press at `y` (room coordinates) within the title band plus 10
    // starts a move, never while resizing or in full screen.
    bool BeginMove(bool leftButton, int y, int titleHeight, const QPoint& global, const QPoint& roomPos);
    bool IsMoving() const { return m_bMoving; }
    void EndMove() { m_bMoving = false; }
    // Where the room goes for the cursor at `global`. A maximised room comes
    // back to normal once the drag has clearly begun (more than six moves):
    // then nothing is returned and the caller restores the room, then calls
    // RestartMoveAfterRestore.
    std::optional<QPoint> MoveStep(const QPoint& global);
    void MovedTo(const QPoint& global, const QPoint& roomPos) { m_ptMoveOffset = global - roomPos; }
    void RestartMoveAfterRestore(const QPoint& global, const QPoint& roomPos);

    // Whether dragging `edge` may take the room from `geometry` to the new
    // size: it never grows while the cursor (global) has not passed the
    // moving edge. 0 for a dimension the edge does not change.
    static bool CanResizeTo(int edge, const QRect& geometry, const QPoint& cursor, int newWidth, int newHeight);

    static constexpr int kMaximizedMovesBeforeRestore = 6;

private:
    bool m_fullScreen = false;
    bool m_maximized = false;
    QRect m_rcNormal;
    bool m_bChildDragLock = false;
    int m_iResizeEdge = 0;
    QPoint m_ptResizeLast;
    bool m_bMoving = false;
    QPoint m_ptMoveOffset;
    int m_maximizedMoves = 0;
};
