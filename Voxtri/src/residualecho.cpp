/*
 * Reduces leftover echo and then noise in the packed error spectrum. residualEchoSuppress applies
 * two gain stages, the second computed from the power the first one left, then weights the low
 * bins and updates the band statistics; applyNoiseGains works from either the error or the
 * near-end spectrum. Data passes through EngineState, and the suppressor recomputes errorPower
 * after changing the spectrum because its later steps read it.
 */
#include "engine.h"
#include "wide.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace voxtri {

namespace {

void recomputePower(EngineState* st, int from, int to)
{
    const float* s = st->errorSpectrum;
    // Bin 0 is a single real value; bin k has its real and imaginary parts at 2k - 1 and 2k.
    for (int k = from; k <= to; ++k)
        st->errorPower[k] = k == 0 ? s[0] * s[0] : s[2 * k - 1] * s[2 * k - 1] + s[2 * k] * s[2 * k];
}

VOXTRI_WIDE
void applyStage(EngineState* st, const float* gain)
{
    float* s = st->errorSpectrum;
    for (int k = 1; k < kBins; ++k) {
        // Held for a near talker: the coherence of near end and output is
        // low wherever the talker stands over the echo.
        const float g = nearTalkHeld(st, k) ? gain[k] : std::min(gain[k], st->coherenceGainSmooth[k]);
        s[2 * k - 1] *= g;
        s[2 * k] *= g;
    }
    s[0] *= gain[0];
    s[kBlock - 1] *= gain[kBins - 1];
    recomputePower(st, 0, kBins - 1);
}

}  // namespace

VOXTRI_WIDE
void residualEchoSuppress(EngineState* st)
{
    // 1. Echo weight and far-end override.
    const float c = st->lowRatioCount >= 3 ? 0.16f : 0.5f;
    // Can hold only together with the larger weight of 0.5, as both need lowRatioCount below 3. A
    // share of the far-end power then becomes the minimum echo estimate.
    const bool overrideFar = st->lowRatioCount < 3
        && (st->echoSuppressGrade >= 8 || (st->echoSuppressGrade == 7 && st->toneGate < 0.5f));
    // 2.-3. Stage 1.
    // Held for a near talker: the echo left is what the canceller was
    // measured to leave (the stage gains then take out its magnitude).
    float weight[kBins];
    for (int k = 0; k < kBins; ++k)
        weight[k] = nearTalkHeld(st, k) ? std::min(c, st->cancellerLeak[k]) : c;
    for (int k = 0; k < kBins; ++k) {
        float e = weight[k] * st->echoRefPowerSmooth[k];
        if (0.1f * st->farPowerSmooth[k] > e && overrideFar)
            e = 0.1f * st->farPowerSmooth[k];
        // Echo at a quarter of the error power gives a gain of 0.5. The cap keeps the gain at 0.1
        // or more, and the small constant avoids a division by zero.
        st->suppressGain1[k] = 1.f - std::min(0.9f, std::sqrt(e / (st->errorPowerSmooth[k] + 0.0001f)));
    }
    applyStage(st, st->suppressGain1);
    // 4.-5. Stage 2.
    const float oneMinus = 1.f - 0.85f;
    for (int k = 0; k < kBins; ++k) {
        st->errorPowerSmooth2[k] = 0.85f * st->errorPowerSmooth2[k] + oneMinus * st->errorPower[k];
        float e = 0.3f * weight[k] * st->echoRefPowerSmooth[k];
        if (0.03f * st->farPowerSmooth[k] > e && overrideFar)
            e = 0.03f * st->farPowerSmooth[k];
        st->suppressGain2[k] = 1.f - std::min(0.8f, std::sqrt(e / (st->errorPowerSmooth2[k] + 0.0001f)));
    }
    applyStage(st, st->suppressGain2);
    // 6. Low-band weight.
    int u = 0;
    // Four or more bins well above the noise restore full weight at once, three ease it towards 1,
    // and fewer let it decay: from 1, five frames with no such bin leave 0.8^5, about 0.33.
    for (int k = 10; k <= 39; ++k)
        if (st->errorPower[k] > 8.f * st->noise[k])
            ++u;
    float& w = st->lowBandWeight;
    if (u >= 4)
        w = 1.f;
    else if (u == 3)
        w = 0.7f * w + 0.3f;
    else if (u == 2)
        w = 0.9f * w;
    else
        w = 0.8f * w;
    for (int k = 1; k <= 9; ++k) {
        st->errorSpectrum[2 * k - 1] *= w;
        st->errorSpectrum[2 * k] *= w;
    }
    recomputePower(st, 1, 9);
    // 7.
    filterBankApply(st->bank, st->errorPower, st->errorPower + kBins);
    // 8. Band statistic.
    std::memcpy(st->suppressedBandExcessHist[1], st->suppressedBandExcessHist[0], sizeof(float) * kDetBands);
    // The shift runs oldest first and before the update below; otherwise the history would repeat
    // the newer values.
    std::memcpy(st->suppressedBandExcessHist[0], st->suppressedBandExcess, sizeof(float) * kDetBands);
    for (int b = 0; b < kDetBands; ++b) {
        const float s = std::max(st->errorPower[kBins + 1 + b] - st->noise[kBins + 1 + b], 0.001f);
        st->suppressedBandExcess[b] = 0.75f * st->suppressedBandExcess[b] + 0.25f * s;
    }
}

void applyNoiseGains(EngineState* st)
{
    float* q = st->ns.binGain;
    // Scaled in place, so binGain needs fresh values before the next call or these cuts compound.
    q[0] *= 0.1f;
    q[1] *= 0.5f;
    q[2] *= 0.9f;
    const float* src = st->errorSpectrum;
    const bool nearChosen = st->midRatioCount < 3 && st->farActiveCount > 500
        && (st->echoSuppressGrade <= 6 || (st->echoSuppressGrade == 7 && st->toneGate > 0.5f));
    if (nearChosen || st->echoCancelOn == 0)
        src = st->nearSpectrum;
    float* dst = st->errorSpectrum;
    if (st->ansOn) {
        for (int k = 1; k < kBins; ++k) {
            dst[2 * k - 1] = src[2 * k - 1] * q[k];
            dst[2 * k] = src[2 * k] * q[k];
        }
        dst[0] = q[0] * src[0];
        dst[kBlock - 1] = q[kBins - 1] * src[kBlock - 1];
    } else if (src != dst) {
        std::memcpy(dst, src, sizeof(float) * kBlock);
    }
}

}  // namespace voxtri
