#pragma once

#include <cstdarg>
#include <string>

// Printf-style formatting with the Windows rules the whole stack's formats are
// written for: in a wide format "%s" takes a wide string and "%S" a narrow
// (UTF-8) one, "%hs"/"%ls" are explicit, "%I64d"/"%I64u"/"%I64x" take 64-bit
// integers, "%p" prints all pointer digits in upper case. Never hand such a
// format to the C library's wide printf.
namespace Util::Format {

std::wstring VFormatW(const wchar_t* format, va_list args);
std::wstring FormatW(const wchar_t* format, ...);

// UTF-8 <-> wide (UTF-32 here); invalid bytes become U+FFFD.
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
// Wide to UTF-16 code units (surrogate pairs above the BMP).
std::u16string WideToUtf16(const std::wstring& text);

} // namespace Util::Format
