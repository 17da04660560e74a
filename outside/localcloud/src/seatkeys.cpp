#include "seatkeys.h"

#include "boardhub.h"
#include "cloudserver.h"
#include "imhub.h"
#include "mediahub.h"
#include "localcloud/boardsignature.h"
#include "localcloud/jsonread.h"

#include <openssl/evp.h>

#include <cstdio>

namespace localcloud::seats {

namespace {

namespace jr = localcloud::jsonread;

std::string HexDigest(const EVP_MD* md, const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, md, nullptr) != 1)
        return {};
    return LowerHex(digest, length);
}

// Media keys are compared as their digests: the document never holds one.
std::string MediaDigest(const std::string& key)
{
    return HexDigest(EVP_sha256(), key);
}

// The newest `most` texts of a list with `text` appended.
Json::Value Appended(const Json::Value& list, const std::string& text, int most)
{
    Json::Value out(Json::arrayValue);
    const Json::ArrayIndex size = list.isArray() ? list.size() : 0;
    const Json::ArrayIndex keep = static_cast<Json::ArrayIndex>(most - 1);
    for (Json::ArrayIndex i = size > keep ? size - keep : 0; i < size; ++i)
        if (list[i].isString())
            out.append(list[i]);
    out.append(text);
    return out;
}

bool Holds(const Json::Value& list, const std::string& text)
{
    if (!list.isArray())
        return false;
    for (const Json::Value& v : list)
        if (v.isString() && SameSecret(v.asString(), text))
            return true;
    return false;
}

int64_t CustomerOf(const std::string& name)
{
    return jr::AsId(Json::Value(name));
}

} // namespace

std::string MeetingUserId(const std::string& deviceId, int deviceType, int64_t customer)
{
    return HexDigest(EVP_md5(), deviceId + std::to_string(deviceType) + std::to_string(customer));
}

SeatKeys Issue(Json::Value& meeting, int64_t customer, const std::string& deviceId, int deviceType)
{
    SeatKeys keys;
    if (customer <= 0 || !meeting.isObject())
        return keys;
    keys.board = CloudServer::randomHex(16);
    keys.media = CloudServer::randomHex(16);
    // The board service signs with the key itself, so it is kept as it is
    // (this also makes the customer's seat).
    AddBoardKey(meeting, customer, keys.board);
    Json::Value& seat = meeting["seats"][std::to_string(customer)];
    seat["media"] = Appended(seat["media"], MediaDigest(keys.media), kKeysPerCustomer);
    if (!deviceId.empty()) {
        const std::string own = MeetingUserId(deviceId, deviceType, customer);
        if (!Holds(seat["devices"], own))
            seat["devices"] = Appended(seat["devices"], own, kKeysPerCustomer);
    }
    return keys;
}

int64_t MediaHolder(const Json::Value& meeting, const std::string& key)
{
    if (key.empty())
        return 0;
    const std::string digest = MediaDigest(key);
    const Json::Value& all = jr::Object(meeting, "seats");
    for (const std::string& name : all.getMemberNames())
        if (Holds(jr::Array(all[name], "media"), digest))
            return CustomerOf(name);
    return 0;
}

int64_t BoardSigner(const Json::Value& meeting, const std::string& source, const std::string& signature)
{
    if (signature.empty())
        return 0;
    const Json::Value& all = jr::Object(meeting, "seats");
    for (const std::string& name : all.getMemberNames())
        for (const Json::Value& key : jr::Array(all[name], "board"))
            if (key.isString() && SameSecret(BoardSignature(source, key.asString()), signature))
                return CustomerOf(name);
    return 0;
}

bool ClaimUserId(Json::Value& meeting, int64_t customer, const std::string& userId, bool& changed)
{
    changed = false;
    if (customer <= 0 || userId.empty() || !meeting.isObject())
        return false;
    const std::string self = std::to_string(customer);
    const Json::Value& all = jr::Object(meeting, "seats");
    for (const std::string& name : all.getMemberNames()) {
        const bool held = Holds(jr::Array(all[name], "devices"), userId) || Holds(jr::Array(all[name], "names"), userId);
        if (held)
            return name == self;
    }
    Json::Value& seat = meeting["seats"][self];
    if (!seat.isObject() || jr::Array(seat, "names").size() >= static_cast<Json::ArrayIndex>(kNamesPerCustomer))
        return false;
    seat["names"] = Appended(seat["names"], userId, kNamesPerCustomer + 1);
    changed = true;
    return true;
}

void Revoke(Json::Value& meeting, int64_t customer)
{
    if (!meeting.isObject() || !meeting["seats"].isObject())
        return;
    Json::Value& seat = meeting["seats"][std::to_string(customer)];
    if (!seat.isObject())
        return;
    seat["board"] = Json::Value(Json::arrayValue);
    seat["media"] = Json::Value(Json::arrayValue);
}

bool BoardUserAttends(CloudServer& cloud, const std::string& boardUser, const std::string& meetingNumber)
{
    if (boardUser.empty() || meetingNumber.empty())
        return false;
    const auto meeting = cloud.store().get("meeting", meetingNumber);
    if (!meeting)
        return false;
    const std::string service = "board-" + meetingNumber;
    for (const auto& [token, session] : cloud.store().list("boardtoken")) {
        const int64_t customer = jr::Id(session, "customer_id");
        if (customer <= 0 || jr::Text(session, "user_id") != boardUser || jr::Text(session, "service") != service)
            continue;
        const Json::Value& seat = jr::Object(jr::Object(*meeting, "seats"), std::to_string(customer).c_str());
        if (jr::Array(seat, "board").size() > 0)
            return true;
    }
    return false;
}

void End(CloudServer& cloud, const std::string& meetingNumber, int64_t customer)
{
    if (meetingNumber.empty() || customer <= 0)
        return;
    {
        MeetingLocks::Held held = cloud.meetingLock().hold(meetingNumber);
        if (auto doc = cloud.store().get("meeting", meetingNumber)) {
            Revoke(*doc, customer);
            if (!cloud.store().put("meeting", meetingNumber, *doc))
                std::fprintf(stderr, "localcloud: the removal of %lld could not be stored\n",
                             static_cast<long long>(customer));
        }
    }
    cloud.mediaHub().closeSeat(meetingNumber, customer);
    // Its board sessions of this meeting end with their tokens, and their
    // users leave the board groups.
    const std::string service = "board-" + meetingNumber;
    for (const auto& [token, session] : cloud.store().list("boardtoken")) {
        if (jr::Text(session, "service") != service || jr::Id(session, "customer_id") != customer)
            continue;
        cloud.store().remove("boardtoken", token);
        cloud.boardHub().disconnect(jr::Text(session, "user_id"), true);
        cloud.imHub().disconnect(jr::Text(session, "user_id"), true);
    }
}

} // namespace localcloud::seats
