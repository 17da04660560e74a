// Drawing cost of a board page of 0, 300 and 10,000 generated strokes (see
// benchpages.h), through the page table as the board window paints it:
//
// - BM_LiveStrokeFrame: a stroke grows by one dot (a record through the page
//   table), then the page is rendered and presented; a new stroke starts
//   every 400 dots.
// - BM_RenderAfterNewStroke: a whole new 20-dot stroke is added, then the
//   page is rendered and presented.
//
// Each case's peer is the plain incremental scheme with QPainter: the page is
// drawn once into a kept image of the back buffer's size (2×); a frame draws
// only what is new into it (the same smoothed segments the board draws) and
// scales the changed region down into an image of the window's size. The
// counters give the case's CPU ms per frame (the render and present alone:
// the records that bring the dots are the page's business), the peer's
// (median of timed batches in the same run) and their ratio.
#include "benchpages.h"

namespace {

using namespace benchpages;

// At least 4 pixels wide: the check of the presented frame looks for the
// stroke's own colour, which a thinner stroke loses to the scale-down.
std::vector<Polyline> Visible(std::vector<Polyline> lines)
{
    for (auto& line : lines)
        line.width = std::max(line.width, 4u);
    return lines;
}

const std::vector<Polyline>& LiveStrokes()
{
    static const std::vector<Polyline> lines = Visible(MakePolylines(64, 400, 400, 7u, 800000));
    return lines;
}

const std::vector<Polyline>& NewStrokes()
{
    static const std::vector<Polyline> lines = Visible(MakePolylines(4096, 20, 20, 99u, 900000));
    return lines;
}

// The kept-image peer: the page drawn once at 2×, a window image at 1×.
struct KeptImage {
    explicit KeptImage(int strokes)
        : back(kWidth * 2, kHeight * 2, QImage::Format_ARGB32_Premultiplied),
          window(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied)
    {
        back.fill(QColor(0xEF, 0xF0, 0xF5));
        for (const auto& line : PageStrokes(strokes))
            Stroke(line, 0, line.dots.size());
        window.fill(QColor(0xF7, 0xF7, 0xF7));
        Present(back.rect());
    }
    // Draws what the dots [from, to) add to the line, as the board smooths
    // it (a quadratic segment per dot, from the last segment's end through
    // the dot before to the middle of the two); gives the region it drew.
    QRectF Stroke(const Polyline& line, size_t from, size_t to)
    {
        // The board's segment ends: the middle of two dots taken in board
        // units, then mapped. The same middle taken in pixels differs in the
        // last bits, which gives other joins and other pixels (and a cheaper
        // stroke: the exactly smooth joins need no round join).
        auto mid = [&](size_t i) {
            const Point3D& a = line.dots[i - 1];
            const Point3D& b = line.dots[i];
            return BackBufferPoint(Point3D((a.x + b.x) / 2, (a.y + b.y) / 2, 0.0f));
        };
        const size_t first = std::max<size_t>(from, 1);
        QPainterPath path(first >= 2 ? mid(first - 1) : BackBufferPoint(line.dots[0]));
        for (size_t i = first; i < to; ++i)
            path.quadTo(BackBufferPoint(line.dots[i - 1]), mid(i));
        QPainter painter(&back);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPen pen = StrokePen(line);
        painter.setPen(pen);
        painter.drawPath(path);
        painter.end();
        return path.controlPointRect().adjusted(-pen.widthF() / 2 - 2, -pen.widthF() / 2 - 2, pen.widthF() / 2 + 2,
                                                pen.widthF() / 2 + 2);
    }
    // The same, and that region presented.
    void Draw(const Polyline& line, size_t from, size_t to) { Present(Stroke(line, from, to).toAlignedRect()); }
    void Present(QRect region)
    {
        region &= back.rect();
        region = QRect(region.left() & ~1, region.top() & ~1, (region.width() + 3) & ~1, (region.height() + 3) & ~1) &
                 back.rect();
        QPainter painter(&window);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(region.left() / 2.0, region.top() / 2.0, region.width() / 2.0, region.height() / 2.0),
                          back, region);
        painter.end();
        benchmark::DoNotOptimize(window.constBits());
    }
    QImage back, window;
};

double PeerLiveMs(int strokes)
{
    static std::map<int, double> cache;
    auto it = cache.find(strokes);
    if (it != cache.end())
        return it->second;
    KeptImage peer(strokes);
    size_t n = 0;
    const double ms = MedianMs(
        [&] {
            const Polyline& line = LiveStrokes()[(n / 400) % LiveStrokes().size()];
            const size_t dot = n % 400;
            peer.Draw(line, dot, dot + 1);
            ++n;
        },
        400);
    return cache[strokes] = ms;
}

double PeerNewStrokeMs(int strokes)
{
    static std::map<int, double> cache;
    auto it = cache.find(strokes);
    if (it != cache.end())
        return it->second;
    KeptImage peer(strokes);
    size_t n = 0;
    const double ms = MedianMs(
        [&] {
            const Polyline& line = NewStrokes()[n++ % NewStrokes().size()];
            peer.Draw(line, 0, line.dots.size());
        },
        200);
    return cache[strokes] = ms;
}

void BM_LiveStrokeFrame(benchmark::State& state)
{
    const int strokes = static_cast<int>(state.range(0));
    Board& board = TheBoard(strokes);
    if (!board.ok) {
        state.SkipWithError("no board");
        return;
    }
    static std::map<int, size_t> next_dot;
    size_t& n = next_dot[strokes];
    const Polyline* line = nullptr;
    size_t dot = 0;
    RatioClock clock;
    for (auto _ : state) {
        line = &LiveStrokes()[(n / 400) % LiveStrokes().size()];
        dot = n % 400;
        // A stroke used before gets a fresh id: its dots are new again.
        const IntermediateObjectID ioi(2, line->ioi.seq + 1000 * (n / (400 * LiveStrokes().size())));
        if (dot == 0)
            board.table->SetLineAttr(kSid, ioi, ColourText(line->color).c_str(), PixelRational(line->width, 0));
        board.table->AddD3DLine(kSid, ioi, ++board.tick, line->dots[dot], dot + 1 == 400 ? 2 : 1, EOT_APPLIED);
        if (!clock.Timed([&] { return board.table->Render(WOT_PEN, 1); })) {
            state.SkipWithError("a drawing call was refused");
            return;
        }
        ++n;
    }
    clock.Stop(state);
    clock.Report(state, PeerLiveMs(strokes));
    // The figure counts only if the stroke reached the window.
    // A segment's end lies half way between two dots.
    if (line && dot >= 2 &&
        !board.Shows(Point3D((line->dots[dot - 2].x + line->dots[dot - 1].x) / 2,
                             (line->dots[dot - 2].y + line->dots[dot - 1].y) / 2, 0.0f),
                     line->color))
        state.SkipWithError("the live stroke is not in the presented frame");
    state.counters["strokes"] = strokes;
}

void BM_RenderAfterNewStroke(benchmark::State& state)
{
    const int strokes = static_cast<int>(state.range(0));
    Board& board = TheBoard(strokes);
    if (!board.ok) {
        state.SkipWithError("no board");
        return;
    }
    static std::map<int, size_t> next_line;
    size_t& n = next_line[strokes];
    const Polyline* line = nullptr;
    RatioClock clock;
    for (auto _ : state) {
        line = &NewStrokes()[n % NewStrokes().size()];
        Polyline fresh = *line;
        fresh.ioi = IntermediateObjectID(3, 1 + n);
        ApplyStroke(*board.table, fresh, board.tick);
        if (!clock.Timed([&] { return board.table->Render(WOT_PEN, 1); })) {
            state.SkipWithError("a drawing call was refused");
            return;
        }
        ++n;
    }
    clock.Stop(state);
    clock.Report(state, PeerNewStrokeMs(strokes));
    const size_t mid = line ? line->dots.size() / 2 : 0;
    if (line && !board.Shows(Point3D((line->dots[mid - 1].x + line->dots[mid].x) / 2,
                                     (line->dots[mid - 1].y + line->dots[mid].y) / 2, 0.0f),
                             line->color))
        state.SkipWithError("the new stroke is not in the presented frame");
    state.counters["strokes"] = strokes;
}

} // namespace

BENCHMARK(BM_LiveStrokeFrame)->ArgName("strokes")->Arg(0)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RenderAfterNewStroke)
    ->ArgName("strokes")
    ->Arg(0)
    ->Arg(300)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

int main(int argc, char** argv)
{
    return benchpages::RunMain(argc, argv);
}
