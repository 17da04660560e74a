// The pacer's decisions driven by tables of pictures and sound over time:
// what leaves never runs faster than the estimate, the sound goes ahead of
// the pictures, and a picture that would queue beyond the bound is dropped.

#include "KoRTCWebRtc/pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

using kortc::webrtc::FrameChain;
using kortc::webrtc::Pacer;
using kortc::webrtc::StreamPictures;

namespace {

constexpr size_t kPacket = 1200;

struct Link {
    int estimateBps;
    int paceBps; // the rate controller's pace (may run above the estimate)
};

// An encoder making `bps` in pictures `fps` a second, a key frame of
// `keyBytes` first, temporal layers 0,1,0,1 when `layers`; the sound in
// packets of 100 bytes every 20 ms.
struct Source {
    int bps;
    int fps = 30;
    size_t keyBytes = 0;
    bool layers = false;
    bool sound = true;
};

struct Outcome {
    double mostBps = 0;        // the busiest half second of all that left
    int64_t mostWaitUs = 0;    // the longest a delta picture's packet waited
    int sent = 0, dropped = 0, droppedBase = 0, keyAsks = 0;
};

// Runs `seconds` of a source through the pacer: the pictures' packets wait
// in turn on one thread, as a track's streaming thread takes them, and the
// sound goes at once.
Outcome RunLink(const Link& link, const Source& src, double seconds)
{
    struct Waiting {
        int64_t atUs;
        size_t bytes;
        bool key;
    };
    constexpr int64_t kNever = INT64_MAX;
    constexpr int64_t kWindowUs = 500000;
    Pacer pacer;
    pacer.SetRates(link.paceBps, link.estimateBps);
    FrameChain chain;
    Outcome out;
    std::deque<Waiting> waiting;
    std::vector<std::pair<int64_t, size_t>> left; // when each packet left, its size
    const int64_t endUs = int64_t(seconds * 1e6);
    const int64_t frameUs = 1000000 / src.fps;
    int64_t nextFrame = 0, nextSound = src.sound ? 0 : kNever, threadFree = 0;
    int frame = 0;
    for (;;) {
        const int64_t send = waiting.empty() ? kNever : std::max(threadFree, waiting.front().atUs);
        const int64_t t = std::min({nextFrame, nextSound, send});
        if (t >= endUs)
            break;
        if (send == t) {
            const Waiting w = waiting.front();
            waiting.pop_front();
            const int64_t at = pacer.Slot(w.bytes, send);
            threadFree = at;
            if (!w.key)
                out.mostWaitUs = std::max(out.mostWaitUs, at - w.atUs);
            left.emplace_back(at, w.bytes);
        } else if (nextSound == t) {
            pacer.Ahead(100, t);
            left.emplace_back(t, 100);
            nextSound += 20000;
        } else {
            const bool key = frame == 0 && src.keyBytes > 0;
            const size_t bytes = key ? src.keyBytes : size_t(src.bps / 8 / src.fps);
            const int layer = src.layers ? frame % 2 : -1;
            ++frame;
            nextFrame += frameUs;
            const FrameChain::Verdict v = chain.Next(key, layer, pacer.Fits(bytes, layer > 0, t));
            if (v != FrameChain::Verdict::Send) {
                ++out.dropped;
                out.droppedBase += layer <= 0;
                out.keyAsks += v == FrameChain::Verdict::DropAskKeyFrame;
                continue;
            }
            ++out.sent;
            pacer.Queued(bytes, key);
            for (size_t done = 0; done < bytes; done += kPacket)
                waiting.push_back({t, std::min(kPacket, bytes - done), key});
        }
    }
    std::sort(left.begin(), left.end());
    size_t from = 0;
    double bits = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        bits += 8.0 * left[i].second;
        while (left[i].first - left[from].first >= kWindowUs) {
            bits -= 8.0 * left[from].second;
            ++from;
        }
        out.mostBps = std::max(out.mostBps, bits * 1e6 / double(kWindowUs));
    }
    return out;
}

struct Case {
    std::string name;
    Link link;
    Source src;
    double mostOverEstimate; // the busiest 200 ms against the estimate, at most
    int leastDropped, mostDropped;
    bool keyAsked;
};

TEST(Pacer, NeverAboveTheEstimateAndNoPictureQueuedBeyondTheBound)
{
    const std::vector<Case> cases = {
        // The encoder within the estimate: all goes, hardly waiting.
        {"1 Mbit/s, pictures at 800 kbit/s", {1000000, 2500000}, {800000}, 1.0, 0, 0, false},
        // A pace of 2.5 times the estimate is held to the estimate.
        {"a key frame of 60 kB at 1 Mbit/s", {1000000, 2500000}, {800000, 30, 60000}, 1.0, 0, 0, false},
        // The estimate fell and the encoder has not followed: pictures
        // dropped here, the queue kept short; without layers the chain
        // breaks and a key frame is asked for.
        {"encoder at 1.5 Mbit/s into 1 Mbit/s", {1000000, 1200000}, {1500000}, 1.0, 1, 1000, true},
        // With layers the upper layer's pictures go first, none of the base.
        {"layered encoder at 1.3 Mbit/s into 1 Mbit/s", {1000000, 1200000}, {1300000, 30, 0, true}, 1.0, 1, 90, false},
        {"300 kbit/s, pictures at 250 kbit/s", {300000, 750000}, {250000, 15}, 1.0, 0, 0, false},
        // A key frame of over a second at 300 kbit/s still goes, and what
        // follows it waits no longer than the bound past it.
        {"a key frame of 40 kB at 300 kbit/s", {300000, 750000}, {250000, 15, 40000}, 1.0, 0, 0, false},
        {"not paced yet", {0, 0}, {800000, 30, 0, false, false}, 1e9, 0, 0, false},
    };
    for (const Case& c : cases) {
        const Outcome o = RunLink(c.link, c.src, 6);
        if (c.link.estimateBps > 0) {
            // A picture's packet and a sound packet over the window's edge
            // are the most it may run over.
            EXPECT_LE(o.mostBps, c.mostOverEstimate * c.link.estimateBps + 8.0 * (kPacket + 100) / 0.5) << c.name;
            // The sound that goes ahead meanwhile lengthens the wait by its share.
            const double keyUs = double(c.src.keyBytes) * 8e6 / c.link.estimateBps;
            const double soundShare = c.src.sound ? 40000.0 / c.link.estimateBps : 0;
            // With layers the upper layer's pictures keep the queue short
            // (a base picture may go in on top of it); without, the base
            // pictures wait up to their own bound.
            const double mostUs = c.src.layers ? Pacer::kMostQueueUs + 40000 : Pacer::kMostBaseQueueUs + 20000;
            EXPECT_LE(o.mostWaitUs, (mostUs + keyUs) / (1 - soundShare)) << c.name;
        }
        EXPECT_GE(o.dropped, c.leastDropped) << c.name;
        EXPECT_LE(o.dropped, c.mostDropped) << c.name;
        EXPECT_EQ(o.keyAsks > 0, c.keyAsked) << c.name;
        if (c.src.layers) {
            EXPECT_EQ(o.droppedBase, 0) << c.name;
        }
        EXPECT_GT(o.sent, 0) << c.name;
    }
}

TEST(Pacer, TheSoundGoesAheadOfQueuedPictures)
{
    Pacer p;
    p.SetRates(2000000, 1000000);
    // A picture of 25 kB: 200 ms of the link.
    p.Queued(25000, false);
    int64_t last = 0;
    for (size_t done = 0; done < 12000; done += kPacket)
        last = p.Slot(kPacket, 0);
    // A sound packet now goes at once (nothing returned to wait on); the
    // pictures' next slot moves back by its time at the estimate.
    const int64_t before = p.QueueUs(0);
    p.Ahead(125, 0);
    EXPECT_EQ(p.QueueUs(0), before + 1000);
    EXPECT_EQ(p.Slot(kPacket, 0), last + int64_t(kPacket * 8e6 / 1e6) + 1000);
}

struct ChainStep {
    bool key;
    int layer;
    bool fits;
    FrameChain::Verdict verdict;
};

TEST(FrameChain, ADroppedPictureTakesWhatBuildsOnIt)
{
    using V = FrameChain::Verdict;
    const std::vector<std::pair<std::string, std::vector<ChainStep>>> cases = {
        {"no layers: dropped until the key frame, asked once",
         {{false, -1, true, V::Send}, {false, -1, false, V::DropAskKeyFrame}, {false, -1, true, V::Drop},
          {false, -1, true, V::Drop}, {true, -1, false, V::Send}, {false, -1, true, V::Send}}},
        {"an upper layer's drop ends at the next base picture",
         {{false, 1, false, V::Drop}, {false, 1, true, V::Drop}, {false, 0, true, V::Send}, {false, 1, true, V::Send}}},
        {"three layers: a middle drop takes the top one too",
         {{false, 1, false, V::Drop}, {false, 2, true, V::Drop}, {false, 0, true, V::Send}, {false, 2, true, V::Send},
          {false, 2, false, V::Drop}, {false, 1, true, V::Send}}},
        {"a base picture that does not fit breaks the chain",
         {{false, 0, false, V::DropAskKeyFrame}, {false, 1, true, V::Drop}, {false, 0, true, V::Drop}, {true, 0, true, V::Send}}},
        {"a key frame goes even when it does not fit", {{true, -1, false, V::Send}, {false, -1, true, V::Send}}},
    };
    for (const auto& [name, steps] : cases) {
        FrameChain chain;
        for (size_t i = 0; i < steps.size(); ++i)
            EXPECT_EQ(int(chain.Next(steps[i].key, steps[i].layer, steps[i].fits)), int(steps[i].verdict))
                << name << ", picture " << i;
    }
}

// Before the link is paced its packets take no slot: what went then is
// not waited for once it is.
TEST(Pacer, PicturesSentUnpacedLeaveNoQueue)
{
    Pacer p;
    for (int i = 0; i < 100; ++i)
        p.Queued(5000, i == 0);
    p.SetRates(1000000, 1000000);
    EXPECT_EQ(p.QueueUs(0), 0);
    EXPECT_TRUE(p.Fits(5000, false, 0));
    EXPECT_TRUE(p.Fits(5000, true, 0));
}

TEST(Pacer, AKeyFrameGoesAndThePicturesBehindItMayWaitItsTime)
{
    Pacer p;
    p.SetRates(1000000, 1000000);
    const auto send = [&p](size_t bytes, bool key, int64_t now) {
        p.Queued(bytes, key);
        for (size_t done = 0; done < bytes; done += 1000)
            p.Slot(1000, now);
    };
    // 50 kB: 400 ms of the link, more than any bound; it goes all the same.
    EXPECT_FALSE(p.Fits(50000, false, 0));
    send(50000, true, 0);
    EXPECT_EQ(p.QueueUs(0), 400000);
    // A base picture behind it may wait the key frame's time more; an
    // upper layer's picture may not.
    EXPECT_TRUE(p.Fits(4000, false, 0));
    EXPECT_TRUE(p.Fits(31000, false, 0));
    EXPECT_FALSE(p.Fits(32000, false, 0));
    EXPECT_FALSE(p.Fits(4000, true, 0));
    send(4000, false, 0);
    // Once a picture fits the short bound again, the ordinary bounds hold.
    EXPECT_EQ(p.QueueUs(400000), 32000);
    EXPECT_TRUE(p.Fits(30000, false, 400000)) << "still within the key frame's time";
    EXPECT_TRUE(p.Fits(8000, true, 400000));
    EXPECT_FALSE(p.Fits(9000, true, 400000));
    EXPECT_TRUE(p.Fits(27000, false, 400000));
    EXPECT_FALSE(p.Fits(30000, false, 400000)) << "the key frame's allowance is spent";
}

} // namespace

namespace {

// The camera's two streams after a size change each let a key frame go:
// the base pictures behind them may wait the time of both, not of the
// last alone (else each broke its chain and asked for yet another).
TEST(Pacer, TheKeyFramesAllowanceAddsUpOverTheKeyFramesQueued)
{
    Pacer p;
    p.SetRates(1000000, 1000000);
    // 25 kB and 12.5 kB: 200 ms and 100 ms of the link.
    p.Queued(25000, true);
    p.Queued(12500, true);
    EXPECT_EQ(p.QueueUs(0), 300000);
    // 300 ms queued: the base bound and both key frames' time.
    EXPECT_TRUE(p.Fits(31000, false, 0));  // 548 ms
    EXPECT_FALSE(p.Fits(32000, false, 0)); // 556 ms
}

TEST(Pacer, LatePicturesAndOversizedKeyFrames)
{
    struct Case {
        const char* name;
        int paceBps, estimateBps;
        int64_t waitedUs;
        size_t keyBytes;
        bool stale, tooLong;
    } cases[] = {
        {"not paced: nothing is late", 0, 0, 5000000, 200000, false, false},
        {"a picture within the bound", 1000000, 1000000, Pacer::kStaleUs, 20000, false, false},
        {"just past it", 1000000, 1000000, Pacer::kStaleUs + 1, 20000, true, false},
        // 20 kB: 160 ms at 1 Mbit/s, 533 ms at 300 kbit/s, 1.1 s at 140 kbit/s.
        {"a 720p key frame at 300 kbit/s", 750000, 300000, 0, 20000, false, true},
        {"the pace above the estimate is held to it", 2500000, 140000, 0, 20000, false, true},
        {"a 640x360 key frame at 300 kbit/s", 750000, 300000, 0, 5000, false, false},
    };
    for (const Case& c : cases) {
        Pacer p;
        p.SetRates(c.paceBps, c.estimateBps);
        EXPECT_EQ(p.Stale(c.waitedUs), c.stale) << c.name;
        EXPECT_EQ(p.KeyTooLong(c.keyBytes), c.tooLong) << c.name;
    }
}

TEST(Pacer, APictureDroppedAfterItWasLetGoLeavesTheQueue)
{
    Pacer p;
    p.SetRates(1000000, 1000000);
    p.Queued(12500, false);
    p.Queued(12500, false);
    EXPECT_EQ(p.QueueUs(0), 200000);
    p.Dropped(12500);
    EXPECT_EQ(p.QueueUs(0), 100000);
    p.Dropped(50000);
    EXPECT_EQ(p.QueueUs(0), 0);
}

// The sender leaves its next picture out before the encoders once the
// pictures waiting hold the link past the bound (at 1 Mbit/s 12,500 bytes
// take 100 ms); a sound packet ahead pushes the pictures back too.
TEST(Pacer, BackloggedOncePicturesWaitPastTheBound)
{
    struct Case {
        const char* name;
        int estimateBps;
        size_t queuedBytes, slotBytes, aheadBytes;
        int64_t nowUs; // when asked, the slot and the sound at 0
        bool backlogged;
    };
    const Case cases[] = {
        {"not paced yet", 0, 100000, 0, 0, 0, false},
        {"an empty queue", 1000000, 0, 0, 0, 0, false},
        {"just at the bound", 1000000, 12500, 0, 0, 0, false},
        {"just past it", 1000000, 12625, 0, 0, 0, true},
        {"packets in their slots count", 1000000, 0, 12625, 0, 0, true},
        {"and stop counting as they leave", 1000000, 0, 12625, 0, 2000, false},
        {"the sound ahead of them counts", 1000000, 6250, 0, 6375, 0, true},
        {"a narrow link backlogs sooner", 300000, 4000, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        Pacer p;
        p.SetRates(c.estimateBps, c.estimateBps);
        if (c.slotBytes) {
            p.Queued(c.slotBytes, false);
            p.Slot(c.slotBytes, 0);
        }
        if (c.aheadBytes)
            p.Ahead(c.aheadBytes, 0);
        if (c.queuedBytes)
            p.Queued(c.queuedBytes, false);
        EXPECT_EQ(p.Backlogged(c.nowUs), c.backlogged) << c.name;
    }
}

// One stream's pictures as they are let go (A) and as they leave (L).
struct StreamStep {
    char what;     // 'A' admitted, 'L' leaves, 'F' the far end asks for a key frame
    bool key;
    int layer;
    bool flag;     // A: fits; L: late
    FrameChain::Verdict verdict;
    bool keyWanted; // after the step
    int64_t atUs = 0;
    bool tooLong = false; // A: the pacer's word on a key frame's size
};

TEST(StreamPictures, PicturesLateAsTheyLeaveAndTheKeyFramesOnTheirWay)
{
    using V = FrameChain::Verdict;
    const std::vector<std::pair<std::string, std::vector<StreamStep>>> cases = {
        {"a key frame on its way answers requests until it left",
         {{'A', true, 0, false, V::Send, false}, {'A', false, 0, true, V::Send, false},
          {'L', true, 0, false, V::Send, true}, {'L', false, 0, false, V::Send, true}}},
        {"a late base picture takes what builds on it, up to a key frame",
         {{'A', false, 0, true, V::Send, true}, {'A', false, 1, true, V::Send, true}, {'A', false, 0, true, V::Send, true},
          {'L', false, 0, true, V::DropAskKeyFrame, true}, {'L', false, 1, false, V::Drop, true},
          {'L', false, 0, false, V::Drop, true}, {'A', true, 0, true, V::Send, false},
          {'L', true, 0, true, V::Send, true}}},
        {"a late upper picture costs itself alone",
         {{'L', false, 1, true, V::Drop, true}, {'L', false, 0, false, V::Send, true}}},
        {"a late picture with a key frame on its way asks for none",
         {{'A', true, 0, true, V::Send, false}, {'L', false, 0, true, V::Drop, false}}},
        {"a late key frame with a newer one on its way goes for it",
         {{'A', true, 0, true, V::Send, false}, {'A', false, 0, true, V::Send, false}, {'A', true, 0, true, V::Send, false},
          {'L', true, 0, true, V::Drop, false}, {'L', false, 0, false, V::Drop, false},
          {'L', true, 0, true, V::Send, true}, {'L', false, 0, false, V::Send, true}}},
        {"a late key frame alone still goes", {{'A', true, 0, true, V::Send, false}, {'L', true, 0, true, V::Send, true}}},
        // The last one dropped leaves what follows it without a base: the
        // one on its way before it does not mend that.
        {"an oversized key frame is made again once; the next goes whatever its size",
         {{'A', true, 0, false, V::DropAskKeyFrame, true, 0, true}, {'A', false, 0, true, V::Drop, true},
          {'A', true, 0, false, V::Send, false, 0, true}, {'A', true, 0, false, V::DropAskKeyFrame, true, 0, true}}},
        // After a stall the far end's key frame was let go behind a long
        // queue, and the base picture after it did not fit: the key frame
        // on its way is older than what was dropped, so it mends nothing.
        {"a base picture dropped as it is let go behind a key frame on its way wants another",
         {{'A', true, 0, true, V::Send, false}, {'A', false, 0, false, V::DropAskKeyFrame, true},
          {'A', false, 0, true, V::Drop, true}, {'L', true, 0, false, V::Send, true},
          {'A', true, 0, true, V::Send, false}, {'A', false, 0, true, V::Send, false}}},
        // After a stall: pictures let go, the far end asks, its key frame is
        // let go behind them. They are no use to it, and the key frame's
        // last packets came too late for it when it waited behind them.
        {"what waits ahead of the key frame the far end asked for is dropped",
         {{'A', false, 0, true, V::Send, true}, {'A', false, 0, true, V::Send, true}, {'F', false, 0, false, V::Send, true},
          {'A', true, 0, true, V::Send, false}, {'A', false, 0, true, V::Send, false},
          {'L', false, 0, false, V::Drop, false}, {'L', false, 0, false, V::Drop, false},
          {'L', true, 0, false, V::Send, true}, {'L', false, 0, false, V::Send, true}}},
        {"a key frame nobody asked for lets those ahead of it go",
         {{'A', false, 0, true, V::Send, true}, {'A', true, 0, true, V::Send, false},
          {'L', false, 0, false, V::Send, false}, {'L', true, 0, false, V::Send, true}}},
        {"asked with no key frame let go yet: what leaves still goes",
         {{'A', false, 0, true, V::Send, true}, {'F', false, 0, false, V::Send, true}, {'L', false, 0, false, V::Send, true}}},
        {"the key frame asked for that never left holds nothing back",
         {{'F', false, 0, false, V::Send, true}, {'A', true, 0, true, V::Send, false, 0},
          {'A', false, 0, true, V::Send, true, StreamPictures::kKeyGoneUs + 1},
          {'L', false, 0, false, V::Send, true, StreamPictures::kKeyGoneUs + 1}}},
        {"a key frame that never left answers requests no longer",
         {{'A', true, 0, true, V::Send, false, 0}, {'A', false, 0, true, V::Send, false, StreamPictures::kKeyGoneUs},
          {'A', false, 0, true, V::Send, true, StreamPictures::kKeyGoneUs + 1}}},
    };
    for (const auto& [name, steps] : cases) {
        StreamPictures s;
        for (size_t i = 0; i < steps.size(); ++i) {
            const StreamStep& st = steps[i];
            if (st.what == 'F') {
                s.FarEndLost();
            } else {
                const V v = st.what == 'A' ? s.Admit(st.key, st.layer, st.flag, st.atUs, st.tooLong)
                                           : s.Leave(st.key, st.layer, st.flag);
                EXPECT_EQ(int(v), int(st.verdict)) << name << ", step " << i;
            }
            EXPECT_EQ(s.KeyFrameWanted(st.atUs), st.keyWanted) << name << ", step " << i;
        }
    }
}

// After a stall the far end asks again for all it missed. A repair goes
// ahead of the pictures only while the far end can still use it and the
// pictures behind it still leave within the bound a base picture is let go
// into: all of a 300 ms stall's repairs ahead of them made the pictures
// queued meanwhile too late to leave, and their chain broke.
TEST(Pacer, RepairsGoAheadOnlyWhileTheyAreWorthIt)
{
    constexpr int64_t kHoldUs = 300000; // what the far end holds a packet for
    struct Case {
        const char* name;
        int estimateBps;
        size_t queuedBytes; // pictures let go, waiting for their slots
        int64_t ageUs;
        bool worth;
    } cases[] = {
        {"a fresh repair on a short queue", 1000000, 12500, 40000, true},
        {"one of a packet the far end still holds", 1000000, 12500, kHoldUs, true},
        {"one the far end has given up on", 1000000, 12500, kHoldUs + 1, false},
        {"one of a packet no longer known goes", 1000000, 12500, -1, true},
        // 250 ms of pictures: the repair would hold them past the base bound.
        {"a repair behind a full queue", 1000000, 31250, 40000, false},
        {"a repair that just fits the bound", 1000000, 31250 - 150, 40000, true},
        {"not paced: a fresh one goes", 0, 100000, 40000, true},
        {"not paced: an old one is still of no use", 0, 0, kHoldUs + 1, false},
    };
    for (const Case& c : cases) {
        Pacer p;
        p.SetRates(c.estimateBps, c.estimateBps);
        p.Queued(c.queuedBytes, false);
        EXPECT_EQ(p.RepairWorth(150, c.ageUs, kHoldUs, 0), c.worth) << c.name;
    }
}

// The sequence that broke the chain: pictures at 1.5 Mbit/s with 100 ms
// queued when a 300 ms stall ends, and the far end asks for the stall's
// packets (sent 300 to 0 ms ago) as fast as they come. The picture handed
// over after the repairs still leaves within the base bound: let go
// behind all of them it waited past kStaleUs since its capture.
TEST(Pacer, AStallsRepairsDoNotMakeThePicturesTooLate)
{
    constexpr int kBps = 1500000;
    constexpr int64_t kHoldUs = 300000;
    constexpr int64_t kStallUs = 300000;
    Pacer p;
    p.SetRates(kBps, kBps);
    const size_t queued = size_t(kBps / 8 / 10); // 100 ms of pictures
    p.Queued(queued, false);
    // The stall's packets, oldest first, asked for over the first 100 ms.
    const int packets = int(int64_t(kBps) / 8 * kStallUs / 1000000 / int64_t(kPacket));
    int went = 0;
    for (int i = 0; i < packets; ++i) {
        const int64_t now = int64_t(i) * 100000 / packets;
        const int64_t age = kStallUs + now - int64_t(i) * kStallUs / packets + 20000;
        if (p.RepairWorth(kPacket, age, kHoldUs, now)) {
            p.Ahead(kPacket, now);
            ++went;
        }
    }
    EXPECT_GT(went, 0) << "the youngest repairs still go";
    EXPECT_LT(went, packets) << "the far end no longer uses the oldest";
    // A picture handed over now waits no longer than a base picture may be
    // let go into (all of the repairs ahead: 100 ms + 294 ms of them).
    EXPECT_LE(p.QueueUs(100000), Pacer::kMostBaseQueueUs);
}

} // namespace
