// The network mode's tools: the shell, the namespaces' counters and rules,
// and the figures read from what a run recorded.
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

int Shell(const std::string& command)
{
    const int rc = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

double Since(Clock::time_point from, Clock::time_point to)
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

} // namespace kortc::bench::net
