#pragma once

// I420 to RGB at a chosen size on the CPU: each output pixel samples the
// planes bilinearly at its centre, clamped at the edges, and goes through the
// system's BT.709 limited-range matrix (platform/colour.h). No Qt.

#include <cstdint>
#include <vector>

namespace koscreen {

struct I420View {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int yStride = 0;
    int cStride = 0;
    int width = 0;       // luma samples per row
    int height = 0;      // luma rows
    int cWidth = 0;      // chroma samples per row
    int cHeight = 0;     // chroma rows
};

// Converts into `out`: `outH` rows of `outW` pixels 0xffRRGGBB, rows
// `outStride` pixels apart. Keeps its sampling tables between calls of the
// same sizes. Returns false for an empty source or target.
class I420ToRgb {
public:
    bool convert(const I420View& src, uint32_t* out, int outW, int outH, int outStride);

private:
    struct Tap {
        int i0;
        int i1;
        int w1; // weight of i1 in 1/256, i0's is the rest
    };
    static void makeTaps(std::vector<Tap>& taps, int from, int to);

    std::vector<Tap> m_lx, m_ly, m_cx, m_cy;
    int m_key[6] = {0, 0, 0, 0, 0, 0};
};

} // namespace koscreen
