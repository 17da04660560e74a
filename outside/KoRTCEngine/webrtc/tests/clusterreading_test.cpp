// A probe cluster read by its own packets, as the far end's feedback tells
// of them, on a modelled link.

#include "KoRTCWebRtc/clusterreading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace kortc::webrtc;

namespace {

// Packets of `bytes` leaving every `gapUs` from `fromUs` onto a link of
// `linkBps` that already holds `queuedUs` of queue; the far end's clock runs
// `offsetUs` apart from this end's. A packet whose index is in `lost` never
// arrives.
std::vector<FedBackPacket> OverALink(int count, int bytes, int64_t fromUs, int64_t gapUs, double linkBps,
                                     int64_t queuedUs, std::vector<int> lost = {}, int64_t offsetUs = 7000000)
{
    std::vector<FedBackPacket> out;
    int64_t linkFreeUs = fromUs + queuedUs;
    for (int i = 0; i < count; ++i) {
        FedBackPacket p;
        p.seq = uint16_t(100 + i);
        p.sentUs = fromUs + i * gapUs;
        p.bytes = bytes;
        // A lost one was dropped as it came to the queue: it took no time there.
        if (std::find(lost.begin(), lost.end(), i) != lost.end()) {
            out.push_back(p);
            continue;
        }
        const int64_t start = std::max(p.sentUs, linkFreeUs);
        linkFreeUs = start + int64_t(8.0 * bytes * 1e6 / linkBps);
        p.arrivedUs = linkFreeUs + offsetUs;
        out.push_back(p);
    }
    return out;
}

} // namespace

TEST(ClusterReading, ReadsTheRateTheClusterArrivedAt)
{
    struct Case {
        const char* name;
        int count, bytes;
        int64_t gapUs;
        double linkBps;
        int64_t queuedUs;
        std::vector<int> lost;
        bool valid;
        double sentBps, receivedBps; // about (5 %)
    } cases[] = {
        // 1,200 B every 16 ms is 600 kbit/s.
        {"room on the link: it arrives as it left", 8, 1200, 16000, 3000000, 0, {}, true, 600000, 600000},
        {"a full link: it arrives at the link's rate", 8, 1200, 16000, 300000, 40000, {}, true, 600000, 300000},
        {"a burst on a full link: still the link's rate", 8, 1200, 1000, 300000, 0, {}, true, 9600000, 300000},
        {"one lost of eight: what arrived, at its rate", 8, 1200, 16000, 300000, 40000, {3}, true, 600000, 300000},
        {"too few arrived to time", 6, 1200, 16000, 300000, 0, {1, 2}, false, 0, 0},
        {"over too short a time", 6, 100, 500, 10000000, 0, {}, false, 0, 0},
    };
    for (const auto& c : cases) {
        ClusterReading r;
        const int64_t from = 1000000;
        const auto packets = OverALink(c.count, c.bytes, from, c.gapUs, c.linkBps, c.queuedUs, c.lost);
        r.Begin(from, packets.back().sentUs);
        for (const auto& p : packets)
            r.Add(p);
        EXPECT_FALSE(r.Done()) << c.name << ": done before a packet after it was told of";
        FedBackPacket after;
        after.seq = 200;
        after.sentUs = packets.back().sentUs + 20000;
        after.arrivedUs = -1;
        r.Add(after);
        ASSERT_TRUE(r.Done()) << c.name;
        const ProbeReading got = r.Read(5000);
        EXPECT_EQ(got.atMs, 5000) << c.name;
        EXPECT_EQ(got.packets, c.count) << c.name;
        EXPECT_EQ(got.lost, int(c.lost.size())) << c.name;
        ASSERT_EQ(got.valid, c.valid) << c.name;
        if (!c.valid)
            continue;
        EXPECT_NEAR(got.sentBps, c.sentBps, 0.05 * c.sentBps) << c.name;
        EXPECT_NEAR(got.receivedBps, c.receivedBps, 0.05 * c.receivedBps) << c.name;
    }
}

// Only the cluster's own time counts, each packet once, and a later word on
// a packet told lost (it came after all) counts it as come.
TEST(ClusterReading, TakesThePacketsOfItsOwnTimeOnce)
{
    const int64_t from = 2000000;
    auto packets = OverALink(12, 1200, from - 4 * 16000, 16000, 300000, 0);
    ClusterReading r;
    r.Add(packets[5]); // before it began: not read
    r.Begin(from, from + 6 * 16000); // packets 4-10
    const auto inWindow = [&](const FedBackPacket& p) { return p.sentUs >= from && p.sentUs <= from + 6 * 16000; };
    FedBackPacket toldLost = packets[6];
    toldLost.arrivedUs = -1;
    r.Add(toldLost);
    for (const auto& p : packets)
        if (inWindow(p))
            r.Add(p); // packet 6 again, come
    for (const auto& p : packets)
        if (p.sentUs < from)
            r.Add(p);
    r.Add(packets[4]); // a feedback repeating one
    ASSERT_FALSE(r.Done());
    r.Add(packets[11]);
    ASSERT_TRUE(r.Done());
    const ProbeReading got = r.Read(1);
    EXPECT_EQ(got.packets, 7);
    EXPECT_EQ(got.lost, 0);
    ASSERT_TRUE(got.valid);
    EXPECT_NEAR(got.receivedBps, 300000, 15000);
    r.End();
    EXPECT_FALSE(r.Active());
    r.Add(packets[4]);
    EXPECT_FALSE(r.Done());
}

// One feedback's packets: where they queued, their arrivals give the link's
// rate; where they came as they left, nothing (the window's figure holds).
TEST(ClusterReading, AFeedbacksPacketsTellTheLinksRateWhereTheyQueued)
{
    struct Case {
        const char* name;
        int count, bytes;
        int64_t gapUs;
        double linkBps;
        std::vector<int> lost;
        double queuedBps; // about (5 %); 0: none
    } cases[] = {
        // 1,200 B every 5 ms is 1.92 Mbit/s.
        {"2 Mbit/s into 300 kbit/s", 30, 1200, 5000, 300000, {}, 300000},
        {"most of it dropped at the full queue", 30, 1200, 5000, 300000, {1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 17, 19}, 300000},
        {"an open link", 30, 1200, 5000, 3000000, {}, 0},
        {"a link a little wider than what left", 30, 1200, 5000, 2000000, {}, 0},
        {"too few came", 4, 1200, 5000, 300000, {}, 0},
    };
    for (const auto& c : cases) {
        const auto packets = OverALink(c.count, c.bytes, 0, c.gapUs, c.linkBps, 0, c.lost);
        const double got = QueuedArrivalBps(packets);
        if (c.queuedBps > 0)
            EXPECT_NEAR(got, c.queuedBps, 0.05 * c.queuedBps) << c.name;
        else
            EXPECT_EQ(got, 0.0) << c.name;
    }
}
