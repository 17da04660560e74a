#pragma once
// The network mode's parts, shared by its sources: the lab and one run
// (netrun.cpp), the figures' reading (nettools.cpp), their print
// (netprint.cpp), runs beside another build and the starts (netcompare.cpp),
// and the scenarios (netmode.cpp).

#include <testsupport/netlab.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kortc::bench::net {

constexpr int kRate = 48000;
using Clock = std::chrono::steady_clock;

int Shell(const std::string& command);
double Since(Clock::time_point from, Clock::time_point to = Clock::now());
double ProcessCpuSeconds(pid_t pid);
// The first child of `parent` whose command is `comm`.
pid_t ChildNamed(pid_t parent, const std::string& comm);
// Bytes a process's network namespace sent, all interfaces but loopback.
long long SentBytes(pid_t inNamespace);
// Rules of the benchmark's own in a namespace: drop `percent` of the UDP
// (the media's) that comes in and goes out, or nothing.
bool Drop(const std::string& ns, int percent);
// `host`'s link dark for `seconds`; its end and length are noted.
void Stall(km::test::NetLab& net, char host, double seconds, std::vector<Clock::time_point>& ended,
           std::vector<double>& lengths);

struct Percentiles {
    double median = 0, p95 = 0;
};
Percentiles Of(std::vector<double> v);
double Median(std::vector<double> v);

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

// Sound back after each impairment: runs of 20 ms frames missing from what
// the speaker played.
std::vector<double> MissingSoundRuns(const std::vector<int16_t>& source, const std::vector<int16_t>& played);
// How the sound's delay moved: each second of speech at its own best lag
// near the whole's, in ms from the whole's.
std::vector<int> DelayTrack(const std::vector<int16_t>& source, const std::vector<int16_t>& played);
// Gaps between two pictures shown longer than the freeze bound, from `from` on.
int Freezes(const std::vector<Clock::time_point>& shown, size_t from);
// The engine's "member <user>: pictures N ms behind the sound" lines in the
// log files of `folder`, in order.
std::vector<int> LoggedOffsets(const std::string& folder, const std::string& user);
// The first time after `from` that the second before it held at least
// `perSecond` pictures, all `width` wide; seconds after `from`, -1 never.
double FullAfter(const std::vector<Clock::time_point>& shown, const std::vector<int>& widths, Clock::time_point from,
                 int width, int perSecond);
// Each second's sent rate averaged from `from` on (seconds into the run).
double MeanSentFrom(const Result& r, size_t from);

// One run of a scenario through the SFU on a fresh lab: this build's
// receiver, and this build's sender or `senderProgram`.
Result RunOne(const Scenario& sc, int code, int width, int height, const std::vector<int16_t>& speech,
              int extraPeers = 0, const std::string& senderProgram = {});
void Print(const Result& r, const char* road);
// One round of a scenario by another build's whole benchmark; what it
// printed is kept in `printed`.
Result RunOtherBench(const std::string& bench, const std::string& scenario, std::vector<std::string>& printed);
// The scenario with another build's sender (or bench) and this one's, round after round.
void Compare(const Scenario& sc, const std::string& otherSender, bool otherIsBench, int rounds,
             const std::vector<int16_t>& speech);
// Meetings started afresh on the clean link, `count` of them.
void Starts(const Scenario& sc, int count, const std::vector<int16_t>& speech);

} // namespace kortc::bench::net
