/*
 * Condenses one frame's near, far, echo and error spectra into smoothed powers, band levels,
 * coherences and a per-bin gain, all kept in EngineState. It first updates the far ring and the
 * echo estimate, then picks the better of two echo reductions per bin, and from the chosen
 * spectrum derives cross spectra and gains. Some input powers are overwritten on the way, so the
 * order of the steps matters. The histories written last are read by the detectors.
 */
#include "engine.h"
#include "wide.h"

#include "fastlog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace voxtri {

namespace {
// Two averaging speeds: this one spans roughly 4 frames, slowSmooth roughly 20.
inline void smooth(float& x, float v)
{
    x = 0.75f * x + 0.25f * v;
}
inline void slowSmooth(float& x, float v)
{
    x = 0.95f * x + 0.05f * v;
}
inline int ringRow(int index, int back)
{
    return ((index - back) % kRing + kRing) % kRing;
}
}  // namespace

// Runs once per frame after the input spectra, powers and farPowerRing[ringIndex] are filled. A
// second run on the same frame would shift the histories again and smooth powers it had already
// replaced.
VOXTRI_WIDE
void echoAnalysis(EngineState* st)
{
    const int ri = st->ringIndex;
    const float* farNow = st->farPowerRing[ri];
    // Trust comes from enough low-ratio bands, or is granted while far activity has been counted
    // in 300 frames or fewer. Both counts are left by echoStateUpdate.
    const bool trackerTrusted = st->lowRatioCount > 2 || st->farActiveCount <= 300;

    // 1. Far-end band ring.
    {
        float level[kDetBands], db[kDetBands];
        for (int b = 0; b < kDetBands; ++b) {
            const float v = std::max(farNow[kBins + 1 + b], 0.001f);
            st->farBandRing[ri][b] = 0.75f * st->farBandRing[ringRow(ri, 1)][b] + 0.25f * v;
            // The added 0.01 keeps the logarithm's argument positive for silent bands.
            level[b] = st->farBandRing[ri][b] + 0.01f;
        }
        fastLog10Block(level, db, kDetBands);
        for (int b = 0; b < kDetBands; ++b)
            st->farBandRingDb[ri][b] = 10.f * db[b];
    }
    // 2. Echo band estimate through the canceller's partition energies.
    const float* pe = st->canceller ? st->canceller->partitionEnergy.data() : nullptr;
    {
        // Ring rows and partition energies looked up once for all bands.
        const float* farBands[kRing];
        float pj[kRing];
        for (int j = 0; j < kRing; ++j) {
            farBands[j] = st->farPowerRing[ringRow(ri, j)] + kBins + 1;
            pj[j] = pe ? pe[j] : 0.f;
        }
        for (int b = 0; b < kDetBands; ++b) {
            float e = 0.f;
            // Sums the far band power of j frames ago times the energy of filter partition j. The
            // canceller must have at least kRing partitions; without a canceller each term falls
            // to the 1e-10 floor.
            for (int j = 0; j < kRing; ++j)
                e += std::max(pj[j] * farBands[j][b], 1e-10f);
            smooth(st->echoBandEstimate[b], e);
        }
    }
    // 3. Sums over bands 6..13.
    {
        // Taken before steps 4 and 5 change inputBPower and errorPower, so the comparison in step
        // 6 sees the original values.
        float r = 0.f, ib = 0.f, er = 0.f, ia = 0.f;
        for (int b = 6; b <= 13; ++b) {
            r += st->residualEcho[kBins + b];
            ib += st->inputBPower[kBins + b];
            er += st->errorPower[kBins + b];
            ia += st->inputAPower[kBins + b];
        }
        smooth(st->residualEchoBandSum, r);
        smooth(st->inputBBandSum, ib);
        smooth(st->errorBandSum, er);
        smooth(st->inputABandSum, ia);
    }
    // 4. Per bin.
    const float* farPrev = st->farPowerRing[ringRow(ri, 1)];
    for (int k = 0; k < kBins; ++k) {
        smooth(st->farPowerSmooth[k], farPrev[k]);
        smooth(st->nearPowerSmooth[k], st->nearPower[k]);
        const float r = st->residualEcho[k];
        const float t = st->inputBPower[k];
        // The larger echo power wins and is written back, which makes the later levels lean
        // towards more echo. If input B is larger but the tracker is not trusted, only the
        // smoothed reference takes the smaller value.
        if (r > t) {
            st->inputBPower[k] = r;
            smooth(st->echoRefPowerSmooth[k], r);
        } else {
            smooth(st->echoRefPowerSmooth[k], trackerTrusted ? t : r);
        }
        // cancellerPowerSmooth always follows the canceller's own power n, even where the lines
        // below replace it by input A's.
        const float n = st->errorPower[k];
        const float o = st->inputAPower[k];
        smooth(st->cancellerPowerSmooth[k], n);
        // Under a near talker the tracker's filter adapts on the talker too;
        // a trusted canceller's own output is kept.
        if (n < o || nearTalkHeld(st, k)) {
            smooth(st->errorPowerSmooth[k], n);
        } else {
            st->errorPower[k] = o;
            smooth(st->errorPowerSmooth[k], o);
            // The spectrum is swapped only with a trusted tracker, while the power takes the lower
            // value regardless. The first and last bins keep their spectrum values.
            if (trackerTrusted && k > 0 && k < kBins - 1) {
                st->errorSpectrum[2 * k - 1] = st->inputASpectrum[2 * k - 1];
                st->errorSpectrum[2 * k] = st->inputASpectrum[2 * k];
            }
        }
    }
    // 5. Band parts.
    for (int b = kBins; b < kPowerLen; ++b) {
        st->inputBPower[b] = std::max(st->inputBPower[b], st->residualEcho[b]);
        st->errorPower[b] = std::min(st->errorPower[b], st->inputAPower[b]);
    }
    // 6. Cross spectra.
    const float* m = st->nearSpectrum;
    const float* es = st->errorSpectrum;
    const float* ref = st->canceller ? st->canceller->Y.data() : st->inputBSpectrum;
    // Input B becomes the reference when it is well above the residual echo and the canceller
    // leaves nearly twice the error of input A, that is, when the tracker explains the echo
    // better.
    if (st->inputBBandSum > 4.f * st->residualEchoBandSum && st->errorBandSum > 1.9f * st->inputABandSum
        && trackerTrusted)
        ref = st->inputBSpectrum;
    st->crossNearError[0] = st->crossNearError[1] = es[0] * m[0];
    st->crossNearEcho[0] = st->crossNearEcho[1] = ref[0] * m[0];
    for (int k = 1; k < kBins; ++k) {
        const float mr = m[2 * k - 1], mi = m[2 * k];
        float xr = es[2 * k - 1], xi = es[2 * k];
        // Near times conjugate of the other signal. Real and imaginary parts go to 2k and 2k+1,
        // one place later than in the spectra, which use 2k-1 and 2k.
        smooth(st->crossNearError[2 * k], mr * xr + mi * xi);
        smooth(st->crossNearError[2 * k + 1], mi * xr - mr * xi);
        xr = ref[2 * k - 1];
        xi = ref[2 * k];
        smooth(st->crossNearEcho[2 * k], mr * xr + mi * xi);
        smooth(st->crossNearEcho[2 * k + 1], mi * xr - mr * xi);
    }
    // Coherence of the output with the canceller's own echo estimate, for the
    // near-talk hold; slow, so that two voices meeting in a bin for a few
    // frames do not read as coherent.
    if (st->canceller) {
        const float* y = st->canceller->Y.data();
        for (int k = 1; k < kBins; ++k) {
            const float yr = y[2 * k - 1], yi = y[2 * k];
            const float xr = es[2 * k - 1], xi = es[2 * k];
            slowSmooth(st->crossErrorEcho[2 * k], xr * yr + xi * yi);
            slowSmooth(st->crossErrorEcho[2 * k + 1], xi * yr - xr * yi);
            slowSmooth(st->echoPowerSlow[k], yr * yr + yi * yi);
            slowSmooth(st->errorPowerSlow[k], xr * xr + xi * xi);
            const float a = st->crossErrorEcho[2 * k], b = st->crossErrorEcho[2 * k + 1];
            // All averages here share one rate, which is what bounds the ratio by 1. The added 1
            // avoids a division by zero and pulls near-silent bins towards 0.
            st->errorEchoCoherence[k] = (a * a + b * b) / (st->errorPowerSlow[k] * st->echoPowerSlow[k] + 1.f);
        }
    }
    // 7. Coherence gain.
    float* G = st->coherenceGain;
    for (int k = 1; k < kBins; ++k) {
        const float a = st->crossNearError[2 * k], b = st->crossNearError[2 * k + 1];
        const float cde = (a * a + b * b) / (st->nearPowerSmooth[k] * st->errorPowerSmooth[k] + 1.f);
        const float c2 = st->crossNearEcho[2 * k], d2 = st->crossNearEcho[2 * k + 1];
        const float cxd = 1.f - (c2 * c2 + d2 * d2) / (st->nearPowerSmooth[k] * st->echoRefPowerSmooth[k] + 1.f);
        // A bin passes only if the near signal resembles the output and does not resemble the
        // echo: 0.9 for the first and 0.4 for the second give 0.4.
        const float c = std::min(cde, cxd);
        float g;
        // The three curves differ in severity. For c 0.6 this one gives 0.48 squared, 0.23; mode 1
        // gives the root of 0.6, 0.77; the last gives 0.54.
        if (st->echoMode == 3 || st->lowRatioCount < 3 || k > 139) {
            g = std::min(1.f, 1.6f * (c - 0.3f));
            g = g * g;
            g = std::max(g, 0.08f);
        } else if (st->echoMode == 1) {
            g = std::sqrt(std::max(0.25f, std::min(1.f, 1.2f * (c - 0.1f))));
        } else {
            g = std::max(0.2f, std::min(1.f, 1.35f * (c - 0.2f)));
        }
        G[k] = g;
    }
    G[0] = 0.2f;
    // 8. Smoothing across bins.
    float* S = st->coherenceGainSmooth;
    // The outer bins are copied. The averages between them have weights that sum to 1, so a flat
    // gain passes unchanged, and they read G rather than S, so no smoothed value feeds its
    // neighbour.
    for (int k = 0; k <= 109; ++k)
        S[k] = G[k];
    for (int k = 315; k < kBins; ++k)
        S[k] = G[k];
    for (int k = 110; k <= 138; ++k)
        S[k] = 0.3f * G[k] + 0.22f * (G[k - 1] + G[k + 1]) + 0.13f * (G[k - 2] + G[k + 2]);
    for (int k = 139; k <= 314; ++k)
        S[k] = 0.2f * G[k] + 0.15f * (G[k - 1] + G[k + 1]) + 0.12f * (G[k - 2] + G[k + 2])
            + 0.08f * (G[k - 3] + G[k + 3]) + 0.05f * (G[k - 4] + G[k + 4]);
    // 9. Band levels.
    const float* nb = st->noise + kBins + 1;
    std::memmove(st->inputBBandExcessHist[1], st->inputBBandExcessHist[0], sizeof(float) * kDetBands);
    // Saved before the loop below updates the level, so row 0 holds the previous frame and row 1
    // the one before it.
    std::memcpy(st->inputBBandExcessHist[0], st->inputBBandExcess, sizeof(float) * kDetBands);
    for (int b = 0; b < kDetBands; ++b) {
        const float ep = st->errorPower[kBins + 1 + b];
        smooth(st->errorBandExcess[b], std::max(ep - nb[b], 0.001f));
        // Unlike the excess levels this one keeps the noise in and weighs the new frame by half,
        // so it reacts faster.
        st->errorBandLevel[b] = 0.5f * st->errorBandLevel[b] + 0.5f * std::max(ep, 0.001f);
        smooth(st->nearBandExcess[b], std::max(st->nearPower[kBins + 1 + b] - nb[b], 0.001f));
        const float s = std::max(st->inputBPower[kBins + 1 + b] - nb[b], 0.001f);
        st->inputBBandExcessFast[b] = 0.9f * s + 0.1f * st->inputBBandExcessFast[b];
        smooth(st->inputBBandExcess[b], s);
    }
    // 10. Histories, newest first.
    std::memmove(st->errorBandDb[1], st->errorBandDb[0], sizeof(float) * kDetBands * 4);
    std::memmove(st->errorBandExcessDb[1], st->errorBandExcessDb[0], sizeof(float) * kDetBands * 2);
    std::memmove(st->nearBandExcessHist[1], st->nearBandExcessHist[0], sizeof(float) * kDetBands * 2);
    float level[2 * kDetBands], db[2 * kDetBands];
    for (int b = 0; b < kDetBands; ++b) {
        level[b] = st->errorBandLevel[b] + 0.01f;
        level[kDetBands + b] = st->errorBandExcess[b] + 0.01f;
    }
    fastLog10Block(level, db, 2 * kDetBands);
    for (int b = 0; b < kDetBands; ++b) {
        st->errorBandDb[0][b] = 10.f * db[b];
        st->errorBandExcessDb[0][b] = 10.f * db[kDetBands + b];
        st->nearBandExcessHist[0][b] = st->nearBandExcess[b];
    }
}

}  // namespace voxtri
