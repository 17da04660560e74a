// Loss and the rate: random loss on a link whose delay stays flat is no
// congestion (the retransmissions repair it); loss counts when the queue
// says so too, or when it lasts far past what the repair can cover.

#include "KoRTCWebRtc/ratecontroller.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kortc::webrtc;

namespace {

struct Phase {
    int seconds;
    double lossPct;        // of the packets, in each feedback and report
    double deltaOfDeltaMs; // per packet, in each feedback
    double queueMs;        // the round trip past its least, in each report
};

struct LossCase {
    const char* name;
    std::vector<Phase> phases;
    bool cut; // the estimate ends below nine tenths of the start
};

// Feedback every 100 ms on 30 packets of a link that carries all that is
// sent (but what it loses); a receiver report each second.
int RunLoss(const LossCase& c, RateController& rc)
{
    int64_t ms = 0;
    {
        TransportFeedback f;
        f.atMs = 0;
        f.packets = 30;
        rc.OnReceiverReport({0, 0, 40});
        rc.OnTransportFeedback(f);
    }
    for (const Phase& p : c.phases)
        for (int i = 0; i < p.seconds * 10; ++i) {
            ms += 100;
            TransportFeedback f;
            f.atMs = ms;
            f.packets = 30;
            f.sentBps = rc.EstimateBps();
            f.receivedBps = f.sentBps * (1.0 - p.lossPct / 100.0);
            f.lossPct = p.lossPct;
            f.deltaOfDeltaMs = p.deltaOfDeltaMs;
            rc.OnTransportFeedback(f);
            if (ms % 1000 == 0)
                rc.OnReceiverReport({ms, p.lossPct / 100.0, 40.0 + p.queueMs});
        }
    return rc.EstimateBps();
}

TEST(RateControllerLoss, LossCutsOnlyWithAQueueOrFarPastTheRepair)
{
    const LossCase cases[] = {
        {"12 % random loss, flat delay, for 10 s", {{10, 12, 0, 0}}, false},
        {"20 % random loss, flat delay, for 10 s", {{10, 20, 0, 0}}, false},
        {"a second of 35 % loss, then 5 %", {{1, 35, 0, 0}, {5, 5, 0, 0}}, false},
        {"12 % loss with a standing queue of 150 ms", {{5, 12, 0, 150}}, true},
        {"12 % loss while the delay rises", {{5, 12, 0.6, 0}}, true},
        {"40 % loss for 5 s, flat delay", {{5, 40, 0, 0}}, true},
        {"clean, then 15 % loss and a queue", {{3, 0, 0, 0}, {4, 15, 0, 120}}, true},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.name);
        RateController rc;
        const int start = rc.EstimateBps();
        const int end = RunLoss(c, rc);
        EXPECT_EQ(end < 0.9 * start, c.cut) << "from " << start / 1000 << " to " << end / 1000 << " kbit/s";
    }
}

// Held under random loss, the steps stay where they were: the sender keeps
// its size, not the smallest one.
TEST(RateControllerLoss, RandomLossKeepsTheStep)
{
    RateControllerConfig config;
    config.source = {1280, 720, 15};
    RateController rc(config);
    const VideoStep before = rc.Step();
    RunLoss({"14 % loss for 20 s", {{20, 14, 0, 0}}, false}, rc);
    EXPECT_EQ(rc.Step(), before) << rc.Step().width << "x" << rc.Step().height;
}

} // namespace
