/*
 * Turns the band levels that echoAnalysis leaves in EngineState into slower decisions: a tone
 * gate, a noise tracking rate, an echo state with its gain, and averaged band levels. The
 * functions keep their memory in that state, so they count on one call per frame, after the levels
 * and ringIndex are current. echoStateUpdate does most of the work: it learns an error-to-near
 * ratio per band, sums the bands where that ratio is low, and feeds the sums and counts to a
 * four-state machine.
 */
#include "engine.h"

#include "fastlog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace voxtri {

namespace {
// The second modulo repairs a negative remainder: if kRing were 50, index 3 and back 5 would give
// -2, then 48.
inline int ringRow(int index, int back)
{
    return ((index - back) % kRing + kRing) % kRing;
}
}  // namespace

// Compares the far peak in band 0 over 16 frames with the near excess one frame before the newest.
// A 60 dB peak against 1e5 (50 dB) gives 10 and sets the gate to 1. Between 15 and 30 the former
// value stays, so small swings do not toggle it.
void toneGateUpdate(EngineState* st)
{
    float m = -100.f;
    for (int j = 0; j < 16; ++j)
        m = std::max(m, st->farBandRingDb[ringRow(st->ringIndex, j)][0]);
    const float d = m - 10.f * fastLog10(st->nearBandExcessHist[1][0] + 0.01f);
    if (d < 15.f)
        st->toneGate = 1.f;
    else if (d > 30.f)
        st->toneGate = 0.f;
}

// Compares error levels four frames apart and gives a nonzero rate only for quiet, steady input.
// One band may move by more than 3.5 dB, but none may reach 5.
void noiseTrackRateUpdate(EngineState* st)
{
    int unsteady = 0, nearHeavy = 0;
    float dmax = 0.f;
    for (int k = 0; k < kDetBands; ++k) {
        const float d = std::fabs(st->errorBandDb[0][k] - st->errorBandDb[4][k]);
        if (d > 3.5f)
            ++unsteady;
        dmax = std::max(dmax, d);
        if (st->nearBandExcess[k] > 2.f * st->errorBandExcess[k])
            ++nearHeavy;
    }
    float rate = 0.f;
    // Above 3 dB the rate falls linearly: dmax 4 gives 0.5 - 0.5 / 3 = 0.33, and just under 5 it
    // is still about 0.17 before the cut to 0.
    if (st->aiGainMean < 0.2f && st->aiVoiceProb < 0.1f && unsteady < 2 && dmax < 5.f && nearHeavy < 2)
        rate = dmax < 3.f ? 0.5f : 0.5f - (dmax - 3.f) * 0.5f / 3.f;
    st->ns.noiseTrackRate = rate;
}

void echoStateUpdate(EngineState* st, int clipCount)
{
    const float* A = st->errorBandExcess;
    const float* B = st->nearBandExcess;
    const float* C = st->inputBBandExcess;
    const float* D = st->suppressedBandExcess;
    const float* P = st->echoBandEstimate;
    const float* nL = st->bandNoiseLevel;
    float* R = st->bandResidualRatio;

    // 1. Ratio tracker.
    for (int k = 0; k < kDetBands; ++k) {
        if (A[k] > 10.f * nL[k]) {
            float r = A[k] / (B[k] + 0.001f);
            // Nothing is learned when input B holds a quarter or less of the near level, since the
            // ratio would then say little about echo.
            if (r <= 2.f && C[k] / (B[k] + 0.001f) > 0.25f) {
                if (r >= R[k]) {
                    // Rises are slow, and slower for bigger jumps, so a talker hardly lifts the
                    // ratio: R 0.1 and r 0.3 lies above 2R, so s is 0.0008 and R becomes 0.10016.
                    const float s = r > 8.f * R[k] ? 0.0001f : r > 4.f * R[k] ? 0.0003f : r > 2.f * R[k] ? 0.0008f : 0.002f;
                    R[k] = (1.f - s) * R[k] + s * r;
                } else {
                    // Falls are followed quickly. At a count of 0 or 1 the lower ratio is taken
                    // whole, below 10 a tenth of the step, later a twentieth.
                    const float c = st->bandRatioDrops[k];
                    if (c > 1.f)
                        r = c < 10.f ? 0.1f * r + 0.9f * R[k] : 0.05f * r + 0.95f * R[k];
                    R[k] = r;
                    st->bandRatioDrops[k] = c + 1.f;
                }
            }
        }
    }
    st->lowRatioCount = 0;
    st->midRatioCount = 0;
    for (int k = 0; k < kDetBands; ++k) {
        if (R[k] < 0.15f)
            ++st->lowRatioCount;
        if (k >= 1 && R[k] < 0.25f)
            ++st->midRatioCount;
    }
    // 2.-3.
    st->excessBelowFrames += 1;
    const float theta = st->lowRatioCount <= 2 ? 0.35f : st->lowRatioCount <= 5 ? 0.25f : 0.15f;
    // 4. Weak bands below the top near-end band.
    int K = -1;
    // Finds the highest band where the near level exceeds four times the error. With none, K stays
    // -1 and the loop below does not run.
    for (int k = kDetBands - 1; k >= 0; --k)
        if (A[k] > 10.f * nL[k] && B[k] / (A[k] + 0.01f) > 4.f) {
            K = k;
            break;
        }
    int weakCount = 0;
    // 10 marks "no weak band": only values under 0.25 replace it, so such a frame fails the 0.15
    // test in the state machine.
    float weakRatio = 10.f;
    for (int k = 0; k < K; ++k) {
        if (A[k] > 10.f * nL[k] && R[k] < theta && A[k] > 0.8f * B[k]) {
            const float v = std::max(P[k], C[k]) / (B[k] + 0.01f);
            if (v < 0.25f) {
                ++weakCount;
                weakRatio = std::min(weakRatio, v);
            }
        }
    }
    std::memmove(st->weakCountHist + 1, st->weakCountHist, sizeof(int32_t) * 2);
    std::memmove(st->weakRatioHist + 1, st->weakRatioHist, sizeof(float) * 2);
    st->weakCountHist[0] = weakCount;
    st->weakRatioHist[0] = weakRatio;
    // 5. High bands.
    float hfN = 0.f, hfB = 0.f, hfP = 0.f, hfC = 0.f, hfRatio = 0.f;
    for (int k = 14; k <= 17; ++k) {
        if (B[k] > 10.f * nL[k]) {
            hfN += nL[k];
            hfB += B[k];
            hfP += P[k];
            hfC += C[k];
            // Keeps the largest ratio, so a single band above 0.5 blocks the return from state 3
            // to state 1.
            hfRatio = std::max(hfRatio, D[k] / (A[k] + 0.01f));
        }
    }
    // 6. Low bands.
    float sA = 0.f, sB = 0.f, sC = 0.f, sD = 0.f;
    for (int k = 0; k <= 11; ++k) {
        // If no band qualifies, all sums stay 0, the strict comparison in step 7 fails, and T
        // starts again at 3.8.
        if (R[k] < theta && (B[k] > 35.f * nL[k] || A[k] > 10.f * nL[k])) {
            sA += A[k];
            sB += B[k];
            sC += C[k];
            sD += D[k];
        }
    }
    // 7. Factor T.
    float T;
    if (sA < 1.1f * sB) {
        const int e = st->excessBelowFrames;
        T = e < 5 ? 3.8f : e < 10 ? 5.f : e < 15 ? 6.3f : e < 20 ? 8.f : 10.f;
    } else {
        T = 3.8f;
        st->excessBelowFrames = 0;
    }
    // detectorGain still holds the previous call's value. The caps below come last and win: with
    // two low-ratio bands T is at most 5, even if this line chose 35.
    if (st->detectorGain > 0.5f)
        T = 35.f;
    if (st->lowRatioCount == 0)
        T = std::min(T, 3.8f);
    else if (st->lowRatioCount == 1)
        T = std::min(T, 4.3f);
    else if (st->lowRatioCount == 2)
        T = std::min(T, 5.f);
    // 8.
    if (clipCount < 51)
        st->unclippedFrames += 1;
    else
        st->unclippedFrames = 0;
    // 9. Band counts.
    const float* C2 = st->inputBBandExcessHist[1];
    int active = 0, loud = 0, echoLike = 0, faint = 0, lowBand = 0;
    float farSum = 0.f;
    for (int k = 0; k < kDetBands; ++k) {
        if (C[k] > 2.f * nL[k] && C[k] > 0.5f * B[k])
            ++active;
        if (A[k] > 6.f * nL[k]) {
            ++loud;
            if (C[k] > 2.f * nL[k] || P[k] > 3.f * nL[k])
                ++echoLike;
            if (R[k] < theta && C[k] < 0.2f * B[k] && P[k] < 0.2f * B[k])
                ++faint;
            // C2 is two frames old, because echoAnalysis stores the level before updating it. A
            // band whose input B level rose fivefold since then is not counted.
            if (R[k] < theta && C[k] < 0.2f * B[k] && k >= 1 && k <= 3 && C[k] < 5.f * C2[k])
                ++lowBand;
        }
        farSum += st->farBandRing[st->ringIndex][k];
    }
    if (active > 0 || farSum > 3000.f)
        st->farActiveCount += 1;
    // 10. State machine.
    const float sA2 = st->sumHist[1][0], sB2 = st->sumHist[1][1], sC2 = st->sumHist[1][2], sD2 = st->sumHist[1][3];
    st->stateFrames += 1;
    int next = st->echoState;
    // The sums ending in 2 date from two calls ago, as step 14 stores this call's sums only after
    // the decision.
    switch (st->echoState) {
    case 0:
        if (loud > 2)
            next = echoLike < 2 ? 2 : 1;
        break;
    case 2:
        if (loud < 3)
            next = 0;
        else if (echoLike >= 2)
            next = 3;
        break;
    case 1: {
        if (loud < 3) {
            next = 0;
            break;
        }
        const int lrc = st->lowRatioCount;
        // With T 3.8, sB 1000 and sD 300, 1140 exceeds 1000, so enough signal survives suppression
        // to leave state 1.
        const bool a = T * sD > sB && sA < 1.1f * sB;
        // The first two alternatives look for an onset, with a suppressed sum over 100 times that
        // of two calls ago; the third looks for high bands that the echo estimates do not explain.
        const bool b = lrc >= 5 && clipCount < 5 && st->unclippedFrames > 10
            && ((100.f * sD > sB && 1000.f * sD2 < sB2 && 10.f * sA2 < sB2 && 100.f * sD2 < sD)
                || (100.f * sD2 < sD && 10.f * sA2 < sB2 && 33.f * sD > sA && 1.5f * sC2 > sC)
                || (hfB > 10.f * sB && hfB > 100.f * hfP && hfB > 100.f * hfC && hfB > 35.f * hfN));
        const bool c = sD > 1000.f * sD2 && sB2 > 10.f * sA2 && 10.f * sD > sA && 0.2f * sB > sC && sC2 > 0.95f * sB2;
        bool threeWeak = true;
        for (int i = 0; i < 3; ++i)
            if (!(st->weakCountHist[i] >= 2 || st->weakRatioHist[i] < 0.15f))
                threeWeak = false;
        const bool d = st->echoSuppressGrade < 9
            && ((st->faintPrev + faint >= 6 && st->unclippedFrames > 10 && lrc >= 3)
                || (lowBand > 0 && st->lowBandHist[0] > 0 && st->lowBandHist[1] > 0)
                || (threeWeak && clipCount < 5 && st->unclippedFrames > 50));
        // With fewer than three low-ratio bands the other tests have little to go on, so far
        // activity and near-only evidence from the previous call decide.
        const bool e = lrc < 3
            && (st->farActiveCount > 300
                || (st->farActiveCount < 300 && (st->framesSinceNearBurst < 15 || st->nearOnlyBands >= 6)));
        if (a || b || c || d || e)
            next = 3;
        break;
    }
    case 3:
        if (loud < 3)
            next = 0;
        else if ((sA >= T * sD || sA > 1.1f * sB) && hfRatio <= 0.5f)
            next = 1;
        else if (echoLike >= 2)
            next = 3;
        else
            next = 2;
        break;
    default:
        next = 0;
        break;
    }
    if (next != st->echoState) {
        st->previousEchoState = st->echoState;
        st->echoState = next;
        st->stateFrames = 1;
    }
    // 11. Gain.
    if (st->ns.frameCount < 15) {
        st->echoState = 0;
        st->stateFrames = 1;
        st->detectorGain *= 0.8f;
    } else if (st->echoState == 0) {
        st->detectorGain *= 0.8f;
    } else if (st->echoState == 1) {
        // Coming from state 2 or 3 the gain fades by 0.8 per frame, from 1 to about 0.014 after 19
        // frames, and is then set to 0.01. From state 0 it drops at once.
        if (st->stateFrames > 19 || (st->previousEchoState != 2 && st->previousEchoState != 3))
            st->detectorGain = 0.01f;
        else
            st->detectorGain = std::max(0.01f, st->detectorGain * 0.8f);
    } else {
        st->detectorGain = 1.f;
    }
    // 12. Far-onset statistics.
    const int ri = st->ringIndex;
    int spread = 0, onset = 0;
    for (int k = 0; k < kDetBands; ++k) {
        if (st->errorBandExcessDb[0][k] > st->errorBandExcessDb[2][k] + 9.f)
            ++spread;
        if (st->farBandRingDb[ri][k] > st->farBandRingDb[ringRow(ri, 2)][k] + 9.f
            && st->farBandRing[ri][k] > 8.f * nL[k])
            ++onset;
    }
    st->farOnsetCounts[ri] = onset;
    st->framesSinceNearBurst += 1;
    if (spread > 6) {
        bool farOnset = false;
        // A jump in more than six error bands counts as a near burst only if none of the last 20
        // frames, this one included, had a far onset in three bands.
        for (int j = 0; j < 20; ++j)
            if (st->farOnsetCounts[ringRow(ri, j)] >= 3)
                farOnset = true;
        if (!farOnset)
            st->framesSinceNearBurst = 0;
    }
    // 13. Near-only bands.
    int nearOnly = 0;
    // The error must exceed 100 times (20 dB) the strongest far level of the 19 preceding frames,
    // so a delayed echo does not count as near-only.
    for (int k = 1; k <= 12; ++k) {
        float peak = 0.f;
        for (int j = 1; j <= 19; ++j)
            peak = std::max(peak, st->farBandRing[ringRow(ri, j)][k]);
        if (A[k] > 100.f * peak && A[k] > 10.f * nL[k])
            ++nearOnly;
    }
    st->nearOnlyBands = nearOnly;
    // 14. Histories.
    std::memcpy(st->sumHist[1], st->sumHist[0], sizeof(st->sumHist[0]));
    st->sumHist[0][0] = sA;
    st->sumHist[0][1] = sB;
    st->sumHist[0][2] = sC;
    st->sumHist[0][3] = sD;
    st->lowBandHist[1] = st->lowBandHist[0];
    st->lowBandHist[0] = lowBand;
    st->faintPrev = faint;
}

void outputStatisticsUpdate(EngineState* st, int clipCount)
{
    float power[kPowerLen];
    const float* s = st->workSpectrum;
    power[0] = s[0] * s[0];
    for (int k = 1; k < kBins; ++k)
        power[k] = s[2 * k - 1] * s[2 * k - 1] + s[2 * k] * s[2 * k];
    filterBankApply(st->bank, power, power + kBins);
    const int n = st->ns.frameCount;
    st->clipRing[n % kRing] = clipCount;
    // The frame that closes a period publishes the averages and clears the sums; its own levels
    // enter neither period.
    if (n % kRing == 0) {
        for (int k = 0; k < kDetBands; ++k) {
            st->nearExcessAverage[k] = st->nearExcessSum[k] / 25.f;
            st->outputBandAverage[k] = st->outputBandSum[k] / 25.f;
            st->nearExcessSum[k] = 0.f;
            st->outputBandSum[k] = 0.f;
        }
    } else {
        for (int k = 0; k < kDetBands; ++k) {
            st->nearExcessSum[k] += st->nearBandExcess[k];
            st->outputBandSum[k] += power[kBins + 1 + k];
        }
    }
}

}  // namespace voxtri
