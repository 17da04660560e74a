#pragma once
// A loop under test on a thread of its own: one that does not end in time
// hung (a neighbour found a lock held), and the test binary ends there
// rather than wait for it for ever.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>

template <typename Loop>
void RunOrAbort(const char* what, std::chrono::seconds limit, Loop&& loop)
{
    auto done = std::async(std::launch::async, std::forward<Loop>(loop));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "%s hung\n", what);
        std::abort();
    }
}
