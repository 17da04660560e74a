// Probe clusters through a token bucket (a home router's cap): a short
// cluster that the bucket lets through whole is no proof of room.

#include "KoRTCWebRtc/ratecontroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace kortc::webrtc;

namespace {

// A link of `rateBps` behind a bucket of `bucketBytes`: what comes faster
// than the rate takes the bucket's tokens first and queues only once they
// are gone; what comes slower refills them. The far end tells of every
// packet (clusters are read by their own), and a report comes each second.
struct BucketLink {
    double rateBps;
    double bucketBytes;
    double tokensBits = 0;
    double queueBits = 0;
    double maxQueueMs = 600;
    void refill() { tokensBits = bucketBytes * 8; }
    double queueMs() const { return 1000.0 * queueBits / rateBps; }
    // `bits` offered over `ms`; returns the bits that got out.
    double pass(double bits, double ms, double& droppedBits)
    {
        const double out = rateBps * ms / 1000.0;
        droppedBits = 0;
        if (bits <= out && queueBits <= 0) {
            tokensBits = std::min(bucketBytes * 8, tokensBits + out - bits);
            return bits;
        }
        double over = bits - out;
        if (over > 0 && queueBits <= 0) {
            const double taken = std::min(tokensBits, over);
            tokensBits -= taken;
            over -= taken;
        }
        queueBits = std::max(0.0, queueBits + over);
        const double most = maxQueueMs * rateBps / 1000.0;
        if (queueBits > most) {
            droppedBits = queueBits - most;
            queueBits = most;
        }
        return bits - std::max(0.0, over) - droppedBits + (over < 0 ? 0 : 0);
    }
};

struct BucketRun {
    double meanEstimateBps = 0; // over the last 10 s
    int64_t liftedFoundMs = -1; // after the cap was lifted, the estimate past half the new rate
    double worstQueueMs = 0;    // after the first 10 s
    int queuedSteps = 0;        // 100 ms steps with the queue over 100 ms, after the first 10 s
};

// `share`: of their target, what the encoders make (a still picture less);
// from `liftAtS` on (0: never) the link carries `liftedBps`.
BucketRun RunBucket(double rateBps, double bucketBytes, int seconds, double share = 1.0, int liftAtS = 0,
                    double liftedBps = 0)
{
    RateControllerConfig config;
    config.source = {1280, 720, 30};
    config.startBps = 600000;
    RateController rc(config);
    rc.PacketFeedback();
    BucketLink link{rateBps, bucketBytes};
    link.refill();
    BucketRun run;
    int64_t ms = 0;
    double sum = 0;
    int n = 0;
    for (int i = 0; i < seconds * 10; ++i) {
        if (liftAtS > 0 && i == liftAtS * 10)
            rateBps = link.rateBps = liftedBps;
        if (liftAtS > 0 && i >= liftAtS * 10 && run.liftedFoundMs < 0 && rc.EstimateBps() > 0.5 * liftedBps)
            run.liftedFoundMs = ms - int64_t(liftAtS) * 1000;
        const ProbeCluster p = rc.ProbeDue(ms);
        if (p.id != 0) {
            // The cluster on top of the media: whole when the bucket holds
            // its excess over the link, else it arrives at the link's rate.
            const double bits = p.bps * p.durationMs / 1000.0;
            const double excess = bits - rateBps * p.durationMs / 1000.0;
            ProbeReading r;
            r.atMs = ms + p.durationMs + 40;
            r.valid = true;
            r.packets = std::max(5, int(bits / 9600));
            r.sentBps = p.bps;
            if (link.queueBits <= 0 && excess <= link.tokensBits) {
                link.tokensBits -= std::max(0.0, excess);
                r.receivedBps = p.bps;
            } else {
                r.receivedBps = rateBps;
                link.queueBits += std::max(0.0, excess - link.tokensBits);
                link.tokensBits = 0;
            }
            rc.OnProbeReading(r);
        }
        ms += 100;
        const double before = link.queueMs();
        const double send = share * rc.TargetBps() + 40000.0;
        double dropped = 0;
        const double through = link.pass(send * 0.1, 100, dropped);
        TransportFeedback f;
        f.atMs = ms;
        f.packets = std::max(1, int(send / 10 / 9600));
        f.sentBps = send;
        f.receivedBps = std::min(send, std::max(through * 10, link.queueBits > 0 ? rateBps : 0.0));
        f.lossPct = 100.0 * dropped / (send * 0.1);
        f.deltaOfDeltaMs = (link.queueMs() - before) / f.packets;
        if (link.queueBits > 0)
            f.queuedBps = rateBps;
        rc.OnTransportFeedback(f);
        if (ms % 1000 == 0)
            rc.OnReceiverReport({ms, f.lossPct / 100.0, 40.0 + link.queueMs()});
        if (ms > 10000) {
            run.worstQueueMs = std::max(run.worstQueueMs, link.queueMs());
            if (link.queueMs() > 100)
                ++run.queuedSteps;
        }
        if (ms > int64_t(seconds - 10) * 1000) {
            sum += rc.EstimateBps();
            ++n;
        }
    }
    run.meanEstimateBps = n > 0 ? sum / n : 0;
    return run;
}

// Under a cap the rate settles below it whatever the bucket, and the
// queue the sound waits in stays short. (A 60 ms cluster that came through
// a 15 kB bucket whole raised the estimate to 0.9 of it and forgot where
// the link had given way: the estimate went past the cap every few
// seconds, and the queue reached 20 kB.)
TEST(RateControllerProbe, ABucketsAllowanceDoesNotLiftTheRatePastTheCap)
{
    struct Case {
        const char* name;
        double rateBps, bucketBytes;
    } cases[] = {
        {"300 kbit/s, 15 kB bucket", 300000, 15000},
        {"300 kbit/s, 64 kB bucket", 300000, 64000},
        {"1 Mbit/s, 15 kB bucket", 1000000, 15000},
        {"1 Mbit/s, 64 kB bucket", 1000000, 64000},
        {"1 Mbit/s, 2 kB bucket", 1000000, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BucketRun r = RunBucket(c.rateBps, c.bucketBytes, 40);
        std::printf("%s: mean estimate %.0f kbit/s over the last 10 s, queue at most %.0f ms, %d steps over 100 ms\n",
                    c.name, r.meanEstimateBps / 1000, r.worstQueueMs, r.queuedSteps);
        EXPECT_LE(r.meanEstimateBps, c.rateBps) << "settled above the cap";
        EXPECT_GE(r.meanEstimateBps, 0.6 * c.rateBps) << "settled far under the cap";
        EXPECT_LE(r.queuedSteps, 20) << "the queue stood over 100 ms for " << r.queuedSteps * 100 << " ms of 30 s";
    }
}

// Encoders that leave a quarter of their target unused let the bucket
// refill between clusters, and a second cluster through it whole "confirms"
// a wider link: the estimate went to twice the cap, and the queue the media
// then built stood over 100 ms for 1.6-3.1 s of 30 s. Once the queue shows
// before the far end got more past the old rate than a bucket holds, the
// rate goes back to it, and the next proof waits longer.
TEST(RateControllerProbe, AQueueSoonAfterAConfirmedClusterRestoresTheCap)
{
    struct Case {
        const char* name;
        double rateBps, bucketBytes;
    } cases[] = {
        {"300 kbit/s, 15 kB bucket", 300000, 15000},
        {"300 kbit/s, 64 kB bucket", 300000, 64000},
        {"1 Mbit/s, 15 kB bucket", 1000000, 15000},
        {"1 Mbit/s, 64 kB bucket", 1000000, 64000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BucketRun r = RunBucket(c.rateBps, c.bucketBytes, 40, 0.75);
        std::printf("%s, a quarter unused: queue at most %.0f ms, %d steps over 100 ms\n", c.name, r.worstQueueMs,
                    r.queuedSteps);
        EXPECT_LE(r.queuedSteps, 12) << "the queue stood over 100 ms for " << r.queuedSteps * 100 << " ms of 30 s";
    }
}

// A cap lifted: the clusters past where the link gave way are confirmed by
// the next one, and the estimate finds the wider link within seconds, a
// still picture (whose media never fills the estimate) too.
TEST(RateControllerProbe, ALiftedCapIsFoundBySecondClusters)
{
    struct Case {
        const char* name;
        double share;
        double bucketBytes;
    } cases[] = {
        {"busy picture, 15 kB bucket", 1.0, 15000},
        {"still picture, 15 kB bucket", 0.6, 15000},
        {"still picture, 64 kB bucket", 0.6, 64000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BucketRun r = RunBucket(300000, c.bucketBytes, 45, c.share, 20, 3000000);
        std::printf("%s: past 1.5 Mbit/s %.1f s after the cap was lifted\n", c.name, r.liftedFoundMs / 1000.0);
        ASSERT_GE(r.liftedFoundMs, 0) << "never found the wider link";
        EXPECT_LE(r.liftedFoundMs, 10000);
    }
}

} // namespace
