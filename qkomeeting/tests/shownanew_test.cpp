// The room child's report of each showing of a box: once per showing, again
// after the box was seen hidden, and for a new box made at the address of a
// deleted one, which the road tests wait for.
#include "shownanew.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

using roomchild::ShownAnew;

enum class Step { Show, Hide, Look, LookNew };

struct ShowingCase {
    const char* name;
    std::vector<Step> steps;
};

class ShownAnewTest : public ::testing::TestWithParam<ShowingCase> {};

TEST_P(ShownAnewTest, EachLookSaysWhetherTheWindowShowsAnew)
{
    QWidget window;
    window.resize(40, 30);
    int look = 0;
    for (Step step : GetParam().steps) {
        if (step == Step::Show) {
            window.show();
        } else if (step == Step::Hide) {
            window.hide();
        } else {
            ++look;
            EXPECT_EQ(ShownAnew(&window), step == Step::LookNew) << "look " << look;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Showings, ShownAnewTest,
    ::testing::Values(ShowingCase{"NeverShown", {Step::Look, Step::Look}},
                      ShowingCase{"ShownOnce", {Step::Show, Step::LookNew, Step::Look, Step::Look}},
                      ShowingCase{"ShownBeforeTheFirstLook", {Step::Show, Step::Hide, Step::Show, Step::LookNew}},
                      ShowingCase{"SeenHiddenThenShownAgain",
                                  {Step::Show, Step::LookNew, Step::Hide, Step::Look, Step::Show, Step::LookNew,
                                   Step::Look}}),
    [](const ::testing::TestParamInfo<ShowingCase>& info) { return std::string(info.param.name); });

// A box answered and deleted between two reports is never seen hidden; the
// next box the room makes may take its memory, and is still a new showing.
TEST(ShownAnewAddressTest, ABoxMadeWhereADeletedOneStoodIsReported)
{
    alignas(QWidget) unsigned char place[sizeof(QWidget)];
    auto* first = new (place) QWidget;
    first->resize(40, 30);
    first->show();
    EXPECT_TRUE(ShownAnew(first));
    first->~QWidget();

    auto* second = new (place) QWidget;
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    second->resize(40, 30);
    second->show();
    EXPECT_TRUE(ShownAnew(second));
    EXPECT_FALSE(ShownAnew(second));
    second->~QWidget();
}

} // namespace
