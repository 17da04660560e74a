// The pacer's slots driven by a table of packets over time.

#include "KoRTCWebRtc/pacer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kortc::webrtc::Pacer;

namespace {

struct Packet {
    int64_t atUs;
    size_t bytes;
    int64_t leavesUs;
};

TEST(Pacer, SpreadsPacketsAtThePaceAndWaitsNoLongerThanTheMost)
{
    const std::vector<std::pair<std::string, std::vector<Packet>>> cases = {
        // 1200 bytes at 960 kbit/s: 10 ms each.
        {"back to back", {{0, 1200, 0}, {0, 1200, 10000}, {0, 1200, 20000}}},
        {"an idle link lets the next go at once", {{0, 1200, 0}, {50000, 1200, 50000}, {50000, 1200, 60000}}},
        {"behind by more than the most: drained faster",
         {{0, 36000, 0}, {0, 1200, 250000}, {0, 1200, 250000}}},
    };
    for (const auto& [name, packets] : cases) {
        Pacer p;
        p.SetRates(960000, 500000);
        for (size_t i = 0; i < packets.size(); ++i)
            EXPECT_EQ(p.Slot(packets[i].bytes, packets[i].atUs), packets[i].leavesUs) << name << ", packet " << i;
    }
    Pacer idle;
    EXPECT_EQ(idle.Slot(1200, 77), 77) << "not paced yet";
}

} // namespace
