// The border marks around the local user's share, drawn on a real X server
// and grabbed by the real engine: the sharer's screen shows them, the
// share's picture shows the desktop where they lie, for a share of each
// display (the second of a server with two too) and a window share alike.
#include "sharedesktopscreenframe.h"

#include "kortchelper_internal.h"
#include "testenv.h"

#include <engine.h>
#include <testwindows.h>

#include <komeetingdll/kortchelper.h>
#include <platform/x11grab.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QPoint>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The last Y plane the engine's share handed over.
class ShareLuma {
public:
    kortc::Engine::ShareFrameSink Fn()
    {
        return [this](const KoCloudRTCVideoFrame& f) {
            std::lock_guard<std::mutex> lock(m_mu);
            m_width = int(f.width);
            m_height = int(f.height);
            const auto* data = reinterpret_cast<const uint8_t*>(f.data);
            m_y.assign(data, data + size_t(f.width) * f.height);
            ++m_count;
        };
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_count;
    }
    // -1 outside the picture or before the first one.
    int Y(QPoint p)
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (p.x() < 0 || p.y() < 0 || p.x() >= m_width || p.y() >= m_height)
            return -1;
        return m_y[size_t(p.y()) * size_t(m_width) + size_t(p.x())];
    }

private:
    std::mutex m_mu;
    std::vector<uint8_t> m_y;
    int m_width = 0, m_height = 0, m_count = 0;
};

// The client's media helper over a real engine of this test's, grabbing
// the server the test runs on.
class RealEngine {
public:
    RealEngine()
    {
        CKoRTCHelper::Release();
        komeeting_test::SetRtcEngineSource([this] { return static_cast<IKoCloudRTCEngine*>(engine = new kortc::Engine); },
                                           [this] {
                                               engine->Shutdown();
                                               delete engine;
                                               engine = nullptr;
                                           });
        CKoRTCHelper::GetInstance().rtc_engine();
    }
    ~RealEngine()
    {
        if (engine)
            engine->StopDisplayShare();
        CKoRTCHelper::Release();
        komeeting_test::SetRtcEngineSource({}, {});
    }
    RealEngine(const RealEngine&) = delete;
    RealEngine& operator=(const RealEngine&) = delete;

    kortc::Engine* engine = nullptr;
};

constexpr uint32_t kDesk = 0xffffff; // Y 235 in the share (BT.709); the marks' blue is 141, black 16
constexpr uint32_t kMarkArgb = 0xff5998ffu;

// The sharer sees the marks; the share shows the desktop there and beside.
TEST(ShareMarksScreenTest, TheShareShowsTheDesktopWhereTheSharerSeesTheMarks)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server of the test run";
    ClientFixture client;
    km::test::TestWindows windows;
    ASSERT_TRUE(windows.ok());
    std::string why;
    auto grabber = platform::x11::Grabber::Open(nullptr, &why);
    ASSERT_TRUE(grabber) << why;
    // The pointer, which the share draws, away from every place looked at.
    windows.WarpPointer(windows.screenWidth() / 4 + 3, windows.screenHeight() / 4 + 7);
    // A share of each screen, and of a window on the last one (the second
    // of a server with two).
    struct Case {
        std::string name;
        int display; // -1: a window share
        QRect shared; // on the desktop
    };
    std::vector<Case> cases;
    const std::vector<platform::x11::ScreenArea> screens = grabber->Screens();
    ASSERT_FALSE(screens.empty());
    for (size_t i = 0; i < screens.size(); ++i)
        cases.push_back({"display share " + std::to_string(i), int(i),
                         QRect(screens[i].x, screens[i].y, screens[i].width, screens[i].height)});
    const platform::x11::ScreenArea& last = screens.back();
    cases.push_back({"window share", -1, QRect(last.x + 300, last.y + 200, 640, 400)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RealEngine real;
        ASSERT_NE(real.engine, nullptr);
        ShareLuma luma;
        real.engine->SetShareFrameSink(luma.Fn());
        // Another program's window: the whole desktop, or the shared window.
        const xcb_window_t desk = windows.Make(c.shared.x(), c.shared.y(), c.shared.width(), c.shared.height(), kDesk,
                                               "Shared desk");
        windows.Sync();
        // As the room places it: one pixel outside the shared area.
        ShareDesktopScreenFrame frame;
        frame.move(c.shared.topLeft() - QPoint(1, 1));
        frame.setFixedSize(c.shared.size() + QSize(2, 2));
        frame.showNormal();
        frame.raise();
        // Within the shared area: each corner's bracket, and where no mark lies.
        const QRect s = c.shared;
        const std::vector<QPoint> marks = {
            s.topLeft() + QPoint(1, 1),       s.topLeft() + QPoint(60, 0),     s.topLeft() + QPoint(0, 100),
            s.topRight() + QPoint(-60, 1),    s.topRight() + QPoint(0, 100),   s.bottomLeft() + QPoint(2, -60),
            s.bottomLeft() + QPoint(100, 0),  s.bottomRight() + QPoint(-1, -1), s.bottomRight() + QPoint(-100, -2),
        };
        const std::vector<QPoint> beside = {s.center(), s.topLeft() + QPoint(s.width() / 2, 1),
                                            s.topLeft() + QPoint(1, s.height() / 2)};
        const auto screenShows = [&](QPoint p, uint32_t argb) {
            platform::x11::Image px;
            return grabber->GrabArea(p.x(), p.y(), 1, 1, px) && km::test::PixelAt(px, 0, 0) == argb;
        };
        ASSERT_TRUE(SpinUntil(
            [&] {
                for (QPoint p : marks)
                    if (!screenShows(p, kMarkArgb))
                        return false;
                for (QPoint p : beside)
                    if (!screenShows(p, 0xff000000u | kDesk))
                        return false;
                return true;
            },
            10000))
            << "the sharer's screen does not show the marks over the desk";

        const bool window = c.display < 0;
        ASSERT_TRUE(window ? real.engine->StartWindowShare(KoWindowHandle(desk)) : real.engine->StartDisplayShare(c.display));
        // The share's picture holds the shared area only: its top-left
        // corner lies at the area's.
        std::string seen;
        const bool clear = SpinUntil(
            [&] {
                if (luma.Count() < 2)
                    return false;
                seen.clear();
                for (const std::vector<QPoint>* points : {&marks, &beside})
                    for (QPoint p : *points) {
                        const int y = luma.Y(p - s.topLeft());
                        if (y != 235)
                            seen += " (" + std::to_string(p.x()) + "," + std::to_string(p.y()) + ") Y " +
                                    std::to_string(y);
                    }
                return seen.empty();
            },
            10000);
        EXPECT_TRUE(clear) << "the share's picture does not show the desk there:" << seen;
        EXPECT_TRUE(screenShows(marks.front(), kMarkArgb)) << "the sharer no longer sees the marks";
        EXPECT_TRUE(window ? real.engine->StopWindowShare() : real.engine->StopDisplayShare());
        frame.hide();
        windows.Destroy(desk);
        windows.Sync();
    }
}

} // namespace
