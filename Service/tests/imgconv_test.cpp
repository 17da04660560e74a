/*
 * Checks the picture converter on real image bytes: which JPEG streams are encoded again, what a
 * conversion leaves at its target, and what happens when its callback goes away. Helpers build
 * JPEGs in memory and patch their markers, and the tests write them to a temporary directory. A
 * conversion is started with a callback object, and its result is collected by running this
 * thread's task loop in Pump until enough results are there. The tests that start conversions end
 * with Exit.
 */
#include <Service/imgconv.h>

#include "image/imgconvimp.h"

#include <Common/threadpool.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Widens byte by byte, which is right for ASCII paths only.
std::wstring W(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Encodes a patterned picture in memory. The flag chooses between a baseline frame (marker 0xFFC0)
// and a progressive one (0xFFC2), which is the difference the marker scan looks at.
std::string Jpeg(bool progressive, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x + y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// An Exif (APP1) segment right after the start of image.
std::string WithExif(const std::string& jpeg)
{
    // The s suffix keeps the zero bytes: as a plain literal the string would end after "Exif".
    const std::string payload = "Exif\0\0MM\0*\0\0\0\x08\0\0"s;
    std::string segment = "\xFF\xE1";
    // A JPEG segment length is big-endian and counts its own two bytes. The payload has 16 bytes,
    // so 18 is written as 0x00 0x12.
    segment += static_cast<char>((payload.size() + 2) >> 8);
    segment += static_cast<char>((payload.size() + 2) & 0xFF);
    segment += payload;
    // The first two bytes are the start-of-image marker, which must stay in front of the new
    // segment.
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// The first frame marker replaced (0xFFC0 -> `frame`).
std::string WithFrame(std::string jpeg, unsigned char frame)
{
    const size_t at = jpeg.find("\xFF\xC0");
    EXPECT_NE(at, std::string::npos);
    jpeg[at + 1] = static_cast<char>(frame);
    return jpeg;
}

// Truncated and foreign input has to give a plain false, as do frame types other than baseline and
// progressive. The Exif case shows that the scan steps over other segments to reach the frame.
TEST(JpegMarkerScan, OnlyBaselineAndProgressiveFramesAreReencoded)
{
    km::test::TempDir dir;
    const std::string baseline = Jpeg(false, 8, 8);
    const struct {
        const char* what;
        std::string bytes;
        bool reencode;
    } cases[] = {
        {"baseline", baseline, true},
        {"Exif before a progressive frame", WithExif(Jpeg(true, 8, 8)), true},
        {"extended sequential (SOF1)", WithFrame(baseline, 0xC1), false},
        {"arithmetic (SOF9)", WithFrame(baseline, 0xC9), false},
        {"one byte", "\xFF", false},
        {"empty", "", false},
        {"end of image first", "\xFF\xD8\xFF\xD9", false},
        {"segment length cut off", "\xFF\xD8\xFF\xDB\x00", false},
        {"PNG", "\x89PNG\r\n\x1a\n", false},
    };
    for (const auto& c : cases) {
        km::test::writeFile(dir.file("f"), c.bytes);
        // The file is written anew and opened again for each case, so the scan starts at offset 0.
        // Closing the stream stays with the caller.
        std::FILE* f = std::fopen(dir.file("f").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(Aux::ImgConv::IsReencodableJpeg(f), c.reencode) << c.what;
        std::fclose(f);
    }
}

struct Result {
    int32_t code;
    std::wstring src, dst;
    int width, height;
};

class Collect final : public Aux::ImgConv::CImgConvCallback {
public:
    std::vector<Result> results;
    void OnImgConvResult(const int32_t& code, const wchar_t* src, const wchar_t* dst, int w, int h) override
    {
        // Result stores the paths as strings of its own, so they can be compared long after the
        // callback has returned.
        results.push_back({code, src, dst, w, h});
    }
};

// Runs this thread's task loop until `pred` holds.
template <typename Pred>
bool Pump(Pred pred)
{
    // The loop is run before the predicate is tested, so a result delivered in this round is seen
    // at once.
    return km::test::waitUntil([&] {
        int busy = 0;
        ThreadPoolV4::DispatchInternal(&busy);
        return pred();
    });
}

TEST(ImgConv, ReencodesOrCopiesAndKeepsAnExistingTarget)
{
    km::test::TempDir dir;
    const std::string progressive = WithExif(Jpeg(true, 40, 30));
    const std::string sof1 = WithFrame(Jpeg(false, 12, 10), 0xC1);
    QImage png(20, 16, QImage::Format_ARGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(QString::fromStdString(dir.file("p.png")), "png"));
    km::test::writeFile(dir.file("prog.jpg"), progressive);
    km::test::writeFile(dir.file("sof1.jpg"), sof1);
    km::test::writeFile(dir.file("tiny"), "x");
    // The target is filled beforehand with the 20 x 16 PNG, while the job that aims at it has a 40
    // x 30 JPEG as its source. The reported width therefore tells whether the old file was kept.
    km::test::writeFile(dir.file("kept.out"), km::test::readFile(dir.file("p.png")));

    Collect cb;
    struct Job {
        const char* src;
        const char* dst;
    } jobs[] = {{"prog.jpg", "prog.out"}, {"sof1.jpg", "sof1.out"}, {"p.png", "p.out"},
                {"tiny", "tiny.out"},     {"prog.jpg", "kept.out"}, {"missing", "missing.out"}};
    std::vector<uint64_t> ids;
    for (const auto& j : jobs) {
        uint64_t id = 0;
        // Start returns 0 for the missing source too. That failure arrives later through the
        // callback, so all six jobs give a result to wait for.
        ASSERT_EQ(Aux::ImgConv::Start(W(dir.file(j.src)).c_str(), W(dir.file(j.dst)).c_str(), &cb, &id), 0);
        ids.push_back(id);
    }
    // No test above starts a conversion, so the ids begin at 1 here.
    EXPECT_EQ(ids.front(), 1u);
    EXPECT_EQ(ids[1], 2u);
    ASSERT_TRUE(Pump([&] { return cb.results.size() == std::size(jobs); }));
    // Looks a result up by its target, because the order of completion is not relied on and
    // prog.jpg is the source of two jobs.
    auto result = [&](const char* dst) {
        for (const auto& r : cb.results)
            if (r.dst == W(dir.file(dst)))
                return r;
        ADD_FAILURE() << dst;
        return Result{};
    };
    const Result prog = result("prog.out");
    EXPECT_EQ(prog.code, 0);
    EXPECT_EQ(prog.width, 40);
    EXPECT_EQ(prog.height, 30);
    const std::string written = km::test::readFile(dir.file("prog.out"));
    EXPECT_NE(written, progressive) << "encoded again";
    // Still a JPEG after encoding, going by its start-of-image marker.
    EXPECT_EQ(written.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(km::test::readFile(dir.file("sof1.out")), sof1) << "copied byte for byte";
    const Result p = result("p.out");
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.width, 20);
    EXPECT_EQ(p.height, 16);
    EXPECT_EQ(km::test::readFile(dir.file("p.out")), km::test::readFile(dir.file("p.png")));
    // A single byte is no picture, yet the job counts as done: code 0 does not promise a readable
    // image.
    EXPECT_EQ(result("tiny.out").code, 0);
    const Result kept = result("kept.out");
    EXPECT_EQ(kept.code, 0);
    EXPECT_EQ(kept.width, 20) << "the existing target's own size";
    EXPECT_EQ(km::test::readFile(dir.file("kept.out")), km::test::readFile(dir.file("p.png")));
    // The code is a signed 32-bit value, so 0x80004005 has to be cast and compares as -2147467259.
    EXPECT_EQ(result("missing.out").code, static_cast<int32_t>(0x80004005u));

    // Stop gives 1 for an id that was never handed out as well as for a conversion that has
    // already reported.
    EXPECT_EQ(Aux::ImgConv::Stop(uint64_t{999}), 1);
    EXPECT_EQ(Aux::ImgConv::Stop(ids.front()), 1) << "already reported";
    Aux::ImgConv::Exit();
}

TEST(ImgConv, AStoppedConversionIsNeverReported)
{
    km::test::TempDir dir;
    km::test::writeFile(dir.file("a.jpg"), Jpeg(false, 64, 64));
    // Held on the heap so that the test can destroy the callback while its conversion is still
    // pending.
    auto cb = std::make_unique<Collect>();
    Collect* raw = cb.get();
    uint64_t id = 0;
    ASSERT_EQ(Aux::ImgConv::Start(W(dir.file("a.jpg")).c_str(), W(dir.file("a.out")).c_str(), raw, &id), 0);
    cb.reset(); // the destructor stops its conversions
    Collect other;
    uint64_t second = 0;
    // The second conversion gives the test something to wait for: while the loop runs for it, a
    // report for the stopped one would have its chance to arrive and would reach a destroyed
    // object.
    ASSERT_EQ(Aux::ImgConv::Start(W(dir.file("a.jpg")).c_str(), W(dir.file("b.out")).c_str(), &other, &second), 0);
    ASSERT_TRUE(Pump([&] { return other.results.size() == 1; }));
    EXPECT_EQ(other.results[0].code, 0);
    Aux::ImgConv::Exit();
}

} // namespace
