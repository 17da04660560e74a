// Drawing cost of a full board: 10,000 generated strokes (fixed seed, 20 to
// 200 dots each, varied widths and colours) on a 1920 × 1080 board with its
// 2× back buffer. The engine's frames go through the drawing context; the
// baselines draw the same paths with a plain QPainter into a QImage of the
// back buffer's size.
#include "graphics/d2d1context.h"
#include "sketchpad/sketchpadaxispolicy.h"

#include <platform/draw/drawwindow.h>

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kStrokes = 10000;

struct Stroke {
    Point3D origin, start;
    std::vector<QuadSegment> segments;
    uint32_t color;
    float width;
};

// Strokes in axis units (one unit is the board height).
std::vector<Stroke> MakeStrokes(int count, int min_dots, int max_dots, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(-0.85f, 0.85f), y(-0.48f, 0.48f), step(-0.004f, 0.004f);
    std::uniform_int_distribution<int> dots(min_dots, max_dots), width(1, 12);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFFu);
    std::vector<Stroke> strokes(static_cast<size_t>(count));
    for (auto& s : strokes) {
        s.origin = Point3D(x(random), y(random));
        s.color = (colour(random) << 8) | 0xFFu;
        s.width = static_cast<float>(width(random));
        Point3D at;
        const int n = dots(random);
        for (int i = 1; i < n; i += 2) {
            QuadSegment seg;
            seg.control = Point3D(at.x + step(random) + 0.002f, at.y + step(random));
            seg.end = Point3D(seg.control.x + step(random) + 0.002f, seg.control.y + step(random));
            at = seg.end;
            s.segments.push_back(seg);
        }
    }
    return strokes;
}

const std::vector<Stroke>& Strokes()
{
    static const std::vector<Stroke> strokes = MakeStrokes(kStrokes, 20, 200, 20261217u);
    return strokes;
}

struct Board {
    Board()
    {
        parent.resize(kWidth, kHeight);
        canvas = new kmdraw::SurfaceWindow(&parent);
        HWND hwnd = kmdraw::WindowHandle(canvas);
        context = std::make_unique<CD2D1Context>(std::make_shared<CSketchpadAxisPolicy>(), 0, 0);
        ok = context->Init(hwnd, false, kWidth, kHeight) >= 0 && context->GetRenderRatio() == 2.0f;
    }
    void DrawPage()
    {
        for (const auto& s : Strokes())
            context->DrawQuadraticBeziers(1, s.origin, s.start, s.segments.data(), s.segments.size(), s.color,
                                          AxisWidthValue(s.width, 0));
    }
    QWidget parent;
    kmdraw::SurfaceWindow* canvas = nullptr;
    std::unique_ptr<CD2D1Context> context;
    bool ok = false;
};

// The same path in back-buffer pixels, as the context maps it at 2×.
QPainterPath BackBufferPath(const Stroke& s, size_t segments)
{
    const float k = 2.0f * kHeight; // pixels per axis unit at 2×
    auto map = [&](const Point3D& p) {
        return QPointF((s.origin.x + p.x) * k + kWidth, (s.origin.y + p.y) * k + kHeight);
    };
    QPainterPath path(map(s.start));
    for (size_t i = 0; i < segments && i < s.segments.size(); ++i)
        path.quadTo(map(s.segments[i].control), map(s.segments[i].end));
    return path;
}

QPen StrokePen(const Stroke& s)
{
    return QPen(kmdraw::ColorFromRgba(s.color), std::max(2.0f, s.width * 2.0f), Qt::SolidLine, Qt::RoundCap,
                Qt::RoundJoin);
}

void BM_EngineFullRedraw(benchmark::State& state)
{
    Board board;
    if (!board.ok) {
        state.SkipWithError("no 2x board");
        return;
    }
    for (auto _ : state) {
        board.context->BeginDraw(1, 0xEFF0F5FFu);
        board.DrawPage();
        board.context->EndDraw(1);
        board.context->RenderSurface(0xF7F7F7FFu, 1.0f, nullptr);
    }
    state.counters["strokes"] = kStrokes;
}

void BM_EngineLiveStroke(benchmark::State& state)
{
    Board board;
    if (!board.ok) {
        state.SkipWithError("no 2x board");
        return;
    }
    const Stroke live = MakeStrokes(1, 400, 400, 7u).front();
    size_t dots = 1;
    for (auto _ : state) {
        board.context->BeginDraw(1, 0xEFF0F5FFu);
        board.DrawPage();
        board.context->BeginLinePad();
        const uint64_t n = std::min(live.segments.size(), dots);
        board.context->DrawQuadraticBeziers(1, live.origin, live.start, live.segments.data(), n, live.color,
                                            AxisWidthValue(live.width, 0));
        board.context->EndLinePad();
        board.context->EndDraw(1);
        board.context->RenderSurface(0xF7F7F7FFu, 1.0f, nullptr);
        dots = dots % live.segments.size() + 1;
    }
}

void BM_QPainterFullRedraw(benchmark::State& state)
{
    QImage image(kWidth * 2, kHeight * 2, QImage::Format_ARGB32_Premultiplied);
    std::vector<QPainterPath> paths;
    for (const auto& s : Strokes())
        paths.push_back(BackBufferPath(s, s.segments.size()));
    for (auto _ : state) {
        image.fill(QColor(0xEF, 0xF0, 0xF5));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (size_t i = 0; i < paths.size(); ++i) {
            painter.setPen(StrokePen(Strokes()[i]));
            painter.drawPath(paths[i]);
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Only the live stroke's newest segment onto the retained page.
void BM_QPainterIncremental(benchmark::State& state)
{
    QImage image(kWidth * 2, kHeight * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xEF, 0xF0, 0xF5));
    const Stroke live = MakeStrokes(1, 400, 400, 7u).front();
    size_t dots = 1;
    for (auto _ : state) {
        Stroke piece = live;
        const size_t i = (dots - 1) % live.segments.size();
        piece.start = i ? live.segments[i - 1].end : live.start;
        piece.segments = {live.segments[i]};
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(StrokePen(live));
        painter.drawPath(BackBufferPath(piece, 1));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        ++dots;
    }
}

BENCHMARK(BM_EngineFullRedraw)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_EngineLiveStroke)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_QPainterFullRedraw)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_QPainterIncremental)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
