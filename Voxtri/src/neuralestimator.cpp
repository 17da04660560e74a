/*
 * Estimates a gain per band and a voice probability for one frame of samples with a small
 * recurrent network. neuralEstimatorFrame high-passes the frame, finds the pitch, turns band
 * energies, pitch correlation and recent cepstra into 42 features, and runs them through the dense
 * and recurrent layers. The state carries filter, pitch, cepstral and network memory between
 * calls, so a stream needs its own state and its frames in order. Tables and weights are built on
 * first use and only read after that.
 */
#include "neuralestimator.h"

#include "fastlog.h"
#include "pitch.h"
#include "rfft.h"

#include "wide.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#include <immintrin.h>
#define VOXTRI_GATHER_AVX2 1
#endif

namespace voxtri {

namespace {

// Edges are in units of four bins, hence the shifts by 2 in computeBandCorr: the last edge, 100,
// is bin 400, and bins from there up count in no band.
constexpr int16_t bandEdges[kNnBands] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 34, 40, 48, 60, 78, 100};

struct Tables {
    float halfWindow[kNnFrame];
    float dctTable[kNnBands * kNnBands];
    float tanhTable[201];
    Tables()
    {
        for (int i = 0; i < kNnFrame; ++i) {
            const double s = std::sin(1.5707963 * (i + 0.5) / kNnFrame);
            // Only the rising half is stored; forwardTransformPair mirrors it for the second half.
            // The squares of entries i and kNnFrame - 1 - i add up to 1.
            halfWindow[i] = float(std::sin(1.5707963 * s * s));
        }
        for (int i = 0; i < kNnBands; ++i)
            for (int j = 0; j < kNnBands; ++j) {
                double v = std::cos((i + 0.5) * j * 3.1415926 / kNnBands);
                // Together with the sqrt(2 / 22) in dct22 this makes the transform orthonormal.
                // Rows are input bands and columns are coefficients.
                if (j == 0)
                    v *= std::sqrt(0.5);
                dctTable[i * kNnBands + j] = float(v);
            }
        // Steps of 0.04 up to 8. Entry 200 is needed although tanhFrom looks up arguments below 8,
        // because it rounds to the nearest point.
        for (int i = 0; i <= 200; ++i)
            tanhTable[i] = float(std::tanh(0.04 * i));
    }
};
const Tables& tables()
{
    // The language makes this initialisation happen once even when several threads arrive
    // together.
    static const Tables t;
    return t;
}

enum Activation { kTanh = 0, kSigmoid = 1, kRelu = 2 };

// Weights are kept as floats (the same integer values) so that the sums
// vectorise over units.
struct Dense {
    const float* bias;
    const float* weights;
    int inputs, units, activation;
};
struct Gru {
    const float* bias;
    const float* inputWeights;
    const float* recurrentWeights;
    int inputs, units, activation;
};

// The layers hold pointers into values, so that vector must not be resized after the constructor,
// and a copied Model would still point into the original's weights.
struct Model {
    Dense input, voiceOut, gainOut;
    Gru voice, noise, gain;
    bool valid = false;
    std::vector<float> values;
    Model()
    {
        const auto* p = reinterpret_cast<const int8_t*>(estimatorModelData());
        values.resize(estimatorModelSize());
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = float(p[i]);
        size_t at = 0;
        // The cursor keeps counting past the end while the pointer is clamped to it. A blob of the
        // wrong length, short or long, therefore ends with valid false, and neuralEstimatorFrame
        // checks that before it touches a weight.
        auto take = [&](size_t n) {
            const float* q = values.data() + std::min(at, values.size());
            at += n;
            return q;
        };
        // Items in a braced list are evaluated left to right, so bias, input weights and recurrent
        // weights are taken in the order they are stored. Reordering these statements or the
        // struct members would hand layers the wrong weights.
        input = {take(24), take(42 * 24), 42, 24, kTanh};
        voice = {take(72), take(24 * 72), take(24 * 72), 24, 24, kRelu};
        voiceOut = {take(1), take(24), 24, 1, kSigmoid};
        noise = {take(144), take(90 * 144), take(48 * 144), 90, 48, kRelu};
        gain = {take(288), take(114 * 288), take(96 * 288), 114, 96, kRelu};
        gainOut = {take(22), take(96 * 22), 96, 22, kSigmoid};
        valid = at == estimatorModelSize();
    }
};
const Model& model()
{
    static const Model m;
    return m;
}

// Applied to the finished sums in activateAll, not to single weights: a sum of 256 reaches the
// activation as 1.
constexpr float kWeightScale = 1.f / 256.f;

// The table's tanh, written without branches so that loops over units
// vectorise (a gather per lane); the same operations in the same order as
// one value at a time. Out of ±8 it is ±1; NaN passes through.
[[gnu::always_inline]] inline float tanhFrom(const float* table, float x)
{
    const float a = std::fabs(x);
    // Large values and NaN become 0 here, which keeps the table index within 0 to 200; the
    // selections at the end put the proper result back.
    const float inRange = a < 8.f ? a : 0.f;
    const int i = int(std::floor(25.f * inRange + 0.5f));
    const float d = inRange - 0.04f * float(i);
    const float y = table[i];
    // Second-order expansion around the nearest table point, using the fact that the slope of tanh
    // is 1 - y * y. For x = 0.51, i is 13, the point is 0.52 and d is -0.01.
    const float r = y + d * (1.f - y * y) * (1.f - y * d);
    float t = x < 0.f ? -r : r;
    t = x >= 8.f ? 1.f : t;
    t = x <= -8.f ? -1.f : t;
    return x == x ? t : x;
}

[[gnu::always_inline]] inline float sigmoidFrom(const float* table, float x)
{
    return 0.5f + 0.5f * tanhFrom(table, 0.5f * x);
}

#if defined(VOXTRI_GATHER_AVX2)
// tanhFrom on eight lanes, the table read with one gather (which GCC does
// not emit for its default tuning): every lane takes the same operations
// in the same order, so the values are those of tanhFrom.
__attribute__((target("avx2"))) inline __m256 tanhFrom8(const float* table, __m256 x)
{
    const __m256 signBit = _mm256_set1_ps(-0.f);
    const __m256 eight = _mm256_set1_ps(8.f);
    const __m256 one = _mm256_set1_ps(1.f);
    const __m256 a = _mm256_andnot_ps(signBit, x);
    // The comparison is false for NaN, so such lanes are masked to 0 as well and the gather never
    // reads outside the table.
    const __m256 inRange = _mm256_and_ps(_mm256_cmp_ps(a, eight, _CMP_LT_OQ), a);
    const __m256 at = _mm256_floor_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(25.f), inRange), _mm256_set1_ps(0.5f)));
    const __m256i i = _mm256_cvttps_epi32(at);
    const __m256 d = _mm256_sub_ps(inRange, _mm256_mul_ps(_mm256_set1_ps(0.04f), _mm256_cvtepi32_ps(i)));
    const __m256 y = _mm256_i32gather_ps(table, i, 4);
    const __m256 p = _mm256_mul_ps(_mm256_mul_ps(d, _mm256_sub_ps(one, _mm256_mul_ps(y, y))),
                                   _mm256_sub_ps(one, _mm256_mul_ps(y, d)));
    const __m256 r = _mm256_add_ps(y, p);
    __m256 t = _mm256_blendv_ps(r, _mm256_xor_ps(r, signBit), _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_LT_OQ));
    t = _mm256_blendv_ps(t, one, _mm256_cmp_ps(x, eight, _CMP_GE_OQ));
    t = _mm256_blendv_ps(t, _mm256_set1_ps(-1.f), _mm256_cmp_ps(x, _mm256_set1_ps(-8.f), _CMP_LE_OQ));
    // This must be the last selection: lanes where x differs from itself are NaN and take x back.
    return _mm256_blendv_ps(x, t, _mm256_cmp_ps(x, x, _CMP_EQ_OQ));
}

// The tanh and sigmoid loops of activateAll, eight units at a time; the
// units past the last eight are left to the caller. Returns how many it did.
__attribute__((target("avx2"))) int activateGathered(int a, float* out, const float* s, int n)
{
    const float* table = tables().tanhTable;
    const __m256 scale = _mm256_set1_ps(kWeightScale), half = _mm256_set1_ps(0.5f);
    int i = 0;
    // Anything but kTanh is treated as a sigmoid here, so kRelu must not be passed in; activateAll
    // checks for that.
    if (a == kTanh) {
        for (; i + 8 <= n; i += 8)
            _mm256_storeu_ps(out + i, tanhFrom8(table, _mm256_mul_ps(scale, _mm256_loadu_ps(s + i))));
    } else {
        for (; i + 8 <= n; i += 8) {
            const __m256 x = _mm256_mul_ps(half, _mm256_mul_ps(scale, _mm256_loadu_ps(s + i)));
            _mm256_storeu_ps(out + i, _mm256_add_ps(half, _mm256_mul_ps(half, tanhFrom8(table, x))));
        }
    }
    return i;
}

bool haveGather()
{
    // The answer is kept after the first call. activateGathered must not run without this check,
    // as its instructions do not exist on every x86-64 processor.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

// out[i] = activation of scale·s[i], one loop per kind so each vectorises.
[[gnu::always_inline]] inline void activateAll(int a, float* out, const float* s, int n)
{
    const float* table = tables().tanhTable;
#if defined(VOXTRI_GATHER_AVX2)
    if ((a == kTanh || a == kSigmoid) && haveGather()) {
        // For 22 units, 16 are done here and the pointers move on, leaving 6 for the plain loops
        // below. Both paths give the same values, so the split does not show in the results.
        const int done = activateGathered(a, out, s, n);
        out += done;
        s += done;
        n -= done;
    }
#endif
    switch (a) {
    case kTanh:
        for (int i = 0; i < n; ++i)
            out[i] = tanhFrom(table, kWeightScale * s[i]);
        break;
    case kSigmoid:
        for (int i = 0; i < n; ++i)
            out[i] = sigmoidFrom(table, kWeightScale * s[i]);
        break;
    default:
        for (int i = 0; i < n; ++i)
            out[i] = std::max(0.f, kWeightScale * s[i]);
        break;
    }
}


// s[i] += w_j[i]·x_j·g_j for j = 0..count−1 in order, w_j = weights + j·stride
// (g_j = 1 when gates is null). Four inputs per pass over s, each still
// added in input order, so s is read and written a quarter as often.
[[gnu::always_inline]] inline void accumulateInputs(float* __restrict s, int n, const float* weights, size_t stride,
                                                    const float* x, const float* gates, int count)
{
    int j = 0;
    // The nested parentheses fix the order of the additions. Floating-point sums depend on it, so
    // regrouping the terms would change the result in the last bits. The restrict promise on s
    // means it must not overlap the weights, inputs or gates.
    for (; j + 4 <= count; j += 4) {
        const float* w0 = weights + size_t(j) * stride;
        const float* w1 = w0 + stride;
        const float* w2 = w1 + stride;
        const float* w3 = w2 + stride;
        const float x0 = x[j], x1 = x[j + 1], x2 = x[j + 2], x3 = x[j + 3];
        if (gates) {
            const float g0 = gates[j], g1 = gates[j + 1], g2 = gates[j + 2], g3 = gates[j + 3];
            for (int i = 0; i < n; ++i)
                s[i] = (((s[i] + w0[i] * x0 * g0) + w1[i] * x1 * g1) + w2[i] * x2 * g2) + w3[i] * x3 * g3;
        } else {
            for (int i = 0; i < n; ++i)
                s[i] = (((s[i] + w0[i] * x0) + w1[i] * x1) + w2[i] * x2) + w3[i] * x3;
        }
    }
    for (; j < count; ++j) {
        const float* w = weights + size_t(j) * stride;
        const float xj = x[j];
        if (gates) {
            const float g = gates[j];
            for (int i = 0; i < n; ++i)
                s[i] += w[i] * xj * g;
        } else {
            for (int i = 0; i < n; ++i)
                s[i] += w[i] * xj;
        }
    }
}

VOXTRI_WIDE
void computeDense(const Dense& l, float* out, const float* in)
{
    // Room for 96 units, the widest layer in Model; a wider one needs larger buffers here and in
    // computeGru.
    float s[96];
    const int n = l.units;
    for (int i = 0; i < n; ++i)
        s[i] = l.bias[i];
    // Each unit sums its inputs in order; the loop runs across units.
    accumulateInputs(s, n, l.weights, size_t(n), in, nullptr, l.inputs);
    activateAll(l.activation, out, s, n);
}

VOXTRI_WIDE
void computeGru(const Gru& l, float* state, const float* in)
{
    // The sums lie in three runs of n: the update gate z, the reset gate r and the candidate. The
    // weights for one input are laid out the same way, which is why the stride is 3 * n even when
    // just 2 * n sums are wanted.
    float s[3 * 96], r[96], z[96];
    const int n = l.units;
    const int stride = 3 * n;
    // Update and reset gates: all 2n sums at once; the candidate sums take
    // the inputs now and the gated state below.
    for (int i = 0; i < stride; ++i)
        s[i] = l.bias[i];
    accumulateInputs(s, stride, l.inputWeights, size_t(stride), in, nullptr, l.inputs);
    accumulateInputs(s, 2 * n, l.recurrentWeights, size_t(stride), state, nullptr, n);
    activateAll(kSigmoid, z, s, n);
    activateAll(kSigmoid, r, s + n, n);
    float* c = s + 2 * n;
    // The old state is scaled by the reset gate before it enters the candidate, so r must be ready
    // and state must not have been overwritten yet.
    accumulateInputs(c, n, l.recurrentWeights + 2 * n, size_t(stride), state, r, n);
    float h[96];
    activateAll(l.activation, h, c, n);
    // z is the share of the old state that stays: with z = 0.75, a state of 1 and a candidate of
    // 0, the new state is 0.75.
    for (int i = 0; i < n; ++i)
        state[i] = z[i] * state[i] + (1.f - z[i]) * h[i];
}

void dct22(float* out, const float* in)
{
    const Tables& t = tables();
    const float scale = std::sqrt(2.f / 22.f);
    for (int i = 0; i < kNnBands; ++i) {
        float s = 0.f;
        for (int j = 0; j < kNnBands; ++j)
            s += in[j] * t.dctTable[j * kNnBands + i];
        out[i] = s * scale;
    }
}

VOXTRI_WIDE
void computeBandCorr(float* bands, const float* xr, const float* xi, const float* pr, const float* pi)
{
    for (int b = 0; b < kNnBands; ++b)
        bands[b] = 0.f;
    // The band pair's sums stay in registers over the band's bins.
    for (int b = 0; b < kNnBands - 1; ++b) {
        // A bin between two edges is shared linearly by the bands at both. From edge 8 to edge 10
        // there are 8 bins, 32 to 39; bin 34 gives 0.75 of its value to band 8 and 0.25 to band 9.
        const int w = (bandEdges[b + 1] - bandEdges[b]) << 2;
        float lo = bands[b], hi = bands[b + 1];
        for (int j = 0; j < w; ++j) {
            const int k = (bandEdges[b] << 2) + j;
            const float v = xr[k] * pr[k] + xi[k] * pi[k];
            const float f = float(j) / float(w);
            lo += (1.f - f) * v;
            hi += f * v;
        }
        bands[b] = lo;
        bands[b + 1] = hi;
    }
    // The first and last bands collect from one side only, the others from two, so their sums are
    // doubled to match.
    bands[0] *= 2.f;
    bands[kNnBands - 1] *= 2.f;
}

// The spectra of two real windows from one complex transform: a as the
// real part, b as the imaginary part, then A(k) = (Z(k) + Z*(n − k)) / 2
// and B(k) = (Z(k) − Z*(n − k)) / 2i, scaled by 1/960.
VOXTRI_WIDE
void forwardTransformPair(const float* a, const float* b, float* ar, float* ai, float* br, float* bi)
{
    alignas(64) float inR[kNnWindow];
    alignas(64) float inI[kNnWindow];
    alignas(64) float outR[kNnWindow];
    alignas(64) float outI[kNnWindow];
    const Tables& t = tables();
    for (int i = 0; i < kNnFrame; ++i) {
        inR[i] = a[i] * t.halfWindow[i];
        inR[kNnWindow - 1 - i] = a[kNnWindow - 1 - i] * t.halfWindow[i];
        inI[i] = b[i] * t.halfWindow[i];
        inI[kNnWindow - 1 - i] = b[kNnWindow - 1 - i] * t.halfWindow[i];
    }
    complexTransform960Split(inR, inI, outR, outI);
    const float half = 0.5f / 960.f;
    for (int k = 0; k < kNnBins; ++k) {
        // Bin 0 is its own mirror; kNnWindow - 0 would read one past the end of the arrays.
        const int m = k == 0 ? 0 : kNnWindow - k;
        const float zr = outR[k], zi = outI[k], cr = outR[m], ci = outI[m];
        ar[k] = (zr + cr) * half;
        ai[k] = (zi - ci) * half;
        br[k] = (zi + ci) * half;
        bi[k] = (cr - zr) * half;
    }
}

}  // namespace

float estimatorTanh(float x)
{
    return tanhFrom(tables().tanhTable, x);
}

// Here sums are in the layers' units, 256 times the argument of the activation, whereas
// estimatorTanh takes the argument itself.
void estimatorActivate(bool sigmoid, float* out, const float* sums, int n)
{
    activateAll(sigmoid ? kSigmoid : kTanh, out, sums, n);
}

void computeBandEnergy(float* bands, const float* re, const float* im)
{
    // A spectrum correlated with itself gives its energy, with the same band shapes as the pitch
    // correlation it is later divided into.
    computeBandCorr(bands, re, im, re, im);
}

// Returns null when memory runs out. The zeroed bytes are the starting state of the filters,
// history and network, so NeuralEstimatorState has to remain plain data without constructors of
// its own.
NeuralEstimatorState* neuralEstimatorCreate()
{
    auto* st = new (std::nothrow) NeuralEstimatorState;
    if (st)
        std::memset(st, 0, sizeof(*st));
    return st;
}

void neuralEstimatorFree(NeuralEstimatorState* st)
{
    delete st;
}

// Takes kNnFrame samples, writes kNnBands gains and returns the voice probability. Two early exits
// return 0 with all gains at 0: a silent frame and a model that did not load.
VOXTRI_WIDE
float neuralEstimatorFrame(NeuralEstimatorState* st, const float* in, float* gains)
{
    const Model& net = model();
    // 1. High-pass.
    float x[kNnFrame];
    {
        // Runs in double because the feedback coefficients put the poles very close to 1, where
        // rounding errors build up. The taps 1, -2, 1 sum to 0, so a constant offset dies away.
        double m0 = st->highPassMemory[0], m1 = st->highPassMemory[1];
        const double a0 = double(-1.99599f), a1 = double(0.996f);
        for (int i = 0; i < kNnFrame; ++i) {
            const double xi = in[i];
            const double yi = xi + m0;
            m0 = m1 + (-2.0 * xi - a0 * yi);
            m1 = xi - a1 * yi;
            x[i] = float(yi);
        }
        st->highPassMemory[0] = float(m0);
        st->highPassMemory[1] = float(m1);
    }
    // 2. Analysis.
    float frame[kNnWindow];
    // The window is the previous frame followed by this one; the memory is read before it is
    // replaced.
    std::memcpy(frame, st->analysisMemory, sizeof(float) * kNnFrame);
    std::memcpy(frame + kNnFrame, x, sizeof(float) * kNnFrame);
    std::memcpy(st->analysisMemory, x, sizeof(float) * kNnFrame);
    // 4. Pitch (from the time signal), then both spectra in one transform.
    std::memmove(st->pitchBuffer, st->pitchBuffer + kNnFrame, sizeof(float) * (kPitchBufSize - kNnFrame));
    std::memcpy(st->pitchBuffer + kPitchBufSize - kNnFrame, x, sizeof(float) * kNnFrame);
    int period = 0;
    const float pgain = pitchAnalysis(st->pitchBuffer, st->lastPitchPeriod, st->lastPitchGain, &period);
    st->lastPitchPeriod = period;
    st->lastPitchGain = pgain;
    float xr[kNnBins], xi[kNnBins], pr[kNnBins], pi[kNnBins];
    // The second window starts period samples before offset kPitchMaxPeriod, so pr and pi are the
    // spectrum one pitch lag back. A period above kPitchMaxPeriod would point before the buffer.
    forwardTransformPair(frame, st->pitchBuffer + kPitchMaxPeriod - period, xr, xi, pr, pi);
    float Ex[kNnBands];
    computeBandEnergy(Ex, xr, xi);
    float Ep[kNnBands], Exp[kNnBands];
    computeBandEnergy(Ep, pr, pi);
    computeBandCorr(Exp, xr, xi, pr, pi);
    // Normalises to a correlation near 1 for a strongly periodic band; the 0.001 prevents a
    // division by zero in empty bands.
    for (int b = 0; b < kNnBands; ++b)
        Exp[b] = Exp[b] / std::sqrt(0.001f + Ex[b] * Ep[b]);
    // Slots 0 to 21 hold the cepstrum, 22 to 27 and 28 to 33 its first and second differences, 34
    // to 39 the pitch correlation, 40 the period and 41 the variability. The network's weights
    // depend on this order.
    float features[kNnFeatures] = {};
    float tmp[kNnBands];
    dct22(tmp, Exp);
    for (int i = 0; i < 6; ++i)
        features[34 + i] = tmp[i];
    features[34] -= 1.3f;
    features[35] -= 0.9f;
    features[40] = 0.01f * float(period - 300);
    // 6. Log spectrum.
    float L[kNnBands];
    float logMax = -2.f, follow = -2.f, S = 0.f;
    float level[kNnBands], logs[kNnBands];
    for (int b = 0; b < kNnBands; ++b)
        level[b] = 0.01f + Ex[b];
    fastLog10Block(level, logs, kNnBands);
    for (int b = 0; b < kNnBands; ++b) {
        float l = logs[b];
        // Limits how far a band may drop: 7 below the highest so far, or 1.5 below the follower.
        // For logs of 3 and then -6, the second becomes 1.5.
        l = std::max(logMax - 7.f, std::max(follow - 1.5f, l));
        logMax = std::max(logMax, l);
        follow = std::max(follow - 1.5f, l);
        L[b] = l;
        S += Ex[b];
    }
    // 7. Silence.
    if (!(S >= 0.04f)) {
        for (int b = 0; b < kNnBands; ++b)
            gains[b] = 0.f;
        return 0.f;
    }
    // 8. Cepstrum and its deltas.
    dct22(features, L);
    features[0] -= 12.f;
    features[1] -= 4.f;
    // A ring of eight cepstra: with ci = 0 the previous frame is in slot 7 and the one before in
    // slot 6.
    const int ci = st->cepstralIndex;
    float* c0 = st->cepstralMemory[ci];
    const float* c1 = st->cepstralMemory[(ci + 7) % 8];
    const float* c2 = st->cepstralMemory[(ci + 6) % 8];
    // The plain cepstrum has to be stored before the loop below replaces its first six values with
    // sums over three frames.
    std::memcpy(c0, features, sizeof(float) * kNnBands);
    st->cepstralIndex = (ci + 1) % 8;
    for (int i = 0; i < 6; ++i) {
        features[i] = c0[i] + c1[i] + c2[i];
        features[kNnBands + i] = c0[i] - c2[i];
        features[kNnBands + 6 + i] = c0[i] - 2.f * c1[i] + c2[i];
    }
    // 9. Spectral variability.
    float variability = 0.f;
    // Adds up, for every stored cepstrum, the squared distance to its nearest neighbour in the
    // ring. Steady sound gives small distances and changing sound larger ones. The current frame
    // is already included.
    for (int i = 0; i < 8; ++i) {
        float minDist = 1e15f;
        for (int j = 0; j < 8; ++j) {
            if (j == i)
                continue;
            float d = 0.f;
            for (int k = 0; k < kNnBands; ++k) {
                const float t = st->cepstralMemory[i][k] - st->cepstralMemory[j][k];
                d += t * t;
            }
            minDist = std::min(minDist, d);
        }
        variability += minDist;
    }
    features[41] = variability / 8.f - 2.1f;
    // 11. Network.
    if (!net.valid) {
        for (int b = 0; b < kNnBands; ++b)
            gains[b] = 0.f;
        return 0.f;
    }
    float dense[24];
    computeDense(net.input, dense, features);
    // The order matters: the noise and gain layers read the states that the layers before them
    // have just updated. Their inputs join up as 24 + 24 + 42 = 90 and 24 + 48 + 42 = 114 values.
    computeGru(net.voice, st->vadGruState, dense);
    float vad = 0.f;
    computeDense(net.voiceOut, &vad, st->vadGruState);
    float noiseIn[90];
    std::memcpy(noiseIn, dense, sizeof(float) * 24);
    std::memcpy(noiseIn + 24, st->vadGruState, sizeof(float) * 24);
    std::memcpy(noiseIn + 48, features, sizeof(float) * kNnFeatures);
    computeGru(net.noise, st->noiseGruState, noiseIn);
    float gainIn[114];
    std::memcpy(gainIn, st->vadGruState, sizeof(float) * 24);
    std::memcpy(gainIn + 24, st->noiseGruState, sizeof(float) * 48);
    std::memcpy(gainIn + 72, features, sizeof(float) * kNnFeatures);
    computeGru(net.gain, st->denoiseGruState, gainIn);
    float g[kNnBands];
    computeDense(net.gainOut, g, st->denoiseGruState);
    // 12. Gain memory.
    for (int b = 0; b < kNnBands; ++b) {
        // A gain may fall to no less than 0.6 of its last value but may rise freely. After 1, a
        // network output that stays at 0.1 gives 0.6, 0.36, 0.216, 0.13 and then 0.1.
        g[b] = std::max(g[b], 0.6f * st->lastBandGain[b]);
        st->lastBandGain[b] = g[b];
        gains[b] = g[b];
    }
    return vad;
}

}  // namespace voxtri
