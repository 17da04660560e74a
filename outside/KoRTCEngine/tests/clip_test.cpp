// The camera-like clip: the same picture for the same number, a scene that
// moves as a camera's does and costs a codec what a camera's does, and a
// number that survives coding and scaling.

#include "cameraclip.h"
#include "devicetable.h"
#include "engine.h"
#include "pattern.h"
#include "testsettings.h"
#include "pictures.h"
#include "videocodec.h"

#include <testsupport/temphome.h>

#include <gtest/gtest.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

namespace {

// Picture `frame` of the clip; with `ms` >= 0 its capture time stamped in too.
kortc::I420Picture Clip(uint32_t frame, int width, int height, int64_t ms = -1)
{
    std::vector<char> drawn;
    kortc::DrawCameraClip(frame, width, height, drawn);
    if (ms >= 0)
        kortc::StampCameraClipTime(uint32_t(ms), width, height, drawn);
    kortc::I420Picture p;
    p.width = width;
    p.height = height;
    p.data.assign(drawn.begin(), drawn.end());
    return p;
}

kortc::I420Picture Ramp(uint32_t frame, int width, int height)
{
    std::vector<char> drawn;
    kortc::DrawPattern("u2", 0, frame, width, height, drawn);
    kortc::I420Picture p;
    p.width = width;
    p.height = height;
    p.data.assign(drawn.begin(), drawn.end());
    return p;
}

// Mean absolute difference of luma neighbours, across and down.
double Detail(const kortc::I420Picture& p)
{
    double sum = 0;
    for (int y = 0; y + 1 < p.height; ++y)
        for (int x = 0; x + 1 < p.width; ++x) {
            const int c = p.Y()[y * p.width + x];
            sum += std::abs(c - p.Y()[y * p.width + x + 1]) + std::abs(c - p.Y()[(y + 1) * p.width + x]);
        }
    return sum / double((p.width - 1) * (p.height - 1));
}

double Deviation(const uint8_t* plane, size_t n)
{
    double mean = 0, square = 0;
    for (size_t i = 0; i < n; ++i)
        mean += plane[i];
    mean /= double(n);
    for (size_t i = 0; i < n; ++i)
        square += (plane[i] - mean) * (plane[i] - mean);
    return std::sqrt(square / double(n));
}

// Mean absolute luma difference of a window of `a` and the same window of
// `b` moved by (dx, dy), every second sample.
double WindowDifference(const kortc::I420Picture& a, const kortc::I420Picture& b, int x0, int y0, int w, int h, int dx,
                        int dy)
{
    double sum = 0;
    long n = 0;
    for (int y = y0; y < y0 + h; y += 2)
        for (int x = x0; x < x0 + w; x += 2) {
            sum += std::abs(int(a.Y()[y * a.width + x]) - int(b.Y()[(y + dy) * b.width + x + dx]));
            ++n;
        }
    return sum / double(n);
}

// Bytes libvpx makes of `count` pictures at one fixed quantiser.
size_t Vp8BytesAtFixedQuantiser(const std::vector<kortc::I420Picture>& pictures, int quantiser)
{
    vpx_codec_enc_cfg_t cfg{};
    if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK)
        return 0;
    cfg.g_w = unsigned(pictures.front().width);
    cfg.g_h = unsigned(pictures.front().height);
    cfg.g_timebase = vpx_rational{1, 30};
    cfg.g_threads = 1;
    cfg.g_lag_in_frames = 0;
    cfg.rc_end_usage = VPX_Q;
    cfg.rc_min_quantizer = unsigned(quantiser);
    cfg.rc_max_quantizer = unsigned(quantiser);
    cfg.rc_dropframe_thresh = 0;
    vpx_codec_ctx_t ctx{};
    if (vpx_codec_enc_init(&ctx, vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK)
        return 0;
    vpx_codec_control(&ctx, VP8E_SET_CQ_LEVEL, unsigned(quantiser));
    vpx_codec_control(&ctx, VP8E_SET_CPUUSED, -8);
    size_t bytes = 0;
    int64_t pts = 0;
    for (const kortc::I420Picture& p : pictures) {
        vpx_image_t image;
        vpx_img_wrap(&image, VPX_IMG_FMT_I420, unsigned(p.width), unsigned(p.height), 1, const_cast<uint8_t*>(p.data.data()));
        if (vpx_codec_encode(&ctx, &image, pts++, 1, 0, VPX_DL_REALTIME) != VPX_CODEC_OK) {
            bytes = 0;
            break;
        }
        vpx_codec_iter_t iter = nullptr;
        while (const vpx_codec_cx_pkt_t* pkt = vpx_codec_get_cx_data(&ctx, &iter))
            if (pkt->kind == VPX_CODEC_CX_FRAME_PKT)
                bytes += pkt->data.frame.sz;
    }
    vpx_codec_destroy(&ctx);
    return bytes;
}

TEST(CameraClip, SamePictureForSameNumberWhateverWasDrawnBetween)
{
    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{1280, 720}, Case{640, 360}, Case{320, 180}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const kortc::I420Picture first = Clip(137, c.width, c.height);
        ASSERT_TRUE(first.Valid());
        Clip(5, c.width / 2, c.height / 2);
        Clip(9000, c.width, c.height);
        EXPECT_TRUE(Clip(137, c.width, c.height).data == first.data);
        EXPECT_FALSE(Clip(138, c.width, c.height).data == first.data);
    }
}

TEST(CameraClip, PansWithThingsMovingOfTheirOwnAndColouredChroma)
{
    const int w = 640, h = 360;
    const kortc::I420Picture a = Clip(40, w, h), b = Clip(60, w, h);
    // The scene's shift between the two: the pan moved it by some pixels.
    const int x0 = 160, y0 = 120, ww = 320, wh = 120;
    int bestX = 0, bestY = 0;
    double best = std::numeric_limits<double>::max();
    for (int dy = -40; dy <= 40; dy += 2)
        for (int dx = -100; dx <= 100; dx += 2) {
            const double d = WindowDifference(a, b, x0, y0, ww, wh, dx, dy);
            if (d < best) {
                best = d;
                bestX = dx;
                bestY = dy;
            }
        }
    EXPECT_TRUE(bestX != 0 || bestY != 0) << "no pan";
    EXPECT_GT(WindowDifference(a, b, x0, y0, ww, wh, 0, 0), 4 * best) << "the pan is most of the change";
    // Across the whole picture, moved by the pan, some blocks still differ
    // much (the things moving of their own), most hardly (sensor noise).
    int moving = 0, still = 0;
    for (int y = 64; y + 32 <= h - 44; y += 32)
        for (int x = 104; x + 32 <= w - 104; x += 32) {
            const double d = WindowDifference(a, b, x, y, 32, 32, bestX, bestY);
            if (d > 15)
                ++moving;
            else if (d < 6)
                ++still;
        }
    EXPECT_GE(moving, 2);
    EXPECT_GT(still, moving);
    const size_t chroma = size_t(w / 2) * size_t(h / 2);
    EXPECT_GT(Deviation(a.U(), chroma), 6.0);
    EXPECT_GT(Deviation(a.V(), chroma), 6.0);
}

TEST(CameraClip, CostsTheCodecFarMoreThanTheRamp)
{
    const int w = 640, h = 360;
    std::vector<kortc::I420Picture> clip, ramp;
    for (uint32_t i = 0; i < 10; ++i) {
        clip.push_back(Clip(i, w, h));
        ramp.push_back(Ramp(i, w, h));
    }
    // The ramp's detail is its wraps from light to dark.
    EXPECT_GT(Detail(clip[3]), 3 * Detail(ramp[3]));
    const size_t clipBytes = Vp8BytesAtFixedQuantiser(clip, 20), rampBytes = Vp8BytesAtFixedQuantiser(ramp, 20);
    ASSERT_GT(rampBytes, 0u);
    EXPECT_GT(clipBytes, 5 * rampBytes) << clipBytes << " against " << rampBytes;
}

// Through the engine's encoder at the rate it gives the size, decoded, and
// scaled first where the small stream is: every picture is found again by
// its stamp, and matches the picture drawn again for that number; its
// capture time's stamp reads as drawn (across the 16 bits' wrap too), and
// the comparison leaves that stamp out as well.
TEST(CameraClip, NumberFoundAfterCodingAtTheEnginesRate)
{
    struct Case {
        int drawnWidth, drawnHeight, sentWidth, sentHeight;
        uint32_t first; // beyond the stamp's 16 bits too
        double least;   // PSNR at least, coded at the engine's rate
    };
    for (const Case& c : {Case{640, 360, 640, 360, 0, 26}, Case{1280, 720, 320, 180, 65530, 26}}) {
        SCOPED_TRACE(std::to_string(c.sentWidth) + "x" + std::to_string(c.sentHeight));
        kortc::VideoEncoder encoder;
        kortc::VideoDecoder decoder;
        ASSERT_TRUE(encoder.Open(c.sentWidth, c.sentHeight, 30, kortc::Engine::VideoKbps(c.sentWidth, c.sentHeight, 30)));
        ASSERT_TRUE(decoder.Open());
        int64_t last = c.first - 1;
        int found = 0;
        double psnr = 0;
        for (uint32_t n = c.first; n < c.first + 24; ++n) {
            const uint32_t ms = (65500 + 33 * (n - c.first)) & 0xffffu;
            kortc::I420Picture picture = Clip(n, c.drawnWidth, c.drawnHeight, ms), sent;
            if (c.sentWidth != c.drawnWidth)
                ASSERT_TRUE(kortc::ScaleI420(picture, c.sentWidth, c.sentHeight, sent));
            else
                sent = picture;
            std::vector<kortc::EncodedVideo> packets;
            ASSERT_TRUE(encoder.Encode(sent, packets));
            for (const kortc::EncodedVideo& packet : packets) {
                std::vector<kortc::I420Picture> decoded;
                ASSERT_TRUE(decoder.Decode(packet, decoded));
                for (const kortc::I420Picture& got : decoded) {
                    EXPECT_EQ(kortc::ReadCameraClipStamp(got.Y(), got.width, got.height, c.drawnWidth, c.drawnHeight),
                              int(n & 0xffff));
                    EXPECT_EQ(kortc::ReadCameraClipTime(got.Y(), got.width, got.height, c.drawnWidth, c.drawnHeight),
                              int(ms));
                    const kortc::test::Identified id = kortc::test::IdentifyClip(got, c.drawnWidth, c.drawnHeight, last);
                    EXPECT_EQ(id.frame, n);
                    EXPECT_LT(kortc::test::ClipPsnr(got, n + 3, c.drawnWidth, c.drawnHeight), id.psnr - 3)
                        << "another picture matches as well";
                    last = id.frame;
                    psnr += id.psnr;
                    ++found;
                }
            }
        }
        ASSERT_GT(found, 20);
        EXPECT_GT(psnr / found, c.least) << "mean over " << found;
    }
}

// A picture whose stamp is gone is still placed among those after the last.
TEST(CameraClip, UnreadableStampFoundAmongThePicturesAfterTheLast)
{
    kortc::I420Picture got = Clip(212, 640, 360);
    const kortc::ClipRect stamp = kortc::CameraClipStamp(640, 360);
    for (int y = stamp.y; y < stamp.y + stamp.height; ++y)
        std::memset(got.Y() + y * 640 + stamp.x, 128, size_t(stamp.width));
    EXPECT_EQ(kortc::ReadCameraClipStamp(got.Y(), 640, 360, 640, 360), -1);
    EXPECT_EQ(kortc::ReadCameraClipTime(got.Y(), 640, 360, 640, 360), -1);
    EXPECT_EQ(kortc::test::ClipPsnr(got, 212, 640, 360), 99.0) << "the stamp's corner is left out";
    EXPECT_EQ(kortc::test::IdentifyClip(got, 640, 360, 207).frame, 212u);
    EXPECT_EQ(kortc::test::IdentifyClip(got, 640, 360).psnr, 0.0) << "nothing to search among";
}

// The stamp holds 16 bits: the number in full is the one nearest the last
// found, on either side of a wrap (a picture can come late).
TEST(CameraClip, StampedNumberPlacedNearestTheLast)
{
    struct Case {
        uint32_t number;
        int64_t after;
    };
    for (const Case& c : {Case{5, -1}, Case{65536, 65534}, Case{65535, 65537}, Case{131075, 131070}, Case{70000, 69990}}) {
        const kortc::test::Identified id = kortc::test::IdentifyClip(Clip(c.number, 320, 180), 320, 180, c.after);
        EXPECT_EQ(id.frame, c.number) << "after " << c.after;
        EXPECT_EQ(id.psnr, 99.0);
    }
}

TEST(CameraClip, TableChoosesTheCamerasPicture)
{
    struct Case {
        const char* picture; // the entry's "picture", or none
        bool clip;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"ramp", false}, Case{"clip", true}, Case{"film", false}}) {
        const std::string entry = std::string(R"({"name":"Cam","id":"cam")") +
                                  (c.picture ? std::string(R"(,"picture":")") + c.picture + "\"" : std::string()) + "}";
        bool ok = false;
        const kortc::DeviceTable t = kortc::ParseDeviceTable(R"({"cameras":[)" + entry + "]}", &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(t.cameras.size(), 1u);
        EXPECT_EQ(t.cameras[0].clip, c.clip) << entry;
    }
}

// The engine's camera preview draws what the table's entry asks for.
class Pictures final : public IKoCloudRTCVideoRenderCallback {
public:
    explicit Pictures(bool clip) : m_clip(clip) {}
    void OnRenderVideoFrame(const char* userId, TagKoCloudRTCStreamType stream, KoCloudRTCVideoFrame* frame) override
    {
        std::vector<char> want;
        if (m_clip)
            kortc::DrawCameraClip(uint32_t(frame->timestamp), int(frame->width), int(frame->height), want);
        else
            kortc::DrawPattern(userId, stream, uint32_t(frame->timestamp), int(frame->width), int(frame->height), want);
        const bool same = frame->videoFormat == KoPixel_I420 && frame->length == want.size() &&
                          std::memcmp(frame->data, want.data(), want.size()) == 0;
        (same ? good : bad)++;
    }
    std::atomic<int> good{0}, bad{0};

private:
    bool m_clip;
};

TEST(CameraClip, PreviewDrawsThePictureTheTableNames)
{
    km::test::TempDir dir;
    const std::string table = dir.file("devices.json");
    for (const bool clip : {true, false}) {
        km::test::writeFile(table, std::string(R"({"cameras":[{"name":"Cam","id":"cam")") +
                                       (clip ? R"(,"picture":"clip"}]})" : "}]}"));
        setenv("KORTC_DEVICE_TABLE", table.c_str(), 1);
        kortc::Engine engine{kortc::test::TestSettings()};
        ASSERT_EQ(engine.Init("app", "1", 3, ""), 0);
        Pictures preview(clip);
        engine.SetLocalVideoRenderCallback(KoPixel_I420, &preview);
        ASSERT_TRUE(engine.StartLocalPreview(0));
        for (int i = 0; i < 2000 && preview.good + preview.bad < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engine.StopLocalPreview();
        engine.Shutdown();
        unsetenv("KORTC_DEVICE_TABLE");
        EXPECT_GE(preview.good.load(), 3) << (clip ? "clip" : "ramp");
        EXPECT_EQ(preview.bad.load(), 0) << (clip ? "clip" : "ramp");
    }
}

} // namespace
