#include "widetext.h"

#include <platform/text.h>

namespace mysqlite {

namespace {

// SQLite keeps text as UTF-8, where a lone surrogate has no form: it
// becomes U+FFFD rather than bytes no reader takes back.
std::wstring withoutLoneSurrogates(std::wstring text)
{
    for (auto& c : text)
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
    return text;
}

} // namespace

std::u16string WideToUtf16(const wchar_t* text)
{
    if (!text)
        return {};
    return platform::WideToUtf16(withoutLoneSurrogates(text));
}

std::wstring Utf16ToWide(const char16_t* text)
{
    if (!text)
        return {};
    // Pairs are joined first, so any surrogate left was a lone one.
    return withoutLoneSurrogates(platform::Utf16ToWide(std::u16string(text)));
}

} // namespace mysqlite
