#include "komeetingdll/contactinfo.h"

#include <json/json.h>

#include <memory>

ContactInfo::ContactInfo() = default;
ContactInfo::~ContactInfo() = default;

namespace {

bool ReadInt(const Json::Value& v, int& out)
{
    if (!v.isNumeric() && !v.isBool())
        return false;
    out = v.isInt() || v.isBool() ? v.asInt() : int(v.asDouble());
    return true;
}

} // namespace

std::vector<ContactInfo> ContactsFromAttendeeList(const std::string& json)
{
    std::vector<ContactInfo> out;
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors) || !root.isArray())
        return out;
    for (const Json::Value& item : root) {
        ContactInfo c;
        if (item.isObject()) {
            int n = 0;
            if (item.isMember("customerID") && ReadInt(item["customerID"], n))
                c.SetCustomerID(n);
            if (item.isMember("customerNickname") && item["customerNickname"].isString())
                c.SetCustomerNickname(item["customerNickname"].asString());
            if (item.isMember("mobile") && item["mobile"].isString())
                c.SetMobile(item["mobile"].asString());
            if (item.isMember("type") && ReadInt(item["type"], n))
                c.SetType(n);
            if (item.isMember("identity") && ReadInt(item["identity"], n))
                c.SetIdentity(n);
        }
        out.push_back(c);
    }
    return out;
}
