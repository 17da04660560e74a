#pragma once
// Files the cloud keeps for its users, as an object store keeps them:
// random names, each with the meeting and owner it was stored for, served
// to that meeting's members or by a signed link that expires, within a
// per-user quota. A file without a record is served to nobody; the
// operator's public files (upgrade packages) carry a record that says so.

#include <json/json.h>

#include <cstdint>
#include <string>

namespace localcloud {

class CloudServer;
struct Caller;

namespace files {

constexpr long long kLinkLifeS = 24LL * 3600;           // a handed-out link is good for a day
constexpr long long kMaxObjectBytes = 256LL << 20;      // one stored object
constexpr long long kUserQuotaBytes = 1LL << 30;        // all objects of one board user
constexpr long long kLogQuotaBytes = 64LL << 20;        // log packages of one caller per day
constexpr long long kLogFileBytes = 48LL << 20;         // one log package
constexpr long long kGuestLogsPerAddressBytes = 64LL << 20; // every guest of one address, per day

// A fresh random stored name (128 bits, hex) with the extension of `like`
// (letters and digits only) kept.
std::string NewName(const std::string& like);
// Records who a stored file belongs to: its board user, customer and meeting;
// throws StoreWriteError when that cannot be stored (write no file then).
void Record(CloudServer& cloud, const std::string& name, const std::string& boardUser, int64_t customerId,
            const std::string& meetingId);
// Records `name` as a file anyone may read (the operator's upgrade
// packages) unless it has a record already; false when not stored.
bool RecordPublic(CloudServer& cloud, const std::string& name);
// Whether `customer` is one of the meeting's now: its host or an attendee
// seen in it, and not removed from it.
bool IsMember(CloudServer& cloud, const std::string& meetingId, int64_t customer);
// The address of a stored file as `holder` (the customer it is handed to;
// 0 for none) gets it: signed when it has a record, and for a file of a
// meeting bound to the holder, so it stops opening once the holder is
// removed from that meeting.
std::string Link(CloudServer& cloud, const std::string& name, int64_t holder);
// The signed part of a link as a request names it.
struct LinkQuery {
    std::string expires, holder, sig;
};
// Whether a request may read `name`: a public record, a valid signed link
// whose holder is the file's owner or not removed from the file's meeting, a
// member's (or the owner's) bearer token, or a board session of its meeting;
// never a name without a record.
bool MayRead(CloudServer& cloud, const std::string& name, const LinkQuery& link, const std::string& bearer,
             const std::string& boardToken);
// Adds `bytes` to the counter `key` when it stays within `limit`.
enum class Charged { Ok, OverLimit, StoreFailed };
Charged Charge(CloudServer& cloud, const std::string& key, long long bytes, long long limit);
// Takes `bytes` back off the counter `key` (what was charged for and then
// refused or removed); false when not stored.
bool Refund(CloudServer& cloud, const std::string& key, long long bytes);

class Incoming;
// A log package of `caller` received into `file` ("name" in `body`):
// counted against the caller's daily allowance, placed in the
// caller's folder of uploads; the meeting service's answer code.
int StoreLog(CloudServer& cloud, const Caller& caller, const Json::Value& body, Incoming& file, Json::Value& data);

} // namespace files
} // namespace localcloud
