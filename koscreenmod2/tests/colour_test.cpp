// Colours from a shared screen to a video tile, the whole way: the X screen
// grabbed by one engine, coded and sent through the local cloud, decoded by
// a second engine, drawn by a tile with OpenGL, and read back from the X
// server where the tile shows it.

#include "cloudlogin.h"
#include "cplaywidget.h"
#include "personinfo.h"
#include "testapp.h"

#include "engine.h"
#include "testwindows.h"

#include <testsupport/temphome.h>

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Reports final : IKoCloudRTCEngineCallback {
    void OnEnterRoom(bool success, int64_t) override { Set(success ? entered : failed); }
    void OnUserSubStreamAvailable(const char*, bool on) override
    {
        if (on)
            Set(shareOn);
    }
    void Set(bool& flag)
    {
        std::lock_guard<std::mutex> lock(mu);
        flag = true;
        cv.notify_all();
    }
    bool Wait(const bool& flag)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return flag || failed; }) && flag;
    }
    std::mutex mu;
    std::condition_variable cv;
    bool entered = false, failed = false, shareOn = false;
};

// The latest shared picture as the receiving engine hands it over.
struct LatestFrame final : IKoCloudRTCVideoRenderCallback {
    void OnRenderVideoFrame(const char*, TagKoCloudRTCStreamType stream, KoCloudRTCVideoFrame* f) override
    {
        if (stream != KoStream_Sub || f->length != f->width * f->height * 3 / 2)
            return;
        std::lock_guard<std::mutex> lock(mu);
        bytes.assign(f->data, f->data + f->length);
        width = f->width;
        height = f->height;
        ++count;
    }
    // A copy of the latest picture, in the tile's record.
    bool Take(std::vector<uint8_t>& out, KoCloudRTCVideoFrameQT& rec)
    {
        std::lock_guard<std::mutex> lock(mu);
        if (count == 0)
            return false;
        out.assign(bytes.begin(), bytes.end());
        rec = KoCloudRTCVideoFrameQT{};
        rec.data = out.data();
        rec.length = uint32_t(out.size());
        rec.width = width;
        rec.height = height;
        return true;
    }
    std::mutex mu;
    std::vector<char> bytes;
    uint32_t width = 0, height = 0;
    int count = 0;
};

struct Patch {
    const char* what;
    uint32_t rgb;
};

int Channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xff); }

std::string Text(uint32_t argb)
{
    return std::to_string(Channel(argb, 16)) + "," + std::to_string(Channel(argb, 8)) + "," +
           std::to_string(Channel(argb, 0));
}

} // namespace

TEST(SharedColours, PrimariesAndGreysReachTheTileAsTheScreenShowsThem)
{
    testApp();
    km::test::TestWindows windows;
    ASSERT_TRUE(windows.ok()) << "the test runs under Xvfb";
    std::unique_ptr<platform::x11::Grabber> grabber = platform::x11::Grabber::Open();
    ASSERT_TRUE(grabber);
    const int screenW = windows.screenWidth(), screenH = windows.screenHeight();
    ASSERT_GE(screenW, 1280);

    // Patches along the top; the tile in the lower right quarter, where no
    // patch lies (the share shows the tile too).
    const Patch patches[] = {
        {"red", 0xff0000},       {"green", 0x00ff00}, {"blue", 0x0000ff},      {"slide green", 0x00c800},
        {"white", 0xffffff},     {"black", 0x000000}, {"dark grey", 0x404040}, {"mid grey", 0x808080},
        {"light grey", 0xc0c0c0},
    };
    constexpr int kSide = 120, kStep = 140, kTop = 20;
    std::vector<xcb_window_t> made;
    for (size_t i = 0; i < std::size(patches); ++i)
        made.push_back(windows.Make(20 + int(i) * kStep, kTop, kSide, kSide, patches[i].rgb, patches[i].what));
    windows.Sync();
    ASSERT_TRUE(km::test::DesktopShows(*grabber, 20 + kSide / 2, kTop + kSide / 2, 0xffff0000u));

    QWidget window;
    window.setGeometry(screenW / 2, screenH / 2, screenW / 2, screenH / 2);
    auto* tile = new CPlayWidget(&window);
    tile->setGeometry(0, 0, screenW / 2, screenH / 2);
    tagPersonInfo person;
    person.userID = QStringLiteral("sharescreen_a");
    person.userName = person.userID;
    person.eStreamStatus = 2; // streaming: the tile draws at once
    tile->setPersonData(&person);
    window.show();
    tile->show(); // shown itself: a tile's GL surface is made then
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    km::test::TempDir dir;
    const std::string room = "colour-" + std::to_string(::getpid());
    Reports sent, seen;
    kortc::Engine sender, viewer;
    sender.SetCallback(&sent);
    viewer.SetCallback(&seen);
    // Both enter with the key of the room's running meeting, as the client's engines do.
    const std::string key = MediaRoomKey(room);
    ASSERT_FALSE(key.empty());
    ASSERT_EQ(sender.Init("app", key.c_str(), 3, dir.file("a").c_str()), 0);
    ASSERT_EQ(viewer.Init("app", key.c_str(), 3, dir.file("b").c_str()), 0);
    viewer.EnterRoom(room.c_str(), "b", 0, "viewer");
    ASSERT_TRUE(seen.Wait(seen.entered));
    sender.EnterRoom(room.c_str(), "a", 0, "sharer");
    ASSERT_TRUE(sent.Wait(sent.entered));
    ASSERT_TRUE(sender.StartDisplayShare(0));
    ASSERT_TRUE(seen.Wait(seen.shareOn));
    LatestFrame frames;
    viewer.SetRemoteVideoRenderCallback("a", KoStream_Sub, KoPixel_I420, &frames);
    ASSERT_TRUE(viewer.StartRemoteSubStreamView("a", 0));

    // What the tile shows at each patch's centre, read from the X server;
    // until every patch is within a few steps of its colour (coding settles
    // after the first key frame) or 20 s have passed.
    constexpr int kSteps = 6;
    std::vector<uint32_t> shown(std::size(patches), 0);
    auto allNear = [&] {
        bool near = true;
        for (size_t i = 0; i < std::size(patches); ++i)
            for (int shift : {16, 8, 0})
                near = near && std::abs(Channel(shown[i], shift) - Channel(patches[i].rgb, shift)) <= kSteps;
        return near;
    };
    std::vector<uint8_t> copy;
    KoCloudRTCVideoFrameQT rec{};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool drawn = false;
    while (std::chrono::steady_clock::now() < end) {
        QTest::qWait(50);
        if (!frames.Take(copy, rec) || !tile->PlayOneFrame(&rec, &person))
            continue;
        QCoreApplication::processEvents();
        QTest::qWait(30); // the tile's repaint reaches the server
        const QRect video = tile->videoRect();
        const QPoint origin = tile->mapToGlobal(video.topLeft());
        for (size_t i = 0; i < std::size(patches); ++i) {
            const int cx = 20 + int(i) * kStep + kSide / 2, cy = kTop + kSide / 2;
            platform::x11::Image px;
            if (grabber->GrabArea(origin.x() + cx * video.width() / int(rec.width),
                                  origin.y() + cy * video.height() / int(rec.height), 1, 1, px))
                shown[i] = km::test::PixelAt(px, 0, 0);
        }
        drawn = true;
        if (allNear())
            break;
    }
    ASSERT_TRUE(drawn) << "no shared picture reached the tile";
    for (size_t i = 0; i < std::size(patches); ++i) {
        bool near = true;
        for (int shift : {16, 8, 0})
            near = near && std::abs(Channel(shown[i], shift) - Channel(patches[i].rgb, shift)) <= kSteps;
        EXPECT_TRUE(near) << patches[i].what << " " << Text(patches[i].rgb) << " shows as " << Text(shown[i]);
    }

    viewer.SetRemoteVideoRenderCallback("a", KoStream_Sub, KoPixel_I420, nullptr);
    sender.StopDisplayShare();
    sender.ExitRoom(0);
    viewer.ExitRoom(0);
    sender.Shutdown();
    viewer.Shutdown();
    tile->setPersonData(nullptr);
    for (xcb_window_t w : made)
        windows.Destroy(w);
}
