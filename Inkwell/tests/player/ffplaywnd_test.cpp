// The player thread's video window: its centred axis policy, the video site
// and the window showing the pools' newest frames through a real context.

#include "player/ffplaywnd.h"

#include "graphics/d2d1context.h"

#include <Inkwell/meetinghub.h>
#include <platform/draw/drawwindow.h>

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Checks the video window from its coordinate arithmetic up to pixels read back from a live
// surface. The window cases share a parent widget, a player parameter and two frame pools with the
// window under test: a case pushes a picture into a pool, then turns the Qt event loop here until
// the effect shows. Effects are read through CentreOf, PresentCount and the parameter's p2l queue.
// Where nothing is supposed to happen there is no condition to wait for, so those cases sleep for
// a fixed time and then compare.
bool WaitFor(const std::function<bool()>& pred, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The predicate is tested ahead of the deadline, so it runs at least once even with ms at 0.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Qt delivers queued calls and paint events for widgets on this thread; sleeping alone
        // would hold up the very change being awaited.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A BGRA picture of one colour into the pool as its newest frame.
void PushFrame(video_frame_pool_t& pool, unsigned w, unsigned h, uint32_t bgra,
               FrameDataFormat format = FrameFormatBGRA)
{
    // The buffer holds four bytes a pixel whatever format is passed. For 32 by 24 that is 3072
    // bytes, while a 4:2:0 picture of that size needs 1152, so the YUV420 case still has enough
    // data behind it.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, bgra);
    // A fatal assertion in a helper returns from the helper alone; the calling test carries on.
    ASSERT_GT(FillVideoFrame(&pool, format, w, h, reinterpret_cast<uint8_t*>(pixels.data()), 0, 0), 0);
}

// Reads the middle pixel of the surface behind a handle, with alpha masked off. The result 0 means
// black as well as no surface or no frame yet, so callers poll for a colour other than black.
QRgb CentreOf(HWND hwnd)
{
    auto* surface = dynamic_cast<kmdraw::SurfaceWindow*>(kmdraw::WindowWidget(hwnd));
    if (!surface || surface->Frame().isNull())
        return 0;
    const QImage& f = surface->Frame();
    return f.pixel(f.width() / 2, f.height() / 2) & 0xFFFFFFu;
}

TEST(FfplayWndAxisPolicy, CentredLogicalCoordinates)
{
    CFfplayWndAxisPolicy p;
    p.Resize(641, 480);
    const Rect3D view = p.GetAxisRect(1);
    // The odd width keeps its half: 641 / 2 is 320.5 on both sides, where integer halving would
    // lose half a unit.
    EXPECT_FLOAT_EQ(view.left, -320.5f);
    EXPECT_FLOAT_EQ(view.right, 320.5f);
    EXPECT_FLOAT_EQ(view.top, -240.0f);
    EXPECT_FLOAT_EQ(view.bottom, 240.0f);
    // 320 - 320.5 gives -0.5, and 240 - 240 gives 0.
    const Point3D centre = p.PixelPointToAxis(POINT{320, 240});
    EXPECT_FLOAT_EQ(centre.x, -0.5f);
    EXPECT_FLOAT_EQ(centre.y, 0.0f);
    const Rect3D r = p.PixelRectToAxis(RECT{0, 0, 641, 480});
    EXPECT_FLOAT_EQ(r.left, -320.5f);
    EXPECT_FLOAT_EQ(r.bottom, 240.0f);
    // Back to the surface: shifted by the half sizes.
    const Rect3D s = p.AxisRectToSurface(view, 2.0f);
    EXPECT_FLOAT_EQ(s.left, 0.0f);
    EXPECT_FLOAT_EQ(s.right, 641.0f);
    const Point3D sp = p.AxisPointToSurface(Point3D(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(sp.x, 320.5f);
    // Axis to pixels truncates without a shift.
    const POINT px = p.AxisPointToPixel(Point3D(10.9f, -3.7f));
    EXPECT_EQ(px.x, 10);
    EXPECT_EQ(px.y, -3);
    const RECT pr = p.AxisRectToPixel(Rect3D(1.5f, 2.5f, 3.9f, 4.1f));
    EXPECT_EQ(pr.left, 1);
    EXPECT_EQ(pr.right, 3);
    EXPECT_FLOAT_EQ(p.GetAxisPerPixel().width, 1.0f);
    ScaleParam sp2;
    EXPECT_EQ(p.GetScaleParam(sp2), 0);
}

class FfplayWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(400, 300);
        // A child widget counts as visible only while its ancestors are shown, and the hide and
        // show case depends on isVisible.
        parent.show();
        param = std::make_shared<CMediaPlayerThreadParam>();
        video = MakeSharedVideoFramePool(3, L"test_video");
        subtitle = MakeSharedVideoFramePool(3, L"test_subtitle");
    }
    HWND ParentHandle() { return kmdraw::WindowHandle(&parent); }

    // Declared first and so destroyed last, after the pools and the parameter; the windows under
    // test are locals of the cases and are gone earlier still.
    QWidget parent;
    std::shared_ptr<CMediaPlayerThreadParam> param;
    std::shared_ptr<video_frame_pool_t> video, subtitle;
};

TEST_F(FfplayWndTest, ShowsTheNewestFramesVideoThenSubtitles)
{
    auto wnd = std::make_unique<CFfplayWnd>(param, video, subtitle);
    wnd->CreateOrMove(ParentHandle(), RECT{10, 20, 170, 140});
    ASSERT_TRUE(WaitFor([&] { return wnd->GetHwnd() != nullptr; }));
    QWidget* surface = kmdraw::WindowWidget(wnd->GetHwnd());
    ASSERT_NE(surface, nullptr);
    // RECT holds edges and QRect a size: 170 - 10 = 160, 140 - 20 = 120. The placed widget is the
    // surface's parent, not the surface itself.
    EXPECT_EQ(surface->parentWidget()->geometry(), QRect(10, 20, 160, 120));

    // Nothing changed in the pools: nothing is presented.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd->PresentCount(), 0u);

    PushFrame(*video, 32, 24, 0xFF0000FFu); // blue
    // Read as a 32-bit number the pixel is alpha, red, green, blue from the top, so 0xFF0000FF is
    // opaque blue and compares as 0x0000FF once masked.
    ASSERT_TRUE(WaitFor([&] { return CentreOf(wnd->GetHwnd()) == 0x0000FFu; }));
    const uint64_t afterVideo = wnd->PresentCount();
    EXPECT_GE(afterVideo, 1u);

    // A subtitle arriving alone draws over the video.
    PushFrame(*subtitle, 32, 24, 0xFF00FF00u); // green
    ASSERT_TRUE(WaitFor([&] { return CentreOf(wnd->GetHwnd()) == 0x00FF00u; }));
    EXPECT_GT(wnd->PresentCount(), afterVideo);

    // A frame of another format is not drawn: the picture stays.
    const uint64_t before = wnd->PresentCount();
    // The refused frame is now the newest one in the video pool, so an unchanged count shows that
    // its format was looked at and not just its arrival.
    PushFrame(*video, 32, 24, 0xFFFF0000u, FrameFormatYUV420);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd->PresentCount(), before);
    std::vector<std::shared_ptr<P2L_MediaPlayerNode>> events;
    param->p2l.TakeAll(events);
    EXPECT_TRUE(events.empty()); // a working context reports nothing
}

TEST_F(FfplayWndTest, HideMovesOffAndShowRestores)
{
    CFfplayWnd wnd(param, video, subtitle);
    wnd.Move(RECT{0, 0, 10, 10}, 1); // no window yet: nothing
    wnd.CreateOrMove(ParentHandle(), RECT{0, 0, 100, 80});
    ASSERT_TRUE(WaitFor([&] { return wnd.GetHwnd() != nullptr; }));
    QWidget* view = kmdraw::WindowWidget(wnd.GetHwnd())->parentWidget();
    wnd.Move(RECT{5, 6, 105, 86}, 0);
    ASSERT_TRUE(WaitFor([&] { return !view->isVisible(); }));
    // Hiding disregards the rectangle passed with it: the view collapses to zero size at (-1, -1).
    // Showing takes its place from the rectangle of its own call.
    EXPECT_EQ(view->geometry().topLeft(), QPoint(-1, -1));
    EXPECT_EQ(view->geometry().size(), QSize(0, 0));
    wnd.Move(RECT{5, 6, 105, 86}, 1);
    ASSERT_TRUE(WaitFor([&] { return view->isVisible(); }));
    EXPECT_EQ(view->geometry(), QRect(5, 6, 100, 80));
    // A second create moves the existing window.
    wnd.CreateOrMove(ParentHandle(), RECT{50, 40, 90, 70});
    ASSERT_TRUE(WaitFor([&] { return view->geometry() == QRect(50, 40, 40, 30); }));
}

TEST_F(FfplayWndTest, MissingContextIsReportedOnceAndNothingIsPresented)
{
    {
        CFfplayWnd wnd(param, video, subtitle);
        // Set ahead of CreateOrMove, so the first attempt to get a context already comes back
        // empty.
        wnd.SetContextFactory([](std::shared_ptr<CAxisPolicyBase>) { return std::shared_ptr<CGraphContext>(); });
        wnd.CreateOrMove(ParentHandle(), RECT{0, 0, 100, 80});
        std::vector<std::shared_ptr<P2L_MediaPlayerNode>> events;
        ASSERT_TRUE(WaitFor([&] {
            // Each round takes into a fresh vector and appends, so events from an earlier round
            // are kept whatever TakeAll does with its target.
            std::vector<std::shared_ptr<P2L_MediaPlayerNode>> more;
            param->p2l.TakeAll(more);
            events.insert(events.end(), more.begin(), more.end());
            return !events.empty();
        }));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]->type, MPE_ERROR);
        EXPECT_EQ(events[0]->code, WB_E_GRAPH_UNSUPPORTED);
        EXPECT_EQ(events[0]->reason, L"");
        PushFrame(*video, 16, 16, 0xFFFFFFFFu);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        QCoreApplication::processEvents();
        EXPECT_EQ(wnd.PresentCount(), 0u);
        EXPECT_EQ(wnd.GetHwnd(), nullptr);
    }
    // The view goes with the window object.
    WaitFor([&] { return parent.findChildren<QWidget*>().isEmpty(); }, 2000);
    EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
}

TEST_F(FfplayWndTest, NoParentNoWindow)
{
    CFfplayWnd wnd(param, video, subtitle);
    wnd.CreateOrMove(nullptr, RECT{0, 0, 100, 80});
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd.GetHwnd(), nullptr);
    // findChildren searches the whole tree, so a view made without a handle would be found too.
    EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
}

TEST(VideoSite, PreDrawTakesOnlyBgraFramesOfSize)
{
    QWidget host;
    host.resize(64, 64);
    // The host owns the surface as its Qt parent, so it is not deleted here. The context is
    // declared later and destroyed first, while its window still exists.
    auto* surface = new kmdraw::SurfaceWindow(&host);
    surface->resize(64, 64);
    CD2D1Context context(std::make_shared<CFfplayWndAxisPolicy>(), 0, 0);
    HWND hwnd = kmdraw::WindowHandle(surface);
    ASSERT_GE(context.Init(hwnd, false, 0, 0), 0);
    std::vector<uint32_t> px(8 * 4, 0xFF123456u);
    // The other rows each differ from the accepted first row in one field, which pins the refusal
    // on that field.
    struct Case {
        FrameDataFormat format;
        uint32_t w, h;
        int expected;
    } cases[] = {{FrameFormatBGRA, 8, 4, 1}, {FrameFormatBGRA, 0, 4, 0}, {FrameFormatBGRA, 8, 0, 0},
                 {FrameFormatYUV420, 8, 4, 0}, {FrameFormatNone, 8, 4, 0}};
    for (const auto& c : cases) {
        CVeinsIndex veins;
        video_frame_image_t frame;
        if (c.w && c.h) {
            // The picture is filled as BGRA even for rows with another format, and the fields are
            // overwritten afterwards. A refused format therefore still has real pixels behind it.
            ASSERT_GT(FillVideoFrame(&frame, FrameFormatBGRA, c.w, c.h, reinterpret_cast<uint8_t*>(px.data()), 0, 0),
                      0);
        }
        frame.format = c.format;
        frame.width = c.w;
        frame.height = c.h;
        EXPECT_EQ(CVideoSite::PreDraw(&context, veins, &frame), c.expected) << c.format << " " << c.w << "x" << c.h;
        if (c.expected) {
            // The index left in veins has to lead to something of the frame's size inside the
            // context.
            uint32_t w = 0, h = 0;
            ASSERT_GE(context.GetVeinsMeta(veins.GetIndex(), w, h), 0);
            EXPECT_EQ(w, 8u);
            EXPECT_EQ(h, 4u);
        }
    }
    CVeinsIndex veins;
    // A missing frame or context answers 0 just as a refused frame does, so the result does not
    // tell them apart.
    EXPECT_EQ(CVideoSite::PreDraw(&context, veins, nullptr), 0);
    EXPECT_EQ(CVideoSite::PreDraw(nullptr, veins, nullptr), 0);
}

} // namespace
