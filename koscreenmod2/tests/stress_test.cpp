// Render threads deliver frames while the GUI thread adds and removes persons
// and switches layouts. Run it under the sanitizers to see the races.

#include "framemaker.h"
#include "screenfixture.h"
#include "screenhandles.h"
#include "xscreen.h"

#include <QImage>
#include <QWidget>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>

// Last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

TEST_F(ScreenTest, RenderThreadsRaceAddsRemovesAndLayoutChanges)
{
    KOScreen_JoinMeetingFinish(screen);
    std::mutex lock;
    std::vector<void*> live;
    std::set<void*> removed;
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::atomic<int> lateAccepted{0};

    auto render = [&](unsigned seed) {
        SolidFrame frame(160, 90, uint8_t(40 + seed * 30), 128, 128);
        std::mt19937 rng(seed);
        while (!stop) {
            void* h = nullptr;
            bool wasRemoved = false;
            {
                std::lock_guard<std::mutex> g(lock);
                const size_t total = live.size() + removed.size();
                if (total == 0)
                    continue;
                size_t pick = rng() % total;
                if (pick < live.size()) {
                    h = live[pick];
                } else {
                    auto it = removed.begin();
                    std::advance(it, pick - live.size());
                    h = *it;
                    wasRemoved = true;
                }
            }
            if (KOScreen_PlayFrame(screen, h, &frame.rec) == 1) {
                ++accepted;
                if (wasRemoved)
                    ++lateAccepted;
            }
            // A frame every millisecond per thread: far above 30 fps, without
            // burying the GUI thread in queued frame notices.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < 4; ++i)
        threads.emplace_back(render, i + 1);

    std::mt19937 rng(7);
    const int modes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    int made = 0;
    for (int step = 0; step < 120; ++step) {
        const int action = int(rng() % 4);
        if (action < 2 || live.size() < 2) {
            const std::string id = (step % 37 == 0 ? "sharescreen_p" : "p") + std::to_string(made++);
            void* h = add(id.c_str(), 100 + made);
            std::lock_guard<std::mutex> g(lock);
            live.push_back(h);
        } else if (action == 2) {
            void* h;
            {
                std::lock_guard<std::mutex> g(lock);
                const size_t at = rng() % live.size();
                h = live[at];
                live.erase(live.begin() + long(at));
            }
            // Removed from the list before the call: a frame picked as
            // removed is always picked after this call returned.
            EXPECT_EQ(KOScreen_DelPerson(screen, h), 1);
            std::lock_guard<std::mutex> g(lock);
            removed.insert(h);
        } else {
            KOScreen_SetCurMode(screen, modes[rng() % 9]);
        }
        QCoreApplication::processEvents();
    }
    QTest::qWait(50);
    stop = true;
    for (std::thread& t : threads)
        t.join();
    QCoreApplication::processEvents();
    EXPECT_GT(accepted.load(), 0);
    EXPECT_EQ(lateAccepted.load(), 0);
    for (void* h : live)
        EXPECT_EQ(KOScreen_DelPerson(screen, h), 1);
    EXPECT_TRUE(persons().isEmpty());
}

namespace {

// One pixel of the X server's screen, as the user sees it (no repaint forced).
int screenGrey(Display* d, QPoint global)
{
    XImage* px = XGetImage(d, DefaultRootWindow(d), global.x(), global.y(), 1, 1, AllPlanes, ZPixmap);
    if (!px)
        return -1;
    const unsigned long v = XGetPixel(px, 0, 0);
    XDestroyImage(px);
    return qGray(qRgb(int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff)));
}

} // namespace

// Frames in two halves of different greys, where each frame's halves belong
// together: a tile showing the top of one frame and the bottom of another drew
// a picture still being written.
namespace {

struct HalvesFrame {
    std::vector<uint8_t> bytes;
    KoCloudRTCVideoFrameQT rec{};
    HalvesFrame(uint32_t w, uint32_t h, uint8_t top, uint8_t bottom)
    {
        const size_t c = size_t(w / 2) * (h / 2);
        bytes.assign(size_t(w) * h + 2 * c, 128);
        std::fill(bytes.begin(), bytes.begin() + long(size_t(w) * (h / 2)), top);
        std::fill(bytes.begin() + long(size_t(w) * (h / 2)), bytes.begin() + long(size_t(w) * h), bottom);
        rec = KoCloudRTCVideoFrameQT{0, bytes.data(), uint32_t(bytes.size()), w, h, 0};
    }
};

} // namespace

TEST_F(ScreenTest, TilesShowWholeFramesAndEachPersonsLastWhileRemovalsRaceTheFrames)
{
    KOScreen_JoinMeetingFinish(screen);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    // Pairs (top, bottom) = (40 + 20k, 220 - 20k): the bottom follows from the top.
    std::vector<std::unique_ptr<HalvesFrame>> frames;
    for (int k = 0; k < 5; ++k)
        frames.push_back(std::make_unique<HalvesFrame>(320, 180, uint8_t(40 + 20 * k), uint8_t(220 - 20 * k)));
    std::mutex lock;
    std::vector<void*> live;
    for (int i = 0; i < 4; ++i)
        live.push_back(add(("p" + std::to_string(i)).c_str(), 100 + i));
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(t + 11);
            while (!stop) {
                void* h;
                {
                    std::lock_guard<std::mutex> g(lock);
                    h = live[rng() % live.size()];
                }
                if (KOScreen_PlayFrame(screen, h, &frames[rng() % frames.size()]->rec) == 1)
                    ++accepted;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    const auto lumaOf = [](QRgb px) { return qGray(px); };
    int checked = 0;
    int made = 4;
    for (int step = 0; step < 40; ++step) {
        if (step % 5 == 4) {
            // A person removed while frames for it are on their way, and another in its place.
            void* gone;
            {
                std::lock_guard<std::mutex> g(lock);
                gone = live.front();
                live.erase(live.begin());
            }
            EXPECT_EQ(KOScreen_DelPerson(screen, gone), 1);
            void* h = add(("p" + std::to_string(made)).c_str(), 100 + made);
            ++made;
            std::lock_guard<std::mutex> g(lock);
            live.push_back(h);
        }
        QTest::qWait(10);
        for (CPlayWidget* tile : QDlgScreenTestAccess::visibleTiles(dlg)) {
            const QRect area = tile->videoRect();
            if (area.height() < 8)
                continue;
            const QImage img = xScreenImage(tile);
            const int top = lumaOf(img.pixel(area.center().x(), area.top() + area.height() / 4));
            const int bottom = lumaOf(img.pixel(area.center().x(), area.top() + area.height() * 3 / 4));
            // Nothing drawn yet, or the overlay's plain background still over
            // the tile: no frame's halves, nor two frames' halves, are alike.
            if (top < 20 || std::abs(top - bottom) < 8)
                continue;
            ++checked;
            // Studio-range luma comes out stretched; the pair's sum stays near the same grey.
            EXPECT_NEAR(top + bottom, (260 - 2 * 16) * 255 / 219, 12)
                << "top " << top << " bottom " << bottom << ": halves of different frames";
        }
    }
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_GT(accepted.load(), 0);
    EXPECT_GT(checked, 0);

    // One last frame each, white, then nothing: every tile must end on it.
    // The layout settles first, so the tiles stay bound to whom they show.
    QTest::qWait(300);
    SolidFrame white(320, 180, 235, 128, 128);
    std::set<tagPersonInfo*> sentWhite;
    for (void* h : live) {
        if (KOScreen_PlayFrame(screen, h, &white.rec) == 1)
            sentWhite.insert(ScreenHandles::instance().findPerson(h)->pPlayData);
    }
    ASSERT_FALSE(sentWhite.empty());
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    const auto allWhite = [&] {
        int shown = 0;
        for (CPlayWidget* tile : QDlgScreenTestAccess::visibleTiles(dlg)) {
            if (!sentWhite.count(tile->boundPerson()))
                continue;
            const QRect area = tile->videoRect();
            if (screenGrey(x, tile->mapToGlobal(area.center())) < 250)
                return false;
            ++shown;
        }
        return shown > 0;
    };
    bool done = false;
    for (int i = 0; i < 1000 && !done; ++i) {
        QTest::qWait(10);
        done = allWhite();
    }
    XCloseDisplay(x);
    EXPECT_TRUE(done) << "a person's last frame was not painted";
    for (void* h : live)
        EXPECT_EQ(KOScreen_DelPerson(screen, h), 1);
}
