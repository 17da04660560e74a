// The lists' scroll areas: a wheel at an end stays in the persons' area;
// the other area reports each scroll with the bar's position and maximum.
#include "mainuiscrollareas.h"
#include "testenv.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Records the wheel events that reach it from its child.
class WheelParent : public QWidget {
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        ++wheels;
        event->accept();
    }
};

bool SendWheel(QWidget* target, int delta)
{
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
    return wheel.isAccepted();
}

TEST(ScrollAreasTest, PersonsAreaSwallowsTheWheelAtItsEnds)
{
    WheelParent parent;
    parent.resize(200, 200);
    auto* area = new MeetingDetailPersonsScrollArea(&parent);
    area->resize(200, 100);
    auto* contents = new QWidget();
    contents->resize(180, 400);
    area->setWidget(contents);
    parent.show();
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    struct Case {
        int value, delta;
        bool moves;
    };
    const Case cases[] = {
        {0, 120, false},           // top, wheel up
        {0, -120, true},           // top, wheel down
        {bar->maximum(), -120, false},
        {bar->maximum(), 120, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value * 1000 + c.delta);
        bar->setValue(c.value);
        const int before = parent.wheels;
        SendWheel(area->viewport(), c.delta);
        EXPECT_EQ(bar->value() != c.value, c.moves);
        EXPECT_EQ(parent.wheels, before) << "never reaches the parent";
    }
}

TEST(ScrollAreasTest, EmptyRangeSwallowsEveryWheel)
{
    WheelParent parent;
    auto* area = new MeetingDetailPersonsScrollArea(&parent);
    area->resize(200, 200);
    parent.show();
    ASSERT_EQ(area->verticalScrollBar()->maximum(), 0);
    SendWheel(area->viewport(), 120);
    SendWheel(area->viewport(), -120);
    EXPECT_EQ(parent.wheels, 0);
}

TEST(ScrollAreasTest, ReportingAreaTellsEachScroll)
{
    km::test::TempHome home;
    ClientFixture client;
    UScrollArea area;
    area.resize(200, 100);
    auto* contents = new QWidget();
    contents->resize(180, 500);
    area.setWidget(contents);
    area.show();
    QSignalSpy scrolled(&area, &UScrollArea::scrollTo);
    area.verticalScrollBar()->setValue(40);
    ASSERT_EQ(scrolled.count(), 1);
    EXPECT_EQ(scrolled.at(0).at(0).toInt(), 40);
    EXPECT_EQ(scrolled.at(0).at(1).toInt(), area.verticalScrollBar()->maximum());
    EXPECT_TRUE(area.styleSheet().startsWith(QStringLiteral("background-color: #")));
    EXPECT_TRUE(area.verticalScrollBar()->styleSheet().contains(QStringLiteral("min-height: 120px")));
}

} // namespace
