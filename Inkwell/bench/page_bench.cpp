// A board page of 10,000 generated pen strokes (fixed seed, 20 to 200 dots,
// varied widths and colours) on a 1920 × 1080 board, measured through the
// page table as the board window uses it:
//
// - BM_PageFullRender: one full render of the current page (clear, the
//   page's groups in stacking order, the line pad, present).
// - BM_PageRenderAfterNewStroke: a new 20-dot stroke is added to the page,
//   then the page is rendered.
// - BM_PageHitTest/tool:1 and tool:4: hit tests at 1,000 random points with
//   the selection tool (table HitTest) and the eraser (table EraserHit).
//
// Baselines over the same dots: BM_QPainterPolylines draws them as polylines
// with a plain QPainter into a QImage of the back buffer's size (2×), and
// BM_LinearHitScan finds the first polyline within the same pick tolerance
// by a linear distance scan over every segment.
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
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kStrokes = 10000, kHitPoints = 1000;
constexpr float kPickPixels = 15.0f;
const wid_t kSid{1, 1};

struct Polyline {
    IntermediateObjectID ioi;
    std::vector<Point3D> dots; // axis units
    uint32_t color;
    uint32_t width; // pixels
};

std::vector<Polyline> MakePolylines(int count, int min_dots, int max_dots, unsigned seed, uint64_t first_seq)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(-0.85f, 0.85f), y(-0.48f, 0.48f), step(-0.004f, 0.004f);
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
            at = Point3D(at.x + step(random) + 0.001f, at.y + step(random), 0.0f);
        }
    }
    return lines;
}

const std::vector<Polyline>& Polylines()
{
    static const std::vector<Polyline> lines = MakePolylines(kStrokes, 20, 200, 20261218u, 1000);
    return lines;
}

std::vector<Point3D> HitPoints()
{
    std::mt19937 random(77u);
    std::uniform_real_distribution<float> x(-0.85f, 0.85f), y(-0.48f, 0.48f);
    std::vector<Point3D> points;
    for (int i = 0; i < kHitPoints; ++i)
        points.emplace_back(x(random), y(random), 0.0f);
    return points;
}

void AddStroke(CSketchpadTable& table, const Polyline& line, int64_t& tick)
{
    const auto page = table.GetPage(kSid, 0);
    const auto stroke = page->GetStrokeLine(line.ioi, 1);
    stroke->SetAttr(PixelRational(line.width, 0), StringByColor(line.color).c_str());
    for (size_t i = 0; i < line.dots.size(); ++i)
        stroke->AddDot(++tick, line.dots[i], i + 1 == line.dots.size() ? 2 : 1, EOT_APPLIED);
}

// The page table with the 10,000 strokes on its current page, drawn through
// a real drawing context into a board window.
struct Board {
    Board()
    {
        Util::Path::SetCurrentUIDInt(1);
        parent.resize(kWidth, kHeight);
        canvas = new kmdraw::SurfaceWindow(&parent);
        HWND hwnd = kmdraw::WindowHandle(canvas);
        context = std::make_unique<CD2D1Context>(std::make_shared<CSketchpadAxisPolicy>(), 0, 0);
        ok = context->Init(hwnd, false, kWidth, kHeight) >= 0;
        SetCurGraphContext(context.get());
        table = std::make_unique<CSketchpadTable>();
        ok = table->SelectPage(kSid, 0, 0.0f, 0.0f, 0, L"", L"") == WB_S_PAGE_CREATED && ok;
        for (const auto& line : Polylines())
            AddStroke(*table, line, tick);
        ok = table->GetPage(kSid, 0)->GetObjCountByGroup(ELEM_LINE) == static_cast<size_t>(kStrokes) && ok;
    }
    ~Board()
    {
        table.reset();
        SetCurGraphContext(nullptr);
    }
    // Whether the presented frame shows the line's colour near its first dot.
    bool Shows(const Polyline& line) const
    {
        const QImage& frame = canvas->Frame();
        if (frame.isNull())
            return false;
        const POINT p = context->AxisPointToPixel(line.dots.front());
        const qreal k = static_cast<qreal>(frame.width()) / kWidth;
        const QColor want = kmdraw::ColorFromRgba(line.color);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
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

Board& TheBoard()
{
    static Board board;
    return board;
}

void BM_PageFullRender(benchmark::State& state)
{
    Board& board = TheBoard();
    if (!board.ok) {
        state.SkipWithError("no board");
        return;
    }
    for (auto _ : state) {
        if (!board.table->Render(WOT_PEN, 1)) {
            state.SkipWithError("a drawing call was refused");
            return;
        }
    }
    // The figure counts only if the strokes reached the window: the topmost
    // stroke's colour at its first dot.
    if (!board.Shows(Polylines().back()))
        state.SkipWithError("the page's strokes are not in the presented frame");
    state.counters["strokes"] = kStrokes;
}

void BM_PageRenderAfterNewStroke(benchmark::State& state)
{
    Board& board = TheBoard();
    if (!board.ok) {
        state.SkipWithError("no board");
        return;
    }
    const std::vector<Polyline> extra = MakePolylines(4096, 20, 20, 99u, 900000);
    size_t next = 0;
    for (auto _ : state) {
        const Polyline& line = extra[next++ % extra.size()];
        AddStroke(*board.table, line, board.tick);
        if (!board.table->Render(WOT_PEN, 1)) {
            state.SkipWithError("a drawing call was refused");
            return;
        }
        if (next == 1 && !board.Shows(line)) {
            state.SkipWithError("the new stroke is not in the presented frame");
            return;
        }
    }
    state.counters["strokes"] = static_cast<double>(board.table->GetPage(kSid, 0)->GetObjCountByGroup(ELEM_LINE));
}

void BM_PageHitTest(benchmark::State& state)
{
    Board& board = TheBoard();
    if (!board.ok) {
        state.SkipWithError("no board");
        return;
    }
    const uint32_t tool = static_cast<uint32_t>(state.range(0));
    const std::vector<Point3D> points = HitPoints();
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const auto& p : points) {
            if (tool == WOT_ERASER) {
                hits += board.table->EraserHit(tool, p).IsZero() ? 0 : 1;
            } else {
                ElemActiveDesc desc;
                hits += static_cast<size_t>(board.table->HitTest(tool, p, desc));
            }
        }
    }
    // Random points on a page this full hit something most of the time; no
    // hit at all would mean the test measured nothing.
    if (hits == 0)
        state.SkipWithError("no point hit a stroke");
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["points"] = kHitPoints;
}

// The same dots as polylines in back-buffer pixels (2×), as the context maps them.
QPolygonF BackBufferPolyline(const Polyline& line)
{
    const float k = 2.0f * kHeight;
    QPolygonF poly;
    for (const auto& d : line.dots)
        poly << QPointF(d.x * k + kWidth, d.y * k + kHeight);
    return poly;
}

void BM_QPainterPolylines(benchmark::State& state)
{
    QImage image(kWidth * 2, kHeight * 2, QImage::Format_ARGB32_Premultiplied);
    std::vector<QPolygonF> polys;
    for (const auto& line : Polylines())
        polys.push_back(BackBufferPolyline(line));
    for (auto _ : state) {
        image.fill(QColor(0xEF, 0xF0, 0xF5));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (size_t i = 0; i < polys.size(); ++i) {
            const auto& line = Polylines()[i];
            painter.setPen(QPen(kmdraw::ColorFromRgba(line.color), line.width * 2.0, Qt::SolidLine, Qt::RoundCap,
                                Qt::RoundJoin));
            painter.drawPolyline(polys[i]);
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["strokes"] = kStrokes;
}

double SegmentDistSq(const Point3D& p, const Point3D& a, const Point3D& b)
{
    const double vx = b.x - a.x, vy = b.y - a.y, wx = p.x - a.x, wy = p.y - a.y;
    const double len = vx * vx + vy * vy;
    const double t = len > 0 ? std::max(0.0, std::min(1.0, (wx * vx + wy * vy) / len)) : 0.0;
    const double dx = wx - t * vx, dy = wy - t * vy;
    return dx * dx + dy * dy;
}

// The page's rule with plain data: every polyline whose grown bounds hold
// the point is scanned segment by segment up to its first near segment; the
// smallest-area hit wins.
void BM_LinearHitScan(benchmark::State& state)
{
    const std::vector<Point3D> points = HitPoints();
    const double axis_per_pixel = 1.0 / kHeight;
    struct Bounds {
        double l, t, r, b, area;
    };
    std::vector<Bounds> bounds;
    for (const auto& line : Polylines()) {
        Bounds bx{1e9, 1e9, -1e9, -1e9, 0};
        for (const auto& d : line.dots) {
            bx.l = std::min<double>(bx.l, d.x);
            bx.t = std::min<double>(bx.t, d.y);
            bx.r = std::max<double>(bx.r, d.x);
            bx.b = std::max<double>(bx.b, d.y);
        }
        bx.area = std::max((bx.r - bx.l) * (bx.b - bx.t), 1e-10);
        bounds.push_back(bx);
    }
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const auto& p : points) {
            double best = 0;
            bool hit = false;
            for (size_t n = Polylines().size(); n-- > 0;) {
                const Polyline& line = Polylines()[n];
                const Bounds& bx = bounds[n];
                const double tol = axis_per_pixel * (kPickPixels + line.width / 2.0);
                if (p.x < bx.l - tol || p.x > bx.r + tol || p.y < bx.t - tol || p.y > bx.b + tol)
                    continue;
                // Every candidate is scanned, as the page asks every element.
                const double limit = tol * tol;
                for (size_t i = 1; i < line.dots.size(); ++i)
                    if (SegmentDistSq(p, line.dots[i - 1], line.dots[i]) < limit) {
                        if (!hit || bx.area < best)
                            best = bx.area;
                        hit = true;
                        break;
                    }
            }
            hits += hit ? 1 : 0;
        }
    }
    if (hits == 0)
        state.SkipWithError("no point hit a stroke");
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["points"] = kHitPoints;
}

} // namespace

BENCHMARK(BM_PageFullRender)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PageRenderAfterNewStroke)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PageHitTest)->ArgName("tool")->Arg(WOT_SELECT)->Arg(WOT_ERASER)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterPolylines)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_LinearHitScan)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
