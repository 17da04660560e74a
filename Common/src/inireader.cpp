#include "inireader.h"

#include "Common/wformat.h"

#include <cwctype>
#include <fstream>

namespace Util::Ini {

namespace {

std::wstring trim(const std::wstring& s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && std::iswspace(static_cast<wint_t>(s[b])))
        ++b;
    while (e > b && std::iswspace(static_cast<wint_t>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool sameNoCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

} // namespace

std::wstring ReadString(const std::wstring& iniPath, const std::wstring& section, const std::wstring& key,
                        const std::wstring& def)
{
    std::ifstream in(Util::Format::WideToUtf8(iniPath), std::ios::binary);
    if (!in)
        return def;
    std::string raw;
    bool first = true;
    bool inSection = false;
    bool sectionSeen = false;
    while (std::getline(in, raw)) {
        if (first && raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
            raw.erase(0, 3);
        first = false;
        const std::wstring line = trim(Util::Format::Utf8ToWide(raw));
        if (line.empty() || line[0] == L';')
            continue;
        if (line[0] == L'[') {
            const size_t close = line.find(L']');
            const std::wstring name = trim(line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
            if (sectionSeen && inSection)
                break; // only the first matching section counts
            inSection = sameNoCase(name, section);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection)
            continue;
        const size_t eq = line.find(L'=');
        if (eq == std::wstring::npos)
            continue;
        if (!sameNoCase(trim(line.substr(0, eq)), key))
            continue;
        std::wstring value = trim(line.substr(eq + 1));
        if (value.size() >= 2 && ((value.front() == L'"' && value.back() == L'"')
                                  || (value.front() == L'\'' && value.back() == L'\'')))
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return def;
}

} // namespace Util::Ini
