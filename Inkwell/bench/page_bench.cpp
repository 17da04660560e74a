// Page work on the generated pages of 0, 300 and 10,000 strokes (see
// benchpages.h), through the page table:
//
// - BM_HitTest/tool:1 and tool:4: hit tests at 1,000 random points with the
//   selection tool (table HitTest) and the eraser (table EraserHit).
// - BM_LoadPageFromHistory: a new page table and page take the page's
//   records (attributes and every dot, as the board worker applies stored
//   records); the page is drawn once afterwards, untimed, to check it.
//
// Peers over the same dots in plain data: a grid of buckets holding each
// stroke's bounds, then the distance to its segments (runs of eight segments
// whose box is out of reach passed over, as the board does), smallest area
// wins (the hit tests); the dots copied into plain vectors with their bounds and
// bucket entries (the load). The counters give the case's ms, the peer's (median of timed
// batches in the same run) and their ratio; the hit tests time the board and
// the peer in turns (per 1,000 points, medians of the batches) and give both
// hit counts.
#include "benchpages.h"

namespace {

using namespace benchpages;

constexpr int kHitPoints = 1000;
constexpr float kPickPixels = 15.0f;

std::vector<Point3D> HitPoints()
{
    std::mt19937 random(77u);
    std::uniform_real_distribution<float> x(-0.85f, 0.85f), y(-0.48f, 0.48f);
    std::vector<Point3D> points;
    for (int i = 0; i < kHitPoints; ++i)
        points.emplace_back(x(random), y(random), 0.0f);
    return points;
}

double SegmentDistSq(const Point3D& p, const Point3D& a, const Point3D& b)
{
    const double vx = b.x - a.x, vy = b.y - a.y, wx = p.x - a.x, wy = p.y - a.y;
    const double len = vx * vx + vy * vy;
    const double t = len > 0 ? std::max(0.0, std::min(1.0, (wx * vx + wy * vy) / len)) : 0.0;
    const double dx = wx - t * vx, dy = wy - t * vy;
    return dx * dx + dy * dy;
}

// The plain-data peer: strokes with their bounds in a grid of buckets.
struct BucketPage {
    static constexpr double kCell = 1.0 / 32, kLeft = -1.0, kTop = -0.625;
    static constexpr int kCols = 64, kRows = 40;
    struct Run {
        size_t first, last;
        double l, t, r, b;
    };
    struct Stroke {
        const Polyline* line;
        std::vector<Point3D> dots;
        double l, t, r, b, area, tol;
        std::vector<Run> runs;
    };
    std::vector<Stroke> strokes;
    std::vector<std::vector<uint32_t>> cells = std::vector<std::vector<uint32_t>>(kCols * kRows);

    static int Col(double x) { return std::max(0, std::min(kCols - 1, static_cast<int>((x - kLeft) / kCell))); }
    static int Row(double y) { return std::max(0, std::min(kRows - 1, static_cast<int>((y - kTop) / kCell))); }

    explicit BucketPage(const std::vector<Polyline>& lines)
    {
        const double axis_per_pixel = 1.0 / kHeight;
        strokes.reserve(lines.size());
        for (const auto& line : lines) {
            Stroke s{&line, {}, 1e9, 1e9, -1e9, -1e9, 0, axis_per_pixel * (kPickPixels + line.width / 2.0), {}};
            s.dots.reserve(line.dots.size());
            for (const auto& d : line.dots) {
                s.dots.push_back(d);
                s.l = std::min<double>(s.l, d.x);
                s.t = std::min<double>(s.t, d.y);
                s.r = std::max<double>(s.r, d.x);
                s.b = std::max<double>(s.b, d.y);
            }
            s.area = std::max((s.r - s.l) * (s.b - s.t), 1e-10);
            for (size_t first = 0; first + 1 < s.dots.size(); first += 8) {
                Run run{first, std::min(first + 8, s.dots.size() - 1), 1e9, 1e9, -1e9, -1e9};
                for (size_t k = run.first; k <= run.last; ++k) {
                    run.l = std::min<double>(run.l, s.dots[k].x);
                    run.t = std::min<double>(run.t, s.dots[k].y);
                    run.r = std::max<double>(run.r, s.dots[k].x);
                    run.b = std::max<double>(run.b, s.dots[k].y);
                }
                s.runs.push_back(run);
            }
            const auto index = static_cast<uint32_t>(strokes.size());
            for (int row = Row(s.t - s.tol); row <= Row(s.b + s.tol); ++row)
                for (int col = Col(s.l - s.tol); col <= Col(s.r + s.tol); ++col)
                    cells[static_cast<size_t>(row * kCols + col)].push_back(index);
            strokes.push_back(std::move(s));
        }
    }
    // The smallest-area stroke near the point, or -1.
    int Hit(const Point3D& p) const
    {
        int best = -1;
        for (const uint32_t i : cells[static_cast<size_t>(Row(p.y) * kCols + Col(p.x))]) {
            const Stroke& s = strokes[i];
            if (p.x < s.l - s.tol || p.x > s.r + s.tol || p.y < s.t - s.tol || p.y > s.b + s.tol)
                continue;
            if (best >= 0 && strokes[static_cast<size_t>(best)].area <= s.area)
                continue;
            const double limit = s.tol * s.tol;
            bool hit = false;
            for (size_t c = 0; c < s.runs.size() && !hit; ++c) {
                const Run& run = s.runs[c];
                if (p.x < run.l - s.tol || p.x > run.r + s.tol || p.y < run.t - s.tol || p.y > run.b + s.tol)
                    continue;
                for (size_t k = run.first + 1; k <= run.last; ++k)
                    if (SegmentDistSq(p, s.dots[k - 1], s.dots[k]) < limit) {
                        hit = true;
                        break;
                    }
            }
            if (hit)
                best = static_cast<int>(i);
        }
        return best;
    }
};

// The peer of a page size, made once and kept, as the boards are.
const BucketPage& PeerPage(int strokes)
{
    static std::map<int, std::unique_ptr<BucketPage>> pages;
    auto& page = pages[strokes];
    if (!page)
        page = std::make_unique<BucketPage>(PageStrokes(strokes));
    return *page;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double PeerLoadMs(int strokes)
{
    static std::map<int, double> cache;
    auto it = cache.find(strokes);
    if (it != cache.end())
        return it->second;
    const double ms = MedianMs(
        [&] {
            const BucketPage page(PageStrokes(strokes));
            benchmark::DoNotOptimize(page.strokes.data());
        },
        1);
    return cache[strokes] = ms;
}

void BM_HitTest(benchmark::State& state)
{
    const int strokes = static_cast<int>(state.range(0));
    const uint32_t tool = static_cast<uint32_t>(state.range(1));
    Board& board = TheBoard(strokes);
    if (!board.ok) {
        state.SkipWithError("no board");
        return;
    }
    const BucketPage& peer = PeerPage(strokes);
    const std::vector<Point3D> points = HitPoints();
    auto board_pass = [&] {
        size_t hits = 0;
        for (const auto& p : points) {
            if (tool == WOT_ERASER) {
                hits += board.table->EraserHit(tool, p).IsZero() ? 0 : 1;
            } else {
                ElemActiveDesc desc;
                hits += static_cast<size_t>(board.table->HitTest(tool, p, desc));
            }
        }
        return hits;
    };
    auto peer_pass = [&] {
        size_t hits = 0;
        for (const auto& p : points)
            hits += peer.Hit(p) >= 0 ? 1 : 0;
        return hits;
    };
    // The board and the peer take turns, one batch each per iteration, so
    // that both are timed under the same load on a shared machine; a batch
    // holds enough passes over the points to dwarf reading the clock.
    const double one = CpuMs();
    benchmark::DoNotOptimize(peer_pass());
    const int passes = std::max(1, static_cast<int>(std::ceil(0.5 / std::max(CpuMs() - one, 1e-4))));
    size_t hits = 0, peer_hits = 0;
    std::vector<double> own_ms, peer_ms, ratios;
    for (auto _ : state) {
        const double t0 = CpuMs();
        // Each pass is made (the peer's inline passes would fold into one).
        for (int i = 0; i < passes; ++i)
            benchmark::DoNotOptimize(hits = board_pass());
        const double t1 = CpuMs();
        for (int i = 0; i < passes; ++i)
            benchmark::DoNotOptimize(peer_hits = peer_pass());
        const double t2 = CpuMs();
        own_ms.push_back((t1 - t0) / passes);
        peer_ms.push_back((t2 - t1) / passes);
        if (t2 > t1)
            ratios.push_back((t1 - t0) / (t2 - t1));
    }
    // Medians: a batch that another program's burst slowed moves no figure.
    state.counters["ms"] = Median(own_ms);
    state.counters["peer_ms"] = Median(peer_ms);
    state.counters["ratio"] = Median(ratios);
    // Random points on a full page hit something most of the time; no hit
    // at all would mean the test measured nothing.
    if (strokes >= 300 && hits == 0)
        state.SkipWithError("no point hit a stroke");
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["peer_hits"] = static_cast<double>(peer_hits);
    state.counters["passes"] = passes;
    state.counters["strokes"] = strokes;
}

void BM_LoadPageFromHistory(benchmark::State& state)
{
    const int strokes = static_cast<int>(state.range(0));
    Board& board = TheBoard(0);
    if (!board.ok) {
        state.SkipWithError("no board");
        return;
    }
    const wid_t sid{2, static_cast<uint32_t>(strokes + 1)};
    size_t loaded = 0;
    RatioClock clock;
    for (auto _ : state) {
        board.table.reset();
        board.table = std::make_unique<CSketchpadTable>();
        board.table->SelectPage(sid, 0, 0.0f, 0.0f, 0, L"", L"");
        board.table->SuppressTips(1);
        int64_t tick = 0;
        for (const auto& line : PageStrokes(strokes)) {
            board.table->SetLineAttr(sid, line.ioi, ColourText(line.color).c_str(), PixelRational(line.width, 0));
            for (size_t i = 0; i < line.dots.size(); ++i)
                board.table->AddD3DLine(sid, line.ioi, ++tick, line.dots[i], i + 1 == line.dots.size() ? 2 : 1,
                                        EOT_APPLIED);
        }
        board.table->SuppressTips(0);
        board.table->WashoutRefreshSeq();
        loaded = board.table->GetPage(sid, 0)->GetObjCountByGroup(ELEM_LINE);
    }
    clock.Stop(state);
    // The loaded page is drawn (untimed: a whole first frame is the draw
    // benchmark's business) to check what the records made.
    if (!board.table->Render(WOT_PEN, 1)) {
        state.SkipWithError("a drawing call was refused");
        return;
    }
    clock.Report(state, PeerLoadMs(strokes));
    if (loaded != static_cast<size_t>(strokes))
        state.SkipWithError("the page did not get every stroke");
    if (strokes && !board.Shows(PageStrokes(strokes).back().dots.front(), PageStrokes(strokes).back().color))
        state.SkipWithError("the loaded page is not in the presented frame");
    state.counters["strokes"] = strokes;
}

} // namespace

BENCHMARK(BM_HitTest)
    ->ArgNames({"strokes", "tool"})
    ->Args({0, WOT_SELECT})
    ->Args({300, WOT_SELECT})
    ->Args({10000, WOT_SELECT})
    ->Args({0, WOT_ERASER})
    ->Args({300, WOT_ERASER})
    ->Args({10000, WOT_ERASER})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(BM_LoadPageFromHistory)
    ->ArgName("strokes")
    ->Arg(0)
    ->Arg(300)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

int main(int argc, char** argv)
{
    return benchpages::RunMain(argc, argv);
}
