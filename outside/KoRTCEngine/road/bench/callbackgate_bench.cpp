// The cost the road's gate adds to every callback to its owner (each media
// frame and packet event passes it), alone and with several threads calling
// at once, beside an ungated call.

#include "callbackgate.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

using kortc::road::CallbackGate;
using kortc::road::Gated;

std::atomic<long> g_sink{0};

void Count(int v) { g_sink.fetch_add(v, std::memory_order_relaxed); }

void BM_UngatedCall(benchmark::State& state)
{
    std::function<void(int)> call = Count;
    for (auto _ : state)
        call(1);
}
BENCHMARK(BM_UngatedCall)->ThreadRange(1, 4)->UseRealTime();

std::shared_ptr<CallbackGate> g_gate = std::make_shared<CallbackGate>();
const std::function<void(int)> g_gated = Gated(g_gate, std::function<void(int)>(Count));

void BM_GatedCall(benchmark::State& state)
{
    for (auto _ : state)
        g_gated(1);
}
BENCHMARK(BM_GatedCall)->ThreadRange(1, 4)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
