/*
 * Turns the SFU socket's callback-style open and call into blocking ones: each hands the socket a
 * callback that fulfils a promise, then waits on the matching future.
 */
#pragma once
// The cloud's own calls to the SFU wait for their answer (they run on the
// thread of the member's request, bounded by the time-out).

#include "wire/janussocket.h"

#include <future>
#include <memory>
#include <string>

namespace localcloud {

inline bool OpenJanusSync(kortc::janus::JanusSocket& socket, const std::string& url, std::string* error,
                          int timeoutMs = 3000)
{
    // The callback shares ownership of the promise, so an answer that comes after this function
    // has given up still finds it alive.
    auto done = std::make_shared<std::promise<std::string>>();
    // An empty string stands for success, so a failure that gives no reason is turned into
    // "failed".
    socket.open(url, [done](bool ok, const std::string& why) { done->set_value(ok ? std::string() : why.empty() ? "failed" : why); },
                timeoutMs);
    auto result = done->get_future();
    // Two seconds beyond the socket's own time-out (3000 + 2000 = 5000 ms by default), so that its
    // own report can come first.
    if (result.wait_for(std::chrono::milliseconds(timeoutMs + 2000)) != std::future_status::ready) {
        if (error)
            *error = "no connection in time";
        return false;
    }
    const std::string why = result.get();
    if (error)
        *error = why;
    return why.empty();
}

inline kortc::janus::Incoming CallJanusSync(kortc::janus::JanusSocket& socket, Json::Value request, int timeoutMs = 5000,
                                            bool ackIsFinal = false)
{
    auto done = std::make_shared<std::promise<kortc::janus::Incoming>>();
    socket.call(std::move(request), [done](const kortc::janus::Incoming& in) { done->set_value(in); }, ackIsFinal,
                timeoutMs);
    auto result = done->get_future();
    if (result.wait_for(std::chrono::milliseconds(timeoutMs + 2000)) != std::future_status::ready) {
        // Shaped as an error answer, so callers handle silence like other failures.
        kortc::janus::Incoming e;
        e.kind = kortc::janus::Incoming::Kind::Error;
        e.errorCode = kortc::janus::kErrorTimeout;
        e.reason = "no answer in time";
        return e;
    }
    return result.get();
}

} // namespace localcloud
