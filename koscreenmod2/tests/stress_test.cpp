// Render threads deliver frames while the GUI thread adds and removes persons
// and switches layouts. Run it under the sanitizers to see the races.

#include "framemaker.h"
#include "screenfixture.h"

#include <QTest>

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <thread>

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
