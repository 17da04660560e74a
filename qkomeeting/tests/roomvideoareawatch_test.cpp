// The video area's pointer watch on its own: a plain room with an area, the
// strip's hover and press recorded.
#include "roomvideoareawatch.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Accepting the press stops Qt from passing it on to the parent widget, so the counter goes up
// just when the press really reached this widget and was not taken on the way.
class PressRecorder : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

class RoomVideoAreaWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        room.setGeometry(100, 100, 600, 400);
        area = new QWidget(&room);
        area->setGeometry(0, 0, 500, 400);
        inner = new PressRecorder(area);
        inner->setGeometry(10, 10, 200, 200);
        beside = new PressRecorder(&room);
        beside->setGeometry(510, 0, 90, 400);
        // A dialog is a window of its own even though its parent lies inside the area, which makes
        // it the odd case for a watch that goes by parentage.
        dialog = new QDialog(inner);
        // The two callbacks stand in for the strip. The press callback's return value tells the
        // watch whether the strip took the press, and the tests steer it through stripTakesPress.
        watch = std::make_unique<RoomVideoAreaWatch>(
            &room, area,
            RoomVideoAreaWatch::Strip{[this](const QPoint& global) { hovers.push_back(global); },
                                      [this](const QPoint& global) {
                                          presses.push_back(global);
                                          return stripTakesPress;
                                      }});
    }
    // sendEvent delivers at once, so the recorders can be read right after the call. A move
    // carries no held button, which makes it a hover and not a drag.
    static void Send(QWidget* target, QEvent::Type type, const QPoint& global)
    {
        QMouseEvent event(type, target->mapFromGlobal(global), global, Qt::LeftButton,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    QWidget room;
    QWidget* area = nullptr;
    PressRecorder* inner = nullptr;
    PressRecorder* beside = nullptr;
    QDialog* dialog = nullptr;
    std::unique_ptr<RoomVideoAreaWatch> watch;
    std::vector<QPoint> hovers;
    std::vector<QPoint> presses;
    bool stripTakesPress = true;
};

TEST_F(RoomVideoAreaWatchTest, MovesOverAWidgetInsideTheAreaReachTheStripAndTheWidgetToo)
{
    // In inner's own coordinates this point is (40, 50), since inner starts at global (110, 110).
    // A local position handed to the strip would therefore fail the comparison below.
    const QPoint at(150, 160);
    Send(inner, QEvent::MouseMove, at);
    ASSERT_EQ(hovers.size(), 1u);
    EXPECT_EQ(hovers[0], at) << "the strip gets the global position";
    EXPECT_TRUE(presses.empty());
}

TEST_F(RoomVideoAreaWatchTest, AStripButtonTakesThePressFromTheWidgetUnderIt)
{
    struct Case {
        bool stripTakes;
        Qt::CursorShape roomCursor;
        size_t stripAsked;
        int widgetPresses;
    } cases[] = {
        {true, Qt::ArrowCursor, 1, 0},
        {false, Qt::ArrowCursor, 1, 1},
        // While the pointer resizes the room the strip is not asked.
        {true, Qt::SizeFDiagCursor, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roomCursor);
        presses.clear();
        inner->presses = 0;
        stripTakesPress = c.stripTakes;
        // The first and last cases differ in this cursor alone, so the room's cursor shape is what
        // keeps the strip from being asked.
        room.setCursor(c.roomCursor);
        Send(inner, QEvent::MouseButtonPress, QPoint(140, 140));
        EXPECT_EQ(presses.size(), c.stripAsked);
        EXPECT_EQ(inner->presses, c.widgetPresses);
    }
}

TEST_F(RoomVideoAreaWatchTest, TheAreaItselfWidgetsBesideItAndChildWindowsAreLeftAlone)
{
    // The point lies inside the area on screen, so position alone would qualify all four. It is
    // the receiving widget that rules them out.
    for (QWidget* w : std::initializer_list<QWidget*>{area, beside, dialog, &room}) {
        Send(w, QEvent::MouseMove, QPoint(150, 150));
        Send(w, QEvent::MouseButtonPress, QPoint(150, 150));
    }
    EXPECT_TRUE(hovers.empty());
    EXPECT_TRUE(presses.empty());
    EXPECT_EQ(beside->presses, 1);
}

} // namespace
