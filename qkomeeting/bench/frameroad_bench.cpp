// The frame road under load: 16 participants, 1280x720 I420 at 30 pictures a
// second, each from a render thread of its own, through
// CRTCRenderCallback::OnRenderVideoFrame, the control look-up and the person
// map to a KOScreen_PlayFrame that only counts, while the GUI thread removes
// and adds participants; beside it the same pictures handed to that function
// directly. Prints the CPU time per picture of both and their ratio, and the
// wait for the person map's lock as a render thread sees it right before
// each picture (mean, 99th percentile, most). A picture's time is read from
// the steady clock (a vDSO read of a few tens of nanoseconds, whose own cost,
// measured beside, is taken off) rather than the thread's CPU clock, whose
// two system calls would be most of what the direct hand-over costs; the
// median is printed beside the mean, as a preempted picture counts in full.
//   cmake --build build --target KoMeeting_frameroad_bench
//   build/bin/KoMeeting_frameroad_bench [seconds per phase, default 3]
#include "attendeevideolayout.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "videoctrl.h"

#include "testhooks.h"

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
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<long long> g_played{0};

constexpr int kParticipants = 16;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;

struct PhaseResult {
    long long frames = 0;
    long long cpuNs = 0; // the pictures' times summed
    long long waitNs = 0;
    long long maxWaitNs = 0;
    std::vector<long long> waits; // per picture, ns
    std::vector<long long> times; // per picture, ns
};

enum class Hand { Road, Direct };

std::string IdOf(int i) { return "bench-user-" + std::to_string(i); }

// Runs one render thread per participant for `seconds` while the GUI thread
// keeps its event loop (and `churn`) going.
PhaseResult RunPhase(int seconds, Hand hand, const std::function<void()>& churn)
{
    std::atomic<bool> stop{false};
    std::vector<PhaseResult> perThread(kParticipants);
    std::vector<std::thread> threads;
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
            void* person = QtVideoHelper::FindPersonHandleByUserID(id);
            PhaseResult& r = perThread[t];
            r.waits.reserve(static_cast<size_t>(kFps) * 120);
            r.times.reserve(static_cast<size_t>(kFps) * 120);
            auto next = std::chrono::steady_clock::now();
            while (!stop) {
                // The lock a picture takes to find its tile, as it finds it.
                const auto w0 = std::chrono::steady_clock::now();
                {
                    std::lock_guard<std::mutex> probe(QtVideoHelper::PersonMapLockForTesting());
                }
                const auto c0 = std::chrono::steady_clock::now();
                r.waits.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(c0 - w0).count());
                if (hand == Hand::Road)
                    CRTCRenderCallback::GetInstance()->OnRenderVideoFrame(id.c_str(), KoStream_Main, &frame);
                else
                    KOScreen_PlayFrame(CGlobal::Instance().m_hScreenMod, person,
                                       reinterpret_cast<KoCloudRTCVideoFrameQT*>(&frame));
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
    PhaseResult total;
    for (const PhaseResult& r : perThread) {
        total.frames += r.frames;
        total.waits.insert(total.waits.end(), r.waits.begin(), r.waits.end());
        total.times.insert(total.times.end(), r.times.begin(), r.times.end());
    }
    for (long long t : total.times)
        total.cpuNs += t;
    for (long long w : total.waits) {
        total.waitNs += w;
        total.maxWaitNs = std::max(total.maxWaitNs, w);
    }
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

// Only counts: the road's own cost is what is measured, not the module's copy.
extern "C" int KOScreen_PlayFrame(void*, void* hPlay, KoCloudRTCVideoFrameQT* pFrame)
{
    if (!hPlay || !pFrame)
        return 0;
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
    const PhaseResult direct = RunPhase(seconds, Hand::Direct, [] {});
    const long long directPlayed = g_played.exchange(0);

    const double clock = ClockPairNs();
    const auto meanUs = [clock](const PhaseResult& r) {
        return r.frames ? (static_cast<double>(r.cpuNs) / static_cast<double>(r.frames) - clock) / 1000.0 : 0.0;
    };
    const auto medianUs = [clock](const PhaseResult& r) { return (Percentile(r.times, 0.5) - clock) / 1000.0; };
    std::printf("participants %d, %dx%d I420 at %d fps, %d s per phase\n", kParticipants, kWidth, kHeight, kFps,
                seconds);
    std::printf("clock pair: %.0f ns (taken off the figures below)\n", clock);
    std::printf("road:   %lld pictures handed in, %lld played, %.2f us per picture (median %.2f us)\n", road.frames,
                roadPlayed, meanUs(road), medianUs(road));
    std::printf("direct: %lld pictures, %lld played, %.2f us per picture (median %.2f us)\n", direct.frames,
                directPlayed, meanUs(direct), medianUs(direct));
    std::printf("road / direct per picture: mean %.1f, median %.1f\n",
                meanUs(direct) > 0 ? meanUs(road) / meanUs(direct) : 0.0,
                medianUs(direct) > 0 ? medianUs(road) / medianUs(direct) : 0.0);
    std::printf("person map lock wait before a picture: mean %.2f us, p99 %.1f us, max %.1f us\n",
                road.frames ? road.waitNs / 1000.0 / road.frames : 0.0, Percentile(road.waits, 0.99) / 1000.0,
                road.maxWaitNs / 1000.0);
    std::fflush(stdout);
    QtVideoHelper::ExitMeeting();
    QGlobalData::Instance()->DeleteAllVideoCtrls();
    std::_Exit(0);
}
