// The page navigator: arrow and label states per page, refused numbers,
// the page requests of the arrows and its place on the screen.

#include "tab.h"

#include "globals.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// Drives the page navigator as a bare widget: set a page number, then read back arrows, icons and
// labels, with no board behind it. Numbers from 1 to 10 move it between a first, a middle and a
// last look, and numbers outside that range leave it as it was. Page requests end in a signal spy,
// so nothing answers them and the shown number stays put. Placement is checked once against the
// screen and once against a parent.
TEST(Tab, StatesPerPage)
{
    const struct {
        int page;
        bool prev, next, curNormal, countNormal;
    } cases[] = {
        {1, false, true, false, true},
        {5, true, true, true, true},
        {9, true, true, true, true},
        {10, true, false, true, false},
    };
    // One navigator runs through the rows in order, so each row also proves that the state of the
    // page before was replaced.
    Tab tab;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        tab.setCurPageNo(c.page);
        EXPECT_EQ(tab.curPageNo(), c.page);
        EXPECT_EQ(tab.prevButton()->isEnabled(), c.prev);
        EXPECT_EQ(tab.nextButton()->isEnabled(), c.next);
        EXPECT_EQ(tab.prevIconName(), c.prev ? QStringLiteral(":/assets/左.png") : QStringLiteral(":/assets/左、无法点击.png"));
        EXPECT_EQ(tab.nextIconName(), c.next ? QStringLiteral(":/assets/右.png") : QStringLiteral(":/assets/右、无法点击.png"));
        // Each label follows the arrow on its own side: the current number dims on page 1 with the
        // left arrow, the count on page 10 with the right one.
        EXPECT_EQ(tab.curLabel()->isEnabled(), c.curNormal);
        EXPECT_EQ(tab.countLabel()->isEnabled(), c.countNormal);
        EXPECT_TRUE(tab.curLabel()->styleSheet().contains(c.curNormal ? "100%" : "40%"));
        EXPECT_TRUE(tab.curLabel()->styleSheet().contains("font: 16px"));
    }
}

TEST(Tab, RefusedNumbersChangeNothingAndArrowsAskForNeighbours)
{
    Tab tab;
    EXPECT_EQ(tab.curPageNo(), 0);
    EXPECT_FALSE(tab.prevButton()->isEnabled());
    tab.setCurPageNo(5);
    for (int bad : {0, 11, -3}) {
        tab.setCurPageNo(bad);
        EXPECT_EQ(tab.curPageNo(), 5);
        EXPECT_TRUE(tab.prevButton()->isEnabled());
    }
    QSignalSpy spy(&tab, &Tab::switchPage);
    tab.show();
    QTest::mouseClick(tab.nextButton(), Qt::LeftButton);
    // Nothing answered the first request, so the page is still 5 and this click asks for 5 - 1 =
    // 4. Had the first click moved the page itself, it would ask for 5.
    QTest::mouseClick(tab.prevButton(), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toInt(), 6);
    EXPECT_EQ(spy[1][0].toInt(), 4);
    tab.resetPages();
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy[2][0].toInt(), 1);
    EXPECT_EQ(tab.curPageNo(), 5); // the shown number stays
    EXPECT_FALSE(tab.prevButton()->isEnabled());
    EXPECT_FALSE(tab.nextButton()->isEnabled());
    EXPECT_EQ(tab.sizeHint(), QSize(96, 36));
}

TEST(Tab, PlacedAtTheBottomRightOfItsArea)
{
    Globals::SetStartParam(KoBoardStartParm());
    Tab tab;
    tab.show();
    tab.move2CurScreen();
    const QRect r = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(tab.pos(), QPoint(r.right() - 96 - 12, r.bottom() - 36 - 5));

    // With a parent: inside the top-most ancestor's own rectangle.
    QWidget board;
    board.resize(1000, 700);
    Tab child(&board);
    child.move2CurScreen();
    // QRect::right() and bottom() are width - 1 and height - 1 from the origin, hence 999 and 699.
    // The child lands at 891, 658.
    EXPECT_EQ(child.pos(), QPoint(999 - 96 - 12, 699 - 36 - 5));
}
