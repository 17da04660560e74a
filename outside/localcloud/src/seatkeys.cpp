/*
 * Hands out, checks and withdraws the keys an attendee uses for a meeting's board and media
 * services, all kept in the meeting's JSON document. Issue writes fresh keys into the customer's
 * seat; BoardSigner and MediaHolder go the other way, from a signature or key to its customer, and
 * ClaimUserId decides which RTC user id that media seat may use. These work on a document the
 * caller loaded, so storing it is the caller's task, while End and BoardSession reach the store
 * themselves. Revoke marks the seat so that later Issue calls return empty keys.
 */
#include "seatkeys.h"

#include "boardhub.h"
#include "cloudserver.h"
#include "imhub.h"
#include "mediahub.h"
#include "wire/boardsignature.h"
#include "wire/jsonread.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>

namespace localcloud::seats {

namespace {

namespace jr = localcloud::jsonread;

// EVP_Digest reports success with 1; any other result is returned as an empty string.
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

// The newest `most` entries of a list with `entry` appended.
Json::Value AppendedEntry(const Json::Value& list, const Json::Value& entry, int most)
{
    Json::Value out(Json::arrayValue);
    const Json::ArrayIndex size = list.isArray() ? list.size() : 0;
    const Json::ArrayIndex keep = static_cast<Json::ArrayIndex>(most - 1);
    // The comparison comes before the subtraction because both numbers are unsigned and would wrap
    // for a short list. With most = 4 and six entries, keep is 3, so entries 3 to 5 are copied and
    // the new one becomes the fourth.
    for (Json::ArrayIndex i = size > keep ? size - keep : 0; i < size; ++i)
        if (list[i].isObject())
            out.append(list[i]);
    out.append(entry);
    return out;
}

// The form of the id a client derives for a device: an MD5 in hex.
bool IsDeviceForm(const std::string& userId)
{
    if (userId.size() != 32)
        return false;
    // Upper-case digits count too, although derived ids are lower-case. An upper-case copy of a
    // device id therefore fails ClaimUserId's exact comparison instead of being claimed as a free
    // name.
    for (char c : userId)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Seats are filed under the customer id as decimal text; this turns such a member name back into
// the number.
int64_t CustomerOf(const std::string& name)
{
    return jr::AsId(Json::Value(name));
}

} // namespace

// The three parts are joined without separators before hashing: device "abc", type 2 and customer
// 15 hash the text "abc215". The client derives the same id itself, so the order and the
// formatting must not change.
std::string MeetingUserId(const std::string& deviceId, int deviceType, int64_t customer)
{
    return HexDigest(EVP_md5(), deviceId + std::to_string(deviceType) + std::to_string(customer));
}

SeatKeys Issue(Json::Value& meeting, int64_t customer, const std::string& deviceId, int deviceType)
{
    SeatKeys keys;
    // Both keys stay empty on refusal and the document is left untouched.
    if (customer <= 0 || !meeting.isObject() || Removed(meeting, customer))
        return keys;
    keys.board = CloudServer::randomHex(16);
    keys.media = CloudServer::randomHex(16);
    // The board service signs with the key itself, so it is kept as it is
    // (this also makes the customer's seat).
    AddBoardKey(meeting, customer, keys.board);
    // Taken after AddBoardKey, which makes the seat this refers to.
    Json::Value& seat = meeting["seats"][std::to_string(customer)];
    Json::Value media;
    media["digest"] = MediaDigest(keys.media);
    // With no device named this stays empty, and ClaimUserId then refuses every id of a device's
    // form to the holder of this key.
    media["device"] = deviceId.empty() ? std::string() : MeetingUserId(deviceId, deviceType, customer);
    // Once kKeysPerCustomer media keys are held, a further lookup pushes out the oldest, whose
    // holder MediaHolder no longer finds.
    seat["media"] = AppendedEntry(seat["media"], media, kKeysPerCustomer);
    return keys;
}

MediaSeat MediaHolder(const Json::Value& meeting, const std::string& key)
{
    MediaSeat found;
    if (key.empty())
        return found;
    // The presented key is hashed once, then compared with the stored digests of all seats, since
    // the key itself does not say whose it is.
    const std::string digest = MediaDigest(key);
    const Json::Value& all = jr::Object(meeting, "seats");
    for (const std::string& name : all.getMemberNames())
        for (const Json::Value& k : jr::Array(all[name], "media"))
            if (SameSecret(jr::Text(k, "digest"), digest)) {
                found.customer = CustomerOf(name);
                found.device = jr::Text(k, "device");
                return found;
            }
    return found;
}

int64_t BoardSigner(const Json::Value& meeting, const std::string& source, const std::string& signature)
{
    if (signature.empty())
        return 0;
    const Json::Value& all = jr::Object(meeting, "seats");
    // A signature names no customer either, so it is computed again with each stored board key
    // until one matches. A customer's older keys still count while they remain in the list.
    for (const std::string& name : all.getMemberNames())
        for (const Json::Value& key : jr::Array(all[name], "board"))
            if (key.isString() && SameSecret(BoardSignature(source, key.asString()), signature))
                return CustomerOf(name);
    return 0;
}

bool ClaimUserId(Json::Value& meeting, const MediaSeat& seat, const std::string& userId, bool& changed)
{
    changed = false;
    if (seat.customer <= 0 || userId.empty() || !meeting.isObject())
        return false;
    // A device's id opens only the seat issued for that device: knowing
    // another's device id (the meeting hears them all) opens nothing.
    if (IsDeviceForm(userId))
        return !seat.device.empty() && userId == seat.device;
    const std::string self = std::to_string(seat.customer);
    const Json::Value& all = jr::Object(meeting, "seats");
    // Names are unique across the whole meeting, so the first holder found settles the answer. A
    // seat asking again for its own name gets true with changed still false, and nothing needs
    // storing.
    for (const std::string& name : all.getMemberNames())
        for (const Json::Value& held : jr::Array(all[name], "names"))
            if (jr::Text(held, "name") == userId)
                return name == self && jr::Text(held, "device") == seat.device;
    // A name can be added only to a seat that exists already. At the limit the claim is refused
    // rather than an older name dropped, because a dropped name would be free for another seat to
    // take.
    Json::Value& own = meeting["seats"][self];
    if (!own.isObject() || jr::Array(own, "names").size() >= static_cast<Json::ArrayIndex>(kNamesPerCustomer))
        return false;
    Json::Value entry;
    entry["name"] = userId;
    entry["device"] = seat.device;
    // The limit is passed plus one so that nothing falls out: AppendedEntry then keeps up to 16
    // earlier names, and at most 15 are present here.
    own["names"] = AppendedEntry(own["names"], entry, kNamesPerCustomer + 1);
    changed = true;
    return true;
}

void Revoke(Json::Value& meeting, int64_t customer)
{
    if (customer <= 0 || !meeting.isObject())
        return;
    // A customer who never had a seat gets one here, just to carry the removed mark that Issue
    // looks for.
    if (!meeting["seats"].isObject())
        meeting["seats"] = Json::Value(Json::objectValue);
    Json::Value& seat = meeting["seats"][std::to_string(customer)];
    if (!seat.isObject())
        seat = Json::Value(Json::objectValue);
    // Emptying the board list also ends the customer's board sessions, as BoardSession requires at
    // least one key there.
    seat["board"] = Json::Value(Json::arrayValue);
    seat["media"] = Json::Value(Json::arrayValue);
    seat["removed"] = true;
}

bool Removed(const Json::Value& meeting, int64_t customer)
{
    return jr::Bool(jr::Object(jr::Object(meeting, "seats"), std::to_string(customer).c_str()), "removed");
}

std::optional<Json::Value> BoardSession(CloudServer& cloud, const std::string& token)
{
    if (token.empty())
        return std::nullopt;
    auto session = cloud.store().get("boardtoken", token);
    if (!session)
        return std::nullopt;
    const std::string service = jr::Text(*session, "service");
    // Tests for the prefix; the six characters cut off below are "board-", so "board-123456"
    // belongs to meeting 123456.
    if (service.rfind("board-", 0) != 0)
        return session;
    // It lasts while its run does (one stored before runs were recorded,
    // while its seat does) and its attendee keeps a board key there.
    const auto meeting = cloud.store().get("meeting", service.substr(6));
    const int64_t customer = jr::Id(*session, "customer_id");
    const Json::Value& run = jr::Member(*session, "run");
    // The run is compared because a meeting number can outlive one run: a token from an earlier
    // run fails here even if its customer holds a seat again.
    const bool live = meeting && customer > 0 &&
                      (run.isNull() || jr::AsScalarText(run) == jr::Text(*meeting, "global_meeting_id")) &&
                      jr::Array(jr::Object(jr::Object(*meeting, "seats"), std::to_string(customer).c_str()), "board")
                              .size() > 0;
    if (live)
        return session;
    // A dead token is removed when it is next presented, so later calls stop at the store lookup.
    cloud.store().remove("boardtoken", token);
    return std::nullopt;
}

bool SessionAttends(const Json::Value& session, const std::string& meetingNumber)
{
    // The whole service name is compared, so a session of meeting 1234 does not pass for meeting
    // 123.
    return !meetingNumber.empty() && jr::Id(session, "customer_id") > 0 &&
           jr::Text(session, "service") == "board-" + meetingNumber;
}

void End(CloudServer& cloud, const std::string& meetingNumber, int64_t customer)
{
    if (meetingNumber.empty() || customer <= 0)
        return;
    {
        // The lock spans the read, the change and the write, so that keys issued meanwhile under
        // the same lock are not overwritten. It is released before the hubs are called.
        MeetingLocks::Held held = cloud.meetingLock().hold(meetingNumber);
        if (auto doc = cloud.store().get("meeting", meetingNumber)) {
            Revoke(*doc, customer);
            if (!cloud.store().put("meeting", meetingNumber, *doc))
                std::fprintf(stderr, "localcloud: the removal of %lld could not be stored\n",
                             static_cast<long long>(customer));
        }
    }
    // Closing comes after the keys are revoked; the other way round, a closed client could return
    // with a key that still worked.
    cloud.mediaHub().closeSeat(meetingNumber, customer);
    // Its board sessions of this meeting end with their tokens (and so the
    // IM signatures handed out for them), and their users leave the board
    // groups.
    const std::string service = "board-" + meetingNumber;
    for (const auto& [token, session] : cloud.store().list("boardtoken")) {
        if (jr::Text(session, "service") != service || jr::Id(session, "customer_id") != customer)
            continue;
        // The token goes before the sockets for the same reason: a reconnect must not find it.
        cloud.store().remove("boardtoken", token);
        cloud.boardHub().disconnect(jr::Text(session, "user_id"), true);
        cloud.imHub().disconnect(jr::Text(session, "user_id"), true);
    }
}

} // namespace localcloud::seats
