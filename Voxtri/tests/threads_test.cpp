// The library's one instance under calls from several threads: a set-up or a
// release on one thread while another processes must leave neither with freed
// state (the checker build of this program sees any unguarded access). The
// library is opened as the engine opens it, at run time.

#include "Voxtri/voxtri.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <dlfcn.h>
#include <thread>
#include <vector>

namespace {

struct Api {
    decltype(&::aecQnToKvInit) init = nullptr;
    decltype(&::aecQnToKvInitProc) process = nullptr;
    decltype(&::aecQnToKvRelease) release = nullptr;
    decltype(&::aecQnToKvSetAns) setAns = nullptr;
    decltype(&::aecQnToKvGetAudioStat) stat = nullptr;
};

const Api& api()
{
    static const Api a = [] {
        Api r;
        void* lib = dlopen(VOXTRI_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return r;
        r.init = reinterpret_cast<decltype(r.init)>(dlsym(lib, "aecQnToKvInit"));
        r.process = reinterpret_cast<decltype(r.process)>(dlsym(lib, "aecQnToKvInitProc"));
        r.release = reinterpret_cast<decltype(r.release)>(dlsym(lib, "aecQnToKvRelease"));
        r.setAns = reinterpret_cast<decltype(r.setAns)>(dlsym(lib, "aecQnToKvSetAns"));
        r.stat = reinterpret_cast<decltype(r.stat)>(dlsym(lib, "aecQnToKvGetAudioStat"));
        return r;
    }();
    return a;
}

// What one room's sound loop does: set up, process, tune, read figures, let go.
void soundLoop(int rounds, int frames, std::atomic<int>& bad)
{
    std::vector<int16_t> near(960), far(960), out(960);
    for (int i = 0; i < 960; ++i) {
        near[i] = int16_t(8000 * std::sin(i * 0.05));
        far[i] = int16_t(6000 * std::sin(i * 0.031));
    }
    for (int r = 0; r < rounds; ++r) {
        EngineState* h = nullptr;
        if (api().init(&h, 48000) != 0 || !h) {
            ++bad;
            continue;
        }
        for (int f = 0; f < frames; ++f) {
            // Another thread's set-up may have replaced this instance: its
            // handle is then refused, never served with the other's state.
            const int rc = api().process(h, near.data(), far.data(), out.data());
            if (rc != 0 && rc != -1)
                ++bad;
            api().setAns(h, unsigned(f & 1));
            AudioStat stat;
            api().stat(h, &stat);
        }
        api().release(h);
    }
}

TEST(Threads, SetUpAndReleaseBesideAnotherThreadsProcessing)
{
    ASSERT_TRUE(api().init && api().process && api().release && api().setAns && api().stat) << dlerror();
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] { soundLoop(12, 25, bad); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    // The last release leaves a usable library for the next set-up.
    EngineState* h = nullptr;
    ASSERT_EQ(api().init(&h, 48000), 0);
    std::vector<int16_t> near(960, 100), far(960, 0), out(960);
    EXPECT_EQ(api().process(h, near.data(), far.data(), out.data()), 0);
    EXPECT_EQ(api().release(h), 0);
}

}  // namespace
