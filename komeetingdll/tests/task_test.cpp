// The task worker: closures run one at a time on the single pool thread.
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/qkotask.h"
#include "testenv.h"

namespace {

class TaskTest : public ::testing::Test, public MiddleLayerFixture {
protected:
    void SetUp() override { CKoAccountHelper::GetInstance(); } // limits the pool to one thread
};

TEST_F(TaskTest, TheAccountClientLimitsThePoolToOneThread)
{
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 1);
}

TEST_F(TaskTest, TasksRunInPostingOrderNeverTwoAtATime)
{
    std::mutex lock;
    std::condition_variable cv;
    bool release = false;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    auto body = [&](int n, bool block) {
        return [&, n, block] {
            const int now = ++running;
            maxRunning = std::max(maxRunning.load(), now);
            if (block) {
                std::unique_lock<std::mutex> g(lock);
                cv.wait(g, [&] { return release; });
            }
            {
                std::lock_guard<std::mutex> g(lock);
                order.push_back(n);
            }
            --running;
        };
    };
    const auto begin = std::chrono::steady_clock::now();
    QThreadPool::globalInstance()->start(new QKoTask(body(1, true)), 0);
    for (int i = 2; i <= 5; ++i)
        QThreadPool::globalInstance()->start(new QKoTask(body(i, false)), 0);
    // Posting never waits for the blocked task.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    {
        std::lock_guard<std::mutex> g(lock);
        EXPECT_TRUE(order.empty()) << "later tasks wait behind the blocked one";
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    std::lock_guard<std::mutex> g(lock); // the pool's own hand-over is not visible to thread checks
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(maxRunning.load(), 1);
}

TEST_F(TaskTest, EmptyTaskRunsAndIsDeleted)
{
    QKoTask* task = new QKoTask(std::function<void()>());
    std::atomic<bool> gone{false};
    QObject::connect(task, &QObject::destroyed, task, [&] { gone = true; }, Qt::DirectConnection);
    QThreadPool::globalInstance()->start(task, 0);
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    EXPECT_TRUE(gone.load());
}

TEST_F(TaskTest, WorkerRunsTheClosureBeforeReturningAndRejectsAnEmptyOne)
{
    int ran = 0;
    QKoTaskWorker::GetInstance()->on_EnqueueTask([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_THROW(QKoTaskWorker::GetInstance()->on_EnqueueTask(StdClosure()), std::bad_function_call);
}

TEST_F(TaskTest, QueuedClosureRunsOnTheWorkerThread)
{
    QThread* ranOn = nullptr;
    QMetaObject::invokeMethod(QKoTaskWorker::GetInstance(), "on_EnqueueTask", Qt::QueuedConnection,
                              Q_ARG(StdClosure, StdClosure([&] { ranOn = QThread::currentThread(); })));
    EXPECT_EQ(ranOn, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, QKoTaskWorker::GetInstance()->thread());
}

} // namespace
