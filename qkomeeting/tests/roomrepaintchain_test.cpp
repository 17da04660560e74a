// The second display's repaint chain on its own: a shown plain widget for
// the room, its paints counted.
#include "roomrepaintchain.h"

#include "paintcounter.h"
#include "testenv.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RoomRepaintChainTest, FiveRepaintsOneStepApartThenTheCountStartsAgain)
{
    QWidget room;
    room.resize(200, 100);
    room.show();
    SpinUntil([] { return false; }, 100);
    PaintCounter counter;
    room.installEventFilter(&counter);
    auto* chain = new RoomRepaintChain(&room, 150);
    EXPECT_EQ(chain->parent(), &room);

    chain->Schedule();
    EXPECT_EQ(chain->Count(), 0) << "the first repaint waits a step";
    std::vector<int> seen{0};
    ASSERT_TRUE(SpinUntil(
        [&] {
            if (seen.back() != chain->Count())
                seen.push_back(chain->Count());
            return seen.size() > 1 && chain->Count() == 0;
        },
        5000));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 0}));
    EXPECT_GE(counter.paints, RoomRepaintChain::kRepaints);

    // The chain has ended: nothing more comes.
    SpinUntil([] { return false; }, 200);
    EXPECT_EQ(chain->Count(), 0);
}

} // namespace
