#pragma once

// Text conversions and the CRT string helpers the system calls. wchar_t is
// 32 bits here (UTF-32); UTF-16 appears only at edges that fix it.

#include "platform/types.h"

#include <cstdarg>
#include <string>

namespace platform {

// The one text codec of the system: every conversion between UTF-8, UTF-16
// and wide text goes through these. Rules:
// - UTF-8 in: malformed input becomes U+FFFD, never lost silently.
// - UTF-8 out: lone surrogates and values above U+10FFFF become U+FFFD.
// - wide -> UTF-16: surrogate pairs above U+FFFF; a value above U+10FFFF is
//   one U+FFFD unit; a lone surrogate passes through as one unit (a Windows
//   wide string may hold one, and it must come back unchanged).
// - UTF-16 -> wide: pairs join, a lone surrogate passes through.
std::wstring Utf8ToWide(const std::string& utf8);
std::string WideToUtf8(const std::wstring& wide);
std::string WideToUtf8(const wchar_t* wide, size_t length);
std::u16string WideToUtf16(const std::wstring& wide);
std::wstring Utf16ToWide(const std::u16string& utf16);
std::wstring Utf16ToWide(const char16_t* utf16, size_t length);
std::u16string Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const std::u16string& utf16);
// Number of UTF-16 code units WideToUtf16 makes of the text (for limits
// and layouts fixed in UTF-16).
size_t Utf16Length(const std::wstring& wide);
size_t Utf16Length(const wchar_t* wide, size_t length);

// Calls sink(char16_t) for each UTF-16 unit of the text, by the rules of
// WideToUtf16 (for writers that put the units straight into a buffer).
template <class Sink>
void ForEachUtf16Unit(const wchar_t* wide, size_t length, Sink&& sink)
{
    for (size_t i = 0; i < length; ++i) {
        auto c = static_cast<char32_t>(wide[i]);
        if (c > 0x10FFFF)
            c = 0xFFFD;
        if (c >= 0x10000) {
            c -= 0x10000;
            sink(static_cast<char16_t>(0xD800 + (c >> 10)));
            sink(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            sink(static_cast<char16_t>(c));
        }
    }
}

// Unicode case mapping of one character, whatever the process locale is
// (the C.UTF-8 tables; plain ASCII mapping if those are missing).
wchar_t ToLowerChar(wchar_t c);
wchar_t ToUpperChar(wchar_t c);
// The one case-insensitive comparison of the system: character by character
// through ToLowerChar, so "\u00C4rger" and "\u00E4rger" are the same name in
// every locale. CompareNoCase orders as wcscmp does on the lowered texts.
bool EqualNoCase(const std::wstring& a, const std::wstring& b);
int CompareNoCase(const std::wstring& a, const std::wstring& b);
std::wstring ToLowerText(std::wstring text);

// printf formatting with the Windows rules: in a wide format %s/%c take wide
// arguments and %S/%C narrow (UTF-8) ones, in a narrow format the other way
// round; %ls/%lc/%ws are always wide, %hs/%hc always narrow; %ld is 32-bit;
// %I64d/%I64u/%I64x, %I32d, %Id (pointer-sized), %lld, %zu; flags "-+ 0#",
// widths, precisions, '*'; %p prints 16 upper-case hex digits; %% a percent.
// %n and unknown conversions are refused: the result is empty and the last
// error is ERROR_INVALID_PARAMETER. glibc's swprintf is never used.
std::wstring FormatW(const wchar_t* format, ...);
std::wstring VFormatW(const wchar_t* format, va_list args);
std::string FormatA(const char* format, ...);
std::string VFormatA(const char* format, va_list args);
// As VFormatW/VFormatA, but report a refused format: false, out empty.
bool TryVFormatW(std::wstring& out, const wchar_t* format, va_list args);
bool TryVFormatA(std::string& out, const char* format, va_list args);

} // namespace platform

// Code pages: CP_ACP, CP_OEMCP and CP_UTF8 all mean UTF-8 here; other code
// pages fail with ERROR_INVALID_PARAMETER.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

// Windows shape: cbMultiByte/cchWideChar -1 means null-terminated (the
// terminator is converted and counted); a zero output size returns the size
// needed; a short buffer fails with ERROR_INSUFFICIENT_BUFFER. Counts are in
// wchar_t units (UTF-32 here).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte,
                        LPWSTR wideChar, int cchWideChar);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar,
                        LPSTR multiByte, int cbMultiByte, LPCSTR defaultChar, LPBOOL usedDefaultChar);

constexpr size_t _TRUNCATE = static_cast<size_t>(-1);
// Returned by the counted copies when _TRUNCATE cut the text.
constexpr errno_t STRUNCATE = 80;

// Formatting into buffers, all with the Windows rules above. On overflow
// swprintf_s/sprintf_s empty the buffer and return -1; _snwprintf_s and
// _snprintf_s with _TRUNCATE keep what fits and return -1.
int swprintf_s(wchar_t* buffer, size_t sizeInWords, const wchar_t* format, ...);
int _snwprintf_s(wchar_t* buffer, size_t sizeInWords, size_t count, const wchar_t* format, ...);
int _vsnwprintf_s(wchar_t* buffer, size_t sizeInWords, size_t count, const wchar_t* format, va_list args);
int vswprintf_s(wchar_t* buffer, size_t sizeInWords, const wchar_t* format, va_list args);
// wsprintfW writes at most 1024 characters, as on Windows.
int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
int sprintf_s(char* buffer, size_t sizeInBytes, const char* format, ...);
int _snprintf_s(char* buffer, size_t sizeInBytes, size_t count, const char* format, ...);
int vsprintf_s(char* buffer, size_t sizeInBytes, const char* format, va_list args);
int _vsnprintf_s(char* buffer, size_t sizeInBytes, size_t count, const char* format, va_list args);

template <size_t N>
int swprintf_s(wchar_t (&buffer)[N], const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = vswprintf_s(buffer, N, format, args);
    va_end(args);
    return n;
}
template <size_t N>
int sprintf_s(char (&buffer)[N], const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = vsprintf_s(buffer, N, format, args);
    va_end(args);
    return n;
}

// Case-insensitive comparisons: Unicode lower-casing per character for wide
// text (independent of the process locale), ASCII for narrow text.
int _wcsicmp(const wchar_t* a, const wchar_t* b);
int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t count);
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t count);

// Checked copies: 0 on success; EINVAL for null arguments, ERANGE when the
// text does not fit (the destination is then emptied).
errno_t wcscpy_s(wchar_t* dest, size_t sizeInWords, const wchar_t* src);
errno_t wcscat_s(wchar_t* dest, size_t sizeInWords, const wchar_t* src);
errno_t wcsncpy_s(wchar_t* dest, size_t sizeInWords, const wchar_t* src, size_t count);
errno_t strcpy_s(char* dest, size_t sizeInBytes, const char* src);
errno_t strcat_s(char* dest, size_t sizeInBytes, const char* src);
errno_t strncpy_s(char* dest, size_t sizeInBytes, const char* src, size_t count);
template <size_t N> errno_t wcscpy_s(wchar_t (&dest)[N], const wchar_t* src) { return wcscpy_s(dest, N, src); }
template <size_t N> errno_t wcscat_s(wchar_t (&dest)[N], const wchar_t* src) { return wcscat_s(dest, N, src); }
template <size_t N> errno_t strcpy_s(char (&dest)[N], const char* src) { return strcpy_s(dest, N, src); }
template <size_t N> errno_t strcat_s(char (&dest)[N], const char* src) { return strcat_s(dest, N, src); }
// In-place case changes.
errno_t _wcslwr_s(wchar_t* str, size_t sizeInWords);
errno_t _wcsupr_s(wchar_t* str, size_t sizeInWords);

// Number parsing as the CRT: leading blanks, optional sign, decimal digits;
// 0 when nothing parses. _wtoi saturates at the int range.
int _wtoi(const wchar_t* str);
long _wtol(const wchar_t* str);
int64_t _wtoi64(const wchar_t* str);
int64_t _atoi64(const char* str);
double _wtof(const wchar_t* str);
// Number to text in a radix 2..36 (negative only in radix 10).
errno_t _itow_s(int value, wchar_t* buffer, size_t sizeInWords, int radix);
errno_t _i64tow_s(int64_t value, wchar_t* buffer, size_t sizeInWords, int radix);
errno_t _ui64tow_s(uint64_t value, wchar_t* buffer, size_t sizeInWords, int radix);
errno_t _itoa_s(int value, char* buffer, size_t sizeInBytes, int radix);
errno_t _i64toa_s(int64_t value, char* buffer, size_t sizeInBytes, int radix);
template <size_t N> errno_t _itow_s(int value, wchar_t (&buffer)[N], int radix) { return _itow_s(value, buffer, N, radix); }
template <size_t N> errno_t _itoa_s(int value, char (&buffer)[N], int radix) { return _itoa_s(value, buffer, N, radix); }
