#pragma once
// The drawing colour last seen for each participant, with a palette colour
// for one not seen yet. The thread's current colour cache while it lives.

#include <cstdint>
#include <map>
#include <vector>

class CColorCache {
public:
    CColorCache();
    CColorCache(const CColorCache&) = delete;
    CColorCache& operator=(const CColorCache&) = delete;
    virtual ~CColorCache();

    // Colours are 0xRRGGBBAA; user 0 is never stored.
    void SetColor(const uint32_t& uid, const uint32_t& color);
    void SetColor(const uint32_t& uid, const char* color);
    uint32_t GetColor(const uint32_t& uid);

private:
    uint32_t PaletteColor() const;

    std::vector<uint32_t> _palette;
    std::map<uint32_t, uint32_t> _colors;
};
