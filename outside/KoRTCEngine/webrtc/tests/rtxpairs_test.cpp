// The repair pairs read from a description's attributes.

#include "KoRTCWebRtc/rtxpairs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace kortc::webrtc;

namespace {

struct Case {
    std::string name;
    // One entry per media line, kept apart because an apt counts only if its own line maps that
    // type to rtx.
    std::vector<SdpMediaAttributes> medias;
    // The two maps run in opposite directions: payloads goes from the repair type to the type it
    // repairs (97 to 96), ssrcs from the stream to its repair stream (1111 to 2222).
    std::map<unsigned, unsigned> payloads, ssrcs;
};

TEST(RtxPairs, PayloadsAndStreamsOfEveryMediaLine)
{
    // The plain ssrc attribute is there to show that it adds no pair; only the FID group does.
    const SdpMediaAttributes camera = {{"rtpmap", "96 VP8/90000"}, {"rtpmap", "97 rtx/90000"}, {"fmtp", "97 apt=96"},
                                       {"ssrc-group", "FID 1111 2222"}, {"ssrc", "1111 cname:x"}};
    const SdpMediaAttributes share = {{"rtpmap", "100 VP8/90000"}, {"rtpmap", "101 RTX/90000"}, {"fmtp", "101 apt=100"},
                                      {"ssrc-group", "FID 3333 4444"}};
    // Malformed or unrelated attributes are expected to be skipped, leaving both maps empty.
    const std::vector<Case> cases = {
        {"one line", {camera}, {{97, 96}}, {{1111, 2222}}},
        {"the bundle's lines together (rtx in any case)", {camera, share}, {{97, 96}, {101, 100}}, {{1111, 2222}, {3333, 4444}}},
        // An apt on a payload type the line does not map to rtx is another codec's.
        {"apt of a non-rtx type", {{{"rtpmap", "96 VP8/90000"}, {"fmtp", "96 apt=95"}}}, {}, {}},
        // An rtx type mapped on another line counts only there.
        {"rtx mapped on another line", {{{"rtpmap", "97 rtx/90000"}}, {{"fmtp", "97 apt=96"}}}, {}, {}},
        {"a stream paired with itself", {{{"ssrc-group", "FID 5 5"}}}, {}, {}},
        {"other groups and garbage", {{{"ssrc-group", "SIM 1 2 3"}, {"ssrc-group", "FID x y"}, {"fmtp", "apt=96"}, {"rtpmap", ""}}}, {}, {}},
        {"sound without repairs", {{{"rtpmap", "111 opus/48000/2"}, {"fmtp", "111 minptime=10;useinbandfec=1"}}}, {}, {}},
        {"nothing", {}, {}, {}},
    };
    for (const Case& c : cases) {
        const RtxPairs p = ReadRtxPairs(c.medias);
        EXPECT_EQ(p.payloads, c.payloads) << c.name;
        EXPECT_EQ(p.ssrcs, c.ssrcs) << c.name;
        // Either map alone is enough to make the pairs count as not empty.
        EXPECT_EQ(p.Empty(), c.payloads.empty() && c.ssrcs.empty()) << c.name;
    }
}

TEST(RtxPairs, TheKeyChangesWithThePairs)
{
    RtxPairs a, b;
    // Same stream on both sides, so only the repair stream's number can tell the keys apart.
    a.ssrcs[1] = 2;
    b.ssrcs[1] = 3;
    EXPECT_NE(a.Key(), b.Key());
    b.ssrcs[1] = 2;
    EXPECT_EQ(a.Key(), b.Key());
    // The streams are equal by now, so this difference must come from the payload pairs.
    b.payloads[97] = 96;
    EXPECT_NE(a.Key(), b.Key());
}

} // namespace
