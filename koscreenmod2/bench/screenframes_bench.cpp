// 16 participants at 720p30 through two screen modules of eight tiles each,
// against a plain OpenGL grid that uploads and draws the same frames with a
// shader of the tiles' colour matrix.
// Run under a virtual X server (see the module's README). The length of each
// case is KOSCREEN_BENCH_SECONDS (30 by default).

#include <KOScreenMod2/koscreenwin32.h>

#include "yuvshader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Measures what it costs to show 720p video in the screen modules and in a bare OpenGL grid, and
// prints the ratio of the two. Feeder threads hand out frames from one shared ring at a fixed rate
// while the GUI thread runs the event loop for a set time; an event filter counts the paints. The
// module's case has to run first, because it records the places of its visible tiles and the plain
// case builds its cells from them. Both cases turn their counts and CPU time into counters through
// the same report, which the reporter collects for the closing ratio lines.
constexpr int kParticipants = 16;
constexpr int kModules = 2;
// The virtual X server's whole screen: both cases' cells lie inside it.
constexpr int kWindowW = 1920;
constexpr int kWindowH = 1080;
// Gives the feeders a period of 1000000 / 30 = 33333 microseconds.
constexpr int kFps = 30;
constexpr uint32_t kW = 1280;
constexpr uint32_t kH = 720;
// One second of video at kFps. The chroma values below depend on it too: 90 + i ends at 119 and
// 160 - i at 131, both well inside a byte.
constexpr int kRing = 30;

// The ring of pre-made frames both cases share: a moving gradient.
struct FrameRing {
    // Owns the pixels that recs points into, so neither may be resized or refilled while frames
    // are being handed out.
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<KoCloudRTCVideoFrameQT> recs;

    FrameRing()
    {
        // One frame is 921600 bytes of Y, then 230400 of U and 230400 of V, 1382400 in all,
        // without padding. PeerCell::paintGL relies on this layout.
        const size_t ySize = size_t(kW) * kH;
        const size_t cSize = size_t(kW / 2) * (kH / 2);
        bytes.resize(kRing);
        recs.resize(kRing);
        for (int i = 0; i < kRing; ++i) {
            auto& b = bytes[size_t(i)];
            b.resize(ySize + 2 * cSize);
            // Luma runs from 16 to 235 along the diagonals and shifts by 8 per frame: the top left
            // pixel is 16 in frame 0 and 24 in frame 1. The many levels are what showsPicture
            // looks for.
            for (uint32_t y = 0; y < kH; ++y)
                for (uint32_t x = 0; x < kW; ++x)
                    b[size_t(y) * kW + x] = uint8_t(16 + ((x + y + uint32_t(i) * 8) % 220));
            std::fill(b.begin() + long(ySize), b.begin() + long(ySize + cSize), uint8_t(90 + i));
            std::fill(b.begin() + long(ySize + cSize), b.end(), uint8_t(160 - i));
            // The buffer has its final size by now, so the pointer taken here stays valid.
            recs[size_t(i)] = KoCloudRTCVideoFrameQT{0, b.data(), uint32_t(b.size()), kW, kH, 0};
        }
    }
};

FrameRing& ring()
{
    static FrameRing r;
    return r;
}

int seconds()
{
    // Unset, zero, negative or non-numeric text all end up as 30, since atoi gives 0 for text that
    // is no number.
    const char* s = std::getenv("KOSCREEN_BENCH_SECONDS");
    const int v = s ? std::atoi(s) : 30;
    return v > 0 ? v : 30;
}

double threadCpuSeconds()
{
    // CPU time of the calling thread alone. Set against the wall time of a call, it shows how long
    // the thread did not run.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double processCpuSeconds()
{
    // Covers all threads of this process, so feeders and GUI thread both count; work done in the X
    // server's process does not.
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// One feeder thread per participant fed at 30 fps.
template <typename Deliver>
std::vector<std::thread> startFeeders(std::atomic<bool>& stop, const std::vector<int>& fed, Deliver deliver)
{
    // The caller must set stop and join the threads before anything that deliver refers to goes
    // away. deliver runs on several threads at once, each with its own p.
    std::vector<std::thread> threads;
    for (int p : fed) {
        threads.emplace_back([&stop, deliver, p] {
            const auto period = std::chrono::microseconds(1000000 / kFps);
            auto next = std::chrono::steady_clock::now();
            // Participants start at different ring frames, so they do not all show the same
            // picture at the same time.
            int i = p;
            while (!stop) {
                deliver(p, &ring().recs[size_t(i % kRing)]);
                ++i;
                // Counted from the previous due time, not from now: a late delivery is caught up
                // and the average rate stays at kFps.
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
    }
    return threads;
}

// Counts paints of the widgets it watches.
class PaintCounter final : public QObject {
public:
    // Counts paint events, not frames: two frames that arrive before one paint add only 1.
    std::atomic<long> paints{0};

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Passes the event on; returning true here would swallow the paint, and the tile would
        // never draw.
        return QObject::eventFilter(o, e);
    }
};

// The module's video tiles under the host (the class is the module's own).
QList<QWidget*> moduleTiles(QWidget& host)
{
    QList<QWidget*> tiles;
    // The search is recursive, so tiles nested inside the modules' own windows are found as well.
    for (QWidget* w : host.findChildren<QWidget*>())
        if (qstrcmp(w->metaObject()->className(), "CPlayWidget") == 0)
            tiles.append(w);
    return tiles;
}

// Whether a cell shows a picture of the ring (its gradient gives many
// levels), not a plain fill: a figure per drawn frame means nothing otherwise.
bool showsPicture(const QImage& img)
{
    // Looks at every 7th row and 3rd column and counts distinct grey levels. A plain fill gives 1,
    // and an empty image gives 0, so neither reaches the 32 needed.
    std::vector<bool> seen(256, false);
    int levels = 0;
    for (int y = 0; y < img.height(); y += 7) {
        for (int x = 0; x < img.width(); x += 3) {
            const int g = qGray(img.pixel(x, y));
            if (!seen[size_t(g)]) {
                seen[size_t(g)] = true;
                ++levels;
            }
        }
    }
    return levels >= 32;
}

// runLoop fills in wall and cpu, both in seconds; the caller adds the counts afterwards.
struct Figures {
    double wall = 0;
    double cpu = 0;
    long delivered = 0;
    long accepted = 0;
    long drawn = 0;
};

void report(benchmark::State& state, const Figures& f)
{
    // A zero divisor gives 0 instead of a division by zero. For example, 15 s of CPU in 30 s of
    // wall time with 14400 frames delivered is about 1042 us per delivered frame and 0.5 cores.
    state.counters["cpu_us_per_delivered"] = f.delivered ? f.cpu * 1e6 / double(f.delivered) : 0;
    state.counters["cpu_us_per_drawn"] = f.drawn ? f.cpu * 1e6 / double(f.drawn) : 0;
    state.counters["drawn_per_s"] = f.wall > 0 ? double(f.drawn) / f.wall : 0;
    state.counters["delivered"] = double(f.delivered);
    state.counters["refused"] = double(f.delivered - f.accepted);
    // Frames overtaken by a newer one before the tile painted count here, and so do refused ones.
    state.counters["dropped"] = double(f.delivered - f.drawn);
    state.counters["cores_used"] = f.wall > 0 ? f.cpu / f.wall : 0;
    state.counters["within_one_core"] = f.wall > 0 && f.cpu / f.wall < 1.0 ? 1 : 0;
}

// Call on the GUI thread with the feeders already started. It returns only after they are joined,
// so the caller can read their counts and sample lists without a lock and may then destroy what
// they used.
Figures runLoop(std::atomic<bool>& stop, std::vector<std::thread>& feeders)
{
    Figures f;
    QElapsedTimer wall;
    const double cpu0 = processCpuSeconds();
    wall.start();
    QTimer::singleShot(seconds() * 1000, qApp, &QCoreApplication::quit);
    qApp->exec();
    stop = true;
    for (std::thread& t : feeders)
        t.join();
    f.wall = double(wall.nsecsElapsed()) / 1e9;
    f.cpu = processCpuSeconds() - cpu0;
    return f;
}

// The cells the module showed: the peer draws the same number at the same
// places and sizes.
std::vector<QRect>& shownCells()
{
    // Outlives the module's case so that the plain case can read it; stays empty if the module's
    // case never got that far.
    static std::vector<QRect> cells;
    return cells;
}

void BM_ScreenModule16x720p30(benchmark::State& state)
{
    // Runs once per repetition, as registered with Iterations(1). The time column therefore
    // includes setup and teardown, while the counters cover only the span inside runLoop.
    for (auto _ : state) {
        // A page shows eight tiles at most (the eight split), so sixteen
        // shown streams take two modules, one above the other.
        QWidget host;
        host.resize(kWindowW, kWindowH);
        host.show();
        std::vector<void*> screens;
        std::vector<void*> handles(size_t(kParticipants), nullptr);
        std::vector<void*> screenOf(size_t(kParticipants), nullptr);
        for (int m = 0; m < kModules; ++m) {
            void* screen = KOScreen_Init(&host, "", nullptr);
            const int h = kWindowH / kModules;
            KOScreen_MoveWindow(screen, QRect(0, m * h, kWindowW, h), 0);
            screens.push_back(screen);
            // Deals the persons out in turn: module 0 gets 0, 2, ... 14 and module 1 gets 1, 3,
            // ... 15.
            for (int p = m; p < kParticipants; p += kModules) {
                const QByteArray id = "bench" + QByteArray::number(p);
                handles[size_t(p)] = KOScreen_AddPerson(screen, const_cast<char*>(id.constData()),
                                                        const_cast<char*>(""), const_cast<char*>(id.constData()),
                                                        100 + p, 0, nullptr, 1);
                screenOf[size_t(p)] = screen;
            }
            KOScreen_JoinMeetingFinish(screen);
        }
        const auto releaseAll = [&] {
            for (void* screen : screens)
                KOScreen_Release(screen);
        };
        KOScreen_SetCurMode(screens[0], 3);   // eight tiles in each module
        // Lets the pending show and layout events run first, so that the tiles have their final
        // places before they are asked for and measured.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // The persons with a tile, as the module itself answers: only their
        // streams are asked for (a person without a tile gets none), so only
        // they are fed.
        std::vector<int> fed;
        // These trial frames go in before the counters exist, so they do not show up in the
        // figures.
        for (int p = 0; p < kParticipants; ++p) {
            if (KOScreen_PlayFrame(screenOf[size_t(p)], handles[size_t(p)], &ring().recs[0]) == 1)
                fed.push_back(p);
        }
        // A repeated run would otherwise add its cells to those of the run before.
        shownCells().clear();
        PaintCounter counter;
        for (QWidget* tile : moduleTiles(host)) {
            tile->installEventFilter(&counter);
            // Hidden tiles are watched too but give the peer no cell. Positions are mapped to the
            // host, whose size the peer's window shares.
            if (tile->isVisible())
                shownCells().push_back(QRect(tile->mapTo(&host, QPoint(0, 0)), tile->size()));
        }
        // Without one fed person per visible tile, the per-frame figures would not compare with
        // the peer's. The error also keeps this run out of the ratio.
        if (fed.empty() || shownCells().size() != fed.size()) {
            state.SkipWithError("the shown tiles and the persons taking frames differ");
            releaseAll();
            return;
        }
        std::atomic<long> delivered{0};
        std::atomic<long> accepted{0};
        std::atomic<bool> stop{false};
        // How long each call keeps its render thread: the copy plus any wait
        // for a lock the GUI thread holds.
        std::vector<std::vector<float>> callUs{size_t(kParticipants)};
        // The part of it the thread did not run: waits for a lock, or for a core.
        std::vector<std::vector<float>> waitUs{size_t(kParticipants)};
        // Room for two seconds more than the run, 32 * 30 = 960 samples by default, so that
        // appending does not reallocate in the middle of it. Each feeder writes only to its own
        // participant's list, which is why no lock is needed.
        for (auto& v : callUs)
            v.reserve(size_t(seconds() + 2) * kFps);
        for (auto& v : waitUs)
            v.reserve(size_t(seconds() + 2) * kFps);
        auto feeders = startFeeders(stop, fed, [&](int p, KoCloudRTCVideoFrameQT* frame) {
            ++delivered;
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = threadCpuSeconds();
            const int r = KOScreen_PlayFrame(screenOf[size_t(p)], handles[size_t(p)], frame);
            // Read before the wall clock, as c0 was read after t0, so the CPU span lies inside the
            // wall span. A call that took 120 us and ran for 90 counts as 30 us of waiting.
            const double ran = (threadCpuSeconds() - c0) * 1e6;
            const float took =
                std::chrono::duration<float, std::micro>(std::chrono::steady_clock::now() - t0).count();
            callUs[size_t(p)].push_back(took);
            waitUs[size_t(p)].push_back(std::max(0.f, took - float(ran)));
            if (r == 1)
                ++accepted;
        });
        // Drops the paints from settling. None of the run's own are lost, since the tiles paint on
        // this thread and its event loop starts only in runLoop.
        counter.paints = 0;
        Figures f = runLoop(stop, feeders);
        f.delivered = delivered;
        f.accepted = accepted;
        f.drawn = counter.paints;
        report(state, f);
        // Pools the samples of all participants. The indices stay in range for any non-empty list:
        // of 14400 sorted samples, p50 is number 7200 and p99 number 14256, counted from 0.
        const auto spread = [&](const std::vector<std::vector<float>>& per, const std::string& name) {
            std::vector<float> all;
            for (const auto& v : per)
                all.insert(all.end(), v.begin(), v.end());
            std::sort(all.begin(), all.end());
            if (all.empty())
                return;
            state.counters[name + "_us_p50"] = all[all.size() / 2];
            state.counters[name + "_us_p99"] = all[all.size() * 99 / 100];
            state.counters[name + "_us_max"] = all.back();
        };
        spread(callUs, "play_call");
        spread(waitUs, "play_wait");
        state.counters["cells"] = double(fed.size());
        // Comes after the paint count was taken, because grabbing a tile renders it again.
        int showing = 0;
        for (QWidget* tile : moduleTiles(host))
            showing += tile->isVisible() && showsPicture(tile->grab().toImage()) ? 1 : 0;
        state.counters["cells_showing_pictures"] = showing;
        releaseAll();
    }
}

// The peer: one cell uploads the newest ring frame and draws it; no copy.
class PeerCell final : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    // Written by a feeder, read by paintGL on the GUI thread. A newer frame simply replaces one
    // not yet drawn; the ring's pixels do not change during the run, so no copy or lock is needed.
    // Null until the first delivery.
    std::atomic<const KoCloudRTCVideoFrameQT*> latest{nullptr};

protected:
    void initializeGL() override
    {
        // Must come before the first gl call, as it resolves the functions for the current
        // context.
        initializeOpenGLFunctions();
        m_program.addShaderFromSourceCode(QOpenGLShader::Fragment, koscreen::YuvFragmentShader());
        m_program.addShaderFromSourceCode(QOpenGLShader::Vertex, koscreen::kYuvVertexShader);
        // Locations take effect at link time, so they are bound before link(); paintGL uses the
        // same 0 and 1.
        m_program.bindAttributeLocation("vertexIn", 0);
        m_program.bindAttributeLocation("textureIn", 1);
        m_program.link();
        glGenTextures(3, m_tex);
    }
    void paintGL() override
    {
        glClear(GL_COLOR_BUFFER_BIT);
        // Loaded once, so that the three planes come from one frame even if a feeder stores the
        // next one meanwhile.
        const KoCloudRTCVideoFrameQT* f = latest;
        if (!f)
            return;
        m_program.bind();
        m_program.setAttributeArray(0, GL_FLOAT, koscreen::kQuadVertices, 2);
        m_program.setAttributeArray(1, GL_FLOAT, koscreen::kQuadTexCoords, 2);
        m_program.enableAttributeArray(0);
        m_program.enableAttributeArray(1);
        // U starts at byte 921600 and V at 921600 + 230400 = 1152000, as FrameRing laid them out.
        const uint8_t* planes[3] = {f->data, f->data + kW * kH, f->data + kW * kH + kW * kH / 4};
        const GLsizei ws[3] = {GLsizei(kW), GLsizei(kW / 2), GLsizei(kW / 2)};
        const GLsizei hs[3] = {GLsizei(kH), GLsizei(kH / 2), GLsizei(kH / 2)};
        const char* names[3] = {"tex_y", "tex_u", "tex_v"};
        // The rows are packed without padding, whereas GL assumes rows aligned to 4 bytes by
        // default.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int i = 0; i < 3; ++i) {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(GL_TEXTURE_2D, m_tex[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, ws[i], hs[i], 0, GL_RED, GL_UNSIGNED_BYTE, planes[i]);
            // The default minifying filter needs mipmaps; without them the texture would be
            // incomplete and not sample the picture.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // Plane i sits in texture unit i, and the sampler is told that number.
            m_program.setUniformValue(names[i], i);
        }
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

private:
    QOpenGLShaderProgram m_program;
    GLuint m_tex[3] = {0, 0, 0};
};

void BM_PlainGlCells720p30(benchmark::State& state)
{
    for (auto _ : state) {
        if (shownCells().empty()) {
            state.SkipWithError("runs after the module's case, whose cells it copies");
            return;
        }
        QWidget window;
        window.resize(kWindowW, kWindowH);
        std::vector<PeerCell*> cells;
        std::vector<int> fed;
        PaintCounter counter;
        for (const QRect& r : shownCells()) {
            auto* cell = new PeerCell;
            cell->setParent(&window);
            // The window owns the cells and deletes them; the vector only points to them.
            cell->setGeometry(r);
            cell->installEventFilter(&counter);
            // Here a fed number is an index into cells, not the number of a person in the module's
            // case.
            fed.push_back(int(cells.size()));
            cells.push_back(cell);
        }
        window.show();
        std::atomic<long> delivered{0};
        std::atomic<bool> stop{false};
        auto feeders = startFeeders(stop, fed, [&](int p, KoCloudRTCVideoFrameQT* frame) {
            ++delivered;
            PeerCell* cell = cells[size_t(p)];
            cell->latest = frame;
            // Runs on a feeder thread, where widgets must not be touched, so the update is queued
            // to the GUI thread. The frame is stored first, so the paint that follows finds it.
            QMetaObject::invokeMethod(cell, qOverload<>(&QWidget::update), Qt::QueuedConnection);
        });
        Figures f = runLoop(stop, feeders);
        f.delivered = delivered;
        // A cell has no way to refuse a frame, so "refused" comes out as 0.
        f.accepted = delivered;
        f.drawn = counter.paints;
        report(state, f);
        state.counters["cells"] = double(cells.size());
        int showing = 0;
        for (PeerCell* cell : cells)
            showing += showsPicture(cell->grabFramebuffer()) ? 1 : 0;
        state.counters["cells_showing_pictures"] = showing;
    }
}

// Prints, after the table, the module's CPU per drawn frame over the peer's
// (medians of each one's runs).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            // Skips failed runs and the aggregate rows that repetitions add, which would otherwise
            // enter the median as if they were runs.
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            for (const char* c : {"cpu_us_per_drawn", "cpu_us_per_delivered"}) {
                const auto it = r.counters.find(c);
                if (it != r.counters.end())
                    m_values[r.run_name.function_name + " " + c].push_back(it->second.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* c : {"cpu_us_per_drawn", "cpu_us_per_delivered"}) {
            // The keys are built as in ReportRuns, function name, space, counter, so renaming a
            // benchmark function means changing them here. If either case has no values, for
            // instance because it was filtered out, the line is left out.
            auto a = m_values.find(std::string("BM_ScreenModule16x720p30 ") + c);
            auto b = m_values.find(std::string("BM_PlainGlCells720p30 ") + c);
            if (a == m_values.end() || b == m_values.end())
                continue;
            const double x = median(a->second), y = median(b->second);
            std::printf("ratio module / plain cells, %s: %.2f (%.4g / %.4g)\n", c, y > 0 ? x / y : 0.0, x, y);
        }
    }

private:
    // Takes a copy because it sorts. The list must not be empty, which holds here since an entry
    // is created only by adding a value. With an even count the upper middle is taken: 1, 2, 3, 4
    // gives 3.
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::map<std::string, std::vector<double>> m_values;
};

} // namespace

// Registered first and so run first, which the plain case depends on for its cells. One iteration
// is enough, since runLoop sets the length itself.
BENCHMARK(BM_ScreenModule16x720p30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PlainGlCells720p30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Made the default before any widget exists, so that the OpenGL widgets created later pick it
    // up.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);   // both cases draw as fast as frames come
    QSurfaceFormat::setDefaultFormat(format);
    QApplication app(argc, argv);
    ring();   // made before any timing
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
