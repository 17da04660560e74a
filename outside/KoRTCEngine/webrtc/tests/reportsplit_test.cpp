// What the receiver's reports become on their way to the SFU: one compound
// per stream reported on or asked for, each led by that stream's block.

#include "KoRTCWebRtc/reportsplit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using kortc::webrtc::LengthenRoundTrip;
using kortc::webrtc::ReportSplitter;
using Bytes = std::vector<uint8_t>;

namespace {

void Put32(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

uint32_t Get32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void Header(Bytes& b, uint8_t count, uint8_t type, size_t words)
{
    b.push_back(uint8_t(0x80 | count));
    b.push_back(type);
    b.push_back(uint8_t((words - 1) >> 8));
    b.push_back(uint8_t(words - 1));
}

constexpr uint32_t kSender = 0x11111111;

// A receiver report on `streams`, each block marked by its highest sequence (the ssrc's low byte).
Bytes Rr(const std::vector<uint32_t>& streams)
{
    Bytes b;
    Header(b, uint8_t(streams.size()), 201, 2 + 6 * streams.size());
    Put32(b, kSender);
    for (uint32_t s : streams) {
        Put32(b, s);
        Put32(b, 0x01000005); // fraction 1, 5 lost
        Put32(b, 1000 + (s & 0xff));
        Put32(b, 7);
        Put32(b, 0xabcd0000 | (s & 0xff));
        Put32(b, 99);
    }
    return b;
}

Bytes Sdes()
{
    Bytes b;
    Header(b, 1, 202, 3);
    Put32(b, kSender);
    b.insert(b.end(), {1, 2, 'a', 'b'});
    return b;
}

Bytes Nack(uint32_t media, uint16_t pid, uint16_t blp)
{
    Bytes b;
    Header(b, 1, 205, 4);
    Put32(b, kSender);
    Put32(b, media);
    Put32(b, uint32_t(pid) << 16 | blp);
    return b;
}

Bytes Pli(uint32_t media)
{
    Bytes b;
    Header(b, 1, 206, 3);
    Put32(b, kSender);
    Put32(b, media);
    return b;
}

// A full intra request (media source 0, the streams in its entries).
Bytes Fir(const std::vector<uint32_t>& streams, uint8_t seq)
{
    Bytes b;
    Header(b, 4, 206, 3 + 2 * streams.size());
    Put32(b, kSender);
    Put32(b, 0);
    for (uint32_t s : streams) {
        Put32(b, s);
        Put32(b, uint32_t(seq) << 24);
    }
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The packets of a compound as (type, the ssrc they are about), checking every length.
std::vector<std::pair<int, uint32_t>> Packets(const Bytes& c)
{
    std::vector<std::pair<int, uint32_t>> out;
    size_t at = 0;
    while (at + 4 <= c.size()) {
        EXPECT_EQ(c[at] >> 6, 2);
        const size_t length = (size_t(c[at + 2]) << 8 | c[at + 3]) * 4 + 4;
        EXPECT_LE(at + length, c.size());
        const int type = c[at + 1];
        const uint32_t about = type == 201 ? ((c[at] & 0x1f) ? Get32(c, at + 8) : 0) : type == 202 ? 0 : Get32(c, at + 8);
        out.emplace_back(type, about);
        at += length;
    }
    EXPECT_EQ(at, c.size()) << "bytes after the last packet";
    return out;
}

constexpr uint32_t kA = 0xa00000a1, kB = 0xb00000b2, kC = 0xc00000c3;

} // namespace

TEST(ReportSplit, ReportsOnOneStreamGoAsTheyAre)
{
    struct Case {
        const char* name;
        Bytes report;
    };
    const Case cases[] = {
        {"one block, its requests", Cat({Rr({kA}), Sdes(), Nack(kA, 10, 0), Pli(kA)})},
        {"one block, nothing asked", Cat({Rr({kA}), Sdes()})},
        {"no block, nothing asked", Cat({Rr({}), Sdes(), Pli(kB)})},
        {"not a report", Bytes{0x00, 0x01, 0x02}},
        {"a length past the end", [] {
             Bytes b = Cat({Rr({kA, kB}), Nack(kB, 1, 0)});
             b.resize(b.size() - 2);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        ReportSplitter splitter;
        EXPECT_TRUE(splitter.Split(c.report.data(), c.report.size(), 0).empty()) << c.name;
    }
}

TEST(ReportSplit, EachStreamGetsItsOwnBlockAndRequests)
{
    ReportSplitter splitter;
    const Bytes report = Cat({Rr({kA, kB, kC}), Sdes(), Nack(kB, 300, 0x0005), Pli(kA), Nack(kC, 40, 0), Nack(kB, 320, 0)});
    const auto parts = splitter.Split(report.data(), report.size(), 0);
    ASSERT_EQ(parts.size(), 3u);
    using P = std::vector<std::pair<int, uint32_t>>;
    // The first keeps the rest of the report in its order.
    EXPECT_EQ(Packets(parts[0]), (P{{201, kA}, {202, 0}, {206, kA}}));
    EXPECT_EQ(Packets(parts[1]), (P{{201, kB}, {205, kB}, {205, kB}}));
    EXPECT_EQ(Packets(parts[2]), (P{{201, kC}, {205, kC}}));
    for (const Bytes& p : parts) {
        EXPECT_EQ(p[0] & 0x1f, 1) << "one block each";
        EXPECT_EQ(Get32(p, 4), kSender);
    }
    // Blocks and requests are carried byte for byte.
    const uint32_t b = Get32(parts[1], 8);
    EXPECT_EQ(Get32(parts[1], 16), 1000u + (b & 0xff));
    EXPECT_EQ(Get32(parts[1], 24), 0xabcd0000u | (b & 0xff));
    EXPECT_EQ(Get32(parts[1], 32 + 12), uint32_t(300) << 16 | 0x0005);
    EXPECT_EQ(Get32(parts[1], 32 + 16 + 12), uint32_t(320) << 16);
}

TEST(ReportSplit, ARequestWithoutABlockTakesTheStreamsLastBlock)
{
    ReportSplitter splitter;
    const Bytes earlier = Cat({Rr({kA, kB}), Sdes()});
    ASSERT_EQ(splitter.Split(earlier.data(), earlier.size(), 0).size(), 2u);
    // Early feedback: a report without blocks that asks for two streams, one never reported on.
    const Bytes early = Cat({Rr({}), Sdes(), Nack(kB, 7, 0), Nack(kC, 9, 0)});
    const auto parts = splitter.Split(early.data(), early.size(), 0);
    ASSERT_EQ(parts.size(), 2u);
    using P = std::vector<std::pair<int, uint32_t>>;
    EXPECT_EQ(Packets(parts[0]), (P{{201, kB}, {202, 0}, {205, kB}}));
    EXPECT_EQ(Packets(parts[1]), (P{{201, kC}, {205, kC}}));
    EXPECT_EQ(Get32(parts[0], 16), 1000u + (kB & 0xff)) << "the block the last report gave";
    EXPECT_EQ(Get32(parts[1], 16), 0u) << "an empty block for a stream never reported on";
}

// The SFU learns a stream's round trip from the last sender report's time
// and the delay since, in the block it gets on that stream (and keeps the
// stream's packets for repair only from then on): a block that goes with
// requests carries the stream's last sender report as of now; the session's
// own figures in a block of this report stay.
TEST(ReportSplit, ABlockSentWithRequestsCarriesTheLastSenderReportAsOfNow)
{
    constexpr uint64_t kNtp = 0x1234567887654321ull;  // its middle: 0x56788765
    constexpr int64_t kAt = 5'000'000;                 // when that report came
    auto blockLsr = [](const Bytes& c) { return std::pair<uint32_t, uint32_t>{Get32(c, 24), Get32(c, 28)}; };
    struct Case {
        const char* name;
        bool reported;        // a sender report on the stream came
        bool earlierBlock;    // a regular report gave its block before
        Bytes report;         // what the session sends now, 250 ms after the sender report
        std::pair<uint32_t, uint32_t> lsrDlsr; // of the stream's block sent
    };
    Bytes ownNoLsr = Rr({kA, kB});
    for (int i = 8 + 24 + 16; i < 8 + 48; ++i)
        ownNoLsr[i] = 0; // the session heard no sender report on kB yet
    const Case cases[] = {
        {"a request, the stream never reported on", true, false, Cat({Rr({}), Sdes(), Nack(kB, 7, 0)}),
         {0x56788765u, 16384u}},
        {"a request, the stream's last block is older", true, true, Cat({Rr({}), Sdes(), Nack(kB, 7, 0)}),
         {0x56788765u, 16384u}},
        {"a request, no sender report came", false, false, Cat({Rr({}), Sdes(), Nack(kB, 7, 0)}), {0u, 0u}},
        {"the session's own block", true, false, Cat({Rr({kA, kB}), Sdes(), Nack(kB, 7, 0)}),
         {0xabcd0000u | (kB & 0xff), 99u}},
        {"the session's own block without a sender report's time", true, false, Cat({ownNoLsr, Sdes(), Nack(kB, 7, 0)}),
         {0x56788765u, 16384u}},
        {"a request for a stream this report has no block on", true, false, Cat({Rr({kA}), Sdes(), Nack(kB, 7, 0)}),
         {0x56788765u, 16384u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportSplitter splitter;
        if (c.earlierBlock) {
            const Bytes earlier = Cat({Rr({kA, kB}), Sdes()});
            ASSERT_EQ(splitter.Split(earlier.data(), earlier.size(), kAt - 900'000).size(), 2u);
        }
        if (c.reported)
            splitter.SenderReport(kB, kNtp, kAt);
        const auto parts = splitter.Split(c.report.data(), c.report.size(), kAt + 250'000);
        const Bytes* forB = nullptr;
        for (const Bytes& p : parts)
            if (Get32(p, 8) == kB)
                forB = &p;
        ASSERT_NE(forB, nullptr) << "no compound for the stream asked";
        EXPECT_EQ(blockLsr(*forB), c.lsrDlsr);
        EXPECT_EQ(Packets(*forB).back(), (std::pair<int, uint32_t>{205, kB}));
    }
    // A block reused later has its delay as of then.
    ReportSplitter splitter;
    splitter.SenderReport(kB, kNtp, kAt);
    const Bytes early = Cat({Rr({}), Nack(kB, 7, 0)});
    const auto later = splitter.Split(early.data(), early.size(), kAt + 1'000'000);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(blockLsr(later[0]), (std::pair<uint32_t, uint32_t>{0x56788765u, 65536u}));
}

// The SFU finds the stream a request is about by its media source, else by
// the compound's first block: a key-frame request reaches the sender only
// in its own stream's compound, and a full intra request (media source 0,
// as GStreamer's depayloader asks when it has no key frame yet) only
// rewritten as a picture loss indication on each stream it names.
TEST(ReportSplit, KeyFrameRequestsGoOnTheStreamTheyAsk)
{
    using P = std::vector<std::pair<int, uint32_t>>;
    struct Case {
        const char* name;
        Bytes report;
        std::vector<P> parts;
    };
    const Case cases[] = {
        {"a full request in early feedback", Cat({Rr({}), Sdes(), Fir({kB}, 3)}), {P{{201, 0}, {202, 0}, {206, kB}}}},
        {"a full request on two streams", Cat({Rr({}), Sdes(), Fir({kB, kC}, 3)}),
         {P{{201, kB}, {202, 0}, {206, kB}}, P{{201, kC}, {206, kC}}}},
        {"a full request beside the block of another stream", Cat({Rr({kA}), Sdes(), Fir({kB}, 1)}),
         {P{{201, kA}, {202, 0}}, P{{201, kB}, {206, kB}}}},
        {"a full request on the stream of the only block", Cat({Rr({kB}), Sdes(), Fir({kB}, 1)}),
         {P{{201, kB}, {202, 0}, {206, kB}}}},
        {"a picture loss on the second stream reported", Cat({Rr({kA, kB}), Sdes(), Pli(kB)}),
         {P{{201, kA}, {202, 0}}, P{{201, kB}, {206, kB}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportSplitter splitter;
        const auto parts = splitter.Split(c.report.data(), c.report.size(), 0);
        ASSERT_EQ(parts.size(), c.parts.size());
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(Packets(parts[i]), c.parts[i]) << "compound " << i;
            // Each request a picture loss indication (format 1), from this end, on its stream.
            const auto packets = Packets(parts[i]);
            size_t at = 0;
            for (const auto& [type, about] : packets) {
                if (type == 206) {
                    EXPECT_EQ(parts[i][at] & 0x1f, 1);
                    EXPECT_EQ((size_t(parts[i][at + 2]) << 8 | parts[i][at + 3]), 2u) << "three words";
                    EXPECT_EQ(Get32(parts[i], at + 4), kSender);
                }
                at += (size_t(parts[i][at + 2]) << 8 | parts[i][at + 3]) * 4 + 4;
            }
        }
    }
}

// The SFU reads a round trip under a millisecond as none and then keeps
// nothing for repair: every block that names a sender report says its delay
// since that report so much shorter (never below 0); nothing else changes.
TEST(ReportSplit, TheDelaySinceTheLastSenderReportIsToldShorter)
{
    auto withDelay = [](Bytes b, size_t block, uint32_t lsr, uint32_t dlsr) {
        const size_t at = 8 + block * 24;
        for (int s = 0; s < 4; ++s) {
            b[at + 16 + s] = uint8_t(lsr >> (24 - 8 * s));
            b[at + 20 + s] = uint8_t(dlsr >> (24 - 8 * s));
        }
        return b;
    };
    Bytes sr; // a sender report with one block: the sender's part is 20 bytes more
    Header(sr, 1, 200, 2 + 5 + 6);
    Put32(sr, kSender);
    for (int i = 0; i < 5; ++i)
        Put32(sr, 0x5e000000u + i);
    const Bytes block = Rr({kA});
    sr.insert(sr.end(), block.begin() + 8, block.end());
    Bytes srShorter = sr;
    for (int s = 0; s < 4; ++s)
        srShorter[28 + 20 + s] = uint8_t((99u - 50u) >> (24 - 8 * s));
    struct Case {
        const char* name;
        Bytes in, out;
    };
    const Bytes rr = Rr({kA, kB});
    const Bytes tail = Cat({Sdes(), Nack(kA, 10, 3), Pli(kB)});
    const Case cases[] = {
        {"each block of a receiver report", withDelay(withDelay(rr, 0, 7, 1000), 1, 8, 51),
         withDelay(withDelay(rr, 0, 7, 950), 1, 8, 1)},
        {"a delay shorter than the floor", withDelay(rr, 0, 7, 20), withDelay(withDelay(rr, 0, 7, 0), 1, 0xabcd0000u | (kB & 0xff), 49)},
        {"no sender report's time", withDelay(withDelay(rr, 0, 0, 500), 1, 0, 0), withDelay(withDelay(rr, 0, 0, 500), 1, 0, 0)},
        {"the blocks of a sender report", sr, srShorter},
        {"what follows the report", Cat({withDelay(Rr({kA}), 0, 7, 1000), tail}), Cat({withDelay(Rr({kA}), 0, 7, 950), tail})},
        {"a length past the end", [&] {
             Bytes b = withDelay(rr, 0, 7, 1000);
             b[3] += 1;
             return b;
         }(), [&] {
             Bytes b = withDelay(rr, 0, 7, 1000);
             b[3] += 1;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        Bytes got = c.in;
        LengthenRoundTrip(got.data(), got.size(), 50);
        EXPECT_EQ(got, c.out) << c.name;
    }
}
