// The benchmark's network mode (as root): the cloud and its SFU in one
// network namespace, a sending kortc_peer in a second and this process's
// engine (the receiver) in a third, each behind a shaped wire onto one bridge
// (vde_switch + wirefilter: 5 ms +- 1 each way, so 40 ms round trip from
// sender to receiver through the cloud). nftables in the namespaces gives
// loss, stalls and the blackout; the wire filter's management socket the
// uplink cap. Each scenario runs through the SFU on a fresh wire, and
// prints its figures beside its target. The sender's camera draws the
// camera-like clip (src/cameraclip.h); PSNR is against it drawn again.

#include "netmode.h"

#include "engine.h"
#include "testsettings.h"
#include "soundmeasure.h"
#include "pictures.h"
#include "audiofile.h"
#include "sounddevices.h"
#include "soundmarks.h"

#include <testsupport/childprocess.h>
#include <testsupport/netlab.h>
#include <testsupport/temphome.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
#include "cloudlogin.h"
#include "localcloud/cloudlocator.h"

namespace kortc::bench {
namespace {

constexpr int kRate = 48000;
using Clock = std::chrono::steady_clock;

int Shell(const std::string& command)
{
    const int rc = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

double Since(Clock::time_point from, Clock::time_point to = Clock::now())
{
    return std::chrono::duration<double>(to - from).count();
}

double ProcessCpuSeconds(pid_t pid)
{
    const std::string path = pid == 0 ? "/proc/self/stat" : "/proc/" + std::to_string(pid) + "/stat";
    std::ifstream in(path);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto end = line.rfind(')');
    unsigned long long utime = 0, stime = 0;
    if (end == std::string::npos ||
        std::sscanf(line.c_str() + end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return -1;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The first child of `parent` whose command is `comm`.
pid_t ChildNamed(pid_t parent, const std::string& comm)
{
    DIR* d = ::opendir("/proc");
    if (!d)
        return -1;
    pid_t found = -1;
    while (dirent* e = ::readdir(d)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0)
            continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 2, "%*c %d", &ppid) == 1 && ppid == parent &&
            line.substr(open + 1, close - open - 1) == comm) {
            found = pid;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Bytes a process's network namespace sent, all interfaces but loopback.
long long SentBytes(pid_t inNamespace)
{
    std::ifstream in("/proc/" + std::to_string(inNamespace) + "/net/dev");
    std::string line;
    long long total = 0;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        name.erase(0, name.find_first_not_of(' '));
        if (name == "lo")
            continue;
        std::istringstream f(line.substr(colon + 1));
        long long v[9] = {};
        for (long long& x : v)
            f >> x;
        total += v[8]; // transmitted bytes
    }
    return total;
}

// Rules of the benchmark's own in a namespace: drop `percent` of the UDP
// (the media's) that comes in and goes out, or nothing.
bool Drop(const std::string& ns, int percent)
{
    const std::string nft = "ip netns exec " + ns + " nft ";
    Shell(nft + "delete table inet kmbench");
    if (percent <= 0)
        return true;
    if (Shell(nft + "add table inet kmbench") ||
        Shell(nft + "'add chain inet kmbench in { type filter hook input priority -1 ; }'") ||
        Shell(nft + "'add chain inet kmbench out { type filter hook output priority -1 ; }'"))
        return false;
    const std::string what = "meta l4proto udp";
    const std::string rule = percent >= 100 ? what + " drop" : what + " numgen random mod 100 lt " + std::to_string(percent) + " drop";
    return Shell(nft + "add rule inet kmbench in " + rule) == 0 && Shell(nft + "add rule inet kmbench out " + rule) == 0;
}

struct Percentiles {
    double median = 0, p95 = 0;
};
Percentiles Of(std::vector<double> v)
{
    Percentiles p;
    if (v.empty())
        return p;
    std::sort(v.begin(), v.end());
    p.median = v[v.size() / 2];
    p.p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
    return p;
}

class Receiver final : public IKoCloudRTCEngineCallback, public IKoCloudRTCVideoRenderCallback {
public:
    // `clip`: the sender draws the camera-like clip (this build's sender);
    // else a picture without the clip's stamp is taken for the ramp.
    Receiver(int width, int height, bool clip) : m_width(width), m_height(height), m_clip(clip) {}
    void OnEnterRoom(bool success, int64_t) override { entered = success ? 1 : -1; }
    void OnUserVideoAvailable(const char*, bool available, int) override { video = available; }
    void OnTryToReconnect() override { mark(reconnecting); }
    void OnConnectionRecovery() override { mark(recovered); }
    void OnRenderVideoFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCVideoFrame* frame) override
    {
        const auto now = Clock::now();
        // The engine's own capture time (the render callback's timestamp).
        const double latency =
            double(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()) - double(frame->timestamp);
        // The capture time the sender stamped into the picture (its wall
        // clock's milliseconds, low 16 bits: the namespaces share the clock).
        double stampedLatency = -1;
        if (frame->videoFormat == KoPixel_I420 && frame->length >= size_t(frame->width) * frame->height) {
            const int ms = kortc::ReadCameraClipTime(reinterpret_cast<const uint8_t*>(frame->data), int(frame->width),
                                                     int(frame->height), m_width, m_height);
            if (ms >= 0) {
                const uint32_t wall = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::system_clock::now().time_since_epoch())
                                                   .count());
                const uint32_t since = (wall - uint32_t(ms)) & 0xffffu;
                if (since < 30000)
                    stampedLatency = double(since);
            }
        }
        // Every fifth picture is compared with what the sender drew.
        double psnr = -1;
        bool onClip = false;
        const bool sampled = frame->videoFormat == KoPixel_I420 && (m_count++ % 5) == 0;
        if (sampled) {
            kortc::I420Picture got;
            got.width = int(frame->width);
            got.height = int(frame->height);
            got.data.assign(reinterpret_cast<const uint8_t*>(frame->data),
                            reinterpret_cast<const uint8_t*>(frame->data) + frame->length);
            const bool stamped = got.Valid() &&
                                 kortc::ReadCameraClipStamp(got.Y(), got.width, got.height, m_width, m_height) >= 0;
            if (stamped || (m_clip && m_last >= 0)) {
                const kortc::test::Identified id = kortc::test::IdentifyClip(got, m_width, m_height, m_last);
                onClip = true;
                psnr = id.psnr;
                if (psnr > 0)
                    m_last = id.frame;
            } else if (!m_clip) {
                psnr = kortc::test::Identify("u2", got, m_width, m_height).psnr;
            }
        }
        std::lock_guard<std::mutex> lock(mu);
        if (psnr >= 0)
            (onClip ? onTheClip : onTheRamp)++;
        else if (sampled)
            unidentified++;
        sizes[std::to_string(frame->width) + "x" + std::to_string(frame->height)]++;
        if (psnr >= 0 && psnr < 25)
            poor++;
        shown.push_back(now);
        shownWidth.push_back(int(frame->width));
        latencies.push_back(latency);
        if (stampedLatency >= 0) {
            stamped.push_back(stampedLatency);
            stampedAt.push_back(now);
        }
        if (psnr >= 0)
            psnrs.push_back(psnr);
    }
    void mark(std::vector<Clock::time_point>& into)
    {
        std::lock_guard<std::mutex> lock(mu);
        into.push_back(Clock::now());
    }

    std::atomic<int> entered{0};
    std::atomic<bool> video{false};
    std::mutex mu;
    std::vector<Clock::time_point> shown, reconnecting, recovered;
    std::vector<int> shownWidth; // of each picture in `shown`
    std::vector<double> latencies, psnrs;
    std::vector<double> stamped; // capture->render by the pictures' own stamps, ms
    std::vector<Clock::time_point> stampedAt; // when each of `stamped` was shown
    std::map<std::string, int> sizes; // pictures shown by size
    int poor = 0;                     // compared pictures under 25 dB
    int onTheClip = 0, onTheRamp = 0; // compared pictures by what the sender drew
    int unidentified = 0;             // the clip's, before any stamp was read

private:
    int m_width, m_height;
    bool m_clip;
    unsigned m_count = 0;
    int64_t m_last = -1; // the clip's picture found last
};

template <typename F>
bool WaitUntil(F done, int ms)
{
    for (int i = 0; i < ms / 10 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// One impairment's script, run while the pictures flow; its marks are the
// times an impairment ended (recovery is counted from them).
struct Scenario {
    std::string name, target;
    int seconds;
    std::function<void(km::test::NetLab&, std::vector<Clock::time_point>& ended, std::vector<double>& endedLength)>
        run;
    // Seconds into the run when the link has settled into an impairment that
    // lasts (0: none): the figures from then on are printed of their own.
    int settledFrom = 0;
    // Random UDP loss on the receiver's link (both ways) from before the
    // subscription on, in percent: the first picture's wait is then measured.
    int lossFromStart = 0;
};

struct Lab {
    std::unique_ptr<km::test::NetLab> net;
    std::unique_ptr<km::test::ChildProcess> cloud;
    km::test::TempDir folder;
    std::string why, data, user;
};

bool StartLab(Lab& lab, int extraPeers)
{
    km::test::NetLab::Options o;
    o.hosts = std::string("cab") + std::string("defghijk").substr(0, size_t(extraPeers));
    o.prefix = "kb";
    o.subnet = 218;
    o.firstAddress = 1;
    o.wire = "-d 5+1";
    o.management = true;
    lab.net = std::make_unique<km::test::NetLab>(o);
    if (!lab.net->setUp(&lab.why))
        return false;
    lab.data = lab.folder.file("cloud");
    const std::string& data = lab.data;
    ::mkdir(data.c_str(), 0700);
    km::test::ChildProcess::Options options;
    options.errorFile = lab.folder.file("cloud.log");
    lab.cloud = std::make_unique<km::test::ChildProcess>(
        "/usr/sbin/ip",
        std::vector<std::string>{"netns", "exec", lab.net->ns('c'), km::test::binDir() + "/localcloud", "--data", data,
                                 "--idle-exit", "300", "--listen", lab.net->address('c') + ":0"},
        options);
    std::string line, url, fingerprint;
    for (int i = 0; i < 8 && fingerprint.empty(); ++i) {
        if (!lab.cloud->readLine(line, 20000)) {
            lab.why = "the cloud did not start";
            return false;
        }
        if (line.rfind("listening https://", 0) == 0)
            url = line.substr(10);
        if (line.rfind("certificate sha256 ", 0) == 0)
            fingerprint = line.substr(19);
    }
    if (url.empty() || fingerprint.empty()) {
        lab.why = "the cloud named no network listener";
        return false;
    }
    // The engines' settings: the cloud on the network, known by its certificate.
    lab.user = lab.folder.file("user");
    ::mkdir(lab.user.c_str(), 0700);
    ::mkdir((lab.user + "/user_data").c_str(), 0700);
    ::mkdir((lab.user + "/localcloud").c_str(), 0700);
    km::test::writeFile(lab.user + "/user_data/sys_cfg.ini",
                        "[system]\nAppEnv=2\n\n[cloud]\nenv2_url=" + url + "\nenv2_fingerprint=" + fingerprint + "\n");
    return true;
}

// Sound back after each impairment: runs of 20 ms frames missing from what
// the speaker played (quiet there while the speech, at the whole's best
// lag, is loud within 100 ms of it: the buffer's delay moves a little).
// A run that holds an impairment is its length and the time to recover.
std::vector<double> MissingSoundRuns(const std::vector<int16_t>& source, const std::vector<int16_t>& played)
{
    std::vector<double> runs;
    const kortc::test::Match m = kortc::test::BestLag(source, played);
    if (m.lag < 0)
        return runs;
    const long frame = kRate / 50, slack = kRate / 10;
    auto rms = [&](const std::vector<int16_t>& s, long begin) {
        return begin < 0 ? 0.0 : std::sqrt(kortc::test::Energy(s, size_t(begin), size_t(begin + frame)) / double(frame));
    };
    long run = 0;
    for (long at = m.lag; at + frame <= long(played.size()) && at - m.lag + frame <= long(source.size()); at += frame) {
        bool loud = false;
        for (long d = -slack; d <= slack && !loud; d += frame)
            loud = rms(source, at - m.lag + d) > 300;
        const bool missing = loud && rms(played, at) < 30;
        if (missing) {
            ++run;
        } else if (loud || at - m.lag > long(source.size())) {
            if (run >= 5)
                runs.push_back(double(run) * 0.02);
            run = 0;
        }
    }
    if (run >= 5)
        runs.push_back(double(run) * 0.02);
    return runs;
}

// How the sound's delay moved: each second of speech at its own best lag
// near the whole's, in ms from the whole's (a buffer that let a frame go or
// made one up moves it by 20 ms; a jump in the numbering by more).
std::vector<int> DelayTrack(const std::vector<int16_t>& source, const std::vector<int16_t>& played)
{
    std::vector<int> track;
    const kortc::test::Match whole = kortc::test::BestLag(source, played);
    if (whole.lag < 0)
        return track;
    const long piece = kRate, slack = kRate * 2 / 5;
    for (long at = 0; at + piece <= long(source.size()); at += piece) {
        const std::vector<int16_t> part(source.begin() + at, source.begin() + at + piece);
        if (kortc::test::Energy(part, 0, part.size()) / double(piece) < 300.0 * 300.0) {
            track.push_back(INT32_MIN); // too quiet to place
            continue;
        }
        const long from = std::max(0L, whole.lag + at - slack);
        const long to = std::min(long(played.size()), whole.lag + at + piece + slack);
        if (to - from < piece) {
            track.push_back(INT32_MIN);
            continue;
        }
        const std::vector<int16_t> window(played.begin() + from, played.begin() + to);
        const kortc::test::Match m = kortc::test::BestLag(part, window);
        track.push_back(m.lag < 0 || m.correlation < 0.5 ? INT32_MIN : int((from + m.lag - whole.lag - at) * 1000 / kRate));
    }
    return track;
}

struct Result {
    bool ran = false;
    std::vector<int> delayTrack; // ms, each second of speech
    // When the speech's first sample was captured, seconds into the run (the
    // microphone opens with the sender, before the run's clock starts).
    double speechBegan = 0;
    double shownPerSecond = 0, longestFreeze = 0, psnr = 0, psnrLow = 0, speech = 0, speechPieces = 0, senderCpu = 0, receiverCpu = 0,
           janusCpu = 0;
    Percentiles latency;        // capture->render: by the stamps where most pictures had one
    Percentiles engineLatency;  // by the engine's own capture times
    size_t stampedPictures = 0;
    std::vector<double> sentKbps; // each second
    std::vector<double> picturesBack, soundGaps, endedLength;
    std::vector<double> othersCpu; // the further participants'
    std::map<std::string, int> sizes;
    int poor = 0, compared = 0, onTheClip = 0, onTheRamp = 0, unidentified = 0;
    int width = 0, height = 0;
    int reconnecting = 0, recovered = 0;
    // After the first impairment's end: seconds until a whole second of
    // pictures came at the full width and rate (-1: never).
    double fullAfter = -1;
    // Each second of the twelve after it: pictures shown at the full width,
    // and in all.
    std::vector<std::pair<int, int>> afterFirstEnd;
    // Of each impairment, the sender's busiest second of the three after its
    // end against its mean rate over the five before it began.
    std::vector<double> burstRatio;
    // Gaps between two pictures shown longer than the freeze bound (below).
    int freezes = -1; // -1: not known (another build's output without it)
    // Seconds from the subscription to the first picture shown (-1: none).
    double firstPicture = -1;
    // The receiving engine's own figure of how far the member's pictures lay
    // behind its sound, from its log each statistics period (ms).
    std::vector<int> offsets;
    // From the scenario's settledFrom on (settled < 0: no such span).
    double settled = -1, settledFreeze = 0, settledPerSecond = 0;
    Percentiles settledLatency;
    // Speech from the sender's microphone to the receiver's speaker, by the
    // marks mixed into it (bench/soundmarks.h): each one found, ms.
    std::vector<double> mouthToEar;
    size_t marksPut = 0; // sought: from the first found on, played whole
    // The pictures' capture->render median less the speech's mouth->ear
    // median: how far the pictures lay behind their sound by the stamps.
    bool HasStampedOffset() const { return stampedPictures > 0 && !mouthToEar.empty(); }
    double StampedOffset() const { return latency.median - Of(mouthToEar).median; }
};

// A freeze as a viewer sees one: a gap between two pictures shown longer
// than three of the run's median spacing and than that spacing plus 150 ms.
int Freezes(const std::vector<Clock::time_point>& shown, size_t from)
{
    std::vector<double> gaps;
    for (size_t i = from + 1; i < shown.size(); ++i)
        gaps.push_back(Since(shown[i - 1], shown[i]));
    if (gaps.empty())
        return 0;
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double bound = std::max(3 * median, median + 0.150);
    return int(std::count_if(gaps.begin(), gaps.end(), [bound](double g) { return g > bound; }));
}

// The engine's "member <user>: pictures N ms behind the sound" lines in the
// log files of `folder`, in order.
std::vector<int> LoggedOffsets(const std::string& folder, const std::string& user)
{
    std::vector<int> offsets;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return offsets;
    const std::string key = "member " + user + ": pictures ";
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.rfind("kortc_", 0) != 0)
            continue;
        std::ifstream in(folder + "/" + name);
        for (std::string line; std::getline(in, line);) {
            const auto at = line.find(key);
            int ms = 0;
            if (at != std::string::npos && std::sscanf(line.c_str() + at + key.size(), "%d ms behind", &ms) == 1)
                offsets.push_back(ms);
        }
    }
    ::closedir(dir);
    return offsets;
}

// The first time after `from` that the second before it held at least
// `perSecond` pictures, all `width` wide; seconds after `from`, -1 never.
double FullAfter(const std::vector<Clock::time_point>& shown, const std::vector<int>& widths, Clock::time_point from,
                 int width, int perSecond)
{
    constexpr size_t kNone = size_t(-1);
    size_t first = kNone; // the first of the full-width run, within the last second
    for (size_t i = 0; i < shown.size() && i < widths.size(); ++i) {
        if (shown[i] <= from)
            continue;
        if (widths[i] != width) {
            first = kNone;
            continue;
        }
        if (first == kNone)
            first = i;
        while (shown[i] - shown[first] > std::chrono::seconds(1))
            ++first;
        if (int(i - first + 1) >= perSecond && shown[i] - shown[first] >= std::chrono::milliseconds(900))
            return Since(from, shown[i]);
    }
    return -1;
}

Result RunOne(const Scenario& sc, int code, int width, int height, const std::vector<int16_t>& speech,
              int extraPeers = 0, const std::string& senderProgram = {})
{
    Result r;
    r.width = width;
    r.height = height;
    Lab lab;
    if (!StartLab(lab, extraPeers)) {
        std::printf("  SFU: %s\n", lab.why.c_str());
        return r;
    }
    // The room's meeting is started on the cloud's own loopback (its
    // scripting interface answers there alone); the engines take its key.
    const std::string room = "net-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand() % 100000);
    std::string key;
    {
        km::test::InNamespace inCloud(lab.net->ns('c'));
        ::unsetenv("KM_USER_DATA");
        ::setenv("KM_LOCALCLOUD_DIR", lab.data.c_str(), 1);
        localcloud::ForgetKnownPort();
        if (inCloud.ok())
            key = MediaRoomKey(room);
    }
    if (key.empty()) {
        std::printf("  the cloud gave no meeting key\n");
        return r;
    }
    ::setenv("KM_USER_DATA", lab.user.c_str(), 1);
    ::setenv("KM_LOCALCLOUD_DIR", (lab.user + "/localcloud").c_str(), 1);
    localcloud::ForgetKnownPort();
    km::test::InNamespace inside(lab.net->ns('b'));
    if (!inside.ok()) {
        std::printf("  could not enter the receiver's namespace\n");
        return r;
    }
    const std::string played = lab.folder.file("played.wav"), playedTimes = lab.folder.file("played.times");
    const std::string receiverTable = lab.folder.file("receiver.json");
    km::test::writeFile(receiverTable, R"({"speakers":[{"name":"file","id":"sp","file":")" + played + R"(","times":")" +
                                           playedTimes + R"("}]})");
    ::setenv("KORTC_DEVICE_TABLE", receiverTable.c_str(), 1);
    const std::string mic = lab.folder.file("speech.wav"), micTimes = lab.folder.file("mic.times");
    const std::string plainMic = lab.folder.file("speech-plain.wav");
    std::vector<long> marks;
    {
        std::vector<int16_t> padded(size_t(kRate) * 2, 0); // the subscription's start
        padded.insert(padded.end(), speech.begin(), speech.end());
        padded.resize(padded.size() + size_t(kRate) * 3, 0); // the run's end
        kortc::PlaybackFile plain, f;
        if (!plain.Open(plainMic, kRate, nullptr) || !plain.Write(padded.data(), padded.size()))
            return r;
        // The sound's capture stamps, in the speech's pauses where it has them.
        marks = MarkPlaces(padded, kRate / 2, kRate);
        AddMarks(padded, marks, kRate);
        if (!f.Open(mic, kRate, nullptr) || !f.Write(padded.data(), padded.size()))
            return r;
    }
    const std::string senderTable = lab.folder.file("sender.json"), othersTable = lab.folder.file("others.json");
    const std::string camera = R"({"cameras":[{"name":"Cam","id":"cam","picture":"clip"}],"mics":[{"name":"m","id":"m","file":")";
    km::test::writeFile(senderTable, camera + mic + R"(","times":")" + micTimes + R"("}]})");
    // The further participants' microphones play the speech without the
    // marks, which the receiver hears too and would take for the sender's.
    km::test::writeFile(othersTable, camera + plainMic + R"("}]})");

    Receiver receiver(width, height, senderProgram.empty());
    auto engine = std::make_unique<kortc::Engine>(kortc::test::TestSettings());
    engine->SetCallback(&receiver);
    // The receiving engine's log (its link figures each period) where asked.
    // Its own folder otherwise: the offsets are read back from it.
    const char* logDir = std::getenv("KORTC_BENCH_LOG_DIR");
    const std::string receiverLog = logDir ? std::string(logDir) : lab.folder.file("receiver-log");
    ::mkdir(receiverLog.c_str(), 0700);
    engine->Init("bench", key.c_str(), 3, receiverLog.c_str());
    engine->EnterRoom(room.c_str(), "u1", 0, "u1");
    if (!WaitUntil([&] { return receiver.entered != 0; }, 20000) || receiver.entered != 1) {
        std::printf("  the cloud was not reached from the receiver's namespace\n");
        return r;
    }
    km::test::ChildProcess::Options options;
    options.environment = {{"KORTC_DEVICE_TABLE", senderTable}, {"KORTC_PEER_SERVICE_KEY", key}};
    // The sender's engine log (its uplink's estimate, pace and drops) where asked.
    if (const char* senderLog = std::getenv("KORTC_BENCH_SENDER_LOG_DIR")) {
        ::mkdir(senderLog, 0700);
        options.environment.push_back({"KORTC_PEER_LOG", senderLog});
    }
    options.errorFile = lab.folder.file("sender.log");
    km::test::ChildProcess peer("/usr/sbin/ip",
                                {"netns", "exec", lab.net->ns('a'),
                                 senderProgram.empty() ? km::test::binDir() + "/kortc_peer" : senderProgram, room, "u2",
                                 std::to_string((sc.seconds + 8) * 1000), "av", std::to_string(code), "30"},
                                options);
    std::string line;
    if (!peer.readLine(line, 30000) || line != "ready" || !WaitUntil([&] { return receiver.video.load(); }, 15000)) {
        std::printf("  the sender did not start (%s)\n", line.c_str());
        return r;
    }
    // Further participants, each in a namespace of its own, each sending its
    // camera and sound and watching the one before it.
    std::vector<std::unique_ptr<km::test::ChildProcess>> others;
    for (int i = 0; i < extraPeers; ++i) {
        const char host = "defghijk"[i];
        km::test::ChildProcess::Options o = options;
        o.environment = {{"KORTC_DEVICE_TABLE", othersTable}, {"KORTC_PEER_SERVICE_KEY", key},
                         {"KORTC_PEER_WATCH", "u" + std::to_string(i + 2)}};
        o.errorFile = lab.folder.file("peer-" + std::string(1, host) + ".log");
        others.push_back(std::make_unique<km::test::ChildProcess>(
            "/usr/sbin/ip",
            std::vector<std::string>{"netns", "exec", lab.net->ns(host), km::test::binDir() + "/kortc_peer", room,
                                     "u" + std::to_string(i + 3), std::to_string((sc.seconds + 8) * 1000), "av",
                                     std::to_string(code), "30"},
            o));
        if (!others.back()->readLine(line, 30000) || line != "ready") {
            std::printf("  participant %d did not start (%s)\n", i + 3, line.c_str());
            return r;
        }
    }
    if (sc.lossFromStart > 0)
        Drop(lab.net->ns('b'), sc.lossFromStart);
    engine->SetRemoteVideoRenderCallback("u2", KoStream_Main, KoPixel_I420, &receiver);
    const auto subscribed = Clock::now();
    engine->StartRemoteStream("u2", TagKoCloudRTCSubscribeStreamType(KoSubscribe_Video | KoSubscribe_Audio), 0);
    WaitUntil([&] { std::lock_guard<std::mutex> lock(receiver.mu); return !receiver.shown.empty(); }, 20000);
    {
        std::lock_guard<std::mutex> lock(receiver.mu);
        if (!receiver.shown.empty())
            r.firstPicture = Since(subscribed, receiver.shown.front());
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const pid_t janus = ChildNamed(lab.cloud->pid(), "janus");
    const double s0 = ProcessCpuSeconds(peer.pid()), r0 = ProcessCpuSeconds(0), j0 = janus > 0 ? ProcessCpuSeconds(janus) : 0;
    std::vector<double> o0;
    for (const auto& o : others)
        o0.push_back(ProcessCpuSeconds(o->pid()));
    size_t shownBefore;
    {
        std::lock_guard<std::mutex> lock(receiver.mu);
        shownBefore = receiver.shown.size();
        receiver.latencies.clear();
        receiver.stamped.clear();
        receiver.stampedAt.clear();
        receiver.psnrs.clear();
        receiver.sizes.clear();
        receiver.poor = 0;
        receiver.onTheClip = receiver.onTheRamp = receiver.unidentified = 0;
        receiver.reconnecting.clear();
        receiver.recovered.clear();
    }
    const auto start = Clock::now();
    const double startUs = double(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::system_clock::now().time_since_epoch()).count());
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        long long last = SentBytes(peer.pid());
        for (int s = 0; sampling; ++s) {
            std::this_thread::sleep_until(start + std::chrono::seconds(s + 1));
            const long long now = SentBytes(peer.pid());
            r.sentKbps.push_back(double(now - last) * 8 / 1000);
            last = now;
        }
    });
    std::vector<Clock::time_point> ended;
    if (sc.run)
        sc.run(*lab.net, ended, r.endedLength);
    const auto runEnd = start + std::chrono::seconds(sc.seconds);
    std::this_thread::sleep_until(runEnd);
    sampling = false;
    sampler.join();
    const double wall = Since(start);
    for (size_t i = 0; i < ended.size() && i < r.endedLength.size(); ++i) {
        const double endS = Since(start, ended[i]), beganS = endS - r.endedLength[i];
        double before = 0, most = 0;
        int n = 0;
        for (size_t k = 0; k < r.sentKbps.size(); ++k) {
            // Second k covers [k, k + 1) from the start.
            if (double(k) >= beganS - 5 && double(k + 1) <= beganS) {
                before += r.sentKbps[k];
                ++n;
            }
            if (double(k + 1) > endS && double(k) < endS + 3)
                most = std::max(most, r.sentKbps[k]);
        }
        r.burstRatio.push_back(n > 0 && before > 0 ? most / (before / n) : -1);
    }
    r.senderCpu = 100 * (ProcessCpuSeconds(peer.pid()) - s0) / wall;
    r.receiverCpu = 100 * (ProcessCpuSeconds(0) - r0) / wall;
    r.janusCpu = janus > 0 ? 100 * (ProcessCpuSeconds(janus) - j0) / wall : -1;
    for (size_t i = 0; i < others.size(); ++i)
        r.othersCpu.push_back(100 * (ProcessCpuSeconds(others[i]->pid()) - o0[i]) / wall);
    {
        std::lock_guard<std::mutex> lock(receiver.mu);
        r.shownPerSecond = double(receiver.shown.size() - shownBefore) / wall;
        // The pictures' stamps where the sender drew them; the engine's own
        // capture times otherwise (another build's sender).
        r.engineLatency = Of(receiver.latencies);
        r.stampedPictures = receiver.stamped.size();
        r.latency = receiver.stamped.size() * 2 >= receiver.latencies.size() ? Of(receiver.stamped) : r.engineLatency;
        Clock::time_point previous = start;
        for (size_t i = shownBefore; i < receiver.shown.size(); ++i) {
            r.longestFreeze = std::max(r.longestFreeze, Since(previous, receiver.shown[i]));
            previous = receiver.shown[i];
        }
        r.longestFreeze = std::max(r.longestFreeze, Since(previous, runEnd));
        r.freezes = Freezes(receiver.shown, shownBefore);
        if (sc.settledFrom > 0) {
            const auto from = start + std::chrono::seconds(sc.settledFrom);
            r.settled = sc.settledFrom;
            Clock::time_point last = from;
            int n = 0;
            for (size_t i = shownBefore; i < receiver.shown.size(); ++i)
                if (receiver.shown[i] > from) {
                    r.settledFreeze = std::max(r.settledFreeze, Since(last, receiver.shown[i]));
                    last = receiver.shown[i];
                    ++n;
                }
            r.settledFreeze = std::max(r.settledFreeze, Since(last, runEnd));
            r.settledPerSecond = double(n) / Since(from, runEnd);
            std::vector<double> later;
            for (size_t i = 0; i < receiver.stamped.size() && i < receiver.stampedAt.size(); ++i)
                if (receiver.stampedAt[i] > from)
                    later.push_back(receiver.stamped[i]);
            r.settledLatency = Of(later);
        }
        if (!receiver.psnrs.empty()) {
            std::vector<double> p = receiver.psnrs;
            std::sort(p.begin(), p.end());
            double sum = 0;
            for (double x : p)
                sum += x;
            r.psnr = sum / double(p.size());
            r.psnrLow = p[p.size() / 20];
        }
        for (const auto& e : ended) {
            double back = -1;
            for (const auto& t : receiver.shown)
                if (t > e) {
                    back = Since(e, t);
                    break;
                }
            r.picturesBack.push_back(back);
        }
        if (!ended.empty()) {
            r.fullAfter = FullAfter(receiver.shown, receiver.shownWidth, ended.front(), width, 28);
            r.afterFirstEnd.assign(12, {0, 0});
            for (size_t i = 0; i < receiver.shown.size() && i < receiver.shownWidth.size(); ++i) {
                const double at = Since(ended.front(), receiver.shown[i]);
                if (at < 0 || at >= double(r.afterFirstEnd.size()))
                    continue;
                auto& second = r.afterFirstEnd[size_t(at)];
                second.first += receiver.shownWidth[i] == width;
                ++second.second;
            }
        }
        r.sizes = receiver.sizes;
        r.poor = receiver.poor;
        r.compared = int(receiver.psnrs.size());
        r.onTheClip = receiver.onTheClip;
        r.onTheRamp = receiver.onTheRamp;
        r.unidentified = receiver.unidentified;
        r.reconnecting = int(receiver.reconnecting.size());
        r.recovered = int(receiver.recovered.size());
    }
    engine->ExitRoom(0);
    engine.reset();
    {
        // The periods after the run's first two seconds (the first pictures').
        const std::vector<int> all = LoggedOffsets(receiverLog, "u2");
        const size_t skip = std::min<size_t>(all.size(), 2);
        r.offsets.assign(all.begin() + long(skip), all.end());
    }
    peer.wait(20000);
    for (const auto& o : others)
        o->wait(20000);
    std::vector<int16_t> heard;
    std::string error;
    if (kortc::DecodeSoundFile(played, kRate, heard, &error)) {
        std::vector<int16_t> sent(size_t(kRate) * 2, 0);
        sent.insert(sent.end(), speech.begin(), speech.end());
        r.speech = kortc::test::BestLag(speech, heard).correlation;
        // Piece by piece (each quarter second at its own lag near the last):
        // far above the one lag when the buffer's delay moved midway.
        r.speechPieces = kortc::test::BestLagPiecewise(speech, heard, kRate / 4, kRate / 5).correlation;
        r.soundGaps = MissingSoundRuns(sent, heard);
        r.delayTrack = DelayTrack(speech, heard);
        const std::vector<FrameStamp> micFrames = ReadFrameStamps(micTimes);
        const double speechUs = CapturedUs(micFrames, kRate * 2, kRate); // after the padding
        if (speechUs > 0)
            r.speechBegan = (speechUs - startUs) / 1e6;
        const Delays d = MouthToEar(marks, micFrames, heard, ReadFrameStamps(playedTimes), kRate);
        r.mouthToEar = d.ms;
        r.marksPut = d.sought;
    }
    r.ran = true;
    return r;
}

void Print(const Result& r, const char* road)
{
    if (!r.ran)
        return;
    const char* on = r.onTheRamp == 0 ? "clip" : r.onTheClip == 0 ? "ramp" : "clip and ramp";
    std::printf("  %-5s capture->render median %.0f ms, p95 %.0f ms; %.1f pictures/s shown, longest freeze %.2f s "
                "(%d freezes); PSNR on the %s mean %.1f dB (5th percentile %.1f)",
                road, r.latency.median, r.latency.p95, r.shownPerSecond, r.longestFreeze, r.freezes, on, r.psnr, r.psnrLow);
    if (r.speech > 0)
        std::printf("; speech at one lag %.2f (piece by piece %.2f)", r.speech, r.speechPieces);
    std::printf("\n        speech mouth->ear ");
    if (r.mouthToEar.empty()) {
        std::printf("-: no mark found (none heard, or a sender that writes no frame times)");
    } else {
        const Percentiles m = Of(r.mouthToEar);
        std::printf("median %.0f ms, p95 %.0f ms by the sound's capture stamps (%zu of %zu marks found)", m.median, m.p95,
                    r.mouthToEar.size(), r.marksPut);
        if (r.HasStampedOffset())
            std::printf("; pictures behind their sound by the stamps %.0f ms", r.StampedOffset());
    }
    std::printf("\n        capture->render %s; the engine's own capture times say median %.0f ms, p95 %.0f ms",
                r.stampedPictures > 0 ? "by the capture time stamped into each picture" : "by the engine's capture times (no stamps)",
                r.engineLatency.median, r.engineLatency.p95);
    std::printf("\n        shown:");
    for (const auto& [size, n] : r.sizes)
        std::printf(" %s %d", size.c_str(), n);
    std::printf("; %d of %d compared under 25 dB (%d on the clip, %d on the ramp", r.poor, r.compared, r.onTheClip,
                r.onTheRamp);
    if (r.unidentified > 0)
        std::printf(", %d of the clip not found", r.unidentified);
    std::printf(")");
    if (r.firstPicture >= 0)
        std::printf("\n        first picture %.2f s after the subscription", r.firstPicture);
    std::printf("\n        CPU sender %.1f %%, receiver %.1f %%", r.senderCpu, r.receiverCpu);
    for (double c : r.othersCpu)
        std::printf(", participant %.1f %%", c);
    if (r.janusCpu >= 0)
        std::printf(", SFU %.1f %%", r.janusCpu);
    std::printf("; sender kbit/s each second:");
    for (double k : r.sentKbps)
        std::printf(" %.0f", k);
    std::printf("\n");
    if (!r.offsets.empty()) {
        std::vector<int> o = r.offsets;
        std::sort(o.begin(), o.end());
        std::printf("        pictures behind their sound by the receiver's figure: median %d ms, %d to %d ms over %zu periods\n",
                    o[o.size() / 2], o.front(), o.back(), o.size());
    }
    if (r.settled > 0) {
        std::printf("        from %.0f s on: longest freeze %.2f s, %.1f pictures/s shown, capture->render median %.0f ms, p95 %.0f ms",
                    r.settled, r.settledFreeze, r.settledPerSecond, r.settledLatency.median, r.settledLatency.p95);
        // The sound's delay from then on against its first two seconds'.
        // Second k of the speech was spoken from speechBegan + k into the
        // run (the speech starts a second or so before the run's clock):
        // counted by the speech's own seconds, the cap's first second fell
        // inside "from then on". A second counts where most of it does.
        std::vector<int> early, late;
        for (size_t k = 0; k < r.delayTrack.size(); ++k)
            if (r.delayTrack[k] != INT32_MIN && k < 2)
                early.push_back(r.delayTrack[k]);
            else if (r.delayTrack[k] != INT32_MIN && double(k) + r.speechBegan + 0.5 >= r.settled)
                late.push_back(r.delayTrack[k]);
        if (!early.empty() && !late.empty())
            std::printf("; sound at most %+d ms later than at the start",
                        *std::max_element(late.begin(), late.end()) - *std::min_element(early.begin(), early.end()));
        std::printf("\n");
    }
    if (!r.delayTrack.empty()) {
        std::printf("        sound's delay each second of the speech (it began %.1f s into the run), ms from the whole's (- too quiet):",
                    r.speechBegan);
        for (int d : r.delayTrack)
            d == INT32_MIN ? (void)std::printf(" -") : (void)std::printf(" %+d", d);
        std::printf("\n");
    }
    if (!r.picturesBack.empty()) {
        std::printf("        pictures back after each impairment:");
        for (double b : r.picturesBack)
            std::printf(" %.2f s", b);
        std::printf("; events: reconnecting %d, recovered %d\n", r.reconnecting, r.recovered);
    }
    if (!r.picturesBack.empty()) {
        if (r.fullAfter >= 0)
            std::printf("        pictures at the full size and 28+ a second %.1f s after the first impairment ended\n", r.fullAfter);
        else
            std::printf("        pictures never at the full size and 28+ a second after the first impairment ended\n");
        if (!r.afterFirstEnd.empty()) {
            std::printf("        pictures shown each second after it, at the full size/all:");
            for (const auto& s : r.afterFirstEnd)
                std::printf(" %d/%d", s.first, s.second);
            std::printf("\n");
        }
    }
    if (!r.burstRatio.empty()) {
        std::printf("        sender's busiest second of the three after each impairment / its rate before:");
        for (double b : r.burstRatio)
            std::printf(" %.2f", b);
        std::printf("\n");
    }
    if (!r.soundGaps.empty()) {
        std::printf("        speech missing for (impairments of");
        for (double l : r.endedLength)
            std::printf(" %.1f", l);
        std::printf(" s):");
        for (double g : r.soundGaps)
            std::printf(" %.2f s", g);
        std::printf("\n");
    }
}

void Stall(km::test::NetLab& net, char host, double seconds, std::vector<Clock::time_point>& ended,
           std::vector<double>& lengths)
{
    Drop(net.ns(host), 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000)));
    Drop(net.ns(host), 0);
    ended.push_back(Clock::now());
    lengths.push_back(seconds);
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// Each second's sent rate averaged from `from` on (seconds into the run).
double MeanSentFrom(const Result& r, size_t from)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < r.sentKbps.size(); ++i, ++n)
        sum += r.sentKbps[i];
    return n ? sum / double(n) : 0;
}

// One round of a scenario by another build's whole benchmark (its
// receiving engine, its sender and its wires): its SFU figures as it printed
// them, kept in `printed` and read back into a result. (An older build runs
// the relay after them; that is let finish, so its labs are taken down.)
Result RunOtherBench(const std::string& bench, const std::string& scenario, std::vector<std::string>& printed)
{
    Result r;
    km::test::ChildProcess::Options options;
    // What this process's rounds left in its environment is not the other's.
    for (const char* name : {"KM_USER_DATA", "KM_LOCALCLOUD_DIR", "KORTC_DEVICE_TABLE", "KORTC_MEDIA_ROAD"})
        options.environment.push_back({name, ""});
    km::test::ChildProcess other(bench, {"--net", scenario}, options);
    std::string line;
    bool in = false;
    while (other.readLine(line, 600000)) {
        if (line.rfind("  SFU ", 0) == 0) {
            in = true;
        } else if (in && line.rfind("        ", 0) != 0) {
            in = false;
        }
        if (!in)
            continue;
        printed.push_back(line);
        if (line.rfind("  SFU ", 0) == 0) {
            r.ran = std::sscanf(line.c_str(), "  SFU capture->render median %lf ms, p95 %lf ms; %lf pictures/s shown, longest freeze %lf s",
                                &r.latency.median, &r.latency.p95, &r.shownPerSecond, &r.longestFreeze) == 4;
            // "PSNR on the <what> mean .. dB (5th percentile ..)", whatever it was on.
            const auto psnr = line.find("PSNR on the ");
            const auto mean = psnr == std::string::npos ? psnr : line.find(" mean ", psnr);
            if (mean != std::string::npos)
                std::sscanf(line.c_str() + mean, " mean %lf dB (5th percentile %lf)", &r.psnr, &r.psnrLow);
            const auto freezes = line.find(" s (");
            if (freezes != std::string::npos && std::sscanf(line.c_str() + freezes, " s (%d freezes)", &r.freezes) != 1)
                r.freezes = -1;
            const auto speech = line.find("speech at one lag ");
            if (speech != std::string::npos)
                std::sscanf(line.c_str() + speech, "speech at one lag %lf (piece by piece %lf)", &r.speech, &r.speechPieces);
        }
        // A build that dates its sound: its median and p95 stand in for its marks.
        const auto ear = line.find("speech mouth->ear median ");
        double earMedian = 0, earP95 = 0;
        if (ear != std::string::npos &&
            std::sscanf(line.c_str() + ear, "speech mouth->ear median %lf ms, p95 %lf ms", &earMedian, &earP95) == 2) {
            r.mouthToEar = {earMedian};
            r.marksPut = 1;
        }
        const auto behind = line.find("by the receiver's figure: median ");
        int median = 0;
        if (behind != std::string::npos &&
            std::sscanf(line.c_str() + behind, "by the receiver's figure: median %d ms", &median) == 1)
            r.offsets.push_back(median);
        const auto first = line.find("first picture ");
        if (first != std::string::npos)
            std::sscanf(line.c_str() + first, "first picture %lf s", &r.firstPicture);
        const auto sent = line.find("sender kbit/s each second:");
        if (sent != std::string::npos) {
            std::istringstream each(line.substr(sent + 26));
            for (double k; each >> k;)
                r.sentKbps.push_back(k);
        }
    }
    other.wait(60000);
    return r;
}

// The same scenario with another build's sender and with this one's, round
// after round in turn (so both see the same machine), then each figure's
// median beside the other's and their ratio.
void Compare(const Scenario& sc, const std::string& otherSender, bool otherIsBench, int rounds,
             const std::vector<int16_t>& speech)
{
    const char* road = "SFU";
    std::vector<Result> runs[2];
    for (int round = 0; round < rounds; ++round)
        for (int which = 0; which < 2; ++which) {
            std::vector<std::string> printed;
            const Result r = which == 0 && otherIsBench ? RunOtherBench(otherSender, sc.name, printed)
                                                        : RunOne(sc, 112, 1280, 720, speech, 0, which == 0 ? otherSender : std::string());
            std::printf("  round %d, %s %s:\n", round + 1, which == 0 ? "other" : "this", otherIsBench ? "build" : "sender");
            if (printed.empty())
                Print(r, road);
            for (const std::string& l : printed)
                std::printf("%s\n", l.c_str());
            std::fflush(stdout);
            if (r.ran)
                runs[which].push_back(r);
        }
    if (runs[0].empty() || runs[1].empty()) {
        std::printf("  %s: too few runs to compare (%zu and %zu)\n", road, runs[0].size(), runs[1].size());
        return;
    }
    struct Figure {
        const char* name;
        double (*of)(const Result&);
    } figures[] = {
        {"capture->render p95 (ms)", [](const Result& r) { return r.latency.p95; }},
        {"capture->render median (ms)", [](const Result& r) { return r.latency.median; }},
        {"speech at one lag", [](const Result& r) { return r.speech; }},
        {"speech piece by piece", [](const Result& r) { return r.speechPieces; }},
        {"longest freeze (s)", [](const Result& r) { return r.longestFreeze; }},
        // Not a figure of every build: NaN where a build printed none.
        {"freezes", [](const Result& r) { return r.freezes < 0 ? std::nan("") : double(r.freezes); }},
        {"speech mouth->ear median (ms)", [](const Result& r) {
             return r.mouthToEar.empty() ? std::nan("") : Of(r.mouthToEar).median;
         }},
        {"pictures behind sound, stamps", [](const Result& r) {
             return r.HasStampedOffset() ? r.StampedOffset() : std::nan("");
         }},
        {"pictures behind sound (ms)", [](const Result& r) {
             return r.offsets.empty() ? std::nan("") : Median(std::vector<double>(r.offsets.begin(), r.offsets.end()));
         }},
        {"pictures shown per s", [](const Result& r) { return r.shownPerSecond; }},
        {"PSNR mean (dB)", [](const Result& r) { return r.psnr; }},
        {"sent kbit/s from the 9th s", [](const Result& r) { return MeanSentFrom(r, 8); }},
        {"full size and rate after (s)", [](const Result& r) { return r.fullAfter; }},
        {"first picture after (s)", [](const Result& r) { return r.firstPicture < 0 ? std::nan("") : r.firstPicture; }},
        {"pictures back, slowest (s)", [](const Result& r) {
             return r.picturesBack.empty() ? 0.0 : *std::max_element(r.picturesBack.begin(), r.picturesBack.end());
         }},
        {"busiest second / rate", [](const Result& r) {
             return r.burstRatio.empty() ? 0.0 : *std::max_element(r.burstRatio.begin(), r.burstRatio.end());
         }},
    };
    std::printf("  %s, median of %zu runs each: other %s / this %s (ratio this/other)\n", road, runs[0].size(),
                otherIsBench ? "build" : "sender", otherIsBench ? "build" : "sender");
    for (const auto& f : figures) {
        std::vector<double> v[2];
        for (int which = 0; which < 2; ++which)
            for (const auto& r : runs[which])
                if (const double x = f.of(r); !std::isnan(x))
                    v[which].push_back(x);
        if (v[0].empty() || v[1].empty()) {
            std::printf("    %-28s %8s / %8s\n", f.name, v[0].empty() ? "-" : std::to_string(Median(v[0])).substr(0, 8).c_str(),
                        v[1].empty() ? "-" : std::to_string(Median(v[1])).substr(0, 8).c_str());
            continue;
        }
        const double a = Median(v[0]), b = Median(v[1]);
        std::printf("    %-28s %8.2f / %8.2f", f.name, a, b);
        if (a != 0)
            std::printf("  (%.2f)", b / a);
        std::printf("\n");
    }
    std::fflush(stdout);
}

// Starts on a clean link, each a meeting of its own: in a few of them the
// SFU's reports anchored the pictures hundreds of milliseconds late against
// their sound for the whole call. Each start's figures: how far the pictures
// lay behind their sound by the stamps (the pictures' capture->render less
// the speech's mouth->ear) and by the receiver's own figure beside it; then
// how many starts held the stamped offset within 80 ms, and how many had the
// receiver's figure within 20 ms of the stamped one.
void Starts(const Scenario& sc, int count, const std::vector<int16_t>& speech)
{
    int within = 0, agreed = 0, ran = 0, dated = 0;
    std::vector<double> medians, gaps, ears, stampedOffsets, misses;
    for (int i = 0; i < count; ++i) {
        const Result r = RunOne(sc, 112, 1280, 720, speech);
        if (!r.ran || r.offsets.empty()) {
            std::printf("  start %2d: %s\n", i + 1, r.ran ? "no offset figure in the receiver's log" : "did not run");
            continue;
        }
        ++ran;
        std::vector<int> o = r.offsets;
        std::sort(o.begin(), o.end());
        const int reported = o[o.size() / 2];
        medians.push_back(r.latency.median);
        // How late the engine's capture times put the pictures: the
        // stamped figure less its own.
        const double gap = r.stampedPictures > 0 ? r.latency.median - r.engineLatency.median : 0;
        gaps.push_back(gap);
        std::printf("  start %2d: capture->render median %.0f ms (the engine's figure %.0f, %.0f ms short)", i + 1,
                    r.latency.median, r.engineLatency.median, gap);
        if (r.HasStampedOffset()) {
            ++dated;
            const double stamped = r.StampedOffset(), miss = double(reported) - stamped;
            const bool held = std::fabs(stamped) <= 80, agrees = std::fabs(miss) <= 20;
            within += held ? 1 : 0;
            agreed += agrees ? 1 : 0;
            ears.push_back(Of(r.mouthToEar).median);
            stampedOffsets.push_back(stamped);
            misses.push_back(miss);
            std::printf("; speech mouth->ear median %.0f ms, p95 %.0f ms (%zu of %zu marks); pictures behind their sound "
                        "by the stamps %.0f ms%s, by the receiver's figure median %d ms (%d to %d), %+.0f ms off%s",
                        Of(r.mouthToEar).median, Of(r.mouthToEar).p95, r.mouthToEar.size(), r.marksPut, stamped,
                        held ? "" : " (beyond 80 ms)", reported, o.front(), o.back(), miss, agrees ? "" : " (beyond 20 ms)");
        } else {
            std::printf("; no mark of the sound found; pictures behind their sound by the receiver's figure median %d ms "
                        "(%d to %d)",
                        reported, o.front(), o.back());
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::vector<double> absMisses;
    for (double m : misses)
        absMisses.push_back(std::fabs(m));
    std::printf("  %d of %d dated starts (of %d run) held the pictures within 80 ms of their sound by the stamps (median "
                "%.0f ms); in %d the receiver's figure lay within 20 ms of the stamped one (off by %.0f ms at most); "
                "speech mouth->ear median of the starts' medians %.0f ms; capture->render %.0f ms; the engine's figure "
                "short by %.0f ms at most (median %.0f)\n",
                within, dated, ran, Median(stampedOffsets), agreed,
                absMisses.empty() ? 0.0 : *std::max_element(absMisses.begin(), absMisses.end()), Median(ears),
                Median(medians), gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()), Median(gaps));
}

} // namespace

int RunNetworkMode(const std::vector<std::string>& arguments)
{
    // --compare PATH: each scenario also with the sender at PATH (another
    // build's kortc_peer), or wholly by PATH (another build's benchmark:
    // its receiver too), --rounds N times each.
    std::vector<std::string> only;
    std::string otherSender;
    int rounds = 3;
    int starts = 20;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--starts" && i + 1 < arguments.size())
            starts = std::max(1, std::atoi(arguments[++i].c_str()));
        else if (arguments[i] == "--compare" && i + 1 < arguments.size())
            otherSender = arguments[++i];
        else if (arguments[i] == "--rounds" && i + 1 < arguments.size())
            rounds = std::max(1, std::atoi(arguments[++i].c_str()));
        else
            only.push_back(arguments[i]);
    }
    // A benchmark by its name; anything else is a sender (kortc_peer).
    const bool otherIsBench = otherSender.substr(otherSender.rfind('/') + 1).find("bench") != std::string::npos;
    if (!otherSender.empty() && ::access(otherSender.c_str(), X_OK) != 0) {
        std::printf("network mode: %s is no program to compare with\n", otherSender.c_str());
        return 1;
    }
    if (::geteuid() != 0) {
        std::printf("network mode skipped: network namespaces need root\n");
        return 0;
    }
    for (const char* tool : {"vde_switch", "wirefilter", "nft", "ip"})
        if (Shell(std::string("command -v ") + tool) != 0) {
            std::printf("network mode skipped: %s is missing (scripts/install-deps.sh installs it)\n", tool);
            return 0;
        }
    km::test::TempDir speechDir;
    const std::vector<int16_t> speech = kortc::test::Speech(
        "A meeting on a real network has to hold when the link gets worse. The sender measures what gets through and "
        "sends no more than that, the receiver plays on after a pause, and lost packets are asked for again. "
        "Seven silver spoons sing softly while the quick brown fox jumps over the lazy dog once more.",
        speechDir.file("speech.wav"));
    if (speech.empty()) {
        std::printf("network mode skipped: espeak-ng is missing\n");
        return 0;
    }
    const int speechSeconds = int(speech.size() / kRate) + 4;

    std::vector<Scenario> scenarios;
    scenarios.push_back({"clean", "40 ms RTT, no loss, 720p30 + sound: p95 <= 150 ms, speech >= 0.85", speechSeconds, nullptr});
    scenarios.push_back({"cap", "uplink capped at 1 Mbit/s after 3 s: sender < 0.9 Mbit/s within 5 s, p95 <= 400 ms, speech >= 0.8, "
                                "no freeze > 1 s",
                         speechSeconds, [](km::test::NetLab& net, std::vector<Clock::time_point>&, std::vector<double>&) {
                             std::this_thread::sleep_for(std::chrono::seconds(3));
                             // The wire filter keeps one order for both ways:
                             // what comes back (the SFU's feedback) waited
                             // behind the uplink's queue, as no access link
                             // does. Its ±1 ms cannot reorder the capped way.
                             net.shape('a', "fifo 0");
                             net.shape('a', "chanbufsize LR62500");
                             net.shape('a', "bandwidth LR125000");
                         }});
    // The same caps with a 200 ms queue (bytes of queue = rate × 0.2 s).
    for (const auto& [name, what, queue, rate] :
         {std::make_tuple("cap1m", "uplink capped at 1 Mbit/s (200 ms queue) after 3 s: no freeze > 0.5 s, p95 <= 250 ms, "
                                   "speech >= 0.8",
                          "chanbufsize LR25000", "bandwidth LR125000"),
          std::make_tuple("cap300k", "uplink capped at 300 kbit/s (200 ms queue) after 3 s: >= 10 pictures/s, no freeze > "
                                     "0.5 s, speech >= 0.8",
                          "chanbufsize LR7500", "bandwidth LR37500")}) {
        const std::string queueRule = queue, rateRule = rate;
        scenarios.push_back({name, what, speechSeconds,
                             [queueRule, rateRule](km::test::NetLab& net, std::vector<Clock::time_point>&,
                                                   std::vector<double>&) {
                                 std::this_thread::sleep_for(std::chrono::seconds(3));
                                 net.shape('a', "fifo 0");
                                 net.shape('a', queueRule);
                                 net.shape('a', rateRule);
                             },
                             5});
    }
    // A home router's cap: a token bucket on the sender's own interface (a
    // burst of the bucket's size passes at once, then the rate), behind
    // which the wire itself is open.
    for (const auto& [name, rate, burst] :
         {std::make_tuple("tbf300k15k", "300kbit", "15000"), std::make_tuple("tbf300k64k", "300kbit", "64000"),
          std::make_tuple("tbf1m15k", "1mbit", "15000"), std::make_tuple("tbf1m64k", "1mbit", "64000")}) {
        const std::string rateRule = rate, burstRule = burst;
        scenarios.push_back({name,
                             std::string("uplink behind a token bucket of ") + rate + ", " + burst +
                                 " bytes, 200 ms queue, after 3 s: no freeze > 0.5 s after the first 2 s, sound "
                                 "within 150 ms of its delay before",
                             speechSeconds,
                             [rateRule, burstRule](km::test::NetLab& net, std::vector<Clock::time_point>&,
                                                   std::vector<double>&) {
                                 std::this_thread::sleep_for(std::chrono::seconds(3));
                                 Shell("ip netns exec " + net.ns('a') +
                                       " sh -c 'for d in $(ls /sys/class/net); do [ \"$d\" = lo ] || tc qdisc replace "
                                       "dev \"$d\" root tbf rate " + rateRule + " burst " + burstRule +
                                       " latency 200ms; done'");
                             },
                             5});
    }
    // On one link of the path alone: on both, the media would lose nearly 10 %.
    scenarios.push_back({"loss", "5 % random loss both ways on the receiver's link: >= 24 of 25 pictures/s (here of 30), "
                                 "PSNR >= 30 dB, speech >= 0.8",
                         speechSeconds, [](km::test::NetLab& net, std::vector<Clock::time_point>&, std::vector<double>&) {
                             Drop(net.ns('b'), 5);
                         }});
    // Random loss where the sender is (a radio link): no queue, only loss.
    scenarios.push_back({"sendloss10", "10 % random loss both ways on the sender's link: >= 25 pictures/s at no less "
                                       "than 640x360",
                         speechSeconds, [](km::test::NetLab& net, std::vector<Clock::time_point>&, std::vector<double>&) {
                             Drop(net.ns('a'), 10);
                         }});
    // Both links of the path would lose nearly this much under the 5 % above;
    // here the receiver's alone, and from before the subscription, so that
    // the first picture too comes through the loss.
    {
        Scenario lossy{"loss10", "10 % random loss both ways on the receiver's link from the start: >= 25 of 30 "
                                 "pictures/s, PSNR >= 30 dB, first picture within 2 s",
                       speechSeconds, nullptr};
        lossy.lossFromStart = 10;
        scenarios.push_back(lossy);
    }
    scenarios.push_back({"stalls", "300 ms stall of the receiver's link every 2 s (4), then one of 3 s: sound back within 1 s",
                         std::max(20, speechSeconds), [](km::test::NetLab& net, std::vector<Clock::time_point>& ended, std::vector<double>& lengths) {
                             for (int i = 0; i < 4; ++i) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(1700));
                                 Stall(net, 'b', 0.3, ended, lengths);
                             }
                             std::this_thread::sleep_for(std::chrono::seconds(2));
                             Stall(net, 'b', 3.0, ended, lengths);
                         }});
    scenarios.push_back({"blackout", "3 s blackout of the media path (both ends, UDP): back within 5 s, events raised", std::max(16, speechSeconds),
                         [](km::test::NetLab& net, std::vector<Clock::time_point>& ended, std::vector<double>& lengths) {
                             std::this_thread::sleep_for(std::chrono::seconds(3));
                             Drop(net.ns('a'), 100);
                             Drop(net.ns('b'), 100);
                             std::this_thread::sleep_for(std::chrono::seconds(3));
                             Drop(net.ns('a'), 0);
                             Drop(net.ns('b'), 0);
                             ended.push_back(Clock::now());
                             lengths.push_back(3);
                         }});

    scenarios.push_back({"climb", "uplink at 300 kbit/s (200 ms queue) for 20 s after 3 s, then 3 Mbit/s: 720p at 30 a "
                                  "second within 8 s of the lift",
                         48, [](km::test::NetLab& net, std::vector<Clock::time_point>& ended, std::vector<double>& lengths) {
                             std::this_thread::sleep_for(std::chrono::seconds(3));
                             net.shape('a', "fifo 0");
                             net.shape('a', "bandwidth LR37500");
                             net.shape('a', "chanbufsize LR7500");
                             std::this_thread::sleep_for(std::chrono::seconds(20));
                             net.shape('a', "chanbufsize LR75000");
                             net.shape('a', "bandwidth LR375000");
                             ended.push_back(Clock::now());
                             lengths.push_back(20);
                         }});
    scenarios.push_back({"blackouts", "blackouts of 3, 10 and 30 s of the media path (both ends, UDP), 8 s apart: pictures "
                                      "back within 2 s of each end, the sender's busiest second after it <= 1.3x its rate",
                         74, [](km::test::NetLab& net, std::vector<Clock::time_point>& ended, std::vector<double>& lengths) {
                             std::this_thread::sleep_for(std::chrono::seconds(3));
                             for (int seconds : {3, 10, 30}) {
                                 Drop(net.ns('a'), 100);
                                 Drop(net.ns('b'), 100);
                                 std::this_thread::sleep_for(std::chrono::seconds(seconds));
                                 Drop(net.ns('a'), 0);
                                 Drop(net.ns('b'), 0);
                                 ended.push_back(Clock::now());
                                 lengths.push_back(seconds);
                                 std::this_thread::sleep_for(std::chrono::seconds(8));
                             }
                         }});

    scenarios.push_back({"six", "6 participants at 640x360 (this one and five kortc_peer, each watching one other, all "
                                "hearing all): CPU per client and of the SFU",
                         12, nullptr});

    // Not run unless named: twenty meetings take some minutes.
    scenarios.push_back({"starts", "clean 40 ms link, a meeting started afresh each time (--starts N, 20 unless given): "
                                   "pictures within 80 ms of their sound in every start",
                         12, nullptr});

    std::printf("network mode: sender and receiver in namespaces of their own, the cloud and its SFU in a third; each wire "
                "5 +- 1 ms each way (40 ms round trip end to end); 1280x720 at 30 pictures a second and sound; CPU in %% of one core\n"
                "the sender's camera draws the camera-like clip (a panned, detailed scene, things moving, sensor noise); PSNR "
                "is against it drawn again, every fifth picture, its number's and capture time's stamps left out; "
                "capture->render is read from the capture time stamped into each picture at the sender\n"
                "every scenario through the SFU (the media's one road: no relay column)\n");
    for (const Scenario& sc : scenarios) {
        if (!only.empty() && std::find(only.begin(), only.end(), sc.name) == only.end())
            continue;
        std::printf("%s — %s\n", sc.name.c_str(), sc.target.c_str());
        std::fflush(stdout);
        if (sc.name == "starts") {
            if (std::find(only.begin(), only.end(), sc.name) == only.end())
                continue;
            Starts(sc, starts, speech);
            continue;
        }
        const bool six = sc.name == "six";
        if (!otherSender.empty() && !six) {
            Compare(sc, otherSender, otherIsBench, rounds, speech);
            continue;
        }
        const Result r = six ? RunOne(sc, 108, 640, 360, speech, 4) : RunOne(sc, 112, 1280, 720, speech);
        Print(r, "SFU");
        std::fflush(stdout);
    }
    return 0;
}

} // namespace kortc::bench
