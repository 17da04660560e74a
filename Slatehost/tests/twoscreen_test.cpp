// A host that is not the sharer recomputes its screen number from the share
// rectangle's centre, on an X server with two monitors side by side.
#include "demowidgetfixture.h"

#include <Slatehost/roomprotocol.h>

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

namespace room = slatehost::room;

// Feeds the board one share rectangle per case as a non-initiator and checks the screen number it
// settles on; the primary monitor counts as 0 and the other as 1.
TEST_F(DemoWidgetTest, NonInitiatorScreenOnTwoMonitors)
{
    if (const char* why = std::getenv("KM_TWO_SCREENS_UNAVAILABLE"))
        GTEST_SKIP() << why;
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "the runner's server has two monitors";
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    // The order of screens() is not relied on: whichever entry is not the primary becomes the
    // second.
    QScreen* second = screens[0] == primary ? screens[1] : screens[0];
    const QRect p = primary->geometry();
    const QRect s = second->geometry();
    ASSERT_FALSE(p.intersects(s)) << "the monitors lie side by side";
    struct Case {
        const char* what;
        room::ShareRect rect;
        int screen;
    };
    // The straddling cases differ in where the centre falls. With a primary spanning x 0 to 1919
    // and the second starting at 1920, the third case runs from 1819 to 2220, centre 2019, on the
    // second; the fourth runs from 1619 to 2020, centre 1819, on the primary. QRect's right() is
    // left + width - 1, hence the + 1 in the last case.
    const Case cases[] = {
        {"inside the primary", {p.left() + 10, p.top() + 10, p.left() + 410, p.top() + 310}, 0},
        {"inside the second", {s.left() + 10, s.top() + 10, s.left() + 410, s.top() + 310}, 1},
        {"across both, centre on the second", {p.right() - 100, p.top(), s.left() + 300, p.top() + 200}, 1},
        {"across both, centre on the primary", {p.right() - 300, p.top(), s.left() + 100, p.top() + 200}, 0},
        {"the whole second monitor", {s.left(), s.top(), s.right() + 1, s.bottom() + 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        KoBoardStartParm start = board().GetWhiteboardStartParam();
        start.isInitiator = 0;
        board().SetWhiteboardStartParam(start);
        send(room::CPDATA_CONTINUE_SIGNAL, room::EncodeContinueSignal("r", c.rect));
        EXPECT_EQ(board().GetWhiteboardStartParam().screenNo, c.screen);
    }
}
