// The rate controller driven by tables of feedback sequences.

#include "KoRTCWebRtc/ratecontroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

using namespace kortc::webrtc;

namespace {

// A link of `capacity` bps fed at what the controller asks: the queue grows
// while it sends more, and drains when it sends less (delta of delta per
// packet from the growth), with `lossPct` of the packets lost.
struct SimLink {
    double capacityBps;
    double lossPct = 0;
    double queueMs = 0;
    int maxQueueMs = 1000; // a bounded buffer: beyond it packets are dropped
};

struct Feed {
    int64_t ms = 0;
    int64_t nextReportMs = 1000;
    // The most the encoders make of the picture (bps); 0: all they are given.
    double contentBps = 0;
    // The share of their target the encoders make (a real one stays a little under).
    double encoderShare = 1.0;
    // The link sends the probe clusters the controller asks for.
    bool probing = false;
    ProbeCluster cluster;
    int probes = 0;
    void step(RateController& rc, SimLink& link, int dtMs = 100)
    {
        if (probing) {
            const ProbeCluster due = rc.ProbeDue(ms);
            if (due.id != 0) {
                cluster = due;
                probes++;
            }
        }
        ms += dtMs;
        const double given = encoderShare * rc.TargetBps();
        const double video = contentBps > 0 ? std::min(given, contentBps) : given;
        double send = video + 40000.0;
        if (probing && cluster.id != 0 && ms <= cluster.atMs + cluster.durationMs)
            send = std::max(send, double(cluster.bps));
        const double before = link.queueMs;
        link.queueMs += (send - link.capacityBps) / link.capacityBps * dtMs;
        double dropPct = 0;
        if (link.queueMs > link.maxQueueMs) {
            dropPct = 100.0 * (link.queueMs - link.maxQueueMs) / dtMs;
            link.queueMs = link.maxQueueMs;
        }
        link.queueMs = std::max(0.0, link.queueMs);
        TransportFeedback f;
        f.atMs = ms;
        // 1200-byte packets.
        f.packets = std::max(1, int(send * dtMs / 1000.0 / 9600.0));
        f.sentBps = send;
        f.receivedBps = std::min(send, link.capacityBps);
        f.lossPct = std::min(100.0, link.lossPct + dropPct);
        f.deltaOfDeltaMs = (link.queueMs - before) / f.packets;
        rc.OnTransportFeedback(f);
        // A receiver report a second: 40 ms of wire and the queue.
        if (ms >= nextReportMs) {
            nextReportMs += 1000;
            rc.OnReceiverReport({ms, std::min(1.0, (link.lossPct + dropPct) / 100.0), 40.0 + link.queueMs});
        }
    }
};

TEST(RateController, FollowsTheLinksCapacity)
{
    struct Case {
        const char* name;
        double capacityBps;
        double lossPct;
        int seconds;
        int minTarget, maxTarget; // video target after `seconds`
    } cases[] = {
        {"1 Mbit/s cap from 1.2 Mbit/s", 1000000, 0, 5, 300000, 1000000},
        {"500 kbit/s cap (probing a little past it)", 500000, 0, 6, 150000, 480000},
        {"a fast link lets it grow", 5000000, 0, 10, 1800000, 2500000},
        {"5 % loss holds it", 5000000, 5, 10, 1000000, 1300000},
        // Random loss on a link with room and a flat delay is the repair's, no
        // congestion; only loss far past what the repair covers cuts.
        {"20 % loss holds it", 5000000, 20, 10, 1000000, 1300000},
        {"40 % loss cuts it", 5000000, 40, 5, 100000, 700000},
    };
    for (const auto& c : cases) {
        RateController rc;
        SimLink link{c.capacityBps, c.lossPct};
        Feed feed;
        for (int i = 0; i < c.seconds * 10; ++i)
            feed.step(rc, link);
        EXPECT_GE(rc.TargetBps(), c.minTarget) << c.name;
        EXPECT_LE(rc.TargetBps(), c.maxTarget) << c.name;
    }
}

TEST(RateController, GoesBelowTheCapWithinFiveSecondsAndStaysThere)
{
    RateController rc;
    SimLink link{1000000};
    Feed feed;
    int belowAtMs = -1;
    double sum = 0, worstQueueMs = 0;
    int counted = 0;
    for (int i = 0; i < 300; ++i) {
        feed.step(rc, link);
        const double sending = rc.TargetBps() + 40000.0;
        if (belowAtMs < 0 && sending < 900000)
            belowAtMs = int(feed.ms);
        if (feed.ms > 10000) {
            sum += sending;
            counted++;
            worstQueueMs = std::max(worstQueueMs, link.queueMs);
        }
    }
    ASSERT_GE(belowAtMs, 0);
    EXPECT_LE(belowAtMs, 5000);
    // It probes the cap now and then, but sends no more than the link takes
    // and keeps the queue short.
    EXPECT_LE(sum / counted, 1000000);
    EXPECT_GT(sum / counted, 700000) << "gave away most of the link";
    EXPECT_LT(worstQueueMs, 400) << "the queue keeps growing";
}

// A link that narrows at once under a sender at full rate, the encoders a
// little under their target as real ones are. The rate the link gave way at
// is what got through while the queue grew; the second's figure then still
// holds the time before, and an estimate that climbed back to it (a fifth
// past a 1 Mbit/s link) filled the link while the encoders stayed under it:
// the queue the sound waits in stood at 40-130 ms, and each busy picture
// lengthened it. After the first cuts the sender stays under the link; one
// that fills its estimate probes past it now and then, and is cut back
// while the queue is short.
TEST(RateController, AfterALinkNarrowedTheSenderStaysUnderItWithTheQueueShort)
{
    struct Case {
        double capacityBps;
        double encoderShare;
        bool probes;       // fills enough of its estimate to test the link
        double queueMs;    // the longest queue allowed
    } cases[] = {{1000000, 0.88, false, 30}, {600000, 0.85, false, 30}, {1000000, 0.95, true, 100}, {800000, 0.92, true, 100}};
    for (const auto& c : cases) {
        RateController rc;
        SimLink link{20000000};
        link.maxQueueMs = 500;
        Feed feed;
        feed.encoderShare = c.encoderShare;
        for (int i = 0; i < 40; ++i)
            feed.step(rc, link);
        ASSERT_GT(rc.TargetBps() * c.encoderShare, 1.2 * c.capacityBps) << "the test needs a sender above the narrowed link";
        link.capacityBps = c.capacityBps;
        double sum = 0, most = 0, worstQueueMs = 0;
        int counted = 0;
        // From 4 s after the narrowing (the first cuts and their drain done) for 16 s.
        for (int i = 0; i < 200; ++i) {
            feed.step(rc, link);
            if (i < 40)
                continue;
            const double sending = c.encoderShare * rc.TargetBps() + 40000.0;
            sum += sending;
            most = std::max(most, sending);
            counted++;
            worstQueueMs = std::max(worstQueueMs, link.queueMs);
        }
        const std::string where = std::to_string(int(c.capacityBps)) + " bps, the encoders at "
            + std::to_string(int(100 * c.encoderShare)) + " % of their target";
        EXPECT_LT(sum / counted, 0.95 * c.capacityBps) << where;
        if (!c.probes)
            EXPECT_LE(most, c.capacityBps) << where;
        EXPECT_LT(worstQueueMs, c.queueMs) << where;
        EXPECT_GT(sum / counted, 0.7 * c.capacityBps) << where << ": gave away much of the link";
    }
}

// A link that narrows at once under a sender at full rate: the feedback of
// the last second still holds the time before, but the queue's first cut
// goes below the narrowed link at once, where a cut from the second's figure
// stayed above it and the queue went on growing until the next; and the
// sender stays under the link for a moment, so the queue drains at once.
TEST(RateController, TheFirstCutOfAQueueGoesBelowTheNarrowedLinkAndDrainsIt)
{
    struct Case {
        double wideBps, narrowBps;
    } cases[] = {{3000000, 1000000}, {3000000, 600000}, {1500000, 1000000}};
    for (const auto& c : cases) {
        RateController rc;
        SimLink link{c.wideBps};
        Feed feed;
        for (int i = 0; i < 150; ++i)
            feed.step(rc, link);
        const double before = rc.EstimateBps();
        ASSERT_GT(before, 1.2 * c.narrowBps) << c.narrowBps << ": the sender should be well past the narrow link";
        link.capacityBps = c.narrowBps;
        double firstCut = 0;
        int atMs = -1;
        for (int i = 0; i < 30 && atMs < 0; ++i) {
            const double was = rc.EstimateBps();
            feed.step(rc, link);
            if (rc.EstimateBps() < was) {
                firstCut = rc.EstimateBps();
                atMs = 100 * (i + 1);
            }
        }
        ASSERT_GE(atMs, 0) << c.narrowBps << ": no cut within 3 s";
        EXPECT_LT(firstCut, c.narrowBps) << c.narrowBps << ": the first cut, after " << atMs << " ms";
        EXPECT_GT(firstCut, 0.6 * c.narrowBps) << c.narrowBps << ": the first cut, after " << atMs << " ms";
        // The queue built until then drains within two seconds of the cut
        // (at 85 % of the link: 1.7 to 3.1 s, or more than 5), and the
        // target comes back to the estimate once it has.
        const double queueAtCut = link.queueMs;
        int drainedMs = -1;
        for (int i = 0; i < 50 && drainedMs < 0; ++i) {
            feed.step(rc, link);
            if (link.queueMs <= 0)
                drainedMs = 100 * (i + 1);
        }
        EXPECT_GE(drainedMs, 0) << c.narrowBps << ": a queue of " << queueAtCut << " ms still there 5 s after the cut";
        EXPECT_LE(drainedMs, 2000) << c.narrowBps << ": a queue of " << queueAtCut << " ms";
        for (int i = 0; i < 20; ++i)
            feed.step(rc, link);
        EXPECT_GT(rc.TargetBps() + 40000, 0.7 * c.narrowBps) << c.narrowBps << ": the target after the drain";
    }
}

// A 2 Mbit/s sender's link narrows to 300 kbit/s: its queue fills at once
// and most packets are lost. The feedback's window (GStreamer's figure)
// still holds packets from before, and reads 900 kbit/s received; told
// packet by packet, the feedback's own packets arrived at the link's rate.
// The first cut and the give-way come from that when it is told, and from
// the window when it is not (an older far end).
TEST(RateController, AQueuesFirstCutReadsTheLinkFromTheFeedbacksOwnPackets)
{
    struct Case {
        const char* name;
        double queuedBps;
        double leastBps, mostBps; // the estimate after the cut
        double giveWayLeast, giveWayMost;
    } cases[] = {
        {"told packet by packet", 300000, 200000, 0.9 * 300000, 280000, 320000},
        {"the window alone", 0, 600000, 900000, 600000, 900000},
    };
    for (const auto& c : cases) {
        RateController rc;
        int64_t ms = 0;
        for (int i = 0; i < 100; ++i) {
            ms += 100;
            rc.OnTransportFeedback({ms, 2000000, 2000000, 0, 0, 20, 0});
        }
        ASSERT_GT(rc.EstimateBps(), 1500000) << c.name;
        ASSERT_EQ(rc.CapacityBps(), 0) << c.name;
        for (int i = 0; i < 4; ++i) {
            ms += 100;
            rc.OnTransportFeedback({ms, 2000000, 900000, 60, 4.0, 30, c.queuedBps});
        }
        EXPECT_GE(rc.EstimateBps(), c.leastBps) << c.name;
        EXPECT_LE(rc.EstimateBps(), c.mostBps) << c.name;
        EXPECT_GE(rc.CapacityBps(), c.giveWayLeast) << c.name;
        EXPECT_LE(rc.CapacityBps(), c.giveWayMost) << c.name;
    }
}

// The round trip tells of a queue half a second long. Still filling, it is
// overuse; already draining (the far end sees the delay fall packet by
// packet) it was answered, and cutting again for that old news is what drove
// a capped link's rate far below the link, cut after cut. With transport
// feedback saying all that was sent arrived at a steady delay, the long round
// trip is the hosts' (a loaded machine's RTCP handling), not the link's.
TEST(RateController, ALongQueueCountsOnlyWhereTheFeedbackBearsItOut)
{
    struct Case {
        const char* name;
        double deltaOfDeltaMs; // each feedback's
        double sentBps;        // the feedback's; 900 kbps arrive
        bool feedbackStops;    // none comes along with the long round trip
        bool over;
    } cases[] = {
        {"filling", 2.0, 1200000, false, true},
        {"steady, the far end gets less than is sent", 0.0, 1200000, false, true},
        {"draining", -2.0, 1200000, false, false},
        {"steady, all that is sent arrives", 0.0, 900000, false, false},
        {"steady, no feedback to tell", 0.0, 900000, true, true},
    };
    for (const auto& c : cases) {
        RateController rc;
        int64_t ms = 0;
        auto feedback = [&](double dod, double sent) {
            TransportFeedback t;
            t.atMs = ms += 100;
            t.packets = 10;
            t.sentBps = sent;
            t.receivedBps = 900000;
            t.deltaOfDeltaMs = dod;
            rc.OnTransportFeedback(t);
        };
        // The least round trip first, then the queue.
        for (int i = 0; i < 10; ++i)
            feedback(0, 900000);
        rc.OnReceiverReport({ms, 0, 40});
        for (int i = 0; i < 10; ++i)
            feedback(c.deltaOfDeltaMs, c.sentBps);
        const int before = rc.TargetBps();
        if (c.feedbackStops) {
            ms += 2000;
            rc.OnReceiverReport({ms, 0, 40 + 400});
            ms += 1000;
            rc.OnReceiverReport({ms, 0, 40 + 450});
        } else {
            rc.OnReceiverReport({ms, 0, 40 + 450});
            for (int i = 0; i < 5; ++i)
                feedback(c.deltaOfDeltaMs, c.sentBps);
        }
        const std::string where = std::string(c.name) + ": " + std::to_string(before) + " -> " + std::to_string(rc.TargetBps());
        if (!c.over)
            EXPECT_GE(rc.TargetBps(), before) << where;
        else if (c.feedbackStops)
            EXPECT_LT(rc.TargetBps(), before) << where; // nothing tells what got through: from the estimate
        else
            EXPECT_LE(rc.EstimateBps(), int(0.85 * 900000) + 1) << where; // below what got through
        if (!c.feedbackStops)
            EXPECT_EQ(rc.DelayUsage() == RateController::Usage::Over, c.over) << c.name;
    }
}

// The far end's word comes a round trip and a queue late, and the encoder
// takes a few hundred ms to follow a new target: the overuse a queue shows
// goes on for a while after the first cut. Each cut starts from what got
// through, so the estimate settles near the link's rate instead of falling
// cut after cut to a fraction of it.
TEST(RateController, LateFeedbackOfOneQueueCutsToTheLinkNotBelow)
{
    struct Case {
        double capacityBps;
        int maxQueueMs;
    } cases[] = {{1000000, 500}, {1000000, 1000}, {600000, 500}};
    for (const auto& c : cases) {
        RateController rc;
        const int64_t wireMs = 40, encoderMs = 1000; // a new target reaches the encoders within a second
        struct Sent {
            int64_t atMs;
            double bps;
        };
        std::deque<Sent> asked;  // targets on their way to the encoder
        std::deque<std::pair<int64_t, TransportFeedback>> replies; // feedback on its way back
        double queueMs = 0, sending = rc.TargetBps() + 40000.0;
        double lowest = 1e9;
        for (int64_t ms = 100; ms <= 15000; ms += 20) {
            asked.push_back({ms, rc.TargetBps() + 40000.0});
            while (!asked.empty() && ms - asked.front().atMs >= encoderMs) {
                sending = asked.front().bps;
                asked.pop_front();
            }
            const double before = queueMs;
            queueMs = std::max(0.0, queueMs + (sending - c.capacityBps) / c.capacityBps * 20.0);
            double dropPct = 0;
            if (queueMs > c.maxQueueMs) {
                dropPct = 100.0 * (queueMs - c.maxQueueMs) / 20.0 * c.capacityBps / sending;
                queueMs = c.maxQueueMs;
            }
            TransportFeedback f;
            f.packets = std::max(1, int(sending * 0.02 / 9600.0));
            f.sentBps = sending;
            f.receivedBps = std::min(sending, c.capacityBps);
            f.lossPct = std::min(100.0, dropPct);
            f.deltaOfDeltaMs = (queueMs - before) / f.packets;
            replies.emplace_back(ms + wireMs + int64_t(queueMs), f);
            while (!replies.empty() && replies.front().first <= ms) {
                TransportFeedback r = replies.front().second;
                r.atMs = ms;
                rc.OnTransportFeedback(r);
                replies.pop_front();
            }
            if (ms > 3000)
                lowest = std::min(lowest, double(rc.EstimateBps()));
        }
        EXPECT_GT(lowest, 0.6 * c.capacityBps) << c.capacityBps << " bps, " << c.maxQueueMs << " ms queue";
        EXPECT_LT(rc.EstimateBps(), 1.1 * c.capacityBps) << c.capacityBps << " bps, " << c.maxQueueMs << " ms queue";
    }
}

// A queue that fills only a few per cent past the link grows the delay by
// a fraction of a millisecond a packet, too little for the smoothed growth
// alone, but it adds up to hundreds of ms within seconds, and the far end
// gets that much less than is sent: it is overuse. The same growth taken
// back (jitter), falling, or with all that is sent arriving (a loaded
// host's late reads) is not.
TEST(RateController, ASlowlyFillingQueueIsOveruse)
{
    struct Case {
        const char* name;
        double dodMs[2];    // each packet's growth, odd and even feedbacks in turn
        double receivedBps; // of 1 Mbit/s sent
        bool over;          // within 3 s
    } cases[] = {
        {"3 % past the link", {0.3, 0.3}, 970000, true},
        {"6 % past the link", {0.6, 0.6}, 940000, true},
        {"growing, yet all that is sent arrives", {0.6, 0.6}, 1000000, false},
        {"steady", {0.0, 0.0}, 970000, false},
        {"draining", {-0.3, -0.3}, 970000, false},
        {"jitter: 20 ms late, then early again", {2.0, -2.0}, 970000, false},
        {"small jitter around a steady queue", {0.4, -0.4}, 970000, false},
    };
    for (const auto& c : cases) {
        RateController rc;
        int64_t ms = 0;
        int overAtMs = -1;
        const int start = rc.EstimateBps();
        for (int i = 0; i < 30 && overAtMs < 0; ++i) {
            TransportFeedback f;
            f.atMs = ms += 100;
            f.packets = 10; // a 1 Mbit/s link's in 100 ms
            f.sentBps = 1000000;
            f.receivedBps = c.receivedBps;
            f.deltaOfDeltaMs = c.dodMs[i % 2];
            rc.OnTransportFeedback(f);
            if (rc.DelayUsage() == RateController::Usage::Over)
                overAtMs = int(ms);
        }
        EXPECT_EQ(overAtMs >= 0, c.over) << c.name << ": over at " << overAtMs << " ms";
        if (c.over)
            EXPECT_LT(rc.EstimateBps(), start) << c.name << ": no cut";
    }
}

// Once the link has given way, the rate goes back up to where it did and
// past it only slowly: creeping on at the pace it comes back with, it ran
// well past the link (16 % seen) before the queue told, with the queue full.
TEST(RateController, StaysNearALinkThatGaveWay)
{
    struct Case {
        double capacityBps;
        int maxQueueMs;
    } cases[] = {{900000, 500}, {900000, 1000}, {600000, 500}, {2000000, 500}};
    for (const auto& c : cases) {
        RateController rc;
        SimLink link{c.capacityBps};
        link.maxQueueMs = c.maxQueueMs;
        Feed feed;
        double most = 0, sum = 0, worstQueueMs = 0;
        int counted = 0;
        for (int i = 0; i < 600; ++i) {
            feed.step(rc, link);
            if (feed.ms <= 10000)
                continue;
            most = std::max(most, double(rc.EstimateBps()));
            sum += rc.EstimateBps();
            counted++;
            worstQueueMs = std::max(worstQueueMs, link.queueMs);
        }
        const std::string where = std::to_string(int(c.capacityBps)) + " bps, " + std::to_string(c.maxQueueMs) + " ms queue";
        EXPECT_LT(most, 1.08 * c.capacityBps) << where;
        EXPECT_GT(sum / counted, 0.85 * c.capacityBps) << where << ": gave away much of the link";
        EXPECT_LT(worstQueueMs, 150) << where;
    }
}

// After the link gave way the encoders may use less than they are given (a
// still picture): nothing then tests the link past that rate, and an
// estimate that grew on regardless let the next busy picture or key frame
// overfill the link by a third. (Ten seconds after the last cut the probe
// may creep on: a give-way that long past says little of the link now.)
TEST(RateController, AnEstimateLeftUnusedHoldsWhereTheLinkGaveWay)
{
    struct Case {
        double capacityBps;
        double contentShare; // of the link, while the picture is still
    } cases[] = {{1000000, 0.75}, {1000000, 0.85}, {600000, 0.8}, {2000000, 0.7}};
    for (const auto& c : cases) {
        RateController rc;
        SimLink link{c.capacityBps};
        link.maxQueueMs = 500;
        Feed feed;
        int64_t lastCutMs = 0;
        for (int i = 0; i < 100; ++i) {
            const double was = rc.EstimateBps();
            feed.step(rc, link);
            if (rc.EstimateBps() < was)
                lastCutMs = feed.ms;
        }
        feed.contentBps = c.contentShare * c.capacityBps;
        double most = 0;
        for (int i = 0; i < 120; ++i) {
            const double was = rc.EstimateBps();
            feed.step(rc, link);
            if (rc.EstimateBps() < was)
                lastCutMs = feed.ms;
            if (feed.ms - lastCutMs < 10000)
                most = std::max(most, double(rc.EstimateBps()));
        }
        feed.contentBps = 0;
        double worstQueueMs = 0, sum = 0;
        int counted = 0;
        for (int i = 0; i < 150; ++i) {
            feed.step(rc, link);
            worstQueueMs = std::max(worstQueueMs, link.queueMs);
            sum += rc.EstimateBps();
            counted++;
        }
        const std::string where = std::to_string(int(c.capacityBps)) + " bps, the picture using "
            + std::to_string(int(100 * c.contentShare)) + " %";
        EXPECT_LT(most, 1.12 * c.capacityBps) << where;
        EXPECT_LT(worstQueueMs, 150) << where << ": the busy picture overfilled the link";
        EXPECT_GT(sum / counted, 0.85 * c.capacityBps) << where << ": gave away much of the link";
    }
}

// A key frame (here 280 kbit, a 720p one on a link near 1 Mbit/s) leaves at
// the pace given. On a link that gave way, sent faster than the link carries,
// the excess waits in the link's queue, and the sound with it.
TEST(RateController, KeyFramesLeaveAtThePaceTheLinkCarries)
{
    constexpr double kKeyFrameBits = 280000;
    auto queueAddedMs = [](const RateController& rc, double capacityBps) {
        const double pace = rc.PacingBps();
        const double leavingS = kKeyFrameBits / pace;
        return std::max(0.0, pace + 40000.0 - capacityBps) * leavingS / capacityBps * 1000.0;
    };
    struct Case {
        const char* name;
        double capacityBps;
        int cappedSteps;    // at that capacity
        double widenedBps;  // then this (0: stays)
        int widenedSteps;
        bool gaveWay;       // the pace keeps to the link
    } cases[] = {
        {"a link that never gave way", 5000000, 50, 0, 0, false},
        {"a 1 Mbit/s cap", 1000000, 150, 0, 0, true},
        {"a 600 kbit/s cap", 600000, 150, 0, 0, true},
        {"a 1 Mbit/s cap, then lifted", 1000000, 150, 5000000, 300, false},
    };
    for (const auto& c : cases) {
        RateController rc;
        SimLink link{c.capacityBps};
        link.maxQueueMs = 500;
        Feed feed;
        for (int i = 0; i < c.cappedSteps; ++i)
            feed.step(rc, link);
        if (c.widenedBps > 0) {
            link.capacityBps = c.widenedBps;
            for (int i = 0; i < c.widenedSteps; ++i)
                feed.step(rc, link);
        }
        EXPECT_GE(rc.PacingBps(), rc.TargetBps()) << c.name << ": paced below the encoders' own rate";
        if (c.gaveWay) {
            EXPECT_LT(queueAddedMs(rc, link.capacityBps), 100.0) << c.name; // at 2.5 times the target: 170-280 ms
        } else {
            // Where the link took all, a key frame goes at once.
            EXPECT_GE(rc.PacingBps(), 2 * rc.TargetBps()) << c.name;
        }
    }
}

// Feedback written out window by window (100 ms, 30 packets each): a link
// at `wideBps`, then narrowed to `narrowBps` with a queue building until the
// first cut.
struct Narrowing {
    RateController rc;
    int64_t ms = 0;
    int64_t firstCutMs = -1;
    int capacityAfterFirstCut = 0;
    explicit Narrowing(const RateControllerConfig& config) : rc(config) {}
    void feed(double sent, double received, double deltaOfDeltaMs)
    {
        ms += 100;
        rc.OnTransportFeedback({ms, sent, received, 0, deltaOfDeltaMs, 30});
    }
    static RateControllerConfig startingAt(double bps)
    {
        RateControllerConfig config;
        config.startBps = int(bps) - 40000;
        return config;
    }
    Narrowing(double wideBps, double narrowBps) : Narrowing(startingAt(wideBps))
    {
        for (int i = 0; i < 40; ++i)
            feed(wideBps, wideBps, 0);
        for (int i = 0; i < 10 && firstCutMs < 0; ++i) {
            const int was = rc.EstimateBps();
            feed(wideBps, narrowBps, 3.0);
            if (rc.EstimateBps() < was)
                firstCutMs = ms;
        }
        capacityAfterFirstCut = rc.CapacityBps();
    }
    // The far end's word of the queue goes on after the cut (it comes late):
    // the windows get through `receivedBps` of what the drain sends.
    void lateWord(double receivedBps, double deltaOfDeltaMs = 1.5)
    {
        feed(std::max(receivedBps, double(rc.TargetBps() + 40000)), receivedBps, deltaOfDeltaMs);
    }
};

struct LateWordCase {
    const char* name;
    double wideBps, narrowBps;
    double lateReceivedBps; // what the windows after the first cut got through
    double lateDeltaMs;     // and the delay's growth they tell
};
const LateWordCase kLateWord[] = {
    {"the link runs full through the drain", 1000000, 600000, 600000, 1.5},
    {"the drain's windows read low", 1000000, 600000, 200000, 1.5},
    {"1 Mbit/s narrowed to 300 kbit/s, the drain's windows read low", 1000000, 300000, 100000, 1.5},
    {"2 Mbit/s narrowed to 1 Mbit/s, the drain's windows read low", 2000000, 1000000, 350000, 1.5},
    // The second's figure still holds the wide link when the queue is seen
    // gone: the give-way rate is taken for one the link outgrew.
    {"3 Mbit/s narrowed to 600 kbit/s, the queue gone", 3000000, 600000, 200000, 0.0},
};

// After a queue's first cut the encoders are held under the link for a
// while to drain it; the pictures already made (and a key frame asked for
// meanwhile) still leave at the estimate's pace. The far end's word on the
// queue comes late, so a second cut may fall inside the drain: paced at the
// drain's lower target, the pictures waited at the sender twice the link's
// time.
TEST(RateController, ADrainHoldsTheEncodersNotThePace)
{
    for (const auto& c : kLateWord) {
        Narrowing n(c.wideBps, c.narrowBps);
        ASSERT_GE(n.firstCutMs, 0) << c.name << ": no cut";
        int drainSteps = 0;
        for (int i = 0; i < 8; ++i) {
            n.lateWord(c.lateReceivedBps, c.lateDeltaMs);
            const int share = n.rc.EstimateBps() - 40000;
            if (n.rc.TargetBps() >= share)
                continue;
            drainSteps++;
            // Not below the estimate's own video share, whatever the drain asks of the encoders.
            EXPECT_GE(n.rc.PacingBps(), share) << c.name << " at " << n.ms - n.firstCutMs << " ms after the cut: target "
                                               << n.rc.TargetBps() << ", gave way at " << n.rc.CapacityBps();
        }
        ASSERT_GT(drainSteps, 3) << c.name << ": the test needs a drain";
    }
}

// The rate the link gave way at is what it carried while it ran full, not
// what a later cut of the same queue let out: read from those windows, cut
// after cut, it came to half a 300 kbit/s link, and the estimate then
// settled at 0.9 of that.
TEST(RateController, ALaterCutOfTheSameQueueKeepsTheRateTheLinkGaveWayAt)
{
    for (const auto& c : kLateWord) {
        // Where the far end's word tells of the queue after the first cut.
        if (c.lateDeltaMs <= 0)
            continue;
        Narrowing n(c.wideBps, c.narrowBps);
        ASSERT_GE(n.firstCutMs, 0) << c.name << ": no cut";
        for (int i = 0; i < 8; ++i)
            n.lateWord(c.lateReceivedBps, c.lateDeltaMs);
        EXPECT_GE(n.rc.CapacityBps(), 0.85 * c.narrowBps) << c.name;
        EXPECT_LE(n.rc.CapacityBps(), 1.1 * c.narrowBps) << c.name;
        // The queue drained, the link carries what is sent (a queue grows
        // past it): the estimate comes back near the link.
        for (int i = 0; i < 100; ++i) {
            const double sent = n.rc.EstimateBps();
            n.feed(sent, std::min(sent, c.narrowBps), sent > c.narrowBps ? 1.5 : 0.0);
        }
        EXPECT_GE(n.rc.EstimateBps(), 0.8 * c.narrowBps) << c.name << ": gave way at " << n.rc.CapacityBps();
        EXPECT_LE(n.rc.EstimateBps(), 1.0 * c.narrowBps) << c.name;
    }
}

// A 720p30 sender that probes, on a 3 Mbit/s link with a 200 ms queue.
struct ProbedSender {
    static RateControllerConfig Config()
    {
        RateControllerConfig config;
        config.source = {1280, 720, 30};
        return config;
    }
    ProbedSender()
    {
        link.maxQueueMs = 200;
        feed.probing = true;
    }
    RateController rc{Config()};
    SimLink link{3000000};
    Feed feed;
};

// A deep cut, then the link back: probe clusters find the room the encoders
// do not fill, and the steps climb with the estimate. Without them the
// estimate crept past where the link had given way at 1.5 % a second and
// held while a still picture left it unfilled: 720p at the full rate came
// 25-30 s after the link did.
TEST(RateController, ProbesFindTheLinkAgainAfterADeepCut)
{
    struct Case {
        const char* name;
        double contentShare; // of the target, what the encoders make (a still picture makes less)
        double backBps;      // the link after the cut
        double topWithinS;   // at the camera's own format this soon
    } cases[] = {
        {"busy picture, 3 Mbit/s again", 1.0, 3000000, 8.0},
        {"still picture, 3 Mbit/s again", 0.6, 3000000, 8.0},
        {"busy picture, 2 Mbit/s again", 1.0, 2000000, 8.0},
    };
    for (const auto& c : cases) {
        ProbedSender s;
        RateController& rc = s.rc;
        SimLink& link = s.link;
        Feed& feed = s.feed;
        const RateControllerConfig config = ProbedSender::Config();
        feed.encoderShare = c.contentShare;
        for (int i = 0; i < 100; ++i)
            feed.step(rc, link);
        link.capacityBps = 300000;
        double worstQueueMs = 0;
        for (int i = 0; i < 200; ++i) {
            feed.step(rc, link);
            if (i > 50)
                worstQueueMs = std::max(worstQueueMs, link.queueMs);
        }
        EXPECT_LT(rc.EstimateBps(), 300000) << c.name << ": above the narrowed link";
        EXPECT_LT(worstQueueMs, 150.0) << c.name << ": the probes kept a queue on the narrow link";
        EXPECT_NE(rc.Step(), config.source) << c.name;
        link.capacityBps = c.backBps;
        const int64_t back = feed.ms;
        int64_t topAt = -1;
        for (int i = 0; i < 300 && topAt < 0; ++i) {
            feed.step(rc, link);
            if (rc.Step() == config.source && rc.TargetBps() >= RateController::NeededBps(config.source))
                topAt = feed.ms;
        }
        ASSERT_GE(topAt, 0) << c.name << ": never back at 720p30 (target " << rc.TargetBps() << ")";
        std::printf("%s: 720p30 %.1f s after the link came back, %d probes\n", c.name, double(topAt - back) / 1000.0, feed.probes);
        EXPECT_LE(double(topAt - back) / 1000.0, c.topWithinS) << c.name;
        EXPECT_LT(rc.EstimateBps(), 1.1 * c.backBps) << c.name;
        EXPECT_GT(feed.probes, 0) << c.name;
    }
}

// At a cap, with probe clusters going: between them the estimate holds
// under where the link gave way, so the link's queue (the sound waits in it)
// is the probes' alone and short. Creeping on past the steady share as well,
// the estimate ran into the link every few seconds and its queue stood until
// the cut (at 300 kbit/s the sound 160-220 ms late for a second or two).
TEST(RateController, WhereProbesGoTheEstimateStaysUnderTheCapBetweenThem)
{
    for (const double capBps : {300000.0, 1000000.0}) {
        ProbedSender s;
        RateController& rc = s.rc;
        SimLink& link = s.link;
        Feed& feed = s.feed;
        for (int i = 0; i < 50; ++i)
            feed.step(rc, link);
        link.capacityBps = capBps;
        for (int i = 0; i < 100; ++i)
            feed.step(rc, link);
        double most = 0;
        int queued = 0, longestQueuedMs = 0, runMs = 0;
        const int probesBefore = feed.probes;
        for (int i = 0; i < 400; ++i) {
            feed.step(rc, link);
            most = std::max(most, double(rc.EstimateBps()));
            runMs = link.queueMs > 50 ? runMs + 100 : 0;
            longestQueuedMs = std::max(longestQueuedMs, runMs);
            queued += link.queueMs > 50;
        }
        const std::string where = std::to_string(int(capBps)) + " bps";
        std::printf("%s: estimate at most %.0f, %d of 400 steps queued over 50 ms, longest %d ms, %d probes\n",
                    where.c_str(), most, queued, longestQueuedMs, feed.probes - probesBefore);
        EXPECT_GT(feed.probes - probesBefore, 5) << where << ": the probes did not go";
        EXPECT_LT(most, 0.95 * capBps) << where << ": the estimate ran into the link";
        EXPECT_LT(longestQueuedMs, 600) << where << ": a queue stood";
    }
}

// A controller that last gave way at 600 kbit/s, fed quietly since.
struct GaveWayAt600k {
    RateController rc;
    int64_t ms = 0;
    GaveWayAt600k()
    {
        SimLink link{600000};
        link.maxQueueMs = 300;
        Feed feed;
        for (int i = 0; i < 100; ++i)
            feed.step(rc, link);
        ms = feed.ms;
    }
    void quiet(int64_t untilMs, double bps)
    {
        while (ms < untilMs) {
            ms += 100;
            TransportFeedback f{ms, bps, bps, 0, 0, 10};
            rc.OnTransportFeedback(f);
        }
    }
    // When the next cluster is due after one that ended at `endMs`, the
    // sender filling most of the estimate meanwhile; -1: none within 6 s.
    int64_t nextCluster(int64_t endMs)
    {
        for (int64_t t = ms; t < endMs + 6000; t += 50) {
            quiet(t, 0.95 * rc.EstimateBps());
            if (rc.ProbeDue(t).id != 0)
                return t;
        }
        return -1;
    }
    // The next cluster comes no sooner than `leastMs` after `endMs`, then at once.
    void expectNextCluster(int64_t endMs, int64_t leastMs, const char* name)
    {
        const int64_t next = nextCluster(endMs);
        ASSERT_GE(next, 0) << name << ": no cluster after it";
        EXPECT_GE(next - endMs, leastMs) << name;
        EXPECT_LT(next - endMs, leastMs + 1200) << name;
    }
};

// The probe's own steps, one input at a time.
TEST(RateController, ProbeAndGiveWaySteps)
{
    struct Case {
        const char* name;
        // What the far end said of the window that held the cluster: what
        // left and what got through, of the probe's rate, and the delay's
        // growth per packet.
        double sentShare, carriedShare;
        double deltaOfDeltaMs;
        bool raised;
        double raisedShare;  // of the probe's rate, about (-1: a quarter past the give-way rate)
        int64_t nextAfterMs; // the next probe this long after the cluster's end, at the earliest
    } cases[] = {
        // Far past where the link gave way, one cluster may have passed on a
        // router's burst allowance: a little past it only, until confirmed.
        {"the link took all of it", 1.0, 1.0, 0.0, true, -1, 1000},
        {"the window held media too, all got through", 0.65, 0.65, 0.0, true, -1, 1000},
        {"the link took a third more than the estimate", 1.0, 0.67, 0.0, true, 0.6, 400},
        {"the link took little more", 1.0, 0.55, 0.0, false, 0, 1000},
        {"the window held little of it", 0.55, 0.55, 0.0, false, 0, 1000},
        {"the delay grew", 1.0, 1.0, 3.0, false, 0, 1000},
    };
    for (const auto& c : cases) {
        GaveWayAt600k s;
        s.quiet(s.ms + 6000, 0.95 * s.rc.EstimateBps());
        const int before = s.rc.EstimateBps();
        const int giveWay = s.rc.CapacityBps();
        ASSERT_GT(giveWay, 0) << c.name;
        const ProbeCluster p = s.rc.ProbeDue(s.ms);
        ASSERT_NE(p.id, 0) << c.name << ": no probe while capped";
        EXPECT_GE(p.bps, 2 * before) << c.name;
        EXPECT_LE(p.bps, 3 * before) << c.name;
        EXPECT_EQ(s.rc.ProbeDue(s.ms + 100).id, 0) << c.name << ": a second probe while one is under way";
        TransportFeedback f{p.atMs + p.durationMs + 60, c.sentShare * p.bps, c.carriedShare * p.bps, 0, c.deltaOfDeltaMs, 30};
        s.rc.OnTransportFeedback(f);
        s.ms = f.atMs;
        if (c.raised && c.raisedShare < 0) {
            EXPECT_NEAR(s.rc.EstimateBps(), 1.25 * giveWay, 0.02 * giveWay) << c.name;
            EXPECT_EQ(s.rc.CapacityBps(), giveWay) << c.name << ": one cluster forgot where the link gave way";
        } else if (c.raised) {
            EXPECT_GE(s.rc.EstimateBps(), int((c.raisedShare - 0.05) * p.bps)) << c.name;
            EXPECT_LE(s.rc.EstimateBps(), int((c.raisedShare + 0.05) * p.bps)) << c.name;
        } else {
            EXPECT_LT(s.rc.EstimateBps(), 1.05 * before) << c.name;
        }
        // The next cluster: not before its interval, then at once.
        s.expectNextCluster(p.atMs + p.durationMs, c.nextAfterMs, c.name);
    }
    // Probes that find no room come less often, to a few seconds apart.
    {
        GaveWayAt600k s;
        s.quiet(s.ms + 6000, 0.95 * s.rc.EstimateBps());
        std::vector<int64_t> gaps;
        int64_t lastEnd = -1;
        for (int64_t t = s.ms; t < s.ms + 30000 && gaps.size() < 5; t += 50) {
            s.quiet(t, 0.95 * s.rc.EstimateBps());
            const ProbeCluster p = s.rc.ProbeDue(t);
            if (p.id == 0)
                continue;
            if (lastEnd >= 0)
                gaps.push_back(t - lastEnd);
            lastEnd = t + p.durationMs;
            const double full = 0.95 * s.rc.EstimateBps();
            s.rc.OnTransportFeedback({t + p.durationMs + 60, double(p.bps), full, 0, 2.0, 30});
        }
        ASSERT_EQ(gaps.size(), 5u);
        for (size_t i = 1; i < gaps.size(); ++i)
            EXPECT_GE(gaps[i], gaps[i - 1]) << i;
        EXPECT_GE(gaps.back(), 2500);
        EXPECT_LE(gaps.back(), 4000);
    }
    // None while the link gives way, nor at the camera's own format with room to spare.
    {
        GaveWayAt600k s;
        s.rc.OnTransportFeedback({s.ms + 100, 800000, 500000, 0, 4.0, 30});
        s.rc.OnTransportFeedback({s.ms + 300, 800000, 500000, 0, 4.0, 30});
        EXPECT_EQ(s.rc.ProbeDue(s.ms + 300).id, 0) << "probed into a growing queue";
        RateControllerConfig config;
        config.source = {640, 360, 15};
        RateController wide(config);
        SimLink link{5000000};
        Feed feed;
        feed.probing = true;
        for (int i = 0; i < 300; ++i)
            feed.step(wide, link);
        const int probes = feed.probes;
        for (int i = 0; i < 100; ++i)
            feed.step(wide, link);
        EXPECT_EQ(wide.Step(), config.source);
        EXPECT_EQ(feed.probes, probes) << "probed with the camera's own format sent in full";
    }
}

// Read by its own packets (the far end telling of each), a cluster is short
// and its arrivals alone say what the link carries: the window's figures
// around it (media and all) no longer end it.
TEST(RateController, AClusterReadByItsPacketsSaysWhatTheLinkCarries)
{
    // At 600 kbit/s, where it gave way (GaveWayAt600k above).
    enum class GiveWay { Forgotten, Kept, Arrived };
    struct Case {
        const char* name;
        // Of the probe's rate: what its packets left and arrived at.
        double leftShare, arrivedShare;
        int packets, lost;
        bool valid;
        // The estimate after, of the probe's rate (0: as before, at most;
        // -1: a quarter past the give-way rate).
        double estimateShare;
        GiveWay giveWay;     // the give-way rate after: gone, as before, or what arrived
        int64_t nextAfterMs; // the next cluster this long after this one's end, at the earliest
    } cases[] = {
        // Far past the give-way rate, unconfirmed: a quarter past it only.
        {"all of it arrived as it left", 1.0, 1.0, 9, 0, true, -1, GiveWay::Kept, 1000},
        {"a little slower than it left: room, not a queue", 1.0, 0.93, 9, 0, true, -1, GiveWay::Kept, 1000},
        {"it left faster than meant and queued: what arrived counts", 3.0, 0.8, 9, 0, true, 0.72, GiveWay::Arrived, 400},
        {"it arrived faster still: no more than the probe's rate is taken", 3.0, 2.0, 9, 0, true, 1.0, GiveWay::Arrived, 400},
        {"queued well above the estimate: the link widened, and gives way at what arrived", 1.0, 0.66, 9, 0, true, 0.594,
         GiveWay::Arrived, 400},
        {"queued a little above the estimate: the next cluster waits", 1.0, 0.56, 9, 0, true, 0.504, GiveWay::Arrived, 1000},
        {"the link was full: its rate is where it gives way", 1.0, 0.52, 9, 0, true, 0, GiveWay::Arrived, 1000},
        {"the link was full below the estimate: under it again", 1.0, 0.4, 9, 0, true, 0.9 * 0.4, GiveWay::Arrived, 1000},
        {"some of it was lost", 1.0, 1.0, 9, 2, true, 0, GiveWay::Kept, 1000},
        {"too few packets to tell", 0, 0, 3, 0, false, 0, GiveWay::Kept, 1000},
    };
    for (const auto& c : cases) {
        GaveWayAt600k s;
        s.rc.PacketFeedback();
        s.quiet(s.ms + 6000, 0.95 * s.rc.EstimateBps());
        const int before = s.rc.EstimateBps();
        const int giveWayBefore = s.rc.CapacityBps();
        ASSERT_GT(giveWayBefore, 0) << c.name;
        const ProbeCluster p = s.rc.ProbeDue(s.ms);
        ASSERT_NE(p.id, 0) << c.name;
        EXPECT_LE(p.durationMs, 80) << c.name << ": as long as one read from the window's figures";
        // The window's figures that held it: they neither raise the
        // estimate to the probe's rate nor end the cluster.
        const double through = c.valid ? std::min(1.0, c.arrivedShare) * p.bps : 0.95 * before;
        s.rc.OnTransportFeedback({p.atMs + p.durationMs + 40, double(p.bps), through, 100.0 * c.lost / c.packets, 0, 30});
        EXPECT_LT(s.rc.EstimateBps(), 1.05 * before) << c.name << ": the window's figures raised it";
        EXPECT_EQ(s.rc.Probe().id, p.id) << c.name << ": the window's figures ended it";
        ProbeReading r;
        r.atMs = p.atMs + p.durationMs + 60;
        r.valid = c.valid;
        r.packets = c.packets;
        r.lost = c.lost;
        r.sentBps = c.leftShare * p.bps;
        r.receivedBps = c.arrivedShare * p.bps;
        s.rc.OnProbeReading(r);
        s.ms = r.atMs;
        EXPECT_EQ(s.rc.Probe().id, 0) << c.name << ": still under way";
        if (c.estimateShare < 0)
            EXPECT_NEAR(s.rc.EstimateBps(), 1.25 * giveWayBefore, 0.02 * giveWayBefore) << c.name;
        else if (c.estimateShare > 0)
            EXPECT_NEAR(s.rc.EstimateBps(), c.estimateShare * p.bps, 0.02 * p.bps) << c.name;
        else
            EXPECT_LT(s.rc.EstimateBps(), 1.05 * before) << c.name;
        switch (c.giveWay) {
        case GiveWay::Forgotten:
            EXPECT_EQ(s.rc.CapacityBps(), 0) << c.name << ": the give-way rate outlived a wider link";
            break;
        case GiveWay::Kept:
            EXPECT_EQ(s.rc.CapacityBps(), giveWayBefore) << c.name;
            break;
        case GiveWay::Arrived:
            EXPECT_NEAR(s.rc.CapacityBps(), c.arrivedShare * p.bps, 1000) << c.name;
            break;
        }
        s.expectNextCluster(p.atMs + p.durationMs, c.nextAfterMs, c.name);
    }
    // No reading at all (the feedback stopped telling of packets): the
    // cluster ends in its time, as one that found no room.
    {
        GaveWayAt600k s;
        s.rc.PacketFeedback();
        s.quiet(s.ms + 6000, 0.95 * s.rc.EstimateBps());
        const int before = s.rc.EstimateBps();
        const ProbeCluster p = s.rc.ProbeDue(s.ms);
        ASSERT_NE(p.id, 0);
        s.quiet(s.ms + 1500, 0.95 * before);
        EXPECT_EQ(s.rc.Probe().id, 0);
        EXPECT_LT(s.rc.EstimateBps(), 1.05 * before);
    }
}

TEST(RateController, RecoversAfterTheCapIsLifted)
{
    RateController rc;
    SimLink link{600000};
    Feed feed;
    for (int i = 0; i < 100; ++i)
        feed.step(rc, link);
    const int capped = rc.TargetBps();
    EXPECT_LT(capped, 600000);
    link.capacityBps = 5000000;
    for (int i = 0; i < 200; ++i)
        feed.step(rc, link);
    EXPECT_GT(rc.TargetBps(), 1500000);
    EXPECT_EQ(rc.Step(), (VideoStep{1280, 720, 25}));
}

TEST(RateController, StepsDownInThePreferencesOrderAndBackUp)
{
    struct Case {
        QosPreference preference;
        std::vector<VideoStep> steps; // from the source down
    } cases[] = {
        {QosPreference::Clarity,
         {{1280, 720, 25}, {1280, 720, 12}, {640, 360, 25}, {640, 360, 12}, {320, 180, 25}, {320, 180, 12}}},
        {QosPreference::Smooth, {{1280, 720, 25}, {640, 360, 25}, {320, 180, 25}, {320, 180, 12}}},
    };
    for (const auto& c : cases) {
        RateControllerConfig config;
        config.minBps = 20000; // low enough for the last step
        RateController rc(config);
        rc.SetPreference(c.preference);
        ASSERT_EQ(rc.Steps(), c.steps);
        // Squeeze the link: each step taken is the next in the list, and
        // each is taken only when the target is below what the current needs.
        SimLink link{2000000};
        Feed feed;
        std::vector<VideoStep> seen{rc.Step()};
        for (double cap : {700000.0, 350000.0, 150000.0, 80000.0, 50000.0}) {
            link.capacityBps = cap;
            for (int i = 0; i < 80; ++i) {
                const VideoStep before = rc.Step();
                feed.step(rc, link);
                if (rc.Step() != before) {
                    EXPECT_LT(rc.TargetBps(), RateController::NeededBps(before)) << int(c.preference);
                    seen.push_back(rc.Step());
                }
            }
        }
        for (size_t i = 1; i < seen.size(); ++i) {
            size_t a = 0, b = 0;
            for (size_t k = 0; k < c.steps.size(); ++k) {
                if (c.steps[k] == seen[i - 1])
                    a = k;
                if (c.steps[k] == seen[i])
                    b = k;
            }
            EXPECT_GT(b, a) << "stepped up while the link narrowed";
        }
        EXPECT_EQ(rc.Step(), c.steps.back()) << int(c.preference);
        // A wide link again: back to the top, one step at a time.
        link.capacityBps = 6000000;
        link.queueMs = 0;
        int ups = 0;
        for (int i = 0; i < 600 && rc.Step() != c.steps.front(); ++i) {
            const VideoStep before = rc.Step();
            feed.step(rc, link);
            if (rc.Step() != before)
                ups++;
        }
        EXPECT_EQ(rc.Step(), c.steps.front()) << int(c.preference);
        EXPECT_EQ(ups, int(c.steps.size()) - 1) << int(c.preference);
    }
}

TEST(RateController, ReceiverReportsAndJitterAlone)
{
    struct Case {
        const char* name;
        std::vector<ReceiverReport> reports; // at 1 s apart
        bool cut;                            // ends below the start
        bool grew;                           // ends above the start
    } cases[] = {
        {"clean reports let it grow", {{1000, 0, 40}, {2000, 0, 40}, {3000, 0, 40}, {4000, 0, 40}}, false, true},
        {"light loss holds", {{1000, 0.04, 40}, {2000, 0.05, 40}, {3000, 0.04, 40}}, false, false},
        {"heavy loss that lasts cuts", {{1000, 0.3, 40}, {2000, 0.3, 40}, {3000, 0.3, 40}, {4000, 0.3, 40}}, true, false},
    };
    for (const auto& c : cases) {
        RateController rc;
        const int start = rc.TargetBps();
        // A first feedback without delay growth, so the controller has a clock.
        TransportFeedback f;
        f.atMs = 0;
        f.packets = 30;
        rc.OnTransportFeedback(f);
        for (const auto& r : c.reports) {
            TransportFeedback t;
            t.atMs = r.atMs;
            t.packets = 30;
            t.lossPct = r.fractionLost * 100;
            rc.OnTransportFeedback(t);
            rc.OnReceiverReport(r);
        }
        EXPECT_EQ(rc.TargetBps() < start, c.cut) << c.name << ": " << rc.TargetBps();
        EXPECT_EQ(rc.TargetBps() > start, c.grew) << c.name << ": " << rc.TargetBps();
    }
    // Jitter that comes and goes without a growing queue is no overuse.
    RateController rc;
    int64_t ms = 0;
    for (int i = 0; i < 50; ++i) {
        TransportFeedback t;
        t.atMs = ms += 100;
        t.packets = 30;
        t.deltaOfDeltaMs = (i % 2 ? 3.0 : -3.0); // a window late, the next early again
        rc.OnTransportFeedback(t);
        EXPECT_NE(rc.DelayUsage(), RateController::Usage::Over) << i;
    }
}

// Link capacity series -> the steps taken, for each preference: down at
// once to the step the estimate fits, and up only after the estimate has
// held 15 % above the next step's need for 3 s, so a link that hovers just
// under what the camera's own format needs never flips back and forth.
TEST(RateController, CapacitySeriesGiveTheStepsWithHysteresis)
{
    struct Phase {
        double capacityBps;
        int seconds;
        VideoStep end;  // the step at its end
        int maxChanges; // step changes within it
    };
    struct Case {
        QosPreference preference;
        std::vector<Phase> phases;
    } cases[] = {
        {QosPreference::Clarity,
         {
             {3000000, 10, {1280, 720, 25}, 0},
             {1000000, 8, {1280, 720, 12}, 1},  // the rate first, the size kept
             {450000, 8, {640, 360, 25}, 1},    // 720p12 needs 442 kbps: now the size
             {1050000, 25, {1280, 720, 12}, 1}, // 720p25 needs 1.06 Mbps with the margin: never reached
             {3000000, 25, {1280, 720, 25}, 1},
         }},
        {QosPreference::Smooth,
         {
             {3000000, 10, {1280, 720, 25}, 0},
             {1000000, 8, {640, 360, 25}, 1}, // the size first, the rate kept
             {450000, 8, {640, 360, 25}, 0},
             {150000, 8, {320, 180, 25}, 1},
             {1050000, 25, {640, 360, 25}, 1},
             {3000000, 25, {1280, 720, 25}, 1},
         }},
    };
    for (const auto& c : cases) {
        RateControllerConfig config;
        config.minBps = 20000;
        RateController rc(config);
        rc.SetPreference(c.preference);
        SimLink link{c.phases.front().capacityBps};
        Feed feed;
        for (size_t i = 0; i < c.phases.size(); ++i) {
            const Phase& ph = c.phases[i];
            link.capacityBps = ph.capacityBps;
            int changes = 0;
            std::string seen;
            for (int t = 0; t < ph.seconds * 10; ++t) {
                const VideoStep before = rc.Step();
                feed.step(rc, link);
                if (rc.Step() != before) {
                    changes++;
                    seen += " " + std::to_string(rc.Step().width) + "@" + std::to_string(rc.Step().fps) + " at "
                        + std::to_string(rc.TargetBps());
                }
            }
            const std::string where = std::string(c.preference == QosPreference::Clarity ? "clarity" : "smooth")
                + ", phase " + std::to_string(i) + " (" + std::to_string(int(ph.capacityBps / 1000)) + " kbps):" + seen;
            EXPECT_EQ(rc.Step(), ph.end) << where << "; ends at " << rc.Step().width << "@" << rc.Step().fps;
            EXPECT_LE(changes, ph.maxChanges) << where;
        }
    }
}

} // namespace
