// The annotation layer's shape without a compositor, for a 1920×1080 layer
// holding 0, 30 or 300 strokes (20 segments each, 4 px wide): one more
// segment is drawn, then the layer's drawn region is taken again.
//
// - BM_ShapeWholeFrame: read from the whole frame (the layer's earlier way).
// - BM_ShapeChangedTiles: read again only in the tiles the segment touched,
//   the region put together from the tiles' kept runs, and what came and
//   went there (what the X server is told) taken.
//
// Both give the region the layer's window is cut to; the counter "rects" is
// its size in rectangles. Time is per segment.
#include "benchstrokes.h"
#include "sketchpad/layershape.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using benchstrokes::Draw;
using benchstrokes::kHeight;
using benchstrokes::kWidth;
using benchstrokes::Segment;
using benchstrokes::Strokes;

QImage Layer(int strokes)
{
    QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(0, 0, 0, 8)); // the layer's faint wash
    for (const Segment& s : Strokes(strokes, 11u))
        Draw(frame, s);
    return frame;
}

void BM_ShapeWholeFrame(benchmark::State& state)
{
    QImage frame = Layer(int(state.range(0)));
    const std::vector<Segment> more = Strokes(50, 23u);
    size_t i = 0;
    int rects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Draw(frame, more[i++ % more.size()]);
        state.ResumeTiming();
        const QRegion region = CLayerShape::DrawnRegion(frame, frame.size());
        benchmark::DoNotOptimize(region);
        rects = region.rectCount();
    }
    state.counters["rects"] = rects;
}

void BM_ShapeChangedTiles(benchmark::State& state)
{
    QImage frame = Layer(int(state.range(0)));
    const std::vector<Segment> more = Strokes(50, 23u);
    CTiledShape shape;
    shape.Reset(frame);
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QRect changed = Draw(frame, more[i++ % more.size()]);
        state.ResumeTiming();
        CTiledShape::Change change;
        shape.Update(frame, QRegion(changed), &change);
        benchmark::DoNotOptimize(change);
        benchmark::DoNotOptimize(shape.Region());
    }
    // The same region as a whole frame's reading gives.
    if (shape.Region() != CLayerShape::DrawnRegion(frame, frame.size()))
        state.SkipWithError("the tiles' region is not the whole frame's");
    state.counters["rects"] = shape.Region().rectCount();
}

BENCHMARK(BM_ShapeWholeFrame)->ArgName("strokes")->Arg(0)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeChangedTiles)->ArgName("strokes")->Arg(0)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
