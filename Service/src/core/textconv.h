#pragma once

// The service library's text edges: wide text <-> UTF-8 for JSON, HTTP and
// file names. A null, empty or unconvertible input gives an empty result.

#include <platform/cstring.h>

#include <string>

CStringA CStringToUtf8(const wchar_t* text);
CString Utf8ToCString(const char* text);
std::string WStringToUtf8(const std::wstring& text);

// The Windows "ANSI code page" is UTF-8 here, so these are UTF-8 as well.
CStringA CStringToAnsi(const wchar_t* text);
std::wstring AnsiToWString(const std::string& text);
std::string CStringToUtf8ViaAnsi(const wchar_t* text);
