// The room's moves between displays on their own: a plain widget in place
// of the room on an extended desktop of two monitors, a host that counts
// the fits it is asked for.
#include "roomdisplaymoves.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class FitCountingHost : public RoomDisplayMovesHost {
public:
    void FitRoomToScreen() override
    {
        ++fits;
        // Minus one marks a fit that came while no test had started the clock.
        lastFitMs = since.isValid() ? since.elapsed() : -1;
    }
    void ShowRoomNormal() override { ++shownNormal; }

    int fits = 0;
    int shownNormal = 0;
    QElapsedTimer since;
    qint64 lastFitMs = -1;
};

// The room hands its moves over as the real room's move event does.
struct MoveRelay : QObject {
    RoomDisplayMoves* moves = nullptr;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move && moves)
            moves->FollowRoomScreen();
        // Returning false lets the event go on to the widget, which must still handle its own
        // move.
        return false;
    }
};

class RoomDisplayMovesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable holds the reason for skipping. A skip or a failed assert here leaves out
        // the test body, but TearDown still runs and has to cope with a room that was never made.
        if (const char* why = std::getenv("KM_TWO_SCREENS_UNAVAILABLE"))
            GTEST_SKIP() << why;
        screens = QGuiApplication::screens();
        ASSERT_EQ(screens.size(), 2) << "the runner's server has two monitors";
        // The remembered screen is static, so it would otherwise pass from one test's room to the
        // next.
        RoomDisplayMoves::ForgetRoomScreen();
        room = std::make_unique<QWidget>();
        const QRect first = screens[0]->geometry();
        room->setGeometry(first.x() + 20, first.y() + 20, 600, 400);
        host = &fitHost;
        moves = new RoomDisplayMoves(room.get(), fitHost);
        // Set before the filter goes in, so the first move event the show brings already finds its
        // receiver.
        relay.moves = moves;
        room->installEventFilter(&relay);
        room->show();
        ASSERT_TRUE(SpinUntil([&] { return room->isVisible() && room->windowHandle(); }, 3000));
        // Gives moves that trail the show time to arrive. The lines after it fix the baseline: the
        // starting screen is noted, a flag raised so far is taken, and the fit count starts at
        // zero.
        SpinUntil([] { return false; }, 300);
        moves->FollowRoomScreen();
        RoomDisplayMoves::TakeScreenChangedFlag();
        host->fits = 0;
    }
    void TearDown() override
    {
        // The room goes while the host and the relay, both members, still exist.
        room.reset();
        RoomDisplayMoves::ForgetRoomScreen();
    }
    // The condition is never met, so the wait lasts the whole time given.
    static void Settle(int ms) { SpinUntil([] { return false; }, ms); }

    QList<QScreen*> screens;
    FitCountingHost fitHost;
    std::unique_ptr<QWidget> room;
    FitCountingHost* host = nullptr;
    RoomDisplayMoves* moves = nullptr;
    MoveRelay relay;
};

TEST_F(RoomDisplayMovesTest, AMoveOntoTheOtherMonitorFitsTheRoomOnceAfterTheMoveSettles)
{
    room->move(room->pos() + QPoint(30, 10));
    Settle(400);
    EXPECT_EQ(host->fits, 0) << "within one monitor";
    EXPECT_FALSE(RoomDisplayMoves::TakeScreenChangedFlag());

    const QRect second = screens[1]->geometry();
    // Started before the move, so the measured time covers the whole delay and a late start cannot
    // make it look too short.
    host->since.start();
    room->move(second.x() + 40, second.y() + 20);
    // Moves on the new monitor meanwhile add no second fit.
    room->move(second.x() + 60, second.y() + 30);
    ASSERT_TRUE(SpinUntil([&] { return host->fits > 0; }, 3000));
    EXPECT_GE(host->lastFitMs, RoomDisplayMoves::kFitAfterMoveMs) << "the fit waits for the move to settle";
    EXPECT_TRUE(RoomDisplayMoves::TakeScreenChangedFlag());
    EXPECT_FALSE(RoomDisplayMoves::TakeScreenChangedFlag()) << "taken once";
    // Time for a second fit to show itself, had the later move queued one.
    Settle(400);
    EXPECT_EQ(host->fits, 1);

    const QRect first = screens[0]->geometry();
    room->move(first.x() + 20, first.y() + 20);
    ASSERT_TRUE(SpinUntil([&] { return host->fits == 2; }, 3000)) << "back to the first monitor, once more";
}

TEST_F(RoomDisplayMovesTest, ThereAndBackBeforeTheFitIsOneFit)
{
    const QRect first = screens[0]->geometry();
    const QRect second = screens[1]->geometry();
    room->move(second.x() + 40, second.y() + 20);
    room->move(first.x() + 40, first.y() + 20);
    // The room ends on the monitor it started from, yet a fit still comes: the crossing counts,
    // not the final place.
    ASSERT_TRUE(SpinUntil([&] { return host->fits > 0; }, 3000));
    Settle(400);
    EXPECT_EQ(host->fits, 1) << "one fit waits at a time";
}

TEST_F(RoomDisplayMovesTest, AHiddenRoomIsNotFittedAndAForgottenScreenStartsAfresh)
{
    const QRect second = screens[1]->geometry();
    room->move(second.x() + 40, second.y() + 20);
    room->hide(); // put away for a share before the fit
    Settle(500);
    EXPECT_EQ(host->fits, 0);
    // Taking the flag also clears it, so the check after the room is shown again starts from
    // false.
    EXPECT_TRUE(RoomDisplayMoves::TakeScreenChangedFlag()) << "the change itself was seen";

    // A new meeting's room starts from its own screen: its first sight is no change.
    RoomDisplayMoves::ForgetRoomScreen();
    room->show();
    // The room now stands on the second monitor, but with nothing remembered there is no earlier
    // screen to differ from.
    moves->FollowRoomScreen();
    Settle(400);
    EXPECT_FALSE(RoomDisplayMoves::TakeScreenChangedFlag());
    EXPECT_EQ(host->fits, 0);
}

} // namespace
