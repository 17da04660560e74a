#include "storedfiles.h"

#include "cloudserver.h"
#include "seatkeys.h"
#include "routes.h"

#include "localcloud/jsonread.h"

#include <cctype>
#include <mutex>

namespace localcloud::files {

namespace {

namespace jr = jsonread;

std::mutex g_chargeMutex; // counters are read, added to and written in one step

bool memberOf(CloudServer& cloud, const std::string& meetingId, int64_t customer)
{
    if (meetingId.empty() || customer == 0)
        return false;
    auto m = cloud.store().get("meeting", meetingId);
    if (!m)
        return false;
    if (jr::Id(*m, "host_customer_id") == customer)
        return true;
    for (const auto& seen : jr::Array(*m, "members_seen"))
        if (jr::Id(seen, "customer_id") == customer)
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
    cloud.store().mustPut("storedfile", name, doc);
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
    if (!doc)
        return true; // upgrade packages and what no user stored
    if (FileLinkValid(cloud.linkSecret(), name, expires, sig, CloudServer::nowMs() / 1000))
        return true;
    const std::string meetingId = jr::Text(*doc, "meeting_id");
    if (!bearer.empty()) {
        const Caller caller = cloud.caller(bearer);
        if (caller.known() && (jr::Id(*doc, "customer_id") == caller.customerId ||
                               memberOf(cloud, meetingId, caller.customerId)))
            return true;
    }
    if (!boardToken.empty()) {
        auto session = seats::BoardSession(cloud, boardToken);
        if (session) {
            if (!meetingId.empty() && jr::Text(*session, "service") == "board-" + meetingId)
                return true;
            const std::string owner = jr::Text(*doc, "board_user");
            if (!owner.empty() && jr::Text(*session, "user_id") == owner)
                return true;
        }
    }
    return false;
}

Charged Charge(CloudServer& cloud, const std::string& key, long long bytes, long long limit)
{
    std::lock_guard<std::mutex> lock(g_chargeMutex);
    auto doc = cloud.store().get("quota", key);
    const long long used = doc ? jr::Int(*doc, "bytes") : 0;
    if (bytes < 0 || used + bytes > limit)
        return Charged::OverLimit;
    Json::Value next;
    next["bytes"] = static_cast<Json::Int64>(used + bytes);
    return cloud.store().put("quota", key, next) ? Charged::Ok : Charged::StoreFailed;
}

} // namespace localcloud::files
