// Which packets the sender repairs of itself from the transport feedback,
// driven by tables of copies sent and feedback told.

#include "KoRTCWebRtc/feedbackrepair.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using kortc::webrtc::FeedbackRepairs;
using kortc::webrtc::FedBackPacket;

namespace {

constexpr uint32_t kVideo = 1111, kShare = 2222;
constexpr int64_t kMostAgeUs = 300000;

struct Step {
    enum What { Send, Arrived, Lost } what;
    int atMs;
    uint16_t wireSeq;
    uint32_t ssrc = kVideo;
    uint16_t seq = 0; // the media packet a sent copy is of
};

struct Case {
    std::string name;
    std::vector<Step> steps;
    std::vector<std::pair<uint32_t, uint16_t>> resent; // media packets asked again, in order
};

TEST(FeedbackRepairs, ResendsOnlyWhatNoCopyOfIsUnderWay)
{
    using S = Step;
    const std::vector<Case> cases = {
        {"lost, told: sent again", {{S::Send, 0, 10, kVideo, 500}, {S::Lost, 40, 10}}, {{kVideo, 500}}},
        {"arrived: nothing", {{S::Send, 0, 10, kVideo, 500}, {S::Arrived, 40, 10}}, {}},
        {"never told: nothing", {{S::Send, 0, 10, kVideo, 500}, {S::Lost, 40, 11}}, {}},
        // The forwarder's request was answered before the feedback came.
        {"a repair under way", {{S::Send, 0, 10, kVideo, 500}, {S::Send, 30, 14, kVideo, 500}, {S::Lost, 40, 10}}, {}},
        {"lost, then its repair arrived",
         {{S::Send, 0, 10, kVideo, 500}, {S::Send, 30, 14, kVideo, 500}, {S::Lost, 40, 10}, {S::Arrived, 80, 14}}, {}},
        // Its repair was lost too: once more.
        {"packet and repair lost",
         {{S::Send, 0, 10, kVideo, 500}, {S::Send, 30, 14, kVideo, 500}, {S::Lost, 40, 10}, {S::Lost, 80, 14}}, {{kVideo, 500}}},
        // Three copies lost: given up on.
        {"three copies lost",
         {{S::Send, 0, 10, kVideo, 500},
          {S::Lost, 40, 10},
          {S::Send, 45, 20, kVideo, 500},
          {S::Lost, 90, 20},
          {S::Send, 95, 30, kVideo, 500},
          {S::Lost, 140, 30}},
         {{kVideo, 500}, {kVideo, 500}}},
        // The same loss told in two reports asks once.
        {"told twice", {{S::Send, 0, 10, kVideo, 500}, {S::Lost, 40, 10}, {S::Lost, 80, 10}}, {{kVideo, 500}}},
        // A repair told lost while the packet itself is not told of yet.
        {"repair lost, packet untold", {{S::Send, 0, 10, kVideo, 500}, {S::Send, 30, 14, kVideo, 500}, {S::Lost, 80, 14}}, {}},
        {"too old for the far end", {{S::Send, 0, 10, kVideo, 500}, {S::Lost, 350, 10}}, {}},
        // Another stream's packet of the same number arrived: not this one.
        {"two streams, one number",
         {{S::Send, 0, 10, kShare, 500}, {S::Send, 1, 11, kVideo, 500}, {S::Arrived, 40, 11}, {S::Lost, 40, 10}},
         {{kShare, 500}}},
        {"a transport number come round again",
         {{S::Send, 0, 10, kVideo, 500}, {S::Arrived, 40, 10}, {S::Send, 50, 10, kVideo, 900}, {S::Lost, 90, 10}}, {{kVideo, 900}}},
        {"forgotten after two seconds", {{S::Send, 0, 10, kVideo, 500}, {S::Send, 2100, 11, kVideo, 501}, {S::Lost, 2101, 10}}, {}},
    };
    for (const Case& c : cases) {
        FeedbackRepairs r;
        std::vector<std::pair<uint32_t, uint16_t>> resent;
        for (const Step& s : c.steps) {
            const int64_t nowUs = 1000000 + int64_t(s.atMs) * 1000;
            if (s.what == Step::Send) {
                r.Sent(s.wireSeq, {s.ssrc, s.seq}, nowUs);
                continue;
            }
            FedBackPacket x;
            x.seq = s.wireSeq;
            x.sentUs = 1;
            x.arrivedUs = s.what == Step::Arrived ? 5 : -1;
            for (const auto& p : r.Told({x}, nowUs, kMostAgeUs))
                resent.emplace_back(p.ssrc, p.seq);
        }
        EXPECT_EQ(resent, c.resent) << c.name;
    }
}

// One report telling of many losses: each lost packet once, whatever else
// the report holds, and the memory stays bounded over a long call.
TEST(FeedbackRepairs, AReportOfManyLossesAndALongCall)
{
    FeedbackRepairs r;
    std::vector<FedBackPacket> told;
    for (uint16_t i = 0; i < 100; ++i) {
        r.Sent(i, {kVideo, uint16_t(1000 + i)}, 1000000 + i * 100);
        FedBackPacket x;
        x.seq = i;
        x.arrivedUs = i % 10 == 0 ? -1 : 5; // a tenth lost
        told.push_back(x);
    }
    const auto again = r.Told(told, 1020000, kMostAgeUs);
    ASSERT_EQ(again.size(), 10u);
    for (size_t k = 0; k < again.size(); ++k)
        EXPECT_EQ(again[k].seq, 1000 + 10 * k);
    // An hour at 300 packets a second: old packets are forgotten, not resent.
    int64_t t = 2000000;
    for (int i = 0; i < 60 * 300; ++i, t += 3333)
        r.Sent(uint16_t(200 + i), {kVideo, uint16_t(2000 + i)}, t);
    FedBackPacket old;
    old.seq = 200; // sent a minute ago
    EXPECT_TRUE(r.Told({old}, t, kMostAgeUs).empty());
}

} // namespace
