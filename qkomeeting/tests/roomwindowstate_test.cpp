// The room's window state on its own: edge resize, title move and the
// maximised room's way back to normal, without any window.
#include "roomwindowstate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const QRect kRoom(100, 100, 800, 600);
const QSize kMinimum(400, 300);

TEST(RoomWindowStateTest, AResizeFollowsTheCursorStepByStepAndStopsAtTheMinimum)
{
    RoomWindowState w;
    // A width of 800 starting at x 100 ends at pixel column 899, so this is the last column of the
    // room. Half the height keeps the point away from both corners.
    const QPoint rightEdge(kRoom.x() + 799, kRoom.y() + 300);
    EXPECT_EQ(w.Hover(rightEdge - kRoom.topLeft(), kRoom.size(), rightEdge), Qt::SizeHorCursor);
    // The edge codes seen in these tests are 6 for the right side, 1 for the top-left corner and 0
    // for no edge.
    EXPECT_EQ(w.ResizeEdge(), 6);
    w.BeginResize(rightEdge);
    ASSERT_TRUE(w.IsResizing());

    // The returned rectangle is fed into the next step as the current one. The state remembers the
    // cursor and the caller keeps the geometry.
    QRect g = w.ResizeStep(rightEdge + QPoint(20, 0), kRoom, kMinimum);
    EXPECT_EQ(g, QRect(100, 100, 820, 600));
    // Each step adds only the cursor's move since the last one.
    g = w.ResizeStep(rightEdge + QPoint(30, 50), g, kMinimum);
    // The cursor went from +20 to +30, so 10 is added to 820. Adding the whole 30 again would give
    // 850.
    EXPECT_EQ(g, QRect(100, 100, 830, 600)) << "a side edge leaves the height alone";
    // A step that would take the room to its minimum width changes nothing.
    const QPoint narrow = rightEdge + QPoint(30 - 430, 50);
    // The cursor moves 430 to the left, and 830 - 430 is exactly the minimum of 400. Reaching the
    // minimum is already refused, so the last width stays.
    EXPECT_EQ(w.ResizeStep(narrow, g, kMinimum), g);

    w.EndResize();
    EXPECT_FALSE(w.IsResizing());
}

TEST(RoomWindowStateTest, TheHoveredCornerDecidesTheResize)
{
    RoomWindowState w;
    const QPoint topLeft = kRoom.topLeft() + QPoint(3, 3);
    EXPECT_EQ(w.Hover(QPoint(3, 3), kRoom.size(), topLeft), Qt::SizeFDiagCursor);
    EXPECT_EQ(w.ResizeEdge(), 1);
    w.BeginResize(topLeft);
    // The top-left corner moves the room's origin as it grows.
    EXPECT_EQ(w.ResizeStep(topLeft - QPoint(10, 20), kRoom, kMinimum), QRect(90, 80, 810, 620));
    // No EndResize came before this, yet a hover in the middle of the room still clears the edge.
    EXPECT_EQ(w.Hover(QPoint(400, 300), kRoom.size(), kRoom.center()), Qt::ArrowCursor);
    EXPECT_EQ(w.ResizeEdge(), 0);
}

TEST(RoomWindowStateTest, OnlyALeftPressInTheTitleBandOutsideFullScreenAndResizeMoves)
{
    struct Case {
        bool resizing;
        bool left;
        int y;
        bool fullScreen;
        bool moves;
    };
    // With a title of 35 the band takes y 20 and 44 but neither 0 nor 45, so it reaches a little
    // below the title and leaves out the top row.
    const int title = 35;
    const std::vector<Case> cases{
        {false, true, 20, false, true},          {false, true, title + 9, false, true},
        {false, true, title + 10, false, false}, {false, true, 0, false, false},
        {false, false, 20, false, false},        {true, true, 20, false, false},
        {false, true, 20, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "resizing " << c.resizing << " left " << c.left << " y " << c.y
                                        << " full " << c.fullScreen);
        RoomWindowState w;
        w.SetFullScreen(c.fullScreen);
        if (c.resizing)
            w.BeginResize(QPoint(0, 0));
        // The return value and IsMoving must agree, because a refused press may not leave a move
        // half begun.
        EXPECT_EQ(w.BeginMove(c.left, c.y, title, QPoint(300, 120), kRoom.topLeft()), c.moves);
        EXPECT_EQ(w.IsMoving(), c.moves);
    }
}

TEST(RoomWindowStateTest, APressThatStartsAResizeEndsAMove)
{
    RoomWindowState w;
    ASSERT_TRUE(w.BeginMove(true, 20, 35, QPoint(300, 120), kRoom.topLeft()));
    w.BeginResize(QPoint(899, 400));
    EXPECT_FALSE(w.IsMoving());
}

TEST(RoomWindowStateTest, AMoveKeepsTheGrabbedPointUnderTheCursor)
{
    RoomWindowState w;
    ASSERT_TRUE(w.BeginMove(true, 20, 35, QPoint(300, 120), kRoom.topLeft()));
    // The press grabbed the room at (300 - 100, 120 - 100) = (200, 20). Taking that offset from
    // (350, 170) gives (150, 150).
    const std::optional<QPoint> to = w.MoveStep(QPoint(350, 170));
    ASSERT_TRUE(to);
    EXPECT_EQ(*to, QPoint(150, 150));
    // MoveStep only proposes a position. MovedTo reports where the room went, and the next step
    // has to build on that.
    w.MovedTo(QPoint(350, 170), *to);
    EXPECT_EQ(w.MoveStep(QPoint(351, 171)), QPoint(151, 151));
    w.EndMove();
    EXPECT_FALSE(w.IsMoving());
}

TEST(RoomWindowStateTest, AMaximisedRoomComesBackToNormalOnceTheDragHasClearlyBegun)
{
    RoomWindowState w;
    w.SetMaximized(true);
    ASSERT_TRUE(w.BeginMove(true, 20, 35, QPoint(300, 20), QPoint(0, 0)));
    // The bound is inclusive and the first round does not move the cursor at all, so the limit
    // plus one steps still return a position.
    for (int i = 0; i <= RoomWindowState::kMaximizedMovesBeforeRestore; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(w.MoveStep(QPoint(300 + i, 20))) << "a small jiggle keeps the room maximised";
    }
    // An empty result tells the caller to restore the room first. The order is then BackToNormal,
    // the new geometry, and RestartMoveAfterRestore with the room's new origin.
    EXPECT_FALSE(w.MoveStep(QPoint(320, 20)));
    w.BackToNormal();
    // The restored room hangs from the cursor by its title band.
    w.RestartMoveAfterRestore(QPoint(320, 20), QPoint(200, 0));
    // The cursor has not moved since the restart, so this is the hanging position itself: x keeps
    // the restored 200, and the top sits 10 above the cursor, 20 - 10 = 10.
    EXPECT_EQ(w.MoveStep(QPoint(320, 20)), QPoint(200, 10));
}

TEST(RoomWindowStateTest, BackToNormalEndsBothStatesAndKeepsTheNormalGeometry)
{
    RoomWindowState w;
    w.SetNormalGeometry(kRoom);
    w.SetFullScreen(true);
    w.SetMaximized(true);
    // Both flags are set together here, so BackToNormal has to clear the two of them and not just
    // the one set last.
    EXPECT_TRUE(w.FillsScreen());
    w.BackToNormal();
    EXPECT_FALSE(w.IsFullScreen());
    EXPECT_FALSE(w.IsMaximized());
    EXPECT_FALSE(w.FillsScreen());
    EXPECT_EQ(w.NormalGeometry(), kRoom);
}

} // namespace
