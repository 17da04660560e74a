#pragma once
// Real FFT in half-complex order (DC, re/im pairs, Nyquist for even n),
// forward scaled by 1/n, backward unscaled; plus a complex transform used by
// the neural estimator.

#include "aligned.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace voxtri {

using cfloat = std::complex<float>;

// Mixed-radix complex DFT of one length (no scaling, sign −).
class ComplexFft final {
public:
    explicit ComplexFft(int n);
    int size() const { return n_; }
    // out[k] = Σ in[j]·e^(−2πi·jk/n); in and out must differ.
    void forward(const cfloat* in, cfloat* out) const;
    // The same on split arrays (n real parts, n imaginary parts); the inputs
    // are left unchanged, the outputs must not overlap them.
    void forwardSplit(const float* inR, const float* inI, float* outR, float* outI) const;
    // forwardSplit for an input whose values from `live` on are zero (they
    // must be present); the zero products of the first level are skipped
    // where its radix allows, with the same result.
    void forwardSplitZeroTail(const float* inR, const float* inI, float* outR, float* outI, int live) const;

private:
    // One level of the decomposition: radix p over sub-transforms of length m.
    struct Level {
        int p = 0;
        int m = 0;
        int stride = 0;
        LineAlignedFloats twRe, twIm;       // [q·m + k] = e^(−2πi·q·k·stride/n)
        std::vector<float> rootRe, rootIm;  // e^(−2πi·t/p), t < p
        mutable std::vector<float> scratchRe, scratchIm;  // p values, general radix
    };
    // Butterflies of one node whose p sub-transforms lie in consecutive
    // blocks of m values (in place).
    void butterflyBlock(const Level& L, float* xr, float* xi) const;
    // Butterflies of every node of a level at once. Input: value idx of child
    // c at in[idx·(G·p) + c]; output: value idx of node n at out[idx·G + n].
    void nodeLevel(const Level& L, const float* inR, const float* inI, float* outR, float* outI) const;
    // The leaf level (one value per child) when inputs from `live` on are
    // zero: each sum stops at its last non-zero term.
    void leafLevelZeroTail(const Level& L, const float* inR, const float* inI, float* outR, float* outI,
                           int live) const;
    int n_;
    mutable LineAlignedFloats splitIn_, splitOut_;  // re then im, n each
    mutable LineAlignedFloats work_[2];              // node-parallel levels, re then im
    int split_ = 0;                                    // first level run node-parallel
    std::vector<int> splitOffset_;                     // block of each node of that level
    std::vector<std::vector<int>> blockOffsets_;       // per upper level: block of each node
    std::vector<int> radices_;
    std::vector<cfloat> twiddles_;  // e^(−2πi·j/n), j < n
    std::vector<Level> levels_;
};

// One transform length. The spectrum layout and scaling are those of the
// classic real FFT (half-complex order, forward scaled by 1/n); the work is a
// half-length complex FFT and a post-processing step, which is faster here
// than the classic radix passes, so no factor list or twiddle area is kept.
struct RfftTable {
    int32_t n = 0;
    // Working transform: half-length complex FFT (even n) or full length (odd n).
    ComplexFft* core = nullptr;
    std::vector<cfloat> post;    // e^(−2πi·k/n), k <= n/2
    LineAlignedFloats postRe, postIm;  // the same, split
    std::vector<cfloat> bufA, bufB;
    LineAlignedFloats splitA, splitB;  // re then im of the core's input and output
};

RfftTable* rfftTableCreate(int n);
void rfftTableFree(RfftTable* table);
void rfftForward(RfftTable* table, const float* in, float* out);
void rfftBackward(RfftTable* table, const float* in, float* out);
// rfftForward of an input whose upper half (from n/2 on) is zero, as after a
// constraint to n/2 taps; the same output, with the zero half's work skipped.
void rfftForwardZeroUpperHalf(RfftTable* table, const float* in, float* out);

// 960-point complex transform scaled by 1/960 (process-wide, built once).
void complexTransform960(const cfloat* in, cfloat* out);
// The same transform unscaled, on split arrays (960 real parts, 960
// imaginary parts); the outputs must not overlap the inputs.
void complexTransform960Split(const float* inR, const float* inI, float* outR, float* outI);

}  // namespace voxtri
