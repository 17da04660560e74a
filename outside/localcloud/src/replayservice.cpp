#include "replayservice.h"

#include "cloudserver.h"
#include "seatkeys.h"
#include "ossservice.h"
#include "storedfiles.h"

#include "wire/jsonread.h"

#include <cstdlib>

namespace jr = ::localcloud::jsonread;

namespace localcloud::replay {

namespace {
constexpr int kCodeBadToken = 40100;
constexpr int kCodeBadRequest = 40000;
constexpr char kPrefix[] = "/v1/conference/room/";
constexpr char kSuffix[] = "/replay/audience";
constexpr char kUploadSuffix[] = "/replay/upload";

// Room and version out of "<prefix><room>/<version><suffix>"; the room is
// everything before the last "/", so a room holding "/" stays one room.
bool SplitRoom(const std::string& path, const std::string& suffix, std::string& room, std::string& version)
{
    const std::string prefix = kPrefix;
    if (path.size() <= prefix.size() + suffix.size() || path.compare(0, prefix.size(), prefix) != 0 ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string middle = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    const size_t cut = middle.rfind('/');
    if (cut == std::string::npos || cut == 0)
        return false;
    room = middle.substr(0, cut);
    version = middle.substr(cut + 1);
    return true;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
constexpr int64_t kFirstBilling = 5000000001; // beyond 32 bits on purpose
} // namespace

int Audience(CloudServer& cloud, const std::string& path, const std::string& token, const Json::Value& body,
             Json::Value& reply)
{
    auto session = seats::BoardSession(cloud, token);
    if (!session)
        return kCodeBadToken;
    std::string room, version;
    if (!SplitRoom(path, kSuffix, room, version))
        return kCodeBadRequest;
    const int64_t billing = jr::Int(body, "billing_id");
    Json::Value doc;
    if (billing == 0) {
        const int64_t id = cloud.store().mustNextId("replaybilling", kFirstBilling);
        doc["room"] = room;
        doc["version"] = version;
        doc["user_id"] = (*session)["user_id"];
        doc["reports"] = 1;
        cloud.store().mustPut("replaybilling", std::to_string(id), doc);
        reply["billing_id"] = static_cast<Json::Int64>(id);
        return 0;
    }
    auto known = cloud.store().get("replaybilling", std::to_string(billing));
    if (!known || jr::ScalarText((*known), "room") != room)
        return kCodeBadRequest;
    (*known)["reports"] = jr::Int32((*known), "reports") + 1;
    cloud.store().mustPut("replaybilling", std::to_string(billing), *known);
    reply["billing_id"] = static_cast<Json::Int64>(billing);
    return 0;
}

int Upload(CloudServer& cloud, const std::string& path, const std::string& token, const Json::Value& body,
           Json::Value& reply)
{
    auto session = seats::BoardSession(cloud, token);
    if (!session)
        return kCodeBadToken;
    std::string room, version;
    if (!SplitRoom(path, kUploadSuffix, room, version))
        return kCodeBadRequest;
    const std::string user = jr::ScalarText((*session), "user_id");
    if (body.isObject() && body.isMember("key")) {
        const std::string key = jr::ScalarText(body, "key");
        auto known = key.empty() ? std::nullopt : cloud.store().get("recording", key);
        if (!known || jr::ScalarText((*known), "room") != room || jr::ScalarText((*known), "version") != version ||
            jr::ScalarText((*known), "user_id") != user)
            return kCodeBadRequest;
        (*known)["reported"] = true;
        (*known)["duration"] = body.get("duration", 0);
        cloud.store().mustPut("recording", key, *known);
        return 0;
    }
    const std::string key = files::NewName(".mp4");
    Json::Value doc;
    doc["room"] = room;
    doc["version"] = version;
    doc["user_id"] = user;
    doc["reported"] = false;
    cloud.store().mustPut("recording", key, doc);
    const std::string service = jsonread::Text(*session, "service");
    files::Record(cloud, key, user, jsonread::Id(*session, "customer_id"),
                  service.rfind("board-", 0) == 0 ? service.substr(6) : std::string());
    oss::CosCredentials(cloud, key, user, reply);
    return 0;
}

int Room(CloudServer& cloud, const std::string& path, const std::string& token, const Json::Value& body,
         Json::Value& reply)
{
    if (EndsWith(path, kUploadSuffix))
        return Upload(cloud, path, token, body, reply);
    return Audience(cloud, path, token, body, reply);
}

} // namespace localcloud::replay
