/*
 * Carries closures from other threads to a thread-pool task as messages: the constructor registers
 * a handler for the calling task, and Post wraps a closure with its owner's cookie, which the
 * handler checks before running it.
 */
#include "channels/taskhop.h"

#include <Common/lifevalid.h>
#include <Common/threadpool.h>

#include <memory>

namespace {

constexpr uint16_t kChannelHopCmd = 0x2502;

struct ChannelHop final : ThreadPoolV4::task_data_base {
    ChannelHop(uint64_t cookie, std::function<void()> fn) : cookie(cookie), run(std::move(fn)) {}
    uint64_t cookie;
    std::function<void()> run;
};

uint64_t RegisterHopSink()
{
    // Kept per thread, so building several hops on one task registers the handler once. Outside a
    // task the id is 0: nothing is registered and Post returns false.
    thread_local uint64_t registered = 0;
    const uint64_t task = ThreadPoolV4::GetCurrentTaskID();
    if (task && registered != task) {
        ThreadPoolV4::RegMsgSink(
            kChannelHopCmd,
            [](const uint64_t&, const uint16_t&, const ThreadPoolV4::task_data_ptr& payload,
               const ThreadPoolV4::task_data_ptr&) {
                auto* hop = dynamic_cast<ChannelHop*>(payload.get());
                if (hop && CLifeValidBase::IsValid(hop->cookie))
                    hop->run();
            },
            nullptr);
        registered = task;
    }
    return task;
}

} // namespace

CTaskHop::CTaskHop() : _task(RegisterHopSink()) {}

bool CTaskHop::Post(uint64_t owner_cookie, std::function<void()> fn) const
{
    if (!_task)
        return false;
    return ThreadPoolV4::PostMsg(_task, kChannelHopCmd, std::make_shared<ChannelHop>(owner_cookie, std::move(fn))) ==
           ThreadPoolV4::TaskErrorSuccess;
}
