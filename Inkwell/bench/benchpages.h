#pragma once
// The generated board pages both whiteboard benchmarks use: 0, 300 and
// 10,000 pen strokes (fixed seed, 20 to 200 dots, widths 1 to 12 pixels,
// random colours) on a 1920 × 1080 board drawn through a real drawing
// context into a board window, with the strokes entering the page the way
// records do (attributes, then every dot through the page table).
#include "graphics/d2d1context.h"
#include "model/freehandlines.h"
#include "sketchpad/sketchpadaxispolicy.h"
#include "sketchpad/sketchpadtable.h"
#include "sketchpad/threadcontext.h"

#include <Common/path.h>
#include <platform/draw/drawwindow.h>

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace benchpages {

constexpr int kWidth = 1920, kHeight = 1080;
const wid_t kSid{1, 1};

struct Polyline {
    IntermediateObjectID ioi;
    std::vector<Point3D> dots; // axis units
    uint32_t color;
    uint32_t width; // pixels
};

inline std::vector<Polyline> MakePolylines(int count, int min_dots, int max_dots, unsigned seed, uint64_t first_seq)
{
    constexpr float kMaxX = 0.85f, kMaxY = 0.48f; // inside the 16:9 page, away from its edge
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(-kMaxX, kMaxX), y(-kMaxY, kMaxY), step(-0.004f, 0.004f);
    // A walk of up to 400 dots drifts 0.4 to the right: at an edge it is
    // turned back, so every dot stays on the page where the benches look.
    const auto inside = [](float v, float edge) { return v > edge ? 2 * edge - v : v < -edge ? -2 * edge - v : v; };
    std::uniform_int_distribution<int> dots(min_dots, max_dots);
    std::uniform_int_distribution<uint32_t> width(1, 12), colour(0, 0xFFFFFFu);
    std::vector<Polyline> lines(static_cast<size_t>(count));
    uint64_t seq = first_seq;
    for (auto& line : lines) {
        line.ioi = IntermediateObjectID(1, seq++);
        line.color = (colour(random) << 8) | 0xFFu;
        line.width = width(random);
        Point3D at(x(random), y(random), 0.0f);
        const int n = dots(random);
        for (int i = 0; i < n; ++i) {
            line.dots.push_back(at);
            const float nx = at.x + step(random) + 0.001f;
            const float ny = at.y + step(random);
            at = Point3D(inside(nx, kMaxX), inside(ny, kMaxY), 0.0f);
        }
    }
    return lines;
}

// The page of `count` strokes; the 300-stroke page is the first 300 of the big one.
inline const std::vector<Polyline>& PageStrokes(int count)
{
    static const std::vector<Polyline> all = MakePolylines(10000, 20, 200, 20261218u, 1000);
    static std::map<int, std::vector<Polyline>> pages;
    auto it = pages.find(count);
    if (it == pages.end())
        it = pages.emplace(count, std::vector<Polyline>(all.begin(), all.begin() + std::min<size_t>(count, all.size())))
                 .first;
    return it->second;
}

inline std::string ColourText(uint32_t rgba) { return StringByColor(rgba); }

// A stroke's records as the board worker applies them: attributes, then the dots.
inline void ApplyStroke(CSketchpadTable& table, const Polyline& line, int64_t& tick)
{
    table.SetLineAttr(kSid, line.ioi, ColourText(line.color).c_str(), PixelRational(line.width, 0));
    for (size_t i = 0; i < line.dots.size(); ++i)
        table.AddD3DLine(kSid, line.ioi, ++tick, line.dots[i], i + 1 == line.dots.size() ? 2 : 1, EOT_APPLIED);
}

// A board window, its drawing context and a page table whose current page
// holds the strokes.
struct Board {
    explicit Board(int strokes)
    {
        Util::Path::SetCurrentUIDInt(1);
        parent.resize(kWidth, kHeight);
        canvas = new kmdraw::SurfaceWindow(&parent);
        HWND hwnd = kmdraw::WindowHandle(canvas);
        context = std::make_unique<CD2D1Context>(std::make_shared<CSketchpadAxisPolicy>(), 0, 0);
        ok = context->Init(hwnd, false, kWidth, kHeight) >= 0 && context->GetRenderRatio() == 2.0f;
        SetCurGraphContext(context.get());
        table = std::make_unique<CSketchpadTable>();
        ok = table->SelectPage(kSid, 0, 0.0f, 0.0f, 0, L"", L"") == WB_S_PAGE_CREATED && ok;
        for (const auto& line : PageStrokes(strokes))
            ApplyStroke(*table, line, tick);
        ok = table->GetPage(kSid, 0)->GetObjCountByGroup(ELEM_LINE) == static_cast<size_t>(strokes) && ok;
        ok = table->Render(WOT_PEN, 1) && ok;
        // The peers' sizes: the back buffer at 2×, nothing scaled by the screen.
        ok = context->BackBufferImage().size() == QSize(kWidth * 2, kHeight * 2) && ok;
    }
    ~Board()
    {
        Use();
        table.reset();
        SetCurGraphContext(nullptr);
    }
    // Each board's context and table are the thread's current ones while it is used.
    void Use()
    {
        SetCurGraphContext(context.get());
        SetCurSketchpadTable(table.get());
    }
    // Whether the presented frame shows the colour near an axis point (a few
    // pixels around it: the scale-down blends a tip with what is under it).
    bool Shows(const Point3D& at, uint32_t rgba) const
    {
        const QImage& frame = canvas->Frame();
        if (frame.isNull())
            return false;
        const POINT p = context->AxisToPixelPoint(at);
        const qreal k = static_cast<qreal>(frame.width()) / kWidth;
        const QColor want = kmdraw::ColorFromRgba(rgba);
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const int x = qRound(p.x * k) + dx, y = qRound(p.y * k) + dy;
                if (x < 0 || y < 0 || x >= frame.width() || y >= frame.height())
                    continue;
                const QRgb got = frame.pixel(x, y);
                if (std::abs(qRed(got) - want.red()) <= 6 && std::abs(qGreen(got) - want.green()) <= 6 &&
                    std::abs(qBlue(got) - want.blue()) <= 6)
                    return true;
            }
        return false;
    }

    QWidget parent;
    kmdraw::SurfaceWindow* canvas = nullptr;
    std::unique_ptr<CD2D1Context> context;
    std::unique_ptr<CSketchpadTable> table;
    int64_t tick = 0;
    bool ok = false;
};

inline std::map<int, std::unique_ptr<Board>>& Boards()
{
    static std::map<int, std::unique_ptr<Board>> boards;
    return boards;
}

// One board per page size, made on first use and kept until the run ends.
inline Board& TheBoard(int strokes)
{
    auto& board = Boards()[strokes];
    if (!board)
        board = std::make_unique<Board>(strokes);
    board->Use();
    return *board;
}

// The same dots in back-buffer pixels (2×), as the context maps them.
inline QPointF BackBufferPoint(const Point3D& d)
{
    const float k = 2.0f * kHeight;
    return QPointF(d.x * k + kWidth, d.y * k + kHeight);
}

inline QPen StrokePen(const Polyline& line)
{
    return QPen(kmdraw::ColorFromRgba(line.color), std::max(2.0, line.width * 2.0), Qt::SolidLine, Qt::RoundCap,
                Qt::RoundJoin);
}

// CPU milliseconds of the process: the machine is shared, so wall time
// would count other programs' load.
inline double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU milliseconds per call of fn, the median of five timed batches of `batch` calls.
inline double MedianMs(const std::function<void()>& fn, int batch)
{
    std::vector<double> runs;
    for (int r = 0; r < 5; ++r) {
        const double t0 = CpuMs();
        for (int i = 0; i < batch; ++i)
            fn();
        runs.push_back((CpuMs() - t0) / batch);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// The case's own CPU time per iteration, reported beside its peer's and
// their ratio: all of each iteration, or only the parts timed with Timed.
struct RatioClock {
    double start = CpuMs();
    double own = 0.0;
    double parts = 0.0;
    bool timed_parts = false;
    template <typename Fn>
    auto Timed(Fn&& fn)
    {
        timed_parts = true;
        const double t0 = CpuMs();
        auto result = fn();
        parts += CpuMs() - t0;
        return result;
    }
    // Ends the case's time, before anything else runs.
    void Stop(const benchmark::State& state)
    {
        const double spent = timed_parts ? parts : CpuMs() - start;
        own = state.iterations() ? spent / static_cast<double>(state.iterations()) : 0.0;
    }
    void Report(benchmark::State& state, double peer_ms) const
    {
        state.counters["ms"] = own;
        state.counters["peer_ms"] = peer_ms;
        state.counters["ratio"] = peer_ms > 0 ? own / peer_ms : 0.0;
    }
};

inline int RunMain(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The board at 2× of its 1920 × 1080 window, as the peers draw it: the
    // offscreen screen's 100 DPI would scale the board's buffers by 100/96.
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    // The boards' widgets go before the application.
    Boards().clear();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchpages
