// Drawing cost of a full board: 10,000 generated strokes (fixed seed, 20 to
// 200 dots each, varied widths and colours) on a 1920 × 1080 board with its
// 2× back buffer. The engine's frames go through the drawing context; the
// baselines draw the same paths with a plain QPainter into a QImage of the
// back buffer's size.
//
// A live-stroke frame is drawn the way the board page draws one: BeginDraw
// clears the back buffer, and the line pad only opens inside that pass, so
// the page's strokes (lines live in the pad's group) are drawn again under
// the growing stroke on every frame. The empty-page case is the fixed cost
// of such a frame: clear, pad, compose, scale down and present.
#include "graphics/d2d1context.h"
#include "sketchpad/sketchpadaxispolicy.h"

#include <platform/draw/drawwindow.h>

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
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

// Whether a pixel within 3 of (cx, cy) has the colour (within 4 per channel):
// a stroke's tip is blended with what is under it.
bool HasColourNear(const QImage& image, int cx, int cy, uint32_t rgba)
{
    const QColor want = kmdraw::ColorFromRgba(rgba);
    for (int y = std::max(0, cy - 3); y <= std::min(image.height() - 1, cy + 3); ++y)
        for (int x = std::max(0, cx - 3); x <= std::min(image.width() - 1, cx + 3); ++x) {
            const QRgb got = image.pixel(x, y);
            if (std::abs(qRed(got) - want.red()) <= 4 && std::abs(qGreen(got) - want.green()) <= 4 &&
                std::abs(qBlue(got) - want.blue()) <= 4)
                return true;
        }
    return false;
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
    // False when any call is refused: a refused call would draw nothing and
    // make the figure look cheap.
    bool DrawStroke(const Stroke& s, size_t segments)
    {
        return context->DrawQuadraticBeziers(1, s.origin, s.start, s.segments.data(),
                                             std::min(segments, s.segments.size()), s.color,
                                             AxisWidthValue(s.width, 0)) >= 0;
    }
    bool DrawPage()
    {
        bool drawn = true;
        for (const auto& s : Strokes())
            drawn = DrawStroke(s, s.segments.size()) && drawn;
        return drawn;
    }
    // One live frame: the page (when asked) and the stroke's first segments
    // through the line pad, then the present.
    bool LiveFrame(bool page, const Stroke& live, size_t segments)
    {
        bool ok = context->BeginDraw(1, 0xEFF0F5FFu) == 0;
        ok = context->ClearLinePad() == 0 && ok;
        ok = context->BeginLinePad() == 0 && ok;
        if (page)
            ok = DrawPage() && ok;
        ok = DrawStroke(live, segments) && ok;
        ok = context->EndLinePad() == 0 && ok;
        ok = context->EndDraw(1) == 0 && ok;
        return context->RenderSurface(0xF7F7F7FFu, 1.0f, nullptr) == 0 && ok;
    }
    // Whether the presented frame shows the stroke's colour near the end of
    // its first segments (a few pixels around it: the tip is blended by the
    // scale-down).
    bool Shows(const Stroke& s, size_t segments) const
    {
        const QImage& frame = canvas->Frame();
        if (frame.isNull() || segments == 0)
            return false;
        const Point3D end = s.origin + s.segments[std::min(segments, s.segments.size()) - 1].end;
        const POINT pixel = context->AxisPointToPixel(end);
        const qreal k = static_cast<qreal>(frame.width()) / kWidth;
        return HasColourNear(frame, qRound(pixel.x * k), qRound(pixel.y * k), s.color);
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
        bool ok = board.context->BeginDraw(1, 0xEFF0F5FFu) == 0;
        ok = board.DrawPage() && ok;
        ok = board.context->EndDraw(1) == 0 && ok;
        if (!(board.context->RenderSurface(0xF7F7F7FFu, 1.0f, nullptr) == 0 && ok)) {
            state.SkipWithError("a drawing call was refused");
            return;
        }
    }
    state.counters["strokes"] = kStrokes;
}

// A stroke growing a dot per frame (two dots make a segment); the argument
// says whether the page's 10,000 strokes are under it.
void BM_EngineLiveStroke(benchmark::State& state)
{
    Board board;
    if (!board.ok) {
        state.SkipWithError("no 2x board");
        return;
    }
    const bool page = state.range(0) != 0;
    const Stroke live = MakeStrokes(1, 400, 400, 7u).front();
    size_t dots = 0, segments = 1;
    for (auto _ : state) {
        dots = dots % (2 * live.segments.size()) + 1;
        segments = (dots + 1) / 2;
        if (!board.LiveFrame(page, live, segments)) {
            state.SkipWithError("a drawing call was refused");
            return;
        }
    }
    // The figure counts only if the stroke really reached the window.
    if (!board.Shows(live, segments))
        state.SkipWithError("the live stroke is not in the presented frame");
    state.counters["strokes"] = page ? kStrokes : 0;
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

// The usual incremental scheme: the page is drawn once into a kept image and
// each frame adds only the live stroke's newest segment on top. No scaling
// down and no present: this is the floor of plain incremental drawing.
void BM_QPainterIncremental(benchmark::State& state)
{
    QImage image(kWidth * 2, kHeight * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xEF, 0xF0, 0xF5));
    {
        QPainter page(&image);
        page.setRenderHint(QPainter::Antialiasing);
        for (const auto& s : Strokes()) {
            page.setPen(StrokePen(s));
            page.drawPath(BackBufferPath(s, s.segments.size()));
        }
    }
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
    const QPointF tip = BackBufferPath(live, (dots - 2) % live.segments.size() + 1).currentPosition();
    if (!HasColourNear(image, qRound(tip.x()), qRound(tip.y()), live.color))
        state.SkipWithError("the live stroke is not in the kept image");
}

BENCHMARK(BM_EngineFullRedraw)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_EngineLiveStroke)->ArgName("page")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(3.0);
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
