// Stream write and read of a wide object (100,000 members) and a long array
// (1,000,000 doubles), beside Qt's CBOR writing and reading the same trees
// in the same run; the ratios of the times are printed at the end.
#include <Common/xdata/ixdata.h>
#include <Common/xdata/xdatautil.h>

#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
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
std::vector<uint8_t> Stream(Node* n);

// Built once: filling 100,000 members takes seconds, and every repetition
// of every case would build them again.
XPtr& SharedWideObject()
{
    static XPtr o = WideObject();
    return o;
}

APtr& SharedLongArray()
{
    static APtr a = LongArray();
    return a;
}

const std::vector<uint8_t>& WideObjectStream()
{
    static const std::vector<uint8_t> s = Stream(SharedWideObject().get());
    return s;
}

const std::vector<uint8_t>& LongArrayStream()
{
    static const std::vector<uint8_t> s = Stream(SharedLongArray().get());
    return s;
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
    XPtr& o = SharedWideObject();
    std::vector<uint8_t> out = WideObjectStream();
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
    const std::vector<uint8_t>& in = WideObjectStream();
    IXData* p = nullptr;
    Util::XData::CreateIXData(&p, 0);
    XPtr o;
    o.attach(p);
    for (auto _ : state) {
        uint32_t len = static_cast<uint32_t>(in.size());
        uint32_t count = 0;
        // As the peer's loop checks its map: the whole tree came back.
        if (FAILED(o->From_Stream(&len, in.data())) || FAILED(o->Get_ElementCount(&count)) || count != 100000)
            state.SkipWithError("read failed");
    }
    int32_t last = 0;
    if (FAILED(o->Get_Int32(L"member99999", &last)) || last != 99999)
        state.SkipWithError("the last member read wrong");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_ArrayWrite1M(benchmark::State& state)
{
    APtr& a = SharedLongArray();
    std::vector<uint8_t> out = LongArrayStream();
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
    const std::vector<uint8_t>& in = LongArrayStream();
    IXDataArray* p = nullptr;
    Util::XData::CreateIXDataArray(&p, 0);
    APtr a;
    a.attach(p);
    for (auto _ : state) {
        uint32_t len = static_cast<uint32_t>(in.size());
        uint32_t count = 0;
        if (FAILED(a->From_Stream(&len, in.data())) || FAILED(a->Get_ElementCount(&count)) || count != 1000000)
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

// The peer: the same trees as Qt CBOR values.
QCborMap CborWideObject()
{
    QCborMap m;
    for (int i = 0; i < 100000; ++i)
        m.insert(QString(QStringLiteral("member%1")).arg(i), i);
    return m;
}

QCborArray CborLongArray()
{
    QCborArray a;
    for (int i = 0; i < 1000000; ++i)
        a.append(i * 0.5);
    return a;
}

const QCborMap& SharedCborWideObject()
{
    static const QCborMap m = CborWideObject();
    return m;
}

const QCborArray& SharedCborLongArray()
{
    static const QCborArray a = CborLongArray();
    return a;
}

void BM_CborObjectWrite100k(benchmark::State& state)
{
    QCborValue v(SharedCborWideObject()); // toCbor is not const in Qt 5
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray out = v.toCbor();
        bytes = size_t(out.size());
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["stream_bytes"] = static_cast<double>(bytes);
}

void BM_CborObjectRead100k(benchmark::State& state)
{
    const QByteArray in = QCborValue(SharedCborWideObject()).toCbor();
    for (auto _ : state) {
        const QCborValue v = QCborValue::fromCbor(in);
        if (!v.isMap() || v.toMap().size() != 100000)
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_CborArrayWrite1M(benchmark::State& state)
{
    QCborValue v(SharedCborLongArray()); // toCbor is not const in Qt 5
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray out = v.toCbor();
        bytes = size_t(out.size());
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["stream_bytes"] = static_cast<double>(bytes);
}

void BM_CborArrayRead1M(benchmark::State& state)
{
    const QByteArray in = QCborValue(SharedCborLongArray()).toCbor();
    for (auto _ : state) {
        const QCborValue v = QCborValue::fromCbor(in);
        if (!v.isArray() || v.toArray().size() != 1000000)
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

// Prints, after the table, each stream time over Qt CBOR's for the same tree
// (medians of the repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                m_values[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* what : {"ObjectWrite100k", "ObjectRead100k", "ArrayWrite1M", "ArrayRead1M"}) {
            auto a = m_values.find(std::string("BM_") + what), b = m_values.find(std::string("BM_Cbor") + what);
            if (a == m_values.end() || b == m_values.end())
                continue;
            const double x = median(a->second), y = median(b->second);
            std::printf("ratio stream / Qt CBOR, %s: %.2f (%.4g / %.4g ms)\n", what, y > 0 ? x / y : 0.0, x, y);
        }
    }

private:
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::map<std::string, std::vector<double>> m_values;
};

} // namespace

// Each stream beside its peer, repetitions interleaved so load falls on both.
BENCHMARK(BM_ObjectWrite100k)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_CborObjectWrite100k)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ObjectRead100k)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_CborObjectRead100k)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ArrayWrite1M)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_CborArrayWrite1M)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ArrayRead1M)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_CborArrayRead1M)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    bool told = false;
    for (char* a : args)
        told = told || std::strncmp(a, "--benchmark_enable_random_interleaving", 38) == 0;
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!told)
        args.push_back(interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
