// Stream write and read throughput of a wide object and a long array, beside
// a plain memcpy of the same number of bytes in the same run (MB/s = bytes/s).
#include <Common/xdata/ixdata.h>
#include <Common/xdata/xdatautil.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using XPtr = platform::com::ComPtr<IXData>;
using APtr = platform::com::ComPtr<IXDataArray>;

XPtr WideObject()
{
    IXData* p = nullptr;
    Util::XData::CreateIXData(&p, 0);
    XPtr o;
    o.attach(p);
    for (int i = 0; i < 100000; ++i)
        o->Set_Int32((L"member" + std::to_wstring(i)).c_str(), i);
    return o;
}

APtr LongArray()
{
    IXDataArray* p = nullptr;
    Util::XData::CreateIXDataArray(&p, 0);
    APtr a;
    a.attach(p);
    for (int i = 0; i < 1000000; ++i)
        a->Add_Double(i * 0.5);
    return a;
}

template <class Node>
std::vector<uint8_t> Stream(Node* n)
{
    uint32_t len = 0;
    n->To_StreamLen(&len);
    std::vector<uint8_t> out(len);
    n->To_Stream(&len, out.data());
    return out;
}

void BM_ObjectWrite100k(benchmark::State& state)
{
    XPtr o = WideObject();
    std::vector<uint8_t> out = Stream(o.get());
    for (auto _ : state) {
        uint32_t len = static_cast<uint32_t>(out.size());
        o->To_Stream(&len, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    state.counters["stream_bytes"] = static_cast<double>(out.size());
}

void BM_ObjectRead100k(benchmark::State& state)
{
    const std::vector<uint8_t> in = Stream(WideObject().get());
    IXData* p = nullptr;
    Util::XData::CreateIXData(&p, 0);
    XPtr o;
    o.attach(p);
    for (auto _ : state) {
        uint32_t len = static_cast<uint32_t>(in.size());
        if (FAILED(o->From_Stream(&len, in.data())))
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_ArrayWrite1M(benchmark::State& state)
{
    APtr a = LongArray();
    std::vector<uint8_t> out = Stream(a.get());
    for (auto _ : state) {
        uint32_t len = static_cast<uint32_t>(out.size());
        a->To_Stream(&len, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    state.counters["stream_bytes"] = static_cast<double>(out.size());
}

void BM_ArrayRead1M(benchmark::State& state)
{
    const std::vector<uint8_t> in = Stream(LongArray().get());
    IXDataArray* p = nullptr;
    Util::XData::CreateIXDataArray(&p, 0);
    APtr a;
    a.attach(p);
    for (auto _ : state) {
        uint32_t len = static_cast<uint32_t>(in.size());
        if (FAILED(a->From_Stream(&len, in.data())))
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

// The same byte counts as the two streams above, copied with memcpy.
void BM_Memcpy(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> src(n, 0x5A), dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

} // namespace

BENCHMARK(BM_ObjectWrite100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectRead100k)->Unit(benchmark::kMillisecond);
// 100,000 records of "member<i>" I32: 22 + sum(13 + 2*len(name) + 6) bytes.
BENCHMARK(BM_Memcpy)->Arg(22 + 100000 * 19 + 2 * (10 * 7 + 90 * 8 + 900 * 9 + 9000 * 10 + 90000 * 11))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayWrite1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayRead1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Arg(23 + 1000000 * 10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
