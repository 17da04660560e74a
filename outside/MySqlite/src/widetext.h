#pragma once

// wchar_t (UTF-32 here) <-> UTF-16, the form SQLite's *16 calls take.
// Code points that UTF-16 cannot carry and unpaired surrogates become
// U+FFFD, so a bad character never truncates a value.

#include <string>

namespace mysqlite {

std::u16string WideToUtf16(const wchar_t* text);
std::wstring Utf16ToWide(const char16_t* text);

} // namespace mysqlite
