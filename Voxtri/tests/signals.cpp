/*
 * Makes the signals the tests feed in and measures what comes out. Generators work in float at
 * 16-bit sample scale, so echo, noise and speech can be summed before toPcm rounds and clamps them
 * once. runFrames then drives the canceller frame by frame, and can add up the canceller's own
 * input and output energy from shared process state. The measuring functions compare output with
 * input, or with a known component of it. Noise and echo paths take explicit seeds, so a run can
 * be repeated.
 */
#include "signals.h"

#include "Voxtri/voxtri.h"
#include "pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace voxtri::test {

// An empty result means no speech could be made, and callers can skip on it. The shell starts even
// when the program is absent, so that case shows up as too few bytes rather than as a failed
// popen.
std::vector<float> espeakSpeech(const std::string& text, int rate, const std::string& voice)
{
    std::vector<float> out;
    const std::string cmd = "espeak-ng --stdout -v " + voice + " -s 150 \"" + text + "\" 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f)
        return out;
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    pclose(f);
    // RIFF/WAVE: find "fmt " for the rate and "data" for the samples.
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return out;
    int srcRate = 22050;
    // Chunks start after the 12 bytes of RIFF tag, size and WAVE tag.
    size_t pos = 12;
    size_t dataPos = 0, dataLen = 0;
    while (pos + 8 <= bytes.size()) {
        uint32_t len;
        std::memcpy(&len, &bytes[pos + 4], 4);
        if (std::memcmp(&bytes[pos], "fmt ", 4) == 0) {
            uint32_t r;
            // The rate sits 4 bytes into the chunk body, after the format tag and channel count,
            // hence 8 + 4.
            std::memcpy(&r, &bytes[pos + 12], 4);
            srcRate = int(r);
        } else if (std::memcmp(&bytes[pos], "data", 4) == 0) {
            dataPos = pos + 8;
            dataLen = std::min<size_t>(len, bytes.size() - dataPos);
            // A length of 0 or 0xffffffff is taken as unknown, so the samples run to the end of
            // the bytes read.
            if (len == 0xffffffffu || len == 0)
                dataLen = bytes.size() - dataPos;
            break;
        }
        pos += 8 + len;
    }
    if (!dataPos)
        return out;
    std::vector<float> src(dataLen / 2);
    for (size_t i = 0; i < src.size(); ++i) {
        int16_t s;
        std::memcpy(&s, &bytes[dataPos + 2 * i], 2);
        src[i] = float(s);
    }
    // Linear resampling is enough for a test signal.
    const size_t m = size_t(double(src.size()) * rate / srcRate);
    out.resize(m);
    for (size_t i = 0; i < m; ++i) {
        // Position in the source: going from 22050 to 16000 Hz, output 1 falls at 1.378, so it
        // mixes source samples 1 and 2 with weights 0.622 and 0.378.
        const double t = double(i) * srcRate / rate;
        const size_t k = size_t(t);
        const double fr = t - double(k);
        const float a = src[std::min(k, src.size() - 1)];
        const float b = src[std::min(k + 1, src.size() - 1)];
        out[i] = float(a + (b - a) * fr);
    }
    return out;
}

std::vector<float> whiteNoise(size_t n, float rms, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(0.f, rms);
    std::vector<float> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

// The tap count is fixed, so the tail lasts 10 ms at 16 kHz but 3.3 ms at 48 kHz. The delay is in
// samples, and output before it is zero.
std::vector<float> echoPath(const std::vector<float>& x, int delay, float gain, uint32_t seed)
{
    // A short room response: direct tap then a 10 ms decaying tail.
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(0.f, 1.f);
    const int taps = 160;
    std::vector<float> h(taps);
    for (int i = 0; i < taps; ++i)
        h[i] = (i == 0 ? 1.f : 0.3f * d(rng)) * std::exp(-float(i) / 30.f);
    std::vector<float> y(x.size(), 0.f);
    for (size_t n = 0; n < x.size(); ++n) {
        float s = 0.f;
        for (int i = 0; i < taps; ++i) {
            const long k = long(n) - delay - i;
            if (k >= 0)
                s += h[i] * x[size_t(k)];
        }
        y[n] = gain * s;
    }
    return y;
}

std::vector<int16_t> toPcm(const std::vector<float>& x)
{
    std::vector<int16_t> v(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        v[i] = int16_t(std::max(-32768.f, std::min(32767.f, std::round(x[i]))));
    return v;
}

double energy(const int16_t* x, size_t n)
{
    double s = 0.0;
    for (size_t i = 0; i < n; ++i)
        s += double(x[i]) * x[i];
    return s;
}

double energy(const std::vector<int16_t>& x, size_t from, size_t to)
{
    // The end is clamped to the vector, and an empty or reversed range counts as zero energy.
    to = std::min(to, x.size());
    return from < to ? energy(x.data() + from, to - from) : 0.0;
}

double CancellerEnergy::erleDb() const
{
    return 10.0 * std::log10(in / out);
}

std::vector<int16_t> runFrames(void* handle, const std::vector<int16_t>& nearEnd, const std::vector<int16_t>& farEnd,
                               int frameLength, CancellerEnergy* canceller)
{
    // A trailing partial frame is dropped, so the output may be shorter than the input.
    const size_t frames = std::min(nearEnd.size(), farEnd.size()) / size_t(frameLength);
    std::vector<int16_t> out(frames * size_t(frameLength), 0);
    // Bound once but read after each call, so it has to refer to the live objects, not a snapshot.
    const ProcessObjects& p = processObjects();
    for (size_t f = 0; f < frames; ++f) {
        const size_t at = f * size_t(frameLength);
        aecQnToKvInitProc(static_cast<EngineState*>(handle), nearEnd.data() + at, farEnd.data() + at, out.data() + at);
        // With 20 ms frames, fromFrame = 400 leaves the first 8 seconds of convergence out of the
        // sums.
        if (canceller && f >= canceller->fromFrame)
            for (int i = 0; i < 320; ++i) {
                canceller->in += double(p.lastNearWindow[i]) * p.lastNearWindow[i];
                canceller->out += double(p.lastCancellerOut[i]) * p.lastCancellerOut[i];
            }
    }
    return out;
}

// Finds the delay at which clean best matches out, then projects out onto it. For out = 0.5 ×
// clean, xy / yy is 0.5, giving a level of -6 dB, correlation 1 and residual 0.
Survival survival(const std::vector<int16_t>& out, const std::vector<float>& clean, size_t from, size_t to, int maxLag)
{
    auto correlate = [&](int lag, size_t a, size_t b, double& xy, double& yy, double& xx) {
        xy = yy = xx = 0.0;
        for (size_t i = a; i < b; ++i) {
            const double c = clean[i - size_t(lag)];
            xy += double(out[i]) * c;
            yy += c * c;
            xx += double(out[i]) * out[i];
        }
    };
    // The lag is found on a short window (8⅓ times the longest lag: half a
    // second for 60 ms), the figures over the whole stretch.
    const size_t searchTo = std::min(to, from + size_t(maxLag) * 25 / 3);
    int bestLag = 0;
    // Below any possible correlation, so lag 0 is accepted first and ties keep the shorter lag.
    double best = -2.0;
    // Lags beyond from are not tried, since clean[i - lag] would index before the start.
    for (int lag = 0; lag <= maxLag && size_t(lag) <= from; ++lag) {
        double xy, yy, xx;
        correlate(lag, from, searchTo, xy, yy, xx);
        const double r = xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    Survival s;
    double xy, yy, xx;
    correlate(bestLag, from, to, xy, yy, xx);
    s.lag = bestLag;
    s.residualEnergy = xx;
    if (xx <= 0.0 || yy <= 0.0)
        return s;
    s.correlation = xy / std::sqrt(xx * yy);
    // The logarithm needs a positive gain; otherwise levelDb keeps its default and the residual
    // stays the full output energy.
    if (xy > 0.0) {
        s.levelDb = 20.0 * std::log10(xy / yy);
        s.residualEnergy = xx - xy * xy / yy;  // what the projection leaves
    }
    return s;
}

}  // namespace voxtri::test
