/*
 * Builds an I420 frame with one constant value per plane and an engine record pointing into its
 * bytes, which tests may alter before use.
 */
#pragma once

#include <KOScreenMod2/koscreentypes.h>

#include <cstdint>
#include <vector>

// A solid I420 picture in the engine's record layout.
struct SolidFrame {
    std::vector<uint8_t> bytes;
    KoCloudRTCVideoFrameQT rec{};

    SolidFrame(uint32_t w, uint32_t h, uint8_t y, uint8_t u, uint8_t v)
    {
        const size_t ySize = size_t(w) * h;
        // Odd sides round up: 181 rows have 91 chroma rows.
        const size_t cSize = size_t((w + 1) / 2) * ((h + 1) / 2);
        bytes.assign(ySize + 2 * cSize, y);
        std::fill(bytes.begin() + ySize, bytes.begin() + ySize + cSize, u);
        std::fill(bytes.begin() + ySize + cSize, bytes.end(), v);
        rec.data = bytes.data();
        rec.length = uint32_t(bytes.size());
        rec.width = w;
        rec.height = h;
    }
};
