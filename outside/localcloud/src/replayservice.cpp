#include "replayservice.h"

#include "cloudserver.h"

#include <cstdlib>

namespace localcloud::replay {

namespace {
constexpr int kCodeBadToken = 40100;
constexpr int kCodeBadRequest = 40000;
constexpr char kPrefix[] = "/v1/conference/room/";
constexpr char kSuffix[] = "/replay/audience";
constexpr int64_t kFirstBilling = 5000000001; // beyond 32 bits on purpose
} // namespace

int Audience(CloudServer& cloud, const std::string& path, const std::string& token, const Json::Value& body,
             Json::Value& reply)
{
    auto session = token.empty() ? std::nullopt : cloud.store().get("boardtoken", token);
    if (!session)
        return kCodeBadToken;
    const std::string prefix = kPrefix, suffix = kSuffix;
    if (path.size() <= prefix.size() + suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return kCodeBadRequest;
    const std::string middle = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    const size_t cut = middle.rfind('/');
    if (cut == std::string::npos || cut == 0)
        return kCodeBadRequest;
    const std::string room = middle.substr(0, cut);
    const std::string version = middle.substr(cut + 1);
    const int64_t billing = body.get("billing_id", Json::Int64(0)).asInt64();
    Json::Value doc;
    if (billing == 0) {
        const int64_t id = cloud.store().nextId("replaybilling", kFirstBilling);
        doc["room"] = room;
        doc["version"] = version;
        doc["user_id"] = (*session)["user_id"];
        doc["reports"] = 1;
        cloud.store().put("replaybilling", std::to_string(id), doc);
        reply["billing_id"] = static_cast<Json::Int64>(id);
        return 0;
    }
    auto known = cloud.store().get("replaybilling", std::to_string(billing));
    if (!known || (*known)["room"].asString() != room)
        return kCodeBadRequest;
    (*known)["reports"] = (*known)["reports"].asInt() + 1;
    cloud.store().put("replaybilling", std::to_string(billing), *known);
    reply["billing_id"] = static_cast<Json::Int64>(billing);
    return 0;
}

} // namespace localcloud::replay
