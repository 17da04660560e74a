// The older engine's drawing rectangle: a whiteboard draws in its canvas
// widget, an annotation over its display; an empty one falls back to
// 960 x 540 at its own top-left corner.
#include "startparams.h"

#include <gtest/gtest.h>

TEST(StartParamsV1, EngineRectangle)
{
    const QRect display(1920, 0, 1280, 720);
    const struct {
        const char* what;
        bool annotate;
        QRect widget;
        QRect display;
        QRect expected;
    } cases[] = {
        {"whiteboard: the widget", false, QRect(0, 0, 800, 600), display, QRect(0, 0, 800, 600)},
        {"annotation: the display", true, QRect(0, 0, 800, 600), display, display},
        {"empty widget", false, QRect(30, 40, 0, 0), display, QRect(30, 40, 960, 540)},
        {"no display", true, QRect(0, 0, 800, 600), QRect(), QRect(0, 0, 960, 540)},
        {"a widget without height", false, QRect(5, 6, 300, 0), display, QRect(5, 6, 960, 540)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kowb::OlderEngineRect(c.annotate, c.display, c.widget), c.expected);
    }
}
