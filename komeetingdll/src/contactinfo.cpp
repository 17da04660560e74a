#include "komeetingdll/contactinfo.h"

#include <KoMeetingApi/KoMeetingApi.h>
#include <json/json.h>

#include <cstring>
#include <memory>

#include "recordjson.h"
#include "outsidejsoncpp.h"

ContactInfo::ContactInfo() = default;
ContactInfo::~ContactInfo() = default;

std::vector<ContactInfo> ContactsFromAttendeeList(const std::string& json)
{
    std::vector<ContactInfo> out;
    Json::Value root;
    if (!OutsideJson::Parse(json, root))
        return out;
    AppendContactsFromAttendeeList(root, out);
    return out;
}

size_t AppendContactsFromAttendeeList(const Json::Value& list, std::vector<ContactInfo>& out)
{
    if (!list.isArray())
        return 0;
    for (const Json::Value& item : list) {
        ContactInfo c;
        if (item.isObject()) {
            int n = 0;
            std::string text;
            if (item.isMember("customerID") && recordjson::ReadInt(item["customerID"], n))
                c.SetCustomerID(n);
            if (item.isMember("customerNickname") && recordjson::ReadText(item["customerNickname"], text))
                c.SetCustomerNickname(text);
            if (item.isMember("mobile") && recordjson::ReadText(item["mobile"], text))
                c.SetMobile(text);
            if (item.isMember("type") && recordjson::ReadInt(item["type"], n))
                c.SetType(n);
            if (item.isMember("identity") && recordjson::ReadInt(item["identity"], n))
                c.SetIdentity(n);
        }
        out.push_back(c);
    }
    return list.size();
}

size_t AppendContactsFromContactList(const MeetingContactsInfo& info, std::vector<ContactInfo>& out)
{
    if (info.num_members <= 0 || !info.members)
        return 0;
    for (int i = 0; i < info.num_members; ++i) {
        const MeetingContact& m = info.members[i];
        ContactInfo c;
        c.SetCustomerID(int32_t(uint32_t(uint64_t(m.customer_id))));
        c.SetCustomerNickname(std::string(m.nickname, strnlen(m.nickname, sizeof(m.nickname))));
        c.SetMobile(std::string(m.second_text, strnlen(m.second_text, sizeof(m.second_text))));
        out.push_back(c);
    }
    return size_t(info.num_members);
}
