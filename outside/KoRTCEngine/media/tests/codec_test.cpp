// The engine's codecs through the real libraries: VP8 pictures keep their
// content within 30 dB PSNR, key frames come on request, a decoder never
// shows a picture built on a missing reference, damaged input is an error
// and not a crash; Opus keeps speech-like sound and conceals lost frames.
#include "audiocodec.h"
#include "videocodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using kortc::EncodedVideo;
using kortc::I420Picture;

// A moving test picture with smooth areas, edges and a bright box.
I420Picture pattern(int w, int h, int t)
{
    I420Picture p;
    p.Allocate(w, h);
    p.captureUs = int64_t(t) * 66667;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 128 + 60 * std::sin(x / 23.0 + t / 4.0) * std::cos(y / 17.0 - t / 7.0);
            const int bx = (t * 9) % (w - 64), by = (t * 5) % (h - 48);
            if (x >= bx && x < bx + 64 && y >= by && y < by + 48)
                v = 235;
            p.Y()[size_t(y) * size_t(w) + size_t(x)] = uint8_t(v);
        }
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            p.U()[size_t(y) * size_t(w / 2) + size_t(x)] = uint8_t(96 + (x * 64) / (w / 2));
            p.V()[size_t(y) * size_t(w / 2) + size_t(x)] = uint8_t(160 - (y * 64) / (h / 2));
        }
    return p;
}

double psnr(const I420Picture& a, const I420Picture& b)
{
    if (a.width != b.width || a.height != b.height || a.data.size() != b.data.size())
        return 0;
    double se = 0;
    for (size_t i = 0; i < a.data.size(); ++i) {
        const double d = double(a.data[i]) - double(b.data[i]);
        se += d * d;
    }
    if (se == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (se / double(a.data.size())));
}

struct VideoPair {
    kortc::VideoEncoder enc;
    kortc::VideoDecoder dec;
    int t = 0;
    explicit VideoPair(int w = 640, int h = 360, int fps = 15, int kbps = 800)
    {
        std::string error;
        EXPECT_TRUE(enc.Open(w, h, fps, kbps, &error)) << error;
        EXPECT_TRUE(dec.Open(&error)) << error;
    }
    std::vector<EncodedVideo> encodeNext(I420Picture* source = nullptr)
    {
        const I420Picture p = pattern(enc.Width(), enc.Height(), t++);
        std::vector<EncodedVideo> out;
        std::string error;
        EXPECT_TRUE(enc.Encode(p, out, &error)) << error;
        if (source)
            *source = p;
        return out;
    }
};

TEST(VideoCodec, PicturesSurviveTheRoundTrip)
{
    VideoPair v;
    for (int i = 0; i < 45; ++i) {
        I420Picture source;
        const auto packets = v.encodeNext(&source);
        ASSERT_EQ(packets.size(), 1u) << "one packet per picture, without delay";
        EXPECT_EQ(packets[0].keyFrame, i == 0) << "only the first is a key frame, picture " << i;
        EXPECT_EQ(packets[0].captureUs, source.captureUs);
        std::vector<I420Picture> out;
        std::string error;
        ASSERT_TRUE(v.dec.Decode(packets[0], out, &error)) << error;
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].width, 640);
        EXPECT_EQ(out[0].height, 360);
        EXPECT_EQ(out[0].captureUs, source.captureUs);
        EXPECT_GE(psnr(out[0], source), 30.0) << "picture " << i;
        EXPECT_LT(psnr(out[0], pattern(640, 360, i + 1)), psnr(out[0], source)) << "it is this picture";
    }
}

TEST(VideoCodec, KeyFramesOnRequestAndNoPictureOnAMissingReference)
{
    VideoPair v;
    std::vector<I420Picture> out;
    ASSERT_TRUE(v.dec.Decode(v.encodeNext()[0], out));
    ASSERT_TRUE(v.dec.Decode(v.encodeNext()[0], out));
    ASSERT_EQ(out.size(), 2u);

    // A packet is lost: the receiver reports the gap; delta frames after it
    // give nothing until the key frame it asked for.
    v.encodeNext(); // lost
    v.dec.ReportLoss();
    out.clear();
    EncodedVideo delta = v.encodeNext()[0];
    EXPECT_FALSE(delta.keyFrame);
    EXPECT_TRUE(v.dec.Decode(delta, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(v.dec.WaitingForKeyFrame());

    v.enc.RequestKeyFrame();
    I420Picture source;
    const auto key = v.encodeNext(&source);
    ASSERT_EQ(key.size(), 1u);
    EXPECT_TRUE(key[0].keyFrame);
    ASSERT_TRUE(v.dec.Decode(key[0], out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_GE(psnr(out[0], source), 30.0);
    EXPECT_FALSE(v.dec.WaitingForKeyFrame());
    EXPECT_FALSE(v.encodeNext()[0].keyFrame) << "one key frame per request";
}

// Two temporal layers: every other picture is one nothing refers to, so a
// receiver that never got it decodes every later picture exactly as one that
// did; a base picture missed shows in what follows (the reason a receiver
// waits for a key frame then). A key frame starts the pattern again.
TEST(VideoCodec, APictureOfTheUpperLayerMissedLeavesTheRestAsTheyWere)
{
    kortc::VideoEncoder enc;
    enc.SetTemporalLayers(2);
    std::string error;
    ASSERT_TRUE(enc.Open(640, 360, 15, 800, &error)) << error;
    std::vector<EncodedVideo> stream;
    for (int t = 0; t < 40; ++t) {
        if (t == 30)
            enc.RequestKeyFrame();
        std::vector<EncodedVideo> out;
        ASSERT_TRUE(enc.Encode(pattern(640, 360, t), out, &error)) << error;
        ASSERT_EQ(out.size(), 1u);
        const bool key = t == 0 || t == 30;
        EXPECT_EQ(out[0].keyFrame, key) << "picture " << t;
        EXPECT_EQ(out[0].temporalLayer, key ? 0 : (t < 30 ? t : t - 30) % 2) << "picture " << t;
        stream.push_back(out[0]);
    }
    // Each picture as decoded, with the pictures at `missed` never given.
    auto decode = [&](std::vector<int> missed) {
        kortc::VideoDecoder dec;
        EXPECT_TRUE(dec.Open());
        std::vector<std::vector<uint8_t>> shown(stream.size());
        for (size_t i = 0; i < stream.size(); ++i) {
            if (std::find(missed.begin(), missed.end(), int(i)) != missed.end())
                continue;
            std::vector<I420Picture> out;
            EXPECT_TRUE(dec.Decode(stream[i], out));
            if (out.size() == 1)
                shown[i] = out[0].data;
        }
        return shown;
    };
    const auto whole = decode({});
    for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_FALSE(whole[i].empty()) << "picture " << i;

    const std::vector<int> upperMissed = {9, 21, 33};
    const auto without = decode(upperMissed);
    for (size_t i = 0; i < whole.size(); ++i)
        if (std::find(upperMissed.begin(), upperMissed.end(), int(i)) == upperMissed.end())
            EXPECT_EQ(without[i], whole[i]) << "picture " << i << " differs after an upper picture was missed";

    const auto baseMissed = decode({10});
    int differing = 0;
    for (size_t i = 11; i < 30; ++i)
        differing += baseMissed[i] != whole[i];
    EXPECT_GT(differing, 10) << "a missed base picture should spoil the pictures after it";
    for (size_t i = 30; i < whole.size(); ++i)
        EXPECT_EQ(baseMissed[i], whole[i]) << "the key frame starts afresh, picture " << i;
}

// A link that narrows: the encoder takes the new rate from the next picture
// on, with no key frame, and the pictures go on decoding from the old ones.
TEST(VideoCodec, TheBitrateChangesWithoutAKeyFrame)
{
    VideoPair v(640, 360, 25, 1200);
    std::vector<I420Picture> out;
    auto spend = [&](int pictures, int* keys) {
        size_t bytes = 0;
        for (int i = 0; i < pictures; ++i) {
            I420Picture source;
            const auto packets = v.encodeNext(&source);
            EXPECT_EQ(packets.size(), 1u);
            for (const EncodedVideo& e : packets) {
                bytes += e.bytes.size();
                *keys += e.keyFrame ? 1 : 0;
                out.clear();
                EXPECT_TRUE(v.dec.Decode(e, out));
                EXPECT_EQ(out.size(), 1u) << "every picture decodes";
                if (!out.empty()) {
                    EXPECT_GE(psnr(out[0], source), 24.0);
                }
            }
        }
        return double(bytes) * 8 / (pictures / 25.0) / 1000; // kbps
    };
    int keys = 0;
    spend(50, &keys); // the rate control settles
    const double high = spend(50, &keys);
    EXPECT_EQ(keys, 1) << "the first picture only";
    v.enc.SetBitrate(300);
    EXPECT_EQ(v.enc.BitrateKbps(), 300);
    keys = 0;
    spend(25, &keys); // a second to come down
    const double low = spend(50, &keys);
    EXPECT_EQ(keys, 0) << "no key frame for a new rate";
    std::printf("1200 kbps asked: %.0f sent; 300 asked: %.0f sent\n", high, low);
    EXPECT_GT(high, 800);
    EXPECT_LT(low, 450);
    EXPECT_GT(low, 150);
    // And up again.
    v.enc.SetBitrate(1200);
    spend(25, &keys);
    EXPECT_GT(spend(50, &keys), 800);
    EXPECT_EQ(keys, 0);
}

TEST(VideoCodec, DamagedInputIsAnErrorNotACrash)
{
    VideoPair v;
    std::vector<I420Picture> out;
    const EncodedVideo key = v.encodeNext()[0];
    std::mt19937 rng(7);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> noise(4000);
    for (auto& b : noise)
        b = uint8_t(rng());
    noise[0] &= 0xFE; // claims to be a key frame
    std::vector<uint8_t> cut(key.bytes.begin(), key.bytes.begin() + 12);
    std::vector<uint8_t> flipped = key.bytes;
    for (size_t i = 10; i < flipped.size(); i += 7)
        flipped[i] ^= 0x5A;
    for (const Case& c : {Case{"empty", {}}, Case{"noise", noise}, Case{"cut key frame", cut}}) {
        out.clear();
        std::string error;
        EncodedVideo p;
        p.bytes = c.bytes;
        EXPECT_FALSE(v.dec.Decode(p, out, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
    // Damaged inside: whatever the decoder makes of it, a good key frame
    // brings the picture back.
    EncodedVideo bad;
    bad.bytes = flipped;
    out.clear();
    v.dec.Decode(bad, out);
    out.clear();
    v.enc.RequestKeyFrame();
    I420Picture source;
    ASSERT_TRUE(v.dec.Decode(v.encodeNext(&source)[0], out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_GE(psnr(out[0], source), 30.0);
}

TEST(VideoCodec, SettingsAndSizesAreChecked)
{
    kortc::VideoEncoder enc;
    std::string error;
    EXPECT_FALSE(enc.Open(641, 360, 15, 800, &error));
    EXPECT_FALSE(enc.Open(640, 360, 0, 800, &error));
    EXPECT_FALSE(enc.Open(640, 360, 15, 0, &error));
    std::vector<EncodedVideo> out;
    EXPECT_FALSE(enc.Encode(pattern(640, 360, 0), out, &error)) << "not open";
    ASSERT_TRUE(enc.Open(320, 180, 15, 300, &error)) << error;
    EXPECT_FALSE(enc.Encode(pattern(640, 360, 0), out, &error)) << "wrong size";
    EXPECT_TRUE(out.empty());
    // Reopened at another size, it starts with a key frame again.
    ASSERT_TRUE(enc.Encode(pattern(320, 180, 0), out, &error)) << error;
    ASSERT_TRUE(enc.Encode(pattern(320, 180, 1), out, &error)) << error;
    ASSERT_TRUE(enc.Open(640, 360, 30, 1200, &error)) << error;
    ASSERT_TRUE(enc.Encode(pattern(640, 360, 0), out, &error)) << error;
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(out[0].keyFrame);
    EXPECT_FALSE(out[1].keyFrame);
    EXPECT_TRUE(out[2].keyFrame);
}

// Box-filtered half-size reference.
I420Picture halve(const I420Picture& in)
{
    I420Picture out;
    out.Allocate(in.width / 2, in.height / 2);
    auto plane = [](const uint8_t* src, int w, int h, uint8_t* dst) {
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x) {
                const int s = src[size_t(2 * y) * size_t(w) + size_t(2 * x)] + src[size_t(2 * y) * size_t(w) + size_t(2 * x + 1)] +
                              src[size_t(2 * y + 1) * size_t(w) + size_t(2 * x)] + src[size_t(2 * y + 1) * size_t(w) + size_t(2 * x + 1)];
                dst[size_t(y) * size_t(w / 2) + size_t(x)] = uint8_t((s + 2) / 4);
            }
    };
    plane(in.Y(), in.width, in.height, out.Y());
    plane(in.U(), in.width / 2, in.height / 2, out.U());
    plane(in.V(), in.width / 2, in.height / 2, out.V());
    return out;
}

TEST(VideoCodec, SmallStreamIsTheScaledPicture)
{
    const I420Picture big = pattern(640, 360, 3);
    I420Picture small;
    ASSERT_TRUE(kortc::ScaleI420(big, 320, 180, small));
    EXPECT_EQ(small.width, 320);
    EXPECT_EQ(small.height, 180);
    EXPECT_EQ(small.captureUs, big.captureUs);
    EXPECT_GE(psnr(small, halve(big)), 35.0);
    I420Picture unchanged;
    EXPECT_FALSE(kortc::ScaleI420(big, 321, 180, unchanged));
    EXPECT_FALSE(kortc::ScaleI420(I420Picture{}, 320, 180, unchanged));
    EXPECT_TRUE(unchanged.data.empty());

    // The scaled stream goes through its own encoder as well.
    kortc::VideoEncoder enc;
    kortc::VideoDecoder dec;
    ASSERT_TRUE(enc.Open(320, 180, 15, 250));
    ASSERT_TRUE(dec.Open());
    std::vector<EncodedVideo> packets;
    ASSERT_TRUE(enc.Encode(small, packets));
    std::vector<I420Picture> out;
    ASSERT_TRUE(dec.Decode(packets.at(0), out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_GE(psnr(out[0], small), 30.0);
}

// Voice-like test sound: a gliding fundamental with harmonics, in syllables.
std::vector<int16_t> voiced(int frames)
{
    std::vector<int16_t> s(size_t(frames) * kortc::kAudioFrame);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kortc::kAudioRate;
        const double f0 = 140 + 40 * std::sin(2 * M_PI * 1.3 * t);
        phase += 2 * M_PI * f0 / kortc::kAudioRate;
        const double env = 0.5 + 0.5 * std::sin(2 * M_PI * 3.0 * t);
        double v = 0;
        for (int k = 1; k <= 6; ++k)
            v += std::sin(k * phase) / k;
        s[i] = int16_t(6000 * env * v);
    }
    return s;
}

// Best normalised correlation of b against a over lags 0..maxLag samples.
double bestCorrelation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int maxLag)
{
    double best = 0;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i + size_t(lag) < b.size() && i < a.size(); ++i) {
            ab += double(a[i]) * b[i + size_t(lag)];
            aa += double(a[i]) * a[i];
            bb += double(b[i + size_t(lag)]) * b[i + size_t(lag)];
        }
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

double rms(const int16_t* s, size_t n)
{
    double e = 0;
    for (size_t i = 0; i < n; ++i)
        e += double(s[i]) * s[i];
    return std::sqrt(e / double(n));
}

TEST(AudioCodec, SoundSurvivesAndLostFramesAreConcealed)
{
    kortc::AudioEncoder enc;
    kortc::AudioDecoder dec;
    std::string error;
    ASSERT_TRUE(enc.Open(32000, &error)) << error;
    ASSERT_TRUE(dec.Open(&error)) << error;
    const int frames = 100; // 2 s
    const auto in = voiced(frames);
    std::vector<int16_t> out;
    std::vector<uint8_t> packet;
    std::vector<int16_t> pcm;
    int concealedAt = 60;
    double concealedRms = 0;
    for (int f = 0; f < frames; ++f) {
        ASSERT_TRUE(enc.Encode(in.data() + size_t(f) * kortc::kAudioFrame, packet, &error)) << error;
        EXPECT_GT(packet.size(), 10u);
        EXPECT_LT(packet.size(), 200u) << "about 32 kbit/s";
        if (f == concealedAt) {
            ASSERT_TRUE(dec.Conceal(pcm));
            concealedRms = rms(pcm.data(), pcm.size());
        } else {
            ASSERT_TRUE(dec.Decode(packet.data(), packet.size(), pcm, &error)) << error;
        }
        ASSERT_EQ(pcm.size(), size_t(kortc::kAudioFrame));
        out.insert(out.end(), pcm.begin(), pcm.end());
    }
    // Compared after the codec's start-up, over lags up to 20 ms.
    const std::vector<int16_t> a(in.begin() + 4800, in.begin() + 4800 * 5);
    const std::vector<int16_t> b(out.begin() + 4800, out.begin() + 4800 * 6);
    // Opus keeps how it sounds rather than every sample: 0.85 and up.
    EXPECT_GE(bestCorrelation(a, b, 960), 0.85);
    // Against another stretch of the same sound it does not match.
    const std::vector<int16_t> other(in.begin() + 4800 * 8, in.begin() + 4800 * 12);
    EXPECT_LT(bestCorrelation(other, b, 960), 0.5);
    // The concealed frame continues the sound instead of a gap.
    const double around = rms(in.data() + size_t(concealedAt) * kortc::kAudioFrame, kortc::kAudioFrame);
    EXPECT_GT(concealedRms, 0.1 * around);
}

// A lost frame rebuilt from the next packet's in-band FEC is far closer to
// what was sent than the codec's concealment of it; a packet without FEC
// (the first of a stream) still gives a concealed frame.
TEST(AudioCodec, ALostFrameComesBackFromTheNextPacketsFec)
{
    kortc::AudioEncoder enc;
    std::string error;
    ASSERT_TRUE(enc.Open(32000, &error)) << error;
    const int frames = 80;
    const auto in = voiced(frames);
    std::vector<std::vector<uint8_t>> packets(frames);
    for (int f = 0; f < frames; ++f)
        ASSERT_TRUE(enc.Encode(in.data() + size_t(f) * kortc::kAudioFrame, packets[size_t(f)], &error)) << error;
    // The clean decode is the reference: the codec's own loss is not the point.
    auto decodeWith = [&](int lost, bool recover) {
        kortc::AudioDecoder dec;
        EXPECT_TRUE(dec.Open());
        std::vector<int16_t> pcm, out;
        for (int f = 0; f < frames; ++f) {
            if (f == lost) {
                if (recover)
                    EXPECT_TRUE(dec.Recover(packets[size_t(f + 1)].data(), packets[size_t(f + 1)].size(), pcm));
                else
                    EXPECT_TRUE(dec.Conceal(pcm));
            } else {
                EXPECT_TRUE(dec.Decode(packets[size_t(f)].data(), packets[size_t(f)].size(), pcm));
            }
            out.insert(out.end(), pcm.begin(), pcm.end());
        }
        return out;
    };
    const std::vector<int16_t> clean = decodeWith(-1, false);
    auto errorDb = [&](const std::vector<int16_t>& got, int frame) {
        double signal = 0, noise = 0;
        for (size_t i = size_t(frame) * kortc::kAudioFrame; i < size_t(frame + 1) * kortc::kAudioFrame; ++i) {
            signal += double(clean[i]) * clean[i];
            noise += (double(got[i]) - clean[i]) * (double(got[i]) - clean[i]);
        }
        return 10 * std::log10(signal / std::max(noise, 1.0));
    };
    for (int lost : {30, 51, 66}) {
        SCOPED_TRACE(lost);
        const double fec = errorDb(decodeWith(lost, true), lost), concealed = errorDb(decodeWith(lost, false), lost);
        std::printf("frame %d: FEC %.1f dB, concealed %.1f dB from the clean decode\n", lost, fec, concealed);
        EXPECT_GT(fec, concealed + 6.0);
    }
    kortc::AudioDecoder fresh;
    ASSERT_TRUE(fresh.Open());
    std::vector<int16_t> pcm;
    EXPECT_TRUE(fresh.Recover(nullptr, 0, pcm));
    EXPECT_EQ(pcm.size(), size_t(kortc::kAudioFrame));
}

TEST(AudioCodec, DamagedPacketsAreErrorsWithConcealedSound)
{
    kortc::AudioDecoder dec;
    std::vector<int16_t> pcm;
    std::string error;
    EXPECT_FALSE(dec.Decode(nullptr, 0, pcm, &error)) << "not open";
    ASSERT_TRUE(dec.Open());
    const uint8_t junk[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(dec.Decode(junk, sizeof junk, pcm, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(pcm.size(), size_t(kortc::kAudioFrame)) << "the frame's place is filled";
    EXPECT_FALSE(dec.Decode(junk, 0, pcm, &error));
    EXPECT_EQ(pcm.size(), size_t(kortc::kAudioFrame));
}

} // namespace
