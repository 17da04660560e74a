#include "soundmeasure.h"

#include "audiofile.h"

#include <testsupport/childprocess.h>


#include <algorithm>
#include <cmath>
#include <complex>

namespace kortc::test {

namespace {
// In-place iterative radix-2 FFT of a power-of-two length (inverse unscaled).
void Transform(std::vector<std::complex<double>>& data, bool inverse)
{
    const size_t n = data.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2 * M_PI / double(len) * (inverse ? 1 : -1);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = data[i + k], v = data[i + k + len / 2] * w;
                data[i + k] = u + v;
                data[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// dot[k] = Σ_i recording[k + i] · source[i] for every k with k + ns <= nr,
// through the transform (n · log n rather than ns · nr).
std::vector<double> SlidingDots(const int16_t* source, size_t ns, const int16_t* recording, size_t nr)
{
    std::vector<double> dots;
    if (ns == 0 || nr < ns)
        return dots;
    size_t n = 1;
    while (n < nr + ns)
        n <<= 1;
    std::vector<std::complex<double>> a(n), b(n);
    for (size_t i = 0; i < nr; ++i)
        a[i] = double(recording[i]);
    for (size_t i = 0; i < ns; ++i)
        b[i] = double(source[i]);
    Transform(a, false);
    Transform(b, false);
    for (size_t i = 0; i < n; ++i)
        a[i] *= std::conj(b[i]);
    Transform(a, true); // a[lag] = n · Σ recording[lag + i] · source[i]
    dots.resize(nr - ns + 1);
    for (size_t lag = 0; lag < dots.size(); ++lag)
        dots[lag] = a[lag].real() / double(n);
    return dots;
}

// The correlation of `source` with `recording` at `lag`, summed exactly.
double CorrelationAt(const int16_t* source, size_t ns, const int16_t* recording)
{
    double dot = 0, sourceEnergy = 0, energy = 0;
    for (size_t i = 0; i < ns; ++i) {
        const double r = recording[i];
        dot += r * source[i];
        sourceEnergy += double(source[i]) * source[i];
        energy += r * r;
    }
    return energy > 0 && sourceEnergy > 0 ? dot / std::sqrt(sourceEnergy * energy) : 0;
}
} // namespace

Match BestLag(const std::vector<int16_t>& source, const std::vector<int16_t>& recording)
{
    Match best;
    const size_t ns = source.size(), nr = recording.size();
    if (ns == 0 || nr < ns)
        return best;
    const std::vector<double> dots = SlidingDots(source.data(), ns, recording.data(), nr);
    double sourceEnergy = 0;
    for (int16_t v : source)
        sourceEnergy += double(v) * v;
    // The recording's energy under the source, moved along.
    double window = 0;
    for (size_t i = 0; i < ns; ++i)
        window += double(recording[i]) * recording[i];
    for (size_t lag = 0; lag + ns <= nr; ++lag) {
        if (lag > 0) {
            window += double(recording[lag + ns - 1]) * recording[lag + ns - 1];
            window -= double(recording[lag - 1]) * recording[lag - 1];
        }
        if (window <= sourceEnergy * 1e-6)
            continue; // near silence: no correlation figure
        const double c = dots[lag] / std::sqrt(sourceEnergy * window);
        if (c > best.correlation) {
            best.correlation = c;
            best.lag = long(lag);
        }
    }
    if (best.lag >= 0) // once more, exactly, at the lag found
        best.correlation = CorrelationAt(source.data(), ns, recording.data() + best.lag);
    return best;
}

Match BestLagPiecewise(const std::vector<int16_t>& source, const std::vector<int16_t>& recording, size_t piece,
                       size_t slack)
{
    Match whole = BestLag(source, recording);
    if (whole.lag < 0 || piece == 0)
        return whole;
    // Energies of the recording's spans from prefix sums (exact in integers).
    std::vector<int64_t> prefix(recording.size() + 1, 0);
    for (size_t i = 0; i < recording.size(); ++i)
        prefix[i + 1] = prefix[i] + int64_t(recording[i]) * recording[i];
    double weighted = 0, weights = 0;
    // Where the next piece should lie: after the piece before it, as found.
    long expected = whole.lag;
    for (size_t at = 0; at < source.size(); at += piece) {
        const size_t n = std::min(piece, source.size() - at);
        double sourceEnergy = 0;
        for (size_t i = 0; i < n; ++i)
            sourceEnergy += double(source[at + i]) * source[at + i];
        if (sourceEnergy <= 0) {
            expected += long(n);
            continue;
        }
        double best = 0;
        long bestLag = expected;
        // Near the whole's place for it, and near where the piece before
        // it ended.
        for (const long center : {whole.lag + long(at), expected}) {
            const long from = std::max(0L, center - long(slack));
            const long to = std::min(center + long(slack), long(recording.size()) - long(n));
            if (to >= from) {
                const std::vector<double> dots =
                    SlidingDots(source.data() + at, n, recording.data() + from, size_t(to - from) + n);
                for (long lag = from; lag <= to; ++lag) {
                    const double energy = double(prefix[size_t(lag) + n] - prefix[size_t(lag)]);
                    const double c = energy > 0 ? dots[size_t(lag - from)] / std::sqrt(sourceEnergy * energy) : 0;
                    if (c > best) {
                        best = c;
                        bestLag = lag;
                    }
                }
            }
            if (expected == whole.lag + long(at))
                break; // one place: looked at once
        }
        if (best > 0) // the figure at the lag found, summed exactly
            best = CorrelationAt(source.data() + at, n, recording.data() + bestLag);
        weighted += best * sourceEnergy;
        weights += sourceEnergy;
        // A piece that was not heard (lost, or nothing like it) leaves the
        // place where the next one is looked for as it was.
        expected = (best >= 0.5 ? bestLag : expected) + long(n);
    }
    whole.correlation = weights > 0 ? weighted / weights : 0;
    return whole;
}

double Energy(const std::vector<int16_t>& s, size_t begin, size_t end)
{
    double e = 0;
    for (size_t i = begin; i < std::min(end, s.size()); ++i)
        e += double(s[i]) * s[i];
    return e;
}

std::vector<int16_t> Speech(const std::string& text, const std::string& wavPath)
{
    std::vector<int16_t> out;
    km::test::ChildProcess espeak("/usr/bin/espeak-ng", {"-w", wavPath, "-s", "160", text});
    if (!espeak.started() || espeak.wait(20000) != 0)
        return out;
    std::string error;
    DecodeSoundFile(wavPath, 48000, out, &error);
    return out;
}

} // namespace kortc::test
