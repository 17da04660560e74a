/*
 * Converts text between UTF-8, UTF-16 and wide strings with one code point per wchar_t, and builds
 * caseless comparison and the Win32 conversion calls on top. All UTF-8 passes through decodeAll
 * and encodeAll, which put U+FFFD for invalid input and report it in a flag. The platform
 * functions drop that flag; MultiByteToWideChar and WideCharToMultiByte fail on it when the caller
 * asks for strictness. UTF-8 and UTF-16 meet only through the wide form.
 */
#include "platform/text.h"
#include "platform/logcut.h"

#include "platform/errors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwctype>

#include <locale.h>

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i]; advances i. Overlong forms, surrogates
// and values above U+10FFFF decode to U+FFFD (one byte consumed).
char32_t decodeUtf8(const unsigned char* s, size_t n, size_t& i, bool& bad)
{
    // The caller guarantees i < n. Each path below advances i by at least one, which is what ends
    // the loop in decodeAll.
    const unsigned char c = s[i];
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra = 0;
    char32_t cp = 0;
    // Smallest code point that needs this length. C0 80 decodes to 0, below 0x80, and is refused
    // as overlong.
    char32_t min = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        // A continuation byte without a lead, or a byte from F8 up.
        ++i;
        bad = true;
        return kReplacement;
    }
    // The byte that breaks the sequence is not consumed, so it is decoded afresh as a possible
    // lead. E4 BC followed by 'A' gives one U+FFFD, then 'A'.
    for (int k = 1; k <= extra; ++k) {
        if (i + static_cast<size_t>(k) >= n || (s[i + static_cast<size_t>(k)] & 0xC0) != 0x80) {
            // A cut sequence counts once (its lead and the continuations seen).
            i += static_cast<size_t>(k);
            bad = true;
            return kReplacement;
        }
        // E4 BC 9A grows from 0x4 to 0x13C to 0x4F1A.
        cp = (cp << 6) | (s[i + static_cast<size_t>(k)] & 0x3F);
    }
    // Only the lead is skipped, so each continuation byte left over yields its own replacement: ED
    // A0 80 (U+D800) becomes three U+FFFD.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        bad = true;
        return kReplacement;
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp)
{
    // Replacing here keeps the output valid UTF-8 whatever is passed in. U+20AC, for one, comes
    // out as E2 82 AC.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::wstring decodeAll(const char* s, size_t n, bool& bad)
{
    std::wstring out;
    // An upper bound, since every character consumes at least one byte.
    out.reserve(n);
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    size_t i = 0;
    while (i < n)
        out += static_cast<wchar_t>(decodeUtf8(u, n, i, bad));
    return out;
}

std::string encodeAll(const wchar_t* s, size_t n, bool& bad)
{
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // A negative wchar_t becomes a value above U+10FFFF and is replaced like one.
        const auto cp = static_cast<char32_t>(s[i]);
        // appendUtf8 replaces silently, so the same test is made here to tell the caller. The flag
        // is only ever set, never cleared.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            bad = true;
        appendUtf8(out, cp);
    }
    return out;
}

} // namespace

std::wstring Utf8ToWide(const std::string& utf8)
{
    bool bad = false;
    return decodeAll(utf8.data(), utf8.size(), bad);
}

std::string WideToUtf8(const std::wstring& wide) { return WideToUtf8(wide.data(), wide.size()); }

std::string WideToUtf8(const wchar_t* wide, size_t length)
{
    bool bad = false;
    return encodeAll(wide, length, bad);
}

std::u16string WideToUtf16(const std::wstring& wide)
{
    std::u16string out;
    out.reserve(wide.size());
    ForEachUtf16Unit(wide.data(), wide.size(), [&](char16_t u) { out += u; });
    return out;
}

std::wstring Utf16ToWide(const std::u16string& utf16) { return Utf16ToWide(utf16.data(), utf16.size()); }

std::wstring Utf16ToWide(const char16_t* utf16, size_t length)
{
    std::wstring out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const char16_t c = utf16[i];
        // Tests i + 1 before reading the second half, so a high surrogate at the very end is taken
        // as unpaired. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            out += static_cast<wchar_t>(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else {
            // An unpaired surrogate is kept as it is; it turns into U+FFFD only if the result is
            // later encoded as UTF-8.
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(const std::string& utf8) { return WideToUtf16(Utf8ToWide(utf8)); }
std::string Utf16ToUtf8(const std::u16string& utf16) { return WideToUtf8(Utf16ToWide(utf16)); }

namespace {
locale_t caseLocale()
{
    // Created once on first use and kept for the life of the process, so case mapping does not
    // depend on setlocale. If the locale cannot be made this stays null, and characters beyond
    // ASCII keep their case.
    static const locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l;
}
} // namespace

wchar_t ToLowerChar(wchar_t c)
{
    if (c < 0x80)
        return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    const locale_t l = caseLocale();
    return l ? static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), l)) : c;
}

wchar_t ToUpperChar(wchar_t c)
{
    if (c < 0x80)
        return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    const locale_t l = caseLocale();
    return l ? static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), l)) : c;
}

size_t Utf16Length(const std::wstring& wide) { return Utf16Length(wide.data(), wide.size()); }

size_t Utf16Length(const wchar_t* wide, size_t length)
{
    size_t n = 0;
    // Counts with the same walk that WideToUtf16 copies with, so the two agree on the length.
    ForEachUtf16Unit(wide, length, [&](char16_t) { ++n; });
    return n;
}

int CompareNoCase(const std::wstring& a, const std::wstring& b)
{
    // Orders by lowercased code point, not by the rules of a language. If the common part is equal
    // the shorter text comes first: "Ab" against "aBc" gives -1.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<uint32_t>(ToLowerChar(a[i]));
        const auto y = static_cast<uint32_t>(ToLowerChar(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    // Lowercasing maps one character to one, so different lengths can never be equal.
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::wstring CutForLog(const std::wstring& text, size_t keep)
{
    if (text.size() <= keep)
        return text;
    // The number is the full length, not the part removed: "abcdefgh" with keep 4 becomes
    // "abcd...(cut, 8 chars)". The result is therefore longer than keep.
    return text.substr(0, keep) + L"...(cut, " + std::to_wstring(text.size()) + L" chars)";
}

std::wstring ToLowerText(std::wstring text)
{
    for (auto& c : text)
        c = ToLowerChar(c);
    return text;
}

} // namespace platform

namespace {
// The system code pages all mean UTF-8 here; any other page makes the conversion calls fail.
bool utf8CodePage(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_UTF8; }
} // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte, LPWSTR wideChar,
                        int cchWideChar)
{
    if (!utf8CodePage(codePage) || !multiByte || cbMultiByte == 0 || cchWideChar < 0 ||
        (cchWideChar > 0 && !wideChar)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A negative length takes the text up to its NUL and converts the NUL too, so "ab" with -1
    // returns 3. With an explicit length no terminator is added.
    const size_t n = cbMultiByte < 0 ? std::strlen(multiByte) + 1 : static_cast<size_t>(cbMultiByte);
    bool bad = false;
    // The whole text is converted before the room is checked, so a failing call leaves the
    // caller's buffer untouched.
    const std::wstring out = platform::decodeAll(multiByte, n, bad);
    if (bad && (flags & MB_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // A zero size only asks for the length needed, in wide characters.
    if (cchWideChar == 0)
        return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(wideChar, out.data(), out.size() * sizeof(wchar_t));
    return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar, LPSTR multiByte,
                        int cbMultiByte, LPCSTR /*defaultChar*/, LPBOOL usedDefaultChar)
{
    if (!utf8CodePage(codePage) || !wideChar || cchWideChar == 0 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !multiByte)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // As for CP_UTF8 on Windows, no default character is ever used.
    if (usedDefaultChar)
        *usedDefaultChar = FALSE;
    // As in MultiByteToWideChar, a negative length includes the terminating NUL in the result and
    // in the count.
    const size_t n = cchWideChar < 0 ? std::wcslen(wideChar) + 1 : static_cast<size_t>(cchWideChar);
    bool bad = false;
    const std::string out = platform::encodeAll(wideChar, n, bad);
    if (bad && (flags & WC_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // The size query counts bytes, which can be up to four for each wide character.
    if (cbMultiByte == 0)
        return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(multiByte, out.data(), out.size());
    return static_cast<int>(out.size());
}
