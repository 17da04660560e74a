/*
 * Converts between UTF-8 and wide text and reads loosely typed JSON values for the board channels.
 * The Read functions that return bool write their output only when the value's kind fits, so a
 * caller can set a default first and ignore the answer. ReadPageLook relies on this, with Member
 * finding the values.
 */
#include "channels/channeltext.h"

#include <Common/textconvert.h>
#include <Common/wformat.h>

#include <cstdlib>

namespace channeltext {

std::string Utf8(const std::wstring& text)
{
    std::string out;
    Util::Convert::W_2_Utf8(text.c_str(), out);
    return out;
}

std::wstring Wide(const std::string& utf8)
{
    CStringW out;
    Util::String::Utf8_2_W(utf8.c_str(), out);
    return std::wstring(out.GetString());
}

std::string Trim(const std::string& text)
{
    const char* ws = " \t\r\n";
    const size_t first = text.find_first_not_of(ws);
    // Blank or empty text ends here, so last below surely finds a character; for " x " first and
    // last are both 1 and the length is 1.
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(ws);
    return text.substr(first, last - first + 1);
}

std::wstring SidText(const wid_t& sid)
{
    return Util::Format::FormatW(L"%llu_%lu", static_cast<unsigned long long>(sid.board),
                                 static_cast<unsigned long>(sid.page));
}

bool ReadU64(const IntermediateJsonValue& v, uint64_t& out)
{
    if (v.IsUint64()) {
        out = v.GetUint64();
        return true;
    }
    if (v.IsString()) {
        // Only leading digits count: "12_3" gives 12, and text without a number gives 0, still
        // with true.
        out = std::strtoull(v.GetString(), nullptr, 10);
        return true;
    }
    return false;
}

bool ReadFloat(const IntermediateJsonValue& v, float& out)
{
    if (!v.IsNumber())
        return false;
    out = static_cast<float>(v.GetDouble());
    return true;
}

bool ReadFlag(const IntermediateJsonValue& v, int32_t& out)
{
    if (v.IsBool()) {
        out = v.GetBool() ? 1 : 0;
        return true;
    }
    if (v.IsNumber()) {
        // Compared as a double, so 0.5 counts as set and is not cut to 0.
        out = v.GetDouble() != 0 ? 1 : 0;
        return true;
    }
    return false;
}

const IntermediateJsonValue* Member(const IntermediateJsonValue& obj, const char* name)
{
    // FindMember may only be called on an object.
    if (!obj.IsObject())
        return nullptr;
    auto it = obj.FindMember(name);
    // The pointer leads into obj and must not outlive it or a change to its members.
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

void ReadPageLook(const IntermediateJsonValue& obj, float& w, float& h, int32_t& image_mode, std::wstring& url)
{
    if (const auto* v = Member(obj, "w"))
        ReadFloat(*v, w);
    if (const auto* v = Member(obj, "h"))
        ReadFloat(*v, h);
    if (const auto* v = Member(obj, "imageMode"))
        ReadFlag(*v, image_mode);
    if (const auto* v = Member(obj, "url"); v && v->IsString())
        url = Wide(v->GetString());
}

} // namespace channeltext
