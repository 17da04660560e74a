/*
 * Parses the text of a server reply into a JSON tree, and turns single members of such a tree back
 * into text. JsonParse reports through its 1 or 0 result, leaving the reason in the log.
 */
#include "cppjsonhelp.h"

#include <wire/jsonread.h>

#include "textconv.h"

#include <Common/log.h>
#include <platform/text.h>

#include <cwctype>
#include <memory>
#include <sstream>

namespace CppJsonHelp {

namespace {
constexpr wchar_t kModule[] = L"CppJsonHelp::JsonParse";
}

int JsonParse(std::wstring text, Json::Value& root)
{
    if (text.empty()) {
        Util::Log::Error(kModule, L"Service: json is empty");
        return 0;
    }
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back())))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && std::iswspace(static_cast<wint_t>(text[start])))
        ++start;
    text.erase(0, start);
    // Emptiness is tested again because text of spaces alone is gone after trimming, and front()
    // and back() need a character. A top-level array such as [1] is refused here.
    if (text.empty() || text.front() != L'{' || text.back() != L'}') {
        Util::Log::Error(kModule, L"Service: not a json:%s", text.c_str());
        return 0;
    }
    const std::string utf8 = CStringToUtf8ViaAnsi(text.c_str());
    // Bounded in depth and never a throw, whatever the server answered.
    if (utf8.empty() || !localcloud::jsonread::Parse(utf8, root)) {
        Util::Log::Error(kModule, L"Service: parse json error:%s", text.c_str());
        return 0;
    }
    return 1;
}

std::wstring ValueToString(Json::Value value)
{
    // A true becomes "1" and 0.5 becomes "0.500000"; null, arrays and objects give empty text,
    // just like an empty string member.
    switch (value.type()) {
    case Json::nullValue:
        return {};
    case Json::stringValue:
        return Utf8ToCString(value.asCString()).GetString();
    case Json::intValue:
        return platform::FormatW(L"%lld", static_cast<long long>(value.asInt64()));
    case Json::realValue:
        return platform::FormatW(L"%f", value.asDouble());
    case Json::uintValue:
        return platform::FormatW(L"%llu", static_cast<unsigned long long>(value.asUInt64()));
    case Json::booleanValue:
        return value.asBool() ? L"1" : L"0";
    case Json::arrayValue:
    case Json::objectValue:
        return {};
    }
    return {};
}

} // namespace CppJsonHelp
