#include "replyparse.h"

#include <wire/jsonread.h>

#include "core/textconv.h"

#include <platform/text.h>

#include <cctype>
#include <memory>

namespace AccountApi {

namespace {

bool ConvertInto(const Json::Value& value, const wchar_t* name, Util::XData::Value& target);

bool ConvertNested(const Json::Value& json, Util::XData::Value& out)
{
    out = json.isArray() ? Util::XData::ValueBase::CreateArray(1) : Util::XData::ValueBase::CreateObject(1);
    return JsonToRecord(json, out);
}

// Stores one JSON value as member `name` of an object, or appends it to an
// array when name is null.
bool ConvertInto(const Json::Value& value, const wchar_t* name, Util::XData::Value& target)
{
    switch (value.type()) {
    case Json::nullValue:
        return true;
    case Json::intValue:
        return name ? target.SetINT64(name, value.asInt64()) : target.AppendINT64(value.asInt64());
    case Json::uintValue:
        return name ? target.SetUINT64(name, value.asUInt64()) : target.AppendUINT64(value.asUInt64());
    case Json::realValue:
        return name ? target.SetDOUBLE(name, value.asDouble()) : target.AppendDOUBLE(value.asDouble());
    case Json::stringValue: {
        const CString text = Utf8ToCString(value.asCString());
        return name ? target.SetCString(name, text) : target.AppendCString(text);
    }
    case Json::booleanValue:
        return name ? target.SetBOOL(name, value.asBool() ? 1 : 0) : target.AppendBOOL(value.asBool() ? 1 : 0);
    case Json::arrayValue:
    case Json::objectValue: {
        Util::XData::Value nested;
        if (!ConvertNested(value, nested))
            return true; // added only when its own conversion succeeds
        return name ? target.SetValue(name, nested) : target.AppendValue(nested);
    }
    }
    return false;
}

void MaskMembers(Json::Value& v, const std::vector<const char*>& names)
{
    if (v.isObject()) {
        for (const auto& key : v.getMemberNames()) {
            bool secret = false;
            for (const char* n : names)
                secret = secret || key == n;
            if (secret && !v[key].isObject() && !v[key].isArray())
                v[key] = "***";
            else
                MaskMembers(v[key], names);
        }
    } else if (v.isArray()) {
        for (auto& item : v)
            MaskMembers(item, names);
    }
}

} // namespace

bool ParseReplyText(const wchar_t* text, Json::Value& root)
{
    std::string utf8 = CStringToUtf8(text).GetString();
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    utf8.erase(utf8.begin(), std::find_if(utf8.begin(), utf8.end(), notSpace));
    utf8.erase(std::find_if(utf8.rbegin(), utf8.rend(), notSpace).base(), utf8.end());
    if (utf8.size() < 2 || !(utf8.front() == '{' || utf8.front() == '[' || utf8.back() == '}'))
        return false;
    // Bounded in depth and never a throw, whatever the server answered.
    return localcloud::jsonread::Parse(utf8, root);
}

bool JsonToRecord(const Json::Value& json, Util::XData::Value& record)
{
    if (json.isObject()) {
        for (const auto& key : json.getMemberNames()) {
            const CString name = Utf8ToCString(key.c_str());
            if (name.IsEmpty() || !ConvertInto(json[key], name.GetString(), record))
                return false;
        }
        return true;
    }
    if (json.isArray()) {
        for (const auto& item : json)
            if (!ConvertInto(item, nullptr, record))
                return false;
        return true;
    }
    return false;
}

std::wstring MaskedReply(const wchar_t* text, const std::vector<const char*>& names)
{
    if (!text)
        return {};
    Json::Value root;
    if (!ParseReplyText(text, root))
        return text;
    MaskMembers(root, names);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return platform::Utf8ToWide(Json::writeString(writer, root));
}

std::wstring JoinUrl(const std::wstring& base, const std::wstring& path)
{
    const bool baseSlash = !base.empty() && base.back() == L'/';
    const bool pathSlash = !path.empty() && path.front() == L'/';
    if (baseSlash && pathSlash)
        return base + path.substr(1);
    if (!baseSlash && !pathSlash)
        return base + L"/" + path;
    return base + path;
}

} // namespace AccountApi
