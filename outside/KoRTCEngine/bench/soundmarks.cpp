/*
 * Makes short chirps, mixes them into a sound and finds them again in a recording, so that each
 * one found gives a delay. MarkPlaces picks the spots and AddMarks mixes chirp i in at spot i.
 * MouthToEar later regenerates the same chirp from the same i, so the list of places must keep its
 * order between the two. Frame stamps tie sample numbers to wall-clock microseconds on both sides,
 * and the search runs only in the span they allow. Nothing is shared between calls; the rate given
 * must be the same throughout.
 */
#include "soundmarks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace kortc::bench {

std::vector<int16_t> SoundMark(size_t index, int peak, int rate)
{
    const bool falling = index % 2 == 1;
    const double f0 = falling ? 3200 : 700, f1 = falling ? 700 : 3200;
    const double length = double(kMarkSamples) / 48000.0; // the same 40 ms at any rate
    const size_t n = size_t(length * rate);
    std::vector<int16_t> mark(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        // The phase is the integral of a frequency going linearly from f0 to f1 over the length,
        // hence the 2 in the divisor; without it the sweep would end at 2 * f1 - f0.
        const double phase = 2 * M_PI * (f0 * t + (f1 - f0) * t * t / (2 * length));
        const double window = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n - 1));
        mark[i] = int16_t(std::lround(peak * window * std::sin(phase)));
    }
    return mark;
}

namespace {

int PeakOf(const std::vector<int16_t>& s)
{
    int peak = 0;
    for (int16_t v : s)
        peak = std::max(peak, std::abs(int(v)));
    return peak;
}

} // namespace

std::vector<long> MarkPlaces(const std::vector<int16_t>& sound, long from, int rate)
{
    std::vector<long> places;
    // At 48000 these are 1920, 960 and 480 samples. A rate under 100 would make the step 0 and the
    // search below endless.
    const long mark = long(kMarkSamples * size_t(rate) / 48000), margin = rate / 50, step = rate / 100;
    // Sums of squares, so any span's energy is a difference.
    std::vector<double> sums(sound.size() + 1, 0.0);
    for (size_t i = 0; i < sound.size(); ++i)
        sums[i + 1] = sums[i] + double(sound[i]) * double(sound[i]);
    // Spans reaching past either end are measured over the part that exists, so a spot at the very
    // start has no margin before it.
    auto rms = [&](long begin, long end) {
        begin = std::clamp(begin, 0L, long(sound.size()));
        end = std::clamp(end, begin, long(sound.size()));
        return end > begin ? std::sqrt((sums[size_t(end)] - sums[size_t(begin)]) / double(end - begin)) : 0.0;
    };
    // Relative to the loudest sample: a peak of 20000 makes 400 quiet. In an all-zero sound the
    // limit is 0 and the first spot already meets it.
    const double quiet = 0.02 * PeakOf(sound);
    long lo = std::max(0L, from), hi = lo + rate * 8 / 10;
    while (lo + mark <= long(sound.size())) {
        long best = lo;
        double bestRms = -1;
        for (long p = lo; p <= hi && p + mark <= long(sound.size()); p += step) {
            const double r = rms(p - margin, p + mark + margin);
            if (bestRms < 0 || r < bestRms) {
                best = p;
                bestRms = r;
            }
            if (r <= quiet)
                break;
        }
        places.push_back(best);
        // Counted from the spot chosen, not from the window's end, so the spacing holds and every
        // round moves on.
        lo = best + rate * 8 / 10;
        hi = best + rate * 16 / 10;
    }
    return places;
}

void AddMarks(std::vector<int16_t>& sound, const std::vector<long>& places, int rate)
{
    // Taken before any mark is mixed in, so all marks get the same peak.
    const int peak = std::max(1000, PeakOf(sound) / 10);
    for (size_t i = 0; i < places.size(); ++i) {
        const std::vector<int16_t> mark = SoundMark(i, peak, rate);
        for (size_t k = 0; k < mark.size() && places[i] >= 0 && size_t(places[i]) + k < sound.size(); ++k) {
            int16_t& v = sound[size_t(places[i]) + k];
            // Added as int, since two 16-bit samples can overflow int16_t.
            v = int16_t(std::clamp(int(v) + int(mark[k]), -32768, 32767));
        }
    }
}

Found FindMark(const std::vector<int16_t>& recording, size_t index, long from, long to, double least, int rate)
{
    Found found;
    const std::vector<int16_t> markSamples = SoundMark(index, 10000, rate);
    const long n = long(markSamples.size());
    from = std::max(0L, from);
    // The last start must leave room for a whole mark. A recording shorter than one gives an empty
    // range and the default result.
    to = std::min(to, long(recording.size()) - n + 1);
    if (from >= to)
        return found;
    std::vector<float> mark(markSamples.begin(), markSamples.end());
    double markEnergy = 0;
    for (float m : mark)
        markEnergy += double(m) * m;
    std::vector<float> x(recording.begin() + from, recording.begin() + to + n - 1);
    // The window's energy, carried along; a quiet window (under 10 rms)
    // holds no mark however its shape matches.
    double energy = 0;
    for (long i = 0; i < n; ++i)
        energy += double(x[size_t(i)]) * x[size_t(i)];
    const double floor = double(n) * 100.0;
    for (long k = 0; k < to - from; ++k) {
        if (k > 0) {
            const double gone = x[size_t(k - 1)], came = x[size_t(k + n - 1)];
            energy = std::max(0.0, energy - gone * gone + came * came);
        }
        // Skipped only after the energy was updated, or the running sum would be wrong for later
        // windows.
        if (energy < floor)
            continue;
        float dot = 0;
        const float* w = x.data() + k;
        for (long i = 0; i < n; ++i)
            dot += mark[size_t(i)] * w[i];
        const double score = double(dot) / std::sqrt(markEnergy * energy);
        // Starting from 0, an inverted match never wins, and equal scores keep the earliest place.
        if (score > found.score) {
            found.score = score;
            found.at = from + k;
        }
    }
    // The score stays, so a caller can see how near the best match came.
    if (found.score < least)
        found.at = -1;
    return found;
}

std::vector<FrameStamp> ReadFrameStamps(const std::string& path)
{
    std::vector<FrameStamp> stamps;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        FrameStamp s;
        long long us = 0;
        // A line cut short (the device still writing) is left out.
        if (std::sscanf(line.c_str(), "%lld %lld %lld", &s.first, &s.count, &us) == 3 && s.count > 0 && us > 0) {
            s.unixUs = us;
            stamps.push_back(s);
        }
    }
    return stamps;
}

namespace {

const FrameStamp* Holding(const std::vector<FrameStamp>& frames, long long at)
{
    for (const FrameStamp& f : frames)
        if (at >= f.first && at < f.first + f.count)
            return &f;
    return nullptr;
}

} // namespace

double CapturedUs(const std::vector<FrameStamp>& read, long long at, int rate)
{
    const FrameStamp* f = Holding(read, at);
    // For a 480-sample frame at 48000 read at T, its first sample counts as captured 10 ms before
    // T.
    return f ? double(f->unixUs) - double(f->first + f->count - at) * 1e6 / rate : -1;
}

double PlayedUs(const std::vector<FrameStamp>& written, long long at, int rate)
{
    const FrameStamp* f = Holding(written, at);
    return f ? double(f->unixUs) + double(at - f->first) * 1e6 / rate : -1;
}

long long PlayedSampleAt(const std::vector<FrameStamp>& written, double unixUs, int rate)
{
    for (const FrameStamp& f : written) {
        const double end = double(f.unixUs) + double(f.count) * 1e6 / rate;
        // Relies on frames in time order. A time in a gap before a frame is clamped to that
        // frame's first sample; 5 ms into a 480-sample frame at 48000 gives first + 240.
        if (end > unixUs)
            return f.first + std::clamp((long long)((unixUs - double(f.unixUs)) * rate / 1e6), 0LL, f.count - 1);
    }
    return written.empty() ? 0 : written.back().first + written.back().count;
}

Delays MouthToEar(const std::vector<long>& places, const std::vector<FrameStamp>& read,
                  const std::vector<int16_t>& heard, const std::vector<FrameStamp>& written, int rate)
{
    Delays d;
    for (size_t i = 0; i < places.size(); ++i) {
        const double captured = CapturedUs(read, places[i], rate);
        if (captured < 0)
            continue; // never read: the microphone had not started, or had stopped
        const long from = long(PlayedSampleAt(written, captured, rate));
        const long to = long(PlayedSampleAt(written, captured + 1.5e6, rate));
        if (to + long(kMarkSamples) > long(heard.size()))
            continue; // the speaker stopped before the span ended
        const Found f = FindMark(heard, i, from, to, 0.5, rate);
        const double played = f.at >= 0 ? PlayedUs(written, f.at, rate) : -1;
        if (played >= 0)
            d.ms.push_back((played - captured) / 1000.0);
        // Tested after the push, so the first found mark counts itself and later misses count too:
        // miss, found, miss, found gives sought 3 with 2 delays.
        if (!d.ms.empty())
            ++d.sought;
    }
    return d;
}

} // namespace kortc::bench
