// Runs beside another build's (its sender or its whole benchmark), and
// meetings started afresh.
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

} // namespace kortc::bench::net
