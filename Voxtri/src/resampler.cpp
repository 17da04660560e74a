/*
 * Converts 16-bit audio between rates by whole factors, using a windowed-sinc low-pass split into
 * phases. The create functions design the filter and fix the frame lengths; decimate and
 * interpolate then handle one frame per call. A decimator carries its history in work, so its
 * frames must arrive in order, while an interpolator keeps none and expects the history in front
 * of its input. Both sum in float, on a vector path when the frame fits the stack buffers and in a
 * plain loop otherwise, then scale and truncate to int16.
 */
#include "resampler.h"

#include "wide.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace voxtri {

namespace {

constexpr int kInterpolatorInput = 320;  // samples per call at 16 kHz

int16_t toSample(float v)
{
    // The clamp must come before the cast, since converting an out-of-range float to int16_t is
    // undefined.
    v = std::min(32767.f, std::max(-32768.f, v));
    return int16_t(v);  // truncation toward zero
}

double sinc(float x)
{
    if (x == 0.f)
        return 1.0;
    // Whole numbers return an exact zero where sin would leave a rounding residue; the fmod below
    // keeps the argument small for the same accuracy.
    if (x == std::trunc(x))
        return 0.0;
    return std::sin(M_PI * std::fmod(double(x), 2.0)) / (M_PI * double(x));
}

}  // namespace

void designPolyphaseFilter(PolyphaseFilter& f, int factor, float cutoff, float gain)
{
    const float c = cutoff * 0.15f;
    const int n = int(std::floor(6.6 / double(c)));
    // Rounds the length to an odd value whose half is a multiple of factor, so the filter is
    // symmetric about one tap and its delay is a whole number of low-rate samples. For factor 3
    // and cutoff 1/3, c lands just above 0.05, n is 131 and d is 127, with 63 taps on each side of
    // the centre.
    const int d = factor * (n / (2 * factor)) * 2 + 1;
    f.filterLength = d;
    f.phaseCount = factor;
    f.tapsPerPhase = d / factor + 1;
    f.phaseGain = gain;
    std::vector<float> w(d);
    const int half = (d - 1) / 2;
    for (int i = 0; i <= half; ++i) {
        const double a = 2.0 * M_PI * i / (d - 1);
        w[i] = float(0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2.0 * a));
        w[d - 1 - i] = w[i];
    }
    f.prototype.assign(d, 0.f);
    // Half the taps are computed and mirrored, which makes the symmetry exact. decimate and
    // interpolate rely on it: they slide the filter over the samples without reversing it.
    for (int i = 0; i <= half; ++i) {
        const float x = float(i - half) * cutoff;
        const float h = float(sinc(x)) * cutoff * w[i];
        f.prototype[i] = h;
        f.prototype[d - 1 - i] = h;
    }
    f.phases.assign(size_t(factor) * f.tapsPerPhase, 0.f);
    for (int j = 0; j < factor; ++j)
        for (int k = 0; k < f.tapsPerPhase; ++k) {
            // Row j takes every factor-th tap from j on. With d = 127 and factor 3 a row has 43
            // entries, and positions 127 and 128, past the end, become zeros.
            const int m = j + k * factor;
            f.phases[size_t(j) * f.tapsPerPhase + k] = m < d ? gain * f.prototype[m] : 0.f;
        }
}

Resampler* decimatorCreate(int factor, float scale, int frameLength)
{
    if (factor < 1 || factor > 16 || frameLength < factor)
        return nullptr;
    auto* r = new Resampler;
    r->downFactor = factor;
    r->upFactor = 1;
    r->cutoff = 1.f / float(factor);
    designPolyphaseFilter(r->design, factor, r->cutoff, 1.f);
    r->outputScale = scale;
    r->inputLength = frameLength;
    r->outputLength = frameLength / factor;
    r->inputBytes = r->inputLength * 2;
    r->outputBytes = r->outputLength * 2;
    // Starts as silence, so the first frame is filtered against zero history.
    r->work.assign(size_t(r->design.filterLength) + r->inputLength, 0);
    return r;
}

Resampler* interpolatorCreate(int factor, float scale)
{
    if (factor < 1 || factor > 16)
        return nullptr;
    auto* r = new Resampler;
    r->upFactor = factor;
    r->downFactor = 1;
    r->cutoff = 1.f / float(factor);
    // The gain equals the factor because each output sees only one phase, about 1/factor of the
    // taps; without it the level would drop by that ratio.
    designPolyphaseFilter(r->design, factor, r->cutoff, float(factor));
    r->outputScale = scale;
    r->inputLength = kInterpolatorInput;
    r->outputLength = kInterpolatorInput * factor;
    r->inputBytes = r->inputLength * 2;
    r->outputBytes = r->outputLength * 2;
    return r;
}

void resamplerFree(Resampler* r)
{
    delete r;
}

VOXTRI_WIDE
void decimate(Resampler* r, const int16_t* in, int16_t* out, int* outBytes)
{
    const int d = r->design.filterLength;
    const int m = r->downFactor;
    int16_t* w = r->work.data();
    // Keeps the last filterLength samples of the previous contents as history. The two ranges
    // overlap when the filter is longer than the frame, hence memmove.
    std::memmove(w, w + r->inputLength, sizeof(int16_t) * d);
    std::memcpy(w + d, in, sizeof(int16_t) * r->inputLength);
    const int taps = r->design.tapsPerPhase;
    // Exact float copies of the samples; every output sums its products in
    // the order (phase j, tap k), the loop runs across outputs.
    float wf[2 * 16 * 320 + 256];
    const int total = d + r->inputLength;
    // The reach of the last output's window, padded taps included: 319 * 3 + 3 * 43 = 1086 for 960
    // samples and factor 3. perPhase then becomes 362, one entry per output plus 42 for the
    // remaining taps.
    const int needed = (r->outputLength - 1) * m + m * taps;
    if (needed + m > int(sizeof(wf) / sizeof(wf[0])) || r->outputLength > 960) {
        // Lengths beyond the library's own: the plain loop, same arithmetic.
        for (int i = 0; i < r->outputLength; ++i) {
            float acc = 0.f;
            const int16_t* base = w + i * m;
            for (int j = 0; j < m; ++j)
                for (int k = 0; k < taps; ++k)
                    acc += (j + k * m < d ? float(base[j + k * m]) : 0.f) * r->design.row(j)[k];
            out[i] = toSample(acc * r->outputScale);
        }
        if (outBytes)
            *outBytes = r->outputBytes;
        return;
    }
    // Phase j's samples de-interleaved: ph[j][t] = sample j + t·m, so the
    // products of output i read ph[j][i + k] contiguously.
    const int perPhase = (needed + m - 1) / m;
    for (int j = 0; j < m; ++j)
        for (int t = 0; t < perPhase; ++t) {
            const int at = j + t * m;
            wf[j * perPhase + t] = at < total ? float(w[at]) : 0.f;  // past the end: zero taps only
        }
    float s[960];
    // Blocks of 32 outputs keep their sums in four vector registers over all
    // the products; each output still adds them in the order (j, k).
    typedef float Outputs8 __attribute__((vector_size(32)));
    int i0 = 0;
    for (; i0 + 32 <= r->outputLength; i0 += 32) {
        Outputs8 a0 = {}, a1 = {}, a2 = {}, a3 = {};
        for (int j = 0; j < m; ++j) {
            const float* p = r->design.row(j);
            const float* ph = wf + j * perPhase + i0;
            for (int k = 0; k < taps; ++k) {
                const float c = p[k];
                Outputs8 x0, x1, x2, x3;
                std::memcpy(&x0, ph + k, sizeof(x0));
                std::memcpy(&x1, ph + k + 8, sizeof(x1));
                std::memcpy(&x2, ph + k + 16, sizeof(x2));
                std::memcpy(&x3, ph + k + 24, sizeof(x3));
                a0 += x0 * c;
                a1 += x1 * c;
                a2 += x2 * c;
                a3 += x3 * c;
            }
        }
        std::memcpy(s + i0, &a0, sizeof(a0));
        std::memcpy(s + i0 + 8, &a1, sizeof(a1));
        std::memcpy(s + i0 + 16, &a2, sizeof(a2));
        std::memcpy(s + i0 + 24, &a3, sizeof(a3));
    }
    for (int i = i0; i < r->outputLength; ++i)
        s[i] = 0.f;
    // Handles the outputs left over when outputLength is not a multiple of 32; with 320 outputs
    // there are none.
    for (int j = 0; j < m && i0 < r->outputLength; ++j) {
        const float* p = r->design.row(j);
        const float* ph = wf + j * perPhase;
        for (int k = 0; k < taps; ++k) {
            const float c = p[k];
            const float* base = ph + k;
            for (int i = i0; i < r->outputLength; ++i)
                s[i] += base[i] * c;
        }
    }
    for (int i = 0; i < r->outputLength; ++i)
        out[i] = toSample(s[i] * r->outputScale);
    if (outBytes)
        *outBytes = r->outputBytes;
}

VOXTRI_WIDE
void interpolate(const Resampler* r, const int16_t* in, int16_t* out, int* outBytes)
{
    const int l = r->upFactor;
    const int taps = r->design.tapsPerPhase;
    const int n = r->inputLength;
    float xf[320 + 64];
    // For factor 3, 42 history samples and 320 new ones make 362 values, within the 384 of xf.
    if (n + taps - 1 > int(sizeof(xf) / sizeof(xf[0]))) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < l; ++j) {
                float acc = 0.f;
                for (int k = 0; k < taps; ++k)
                    acc += float(in[i + k]) * r->design.row(j)[k];
                out[i * l + (l - 1 - j)] = toSample(acc * r->outputScale);
            }
        if (outBytes)
            *outBytes = r->outputBytes;
        return;
    }
    for (int i = 0; i < n + taps - 1; ++i)
        xf[i] = float(in[i]);
    float s[320];
    typedef float Outputs8 __attribute__((vector_size(32)));
    for (int j = 0; j < l; ++j) {
        const float* p = r->design.row(j);
        // Blocks of 32 outputs in registers over the taps, as in decimate.
        int i0 = 0;
        for (; i0 + 32 <= n; i0 += 32) {
            Outputs8 a0 = {}, a1 = {}, a2 = {}, a3 = {};
            for (int k = 0; k < taps; ++k) {
                const float c = p[k];
                Outputs8 x0, x1, x2, x3;
                std::memcpy(&x0, xf + i0 + k, sizeof(x0));
                std::memcpy(&x1, xf + i0 + k + 8, sizeof(x1));
                std::memcpy(&x2, xf + i0 + k + 16, sizeof(x2));
                std::memcpy(&x3, xf + i0 + k + 24, sizeof(x3));
                a0 += x0 * c;
                a1 += x1 * c;
                a2 += x2 * c;
                a3 += x3 * c;
            }
            std::memcpy(s + i0, &a0, sizeof(a0));
            std::memcpy(s + i0 + 8, &a1, sizeof(a1));
            std::memcpy(s + i0 + 16, &a2, sizeof(a2));
            std::memcpy(s + i0 + 24, &a3, sizeof(a3));
        }
        for (int i = i0; i < n; ++i)
            s[i] = 0.f;
        for (int k = 0; k < taps && i0 < n; ++k) {
            const float c = p[k];
            for (int i = i0; i < n; ++i)
                s[i] += xf[i + k] * c;
        }
        // Rows land in reverse order within each group of l outputs, because a higher j puts the
        // centre of the filter earlier in time. For l = 3, row 2 gives the first output of a group
        // and row 0 the third.
        for (int i = 0; i < n; ++i)
            out[i * l + (l - 1 - j)] = toSample(s[i] * r->outputScale);
    }
    if (outBytes)
        *outBytes = r->outputBytes;
}

}  // namespace voxtri
