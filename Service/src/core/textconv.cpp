/*
 * Converts between wide text and UTF-8. Both wide-to-UTF-8 paths go through Encode, which turns
 * null, empty or unencodable text into an empty string before the platform library sees it. The
 * ANSI functions use the same encoding, so they add no loss of their own.
 */
#include "textconv.h"

#include <platform/text.h>

#include <cwchar>

namespace {

// Wide text holding a value outside Unicode (a lone surrogate or a number
// above U+10FFFF) cannot be encoded: the whole conversion fails.
bool IsEncodable(const wchar_t* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<uint32_t>(text[i]);
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            return false;
    }
    return true;
}

std::string Encode(const wchar_t* text)
{
    if (!text || !*text)
        return {};
    const size_t length = std::wcslen(text);
    if (!IsEncodable(text, length))
        return {};
    return platform::WideToUtf8(std::wstring(text, length));
}

} // namespace

CStringA CStringToUtf8(const wchar_t* text)
{
    return CStringA(Encode(text).c_str());
}

CString Utf8ToCString(const char* text)
{
    if (!text || !*text)
        return CString();
    return CString(platform::Utf8ToWide(text).c_str());
}

std::string WStringToUtf8(const std::wstring& text)
{
    // c_str() is read up to its first null character, so anything after an embedded one is
    // dropped: "ab", null, "cd" gives "ab".
    return Encode(text.c_str());
}

CStringA CStringToAnsi(const wchar_t* text)
{
    return CStringToUtf8(text);
}

std::wstring AnsiToWString(const std::string& text)
{
    if (text.empty())
        return {};
    return platform::Utf8ToWide(text);
}

std::string CStringToUtf8ViaAnsi(const wchar_t* text)
{
    const CStringA ansi = CStringToAnsi(text);
    if (ansi.IsEmpty())
        return {};
    return WStringToUtf8(AnsiToWString(ansi.GetString()));
}
