/*
 * Checks the drawing context by its return codes and by the pixels it leaves behind. A typical
 * test opens a pass with BeginDraw, draws under the same id, closes it with EndDraw and then
 * samples the back buffer, or presents with RenderSurface and reads the window's frame. Every test
 * gets a new window and context from the fixture, 400 × 300 unless it calls Make again. Positions
 * are given in window pixels and turned into axis units, where the window height counts as 1.
 */
#include "contextfixture.h"
#include "golden.h"

#include <Common/framepool.h>

#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace {

// Colours passed to the context are 0xRRGGBBAA, so black still needs FF in its last byte to be
// opaque. QRgb puts alpha first, which is why the expected pixels are built with qRgba rather than
// taken from these constants.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0x000000FFu;

// Keeps the page switches in the order they arrive and drops the other notices, so a test can
// check both their number and their values.
class RecordingHandler : public CMeetingHandler {
public:
    void OnErrorNotify(const long&, const wchar_t*) override {}
    void OnSwitchPage(const wid_t&, const unsigned int&) override {}
    void OnResetOpType() override {}
    void OnNotifyWindowMessage(unsigned int, unsigned long long, long long) override {}
    void OnScaleScrollRange(const float&, const float&) override {}
    void OnScaleScrollPos(const float&) override {}
    void OnHorzScrollRange(const float&, const float&) override {}
    void OnHorzScrollPos(const float&) override {}
    void OnVertScrollRange(const float&, const float&) override {}
    void OnVertScrollPos(const float&) override {}
    void OnAttachSnapCapture(std::shared_ptr<video_frame_pool_t>) override {}
    void OnActionCmdAvailable(const unsigned int&) override {}
    void OnPageThumb(const wid_t&, std::shared_ptr<video_frame_image_t>) override {}
    void OnFocusTextFontSize(const float&) override {}
    void OnMoiveAudio(std::shared_ptr<audio_frame_pool_t>) override {}
    void OnMoiveExistChanged(const wid_t&) override {}
    void OnMoiveStateChanged(const wid_t&, const IntermediateObjectID&) override {}
    void OnMoiveBitrate(const IntermediateObjectID&, const int&) override {}
    void OnAppendMusic(const wid_t&) override {}
    void OnPageSwitched(unsigned long long board, unsigned int page) override { switches.emplace_back(board, page); }

    std::vector<std::pair<unsigned long long, unsigned int>> switches;
};

// 400 × 300: a red band x < 50, a blue band x >= 350, green between.
QString MakeBandPicture(const QTemporaryDir& dir)
{
    // The bands are 50 pixels wide at the left and right edges, so a probe near an edge tells
    // whether a placement scaled, cropped or squeezed the picture. The file lives in the caller's
    // temporary directory, which must outlast the returned path.
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QPainter painter(&image);
    painter.fillRect(0, 0, 50, 300, Qt::red);
    painter.fillRect(350, 0, 50, 300, Qt::blue);
    painter.end();
    const QString path = dir.filePath("bands.png");
    image.save(path);
    return path;
}

} // namespace

using D2D1Context = ContextFixture;

TEST_F(D2D1Context, PassCodesOpenCloseAndLayers)
{
    EXPECT_EQ(context->GetRenderRatio(), 2.0f);
    EXPECT_EQ(context->EndDraw(1), WB_S_NOT_DRAWING);
    // The refusal code depends on the state: with no pass open it is the lock code, while a pass
    // open under another id gives the draw-failed code, as the calls with id 2 show.
    EXPECT_EQ(context->DrawLine(1, P(0, 0), Point3D(), P(10, 10), kBlack, Px(2)), WB_E_DRAW_LOCK);
    EXPECT_EQ(context->BeginDraw(1, kWhite), 0);
    // The repeated BeginDraw uses red on purpose. If it cleared again, the white probe at the end
    // of the test would fail.
    EXPECT_EQ(context->BeginDraw(1, 0xFF0000FFu), WB_S_ALREADY_DRAWING);
    EXPECT_EQ(context->DrawLine(2, P(0, 0), Point3D(), P(10, 10), kBlack, Px(2)), WB_E_DRAW_FAILED);
    EXPECT_EQ(context->BeginDraw(2, kWhite), WB_E_DRAW_FAILED);
    // Outside the pass the fill calls are refused too (their drawing would be lost).
    const Point3D tri[3] = {Point3D(), P(10, 0), P(0, 10)};
    EXPECT_EQ(context->FillPolygon(1, P(0, 0), tri, 3, kBlack, nullptr), 0);
    EXPECT_EQ(context->EndDraw(1), 0);
    EXPECT_EQ(context->FillPolygon(1, P(0, 0), tri, 3, kBlack, nullptr), WB_E_DRAW_LOCK);
    // The second BeginDraw did not clear again: white stays.
    EXPECT_EQ(Back(300, 200), qRgba(255, 255, 255, 255));
    EXPECT_EQ(context->EndDraw(1), WB_S_NOT_DRAWING);
}

TEST_F(D2D1Context, LinePadOnlyInsideABackBufferPass)
{
    EXPECT_EQ(context->BeginLinePad(), WB_E_NO_TARGET);
    EXPECT_EQ(context->EndLinePad(), WB_E_NO_TARGET);
    ASSERT_EQ(context->BeginDraw(1, kWhite), 0);
    EXPECT_EQ(context->EndLinePad(), WB_S_NOT_DRAWING);
    ASSERT_EQ(context->BeginLinePad(), 0);
    // Only one pad can be open at a time. A second begin gets the same code as a begin without a
    // pass, while ending a pad that isn't open inside a pass is only the milder not-drawing
    // status.
    EXPECT_EQ(context->BeginLinePad(), WB_E_NO_TARGET);
    // The first point is the origin and the next two are offsets from it, so this line runs from
    // (100, 100) to (200, 100). At 6 pixels wide it covers about y 97 to 103: the probe at (150,
    // 100) is red and the one at (150, 120) stays white. The red probe also shows that the pad's
    // content reached the back buffer.
    EXPECT_EQ(context->DrawLine(1, P(100, 100), Point3D(), Point3D(L(100), 0.0f), 0xFF0000FFu, Px(6)), 0);
    // Presenting with a pass open is refused and shows nothing.
    EXPECT_EQ(context->RenderSurface(0xF7F7F7FFu, 1.0f, nullptr), WB_E_NO_TARGET);
    EXPECT_EQ(context->EndLinePad(), 0);
    EXPECT_EQ(context->EndDraw(1), 0);
    EXPECT_EQ(Back(150, 100), qRgba(255, 0, 0, 255));
    EXPECT_EQ(Back(150, 120), qRgba(255, 255, 255, 255));
}

// A live-stroke frame cannot reuse the previous frame's page: BeginDraw
// clears the back buffer, and the pad only opens inside that pass, so the
// page has to be drawn again under every live stroke.
TEST_F(D2D1Context, EachFrameStartsFromAClearedBackBuffer)
{
    const uint32_t blue = 0x0000FFFFu, red = 0xFF0000FFu;
    ASSERT_EQ(context->BeginDraw(1, kWhite), 0);
    ASSERT_EQ(context->DrawLine(1, P(100, 100), Point3D(), Point3D(L(100), 0.0f), blue, Px(6)), 0);
    ASSERT_EQ(context->EndDraw(1), 0);
    ASSERT_EQ(context->RenderSurface(kWhite, 1.0f, nullptr), 0);
    // The presented frame is in device pixels (window size times dpi / 96).
    auto shown = [this](float x, float y) {
        const QImage& frame = window->Frame();
        const float s = static_cast<float>(frame.width()) / width;
        return frame.isNull() ? QRgb(0) : frame.pixel(static_cast<int>(x * s), static_cast<int>(y * s));
    };
    EXPECT_EQ(shown(150, 100), qRgb(0, 0, 255));

    // The second frame draws only the red line at y = 200. The blue one at y = 100 must then be
    // gone from the back buffer and from the window, since nothing drew it again.
    ASSERT_EQ(context->BeginDraw(1, kWhite), 0);
    ASSERT_EQ(context->BeginLinePad(), 0);
    ASSERT_EQ(context->DrawLine(1, P(100, 200), Point3D(), Point3D(L(100), 0.0f), red, Px(6)), 0);
    ASSERT_EQ(context->EndLinePad(), 0);
    ASSERT_EQ(context->EndDraw(1), 0);
    ASSERT_EQ(context->RenderSurface(kWhite, 1.0f, nullptr), 0);
    EXPECT_EQ(Back(150, 100), qRgba(255, 255, 255, 255));
    EXPECT_EQ(shown(150, 100), qRgb(255, 255, 255));
    EXPECT_EQ(shown(150, 200), qRgb(255, 0, 0));
}

TEST_F(D2D1Context, ResizeBoundsAndRefusals)
{
    // 5000 is the largest side accepted. One more, or a zero side, is refused and must leave the
    // axis size as it was, which is checked after each case.
    uint32_t w = 5000, h = 5000;
    EXPECT_EQ(context->Resize(w, h), 0);
    EXPECT_EQ(GetAxisWidth(), 5000u);
    struct Case {
        uint32_t w, h;
    } refused[] = {{5001, 10}, {10, 5001}, {0, 100}, {100, 0}};
    for (const auto& c : refused) {
        uint32_t cw = c.w, ch = c.h;
        EXPECT_EQ(context->Resize(cw, ch), WB_E_NOT_READY) << c.w << "x" << c.h;
        EXPECT_EQ(GetAxisWidth(), 5000u);
        EXPECT_EQ(GetAxisHeight(), 5000u);
    }
    // A hidden top-level canvas keeps its place but follows the size.
    window->hide();
    w = 640;
    h = 480;
    // A negative code that doesn't mean a refusal: the new size is taken all the same. The unit
    // width is 1/480 because both directions are measured against the window height.
    EXPECT_EQ(context->Resize(w, h), -101);
    EXPECT_EQ(GetAxisWidth(), 640u);
    EXPECT_NEAR(context->GetUnitSize().width, 1.0f / 480, 1e-7);
}

TEST_F(D2D1Context, CanvasIsCentredInItsParent)
{
    QWidget parent;
    parent.resize(1000, 700);
    auto* canvas = new kmdraw::SurfaceWindow(&parent);
    HWND child = kmdraw::WindowHandle(canvas);
    // Declared after the parent, so the context is destroyed before the parent deletes the canvas
    // it draws on.
    CD2D1Context ctx(std::make_shared<CSketchpadAxisPolicy>(), 0, 0);
    EXPECT_EQ(ctx.Init(child, false, 301, 200), 0);
    // Init moves the canvas: (700 - 200) / 2 = 250 from the top, and (1000 - 301) / 2 = 349.5 from
    // the left, cut to 349. The odd width is there to fix the rounding.
    EXPECT_EQ(canvas->geometry(), QRect(349, 250, 301, 200));
}

TEST_F(D2D1Context, RoundRectRadiusLimits)
{
    ASSERT_EQ(context->BeginDraw(1, kWhite), 0);
    const Size3D box(L(40), L(20));
    // The limit itself is allowed: 20 pixels pass and 21 don't. For this 40 × 20 box, 20 is both
    // the full height and half the width.
    EXPECT_EQ(context->FillRoundRect(1, P(100, 100), box, L(21), kBlack, Px(1)), E_INVALIDARG);
    EXPECT_EQ(context->FillRoundRect(1, P(100, 100), box, L(20), kBlack, Px(1)), 0);
    EXPECT_EQ(context->FillRoundRect2(1, P(100, 100), box, 0.0f, L(41), kBlack, nullptr), E_INVALIDARG);
    EXPECT_EQ(context->FillRoundRect2(1, P(100, 100), box, 0.0f, L(5), kBlack, nullptr), 0);
    context->EndDraw(1);
}

TEST_F(D2D1Context, ImageModesPlaceA400By300PictureInA100By100Box)
{
    QTemporaryDir dir;
    const std::wstring path = MakeBandPicture(dir).toStdWString();
    // Fit scales by 0.25, so the picture covers y 112.5 to 187.5 and its bands end at x 112.5 and
    // begin at x 187.5. Fill scales by 1/3 and shows source columns 50 to 350, just between the
    // bands. The probes stay two or more pixels away from these edges, so smoothing there can't
    // change the result.
    const Rect3D box(P(100, 100).x, P(100, 100).y, P(200, 200).x, P(200, 200).y);
    const QRgb red = qRgba(255, 0, 0, 255), green = qRgba(0, 255, 0, 255), blue = qRgba(0, 0, 255, 255);
    const QRgb white = qRgba(255, 255, 255, 255);
    struct Case {
        uint32_t mode;
        // Window pixels inside the box and the colour each must show.
        std::vector<std::pair<QPointF, QRgb>> probes;
    } cases[] = {
        // Fit: 100 × 75 centred, red band 12.5 wide, empty rows above and below.
        {DRAW_MODE_FIT, {{{103, 150}, red}, {{150, 103}, white}, {{150, 196}, white}, {{197, 150}, blue}}},
        // Fill: the centre 300 × 300 only, no band shows.
        {DRAW_MODE_FILL, {{{102, 102}, green}, {{197, 197}, green}, {{150, 150}, green}}},
        // Stretch: the whole picture squeezed, bands full height.
        {DRAW_MODE_STRETCH, {{{103, 102}, red}, {{103, 197}, red}, {{197, 102}, blue}}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(context->BeginDraw(1, kWhite), 0);
        EXPECT_EQ(context->DrawImage(1, path.c_str(), box, c.mode, nullptr), 0);
        context->EndDraw(1);
        for (const auto& probe : c.probes)
            EXPECT_EQ(Back(probe.first.x(), probe.first.y()), probe.second)
                << "mode " << c.mode << " at " << probe.first.x() << "," << probe.first.y();
    }
    // These calls need an open pass, or the pass check could answer first. A mode outside the
    // known ones is an argument error even for a good picture, while a missing file and an id that
    // was never registered are plain failures.
    ASSERT_EQ(context->BeginDraw(1, kWhite), 0);
    for (uint32_t mode : {0u, 4u})
        EXPECT_EQ(context->DrawImage(1, path.c_str(), box, mode, nullptr), E_INVALIDARG);
    EXPECT_EQ(context->DrawImage(1, dir.filePath("none.png").toStdWString().c_str(), box, 1, nullptr), E_FAIL);
    EXPECT_EQ(context->DrawImage2(1, 77, box, 1, nullptr), E_FAIL);
    context->EndDraw(1);
}

TEST_F(D2D1Context, AliasRegistrationsKeepTheirFirstPathAndSurviveAClear)
{
    QTemporaryDir dir;
    const std::wstring bands = MakeBandPicture(dir).toStdWString();
    QImage small(10, 20, QImage::Format_ARGB32);
    small.fill(Qt::black);
    const std::wstring other = dir.filePath("small.png").toStdWString();
    small.save(QString::fromStdWString(other));
    EXPECT_EQ(context->AliasImage(10, bands.c_str()), 0);
    // Registering the same id again reports success but changes nothing: the size read back is
    // still 400 × 300 and not 10 × 20.
    EXPECT_EQ(context->AliasImage(10, other.c_str()), 0);
    uint32_t w = 0, h = 0;
    EXPECT_EQ(context->GetImageMeta(10, w, h), 0);
    EXPECT_EQ(w, 400u);
    EXPECT_EQ(h, 300u);
    EXPECT_EQ(context->GetImageMeta(11, w, h), E_FAIL);
    // Clearing the cache may drop loaded pictures but not the registrations, so drawing by id
    // afterwards still has to find the file. The middle of the filled box lies between the bands
    // and shows green.
    context->ObjectCache().DeviceResourceClear();
    ASSERT_EQ(context->BeginDraw(1, kWhite), 0);
    const Rect3D box(P(0, 0).x, P(0, 0).y, P(100, 100).x, P(100, 100).y);
    EXPECT_EQ(context->DrawImage2(1, 10, box, DRAW_MODE_FILL, nullptr), 0);
    context->EndDraw(1);
    EXPECT_EQ(Back(50, 50), qRgba(0, 255, 0, 255));
}

TEST_F(D2D1Context, VeinsKeepTheirIndexUntilTheSizeChanges)
{
    // The index goes in and comes out: 0 asks for a new entry, and a live index with the same size
    // is handed back unchanged. Another size gives a new index and removes the old entry, so a
    // caller has to keep the value it gets back.
    uint32_t index = 0;
    ASSERT_EQ(context->AllocVeins(index, 4, 2), 0);
    EXPECT_EQ(index, 1u);
    uint32_t same = index;
    EXPECT_EQ(context->AllocVeins(same, 4, 2), 0);
    EXPECT_EQ(same, index);
    uint32_t bigger = index;
    EXPECT_EQ(context->AllocVeins(bigger, 8, 2), 0);
    EXPECT_NE(bigger, index);
    bool exists = true;
    context->HasVeins(index, exists);
    EXPECT_FALSE(exists);
    // BGRA rows of an 8 × 2 frame: opaque blue.
    std::vector<uint8_t> pixels(8 * 2 * 4);
    // Byte 0 of each pixel is blue and byte 3 is alpha. Green and red keep the zero the vector
    // gave them.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 255;
        pixels[i + 3] = 255;
    }
    EXPECT_EQ(context->FillVeins(bigger, pixels.data(), 8, 2), 0);
    EXPECT_EQ(context->FillVeins(999, pixels.data(), 8, 2), E_FAIL);
    ASSERT_EQ(context->BeginDraw(1, kWhite), 0);
    const Rect3D box(P(0, 0).x, P(0, 0).y, P(80, 20).x, P(80, 20).y);
    EXPECT_EQ(context->DrawVeins(1, bigger, box, DRAW_MODE_STRETCH, nullptr), 0);
    // An entry of 0 × 0 is valid and draws nothing, unlike the unknown index 999, which fails. It
    // is drawn over the same box as the blue frame, so the blue probe below also shows that it
    // left the pixels alone.
    uint32_t empty = 0;
    context->AllocVeins(empty, 0, 0);
    EXPECT_EQ(context->DrawVeins(1, empty, box, DRAW_MODE_STRETCH, nullptr), 0);
    EXPECT_EQ(context->DrawVeins(1, 999, box, DRAW_MODE_STRETCH, nullptr), E_FAIL);
    context->EndDraw(1);
    EXPECT_EQ(Back(40, 10), qRgba(0, 0, 255, 255));
    uint32_t w = 0, h = 0;
    EXPECT_EQ(context->GetVeinsMeta(bigger, w, h), 0);
    EXPECT_EQ(w, 8u);
    EXPECT_EQ(context->GetVeinsMeta(999, w, h), E_FAIL);
    // The owner takes a new number above the earlier ones, so a number kept from a dropped entry
    // doesn't come to mean this one. As a local it is gone before the fixture destroys the
    // context.
    CVeinsIndex owner(context.get());
    EXPECT_GT(owner.GetIndex(), bigger);
    EXPECT_TRUE(owner.Fill(16, 16));
    uint32_t fw = 0, fh = 0;
    EXPECT_EQ(context->GetVeinsMeta(owner.GetIndex(), fw, fh), 0);
    EXPECT_EQ(fw, 16u);
}

TEST_F(D2D1Context, CaptureGivesEvenBgraRowsAndAJpegOfTheBackBuffer)
{
    // Both sides are odd, so the even frame size has to come from the capture and not from the
    // window.
    Make(401, 301);
    ASSERT_EQ(context->BeginDraw(1, 0x204080FFu), 0);
    context->EndDraw(1);
    QTemporaryDir dir;
    const std::wstring jpeg = dir.filePath("page.jpg").toStdWString();
    video_frame_image_t frame;
    ASSERT_EQ(context->Capture420PBits(&frame, 1, jpeg.c_str(), kWhite, 1.0f, nullptr), 0);
    EXPECT_EQ(frame.format, FrameFormatBGRA);
    EXPECT_EQ(frame.width % 2, 0u);
    EXPECT_EQ(frame.height % 2, 0u);
    // The default 16:9 page clip fitted into the 401 × 301 board: 401 × 225.6
    // window pixels, times dpi / 96.
    const float dpi_scale = BackScale() / context->GetRenderRatio();
    EXPECT_EQ(frame.width, static_cast<uint32_t>(401 * dpi_scale) & ~1u);
    EXPECT_NEAR(frame.height, static_cast<uint32_t>(225.6f * dpi_scale) & ~1u, 2u);
    // The page's clip centred in the frame: its middle shows the page colour.
    const uint8_t* mid = frame.buffer + (frame.height / 2 * frame.width + frame.width / 2) * 4;
    EXPECT_EQ(mid[0], 0x80);
    EXPECT_EQ(mid[1], 0x40);
    EXPECT_EQ(mid[2], 0x20);
    EXPECT_EQ(mid[3], 0xFF);
    QImageReader reader(QString::fromStdWString(jpeg));
    const QImage saved = reader.read();
    ASSERT_FALSE(saved.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(saved.size(), context->BackBufferImage().size());
    const QColor c = saved.pixelColor(saved.width() / 2, saved.height() / 2);
    // JPEG is lossy, so the colours are compared with some slack.
    EXPECT_NEAR(c.red(), 0x20, 6);
    EXPECT_NEAR(c.blue(), 0x80, 6);

    // Without a window there is no capture target.
    CD2D1Context bare(std::make_shared<CSketchpadAxisPolicy>(), 0, 0);
    EXPECT_EQ(bare.Capture420PBits(&frame, 1, nullptr, kWhite, 1.0f, nullptr), WB_E_NOT_READY);
}

TEST_F(D2D1Context, OnlyTheLastPageSwitchIsReportedOnceAfterASuccessfulPresent)
{
    RecordingHandler handler;
    CMeetingHub::SetMeetingHandler(&handler);
    const uint64_t b1 = 7, b2 = 8;
    const uint32_t p1 = 1, p2 = 2;
    context->SetPageSwitchNotice(1, &b1, &p1);
    // The second notice replaces the first one before anything is presented, so page 1 of board 7
    // must never reach the handler.
    context->SetPageSwitchNotice(1, &b2, &p2);
    ASSERT_EQ(context->BeginDraw(1, kWhite), 0);
    // A refused present neither reports the switch nor loses it. The first successful one delivers
    // it and the next has nothing more to tell.
    EXPECT_EQ(context->RenderSurface(0xF7F7F7FFu, 1.0f, nullptr), WB_E_NO_TARGET);
    EXPECT_TRUE(handler.switches.empty());
    context->EndDraw(1);
    EXPECT_EQ(context->RenderSurface(0xF7F7F7FFu, 1.0f, nullptr), 0);
    EXPECT_EQ(context->RenderSurface(0xF7F7F7FFu, 1.0f, nullptr), 0);
    ASSERT_EQ(handler.switches.size(), 1u);
    EXPECT_EQ(handler.switches[0].first, 8u);
    EXPECT_EQ(handler.switches[0].second, 2u);
    EXPECT_EQ(context->GetPageSwitchNotice(nullptr, nullptr), 0);
    // The handler is a local of this test, so the hub must let go of its pointer before the test
    // returns.
    CMeetingHub::SetMeetingHandler(nullptr);
}

TEST_F(D2D1Context, PresentFailsOnAWindowThatCannotShowFrames)
{
    // A plain widget instead of a SurfaceWindow. Init and the pass still succeed because they only
    // need the back buffer, so the failure comes out at the present.
    QWidget plain;
    plain.resize(200, 100);
    plain.show();
    HWND plainHwnd = kmdraw::WindowHandle(&plain);
    CD2D1Context ctx(std::make_shared<CSketchpadAxisPolicy>(), 0, 0);
    ASSERT_EQ(ctx.Init(plainHwnd, false, 200, 100), 0);
    ASSERT_EQ(ctx.BeginDraw(1, kWhite), 0);
    ctx.EndDraw(1);
    EXPECT_LT(ctx.RenderSurface(kWhite, 1.0f, nullptr), 0);
}

TEST_F(D2D1Context, LayeredWindowsDrawAt96DpiAndKeepTheirAlpha)
{
    kmdraw::SurfaceWindow layer;
    // Set before the window is shown, since Qt decides on an alpha channel when it creates the
    // native window.
    layer.setAttribute(Qt::WA_TranslucentBackground);
    layer.resize(200, 100);
    layer.show();
    HWND layerHwnd = kmdraw::WindowHandle(&layer);
    CD2D1Context ctx(std::make_shared<CSketchpadAxisPolicy>(), 0, 0);
    ASSERT_EQ(ctx.Init(layerHwnd, false, 200, 100), 0);
    ASSERT_EQ(ctx.BeginDraw(1, 0), 0);
    ASSERT_EQ(ctx.EndDraw(1), 0);
    // 96 DPI whatever the screen says: the back buffer is exactly 2×.
    EXPECT_EQ(ctx.BackBufferImage().size(), QSize(400, 200));
    // A text over the presented picture.
    TextOverlay overlay;
    overlay.text = L"OVERLAY";
    overlay.flags = TEXT_ALIGN_CENTER | TEXT_VALIGN_CENTER;
    overlay.font_size = Px(40);
    overlay.color = 0x000000FFu;
    overlay.box = Rect3D(-1.0f, -0.5f, 1.0f, 0.5f); // the whole 200 × 100 window
    ASSERT_EQ(ctx.RenderSurface(0xFFFFFF01u, 1.0f, &overlay), 0);
    const QImage& frame = layer.Frame();
    ASSERT_EQ(frame.size(), QSize(200, 100));
    // The page itself is transparent; outside the text only the surround's
    // alpha of 1 remains, the text is opaque.
    EXPECT_LE(qAlpha(frame.pixel(2, 2)), 1);
    // Counts solid pixels along the middle row instead of testing fixed ones, so the check doesn't
    // depend on where the font puts its strokes.
    int opaque = 0;
    for (int x = 40; x < 160; ++x)
        opaque += qAlpha(frame.pixel(x, 50)) > 200 ? 1 : 0;
    EXPECT_GT(opaque, 5);
}

TEST_F(D2D1Context, MeasureTextFindsTheSizeForABoxHeight)
{
    // Without one of these fonts the heights would come from whatever fallback the machine has.
    ASSERT_TRUE(FontIsInstalled("Arial", "Liberation Sans"));
    AxisWidthValue size(0.0f, 0);
    EXPECT_EQ(context->MeasureText(L"Hg", 0, nullptr, 0.0f, size), E_INVALIDARG);
    // Empty text has no height to search for, so the call succeeds and must leave the caller's
    // size alone. A box height of 0 is an argument error instead.
    AxisWidthValue untouched(5.0f, 0);
    EXPECT_EQ(context->MeasureText(L"", 0, nullptr, L(40), untouched), 0);
    EXPECT_EQ(untouched.value, 5.0f);
    for (float target : {L(12), L(40), L(90)}) {
        // The size that was found is measured again with the same text, so the two functions are
        // checked against each other and no font-specific size is needed. The text mixes Latin and
        // Chinese characters, which may come from different fonts.
        ASSERT_EQ(context->MeasureText(L"Hello 世界", 0, nullptr, target, size), 0);
        Size3D measured;
        ASSERT_EQ(context->MetricsText(L"Hello 世界", 0, nullptr, size, measured), 0);
        // Within 1 %, or the bisection's last step.
        EXPECT_NEAR(measured.height, target, target * 0.01f) << "target " << target;
        EXPECT_GT(size.value, 0.0f);
    }
}

TEST_F(D2D1Context, FontSizesShareAFormatAtThousandths)
{
    // Counted from a starting value, since the cache may already hold formats. 12.0001 and 12.0004
    // both come to 12.000 and share one entry, while 12.001 and 12.002 add one each, which makes
    // three.
    const size_t before = context->ObjectCache().TextFormatCount();
    float spacing = 0;
    EXPECT_EQ(context->GetTextFormat(nullptr, Px(12.0001f), spacing), 0);
    EXPECT_EQ(context->GetTextFormat(nullptr, Px(12.0004f), spacing), 0);
    EXPECT_EQ(context->ObjectCache().TextFormatCount(), before + 1);
    EXPECT_EQ(context->GetTextFormat(nullptr, Px(12.001f), spacing), 0);
    EXPECT_EQ(context->GetTextFormat(nullptr, Px(12.002f), spacing), 0);
    EXPECT_EQ(context->ObjectCache().TextFormatCount(), before + 3);
    // The spacing is that of the last call: 0.2 × 1.24 × 12.002, about 2.976.
    EXPECT_NEAR(spacing, 0.2f * 1.24f * 12.002f, 1e-4);
}

TEST_F(D2D1Context, LayoutHitTestsAgreeWithTheLayout)
{
    TextLayoutHandle handle;
    ASSERT_EQ(context->TextLayout_Alloc(L"ab cd\nxyz", Size3D(L(300), L(200)), nullptr, nullptr, Px(20), handle), 0);
    ASSERT_TRUE(handle);
    TextLayoutMetrics metrics;
    ASSERT_EQ(context->TextLayout_GetMetrics(handle, metrics), 0);
    EXPECT_EQ(metrics.line_count, 2u);
    uint32_t count = 0;
    // Without a buffer the call only reports how many clusters there are. The text has nine
    // characters, and the line break counts as one of them.
    EXPECT_EQ(context->TextLayout_GetClusterMetrics(handle, nullptr, 0, count), 0);
    EXPECT_EQ(count, 9u);
    std::vector<ClusterMetrics> clusters(3);
    // Three slots for nine clusters give the insufficient-buffer HRESULT rather than a shortened
    // list.
    EXPECT_EQ(context->TextLayout_GetClusterMetrics(handle, clusters.data(), 3, count),
              static_cast<int32_t>(0x8007007Au));
    std::vector<LineMetrics> lines(2);
    ASSERT_EQ(context->TextLayout_GetLineMetrics(handle, lines.data(), 2, count), 0);
    // The line break belongs to the line it ends, so "ab cd" has length 6 with a newline length of
    // 1 and the second line starts at position 6.
    EXPECT_EQ(lines[0].length, 6u);
    EXPECT_EQ(lines[0].newline_length, 1u);
    for (uint32_t pos : {0u, 3u, 7u}) {
        Point3D caret;
        HitTestMetrics hit;
        ASSERT_EQ(context->TextLayout_HitTestTextPosition(handle, pos, FALSE, caret, hit), 0);
        BOOL trailing = TRUE, inside = FALSE;
        HitTestMetrics back;
        // One pixel right of the caret is still in the left half of the character, and five pixels
        // down is inside its line. The point must therefore lead back to the same position, not to
        // its trailing side.
        const Point3D probe(caret.x + L(1), caret.y + L(5));
        ASSERT_EQ(context->TextLayout_HitTestPoint(handle, probe, trailing, inside, back), 0);
        EXPECT_EQ(back.text_position, pos);
        EXPECT_FALSE(trailing);
        EXPECT_TRUE(inside);
    }
    std::vector<HitTestMetrics> range(4);
    // Start 1 and length 7 cover positions 1 to 7, which cross the break after position 5. The
    // range needs one rectangle on each line, so the count is 2.
    ASSERT_EQ(context->TextLayout_HitTestTextRange(handle, 1, 7, Point3D(), range.data(), 4, count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(context->TextLayout_Free(handle), S_FALSE);
    TextLayoutHandle empty;
    EXPECT_EQ(context->TextLayout_GetMetrics(empty, metrics), WB_E_NO_TARGET);
}

TEST_F(D2D1Context, ReleasedContextRefusesToDraw)
{
    // The release takes effect although the code returned is a failure, as the refused calls after
    // it show. The size given to Resize is a valid one, so the refusal there comes from the
    // released state.
    EXPECT_EQ(context->ReleaseResources(), E_FAIL);
    EXPECT_LT(context->BeginDraw(1, kWhite), 0);
    uint32_t w = 400, h = 300;
    EXPECT_EQ(context->Resize(w, h), WB_E_NOT_READY);
    EXPECT_EQ(context->ReservedOp(nullptr, nullptr, nullptr), E_NOTIMPL);
}
