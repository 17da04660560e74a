#pragma once

// Figures for the sound tests: where a source sound lies in a recording and
// how alike the two are there (normalised correlation at the best lag,
// found through an FFT cross-correlation), and energies of spans.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kortc::test {

struct Match {
    long lag = -1;          // where the source starts in the recording, in samples
    double correlation = 0; // normalised, at that lag
};

// The lag (0 ≤ lag ≤ recording − source) with the highest normalised
// correlation; both at the same rate.
Match BestLag(const std::vector<int16_t>& source, const std::vector<int16_t>& recording);

// Like BestLag, then piece by piece (`piece` samples) each at its own best
// lag within `slack` samples of the whole's or of where the piece before it
// ended: a receiver that stretched or skipped a frame under load shifts
// what follows, and shifts add up (a device that plays slower than the
// clock), which one lag for the whole would count as a mismatch. The
// correlation is the pieces', weighted by their energy; the lag the whole's.
Match BestLagPiecewise(const std::vector<int16_t>& source, const std::vector<int16_t>& recording, size_t piece,
                       size_t slack);

// Sum of squares over [begin, end) (clipped to the signal).
double Energy(const std::vector<int16_t>& s, size_t begin, size_t end);

// espeak-ng speech of `text` at 48 kHz mono; empty when espeak-ng is missing.
std::vector<int16_t> Speech(const std::string& text, const std::string& wavPath);

} // namespace kortc::test
