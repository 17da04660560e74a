// Two older hosts as two meeting rooms start them, the presenter and the
// audience, each with its own home and bus, through the local cloud's older
// board service on one virtual X server: a stroke drawn on the presenter's
// board in the default pen shows on both boards along its path. Screenshots
// of both boards are kept as test artifacts.

#include "twohostsfixture.h"

#include <gtest/gtest.h>

using namespace hosttest;

namespace {

// The older build's default pen colour, 0x929698 (anti-aliased edges lighter),
// against the board's light background.
bool IsPenGrey(const platform::x11::Image& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return false;
    const uint8_t* p = &image.bgra[(size_t(y) * image.width + x) * 4];
    return p[0] < 0xC8 && p[1] < 0xC8 && p[2] < 0xC8;
}

class TwoHostsTest : public TwoHostsFixture {
protected:
    TwoHostsTest() : TwoHostsFixture("slatehostv1_test_room") {}
};

} // namespace

// The presenter first; the stroke goes out in the older build's default pen:
// 2 points wide, colour 0x929698.
TEST_F(TwoHostsTest, StrokeOnThePresenterShowsOnBothBoards)
{
    Run r;
    r.values = roomLine();
    r.pen = IsPenGrey;
    r.penColour = "#929698ff";
    DrawAndCheckBothBoards(r);
}
