#include "storedfiles.h"

#include "cloudserver.h"
#include "seatkeys.h"
#include "routes.h"
#include "uploadbody.h"
#include "guests.h"

#include "wire/jsonread.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>
#include <mutex>
#include <vector>

namespace localcloud::files {

namespace {

namespace jr = jsonread;

std::mutex g_chargeMutex; // counters are read, added to and written in one step

// A removal leaves the member's seat in the meeting with no board and no
// media key: from then on the member is no longer one of the meeting's.
bool removedFrom(const Json::Value& meeting, int64_t customer)
{
    const Json::Value& seat = jr::Member(jr::Object(meeting, "seats"), std::to_string(customer));
    return seat.isObject() && jr::IsArray(seat, "board") && jr::IsArray(seat, "media") &&
           jr::Array(seat, "board").empty() && jr::Array(seat, "media").empty();
}

bool memberOf(CloudServer& cloud, const std::string& meetingId, int64_t customer)
{
    if (meetingId.empty() || customer <= 0)
        return false;
    auto m = cloud.store().get("meeting", meetingId);
    if (!m || removedFrom(*m, customer))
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

bool RecordPublic(CloudServer& cloud, const std::string& name)
{
    if (cloud.store().get("storedfile", name))
        return true; // a user's file stays that user's
    Json::Value doc;
    doc["public"] = true;
    return cloud.store().put("storedfile", name, doc);
}

bool IsMember(CloudServer& cloud, const std::string& meetingId, int64_t customer)
{
    return memberOf(cloud, meetingId, customer);
}

std::string Link(CloudServer& cloud, const std::string& name, int64_t holder)
{
    const std::string base = cloud.baseUrl() + "/files/" + name;
    const auto doc = cloud.store().get("storedfile", name);
    if (!doc)
        return base; // served to nobody: a link would not open it either
    if (jr::Bool(*doc, "public", false))
        return base;
    const long long expires = CloudServer::nowMs() / 1000 + kLinkLifeS;
    // A file of no meeting has nobody to be removed from: its link is unbound.
    const int64_t by = jr::Text(*doc, "meeting_id").empty() || holder <= 0 ? 0 : holder;
    return base + "?expires=" + std::to_string(expires) + (by != 0 ? "&holder=" + std::to_string(by) : std::string()) +
           "&sig=" + SignFileLink(cloud.linkSecret(), name, expires, by);
}

bool MayRead(CloudServer& cloud, const std::string& name, const LinkQuery& link, const std::string& bearer,
             const std::string& boardToken)
{
    auto doc = cloud.store().get("storedfile", name);
    if (!doc)
        return false; // a name the cloud never stored for anyone
    if (jr::Bool(*doc, "public", false))
        return true; // upgrade packages and pictures the operator put up
    const std::string meetingId = jr::Text(*doc, "meeting_id");
    int64_t holder = 0;
    if (FileLinkValid(cloud.linkSecret(), name, link.expires, link.holder, link.sig, CloudServer::nowMs() / 1000,
                      &holder)) {
        // A link of a meeting's file opens while its holder is not removed
        // from that meeting (its owner's own upload stays the owner's).
        if (meetingId.empty())
            return true;
        if (holder <= 0)
            return false; // handed to nobody: no form the cloud gives a meeting's file
        if (holder == jr::Id(*doc, "customer_id"))
            return true;
        auto m = cloud.store().get("meeting", meetingId);
        return m && !removedFrom(*m, holder) && !seats::Removed(*m, holder);
    }
    if (!bearer.empty()) {
        const Caller caller = cloud.caller(bearer);
        const int64_t owner = jr::Id(*doc, "customer_id");
        if (caller.known() && ((owner > 0 && owner == caller.customerId) ||
                               memberOf(cloud, meetingId, caller.customerId)))
            return true;
    }
    if (!boardToken.empty()) {
        auto session = seats::BoardSession(cloud, boardToken);
        if (session) {
            const int64_t customer = jr::Id(*session, "customer_id");
            if (!meetingId.empty() && jr::Text(*session, "service") == "board-" + meetingId) {
                auto m = cloud.store().get("meeting", meetingId);
                if (customer <= 0 || (m && !removedFrom(*m, customer)))
                    return true;
            }
            const std::string owner = jr::Text(*doc, "board_user");
            if (!owner.empty() && jr::Text(*session, "user_id") == owner)
                return true;
        }
    }
    return false;
}

int StoreLog(CloudServer& cloud, const Caller& who, const Json::Value& body, Incoming& file, Json::Value& data)
{
    constexpr int kOk = 0;
    constexpr int kStoreFailed = 1000;
    constexpr int kLogQuota = 1003; // as a body over the cloud's limit
    constexpr int kInvalidArgument = 100001;
    std::string name = jr::ScalarText(body, "name");
    // Only a plain file name is kept from what the client sends.
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return kInvalidArgument;
    // One package is capped, and each caller's packages per day (the
    // machine's own uploader without a session shares one allowance).
    const long long bytes = file.size();
    // The package's owner is the caller the row admitted, never a body's id.
    const int64_t customer = who.customerId > 0 ? who.customerId : 0;
    const std::string day = std::to_string(CloudServer::nowMs() / (24LL * 3600 * 1000));
    const std::string caller = customer > 0 ? std::to_string(customer) : std::string("local");
    if (bytes > kLogFileBytes)
        return kLogQuota;
    // Each charge taken is given back when a later one refuses.
    std::vector<std::string> taken;
    auto refused = [&](Charged why) {
        for (const auto& key : taken)
            Refund(cloud, key, bytes);
        return why == Charged::StoreFailed ? kStoreFailed : kLogQuota;
    };
    const std::string own = "logs/" + caller + "/" + day;
    if (const Charged c = Charge(cloud, own, bytes, kLogQuotaBytes); c != Charged::Ok)
        return refused(c);
    taken.push_back(own);
    // Guests are free to make: all of one address share one daily allowance,
    // and all their maker's guests one total of what they keep.
    if (customer > 0) {
        auto account = cloud.store().get("account", std::to_string(customer));
        if (account && jr::Bool(*account, "anonymous")) {
            const std::string peer = CloudServer::requestPeer();
            const std::string shared = "logs/guests/" + (peer.empty() ? std::string("local") : peer) + "/" + day;
            if (const Charged c = Charge(cloud, shared, bytes, kGuestLogsPerAddressBytes); c != Charged::Ok)
                return refused(c);
            taken.push_back(shared);
            if (const Charged c = guests::ChargeStored(cloud, customer, bytes, guests::Kind::Log, name);
                c != Charged::Ok)
                return refused(c);
        }
    }
    // Each caller's packages in a folder of its own: a name another caller
    // sent never reaches them.
    const std::string folder = cloud.folder() + "/uploads/" + caller;
    ::mkdir((cloud.folder() + "/uploads").c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    if (!file.placeAt(folder + "/" + name))
        return kStoreFailed;
    data["url"] = cloud.baseUrl() + "/uploads/" + caller + "/" + name;
    data["size"] = static_cast<Json::Int64>(bytes);
    return kOk;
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

namespace localcloud::files {

bool Refund(CloudServer& cloud, const std::string& key, long long bytes)
{
    std::lock_guard<std::mutex> lock(g_chargeMutex);
    auto doc = cloud.store().get("quota", key);
    if (!doc || bytes <= 0)
        return true;
    const long long left = std::max(0LL, jr::Int(*doc, "bytes") - bytes);
    if (left == 0)
        return cloud.store().remove("quota", key);
    Json::Value next;
    next["bytes"] = static_cast<Json::Int64>(left);
    return cloud.store().put("quota", key, next);
}

} // namespace localcloud::files
