#pragma once

#include <string>

namespace Util::Ini {

// Reads one value of a UTF-8 INI file with the Windows profile rules:
// sections and keys match without regard to case, the first match wins,
// white space around the value and one pair of enclosing quotes are removed.
// Returns def when the file, section or key is missing.
std::wstring ReadString(const std::wstring& iniPath, const std::wstring& section, const std::wstring& key,
                        const std::wstring& def);

} // namespace Util::Ini
