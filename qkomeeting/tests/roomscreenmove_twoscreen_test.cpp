// The meeting room moved from one monitor to the other of an extended
// desktop takes the size that fits the new monitor, once, 200 ms after the
// move; moves within one monitor leave its size alone.
#include "meetingroomdialog.h"
#include "testenv.h"

#include <testsupport/temphome.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Counts the room's resizes and notes when the last one came.
struct ResizeWatch : QObject {
    int resizes = 0;
    QElapsedTimer since;
    qint64 lastAtMs = -1;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            ++resizes;
            lastAtMs = since.elapsed();
        }
        return false;
    }
};

class RoomScreenMoveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* why = std::getenv("KM_TWO_SCREENS_UNAVAILABLE"))
            GTEST_SKIP() << why;
        screens = QGuiApplication::screens();
        ASSERT_EQ(screens.size(), 2) << "the runner's server has two monitors";
        room = std::make_unique<MeetingRoomDialog>();
        const QRect first = screens[0]->geometry();
        room->setMinimumSize(0, 0);
        room->setGeometry(first.x() + 20, first.y() + 20, 1100, 660);
        room->show();
        ASSERT_TRUE(SpinUntil([&] { return room->isVisible() && room->windowHandle(); }, 3000));
        // Whatever the first placement started has settled.
        SpinUntil([] { return false; }, 300);
        room->setMinimumSize(0, 0);
        room->resize(1100, 660);
        RoomDisplayMoves::TakeScreenChangedFlag();
        room->installEventFilter(&watch);
    }

    km::test::TempHome home;
    QList<QScreen*> screens;
    std::unique_ptr<MeetingRoomDialog> room;
    ResizeWatch watch;
};

TEST_F(RoomScreenMoveTest, MovedToTheOtherMonitorTheRoomTakesItsSizeOnce)
{
    const RoomMinSize fit = MinRoomSizeForScreenWidth(screens[1]->geometry().width());
    ASSERT_NE(QSize(fit.width, fit.height), room->size()) << "the fitting size differs from the present one";

    // Within the first monitor: no new screen, no resize.
    room->move(room->pos() + QPoint(30, 10));
    SpinUntil([] { return false; }, 400);
    EXPECT_EQ(watch.resizes, 0);
    EXPECT_FALSE(RoomDisplayMoves::TakeScreenChangedFlag());

    const QRect second = screens[1]->geometry();
    watch.since.start();
    room->move(second.x() + 40, second.y() + 20);
    ASSERT_TRUE(SpinUntil([&] { return room->size() == QSize(fit.width, fit.height); }, 3000))
        << room->width() << "x" << room->height();
    EXPECT_GE(watch.lastAtMs, 200) << "the resize waits for the move to settle";
    EXPECT_TRUE(RoomDisplayMoves::TakeScreenChangedFlag());
    EXPECT_FALSE(RoomDisplayMoves::TakeScreenChangedFlag()) << "taken once";
    SpinUntil([] { return false; }, 400);
    EXPECT_EQ(watch.resizes, 1) << "one resize for one change of monitor";

    // Further moves on the second monitor change nothing; back to the first, once more.
    room->move(room->pos() + QPoint(10, 10));
    SpinUntil([] { return false; }, 400);
    EXPECT_EQ(watch.resizes, 1);
    room->resize(1100, 660);
    watch.resizes = 0;
    const QRect first = screens[0]->geometry();
    room->move(first.x() + 40, first.y() + 20);
    ASSERT_TRUE(SpinUntil([&] { return room->size() == QSize(fit.width, fit.height); }, 3000));
    SpinUntil([] { return false; }, 400);
    EXPECT_EQ(watch.resizes, 1);
}

} // namespace
