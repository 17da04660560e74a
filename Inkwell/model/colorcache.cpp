/*
 * Maps participant ids to colours: the first GetColor for an id with no entry draws one from the
 * palette and stores it, and a later SetColor replaces it.
 */
#include "model/colorcache.h"

#include "sketchpad/threadcontext.h"

#include <Common/log.h>
#include <Common/xdata/geometry.h>

#include <cstdlib>
#include <ctime>

CColorCache::CColorCache()
    : _palette{0xFF0098FFu, 0x00E9F1FFu, 0xFFE600FFu, 0x0BFF00FFu, 0x8547FFFFu, 0x585858FFu}
{
    SetCurColorCache(this);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

CColorCache::~CColorCache()
{
    // A cache built later may have taken the slot, so only its present holder empties it.
    if (GetCurColorCache() == this)
        SetCurColorCache(nullptr);
}

uint32_t CColorCache::PaletteColor() const
{
    // A rand() of 13 over six entries gives index 1, 0x00E9F1FF.
    return _palette[static_cast<size_t>(std::abs(std::rand())) % _palette.size()];
}

void CColorCache::SetColor(const uint32_t& uid, const uint32_t& color)
{
    if (uid == 0)
        return;
    Util::Log::Info(L"CColorCache", L"SetColor, id: %u, color: 0x%x", uid, color);
    _colors[uid] = color;
}

void CColorCache::SetColor(const uint32_t& uid, const char* color)
{
    uint32_t parsed = 0;
    if (!color || !SafeColorByString(color, parsed))
        return;
    if (uid == 0)
        return;
    Util::Log::Info(L"CColorCache", L"SetColor, id: %u, color: %S->0x%x", uid, color, parsed);
    _colors[uid] = parsed;
}

uint32_t CColorCache::GetColor(const uint32_t& uid)
{
    // Id 0 gets a fresh draw on each call, so its colour can vary.
    if (uid == 0)
        return PaletteColor();
    const auto it = _colors.find(uid);
    if (it != _colors.end())
        return it->second;
    const uint32_t color = PaletteColor();
    _colors.emplace(uid, color);
    return color;
}
