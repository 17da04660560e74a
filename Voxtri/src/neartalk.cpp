// Near-talk hold. The residual echo suppression and the tracker's bin
// replacement are sized for a canceller that may not have converged; with a
// near talker over the echo they take the talker down with the echo (about
// 3 dB on double talk). While a near talker is present and the canceller has
// been measured to remove the echo, the suppression is held to what the
// canceller is measured to leave.
#include "engine.h"
#include "fastlog.h"

#include <algorithm>
#include <cmath>

namespace voxtri {

namespace {

// Voice probability of the estimator above which the microphone holds a
// talker (noise bursts stay far below, speech far above it).
constexpr float kVoiceProb = 0.5f;
// The canceller counts as trustworthy when it leaves under 10 % of the echo
// power (10 dB of cancellation) over the speech bins (mean of their dB).
constexpr float kTrustedLeak = 0.1f;
constexpr int kLeakFirstBin = 10;   // 250 Hz
constexpr int kLeakLastBin = 139;   // 3475 Hz
// A bin's leak is measured only where the echo stands 20 dB above the noise:
// the noise estimate follows the minima, a few dB under the noise's mean, and
// closer to the noise that bias would read as a leak of several percent.
constexpr float kEchoOverNoise = 100.f;
// ... and where the microphone holds at most 6 dB more than the echo estimate.
constexpr float kNearOverEcho = 4.f;
// Each frame without a near talker moves a bin's leak by at most 1 dB toward
// what the frame shows, so the figure follows the median of the frames: a
// burst of a few frames (an echo that stops before the far end does) moves it
// a few dB, a path that stays changed undoes the trust within about 20 frames.
constexpr float kLeakStep = 1.25892541f;  // 1 dB in power
constexpr float kLeakFloor = 1e-6f;       // -60 dB
// The figure for trust is taken over the bins measured at least 10 times, and
// only once a quarter of the speech bins are.
constexpr int kMeasuredFrames = 10;
constexpr int kMeasuredBins = (kLeakLastBin - kLeakFirstBin + 1) / 4;

// A bin whose output is this coherent with the canceller's echo estimate holds
// echo the canceller misses (independent signals give about 0.03 with the
// echo analysis's slow smoothing).
constexpr float kLeakCoherence = 0.5f;

}  // namespace

bool nearTalkHeld(const EngineState* st, int bin)
{
    return st->nearTalkHold && st->errorEchoCoherence[bin] < kLeakCoherence;
}

// Before the echo analysis: the echo state is the previous frame's, the voice
// probability this frame's.
void nearTalkUpdate(EngineState* st)
{
    st->nearTalk = (st->echoState == 2 || st->echoState == 3) && st->aiVoiceProb > kVoiceProb ? 1 : 0;
    st->nearTalkHold = st->nearTalk && st->cancellerLeakMean < kTrustedLeak ? 1 : 0;
}

// After the echo-state detector: frames without a near talker (states 0 and
// 1; a canceller that works leaves too little for state 1 under noise)
// measure what the canceller leaves of the echo, per bin, the noise taken out.
void cancellerLeakUpdate(EngineState* st)
{
    if (st->echoState >= 2 || st->ns.frameCount < 15)
        return;
    for (int k = 1; k < kBins; ++k) {
        const float echo = st->echoRefPowerSmooth[k];
        const float n = st->noise[k];
        // Only bins the echo explains: a noise onset as the far end stops, or
        // a near talker the detector missed, would count as what is left.
        if (!(echo > kEchoOverNoise * n) || !(st->nearPowerSmooth[k] <= kNearOverEcho * echo))
            continue;
        const float residual = std::max(st->cancellerPowerSmooth[k] - n, 0.f);
        const float seen = std::min(std::max(residual / echo, kLeakFloor), 1.f);
        float& leak = st->cancellerLeak[k];
        leak = seen > leak ? std::min(seen, leak * kLeakStep) : std::max(seen, leak / kLeakStep);
        st->cancellerLeakFrames[k] = std::min(st->cancellerLeakFrames[k] + 1, kMeasuredFrames);
    }
    float sumDb = 0.f;
    int bins = 0;
    for (int k = kLeakFirstBin; k <= kLeakLastBin; ++k)
        if (st->cancellerLeakFrames[k] >= kMeasuredFrames) {
            sumDb += 10.f * fastLog10(st->cancellerLeak[k]);
            ++bins;
        }
    st->cancellerLeakMean = bins >= kMeasuredBins ? std::pow(10.f, 0.1f * sumDb / float(bins)) : 1.f;
}

}  // namespace voxtri
