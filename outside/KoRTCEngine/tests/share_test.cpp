// Sharing over the X screen of the test's own virtual X server.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include "displaysnapshot.h"
#include "engine.h"
#include "testsettings.h"
#include "reportlines.h"
#include "testwindows.h"
#include "cloudlogin.h"

namespace {

using km::test::PixelAt;

// Reports of a share, in order.
class ShareReports final : public IKoCloudRTCEngineCallback, public kortc::test::ReportLines {
public:
    void OnWindowCaptureEventNotify(KoCloudWindowCaptureEvent e) override { Add("capture " + std::to_string(int(e))); }
    void OnFirstLocalVideoFrame(TagKoCloudRTCStreamType s) override { Add("first local " + std::to_string(int(s))); }
    void OnEnterRoom(bool success, int64_t) override { Add("enter " + std::to_string(success)); }
    void OnUserSubStreamAvailable(const char* id, bool on) override { Add("share " + std::string(id) + " " + std::to_string(on)); }
};

// The frames the share hands to the encoder's place.
class Sink {
public:
    struct Frame {
        int width = 0, height = 0;
        std::vector<uint8_t> data;
        uint8_t Y(int x, int y) const { return data[size_t(y) * size_t(width) + size_t(x)]; }
    };
    kortc::Engine::ShareFrameSink Fn()
    {
        return [this](const KoCloudRTCVideoFrame& f) {
            std::lock_guard<std::mutex> lock(mu);
            EXPECT_EQ(f.videoFormat, KoPixel_I420);
            EXPECT_EQ(size_t(f.length), size_t(f.width) * f.height * 3 / 2);
            last.width = int(f.width);
            last.height = int(f.height);
            last.data.assign(reinterpret_cast<const uint8_t*>(f.data), reinterpret_cast<const uint8_t*>(f.data) + f.length);
            ++count;
            cv.notify_all();
        };
    }
    // Waits for a frame after those seen so far that satisfies `good`.
    bool WaitFor(const std::function<bool(const Frame&)>& good)
    {
        std::unique_lock<std::mutex> lock(mu);
        const int seen = count;
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return count > seen && good(last); });
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(mu);
        return count;
    }
    std::mutex mu;
    std::condition_variable cv;
    Frame last;
    int count = 0;
};

class ShareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windows.ok()) << "the tests run under Xvfb";
        grabber = platform::x11::Grabber::Open();
        ASSERT_TRUE(grabber);
        engine.SetCallback(&reports);
    }
    void TearDown() override { engine.Shutdown(); }
    // This engine enters `room` as u1, once a window `colour` shows at
    // (40, 30); the window's id.
    xcb_window_t EnterBeside(const std::string& room, uint32_t colour, const char* name)
    {
        const xcb_window_t w = windows.Make(40, 30, 200, 120, colour, name);
        windows.Sync();
        if (engine.Init("app", MediaRoomKey(room).c_str(), 3, dir.file("log").c_str()) != 0)
            return 0;
        engine.EnterRoom(room.c_str(), "u1", 0, "first");
        return reports.WaitForLine("enter 1") ? w : 0;
    }
    // The second member "u2" (`kortc_peer` in `mode`, "share" or
    // "share-twice", which reads its input), once this end is told of its
    // share; null when it did not get there.
    std::unique_ptr<km::test::ChildProcess> Sharer(const std::string& room, const char* mode, int stayMs)
    {
        km::test::ChildProcess::Options options;
        options.pipeInput = std::string(mode) == "share-twice";
        auto peer = std::make_unique<km::test::ChildProcess>(
            km::test::binDir() + "/kortc_peer", std::vector<std::string>{room, "u2", std::to_string(stayMs), mode},
            options);
        std::string line;
        const bool ready = peer->started() && peer->readLine(line) && line == "ready";
        EXPECT_TRUE(ready) << "the sharer said " << line;
        const bool told = ready && reports.WaitForLine("share u2 1");
        EXPECT_TRUE(told) << "no share of the sharer's was announced";
        return told ? std::move(peer) : nullptr;
    }
    km::test::TempDir dir;
    km::test::TestWindows windows;
    std::unique_ptr<platform::x11::Grabber> grabber;
    ShareReports reports;
    kortc::Engine engine{kortc::test::TestSettings()};
};

} // namespace

TEST_F(ShareTest, DisplaysAreListedWithAPictureOfWhatTheyShow)
{
    windows.Make(0, 0, windows.screenWidth() / 2, windows.screenHeight(), 0xff0000, "left half");
    ASSERT_TRUE(km::test::DesktopShows(*grabber, 10, 10, 0xffff0000u));
    IKoCloudRTCDisplaySourceCollection* list = engine.GetDisplaySources();
    ASSERT_GE(list->GetCount(), 1u);
    EXPECT_EQ(list->GetSource(list->GetCount()), nullptr);
    IKoCloudRTCDisplaySource* first = list->GetSource(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsPrimary());
    EXPECT_STRNE(first->GetSourceName(), "");
    int x, y, w, h;
    ASSERT_TRUE(first->GetSourceRect(x, y, w, h));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(w, windows.screenWidth());
    EXPECT_EQ(h, windows.screenHeight());

    const KoCloudRTCImageBuffer image = first->GetSourceImage();
    ASSERT_NE(image.data, nullptr);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(image.data, int(image.length), "BMP"));
    EXPECT_EQ(picture.width(), kortc::kDisplayImageWidth); // 16:9 fills 320 x 180
    EXPECT_EQ(picture.height(), kortc::kDisplayImageHeight);
    EXPECT_EQ(picture.pixel(10, 90), qRgb(255, 0, 0));
    EXPECT_NE(picture.pixel(300, 90), qRgb(255, 0, 0));

    EXPECT_EQ(engine.GetDisplaySources(), list); // nothing changed: the same list
    auto* core = static_cast<kortc::DisplaySourceList*>(list);
    EXPECT_EQ(core->HandedOutCount(), 1u);
    list->ReleaseSource(first);
    EXPECT_EQ(core->HandedOutCount(), 0u);
    list->ReleaseSource(first); // twice: ignored
}

TEST_F(ShareTest, WindowsAreListedTopmostFirstAndReleasedBack)
{
    const xcb_window_t a = windows.Make(100, 100, 200, 100, 0x00ff00, "共享 A", true, true, 77);
    const xcb_window_t b = windows.Make(150, 150, 200, 100, 0x0000ff, "B");
    IKoCloudRTCWindowSourceCollection* list = engine.GetWindowSources();
    ASSERT_GE(list->GetCount(), 2u);
    IKoCloudRTCWindowSource* top = list->GetSource(0);
    IKoCloudRTCWindowSource* next = list->GetSource(1);
    ASSERT_TRUE(top && next);
    EXPECT_EQ(top->GetSourceWindow(), KoWindowHandle(b));
    EXPECT_STREQ(top->GetSourceTitle(), "B");
    EXPECT_EQ(next->GetSourceWindow(), KoWindowHandle(a));
    EXPECT_STREQ(next->GetSourceTitle(), "共享 A");
    EXPECT_STREQ(next->GetSourceClassName(), "DeskApp");
    EXPECT_EQ(next->GetSourceAttribute(), 77);
    list->ReleaseSource(top);
    list->ReleaseSource(next);
    EXPECT_EQ(static_cast<kortc::WindowSourceList*>(list)->HandedOutCount(), 0u);

    windows.Destroy(b);
    IKoCloudRTCWindowSourceCollection* after = engine.GetWindowSources();
    EXPECT_NE(after, list);
    EXPECT_EQ(after->GetCount(), list->GetCount() - 1);
    IKoCloudRTCWindowSource* old = list->GetSource(0); // the old list is still readable
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->GetSourceWindow(), KoWindowHandle(b));
    list->ReleaseSource(old);
}

TEST_F(ShareTest, ThumbnailsAreDrawnFittedIntoTheirPlace)
{
    const xcb_window_t target = windows.Make(600, 300, 400, 300, 0x000000, "picker");
    const xcb_window_t source = windows.Make(1200, 700, 200, 100, 0x00ff00, "source");
    ASSERT_TRUE(km::test::DesktopShows(*grabber, 1210, 710, 0xff00ff00u));
    ASSERT_TRUE(km::test::DesktopShows(*grabber, 610, 310, 0xff000000u));
    IKoCloudRTCThumbnailRenderer* renderer = engine.GetThumbnailRenderer();
    ASSERT_NE(renderer, nullptr);
    const KoCloudRTCRect place{10, 10, 110, 110};
    const KoCloudRTCRect inverted{50, 50, 40, 60};
    EXPECT_FALSE(renderer->UpdateThumbnail(target, &inverted, source));
    EXPECT_FALSE(renderer->UpdateThumbnail(target, nullptr, source));
    ASSERT_TRUE(renderer->UpdateThumbnail(target, &place, source));
    renderer->EndUpdate();
    // 200 x 100 fitted into 100 x 100: 100 x 50, centred (rows 35..84).
    EXPECT_TRUE(km::test::DesktopShows(*grabber, 600 + 60, 300 + 60, 0xff00ff00u));
    EXPECT_TRUE(km::test::DesktopShows(*grabber, 600 + 10, 300 + 35, 0xff00ff00u));
    platform::x11::Image above;
    ASSERT_TRUE(grabber->GrabArea(600 + 60, 300 + 34, 1, 1, above));
    EXPECT_EQ(PixelAt(above, 0, 0), 0xff000000u);
    const KoCloudRTCRect none{0, 0, 0, 0};
    EXPECT_TRUE(renderer->UpdateThumbnail(target, &none, source));
    renderer->ClearThumbnails();
}

TEST_F(ShareTest, ADisplayShareGrabsTheScreenWithoutExcludedWindows)
{
    Sink sink;
    engine.SetShareFrameSink(sink.Fn());
    windows.Make(0, 0, 400, 300, 0xffffff, "white");
    const xcb_window_t secret = windows.Make(500, 0, 200, 200, 0xffffff, "secret");
    ASSERT_TRUE(km::test::DesktopShows(*grabber, 510, 10, 0xffffffffu));
    EXPECT_FALSE(engine.StartDisplayShare(5));
    engine.AddExcludeShareWindow(secret);
    ASSERT_TRUE(engine.StartDisplayShare(0));
    const int W = windows.screenWidth() & ~1, H = windows.screenHeight() & ~1;
    ASSERT_TRUE(sink.WaitFor([&](const Sink::Frame& f) {
        return f.width == W && f.height == H && f.Y(10, 10) == 235 && f.Y(510, 10) == 16;
    }));
    ASSERT_TRUE(reports.WaitForLine("first local 1"));
    EXPECT_EQ(reports.Lines().front(), "capture 0");

    engine.RemoveExcludeShareWindow(secret);
    EXPECT_TRUE(sink.WaitFor([](const Sink::Frame& f) { return f.Y(510, 10) == 235; }));
    engine.ReduceScreenCastResoluion();
    EXPECT_TRUE(sink.WaitFor([&](const Sink::Frame& f) { return f.width == W / 2 && f.height == H / 2 && f.Y(5, 5) == 235; }));

    EXPECT_TRUE(engine.StopDisplayShare());
    ASSERT_TRUE(reports.WaitForLine("capture 3"));
    const int frames = sink.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(sink.Count(), frames); // none after the stop
    EXPECT_FALSE(engine.StopDisplayShare());
}

// The sharer's own bar and dialogs are excluded: a share shows the desktop
// where they lie, what is beneath them, neither them nor a cover over it.
TEST_F(ShareTest, ADisplayShareShowsWhatLiesBeneathAnExcludedWindow)
{
    Sink sink;
    engine.SetShareFrameSink(sink.Fn());
    windows.Make(0, 0, 400, 300, 0xffffff, "white");
    const xcb_window_t bar = windows.Make(100, 100, 200, 60, 0xff0000, "share bar");
    ASSERT_TRUE(km::test::DesktopShows(*grabber, 150, 120, 0xffff0000u)) << "the screen shows the bar";
    engine.AddExcludeShareWindow(bar);
    ASSERT_TRUE(engine.StartDisplayShare(0));
    uint8_t under = 0, beside = 0;
    // White is Y 235, red 63 and black 16 (BT.709).
    EXPECT_TRUE(sink.WaitFor([&](const Sink::Frame& f) {
        under = f.Y(150, 120);
        beside = f.Y(350, 250);
        return under == 235 && beside == 235;
    })) << "the shared picture shows Y " << int(under) << " where the excluded bar lies";
    // A dialog excluded while the share runs goes out of it too.
    const xcb_window_t dialog = windows.Make(20, 200, 120, 80, 0xff0000, "dialog");
    ASSERT_TRUE(km::test::DesktopShows(*grabber, 60, 220, 0xffff0000u));
    engine.AddExcludeShareWindow(dialog);
    EXPECT_TRUE(sink.WaitFor([&](const Sink::Frame& f) {
        under = f.Y(60, 220);
        return under == 235 && f.Y(150, 120) == 235;
    })) << "the dialog shows as Y " << int(under);
    engine.RemoveExcludeShareWindow(dialog);
    EXPECT_TRUE(sink.WaitFor([](const Sink::Frame& f) { return f.Y(60, 220) == 63 && f.Y(150, 120) == 235; }))
        << "a window no longer excluded is shared";
    EXPECT_TRUE(engine.StopDisplayShare());
    windows.Destroy(dialog);
    windows.Destroy(bar);
}

// An excluded translucent window (an annotation layer over the desktop)
// is left out of the shared picture, ink and all: what lies beneath goes
// out, not the ink and not a black cover.
TEST_F(ShareTest, ADisplayShareLeavesOutAnExcludedLayerWithWhatItDraws)
{
    Sink sink;
    engine.SetShareFrameSink(sink.Fn());
    windows.Make(0, 0, 400, 300, 0xffffff, "white");
    const xcb_window_t layer = windows.MakeTranslucent(0, 0, 400, 300);
    ASSERT_NE(layer, 0u);
    platform::x11::Image ink;
    ink.width = 40;
    ink.height = 40;
    ink.bgra.assign(40 * 40 * 4, 0);
    platform::x11::FillRect(ink, 0, 0, 40, 40, 0xff0000ffu);
    ASSERT_TRUE(grabber->DrawPicture(layer, 100, 100, ink));
    ASSERT_TRUE(km::test::DesktopShows(*grabber, 110, 110, 0xff0000ffu)) << "the screen shows the ink";
    engine.AddExcludeShareWindow(layer);
    ASSERT_TRUE(engine.StartDisplayShare(0));
    // Its program draws the ink again once the server keeps its content.
    EXPECT_TRUE(sink.WaitFor([&](const Sink::Frame& f) {
        grabber->DrawPicture(layer, 100, 100, ink);
        return f.Y(110, 110) == 235 && f.Y(300, 200) == 235;
    })) << "the shared picture holds the layer's ink";
    engine.RemoveExcludeShareWindow(layer);
    EXPECT_TRUE(sink.WaitFor([&](const Sink::Frame& f) {
        grabber->DrawPicture(layer, 100, 100, ink);
        return f.Y(110, 110) < 100;
    })) << "a layer no longer excluded does not show in the shared picture";
    EXPECT_TRUE(engine.StopDisplayShare());
    windows.Destroy(layer);
}

TEST_F(ShareTest, ThePointerIsInTheSharedPictureUnlessTurnedOff)
{
    Sink sink;
    engine.SetShareFrameSink(sink.Fn());
    windows.Make(0, 0, 400, 300, 0xffffff, "white");
    ASSERT_TRUE(km::test::DesktopShows(*grabber, 10, 10, 0xffffffffu));
    windows.WarpPointer(100, 100);
    // A dark, opaque pixel of the pointer, where the white window lies under it.
    platform::x11::CursorImage pointer;
    ASSERT_TRUE(grabber->Cursor(pointer));
    int px = -1, py = -1;
    for (int y = 0; y < pointer.height && px < 0; ++y) {
        for (int x = 0; x < pointer.width; ++x) {
            const uint32_t c = pointer.argb[size_t(y) * size_t(pointer.width) + size_t(x)];
            if ((c >> 24) == 0xff && ((c >> 16) & 0xff) < 0x40 && ((c >> 8) & 0xff) < 0x40) {
                px = pointer.x + x;
                py = pointer.y + y;
                break;
            }
        }
    }
    ASSERT_GE(px, 0) << "the pointer has a dark pixel";
    ASSERT_TRUE(engine.StartDisplayShare(0));
    EXPECT_TRUE(sink.WaitFor([&](const Sink::Frame& f) { return f.Y(10, 10) == 235 && f.Y(px, py) < 100; }))
        << "drawn by default";
    engine.SetCaptureCursor(false);
    EXPECT_TRUE(sink.WaitFor([&](const Sink::Frame& f) { return f.Y(px, py) == 235; }));
    engine.SetCaptureCursor(true);
    EXPECT_TRUE(sink.WaitFor([&](const Sink::Frame& f) { return f.Y(px, py) < 100; }));
    EXPECT_TRUE(engine.StopDisplayShare());
}

TEST_F(ShareTest, AWindowSharePausesWhileHiddenAndFailsWhenTheWindowGoes)
{
    Sink sink;
    engine.SetShareFrameSink(sink.Fn());
    const xcb_window_t w = windows.Make(300, 200, 301, 151, 0x0000ff, "shared");
    ASSERT_TRUE(km::test::DesktopShows(*grabber, 310, 210, 0xff0000ffu));
    EXPECT_FALSE(engine.StartWindowShare(0x7ffffff0));
    ASSERT_TRUE(engine.StartWindowShare(w));
    // Odd sizes lose a column and a row; blue is Y 32 (BT.709).
    ASSERT_TRUE(sink.WaitFor([](const Sink::Frame& f) { return f.width == 300 && f.height == 150 && f.Y(150, 75) == 32; }));
    ASSERT_TRUE(reports.WaitForLine("capture 0"));
    {
        // Covered by another window, the shared window still goes out as it is.
        const xcb_window_t over = windows.Make(400, 250, 200, 100, 0xff0000, "over");
        ASSERT_TRUE(km::test::DesktopShows(*grabber, 460, 285, 0xffff0000u));
        // The frame being grabbed as it came may show it once; the next ones may not.
        ASSERT_TRUE(sink.WaitFor([](const Sink::Frame&) { return true; }));
        for (int i = 0; i < 3; ++i) {
            uint8_t y = 0;
            ASSERT_TRUE(sink.WaitFor([&y](const Sink::Frame& f) {
                y = f.Y(160, 85);
                return true;
            }));
            EXPECT_EQ(y, 32) << "frame " << i << " shows the window over it";
        }
        windows.Destroy(over);
    }
    windows.Unmap(w);
    ASSERT_TRUE(reports.WaitForLine("capture 1"));
    const int hidden = sink.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LE(sink.Count(), hidden + 1); // at most one grabbed as it went
    windows.Map(w);
    EXPECT_TRUE(sink.WaitFor([](const Sink::Frame& f) { return f.Y(150, 75) == 32; }));
    windows.Destroy(w);
    ASSERT_TRUE(reports.WaitForLine("capture 2"));
    const std::vector<std::string> lines = reports.Lines();
    const auto count = [&lines](const std::string& l) { return std::count(lines.begin(), lines.end(), l); };
    EXPECT_EQ(count("capture 0"), 2); // started, and again when shown
    EXPECT_EQ(count("capture 1"), 1);
}

// A member's share arrives encoded: what the member's screen shows, at its size.
TEST_F(ShareTest, AMembersShareArrivesAsItsScreenShows)
{
    const std::string room = "share-room-" + std::to_string(::getpid());
    // Blue (Y 32) where the receiver looks.
    const xcb_window_t w = EnterBeside(room, 0x0000ff, "seen");
    ASSERT_NE(w, 0u);
    // The sharer stays past the wait below; the test's end ends it.
    const auto peer = Sharer(room, "share", 60000);
    ASSERT_TRUE(peer);

    struct Frames final : IKoCloudRTCVideoRenderCallback {
        void OnRenderVideoFrame(const char*, TagKoCloudRTCStreamType stream, KoCloudRTCVideoFrame* f) override
        {
            const auto* y = reinterpret_cast<const uint8_t*>(f->data);
            const bool whole = stream == KoStream_Sub && f->length == f->width * f->height * 3 / 2;
            const bool blue = whole && f->width > 140 && f->height > 90 && std::abs(int(y[90 * f->width + 140]) - 32) <= 4;
            (blue ? good : bad)++;
            width = int(f->width);
            // Both ends run on this machine's steady clock.
            const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count();
            const int64_t held = nowMs - int64_t(f->timestamp);
            if (held < leastHeldMs)
                leastHeldMs = held;
        }
        std::atomic<int> good{0}, bad{0}, width{0};
        std::atomic<int64_t> leastHeldMs{1 << 30};
    } frames;
    engine.SetRemoteVideoRenderCallback("u2", KoStream_Sub, KoPixel_I420, &frames);
    ASSERT_TRUE(engine.StartRemoteSubStreamView("u2", 0));
    // On a loaded machine the share's first pictures can take seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (frames.good < 3 && frames.bad == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(frames.good.load(), 3);
    EXPECT_EQ(frames.bad.load(), 0);
    EXPECT_EQ(frames.width.load(), windows.screenWidth() & ~1);
    // Shown by the sharer's sound, which the receiver holds back at least
    // 40 ms: no picture is shown as soon as it arrives.
    std::printf("share pictures held back at least %lld ms\n", static_cast<long long>(frames.leastHeldMs.load()));
    EXPECT_GE(frames.leastHeldMs.load(), 39);
    EXPECT_TRUE(engine.StopRemoteSubStreamView("u2"));
    EXPECT_FALSE(engine.StopRemoteSubStreamView("u2"));
    engine.SetRemoteVideoRenderCallback("u2", KoStream_Sub, KoPixel_I420, nullptr);
    engine.ExitRoom(0);
    windows.Destroy(w);
}

// A member who shares again: the receiver shows the new share as the screen
// is now, not the first share's last picture where nothing moves (the new
// share's frames, numbered from the start again, were taken for late ones,
// and those numbered past the first share's were decoded on its picture).
TEST_F(ShareTest, AMembersSecondShareShowsTheScreenAsItIsNow)
{
    const std::string room = "share-again-" + std::to_string(::getpid());
    const xcb_window_t first = EnterBeside(room, 0x0000ff, "first");
    ASSERT_NE(first, 0u);
    const auto peer = Sharer(room, "share-twice", 3000);
    ASSERT_TRUE(peer);

    // The luma where the window lies.
    struct Frames final : IKoCloudRTCVideoRenderCallback {
        void OnRenderVideoFrame(const char*, TagKoCloudRTCStreamType stream, KoCloudRTCVideoFrame* f) override
        {
            if (stream != KoStream_Sub || f->length != f->width * f->height * 3 / 2 || f->width <= 140 ||
                f->height <= 90)
                return;
            std::lock_guard<std::mutex> lock(mu);
            lumas.push_back(reinterpret_cast<const uint8_t*>(f->data)[90 * f->width + 140]);
            cv.notify_all();
        }
        // Waits for a picture after the first `after` whose luma is near `y`.
        bool WaitFor(size_t after, int y, std::chrono::seconds limit = std::chrono::seconds(10))
        {
            std::unique_lock<std::mutex> lock(mu);
            return cv.wait_for(lock, limit, [&] {
                return std::any_of(lumas.begin() + std::ptrdiff_t(std::min(after, lumas.size())), lumas.end(),
                                   [y](int l) { return std::abs(l - y) <= 4; });
            });
        }
        size_t Count()
        {
            std::lock_guard<std::mutex> lock(mu);
            return lumas.size();
        }
        int Last()
        {
            std::lock_guard<std::mutex> lock(mu);
            return lumas.empty() ? -1 : lumas.back();
        }
        std::mutex mu;
        std::condition_variable cv;
        std::vector<int> lumas;
    } frames;
    engine.SetRemoteVideoRenderCallback("u2", KoStream_Sub, KoPixel_I420, &frames);
    ASSERT_TRUE(engine.StartRemoteSubStreamView("u2", 0));
    // A subscription's first pictures took over 10 s on a loaded machine
    // (about 2 s on a quiet one); the time is printed.
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(frames.WaitFor(0, 32, std::chrono::seconds(30))) << "the first share's blue does not arrive";
    std::printf("the first share's first picture after %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - asked)
                                           .count()));
    // The first share goes on for a while, as a user's does.
    const size_t seen = frames.Count();
    for (int i = 0; i < 1000 && frames.Count() < seen + 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::string line;
    ASSERT_TRUE(peer->writeLine("stop"));
    ASSERT_TRUE(peer->readLine(line));
    ASSERT_EQ(line, "stopped");
    windows.Destroy(first);
    windows.Make(40, 30, 200, 120, 0x00ff00, "second");
    windows.Sync();
    ASSERT_TRUE(km::test::DesktopShows(*grabber, 140, 90, 0xff00ff00u));
    const size_t before = frames.Count();
    ASSERT_TRUE(peer->writeLine("again"));
    ASSERT_TRUE(peer->readLine(line));
    ASSERT_EQ(line, "shared again");
    // Green: Y = 16 + 219 * 0.7152 (BT.709, as blue gives 32).
    EXPECT_TRUE(frames.WaitFor(before, 173)) << "the second share does not show the screen as it is now ("
                                             << frames.Count() - before << " pictures since, the last of luma "
                                             << frames.Last() << ")";
    engine.SetRemoteVideoRenderCallback("u2", KoStream_Sub, KoPixel_I420, nullptr);
    engine.ExitRoom(0);
}

namespace {

struct SnapshotAnswers : KoCloudRTCDisplaySnapshotCallback {
    std::vector<std::pair<bool, std::string>> results;
    void OnSnapshotResult(bool success, const char* file) override { results.emplace_back(success, file); }
};

} // namespace

// The region of a display goes into the file the board asked for; a display
// that does not exist writes nothing and says so.
TEST_F(ShareTest, TheDisplaySnapshotWritesTheRegionAskedFor)
{
    km::test::TempHome home;
    windows.Make(0, 0, 200, 100, 0x00ff00, "green");
    windows.Make(200, 0, 200, 100, 0x0000ff, "blue");
    ASSERT_TRUE(km::test::DesktopShows(*grabber, 10, 10, 0xff00ff00u));
    ASSERT_TRUE(km::test::DesktopShows(*grabber, 210, 10, 0xff0000ffu));
    std::unique_ptr<kortc::DisplaySnapshot> snapshot(kortc::DisplaySnapshot::Create());
    ASSERT_NE(snapshot, nullptr);
    SnapshotAnswers answers;
    snapshot->SetCallback(&answers);
    snapshot->ClearExcludedWindows();
    snapshot->AddExcludedWindow(42);
    snapshot->SetRegion(150, 20, 100, 50);
    const std::string file = home.file("board/page 1.png");
    ASSERT_TRUE(snapshot->Snapshot(0, file.c_str()));
    ASSERT_EQ(answers.results.size(), 1u);
    EXPECT_TRUE(answers.results[0].first);
    EXPECT_EQ(answers.results[0].second, file);
    const QImage picture(QString::fromStdString(file));
    ASSERT_EQ(picture.size(), QSize(100, 50));
    EXPECT_EQ(picture.pixel(10, 10), 0xff00ff00u) << "left of x 200: green";
    EXPECT_EQ(picture.pixel(90, 40), 0xff0000ffu) << "right of x 200: blue";
    EXPECT_EQ(snapshot->ExcludedWindows(), std::vector<uint64_t>{42});

    const std::string nowhere = home.file("board/page 2.png");
    ASSERT_TRUE(snapshot->Snapshot(7, nowhere.c_str()));
    ASSERT_EQ(answers.results.size(), 2u);
    EXPECT_FALSE(answers.results[1].first);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(nowhere)));
    EXPECT_FALSE(snapshot->Snapshot(0, ""));
}

namespace {

// How many pixels of the picture are exactly `argb`.
int PixelsOf(const QImage& picture, uint32_t argb)
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            n += picture.pixel(x, y) == argb ? 1 : 0;
    return n;
}

} // namespace

// The windows the board leaves out never show in its snapshot: an opaque
// red one and a translucent layer's blue ink. Where they lie the picture
// holds what lies beneath (a white window) once that was read, black
// before; the rest is the screen as it is.
TEST_F(ShareTest, TheDisplaySnapshotLeavesOutTheWindowsAskedFor)
{
    km::test::TempHome home;
    windows.Make(0, 0, 400, 300, 0xffffff, "white");
    const xcb_window_t red = windows.Make(100, 50, 120, 80, 0xff0000, "tool bar");
    const xcb_window_t layer = windows.MakeTranslucent(250, 50, 120, 80);
    ASSERT_NE(layer, 0u);
    platform::x11::Image ink;
    ink.width = 40;
    ink.height = 40;
    ink.bgra.assign(40 * 40 * 4, 0);
    platform::x11::FillRect(ink, 0, 0, 40, 40, 0xff0000ffu);
    ASSERT_TRUE(grabber->DrawPicture(layer, 10, 10, ink));
    ASSERT_TRUE(km::test::DesktopShows(*grabber, 110, 60, 0xffff0000u));
    ASSERT_TRUE(km::test::DesktopShows(*grabber, 270, 70, 0xff0000ffu));
    std::unique_ptr<kortc::DisplaySnapshot> snapshot(kortc::DisplaySnapshot::Create());
    ASSERT_NE(snapshot, nullptr);
    SnapshotAnswers answers;
    snapshot->SetCallback(&answers);
    snapshot->AddExcludedWindow(red);
    snapshot->AddExcludedWindow(layer);
    snapshot->SetRegion(0, 0, 400, 300);
    int taken = 0;
    const auto take = [&](QImage& picture) {
        const std::string file = home.file("board/page " + std::to_string(++taken) + ".png");
        if (!snapshot->Snapshot(0, file.c_str()) || answers.results.size() != size_t(taken) ||
            !answers.results.back().first)
            return false;
        picture = QImage(QString::fromStdString(file));
        return picture.size() == QSize(400, 300);
    };
    QImage picture;
    ASSERT_TRUE(take(picture));
    EXPECT_EQ(PixelsOf(picture, 0xffff0000u), 0) << "the first snapshot holds the left-out window";
    EXPECT_EQ(PixelsOf(picture, 0xff0000ffu), 0) << "the first snapshot holds the left-out layer's ink";
    EXPECT_EQ(picture.pixel(10, 10), 0xffffffffu);
    EXPECT_EQ(picture.pixel(390, 290), 0xffffffffu);
    // Once the window beneath has been read, it shows where they lay.
    bool beneath = false;
    for (int attempt = 0; attempt < 100 && !beneath; ++attempt) {
        ASSERT_TRUE(take(picture));
        ASSERT_EQ(PixelsOf(picture, 0xffff0000u), 0) << "snapshot " << taken << " holds the left-out window";
        ASSERT_EQ(PixelsOf(picture, 0xff0000ffu), 0) << "snapshot " << taken << " holds the left-out layer's ink";
        beneath = PixelsOf(picture, 0xffffffffu) == 400 * 300;
        if (!beneath)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(beneath) << "the snapshot never shows the white window beneath the left-out ones";
    // A window no longer left out shows again.
    snapshot->ClearExcludedWindows();
    snapshot->AddExcludedWindow(layer);
    ASSERT_TRUE(take(picture));
    EXPECT_EQ(picture.pixel(110, 60), 0xffff0000u);
    EXPECT_EQ(PixelsOf(picture, 0xff0000ffu), 0);
    windows.Destroy(layer);
}
