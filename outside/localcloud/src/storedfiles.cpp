#include "storedfiles.h"

#include "cloudserver.h"
#include "routes.h"

#include <cctype>
#include <mutex>

namespace localcloud::files {

namespace {

std::mutex g_chargeMutex; // counters are read, added to and written in one step

bool memberOf(CloudServer& cloud, const std::string& meetingId, int64_t customer)
{
    if (meetingId.empty() || customer == 0)
        return false;
    auto m = cloud.store().get("meeting", meetingId);
    if (!m || !(*m).isObject())
        return false;
    if ((*m)["host_customer_id"].isIntegral() && (*m)["host_customer_id"].asInt64() == customer)
        return true;
    for (const auto& seen : (*m)["members_seen"])
        if (seen.isObject() && seen["customer_id"].isIntegral() && seen["customer_id"].asInt64() == customer)
            return true;
    return false;
}

} // namespace

std::string NewName(const std::string& like)
{
    std::string ext;
    const auto dot = like.find_last_of('.');
    if (dot != std::string::npos && dot + 1 < like.size() && like.size() - dot <= 9) {
        ext = like.substr(dot + 1);
        for (char c : ext)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                ext.clear();
    }
    return CloudServer::randomHex(16) + (ext.empty() ? "" : "." + ext);
}

void Record(CloudServer& cloud, const std::string& name, const std::string& boardUser, int64_t customerId,
            const std::string& meetingId)
{
    Json::Value doc;
    doc["board_user"] = boardUser;
    doc["customer_id"] = static_cast<Json::Int64>(customerId);
    doc["meeting_id"] = meetingId;
    cloud.store().put("storedfile", name, doc);
}

std::string Link(CloudServer& cloud, const std::string& name)
{
    const std::string base = cloud.baseUrl() + "/files/" + name;
    if (!cloud.store().get("storedfile", name))
        return base;
    const long long expires = CloudServer::nowMs() / 1000 + kLinkLifeS;
    return base + "?expires=" + std::to_string(expires) + "&sig=" + SignFileLink(cloud.linkSecret(), name, expires);
}

bool MayRead(CloudServer& cloud, const std::string& name, const std::string& expires, const std::string& sig,
             const std::string& bearer, const std::string& boardToken)
{
    auto doc = cloud.store().get("storedfile", name);
    if (!doc || !(*doc).isObject())
        return true; // upgrade packages and what no user stored
    if (FileLinkValid(cloud.linkSecret(), name, expires, sig, CloudServer::nowMs() / 1000))
        return true;
    const std::string meetingId = (*doc)["meeting_id"].isString() ? (*doc)["meeting_id"].asString() : std::string();
    if (!bearer.empty()) {
        const Caller caller = cloud.caller(bearer);
        if (caller.known() && ((*doc)["customer_id"].isIntegral() && (*doc)["customer_id"].asInt64() == caller.customerId))
            return true;
        if (caller.known() && memberOf(cloud, meetingId, caller.customerId))
            return true;
    }
    if (!boardToken.empty()) {
        auto session = cloud.store().get("boardtoken", boardToken);
        if (session && (*session).isObject()) {
            const std::string service = (*session)["service"].isString() ? (*session)["service"].asString() : "";
            if (!meetingId.empty() && service == "board-" + meetingId)
                return true;
            if ((*session)["user_id"].isString() && (*doc)["board_user"].isString() &&
                (*session)["user_id"].asString() == (*doc)["board_user"].asString())
                return true;
        }
    }
    return false;
}

Charged Charge(CloudServer& cloud, const std::string& key, long long bytes, long long limit)
{
    std::lock_guard<std::mutex> lock(g_chargeMutex);
    auto doc = cloud.store().get("quota", key);
    const long long used = doc && (*doc)["bytes"].isIntegral() ? (*doc)["bytes"].asInt64() : 0;
    if (bytes < 0 || used + bytes > limit)
        return Charged::OverLimit;
    Json::Value next;
    next["bytes"] = static_cast<Json::Int64>(used + bytes);
    return cloud.store().put("quota", key, next) ? Charged::Ok : Charged::StoreFailed;
}

} // namespace localcloud::files
