// Sound through the receiver's FEC and concealment, against the same stream
// decoded without loss.

#include "KoRTCWebRtc/soundreceiver.h"
#include "audiocodec.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kortc::webrtc;

namespace {

// A voiced sound: harmonics of a gliding pitch under a syllable rhythm.
std::vector<std::vector<uint8_t>> EncodeSpeechLike(int frames)
{
    // The packets serve both tests, so the signal is computed from the sample index alone and
    // comes out the same on every call.
    kortc::AudioEncoder enc;
    EXPECT_TRUE(enc.Open(32000));
    std::vector<std::vector<uint8_t>> packets;
    std::vector<int16_t> pcm(kortc::kAudioFrame);
    double phase = 0;
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < kortc::kAudioFrame; ++i) {
            const double t = double(f * kortc::kAudioFrame + i) / kortc::kAudioRate;
            const double f0 = 140.0 + 30.0 * std::sin(2 * M_PI * 0.7 * t);
            // The phase is summed sample by sample and kept across frames. Taking sin of f0 times
            // t instead would bend the pitch wrongly as f0 glides, and restarting it per frame
            // would put a click at every frame edge.
            phase += 2 * M_PI * f0 / kortc::kAudioRate;
            double v = 0;
            for (int h = 1; h <= 12; ++h)
                v += std::sin(h * phase) / h * (h == 3 || h == 7 ? 2.0 : 1.0);
            const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 3.0 * t);
            // The harmonics sum to at most about 3.58 (1/h over 12 terms is 3.10, the doubled
            // third and seventh add 0.48) and the envelope stays within 0 and 1, so a sample stays
            // under 10800 and fits int16_t.
            pcm[size_t(i)] = int16_t(3000.0 * envelope * v);
        }
        std::vector<uint8_t> p;
        EXPECT_TRUE(enc.Encode(pcm.data(), p));
        packets.push_back(p);
    }
    return packets;
}

// Signal to noise in dB over `n` samples from `from`. Both vectors must reach from + n, as nothing
// is checked here. The 1 added to each sum keeps the result finite for identical or silent
// stretches; two silent ones give 0 dB.
double Snr(const std::vector<int16_t>& ref, const std::vector<int16_t>& got, size_t from, size_t n)
{
    double s = 0, e = 0;
    for (size_t i = from; i < from + n; ++i) {
        s += double(ref[i]) * ref[i];
        e += double(ref[i] - got[i]) * (ref[i] - got[i]);
    }
    return 10.0 * std::log10((s + 1) / (e + 1));
}

TEST(SoundReceiver, FecRebuildsALostFrameBetterThanConcealment)
{
    const auto packets = EncodeSpeechLike(150);
    auto run = [&](bool toldLost, std::vector<int16_t>& pcm, std::vector<size_t>* lostAt) {
        SoundReceiver rx;
        ASSERT_TRUE(rx.Open());
        int lost = 0;
        for (size_t i = 0; i < packets.size(); ++i) {
            // Drops packets 17, 24, 31 and so on to 143: single losses, each followed by a packet
            // that arrives, so every gap gets filled and the output can reach full length.
            if (i % 7 == 3 && i > 10) {
                lost++;
                // The missing frame's sound will begin where the output ends now, since the next
                // Take appends the fill before its own frame.
                if (lostAt)
                    lostAt->push_back(pcm.size());
                continue;
            }
            ReceivedFrame f;
            f.kind = StreamKind::Audio;
            f.data = packets[i];
            f.rtpTimestamp = uint32_t(i * 960);
            // Told: the link saw the gap in the sequence. Not told: only the
            // timestamps show a frame is missing.
            f.lostBefore = toldLost ? lost : 0;
            // The count belongs to the next packet alone; carried on, it would announce the same
            // loss again.
            lost = 0;
            rx.Take(f, pcm);
        }
        if (toldLost)
            EXPECT_GT(rx.RecoveredByFec(), 0u);
        else
            EXPECT_EQ(rx.RecoveredByFec(), 0u);
    };
    std::vector<int16_t> clean, fec, plc;
    {
        SoundReceiver rx;
        ASSERT_TRUE(rx.Open());
        for (size_t i = 0; i < packets.size(); ++i) {
            ReceivedFrame f;
            f.data = packets[i];
            f.rtpTimestamp = uint32_t(i * 960);
            rx.Take(f, clean);
        }
    }
    std::vector<size_t> lostAt;
    run(true, fec, &lostAt);
    run(false, plc, nullptr);
    // Snr indexes both outputs at the same offsets, so equal lengths must hold before it runs.
    // They also let the offsets noted in the first run serve the second.
    ASSERT_EQ(fec.size(), clean.size()) << "a frame was left out";
    ASSERT_EQ(plc.size(), clean.size());
    double fecSnr = 0, plcSnr = 0;
    for (size_t at : lostAt) {
        fecSnr += Snr(clean, fec, at, 960) / double(lostAt.size());
        plcSnr += Snr(clean, plc, at, 960) / double(lostAt.size());
    }
    std::printf("lost frames against the clean decode: FEC %.1f dB, concealment %.1f dB\n", fecSnr, plcSnr);
    // 3 dB is about half the noise power, so a mere tie between the two does not pass.
    EXPECT_GT(fecSnr, plcSnr + 3.0);
}

TEST(SoundReceiver, FillsPausesAndLossesWithWholeFrames)
{
    const auto packets = EncodeSpeechLike(4);
    struct Case {
        const char* name;
        uint32_t secondTs;   // the first packet at 0
        int lostBefore;
        size_t frames;       // out after both
    } cases[] = {
        {"in a row", 960, 0, 2},
        {"one lost", 1920, 1, 3},
        {"a DTX pause of 10 frames", 11 * 960, 0, 12},
        {"three lost, the timestamps agree", 4 * 960, 3, 5},
        {"a 5 s stall is filled for a second at most", 250 * 960, 0, 2 + SoundReceiver::kMaxFill},
        {"a timestamp gone backwards adds nothing", 0, 0, 2},
    };
    // Frames out are the two decoded ones and the gap between the timestamps: 11 * 960 leaves 10
    // frames between, so 12. With 250 * 960 the gap is 249 frames and the cap decides. Where
    // lostBefore and the timestamps tell of the same gap, it is filled once: 3 lost and 4 * 960
    // give 5, not 8.
    for (const auto& c : cases) {
        SoundReceiver rx;
        ASSERT_TRUE(rx.Open());
        std::vector<int16_t> pcm;
        ReceivedFrame a;
        a.data = packets[0];
        a.rtpTimestamp = 0;
        EXPECT_TRUE(rx.Take(a, pcm)) << c.name;
        ReceivedFrame b;
        b.data = packets[1];
        b.rtpTimestamp = c.secondTs;
        b.lostBefore = c.lostBefore;
        EXPECT_TRUE(rx.Take(b, pcm)) << c.name;
        EXPECT_EQ(pcm.size(), c.frames * 960) << c.name;
    }
}

} // namespace
