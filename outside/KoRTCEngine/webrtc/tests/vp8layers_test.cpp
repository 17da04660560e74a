// VP8's temporal layers on the road: what a packet's descriptor says, how a
// receiver tells a loss it can pass over from one that needs a key frame and
// which missing packets it gives up on, and GStreamer's payloader writing
// the layers the encoder gave.
#include "../src/videorepair.h"
#include "../src/vp8layers.h"
#include "../src/vp8meta.h"
#include "mediasource.h"
#include "videocodec.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using kortc::webrtc::ReadVp8Descriptor;
using kortc::webrtc::Vp8Descriptor;
using kortc::webrtc::Vp8GapWatch;
using kortc::webrtc::Vp8LayerChain;

TEST(Vp8Descriptor, FieldsAreReadAsAnnouncedAndShortPacketsRefused)
{
    // `size` counts the descriptor's bytes before the payload: the row with seven bytes and size 6
    // leaves one byte of payload. A -1 for `tid` or `tl0` means the packet did not tell it.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool valid, start;
        int tid, tl0;
        size_t size;
    } cases[] = {
        {"plain start", {0x10, 0x9d}, true, true, -1, -1, 1},
        {"7-bit picture id", {0x90, 0x80, 0x12, 0x9d}, true, true, -1, -1, 3},
        {"15-bit id, TL0PICIDX, TID 1", {0x90, 0xe0, 0x81, 0x23, 0x05, 0x60, 0x9d}, true, true, 1, 5, 6},
        {"not the first packet", {0x80, 0x60, 0x07, 0x00, 0x9d}, true, false, 0, 7, 4},
        {"start of partition 1", {0x91, 0x60, 0x07, 0x40, 0x9d}, true, false, 1, 7, 4},
        {"KEYIDX alone", {0x90, 0x10, 0x1f, 0x9d}, true, true, -1, -1, 3},
        {"TID 2 with Y", {0x90, 0x60, 0xff, 0xa0}, true, true, 2, 255, 4},
        {"cut in the picture id", {0x90, 0xe0}, false, true, -1, -1, 0},
        {"cut before TID", {0x90, 0x60, 0x03}, false, true, -1, 3, 0},
        {"extension bit, nothing after", {0x90}, false, true, -1, -1, 0},
        {"empty", {}, false, false, -1, -1, 0},
    };
    for (const Case& c : cases) {
        const Vp8Descriptor d = ReadVp8Descriptor(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(d.valid, c.valid) << c.what;
        // For a refused packet the other columns are not compared; its fields may be half filled,
        // and a caller has to look at `valid` first.
        if (!c.valid)
            continue;
        EXPECT_EQ(d.frameStart, c.start) << c.what;
        EXPECT_EQ(d.temporalLayer, c.tid) << c.what;
        EXPECT_EQ(d.tl0PicIdx, c.tl0) << c.what;
        EXPECT_EQ(d.size, c.size) << c.what;
    }
}

TEST(Vp8LayerChain, OnlyAMissedBaseFrameOrAnUnlayeredLossNeedsAKeyFrame)
{
    // `lost` says whether packets went missing since the frame before, and `tid` and `tl0` come
    // from the frame that arrived whole after them.
    struct Step {
        bool lost;
        int tid, tl0;
        bool referenceLost;
        const char* what;
    };
    // What matters is the step from the base index held to the one now named. Holding 12, a base
    // 14 after a loss means 13 is gone; 14 is then taken as held, so the upper frame on 14 passes
    // although a loss came before it. In the last run base 4 would follow 3, but the unlayered
    // frame between made the chain forget 3, so the loss counts.
    const std::vector<std::pair<const char*, std::vector<Step>>> runs = {
        {"layered",
         {{true, 0, 10, true, "a loss before any base frame is known"},
          {false, 1, 10, false, "whole"},
          {false, 0, 11, false, "whole"},
          {true, 0, 12, false, "the upper frame between went missing"},
          {true, 1, 12, false, "an upper frame after the base we hold"},
          {true, 0, 14, true, "base 13 went missing"},
          {true, 1, 14, false, "an upper frame on the new base"},
          {true, 1, 16, true, "it names a base never seen"},
          {false, 0, 17, false, "nothing lost: the decoder's own wait decides"}}},
        {"wrapping index", {{false, 0, 254, false, ""}, {false, 0, 255, false, ""}, {true, 0, 0, false, "255 to 0"}, {true, 0, 2, true, "base 1 missing"}}},
        {"unlayered", {{false, -1, -1, false, "whole"}, {true, -1, -1, true, "any loss"}, {true, 0, -1, true, "no index"}}},
        {"layers that stop",
         {{false, 0, 3, false, ""}, {false, -1, -1, false, "no more layers"}, {true, 0, 4, true, "the chain was left"}}},
    };
    for (const auto& run : runs) {
        // One chain for a whole run, since each answer depends on what the earlier steps left in
        // it; a new run starts with no base known.
        Vp8LayerChain chain;
        int i = 0;
        for (const Step& s : run.second)
            EXPECT_EQ(chain.ReferenceLost(s.lost, s.tid, s.tl0), s.referenceLost)
                << run.first << ", step " << i++ << ": " << s.what;
    }
}

TEST(Vp8GapWatch, GivesUpOnlyOnPacketsNoBasePictureNeedsOnceTheyAreLate)
{
    // One packet as the watch sees it. `marker` ends a picture and `start` begins one, which is
    // how a gap at a picture's edge can be laid to the picture before or after it.
    struct Arrival {
        uint16_t seq;
        uint32_t ts;
        bool marker, start;
        int tid, tl0;
        int atMs;
    };
    // A run feeds all its arrivals first and asks once, at `askMs`; `givenUp` lists sequence
    // number and timestamp in the order expected.
    struct Run {
        const char* what;
        std::vector<Arrival> arrivals;
        int askMs; // when GiveUp is asked
        std::vector<std::pair<uint16_t, uint32_t>> givenUp;
    };
    // Base pictures at timestamps 1000, 7000, 13000 (base index 5, 6, 7),
    // upper ones at 4000, 10000; three packets each unless told.
    const std::vector<Run> runs = {
        {"inside an upper picture, in time",
         {{10, 1000, false, true, 0, 5, 0}, {11, 1000, true, false, 0, 5, 1}, {12, 4000, false, true, 1, 5, 33},
          {14, 4000, true, false, 1, 5, 34}, {15, 7000, false, true, 0, 6, 66}},
         133, {}},
        {"inside an upper picture, late",
         {{10, 1000, false, true, 0, 5, 0}, {11, 1000, true, false, 0, 5, 1}, {12, 4000, false, true, 1, 5, 33},
          {14, 4000, true, false, 1, 5, 34}, {15, 7000, false, true, 0, 6, 66}},
         134, {{13, 4000}}},
        {"inside a base picture",
         {{10, 1000, false, true, 0, 5, 0}, {12, 1000, true, false, 0, 5, 1}, {13, 4000, false, true, 1, 5, 33}},
         500, {}},
        {"a whole upper picture",
         {{10, 1000, false, true, 0, 5, 0}, {11, 1000, true, false, 0, 5, 1}, {14, 7000, false, true, 0, 6, 66},
          {15, 7000, true, false, 0, 6, 67}},
         200, {{12, 7000}, {13, 7000}}},
        {"the end of an upper picture, a base one begun after",
         {{12, 4000, false, true, 1, 5, 33}, {13, 4000, false, false, 1, 5, 34}, {15, 7000, false, true, 0, 6, 66}},
         200, {{14, 4000}}},
        {"the start of a base picture",
         {{12, 4000, false, true, 1, 5, 33}, {13, 4000, true, false, 1, 5, 34}, {15, 7000, false, false, 0, 6, 66}},
         500, {}},
        {"the end of a base picture",
         {{10, 1000, false, true, 0, 5, 0}, {11, 1000, false, false, 0, 5, 1}, {13, 4000, false, true, 1, 5, 33}},
         500, {}},
        {"a whole base picture",
         {{12, 4000, false, true, 1, 5, 33}, {13, 4000, true, false, 1, 5, 34}, {16, 10000, false, true, 1, 6, 99}},
         500, {}},
        {"no layers told",
         {{10, 1000, false, true, -1, -1, 0}, {12, 1000, true, false, -1, -1, 1}, {13, 4000, false, true, -1, -1, 33}},
         500, {}},
        {"repaired before the wait was over",
         {{12, 4000, false, true, 1, 5, 33}, {14, 4000, true, false, 1, 5, 34}, {15, 7000, false, true, 0, 6, 66},
          {13, 4000, false, false, 1, 5, 120}},
         500, {}},
        {"numbers that wrap",
         {{65534, 4000, false, true, 1, 5, 0}, {0, 4000, false, false, 1, 5, 1}, {1, 4000, true, false, 1, 5, 2}},
         200, {{65535, 4000}}},
        {"a jump far ahead is a new start, not a loss",
         {{12, 4000, false, true, 1, 5, 0}, {900, 4000, true, false, 1, 5, 1}},
         500, {}},
    };
    for (const Run& run : runs) {
        // Sequence state and open gaps live in the watch, so each run needs its own.
        Vp8GapWatch watch;
        for (const Arrival& a : run.arrivals) {
            Vp8GapWatch::Packet p;
            p.seq = a.seq;
            p.timestamp = a.ts;
            p.marker = a.marker;
            // The descriptor is filled by hand, not read from bytes, so a fault in the parser
            // cannot show up as one of the watch.
            p.d.valid = true;
            p.d.frameStart = a.start;
            p.d.temporalLayer = a.tid;
            p.d.tl0PicIdx = a.tl0;
            watch.Arrived(p, int64_t(a.atMs) * 1000);
        }
        const int64_t at = int64_t(run.askMs) * 1000;
        std::vector<std::pair<uint16_t, uint32_t>> got;
        for (const auto& g : watch.GiveUp(at, kortc::webrtc::kUpperLayerWaitUs))
            got.emplace_back(g.seq, g.timestamp);
        EXPECT_EQ(got, run.givenUp) << run.what;
        if (!got.empty()) {
            EXPECT_TRUE(watch.GiveUp(at + 1000, kortc::webrtc::kUpperLayerWaitUs).empty()) << run.what << ": given up twice";
        }
    }
}

// The engine's encoder with two layers (320x180) through GStreamer's VP8
// payloader: `count` frames and their packets, each with its frame's number.
struct Payloaded {
    // Each packet holds one reference to its buffer, released in the destructor. Pass it by
    // reference: a copy would release the same buffers twice. The index in `frames` is the frame's
    // number, the same one that is paired with each packet.
    std::vector<kortc::EncodedVideo> frames;
    std::vector<std::pair<int, GstBuffer*>> packets;
    ~Payloaded()
    {
        for (auto& [frame, buf] : packets)
            gst_buffer_unref(buf);
    }
};

// Returns void and fills `out` because the ASSERT macros need a void function. Callers wrap it in
// ASSERT_NO_FATAL_FAILURE, or a test would go on with half the frames. The smaller `mtu` is, the
// more packets a frame is split into.
void EncodeAndPayload(int count, int mtu, Payloaded& out)
{
    gst_init(nullptr, nullptr);
    GError* err = nullptr;
    const std::string description = "appsrc name=in is-live=true format=time caps=video/x-vp8 ! "
                                    "rtpvp8pay name=pay picture-id-mode=15-bit mtu=" + std::to_string(mtu)
        + " ! appsink name=out sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), &err);
    ASSERT_NE(pipeline, nullptr) << (err ? err->message : "");
    // Lookup by name hands back a new reference for each element, which is why both are released
    // at the end along with the pipeline.
    GstElement* in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);

    kortc::VideoEncoder encoder;
    encoder.SetTemporalLayers(2);
    std::string error;
    ASSERT_TRUE(encoder.Open(320, 180, 25, 300, &error)) << error;
    for (int n = 0; n < count; ++n) {
        kortc::I420Picture picture;
        picture.Allocate(320, 180);
        kortc::webrtc::test::DrawPicture(picture, uint32_t(n));
        std::vector<kortc::EncodedVideo> encoded;
        ASSERT_TRUE(encoder.Encode(picture, encoded, &error)) << error;
        // Exactly one encoded frame per picture keeps position n in `out.frames` equal to picture
        // n; a skipped or delayed one would shift every later comparison.
        ASSERT_EQ(encoded.size(), 1u);
        out.frames.push_back(encoded[0]);
        // The bytes are copied into the buffer, so the frame kept in `out.frames` stays available
        // for decoding and comparing.
        GstBuffer* buf = gst_buffer_new_memdup(encoded[0].bytes.data(), encoded[0].bytes.size());
        GST_BUFFER_PTS(buf) = GstClockTime(n) * 40 * GST_MSECOND;
        // The layer must be marked before the push: the push takes over the buffer, which may not
        // be touched or released here afterwards.
        ASSERT_TRUE(kortc::webrtc::MarkTemporalLayer(buf, encoded[0].temporalLayer));
        ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(in), buf), GST_FLOW_OK);
        // Whatever the payloader made of it, before the next frame.
        for (;;) {
            // The frame's first packet may take up to 2 s. Once one is there, 50 ms without
            // another ends the wait, so a missing marker cannot hang the loop.
            const bool none = out.packets.empty() || out.packets.back().first < n;
            GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), none ? 2 * GST_SECOND : 50 * GST_MSECOND);
            if (!sample)
                break;
            // The sample owns the buffer, so a reference of our own is taken before the sample is
            // released. It passes to `out`.
            GstBuffer* b = gst_buffer_ref(gst_sample_get_buffer(sample));
            gst_sample_unref(sample);
            out.packets.emplace_back(n, b);
            GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
            ASSERT_TRUE(gst_rtp_buffer_map(b, GST_MAP_READ, &rtp));
            const bool marker = gst_rtp_buffer_get_marker(&rtp);
            gst_rtp_buffer_unmap(&rtp);
            // The marker is on a frame's last packet. Draining up to it before the next push is
            // what makes `n` the right number for every packet pulled.
            if (marker)
                break;
        }
        ASSERT_FALSE(out.packets.empty() || out.packets.back().first != n) << "frame " << n << " left no packet";
    }
    // GStreamer wants a pipeline in the NULL state before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(in);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
}

// Copies the payload out, since the mapped pointer is good only until the unmap. A buffer that
// cannot be mapped gives an empty vector, which the descriptor reader refuses as not valid.
std::vector<uint8_t> PayloadOf(GstBuffer* b)
{
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(b, GST_MAP_READ, &rtp))
        return {};
    const auto* p = static_cast<const uint8_t*>(gst_rtp_buffer_get_payload(&rtp));
    std::vector<uint8_t> bytes(p, p + gst_rtp_buffer_get_payload_len(&rtp));
    gst_rtp_buffer_unmap(&rtp);
    return bytes;
}

// The encoder's layers through the payloader: every frame's packets carry
// its layer, the base index counts base frames, upper frames are marked
// droppable; a receiver that loses an upper frame's packets decodes every
// later picture exactly as one that lost none, and the loss of a base
// frame's packets is told as needing a key frame.
TEST(Vp8Payloader, WritesTheEncodersLayersAndAReceiverPassesOverLostUpperFrames)
{
    // Kept for the whole test: `frames` refers into it and the buffers are released when it goes.
    Payloaded payloaded;
    ASSERT_NO_FATAL_FAILURE(EncodeAndPayload(40, 600, payloaded));
    const std::vector<kortc::EncodedVideo>& frames = payloaded.frames;
    struct Packet {
        int frame;
        std::vector<uint8_t> payload;
    };
    std::vector<Packet> packets;
    for (const auto& [frame, buf] : payloaded.packets)
        packets.push_back({frame, PayloadOf(buf)});

    // What the descriptors say, frame by frame.
    std::map<int, Vp8Descriptor> first;
    // Packets seen per frame. It is 0 for a frame's first packet, which is the one that must carry
    // the start flag, and after the loop it holds the frame's total, used below to pick what to
    // drop.
    std::map<int, int> count;
    int lastBase = -1;
    for (const Packet& p : packets) {
        const Vp8Descriptor d = ReadVp8Descriptor(p.payload.data(), p.payload.size());
        ASSERT_TRUE(d.valid);
        EXPECT_EQ(d.temporalLayer, frames[p.frame].temporalLayer) << "frame " << p.frame;
        EXPECT_EQ((p.payload[0] & 0x20) != 0, frames[p.frame].temporalLayer > 0) << "the N bit, frame " << p.frame;
        EXPECT_EQ(d.frameStart, count[p.frame]++ == 0) << "frame " << p.frame;
        if (d.frameStart)
            first[p.frame] = d;
    }
    // Frames alternate base, upper, base. The encoder's first base index is not assumed: frame 0
    // sets `lastBase`, and from there a base frame must be one higher, with 255 going to 0, while
    // an upper frame repeats the index of the base before it.
    for (int n = 0; n < int(frames.size()); ++n) {
        ASSERT_TRUE(first.count(n)) << "frame " << n;
        EXPECT_EQ(frames[n].temporalLayer, n == 0 ? 0 : n % 2 == 1 ? 1 : 0) << "frame " << n;
        if (lastBase >= 0)
            EXPECT_EQ(first[n].tl0PicIdx, first[n].temporalLayer == 0 ? (lastBase + 1) & 0xff : lastBase) << "frame " << n;
        if (first[n].temporalLayer == 0)
            lastBase = first[n].tl0PicIdx;
    }
    // Dropping one packet should mean losing part of a frame, so the size and mtu have to give
    // frames of several packets.
    EXPECT_GT(count[0], 1) << "the key frame should take more than one packet at this size";

    // A receiver that lost packets: of upper frame 7 (its last), base frame 20 (its first).
    const std::set<std::pair<int, int>> dropped = {{7, count[7] - 1}, {20, 0}};
    // Plays the stream to a fresh chain and decoder and returns the pictures and the chain's
    // answers by frame number. Nothing is reassembled: a frame missing any packet is skipped,
    // otherwise the encoder's own bytes are decoded. Frame 7 is an upper one and frame 20 a base
    // one, so both kinds of loss occur in one run.
    auto receive = [&](bool dropSome) {
        Vp8LayerChain chain;
        kortc::VideoDecoder decoder;
        EXPECT_TRUE(decoder.Open());
        std::map<int, std::vector<uint8_t>> shown;
        std::map<int, bool> told;
        bool lost = false;
        for (int n = 0; n < int(frames.size()); ++n) {
            bool whole = true;
            for (int i = 0; i < count[n]; ++i)
                whole = whole && !(dropSome && dropped.count({n, i}));
            if (!whole) {
                // The loss is remembered until the next whole frame, as a receiver learns of it
                // there.
                lost = true;
                continue;
            }
            // Asked for every whole frame, even with nothing lost, because the chain learns the
            // current base index from these calls.
            const bool referenceLost = chain.ReferenceLost(lost, first[n].temporalLayer, first[n].tl0PicIdx);
            told[n] = referenceLost;
            lost = false;
            // Told before the frame is decoded, so the decoder knows of the broken reference when
            // it gets the frame that relies on it.
            if (referenceLost)
                decoder.ReportLoss();
            std::vector<kortc::I420Picture> pictures;
            EXPECT_TRUE(decoder.Decode(frames[n], pictures)) << "frame " << n;
            // Decode may succeed and give no picture, as for frames after a reported loss; those
            // numbers are simply absent from `shown`.
            if (pictures.size() == 1)
                shown[n] = pictures[0].data;
        }
        return std::make_pair(shown, told);
    };
    // The run without loss is the yardstick, so it must show every frame before anything is
    // compared with it.
    const auto all = receive(false).first;
    ASSERT_EQ(all.size(), frames.size());
    const auto [shown, told] = receive(true);
    // Counting base indexes from frame 0, frame 8 names 4 while the chain holds 3 from frame 6:
    // one step, no base missing. Frame 21 names 10 while it holds 9 from frame 18, so base frame
    // 20 is known to be gone.
    EXPECT_FALSE(told.at(8)) << "only upper frame 7 was missing before frame 8";
    EXPECT_TRUE(told.at(21)) << "base frame 20 was missing before frame 21";
    // Pixels must be identical, not merely similar: had any later frame leaned on frame 7, the
    // error would show here. A frame not shown compares as an empty vector, so it fails instead of
    // throwing.
    for (int n = 0; n < 20; ++n)
        if (n != 7)
            EXPECT_EQ(shown.count(n) ? shown.at(n) : std::vector<uint8_t>{}, all.at(n)) << "frame " << n;
    // The stream has no second key frame and nobody asks for one, so after the lost base nothing
    // may be shown to the end.
    for (int n = 21; n < int(frames.size()); ++n)
        EXPECT_FALSE(shown.count(n)) << "frame " << n << " was shown without its base (no key frame came)";
}

// GStreamer's jitter buffer and VP8 depayloader with a packet of an upper
// frame missing: the buffer holds every later frame for as long as its
// latency allows; with the stand-in for the given-up packet it goes on at
// once, the upper frame is dropped whole, and the packet itself, still
// coming after, is too late to bring it back.
TEST(Vp8GapWatch, AStandInLetsTheJitterBufferGoOnWithoutTheUpperFrame)
{
    Payloaded payloaded;
    // An mtu of 200 splits even the small upper frames, which need three packets for a middle one
    // to exist.
    ASSERT_NO_FATAL_FAILURE(EncodeAndPayload(12, 200, payloaded));
    const auto& frames = payloaded.frames;
    const auto& packets = payloaded.packets;
    // An upper frame of three packets or more, its middle one missing.
    int upper = -1;
    size_t missing = 0;
    // Looks at frames 4 to 9 of the 12, so that there are frames before the gap to get the buffer
    // going and at least two after it to be held or let through.
    for (int n = 4; n < int(frames.size()) - 2 && upper < 0; ++n) {
        std::vector<size_t> of;
        for (size_t i = 0; i < packets.size(); ++i)
            if (packets[i].first == n)
                of.push_back(i);
        if (frames[n].temporalLayer == 1 && of.size() >= 3) {
            upper = n;
            // The middle packet: the frame's first and last ones still arrive, so the gap lies
            // inside the upper frame and touches no base frame.
            missing = of[1];
        }
    }
    ASSERT_GE(upper, 0) << "no upper frame of three packets at this size";

    // Feeds the frames before the upper one and takes them as they come
    // out (the buffer's start may wait for its latency); then every later
    // packet but the missing one (and its stand-in, if asked), taking what
    // comes out until `wanted` frames came and whatever more comes within
    // half a second; then the missing packet after all.
    auto run = [&](bool standIn, size_t wanted, std::vector<int>& out, bool& lateShown) {
        GError* err = nullptr;
        // Waits for a missing packet far longer than the test runs.
        GstElement* pipeline = gst_parse_launch(
            "appsrc name=in is-live=true do-timestamp=true format=time "
            "caps=application/x-rtp,media=video,clock-rate=90000,encoding-name=VP8,payload=96 ! "
            "rtpjitterbuffer latency=10000 faststart-min-packets=2 ! rtpvp8depay ! appsink name=out sync=false async=false",
            &err);
        ASSERT_NE(pipeline, nullptr) << (err ? err->message : "");
        GstElement* in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
        ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        // Each packet arrives now: the source stamps it.
        auto push = [&](GstBuffer* b) {
            // The copies still carry the payloader's times. Cleared, they are stamped by the
            // source on arrival (do-timestamp), which the jitter buffer reckons with.
            GST_BUFFER_PTS(b) = GST_BUFFER_DTS(b) = GST_CLOCK_TIME_NONE;
            ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(in), b), GST_FLOW_OK);
        };
        // Names a frame by comparing its bytes with what the encoder gave: -1 if none matches, -2
        // if the buffer cannot be mapped. A frame put together without its missing packet would
        // come out as -1 and spoil the expected list instead of passing for whole.
        auto frameOf = [&](GstSample* sample) {
            GstMapInfo map;
            GstBuffer* b = gst_sample_get_buffer(sample);
            int found = -2;
            if (gst_buffer_map(b, &map, GST_MAP_READ)) {
                found = -1;
                for (int n = 0; n < int(frames.size()) && found < 0; ++n)
                    if (frames[n].bytes.size() == map.size && std::equal(map.data, map.data + map.size, frames[n].bytes.data()))
                        found = n;
                gst_buffer_unmap(b, &map);
            }
            return found;
        };
        // Waits until `out` holds `until` frames in all, counting those already there. A timeout
        // ends it early, and the shorter list then fails the comparison in the test.
        auto take = [&](size_t until) {
            while (out.size() < until) {
                GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 30 * GST_SECOND);
                if (!sample)
                    break;
                out.push_back(frameOf(sample));
                gst_sample_unref(sample);
            }
        };
        size_t i = 0;
        // Copies are pushed because the source takes over what it is given, and the originals are
        // needed for the second run and for the late packet.
        for (; packets[i].first < upper; ++i)
            push(gst_buffer_copy(packets[i].second));
        // Frames 0 to upper - 1 are exactly `upper` in number. Once they are out, the buffer's
        // starting wait is over and any later hold comes from the gap.
        take(size_t(upper));
        for (; i < packets.size(); ++i)
            if (i != missing)
                push(gst_buffer_copy(packets[i].second));
        if (standIn) {
            GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
            ASSERT_TRUE(gst_rtp_buffer_map(packets[missing].second, GST_MAP_READ, &rtp));
            const uint16_t seq = gst_rtp_buffer_get_seq(&rtp);
            const uint32_t timestamp = gst_rtp_buffer_get_timestamp(&rtp);
            gst_rtp_buffer_unmap(&rtp);
            GstBuffer* stand = kortc::webrtc::GivenUpStandIn(seq, timestamp, packets.back().second);
            ASSERT_NE(stand, nullptr);
            push(stand);
        }
        take(wanted);
        // Half a second of silence ends the collecting. In the held run `wanted` is already met,
        // so this is where a frame slipping past the gap would be caught.
        while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 500 * GST_MSECOND)) {
            out.push_back(frameOf(sample));
            gst_sample_unref(sample);
        }
        push(gst_buffer_copy(packets[missing].second));
        // Where the buffer still waited for it, it lets its frame out.
        lateShown = false;
        while (!lateShown) {
            GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), standIn ? 300 * GST_MSECOND : 30 * GST_SECOND);
            if (!sample)
                break;
            lateShown = frameOf(sample) == upper;
            gst_sample_unref(sample);
        }
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(in);
        gst_object_unref(sink);
        gst_object_unref(pipeline);
    };

    std::vector<int> held, shown;
    bool lateShown = false;
    std::vector<int> before;
    for (int n = 0; n < upper; ++n)
        before.push_back(n);
    ASSERT_NO_FATAL_FAILURE(run(false, before.size(), held, lateShown));
    EXPECT_EQ(held, before) << "without the stand-in the buffer should hold what follows the gap";
    EXPECT_TRUE(lateShown) << "the missing packet, once it came, should have let the frame out";

    std::vector<int> expected;
    for (int n = 0; n < int(frames.size()); ++n)
        if (n != upper)
            expected.push_back(n);
    // For 12 frames 11 are expected. Equality of the lists checks the order too, and that neither
    // a broken upper frame (-1) nor a repeated one came out.
    ASSERT_NO_FATAL_FAILURE(run(true, expected.size(), shown, lateShown));
    EXPECT_EQ(shown, expected) << "upper frame " << upper << " given up: every other frame, whole and in order";
    EXPECT_FALSE(lateShown) << "the packet that came after its stand-in brought its frame back";
}

} // namespace
