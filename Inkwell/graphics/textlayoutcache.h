#pragma once
// Handles and keys of the text-layout cache, and the line-spacing table the
// drawing context gives every text format.

#include <Common/xdata/geometry.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace kmdraw {
class TextLayout;
}

// Owner of cached text layouts; drops the entry of an id that no holder
// outside the cache shares any more.
class CTextLayourMgr {
public:
    virtual ~CTextLayourMgr();
    virtual void ReleaseTextLayout(const uint64_t& id) = 0;
};

// The handle of one cache entry, always held through a shared pointer.
class CTextLayourID {
public:
    CTextLayourID(uint64_t id, CTextLayourMgr* manager) : _id(id), _manager(manager) {}
    virtual ~CTextLayourID();
    uint64_t GetID() const { return _id; }
    // Gives the entry back to its manager (the holder drops its pointer after).
    void Release();

private:
    uint64_t _id;
    CTextLayourMgr* _manager;
};

// Sizes compare at 1/1000 pixel, so drift never makes a new entry.
struct TextFormatKey {
    float size = 20.0f;
    int32_t weight = 400;
    int32_t style = 0;
    int32_t stretch = 5;
    bool operator<(const TextFormatKey& o) const;
};

struct TextLayoutKey {
    std::wstring text;
    float max_width = 0.0f;
    float max_height = 0.0f;
    TextFormatKey format;
    bool operator<(const TextLayoutKey& o) const;
};

struct TextLayoutEntry {
    std::shared_ptr<CTextLayourID> handle;
    std::shared_ptr<kmdraw::TextLayout> layout;
    float variant_scale = std::numeric_limits<float>::quiet_NaN();
    std::shared_ptr<CTextLayourID> variant;
};

// Line spacing of a font size in pixels: a factor from the size table times
// the size. With log set, writes the factor to the console log.
float FontLineSpacing(const float& size, const int& log, const AxisWidthValue* font_size, const float& scale);
float LineHeightForFontSize(float size);
