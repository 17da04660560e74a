/*
 * Checks the drawing library by its visible results: pixels read back from render targets, numbers
 * reported by text layouts, pictures sent through files, and frames handed to windows. Drawing
 * happens in passes between BeginDraw and EndDraw, and the image is read after the pass has ended.
 * Tests that need fonts or widgets call App() first, which expects an application object to exist
 * already. Colours given to a render target are written 0xRRGGBBAA, unlike Qt's own pixel values,
 * so expectations go through qRgba or QColor.
 */
#include <platform/draw/drawwindow.h>
#include <platform/draw/imagefile.h>
#include <platform/draw/rendertarget.h>
#include <platform/draw/textlayout.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using namespace kmdraw;

namespace {

// The application of main, for the tests that need fonts and widgets.
void App()
{
    // A failed ASSERT leaves only this helper; it marks the test as failed but does not stop the
    // test that called it.
    ASSERT_NE(QApplication::instance(), nullptr);
}

TextFormat Arial(float size)
{
    // Only the size is set here; the family and everything else come from the defaults of
    // TextFormat.
    TextFormat f;
    f.size = size;
    return f;
}

} // namespace

TEST(RenderTarget, ColourBytesAreRedGreenBlueAlpha)
{
    // Four different bytes, so that any two swapped channels show up.
    const QColor c = ColorFromRgba(0x11223344u);
    EXPECT_EQ(c.red(), 0x11);
    EXPECT_EQ(c.green(), 0x22);
    EXPECT_EQ(c.blue(), 0x33);
    EXPECT_EQ(c.alpha(), 0x44);
}

TEST(RenderTarget, SizeLimitsAndPassState)
{
    RenderTarget t;
    // A refused size must not spoil the target: the same object is created successfully right
    // after.
    EXPECT_FALSE(t.Create(0, 10));
    EXPECT_FALSE(t.Create(RenderTarget::MaximumBitmapSize() + 1, 10));
    ASSERT_TRUE(t.Create(8, 6));
    EXPECT_EQ(t.PixelSize(), QSize(8, 6));
    EXPECT_EQ(t.Image().format(), QImage::Format_ARGB32_Premultiplied);
    // Ending a pass that was never begun fails. The second BeginDraw fails as well, yet leaves the
    // open pass intact, since the later EndDraw still succeeds.
    EXPECT_FALSE(t.EndDraw());
    ASSERT_TRUE(t.BeginDraw());
    EXPECT_FALSE(t.BeginDraw());
    t.Clear(0xFF0000FFu);
    EXPECT_TRUE(t.EndDraw());
    EXPECT_EQ(t.Image().pixel(3, 3), qRgba(255, 0, 0, 255));
}

TEST(RenderTarget, ClipLayerKeepsDrawingInside)
{
    RenderTarget t;
    ASSERT_TRUE(t.Create(40, 40));
    ASSERT_TRUE(t.BeginDraw());
    // The clip covers 10 to 30 both ways. The centre of pixel (10, 10) is about 4.95 from the
    // corner's centre (14, 14), beyond the radius of 4; the bound of 128 leaves room for
    // antialiasing.
    t.PushClip(RoundedRectPath(QRectF(10, 10, 20, 20), 4, 4));
    t.FillPath(RoundedRectPath(QRectF(0, 0, 40, 40), 0, 0), 0x00FF00FFu);
    t.PopClip();
    t.EndDraw();
    // Nothing cleared this target, so the zero alpha also relies on Create starting with
    // transparent pixels.
    EXPECT_EQ(qAlpha(t.Image().pixel(2, 2)), 0);
    EXPECT_EQ(t.Image().pixel(20, 20), qRgba(0, 255, 0, 255));
    // The rounded corner stays clear.
    EXPECT_LT(qAlpha(t.Image().pixel(10, 10)), 128);
}

TEST(RenderTarget, RegionalPassDrawsOnlyInsideItsRegionInDevicePixels)
{
    RenderTarget t;
    ASSERT_TRUE(t.Create(60, 40));
    t.SetDpi(192, 192); // drawing units are half a pixel: the region is not
    ASSERT_TRUE(t.BeginDraw());
    t.Clear(0x000000FFu);
    t.EndDraw();
    ASSERT_TRUE(t.BeginDraw());
    // In pixels: 10 to 19 both ways, and a second piece at x 40 to 44, y 20 to 24. If the region
    // were scaled like drawing units, both pieces would move.
    const QRegion region = QRegion(QRect(10, 10, 10, 10)) + QRegion(QRect(40, 20, 5, 5));
    t.ClipToRegion(region);
    t.FillRegion(region, 0xFFFFFF80u);
    // 15 × 10 units are 30 × 20 pixels: enough to cover the first piece of the region, but not the
    // second, which keeps the colour of FillRegion.
    t.FillPath(RoundedRectPath(QRectF(0, 0, 15, 10), 0, 0), 0x00FF00FFu);
    // A nested clip layer ends inside the region; popping it keeps the region.
    t.PushAxisAlignedClip(QRectF(0, 0, 30, 20));
    t.PopClip();
    // One unit of width is two pixels, so the line at y 7.5 covers pixel rows 14 and 15 across the
    // whole target.
    t.DrawLine(QPointF(0, 7.5), QPointF(30, 7.5), 0xFF0000FFu, 1, StrokeDash::Solid);
    t.EndDraw();
    const QImage& img = t.Image();
    // This pixel lies under the green fill, so only the region can have kept it black.
    EXPECT_EQ(img.pixel(5, 5), qRgba(0, 0, 0, 255)) << "outside the region nothing changes";
    EXPECT_EQ(img.pixel(30, 30), qRgba(0, 0, 0, 255));
    EXPECT_EQ(img.pixel(12, 12), qRgba(0, 255, 0, 255)) << "the fill reaches the region";
    EXPECT_EQ(img.pixel(15, 15), qRgba(255, 0, 0, 255)) << "the line at y 15 pixels";
    EXPECT_EQ(img.pixel(25, 15), qRgba(0, 0, 0, 255)) << "the line outside the region";
    // Blending half-transparent white over the opaque black would have given alpha 255; 0x80 shows
    // that the pixel was replaced.
    EXPECT_EQ(qAlpha(img.pixel(42, 22)), 0x80) << "filled without blending where nothing else is drawn";
}

TEST(RenderTarget, CompositeAndCopiesArePixelForPixel)
{
    RenderTarget back, pad;
    ASSERT_TRUE(back.Create(16, 16));
    ASSERT_TRUE(pad.Create(16, 16));
    // A scale of 100 / 96 would smear the pad's edges if Composite applied it to the image.
    back.SetDpi(100, 100);
    ASSERT_TRUE(back.BeginDraw());
    back.Clear(0x0000FFFFu);
    back.EndDraw();
    ASSERT_TRUE(pad.BeginDraw());
    pad.Clear(0);
    // Covers pixels 4 to 7, which makes (8, 8) the first pixel beyond the square.
    pad.FillPath(RoundedRectPath(QRectF(4, 4, 4, 4), 0, 0), 0xFF000080u);
    pad.EndDraw();
    ASSERT_TRUE(back.BeginDraw());
    back.Composite(pad.Image());
    back.EndDraw();
    // Half-transparent red over blue, not resampled at the odd DPI.
    const QRgb mixed = back.Image().pixel(5, 5);
    // Alpha 0x80 is 128 of 255: red gives 128, and blue keeps 255 × 127 / 255 = 127. The tolerance
    // allows for rounding.
    EXPECT_NEAR(qRed(mixed), 128, 1);
    EXPECT_NEAR(qBlue(mixed), 127, 1);
    EXPECT_EQ(back.Image().pixel(1, 1), qRgba(0, 0, 255, 255));
    EXPECT_EQ(back.Image().pixel(8, 8), qRgba(0, 0, 255, 255));

    ASSERT_TRUE(pad.BeginDraw());
    EXPECT_FALSE(pad.CopyFrom(back.Image(), QRect(0, 0, 8, 8))) << "not inside a pass";
    pad.EndDraw();
    // The copy takes pixels 0 to 5, so (5, 5) is its last corner. There the pad held
    // half-transparent red; finding the exact mixed value shows that the copy replaces and does
    // not blend.
    EXPECT_TRUE(pad.CopyFrom(back.Image(), QRect(0, 0, 6, 6)));
    EXPECT_EQ(pad.Image().pixel(5, 5), mixed);
    EXPECT_EQ(pad.Image().pixel(1, 1), qRgba(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(pad.Image().pixel(10, 10)), 0) << "outside the rectangle the pad keeps its pixels";
}

TEST(RenderTarget, HalvingAPartGivesThePixelsOfHalvingTheWhole)
{
    // Colour and alpha vary from pixel to pixel, so a block read from the wrong place changes the
    // result. Premultiplying keeps each colour within its alpha, as the format requires.
    QImage big(64, 48, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, qPremultiply(qRgba((x * 37) & 255, (y * 53) & 255, (x * y) & 255, 128 + (x & 127))));
    // The rectangles are in pixels of the halved image. They meet at the odd column 13, and the
    // last is cut from 40 × 40 to 19 × 14, so that together they tile 32 × 24 exactly.
    QImage whole(32, 24, big.format()), parts(32, 24, big.format());
    parts.fill(0);
    HalvePixels(big, whole, whole.rect());
    HalvePixels(big, parts, QRect(0, 0, 13, 24));
    HalvePixels(big, parts, QRect(13, 0, 19, 10));
    HalvePixels(big, parts, QRect(13, 10, 40, 40)); // past the edge: cut to it
    EXPECT_EQ(parts, whole);
    // Each byte is the rounded mean of its block's bytes, white and the
    // largest sums included.
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            big.setPixel(x, y, x < 2 && y < 2 ? 0xFFFFFFFFu : 0xFEFFFDFFu);
    HalvePixels(big, whole, whole.rect());
    const auto* in = reinterpret_cast<const uint8_t*>(big.constBits());
    const auto* out = reinterpret_cast<const uint8_t*>(whole.constBits());
    // Mismatches are counted and checked once, instead of reporting up to 3072 separate failures.
    int wrong = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            for (int k = 0; k < 4; ++k) {
                // Reads byte k of a source pixel through bytesPerLine, since rows may be padded.
                // Adding 2 before dividing by 4 rounds halves up: 1, 1, 2, 2 sum to 6 and give 2.
                auto at = [&](int bx, int by) { return int(in[by * big.bytesPerLine() + bx * 4 + k]); };
                const int mean = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                  at(2 * x + 1, 2 * y + 1) + 2) / 4;
                wrong += out[y * whole.bytesPerLine() + x * 4 + k] != mean;
            }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(whole.pixel(0, 0), 0xFFFFFFFFu);
}

TEST(TextLayout, LinesBreakOnlyAtLineFeeds)
{
    App();
    // A box 10 wide is far too narrow for "ab cd" at size 20, so any wrapping would add lines.
    TextLayout layout(L"ab cd\r\nxyz", Arial(20), 10, 100);
    const auto lines = layout.LineMetrics();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].length, 7u); // "ab cd\r\n"
    EXPECT_EQ(lines[0].newlineLength, 2u);
    // The carriage return and line feed count as trailing whitespace; the space inside "ab cd"
    // does not.
    EXPECT_EQ(lines[0].trailingWhitespaceLength, 2u);
    EXPECT_EQ(lines[1].length, 3u);
    EXPECT_EQ(layout.Metrics().lineCount, 2u);
}

TEST(TextLayout, UniformSpacingPlacesEveryLine)
{
    App();
    TextFormat f = Arial(20);
    f.uniformSpacing = true;
    f.lineSpacing = 30;
    f.baseline = 24;
    TextLayout layout(L"a\nb\nc", f, 200, 200);
    EXPECT_FLOAT_EQ(layout.Metrics().height, 90.0f);
    float x = 0, y = 0;
    // Position 4 is the c on the third line, whose top is 2 × 30 = 60.
    layout.HitTestTextPosition(4, false, x, y);
    EXPECT_FLOAT_EQ(y, 60.0f);
    for (const auto& line : layout.LineMetrics()) {
        EXPECT_FLOAT_EQ(line.height, 30.0f);
        EXPECT_FLOAT_EQ(line.baseline, 24.0f);
    }
}

TEST(TextLayout, HitTestsAgreeWithCaretPositions)
{
    App();
    // Zero width and height mean no box, so the text starts at the left edge and at the top.
    TextLayout layout(L"hello world", Arial(20), 0, 0);
    float x3 = 0, y = 0, x4 = 0;
    layout.HitTestTextPosition(3, false, x3, y);
    layout.HitTestTextPosition(4, false, x4, y);
    ASSERT_GT(x4, x3);
    bool trailing = false, inside = false;
    // A quarter of the way into the cluster is before its midpoint, so the leading edge is hit;
    // three quarters, below, is past it.
    HitTestInfo hit = layout.HitTestPoint(x3 + (x4 - x3) * 0.25f, 5, trailing, inside);
    EXPECT_EQ(hit.textPosition, 3u);
    EXPECT_FALSE(trailing);
    EXPECT_TRUE(inside);
    hit = layout.HitTestPoint(x3 + (x4 - x3) * 0.75f, 5, trailing, inside);
    EXPECT_EQ(hit.textPosition, 3u);
    EXPECT_TRUE(trailing);
    hit = layout.HitTestPoint(10000, 5, trailing, inside);
    // Far to the right, the hit sticks to the last of the 11 characters, index 10, on its trailing
    // edge.
    EXPECT_EQ(hit.textPosition, 10u);
    EXPECT_TRUE(trailing);
    EXPECT_FALSE(inside);
    // The origin is added to the rectangles only; the width must still equal the distance between
    // the two carets.
    const auto range = layout.HitTestTextRange(3, 1, 100, 50);
    ASSERT_EQ(range.size(), 1u);
    EXPECT_NEAR(range[0].left, x3 + 100, 0.01);
    EXPECT_NEAR(range[0].width, x4 - x3, 0.01);
}

TEST(TextLayout, ClusterFlagsMarkSpacesBreaksAndSurrogates)
{
    App();
    // U+1F600 is one cluster of one wchar_t (two UTF-16 units inside Qt).
    TextLayout layout(L"a b\n\U0001F600", Arial(20), 0, 0);
    const auto clusters = layout.ClusterMetrics();
    // The clusters are a, space, b, line feed and the emoji, at indices 0 to 4. Had positions
    // leaked out in UTF-16 units, the last one would have length 2.
    ASSERT_EQ(clusters.size(), 5u);
    EXPECT_EQ(clusters[1].flags & (ClusterWhitespace | ClusterCanWrapAfter), ClusterWhitespace | ClusterCanWrapAfter);
    EXPECT_EQ(clusters[0].flags & ClusterCanWrapAfter, 0);
    EXPECT_TRUE(clusters[3].flags & ClusterNewline);
    EXPECT_EQ(clusters[4].length, 1u);
    EXPECT_GT(clusters[0].width, 0.0f);
}

TEST(TextLayout, EllipsisCutsAnOverflowingLine)
{
    App();
    TextFormat f = Arial(20);
    f.ellipsis = true;
    TextLayout layout(L"a rather long line of text", f, 60, 40);
    // Text() returns the shortened string, so the ellipsis can be searched for there.
    EXPECT_NE(layout.Text().find(L'\u2026'), std::wstring::npos);
    EXPECT_TRUE(layout.LineMetrics()[0].isTrimmed);
    // The half pixel allows for rounding in the measured width.
    EXPECT_LE(layout.Metrics().width, 60.5f);
}

TEST(ImageFile, LargePictureShrinksOnDecodeAndJpegKeepsOddSizes)
{
    App();
    QTemporaryDir dir;
    const QString png = dir.filePath("big.png");
    QImage big(400, 100, QImage::Format_ARGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(png));
    QImage out;
    // The limit of 200 applies to the longer side: 400 × 100 is halved to 200 × 50. A limit of 0,
    // below, keeps the full size.
    EXPECT_EQ(LoadImageFile(png.toStdWString(), 200, out), 0);
    EXPECT_EQ(out.size(), QSize(200, 50));
    EXPECT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(LoadImageFile(png.toStdWString(), 0, out), 0);
    EXPECT_EQ(out.size(), QSize(400, 100));
    // A missing file gives its own negative code, while 0 means success.
    EXPECT_EQ(LoadImageFile(dir.filePath("none.png").toStdWString(), 0, out), -2);

    const QString jpg = dir.filePath("part.jpg");
    // The rectangle starts off the corner and has odd sides; the size read back must be that of
    // the part, not of the whole picture.
    ASSERT_TRUE(SaveJpeg(big, QRect(1, 1, 3, 5), jpg.toStdWString()));
    int w = 0, h = 0;
    ASSERT_TRUE(ReadImageSize(jpg.toStdWString(), w, h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 5);
}


TEST(DrawWindow, ARegionPresentKeepsTheRestOfTheFrame)
{
    App();
    SurfaceWindow window;
    window.resize(20, 10);
    const HWND hwnd = WindowHandle(&window);
    QImage first(20, 10, QImage::Format_ARGB32_Premultiplied);
    first.fill(Qt::blue);
    // A complete frame comes first, so that the region present has something to keep.
    ASSERT_TRUE(PresentFrame(hwnd, first));
    QImage second(20, 10, QImage::Format_ARGB32_Premultiplied);
    second.fill(Qt::red);
    ASSERT_TRUE(PresentFrameRegion(hwnd, second, QRegion(QRect(2, 2, 3, 3))));
    // The region covers pixels 2 to 4 both ways: (3, 3) takes the new red, while (10, 5) keeps the
    // blue of the first frame.
    EXPECT_EQ(window.Frame().pixel(3, 3), QColor(Qt::red).rgba());
    EXPECT_EQ(window.Frame().pixel(10, 5), QColor(Qt::blue).rgba());
    EXPECT_EQ(first.pixel(3, 3), QColor(Qt::blue).rgba()) << "the frame shown before is the caller's, untouched";
    // A frame of another size is taken whole.
    QImage other(8, 8, QImage::Format_ARGB32_Premultiplied);
    other.fill(Qt::green);
    // The region names a single pixel, yet the far corner (7, 7) must turn green as well, because
    // the old 20 × 10 frame cannot be merged with an 8 × 8 one.
    ASSERT_TRUE(PresentFrameRegion(hwnd, other, QRegion(QRect(0, 0, 1, 1))));
    EXPECT_EQ(window.Frame().size(), QSize(8, 8));
    EXPECT_EQ(window.Frame().pixel(7, 7), QColor(Qt::green).rgba());
}

TEST(DrawWindow, HandlesDieWithTheirWidgets)
{
    App();
    // Allocated on the heap so that it can be deleted in the middle of the test while its handle
    // is still held.
    auto* surface = new SurfaceWindow;
    HWND hwnd = WindowHandle(surface);
    EXPECT_TRUE(IsLiveWindow(hwnd));
    EXPECT_FALSE(IsLayeredWindow(hwnd));
    QImage frame(4, 4, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::red);
    EXPECT_TRUE(PresentFrame(hwnd, frame));
    EXPECT_EQ(surface->Frame().pixel(0, 0), qRgba(255, 0, 0, 255));
    // An ordinary widget has a handle too, but it does not accept frames.
    QWidget plain;
    EXPECT_FALSE(PresentFrame(WindowHandle(&plain), frame));
    delete surface;
    // The handle value outlives its widget; both calls must answer false for it.
    EXPECT_FALSE(IsLiveWindow(hwnd));
    EXPECT_FALSE(PresentFrame(hwnd, frame));
}
