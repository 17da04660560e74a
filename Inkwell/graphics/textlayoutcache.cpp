/*
 * Orders text format and layout keys and estimates line height from font size. Both orderings
 * reduce sizes to whole thousandths first, and a layout key falls back on its format's ordering
 * last.
 */
#include "graphics/textlayoutcache.h"

#include <Common/sysinfo.h>

#include <tuple>

namespace {
// Truncation makes nearly equal sizes one key: 12.3456 and 12.3459 both become 12345.
int64_t Thousandths(float v)
{
    return static_cast<int64_t>(v * 1000.0f);
}
} // namespace

CTextLayourMgr::~CTextLayourMgr() = default;

CTextLayourID::~CTextLayourID() = default;

void CTextLayourID::Release()
{
    if (_manager)
        _manager->ReleaseTextLayout(_id);
}

bool TextFormatKey::operator<(const TextFormatKey& o) const
{
    return std::make_tuple(Thousandths(size), weight, style, stretch) <
           std::make_tuple(Thousandths(o.size), o.weight, o.style, o.stretch);
}

bool TextLayoutKey::operator<(const TextLayoutKey& o) const
{
    if (text != o.text)
        return text < o.text;
    if (Thousandths(max_width) != Thousandths(o.max_width))
        return Thousandths(max_width) < Thousandths(o.max_width);
    if (Thousandths(max_height) != Thousandths(o.max_height))
        return Thousandths(max_height) < Thousandths(o.max_height);
    return format < o.format;
}

float FontLineSpacing(const float& size, const int& log, const AxisWidthValue* font_size, const float& scale)
{
    static const struct {
        float at;
        float factor;
    } kTable[] = {{71, 1.14f}, {70, 1.17f}, {65, 1.14f}, {55, 1.15f}, {50, 1.16f}, {40, 1.15f}, {35, 1.16f},
                  {30, 1.17f}, {25, 1.15f}, {20, 1.17f}, {15, 1.2f},  {10, 1.24f}, {5, 1.16f}};
    float factor = 1.06f;
    // The first row not above size wins, so rows must stay in descending order. Size 52 takes the
    // row for 50 and gives 52 * 1.16 = 60.32; sizes below 5 keep 1.06.
    for (const auto& row : kTable) {
        if (size >= row.at) {
            factor = row.factor;
            break;
        }
    }
    // Logging leaves the result alone; scale and font_size serve only this output, and a zero
    // scale skips the division.
    if (log) {
        Util::Tools::OutputConsoleString(L"font_size scale: %.3f, native_font_num: %.3f, %.3f\n",
                                         scale != 0 ? size / scale : size, font_size ? font_size->value : 0.0f,
                                         factor);
    }
    return factor * size;
}

float LineHeightForFontSize(float size)
{
    return FontLineSpacing(size, 0, nullptr, 1.0f);
}
