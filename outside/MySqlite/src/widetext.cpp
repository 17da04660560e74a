#include "widetext.h"

namespace mysqlite {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
}

std::u16string WideToUtf16(const wchar_t* text)
{
    std::u16string out;
    if (!text)
        return out;
    for (const wchar_t* p = text; *p; ++p) {
        auto c = static_cast<char32_t>(*p);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = kReplacement;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::wstring Utf16ToWide(const char16_t* text)
{
    std::wstring out;
    if (!text)
        return out;
    for (const char16_t* p = text; *p; ++p) {
        const char32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            const char32_t low = *++p;
            out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00)));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out.push_back(static_cast<wchar_t>(kReplacement));
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

} // namespace mysqlite
