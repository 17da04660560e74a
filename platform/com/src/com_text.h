#pragma once
// UTF-8 <-> wchar_t for the registry files (private to the COM base).
#include <string>

namespace platform::com::detail {
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);
bool EqualNoCase(const std::wstring& a, const std::wstring& b);
} // namespace platform::com::detail
