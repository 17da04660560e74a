// The Qt glue: bus messages are handled by the Qt event loop of the GUI
// thread, from this process and from another one.

#include "platform/qt/qtmessagepump.h"
#include "platform/msgbus.h"
#include "platform/text.h"

#include "testsupport/childprocess.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

// Runs the Qt event loop until pred holds (generous safety limit).
template <typename Pred>
bool spinUntil(Pred pred)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before any events are handled, so one that already holds returns at
    // once; false means that twenty seconds have passed.
    while (!pred()) {
        if (timer.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

class QtPump : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication keeps references to argc and argv, so they are static to outlive it.
        // The application is not deleted, since the tests of this suite share it.
        static int argc = 1;
        static char name[] = "KmPlatformQt_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
};

TEST_F(QtPump, MessagesFromAnotherThreadRunOnTheGuiThread)
{
    km::test::TempHome home;
    std::vector<WPARAM> order;
    QThread* handledOn = nullptr;
    HWND hwnd = platform::RegisterMessageWindow(L"QtGlue", L"glue", [&](HWND, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
        handledOn = QThread::currentThread();
        if (msg == WM_USER + 1)
            order.push_back(wp);
        return msg == WM_USER + 2 ? 99 : 0;
    });
    ASSERT_NE(hwnd, nullptr);
    PostMessageW(hwnd, WM_USER + 1, 0, 0); // queued before the pump exists
    ASSERT_TRUE(platform::InstallQtMessagePump());
    EXPECT_TRUE(platform::InstallQtMessagePump());
    // No event loop has run since the post, so installing the pump must itself have handled the
    // message that was waiting.
    EXPECT_EQ(order, std::vector<WPARAM>{0});

    std::atomic<LRESULT> answer{0};
    std::thread worker([&] {
        for (WPARAM i = 1; i <= 50; ++i)
            PostMessageW(hwnd, WM_USER + 1, i, 0);
        answer = SendMessageW(hwnd, WM_USER + 2, 0, 0);
    });
    // SendMessageW holds the worker until this thread answers, so the events must run before the
    // join; joining first would leave both waiting. 99 cannot be confused with the starting 0.
    ASSERT_TRUE(spinUntil([&] { return answer.load() == 99; }));
    worker.join();
    EXPECT_EQ(handledOn, QCoreApplication::instance()->thread());
    // Message 0 from before the pump plus 1 to 50 from the worker, in the order they were posted.
    ASSERT_EQ(order.size(), 51u);
    for (WPARAM i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], i);
    DestroyWindow(hwnd);
}

TEST_F(QtPump, AnotherProcessReachesTheGuiThread)
{
    km::test::TempHome home;
    ASSERT_TRUE(platform::InstallQtMessagePump());
    QThread* handledOn = nullptr;
    HWND mine = platform::RegisterMessageWindow(L"QtGlueParent", L"parent", [&](HWND, UINT msg, WPARAM, LPARAM lp) -> LRESULT {
        handledOn = QThread::currentThread();
        return msg == WM_USER + 7 ? lp * 10 : 0;
    });
    ASSERT_NE(mine, nullptr);
    // The pid in the class name keeps test runs at the same time from finding each other's window.
    km::test::ChildProcess child(km::test::binDir() + "/km_platform_child",
                                 {"window", "QtGlueChild" + std::to_string(getpid()), "child"});
    std::string line;
    ASSERT_TRUE(child.readLine(line));
    ASSERT_EQ(line.rfind("hwnd ", 0), 0u);
    HWND theirs = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(line.substr(5))));

    // A worker asks the child, which sends to our window: only the Qt loop
    // can answer that.
    std::atomic<LRESULT> answer{0};
    // The child's handler for WM_USER + 6 sends WM_USER + 7 with the 4 to our window, gets 4 * 10
    // = 40 and returns 41. This thread must stay free to answer, hence the worker.
    std::thread worker([&] { answer = SendMessageW(theirs, WM_USER + 6, reinterpret_cast<WPARAM>(mine), 4); });
    ASSERT_TRUE(spinUntil([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_EQ(answer.load(), 41);
    EXPECT_EQ(handledOn, QCoreApplication::instance()->thread());
    // WM_CLOSE ends the child's pump loop, and its role then returns 0, the exit code expected
    // next.
    PostMessageW(theirs, WM_CLOSE, 0, 0);
    EXPECT_EQ(child.wait(), 0);
    DestroyWindow(mine);
}

// Each handled message posts the next, so the queue does not run empty. A pump that drained it
// before returning to Qt would keep the timer from firing.
TEST_F(QtPump, SelfRepostingWindowDoesNotStarveTheEventLoop)
{
    km::test::TempHome home;
    ASSERT_TRUE(platform::InstallQtMessagePump());
    int handled = 0;
    HWND hwnd = platform::RegisterMessageWindow(L"QtBusy", L"busy", [&](HWND h, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_USER + 1) {
            ++handled;
            PostMessageW(h, WM_USER + 1, 0, 0); // for ever
        }
        return 0;
    });
    PostMessageW(hwnd, WM_USER + 1, 0, 0);
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    ASSERT_TRUE(spinUntil([&] { return timerRan && handled > 10; }));
    // Breaks the chain of reposts. The extra pass over the events runs while the variables
    // captured by the handler still exist.
    DestroyWindow(hwnd);
    QCoreApplication::processEvents();
}

} // namespace
