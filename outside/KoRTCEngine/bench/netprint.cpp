// A run's figures as the network mode prints them.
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

// Turns the finished figures of one run into a block of text on stdout, with road as the label at
// the head of its first line. It only reads the Result: nothing is measured here, and the
// percentiles and medians still needed are taken from copies. The figures common to every run come
// first, and each later part appears only when its list is filled or its value is not the "not
// known" mark. The parts up to the sender's rates leave their line open and the next one begins
// with a line break; after them each part ends its own line, so the order matters.
void Print(const Result& r, const char* road)
{
    if (!r.ran)
        return;
    // With neither clip nor ramp pictures counted, the first test wins and the text says "clip".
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
        // Marks were found in this branch, so only stamped pictures can still be lacking. A
        // picture median of 120 ms and a speech median of 90 ms give 30 ms; a negative figure
        // means the pictures ran ahead of their sound.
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
    // Zero is a real reading here; only -1 stands for no picture.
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
    // Closes the line left open since the first figure; what follows prints whole lines.
    std::printf("\n");
    if (!r.offsets.empty()) {
        // Sorted in a copy, since r is const and its offsets are in the order of the log. Sorting
        // gives the lowest and highest at the ends; with an even count the median is the upper
        // middle one, the third of four.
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
        // With settled at 5 and speechBegan at -1.2, second 5 has its middle at 4.3 and is left
        // out, while second 6 has it at 5.3 and counts as late. Seconds marked INT32_MIN had no
        // usable lag and go into neither list.
        for (size_t k = 0; k < r.delayTrack.size(); ++k)
            if (r.delayTrack[k] != INT32_MIN && k < 2)
                early.push_back(r.delayTrack[k]);
            else if (r.delayTrack[k] != INT32_MIN && double(k) + r.speechBegan + 0.5 >= r.settled)
                late.push_back(r.delayTrack[k]);
        // The worst case on both sides: early delays of 0 and 10 ms and late ones of 20 and 90
        // give +90. Both lists must hold something, as the result of max_element or min_element on
        // an empty one cannot be dereferenced.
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
    // fullAfter is also -1 in a run without impairments, so this test keeps "never" from being
    // printed there.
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
    // The two lists are printed whole, not paired: one impairment may leave several gaps in the
    // speech or none, so their counts can differ.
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
} // namespace kortc::bench::net
