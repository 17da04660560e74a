// One run of a network scenario: the lab (the cloud and its SFU, the
// wires), the sender, this process's receiving engine, and the figures.
#include "netparts.h"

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
#include "wire/cloudlocator.h"

namespace kortc::bench::net {
namespace {

// Gathers what the receiving engine reports through its callbacks, for RunOne to read. The engine
// calls in while RunOne polls, so the plain flags are atomics and the lists and counters are
// guarded by `mu`. RunOne takes the same lock to clear them when the measured stretch begins and
// again to work out the figures. Picture identification runs before the lock is taken, so a slow
// comparison does not hold up RunOne.
class Receiver final : public IKoCloudRTCEngineCallback, public IKoCloudRTCVideoRenderCallback {
public:
    // `clip`: the sender draws the camera-like clip (this build's sender);
    // else a picture without the clip's stamp is taken for the ramp.
    Receiver(int width, int height, bool clip) : m_width(width), m_height(height), m_clip(clip) {}
    // Three states: 0 is no answer yet, 1 is entered, -1 is refused. RunOne waits for a non-zero
    // value, so a refusal ends the wait at once instead of running out the timeout.
    void OnEnterRoom(bool success, int64_t) override { entered = success ? 1 : -1; }
    void OnUserVideoAvailable(const char*, bool available, int) override { video = available; }
    void OnTryToReconnect() override { mark(reconnecting); }
    void OnConnectionRecovery() override { mark(recovered); }
    void OnRenderVideoFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCVideoFrame* frame) override
    {
        // The time is taken before any reading or comparing, so that work is not counted as
        // latency.
        const auto now = Clock::now();
        // The engine's own capture time (the render callback's timestamp).
        const double latency =
            double(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()) - double(frame->timestamp);
        // The capture time the sender stamped into the picture (its wall
        // clock's milliseconds, low 16 bits: the namespaces share the clock).
        double stampedLatency = -1;
        // The length must cover at least the whole luma plane before the stamp is read out of it.
        if (frame->videoFormat == KoPixel_I420 && frame->length >= size_t(frame->width) * frame->height) {
            const int ms = kortc::ReadCameraClipTime(reinterpret_cast<const uint8_t*>(frame->data), int(frame->width),
                                                     int(frame->height), m_width, m_height);
            if (ms >= 0) {
                const uint32_t wall = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::system_clock::now().time_since_epoch())
                                                   .count());
                // The subtraction is modulo 65536, so a wrap of the 16-bit clock between capture
                // and display does no harm: a stamp of 65500 read when the wall clock's low bits
                // are 36 gives 72 ms.
                const uint32_t since = (wall - uint32_t(ms)) & 0xffffu;
                // A stamp a little ahead of this clock wraps to a huge value (5 ms ahead gives
                // 65531), so anything from 30 s up is dropped rather than recorded as a latency.
                if (since < 30000)
                    stampedLatency = double(since);
            }
        }
        // Every fifth picture is compared with what the sender drew.
        double psnr = -1;
        bool onClip = false;
        // The counter moves for I420 pictures alone, as the format is tested first; the first of
        // them is sampled, then every fifth.
        const bool sampled = frame->videoFormat == KoPixel_I420 && (m_count++ % 5) == 0;
        if (sampled) {
            kortc::I420Picture got;
            got.width = int(frame->width);
            got.height = int(frame->height);
            got.data.assign(reinterpret_cast<const uint8_t*>(frame->data),
                            reinterpret_cast<const uint8_t*>(frame->data) + frame->length);
            // Valid() comes first so that the stamp is not looked for in a picture whose data does
            // not fit its size.
            const bool stamped = got.Valid() &&
                                 kortc::ReadCameraClipStamp(got.Y(), got.width, got.height, m_width, m_height) >= 0;
            // Once one clip picture has been placed, later ones are compared even when their stamp
            // cannot be read, with m_last telling IdentifyClip where the clip was. Before that, an
            // unstamped picture from the clip's sender stays at -1 and is counted as unidentified.
            if (stamped || (m_clip && m_last >= 0)) {
                const kortc::test::Identified id = kortc::test::IdentifyClip(got, m_width, m_height, m_last);
                onClip = true;
                psnr = id.psnr;
                // A failed match leaves m_last alone, so the next search still starts from the
                // last picture that was really found.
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
        // `shown`, `shownWidth` and `latencies` grow together, one entry a picture. RunOne uses
        // one index for the first two, so neither may be pushed to or cleared alone.
        shown.push_back(now);
        shownWidth.push_back(int(frame->width));
        latencies.push_back(latency);
        // Pictures without a usable stamp add nothing here, so `stamped` can be shorter than
        // `shown`; `stampedAt` keeps the time that belongs to each entry.
        if (stampedLatency >= 0) {
            stamped.push_back(stampedLatency);
            stampedAt.push_back(now);
        }
        if (psnr >= 0)
            psnrs.push_back(psnr);
    }
    // Takes `mu` itself, and the mutex is not recursive, so it must not be called with the lock
    // held.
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

// What one run stands on. Members are destroyed in reverse order, so the cloud's process object
// goes before the network whose namespace it runs in. `why` holds the reason when StartLab returns
// false.
struct Lab {
    std::unique_ptr<km::test::NetLab> net;
    std::unique_ptr<km::test::ChildProcess> cloud;
    km::test::TempDir folder;
    std::string why, data, user;
};

// Builds the namespaces, starts the cloud in one of them, learns its address and certificate from
// its output, and writes the settings file that leads the engines to it.
bool StartLab(Lab& lab, int extraPeers)
{
    km::test::NetLab::Options o;
    // One letter a host: c is the cloud, a the sender, b this process's receiver, and the further
    // participants follow from d. Two extra peers give "cabde"; the letters run out at eight.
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
    // Reading stops at the fingerprint, so the address line has to come before it. Other lines
    // among the first eight are passed over.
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
} // namespace

// Runs one scenario from an empty lab to the finished figures. An early return leaves `r.ran`
// unset, which tells the caller that the figures mean nothing. The order matters throughout: lab,
// room key, receiver's namespace, sound files and device tables, engine, sender, further
// participants, and then the measured stretch.
Result RunOne(const Scenario& sc, int code, int width, int height, const std::vector<int16_t>& speech,
              int extraPeers, const std::string& senderProgram)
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
        // The environment has just been pointed at another cloud folder, so a port remembered from
        // an earlier one must not be used. The same is done again below when the environment
        // changes for the engine.
        localcloud::ForgetKnownPort();
        // If the namespace could not be entered the key stays empty, so the one check after this
        // block covers both failures.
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
    // Linux keeps the network namespace per thread and new threads inherit it, so this has to come
    // before the engine is made. It is declared ahead of the engine and so also outlives it on
    // every return.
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
        // Two seconds of silence, the speech, then three more of silence: 20 s of speech make a 25
        // s file. The speech therefore starts at sample 2 * kRate, which the sound figures at the
        // end rely on.
        std::vector<int16_t> padded(size_t(kRate) * 2, 0); // the subscription's start
        padded.insert(padded.end(), speech.begin(), speech.end());
        padded.resize(padded.size() + size_t(kRate) * 3, 0); // the run's end
        kortc::PlaybackFile plain, f;
        if (!plain.Open(plainMic, kRate, nullptr) || !plain.Write(padded.data(), padded.size()))
            return r;
        // The sound's capture stamps, in the speech's pauses where it has them.
        marks = MarkPlaces(padded, kRate / 2, kRate);
        // Changes `padded` in place, so the plain file has to be written before this. The two
        // files then differ in the marks alone.
        AddMarks(padded, marks, kRate);
        if (!f.Open(mic, kRate, nullptr) || !f.Write(padded.data(), padded.size()))
            return r;
    }
    const std::string senderTable = lab.folder.file("sender.json"), othersTable = lab.folder.file("others.json");
    // Deliberately left open inside the microphone's file name; each table below adds its own path
    // and closes the JSON. The sender's also names a file for the capture times.
    const std::string camera = R"({"cameras":[{"name":"Cam","id":"cam","picture":"clip"}],"mics":[{"name":"m","id":"m","file":")";
    km::test::writeFile(senderTable, camera + mic + R"(","times":")" + micTimes + R"("}]})");
    // The further participants' microphones play the speech without the
    // marks, which the receiver hears too and would take for the sender's.
    km::test::writeFile(othersTable, camera + plainMic + R"("}]})");

    Receiver receiver(width, height, senderProgram.empty());
    // Declared after `receiver` so that on any return the engine is destroyed first and cannot
    // call into a receiver that is gone.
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
    // "ip netns exec" replaces itself with the program it starts, so peer.pid() is the sender's
    // own process, and its CPU time and namespace counters can be read by that number. The sender
    // is given 8 s more than the scenario, to cover the subscription and the settling before the
    // measurement.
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
    // The first further participant is u3 on host d and watches u2, the next is u4 on host e and
    // watches u3, and so on.
    for (int i = 0; i < extraPeers; ++i) {
        const char host = "defghijk"[i];
        km::test::ChildProcess::Options o = options;
        // Replaces the sender's environment instead of adding to it, so the sender's log folder is
        // not handed on to these.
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
    // Set before the subscription, so the first picture too has to arrive through the loss.
    if (sc.lossFromStart > 0)
        Drop(lab.net->ns('b'), sc.lossFromStart);
    // The render callback is in place before the stream is asked for, so the first picture is not
    // missed and `firstPicture` is timed from the request.
    engine->SetRemoteVideoRenderCallback("u2", KoStream_Main, KoPixel_I420, &receiver);
    const auto subscribed = Clock::now();
    engine->StartRemoteStream("u2", TagKoCloudRTCSubscribeStreamType(KoSubscribe_Video | KoSubscribe_Audio), 0);
    // The result is not checked: with no picture in 20 s the run goes on and `firstPicture` keeps
    // its initial value.
    WaitUntil([&] { std::lock_guard<std::mutex> lock(receiver.mu); return !receiver.shown.empty(); }, 20000);
    {
        std::lock_guard<std::mutex> lock(receiver.mu);
        if (!receiver.shown.empty())
            r.firstPicture = Since(subscribed, receiver.shown.front());
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const pid_t janus = ChildNamed(lab.cloud->pid(), "janus");
    // Baselines for the CPU figures. Pid 0 means this whole process, so the receiver's figure
    // includes the picture comparisons made in the callback.
    const double s0 = ProcessCpuSeconds(peer.pid()), r0 = ProcessCpuSeconds(0), j0 = janus > 0 ? ProcessCpuSeconds(janus) : 0;
    std::vector<double> o0;
    for (const auto& o : others)
        o0.push_back(ProcessCpuSeconds(o->pid()));
    size_t shownBefore;
    {
        std::lock_guard<std::mutex> lock(receiver.mu);
        // `shown` and `shownWidth` are not cleared; the measured pictures are those from this
        // index on. The other lists and counters start afresh.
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
    // The same moment on the wall clock, to set against the microphone's capture times once the
    // run is over.
    const double startUs = double(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::system_clock::now().time_since_epoch()).count());
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        long long last = SentBytes(peer.pid());
        for (int s = 0; sampling; ++s) {
            // Sleeps to fixed points counted from `start`, so small delays do not add up and entry
            // k stays the second [k, k + 1).
            std::this_thread::sleep_until(start + std::chrono::seconds(s + 1));
            const long long now = SentBytes(peer.pid());
            // Bytes in one second to kbit/s: 125000 bytes make 1000. The list belongs to this
            // thread until the join below.
            r.sentKbps.push_back(double(now - last) * 8 / 1000);
            last = now;
        }
    });
    std::vector<Clock::time_point> ended;
    // Runs on this thread and blocks through its impairments. It adds the end and the length of
    // each as a pair, which is how they are matched up below.
    if (sc.run)
        sc.run(*lab.net, ended, r.endedLength);
    const auto runEnd = start + std::chrono::seconds(sc.seconds);
    std::this_thread::sleep_until(runEnd);
    sampling = false;
    sampler.join();
    // Measured, not taken from the scenario: the join can wait for the sampler's last sleep, up to
    // about a second past the planned end, and pictures and CPU time keep counting meanwhile.
    const double wall = Since(start);
    for (size_t i = 0; i < ended.size() && i < r.endedLength.size(); ++i) {
        // For a 2 s impairment ending at 20.1 s, beganS is 18.1. The seconds 14 to 17 lie wholly
        // within the five before it and give the usual rate; the seconds 20 to 23 touch the three
        // after it and give the peak.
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
        // Peak over usual rate: 3000 kbit/s after a mean of 2000 gives 1.5. It is -1 when no whole
        // second came before the impairment or nothing was sent in them.
        r.burstRatio.push_back(n > 0 && before > 0 ? most / (before / n) : -1);
    }
    // Per cent of one core, so a process with several busy threads can pass 100.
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
        // The stamps are used when at least half of the pictures carried one: 500 of 900 is
        // enough, 400 is not.
        r.latency = receiver.stamped.size() * 2 >= receiver.latencies.size() ? Of(receiver.stamped) : r.engineLatency;
        // Counting from the start makes a wait for the first measured picture a freeze too.
        Clock::time_point previous = start;
        for (size_t i = shownBefore; i < receiver.shown.size(); ++i) {
            r.longestFreeze = std::max(r.longestFreeze, Since(previous, receiver.shown[i]));
            previous = receiver.shown[i];
        }
        // Counts a picture that stayed until the end. Pictures shown after runEnd, during the
        // join, make this negative, and the maximum ignores it.
        r.longestFreeze = std::max(r.longestFreeze, Since(previous, runEnd));
        r.freezes = Freezes(receiver.shown, shownBefore);
        // The same figures again for the part after the scenario has settled. settledFrom has to
        // be below the scenario's seconds, since the rate divides by the time between them.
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
            // The value a twentieth of the way up the sorted list: the eleventh lowest of 200, and
            // the lowest itself when there are fewer than 20.
            r.psnrLow = p[p.size() / 20];
        }
        // One entry for each impairment, in the order of `ended`: seconds until the next picture,
        // or -1 if none came.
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
            // Twelve one-second bins after the first impairment's end, each holding the pictures
            // at full width and then all pictures. One shown 3.4 s after it goes into bin 3.
            r.afterFirstEnd.assign(12, {0, 0});
            for (size_t i = 0; i < receiver.shown.size() && i < receiver.shownWidth.size(); ++i) {
                const double at = Since(ended.front(), receiver.shown[i]);
                // Also keeps a negative time from reaching the conversion to an index.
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
    // The engine is left and destroyed before its log and the played sound are read back, so that
    // it is no longer writing them.
    engine->ExitRoom(0);
    engine.reset();
    {
        // The periods after the run's first two seconds (the first pictures').
        const std::vector<int> all = LoggedOffsets(receiverLog, "u2");
        // Bounded by the list's size, so a run that logged fewer than two periods gives an empty
        // list.
        const size_t skip = std::min<size_t>(all.size(), 2);
        r.offsets.assign(all.begin() + long(skip), all.end());
    }
    // The sender has to finish before its capture times are read below.
    peer.wait(20000);
    for (const auto& o : others)
        o->wait(20000);
    std::vector<int16_t> heard;
    std::string error;
    // If the played sound cannot be decoded, the sound figures keep their initial values and the
    // run still counts as done.
    if (kortc::DecodeSoundFile(played, kRate, heard, &error)) {
        // The speech with its leading silence, as the microphone played it, so that gaps are
        // sought along the same timeline.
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
        // Seconds from the measured start to the first captured sample of the speech; negative
        // when the speech was already under way, for example -1.5 if it began 1.5 s earlier.
        if (speechUs > 0)
            r.speechBegan = (speechUs - startUs) / 1e6;
        // `marks` are sample positions in the padded sound. The sender's capture times and the
        // receiver's playing times turn each mark and the place it is heard into wall-clock times,
        // whose difference is the delay.
        const Delays d = MouthToEar(marks, micFrames, heard, ReadFrameStamps(playedTimes), kRate);
        r.mouthToEar = d.ms;
        r.marksPut = d.sought;
    }
    r.ran = true;
    return r;
}
} // namespace kortc::bench::net
