// The frame road under load: 16 participants, 1280x720 I420 at 30 pictures a
// second, each from a render thread of its own, through
// CRTCRenderCallback::OnRenderVideoFrame, the control look-up and the person
// map to a KOScreen_PlayFrame that hands the picture to a painter thread;
// beside it the simplest correct hand-over of the same pictures between a
// decoding thread and a painter: each copied into the tile's latest-frame
// slot (a picture of its own, filled with no lock held, swapped in under the
// slot's mutex), which the module stand-in does too, so both phases carry
// the same copy. In both phases the GUI thread removes and adds participants
// and a painter thread takes each slot's newest picture at 60 Hz and checks
// it is whole. Prints the time per picture of both and their ratio, and the
// waits a render thread sees: for the control registry's and the person
// map's locks right before each picture and for the slot's publish (mean,
// 99th percentile, most).
//   cmake --build build --target KoMeeting_frameroad_bench
//   build/bin/KoMeeting_frameroad_bench [seconds per phase, default 3]
#include "attendeevideolayout.h"
#include "latestframeslot.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "videoctrl.h"

#include "testhooks.h"
#include "qtvideohelperaccess.h"

#include <komeetingdll/cglobal.h>

#include <KOScreenMod2/koscreenwin32.h>

#include <testsupport/temphome.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutexLocker>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<long long> g_played{0};
std::atomic<long long> g_torn{0}; // pictures the painter found not whole

constexpr int kParticipants = 16;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;

struct PhaseResult {
    long long frames = 0;
    long long cpuNs = 0; // the pictures' times summed
    long long painted = 0;
    std::vector<long long> waits; // per picture, ns: the person map's lock
    std::vector<long long> hubWaits; // per picture, ns: the control registry's lock
    std::vector<long long> slotWaits; // per hand-over, ns: the publish
    std::vector<long long> times; // per picture, ns
};

// One latest-frame slot per tile, new for each phase (so neither finds the
// other's pictures already made), and the render thread's tile.
std::unique_ptr<LatestFrameSlot[]> g_slots;
thread_local int t_tile = -1;
thread_local std::vector<long long>* t_slotWaits = nullptr;

// The hand-over both phases end in: the picture copied into one of the
// render thread's own, then published.
void HandOver(int tile, const KoCloudRTCVideoFrame& frame)
{
    std::unique_ptr<LatestFrameSlot::Picture> picture = g_slots[tile].Blank();
    picture->bytes.resize(frame.length);
    std::memcpy(picture->bytes.data(), frame.data, frame.length);
    picture->width = int(frame.width);
    picture->height = int(frame.height);
    const auto p0 = std::chrono::steady_clock::now();
    g_slots[tile].Publish(std::move(picture));
    if (t_slotWaits)
        t_slotWaits->push_back(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - p0).count());
}

// The painter: every slot's newest picture at 60 Hz, each checked whole
// (its first and last bytes are the render thread's mark).
long long RunPainter(const std::atomic<bool>& stop)
{
    std::unique_ptr<LatestFrameSlot::Picture> front[kParticipants];
    long long painted = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop) {
        for (int t = 0; t < kParticipants; ++t) {
            if (!g_slots[t].TakeNewest(front[t]))
                continue;
            const std::vector<unsigned char>& b = front[t]->bytes;
            if (b.empty() || b.front() != b.back() || b[b.size() / 2] != b.front())
                g_torn.fetch_add(1, std::memory_order_relaxed);
            ++painted;
        }
        next += std::chrono::microseconds(1000000 / 60);
        std::this_thread::sleep_until(next);
    }
    return painted;
}

enum class Hand { Road, Direct };

std::string IdOf(int i) { return "bench-user-" + std::to_string(i); }

// Runs one render thread per participant for `seconds` while the GUI thread
// keeps its event loop (and `churn`) going.
PhaseResult RunPhase(int seconds, Hand hand, const std::function<void()>& churn)
{
    g_slots.reset(new LatestFrameSlot[kParticipants]);
    std::atomic<bool> stop{false};
    std::vector<PhaseResult> perThread(kParticipants);
    std::vector<std::thread> threads;
    long long painted = 0;
    std::thread painter([&stop, &painted] { painted = RunPainter(stop); });
    for (int t = 0; t < kParticipants; ++t) {
        threads.emplace_back([t, hand, &stop, &perThread] {
            std::vector<char> bytes(kWidth * kHeight * 3 / 2, char(0x40 + t));
            KoCloudRTCVideoFrame frame{};
            frame.videoFormat = KoPixel_I420;
            frame.data = bytes.data();
            frame.length = static_cast<uint32_t>(bytes.size());
            frame.width = kWidth;
            frame.height = kHeight;
            const std::string id = IdOf(t);
            PhaseResult& r = perThread[t];
            r.waits.reserve(static_cast<size_t>(kFps) * 120);
            r.slotWaits.reserve(static_cast<size_t>(kFps) * 120);
            r.hubWaits.reserve(static_cast<size_t>(kFps) * 120);
            r.times.reserve(static_cast<size_t>(kFps) * 120);
            t_tile = t;
            t_slotWaits = &r.slotWaits;
            auto next = std::chrono::steady_clock::now();
            while (!stop) {
                // The lock a picture takes to find its tile, as it finds it.
                const auto h0 = std::chrono::steady_clock::now();
                {
                    QMutexLocker probe(&QGlobalData::Instance()->m_mutexUserVideo);
                }
                const auto w0 = std::chrono::steady_clock::now();
                // The person map's lock, as a lookup takes it.
                QtVideoHelper::FindPersonHandleByUserID(id);
                const auto c0 = std::chrono::steady_clock::now();
                r.hubWaits.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(w0 - h0).count());
                r.waits.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(c0 - w0).count());
                if (hand == Hand::Road)
                    CRTCRenderCallback::GetInstance()->OnRenderVideoFrame(id.c_str(), KoStream_Main, &frame);
                else
                    HandOver(t, frame);
                r.times.push_back(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - c0)
                        .count());
                ++r.frames;
                next += std::chrono::microseconds(1000000 / kFps);
                std::this_thread::sleep_until(next);
            }
        });
    }
    QTimer churnTimer;
    QObject::connect(&churnTimer, &QTimer::timeout, churn);
    churnTimer.start(20);
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    churnTimer.stop();
    stop = true;
    for (std::thread& t : threads)
        t.join();
    painter.join();
    PhaseResult total;
    total.painted = painted;
    for (const PhaseResult& r : perThread) {
        total.frames += r.frames;
        total.waits.insert(total.waits.end(), r.waits.begin(), r.waits.end());
        total.slotWaits.insert(total.slotWaits.end(), r.slotWaits.begin(), r.slotWaits.end());
        total.hubWaits.insert(total.hubWaits.end(), r.hubWaits.begin(), r.hubWaits.end());
        total.times.insert(total.times.end(), r.times.begin(), r.times.end());
    }
    for (long long t : total.times)
        total.cpuNs += t;
    return total;
}

double Percentile(std::vector<long long> values, double p)
{
    if (values.empty())
        return 0;
    const size_t k = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(k), values.end());
    return static_cast<double>(values[k]);
}

// What two back-to-back reads of the steady clock cost, in ns (median).
double ClockPairNs()
{
    std::vector<long long> pairs(20000);
    for (long long& p : pairs) {
        const auto a = std::chrono::steady_clock::now();
        p = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - a).count();
    }
    return Percentile(pairs, 0.5);
}

void AddParticipant(int i)
{
    auto* ctrl = new CVideoCtrl();
    ctrl->SetUserId(IdOf(i));
    ctrl->SetOpenCamera(true);
    QGlobalData::Instance()->InsertVideoCtrl(IdOf(i), ctrl);
    QtVideoHelper::AddOnePerson(IdOf(i), "", QString::fromStdString(IdOf(i)), i, i % 4, ctrl, 1);
}

} // namespace

// The module's end of the road as the peer does it: the road's own cost is
// what the two phases differ by.
extern "C" int KOScreen_PlayFrame(void*, void* hPlay, KoCloudRTCVideoFrameQT* pFrame)
{
    if (!hPlay || !pFrame || t_tile < 0)
        return 0;
    HandOver(t_tile, *reinterpret_cast<KoCloudRTCVideoFrame*>(pFrame));
    g_played.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    });
    km::test::TempHome home;
    km::test::TempDir program;
    QApplication app(argc, argv);
    komeeting_test::SetProgramPath(QString::fromStdString(program.path()));
    QDir().mkpath(QString::fromStdString(program.path()) + QStringLiteral("/user_data"));

    QWidget host;
    host.resize(1280, 720);
    auto* area = new AttendeeVideoLayout(&host);
    area->resize(1280, 720);
    host.show();
    area->InitGL();
    if (!CGlobal::Instance().m_hScreenMod) {
        std::fprintf(stderr, "no screen module\n");
        return 1;
    }
    QGlobalData::Instance()->CreateMyVideoCtrl();
    for (int i = 0; i < kParticipants; ++i)
        AddParticipant(i);

    int turn = 0;
    const auto churn = [&turn] {
        // One participant leaves and comes back, round and round.
        const int i = turn++ % kParticipants;
        QtVideoHelper::DelOnePerson(IdOf(i));
        QGlobalData::Instance()->DeleteVideoCtrlByUserID(IdOf(i));
        AddParticipant(i);
    };
    g_played = 0;
    const PhaseResult road = RunPhase(seconds, Hand::Road, churn);
    const long long roadPlayed = g_played.exchange(0);
    // The same churn beside the slot: the GUI thread keeps the machine as busy.
    const PhaseResult direct = RunPhase(seconds, Hand::Direct, churn);

    const double clock = ClockPairNs();
    const auto meanUs = [clock](const PhaseResult& r) {
        return r.frames ? (static_cast<double>(r.cpuNs) / static_cast<double>(r.frames) - clock) / 1000.0 : 0.0;
    };
    const auto medianUs = [clock](const PhaseResult& r) { return (Percentile(r.times, 0.5) - clock) / 1000.0; };
    const auto waitLine = [](const char* what, const std::vector<long long>& waits) {
        long long sum = 0, most = 0;
        for (long long w : waits) {
            sum += w;
            most = std::max(most, w);
        }
        std::printf("%s: mean %.2f us, p99 %.1f us, max %.1f us\n", what,
                    waits.empty() ? 0.0 : sum / 1000.0 / static_cast<double>(waits.size()),
                    Percentile(waits, 0.99) / 1000.0, most / 1000.0);
    };
    std::printf("participants %d, %dx%d I420 at %d fps, %d s per phase\n", kParticipants, kWidth, kHeight, kFps,
                seconds);
    std::printf("clock pair: %.0f ns (taken off the figures below)\n", clock);
    std::printf("road:   %lld pictures handed in, %lld handed over, %lld painted, %.2f us per picture (median %.2f us)\n",
                road.frames, roadPlayed, road.painted, meanUs(road), medianUs(road));
    std::printf("slot:   %lld pictures, %lld painted, %.2f us per picture (median %.2f us)\n", direct.frames,
                direct.painted, meanUs(direct), medianUs(direct));
    std::printf("ratio road / slot per picture: mean %.2f, median %.2f\n",
                meanUs(direct) > 0 ? meanUs(road) / meanUs(direct) : 0.0,
                medianUs(direct) > 0 ? medianUs(road) / medianUs(direct) : 0.0);
    std::printf("road's own time per picture (road - slot): mean %.2f us, median %.2f us\n",
                meanUs(road) - meanUs(direct), medianUs(road) - medianUs(direct));
    waitLine("road: control registry lock wait before a picture", road.hubWaits);
    waitLine("road: person map lock wait before a picture", road.waits);
    waitLine("road: slot publish (its lock)", road.slotWaits);
    waitLine("slot: slot publish (its lock)", direct.slotWaits);
    std::printf("pictures the painter found not whole: %lld\n", g_torn.load());
    std::fflush(stdout);
    QtVideoHelper::ExitMeeting();
    QGlobalData::Instance()->DeleteAllVideoCtrls();
    std::_Exit(0);
}
