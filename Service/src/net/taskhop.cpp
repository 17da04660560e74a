/*
 * Runs a function on another pool task by posting it as a message payload, which the sink that
 * HopHome registered there unpacks and calls.
 */
#include "taskhop.h"

#include <Common/threadpool.h>

#include <memory>

namespace ServiceNet {

namespace {

constexpr uint16_t kHopCmd = 20;

struct Hop final : ThreadPoolV4::task_data_base {
    explicit Hop(std::function<void()> f) : run(std::move(f)) {}
    std::function<void()> run;
};

} // namespace

uint64_t HopHome()
{
    // Kept per thread, so repeated calls from one task register the sink once, while a different
    // task id registers again.
    thread_local uint64_t registered = 0;
    const uint64_t task = ThreadPoolV4::GetCurrentTaskID();
    if (task && registered != task) {
        ThreadPoolV4::RegMsgSink(
            kHopCmd,
            [](const uint64_t&, const uint16_t&, const ThreadPoolV4::task_data_ptr& payload,
               const ThreadPoolV4::task_data_ptr&) {
                if (auto* hop = dynamic_cast<Hop*>(payload.get()))
                    hop->run();
            },
            nullptr);
        registered = task;
    }
    return task;
}

bool HopTo(uint64_t task, std::function<void()> fn)
{
    // Task 0 gives false without posting.
    return task && ThreadPoolV4::PostMsg(task, kHopCmd, std::make_shared<Hop>(std::move(fn))) ==
                       ThreadPoolV4::TaskErrorSuccess;
}

} // namespace ServiceNet
