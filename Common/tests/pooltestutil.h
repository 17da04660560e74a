#pragma once

// Small fixtures for the task pool tests: a task thread running its loop.

#include "Common/threadpool.h"

#include <testsupport/fakeclock.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pooltest {

constexpr uint16_t kStopCmd = 0xFFF0;

// A payload carrying a number, to tell messages apart.
struct Num final : ThreadPoolV4::task_data_base {
    explicit Num(int v) : value(v) {}
    int value;
};

inline int numOf(const ThreadPoolV4::task_data_ptr& p)
{
    auto* n = dynamic_cast<Num*>(p.get());
    return n ? n->value : -1;
}

// A thread that becomes a task, runs setup on itself, then RunBaseLoop until
// it receives kStopCmd.
class TaskThread {
public:
    explicit TaskThread(std::function<void()> setup = {}, uint32_t waitMs = 50)
    {
        m_thread = std::thread([this, setup, waitMs] {
            ThreadPoolV4::RegMsgSink(
                kStopCmd, [](auto&, auto&, auto&, auto&) { ThreadPoolV4::SetExitLoop(1); }, nullptr);
            if (setup)
                setup();
            m_id = ThreadPoolV4::GetCurrentTaskID();
            ThreadPoolV4::RunBaseLoop({}, {}, waitMs);
            m_done = true;
        });
        km::test::waitUntil([this] { return m_id.load() != 0; });
    }
    ~TaskThread() { stop(); }

    uint64_t id() const { return m_id; }
    void stop()
    {
        if (!m_thread.joinable())
            return;
        ThreadPoolV4::PostMsg(m_id.load(), kStopCmd, nullptr);
        m_thread.join();
    }

private:
    std::atomic<uint64_t> m_id{0};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Thread-safe record of what sinks saw.
struct Received {
    struct Item {
        uint64_t task;
        uint64_t sender;
        uint16_t cmd;
        const ThreadPoolV4::task_data_base* payload;
        int value;
    };
    void add(const Item& i)
    {
        std::lock_guard<std::mutex> g(lock);
        items.push_back(i);
    }
    std::vector<Item> snapshot()
    {
        std::lock_guard<std::mutex> g(lock);
        return items;
    }
    size_t size()
    {
        std::lock_guard<std::mutex> g(lock);
        return items.size();
    }
    std::mutex lock;
    std::vector<Item> items;
};

inline ThreadPoolV4::msg_sink_fn recordInto(Received& r)
{
    return [&r](const uint64_t& sender, const uint16_t& cmd, const ThreadPoolV4::task_data_ptr& payload,
                const ThreadPoolV4::task_data_ptr&) {
        r.add({ThreadPoolV4::GetCurrentTaskID(), sender, cmd, payload.get(), numOf(payload)});
    };
}

} // namespace pooltest
