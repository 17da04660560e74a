// The older page navigator without a parent, on an X server with two
// monitors side by side: it moves itself to the bottom right of the display
// that holds the meeting window.
#include "globals.h"
#include "tab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

QPoint BottomRight(const QScreen* s)
{
    const QRect r = s->availableGeometry();
    return QPoint(r.right() - 96 - 12, r.bottom() - 36 - 5);
}

} // namespace

TEST(TabTwoScreensV1, GoesToTheDisplayOfTheMeetingWindow)
{
    if (const char* why = std::getenv("KM_TWO_SCREENS_UNAVAILABLE"))
        GTEST_SKIP() << why;
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "the runner's server has two monitors";
    QScreen* primary = QGuiApplication::primaryScreen();
    QScreen* second = screens[0] == primary ? screens[1] : screens[0];
    ASSERT_NE(BottomRight(primary), BottomRight(second));

    // A window of this process standing in for the meeting window.
    const struct {
        const char* what;
        QScreen* meetingOn; // null: a handle that is no window here
        QScreen* expected;
    } cases[] = {
        {"meeting window on the second display", second, second},
        {"meeting window on the primary display", primary, primary},
        {"a handle of no window here: the primary", nullptr, primary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QWidget> meeting;
        KoBoardStartParm p;
        if (c.meetingOn) {
            meeting = std::make_unique<QWidget>();
            const QRect area = c.meetingOn->availableGeometry();
            meeting->setGeometry(area.left() + 50, area.top() + 50, 400, 300);
            meeting->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(meeting.get()));
            p.hMeetingWnd = reinterpret_cast<HWND>(uintptr_t(meeting->winId()));
        } else {
            p.hMeetingWnd = reinterpret_cast<HWND>(uintptr_t(0x5a5a0001));
        }
        Globals::SetStartParam(p);

        Tab tab(nullptr);
        EXPECT_EQ(tab.windowOpacity(), 0.0) << "nothing of it shows before it is shown";
        // Nobody places it: 100 ms after its creation it moves itself.
        const QPoint expected = BottomRight(c.expected);
        EXPECT_NE(tab.pos(), expected);
        QElapsedTimer clock;
        clock.start();
        while (tab.pos() != expected && clock.elapsed() < 5000)
            QTest::qWait(10);
        EXPECT_EQ(tab.pos(), expected);
        tab.show();
        EXPECT_EQ(tab.windowOpacity(), 1.0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
        EXPECT_EQ(QApplication::screenAt(tab.geometry().center()), c.expected);
    }
    Globals::SetStartParam(KoBoardStartParm());
}
