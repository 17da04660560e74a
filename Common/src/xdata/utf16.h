#pragma once
// wchar_t (32-bit here) <-> UTF-16 code units at the edges that fix UTF-16:
// the stream layout and the name hash. Lone surrogates pass through as single
// units both ways, so any text round-trips unchanged.

#include <cstddef>
#include <cstdint>
#include <string>

namespace xdata_detail {

inline size_t Utf16Units(const wchar_t* text, size_t length)
{
    size_t units = 0;
    for (size_t i = 0; i < length; ++i)
        units += static_cast<uint32_t>(text[i]) > 0xFFFF ? 2 : 1;
    return units;
}

template <class Sink>
inline void ForEachUtf16Unit(const wchar_t* text, size_t length, Sink sink)
{
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        if (c > 0x10FFFF)
            c = 0xFFFD;
        if (c > 0xFFFF) {
            c -= 0x10000;
            sink(static_cast<uint16_t>(0xD800 + (c >> 10)));
            sink(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            sink(static_cast<uint16_t>(c));
        }
    }
}

// Decodes count little-endian units at bytes into out (appending).
inline void AppendFromUtf16Le(const unsigned char* bytes, size_t count, std::wstring& out)
{
    out.reserve(out.size() + count);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t u = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            const uint16_t lo = static_cast<uint16_t>(bytes[2 * i + 2] | (bytes[2 * i + 3] << 8));
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        out += static_cast<wchar_t>(u);
    }
}

} // namespace xdata_detail
