// The account service of the local cloud: password, SMS-code, QR-code,
// chat-app and anonymous logins, stored-token login and refresh, profile and
// password changes, deletion and upgrade information.

#include "accountguards.h"
#include "guests.h"
#include "hashworkers.h"
#include "attemptlimit.h"
#include "cloudserver.h"
#include "smsdelivery.h"
#include "wire/jsonread.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <stdexcept>
#include <vector>


namespace localcloud::account {

namespace {

// Error codes of the account service.
constexpr int kPhoneFormat = 201005;
constexpr int kParameter = 201012;
constexpr int kPasswordCheck = 201034;
constexpr int kPhoneTaken = 201058;
constexpr int kTooFrequent = 201076;  // code requests beyond their share
constexpr int kCodeNotSent = 100003;  // the delivery program failed ("远程服务错误")
constexpr int kCodeWrong = 201077;
constexpr int kStoreFailed = 1000; // the change could not be stored (a full disk)
constexpr int kCodeTriesUsed = 201508; // the code took its last wrong try
constexpr int kLoginExpired = 202010;
constexpr int kNoSuchUser = 202011;
constexpr int kWrongPassword = 202012;
constexpr int kThirdRefused = 201607;  // a third platform's ticket refused
constexpr int kChatRefused = 202025;   // a chat service's ticket refused
constexpr int kPasswordTries = 202013; // sign-in backs off after wrong passwords
constexpr int kNoUpgrade = 205001;
constexpr long long kTokenLifeMs = 2LL * 3600 * 1000;
constexpr long long kRefreshLifeMs = 30LL * 24 * 3600 * 1000; // a login not renewed within it signs in afresh
constexpr long long kCodeLifeMs = 5LL * 60 * 1000;
constexpr int kCodeTries = 5;           // wrong tries a code survives from one address
constexpr int kCodeTriesInAll = 20;     // from all addresses together
constexpr long long kTicketLifeMs = 2LL * 60 * 1000;
constexpr int kGuestsRefused = 201056;  // the operator lets no device sign in as a guest
constexpr long long kDayMs = 24LL * 3600 * 1000;
// Rows anyone may make: each has a life and a total (the store never fills
// with them), and its maker an address pace (AccountGuards).
constexpr size_t kLongUrlBytes = 2048;
constexpr long long kShortSigninLifeMs = kDayMs;
constexpr int64_t kShortSigninTotal = 20000;
constexpr long long kQrLifeMs = 5LL * 60 * 1000;
constexpr int64_t kQrTotal = 20000;
constexpr int64_t kCodeTotal = 20000;
// Guests unseen for a refresh token's life are removed with what they kept.
constexpr long long kGuestLifeMs = kRefreshLifeMs;
constexpr int64_t kGuestTotal = 50000;
constexpr long long kGuestPurgeEveryMs = 3600LL * 1000;
// Sessions an account keeps; a newer sign-in ends the oldest beyond.
constexpr Json::ArrayIndex kSessionsKept = 50;
constexpr long long kHashWaitMs = 20000; // for a hash slot, before the try is refused

namespace jr = localcloud::jsonread;

std::string hex(const unsigned char* data, size_t size)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string sha256Hex(const std::string& input)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    return hex(digest, sizeof digest);
}

// Stores of earlier versions: one SHA-256 of "salt:password".
std::string legacyHash(const std::string& salt, const std::string& password)
{
    return sha256Hex(salt + ":" + password);
}

// scrypt's cost as log2 of N: 14 (16 MiB, the interactive minimum) unless
// KM_LOCALCLOUD_SCRYPT_LOG2N names another from 10 to 20 at start.
int scryptLog2N()
{
    static const int value = [] {
        const char* text = std::getenv("KM_LOCALCLOUD_SCRYPT_LOG2N");
        const int n = text ? std::atoi(text) : 0;
        return n >= 10 && n <= 20 ? n : 14;
    }();
    return value;
}

constexpr uint64_t kScryptR = 8;
constexpr uint64_t kScryptP = 1;
constexpr size_t kScryptKeyBytes = 32;

bool scrypt(const std::string& password, const std::string& salt, int log2N, uint64_t r, uint64_t p,
            unsigned char* key)
{
    // scrypt's 16 MiB block would make glibc raise its mmap threshold once
    // freed, and the large transient buffers of every later request would
    // then stay in the heap after use: the threshold is pinned instead.
    KeepLargeBuffersMapped();
    const uint64_t n = uint64_t(1) << log2N;
    const uint64_t maxMem = 128 * r * (n + p + 2) + (1u << 20);
    // On the hash threads: a flood of sign-ins queues there and leaves the
    // other processors to joins.
    return RunOnHashWorkers([&] {
        return EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                              salt.size(), n, r, p, maxMem, key, kScryptKeyBytes) == 1;
    });
}

// "scrypt$<log2 N>$<r>$<p>$<salt>$<key>", every part but the numbers in hex.
std::string hashPassword(const std::string& password)
{
    const std::string salt = CloudServer::randomHex(16);
    unsigned char key[kScryptKeyBytes];
    if (!scrypt(password, salt, scryptLog2N(), kScryptR, kScryptP, key))
        throw std::runtime_error("password hash failed");
    return "scrypt$" + std::to_string(scryptLog2N()) + "$" + std::to_string(kScryptR) + "$" +
           std::to_string(kScryptP) + "$" + salt + "$" + hex(key, sizeof key);
}

std::vector<std::string> split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

enum class PasswordCheck { None, Wrong, Right, RightOld };

// RightOld: the password is right but stored the old way (to be upgraded).
PasswordCheck checkPassword(const Json::Value& a, const std::string& password)
{
    const std::string stored = jr::Text(a, "password_hash");
    if (stored.empty())
        return PasswordCheck::None;
    if (stored.rfind("scrypt$", 0) != 0)
        return SameSecret(stored, legacyHash(jr::Text(a, "salt"), password)) ? PasswordCheck::RightOld
                                                                              : PasswordCheck::Wrong;
    const std::vector<std::string> parts = split(stored, '$');
    if (parts.size() != 6)
        return PasswordCheck::Wrong;
    const int log2N = std::atoi(parts[1].c_str());
    const long r = std::atol(parts[2].c_str());
    const long p = std::atol(parts[3].c_str());
    if (log2N < 10 || log2N > 20 || r < 1 || r > 32 || p < 1 || p > 16)
        return PasswordCheck::Wrong;
    unsigned char key[kScryptKeyBytes];
    if (!scrypt(password, parts[4], log2N, static_cast<uint64_t>(r), static_cast<uint64_t>(p), key))
        return PasswordCheck::Wrong;
    return SameSecret(parts[5], hex(key, sizeof key)) ? PasswordCheck::Right : PasswordCheck::Wrong;
}

Json::Value fail(int errorCode, const std::string& tip = {})
{
    Json::Value r;
    r["resultCode"] = 1;
    r["errorCode"] = errorCode;
    if (!tip.empty())
        r["tipMsg"] = tip;
    return r;
}

Json::Value ok()
{
    Json::Value r;
    r["resultCode"] = 0;
    r["errorCode"] = 0;
    return r;
}

Json::Value wrap(const Json::Value& inner)
{
    Json::Value reply;
    reply["response"] = inner;
    return reply;
}

int refuse(Json::Value& reply, int code)
{
    reply = wrap(fail(code));
    return code;
}

std::optional<Json::Value> accountById(CloudServer& cloud, int64_t id)
{
    if (id == 0)
        return std::nullopt;
    auto doc = cloud.store().get("account", std::to_string(id));
    if (!doc || !doc->isObject() || jr::Bool(*doc, "deleted"))
        return std::nullopt;
    return doc;
}

std::optional<Json::Value> accountByLogin(CloudServer& cloud, const std::string& login)
{
    if (login.empty())
        return std::nullopt;
    auto id = cloud.store().get("login", login);
    if (!id)
        return std::nullopt;
    return accountById(cloud, jr::AsId(*id));
}

int64_t idOf(const Json::Value& a)
{
    return jr::Id(a, "customer_id");
}

void saveAccount(CloudServer& cloud, const Json::Value& a)
{
    cloud.store().mustPut("account", std::to_string(idOf(a)), a);
}

// `deviceKey`: the device that opens this guest account again, if any.
Json::Value newAccount(CloudServer& cloud, const std::string& phone, const std::string& loginName, bool anonymous,
                       const std::string& deviceKey = {})
{
    Json::Value a;
    const int64_t id = cloud.store().mustNextId("customer", 10000001);
    a["customer_id"] = static_cast<Json::Int64>(id);
    a["subscriber_id"] = static_cast<Json::Int64>(id + 50000000);
    a["phone"] = phone;
    a["login_name"] = loginName.empty() ? phone : loginName;
    a["nickname"] = anonymous ? "游客" : (phone.size() >= 4 ? "用户" + phone.substr(phone.size() - 4) : loginName);
    a["email"] = "";
    a["roomid"] = std::to_string(900000000 + id % 100000000);
    a["company_id"] = 0;
    a["company_name"] = "";
    a["anonymous"] = anonymous;
    a["password_hash"] = "";
    // The account and the names that find it land together.
    StoreBatch batch;
    batch.put("account", std::to_string(id), a);
    if (!phone.empty())
        batch.put("login", phone, Json::Value(static_cast<Json::Int64>(id)));
    if (!loginName.empty() && loginName != phone)
        batch.put("login", loginName, Json::Value(static_cast<Json::Int64>(id)));
    if (!deviceKey.empty())
        batch.put("anon", deviceKey, Json::Value(static_cast<Json::Int64>(id)));
    if (anonymous) {
        Json::Value guest;
        guest["seen"] = static_cast<Json::Int64>(CloudServer::nowMs());
        guest["anon"] = deviceKey;
        batch.put("guest", std::to_string(id), guest);
        guests::RecordCreator(batch, id); // what it stores costs that address
    }
    // Found by its personal meeting number without a scan.
    batch.put("roomowner", jr::Text(a, "roomid"), Json::Value(static_cast<Json::Int64>(id)));
    cloud.store().mustCommit(batch);
    return a;
}

// Issues a session for the account and builds the login answer R. The
// access token and its refresh token name each other: a refresh ends the
// access token it was issued with, and a stored login is taken back only
// as the pair.
std::mutex& sessionsMutex()
{
    static std::mutex m; // every account's session index is read, changed and written under it
    return m;
}

// Ends the listed sessions of the account in `batch`, keeping those `keep` accepts.
template <typename Keep>
Json::Value sessionsLeft(const Json::Value& index, StoreBatch& batch, Keep keep)
{
    Json::Value left(Json::arrayValue);
    for (const auto& s : jr::Member(index, "sessions")) {
        if (keep(s)) {
            left.append(s);
            continue;
        }
        batch.remove("token", jr::Text(s, "access"));
        batch.remove("refresh", jr::Text(s, "refresh"));
    }
    return left;
}

// Ends the account's sessions but the one of `keepAccess` (empty: every one).
void endSessions(CloudServer& cloud, int64_t customer, const std::string& keepAccess)
{
    std::lock_guard<std::mutex> lock(sessionsMutex());
    const std::string id = std::to_string(customer);
    const auto index = cloud.store().get("sessionsof", id);
    if (!index)
        return;
    StoreBatch batch;
    Json::Value doc;
    doc["sessions"] = sessionsLeft(*index, batch, [&](const Json::Value& s) {
        return !keepAccess.empty() && jr::Text(s, "access") == keepAccess;
    });
    batch.put("sessionsof", id, doc);
    cloud.store().mustCommit(batch);
}

// Ends one session (its access token and the refresh token issued with it).
void endSession(CloudServer& cloud, int64_t customer, const std::string& access)
{
    std::lock_guard<std::mutex> lock(sessionsMutex());
    const std::string id = std::to_string(customer);
    StoreBatch batch;
    if (auto session = cloud.store().get("token", access)) {
        const std::string refresh = jr::Text(*session, "refresh");
        if (!refresh.empty())
            batch.remove("refresh", refresh);
    }
    batch.remove("token", access);
    if (const auto index = cloud.store().get("sessionsof", id)) {
        Json::Value doc;
        doc["sessions"] = sessionsLeft(*index, batch, [&](const Json::Value& s) { return jr::Text(s, "access") != access; });
        batch.put("sessionsof", id, doc);
    }
    cloud.store().mustCommit(batch);
}

Json::Value loginAnswer(CloudServer& cloud, const Json::Value& a, int platform, const std::string& replacedAccess = {})
{
    const std::string access = cloud.randomHex(16);
    const std::string refresh = cloud.randomHex(16);
    Json::Value session;
    session["customer_id"] = static_cast<Json::Int64>(idOf(a));
    session["anonymous"] = jr::Bool(a, "anonymous");
    session["expires"] = static_cast<Json::Int64>(CloudServer::nowMs() + kTokenLifeMs);
    session["platform"] = platform;
    session["refresh"] = refresh;
    Json::Value refreshDoc = session;
    refreshDoc.removeMember("refresh");
    refreshDoc["access"] = access;
    refreshDoc["expires"] = static_cast<Json::Int64>(CloudServer::nowMs() + kRefreshLifeMs);
    // The pair names each other: both or neither; the account's index of
    // its sessions names them in the same write.
    StoreBatch batch;
    batch.put("token", access, session);
    batch.put("refresh", refresh, refreshDoc);
    {
        std::lock_guard<std::mutex> lock(sessionsMutex());
        const std::string id = std::to_string(idOf(a));
        const auto index = cloud.store().get("sessionsof", id);
        const long long now = CloudServer::nowMs();
        Json::Value kept = sessionsLeft(index ? *index : Json::Value(), batch, [&](const Json::Value& s) {
            return jr::Int(s, "expires") >= now && jr::Text(s, "access") != replacedAccess;
        });
        // The oldest go first beyond the number kept.
        Json::Value doc;
        doc["sessions"] = Json::Value(Json::arrayValue);
        const Json::ArrayIndex drop = kept.size() >= kSessionsKept ? kept.size() - kSessionsKept + 1 : 0;
        for (Json::ArrayIndex i = 0; i < kept.size(); ++i) {
            if (i < drop) {
                batch.remove("token", jr::Text(kept[i], "access"));
                batch.remove("refresh", jr::Text(kept[i], "refresh"));
            } else {
                doc["sessions"].append(kept[i]);
            }
        }
        Json::Value entry;
        entry["access"] = access;
        entry["refresh"] = refresh;
        entry["expires"] = refreshDoc["expires"];
        doc["sessions"].append(entry);
        batch.put("sessionsof", id, doc);
        cloud.store().mustCommit(batch);
    }
    Json::Value r = ok();
    r["customerId"] = std::to_string(idOf(a));
    r["subscriberId"] = std::to_string(jr::Id(a, "subscriber_id"));
    r["loginName"] = jr::Text(a, "login_name");
    r["nickName"] = jr::Text(a, "nickname");
    r["accessToken"] = access;
    r["refreshToken"] = refresh;
    r["expiresIn"] = static_cast<Json::Int64>(kTokenLifeMs / 1000);
    r["cloudType"] = platform == 2 ? 2 : 1;
    r["anonymous"] = jr::Bool(a, "anonymous");
    return r;
}

// The account of a caller its row admitted by an access token.
std::optional<Json::Value> accountOfCaller(CloudServer& cloud, const Caller& caller)
{
    if (caller.kind != Caller::Kind::Account || !caller.known())
        return std::nullopt;
    return accountById(cloud, caller.customerId);
}

// Whether the caller is the service that vouches for its users under `service`.
bool isService(const Caller& caller, const std::string& service)
{
    return caller.kind == Caller::Kind::Service && !caller.service.empty() && caller.service == service;
}

// Mainland mobile numbers: "1" and ten more digits.
bool validPhone(const std::string& phone)
{
    if (phone.size() != 11 || phone[0] != '1')
        return false;
    for (char c : phone)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A key of the peer address for the limits, empty for loopback peers.
std::string addressKey()
{
    const std::string peer = CloudServer::requestPeer();
    return peer.empty() ? std::string() : "addr:" + peer;
}

// The key of an account (or meeting) and address pair for the limits.
std::string pairKey(const std::string& subject, const std::string& address)
{
    return subject + "|" + (address.empty() ? std::string("local") : address);
}

// Before a password is hashed: every hash counts for its account and
// address pair and for its address, whether it turns out right or not
// (a success resets nothing here).
bool mayHash(CloudServer& cloud, const std::string& subject, const std::string& address)
{
    AccountGuards& guards = cloud.guards();
    if (!guards.hashes.take(pairKey(subject, address)))
        return false;
    if (!address.empty() && !guards.addressHashes.take(address)) {
        guards.hashes.refund(pairKey(subject, address));
        return false;
    }
    return true;
}

// Checks the SMS code sent to the phone; a right one is used up. A code
// survives kCodeTries wrong tries from one address (that address is then
// refused it) and kCodeTriesInAll from all; the caller's address backs off
// after wrong codes of any number. Answers 0 or the refusal's code.
int checkCode(CloudServer& cloud, const std::string& phone, const std::string& code)
{
    AttemptLimit& limit = cloud.limits().codeChecks;
    const std::string address = addressKey();
    if (!TakeBoth(limit, {}, address))
        return kTooFrequent;
    // Tries counted at once by several connections must all be counted.
    static std::mutex codesMutex;
    std::lock_guard<std::mutex> lock(codesMutex);
    auto doc = cloud.store().get("smscode", phone);
    if (!doc || !doc->isObject() || jr::Int(*doc, "expires") < CloudServer::nowMs())
        return kCodeWrong;
    const std::string by = address.empty() ? std::string("local") : address;
    Json::Value& triesBy = (*doc)["tries_by"];
    if (!triesBy.isObject())
        triesBy = Json::Value(Json::objectValue);
    if (jr::Int(*doc, "tries") >= kCodeTriesInAll || jr::Int(triesBy, by.c_str()) >= kCodeTries)
        return kCodeTriesUsed;
    if (code.empty() || !SameSecret(jr::Text(*doc, "code"), code)) {
        const int64_t tries = jr::Int(*doc, "tries") + 1;
        const int64_t mine = jr::Int(triesBy, by.c_str()) + 1;
        (*doc)["tries"] = static_cast<Json::Int64>(tries);
        // Bounded by kCodeTriesInAll addresses at most.
        triesBy[by] = static_cast<Json::Int64>(mine);
        cloud.store().mustPut("smscode", phone, *doc);
        return tries >= kCodeTriesInAll || mine >= kCodeTries ? kCodeTriesUsed : kCodeWrong;
    }
    cloud.store().mustRemove("smscode", phone); // a code kept would open twice
    RefundBoth(limit, {}, address);
    return 0;
}

void setPassword(Json::Value& a, const std::string& password)
{
    a.removeMember("salt");
    a["password_hash"] = hashPassword(password);
}

bool validPassword(const std::string& password)
{
    return password.size() >= 6 && password.size() <= 15;
}

Json::Value profile(const Json::Value& a)
{
    Json::Value info;
    info["nickName"] = jr::Text(a, "nickname");
    info["phone"] = jr::Text(a, "phone");
    info["mobilePhone"] = jr::Text(a, "phone");
    info["email"] = jr::Text(a, "email");
    info["mobilePhoneChecked"] = jr::Text(a, "phone").empty() ? 0 : 1;
    return info;
}

int versionNumber(const std::string& text)
{
    return std::atoi(text.c_str());
}

// Guest accounts are found by a hash of the secret the device made (the
// device id is seen by every attendee of a meeting and opens nothing).
constexpr size_t kMinDeviceSecret = 32;

std::string deviceSecretKey(const std::string& secret)
{
    return "secret:" + sha256Hex("device-secret:" + secret);
}

// Chat-app and enterprise-platform sign-ins: the user's own service (the
// chat service, the platform), known to the cloud by a service key its
// administrator issued, asks for a one-time ticket for its user; the sign-in
// redeems it, once and soon. A name alone opens nothing.
std::string serviceOfKey(CloudServer& cloud, const std::string& key)
{
    if (key.empty())
        return {};
    auto doc = cloud.store().get("servicekey", sha256Hex("service-key:" + key));
    return doc ? jr::Text(*doc, "service") : std::string();
}

std::string issueTicket(CloudServer& cloud, const std::string& login)
{
    const std::string ticket = cloud.randomHex(24);
    Json::Value doc;
    doc["login"] = login;
    doc["expires"] = static_cast<Json::Int64>(CloudServer::nowMs() + kTicketLifeMs);
    cloud.store().mustPut("ticket", sha256Hex("ticket:" + ticket), doc);
    return ticket;
}

bool redeemTicket(CloudServer& cloud, const std::string& ticket, const std::string& login)
{
    if (ticket.empty())
        return false;
    const std::string key = sha256Hex("ticket:" + ticket);
    static std::mutex ticketsMutex; // two redemptions at once: one wins
    std::lock_guard<std::mutex> lock(ticketsMutex);
    auto doc = cloud.store().get("ticket", key);
    if (!doc || !doc->isObject())
        return false;
    cloud.store().mustRemove("ticket", key); // a ticket kept would open twice
    return jr::Int(*doc, "expires") >= CloudServer::nowMs() && SameSecret(jr::Text(*doc, "login"), login);
}

// Removes the guests unseen for their life, with their sessions and the
// names that found them: at most once in kGuestPurgeEveryMs unless `now`.
void purgeGuests(CloudServer& cloud, bool now)
{
    const long long steady = AttemptLimit::SteadyMs();
    std::atomic<long long>& last = cloud.guards().lastGuestPurgeMs;
    long long was = last.load();
    if (!now && was != 0 && steady - was < kGuestPurgeEveryMs)
        return;
    if (!last.compare_exchange_strong(was, steady))
        return; // another request purges
    const long long oldest = CloudServer::nowMs() - kGuestLifeMs;
    for (const auto& [id, guest] : cloud.store().list("guest")) {
        if (jr::Int(guest, "seen") >= oldest)
            continue;
        const int64_t customer = jr::AsId(Json::Value(id));
        std::lock_guard<std::mutex> lock(sessionsMutex());
        StoreBatch batch;
        if (const auto index = cloud.store().get("sessionsof", id))
            sessionsLeft(*index, batch, [](const Json::Value&) { return false; });
        batch.remove("sessionsof", id);
        if (const auto a = accountById(cloud, customer))
            batch.remove("roomowner", jr::Text(*a, "roomid"));
        if (!jr::Text(guest, "anon").empty())
            batch.remove("anon", jr::Text(guest, "anon"));
        batch.remove("account", id);
        batch.remove("guest", id);
        guests::RemoveStored(cloud, customer); // its logs and objects, given back to its maker's total
        if (!cloud.store().commit(batch))
            return; // a full disk: the next purge tries again
    }
}

} // namespace

Json::Value CreateAccount(CloudServer& cloud, const Json::Value& body)
{
    const std::string phone = jr::Text(body, "phone");
    auto a = accountByLogin(cloud, phone.empty() ? jr::Text(body, "login_name") : phone);
    if (!a)
        a = newAccount(cloud, phone, jr::Text(body, "login_name"), false);
    const std::string oldRoom = jr::Text(*a, "roomid");
    for (const char* key : {"nickname", "email", "company_name", "roomid"})
        if (jr::Member(body, key).isString())
            (*a)[key] = jr::Text(body, key);
    if (body.isMember("company_id"))
        (*a)["company_id"] = jr::Int32(body, "company_id");
    if (jr::Member(body, "password").isString()) {
        HashGate::Slot slot(cloud.guards().hashGate, kHashWaitMs);
        if (!slot.ok())
            throw StoreWriteError();
        setPassword(*a, jr::Text(body, "password"));
    }
    StoreBatch batch;
    batch.put("account", std::to_string(idOf(*a)), *a);
    if (oldRoom != jr::Text(*a, "roomid")) {
        batch.remove("roomowner", oldRoom);
        batch.put("roomowner", jr::Text(*a, "roomid"), Json::Value(static_cast<Json::Int64>(idOf(*a))));
    }
    cloud.store().mustCommit(batch);
    Json::Value out = *a;
    out.removeMember("password_hash");
    out.removeMember("salt");
    return out;
}

std::string IssueServiceKey(CloudServer& cloud, const std::string& service)
{
    if (service != "chat" && (service.rfind("third:", 0) != 0 || service.size() <= 6))
        return {};
    // A new key replaces the service's earlier one, at once.
    StoreBatch batch;
    if (auto old = cloud.store().get("servicekeyof", service))
        batch.remove("servicekey", jr::AsText(*old));
    const std::string key = cloud.randomHex(24);
    const std::string hash = sha256Hex("service-key:" + key);
    Json::Value doc;
    doc["service"] = service;
    batch.put("servicekey", hash, doc);
    batch.put("servicekeyof", service, Json::Value(hash));
    cloud.store().mustCommit(batch);
    return key;
}

bool ConfirmQr(CloudServer& cloud, const std::string& qrId, int64_t customerId)
{
    auto doc = cloud.store().get("qr", qrId);
    auto a = accountById(cloud, customerId);
    if (qrId.empty() || !doc || !doc->isObject() || !a || jr::Bool(*a, "anonymous"))
        return false;
    (*doc)["state"] = 1;
    (*doc)["customer_id"] = static_cast<Json::Int64>(customerId);
    cloud.store().mustPut("qr", qrId, *doc);
    return true;
}

namespace {

int handleOp(CloudServer& cloud, const std::string& op, const Caller& caller, const Json::Value& body, Json::Value& reply)
{
    const int platform = jr::Int32(body, "platform", 1);
    if (op == "anonymous") {
        if (!cloud.options().guestSignIn)
            return refuse(reply, kGuestsRefused);
        const std::string secret = jr::Text(body, "device_secret");
        std::optional<Json::Value> a;
        const bool keyed = secret.size() >= kMinDeviceSecret && secret.size() <= 256;
        if (keyed)
            if (auto id = cloud.store().get("anon", deviceSecretKey(secret)))
                a = accountById(cloud, jr::AsId(*id));
        if (a) {
            Json::Value seen;
            seen["seen"] = static_cast<Json::Int64>(CloudServer::nowMs());
            seen["anon"] = deviceSecretKey(secret);
            cloud.store().mustPut("guest", std::to_string(idOf(*a)), seen);
        } else {
            // A new guest costs its address: paced there, and all guests
            // under one total (those unseen for their life go first).
            purgeGuests(cloud, false);
            if (!TakeBoth(cloud.guards().guests, {}, addressKey()))
                return refuse(reply, kTooFrequent);
            int64_t guests = cloud.store().count("guest");
            if (guests >= kGuestTotal) {
                purgeGuests(cloud, true);
                guests = cloud.store().count("guest");
            }
            if (guests < 0 || guests >= kGuestTotal)
                return refuse(reply, kTooFrequent);
            // Without a secret of its own a device gets a guest account
            // nobody can open again.
            a = newAccount(cloud, "", "", true, keyed ? deviceSecretKey(secret) : std::string());
        }
        reply = wrap(loginAnswer(cloud, *a, platform));
        return 0;
    }
    if (op == "signin") {
        AttemptLimit& limit = cloud.limits().passwords;
        const std::string address = addressKey();
        if (!TakeBoth(limit, {}, address))
            return refuse(reply, kPasswordTries);
        auto a = accountByLogin(cloud, jr::Text(body, "user"));
        if (!a)
            return refuse(reply, kNoSuchUser); // counted for the address: names are swept too
        // Wrong passwords hold back the address that made them, and the
        // account as a whole only for addresses that failed on it: the
        // owner's right password from an address of its own still opens.
        const std::string subject = "account:" + std::to_string(idOf(*a));
        GuessLimit& guesses = cloud.guards().passwords;
        if (!guesses.take(subject, address)) {
            RefundBoth(limit, {}, address);
            return refuse(reply, kPasswordTries);
        }
        const std::string password = jr::Text(body, "password");
        PasswordCheck check = PasswordCheck::Wrong;
        if (!mayHash(cloud, subject, address)) {
            guesses.refund(subject, address);
            RefundBoth(limit, {}, address);
            return refuse(reply, kPasswordTries);
        }
        {
            HashGate::Slot slot(cloud.guards().hashGate, kHashWaitMs);
            if (!slot.ok()) {
                guesses.refund(subject, address);
                RefundBoth(limit, {}, address);
                return refuse(reply, kPasswordTries);
            }
            check = checkPassword(*a, password);
            if (check == PasswordCheck::RightOld)
                setPassword(*a, password);
        }
        if (check != PasswordCheck::Right && check != PasswordCheck::RightOld) {
            guesses.wrong(subject, address);
            return refuse(reply, kWrongPassword);
        }
        guesses.right(subject, address);
        RefundBoth(limit, {}, address);
        if (check == PasswordCheck::RightOld)
            saveAccount(cloud, *a);
        reply = wrap(loginAnswer(cloud, *a, platform));
        return 0;
    }
    if (op == "authCode") {
        const std::string phone = jr::Text(body, "phone");
        if (!validPhone(phone))
            return refuse(reply, kPhoneFormat);
        // Codes per address (of any phone), and per phone and address pair
        // with a slower pace for the phone as a whole, that an address which
        // asked for none may still pass: a stranger's requests never keep
        // the owner from a code.
        AttemptLimit& limit = cloud.limits().codeRequests;
        GuessLimit& requests = cloud.guards().codeRequests;
        const std::string subject = "phone:" + phone;
        const std::string address = addressKey();
        if (!TakeBoth(limit, {}, address))
            return refuse(reply, kTooFrequent);
        if (!requests.take(subject, address)) {
            RefundBoth(limit, {}, address);
            return refuse(reply, kTooFrequent);
        }
        if (!cloud.store().get("smscode", phone) && !RoomForRow(cloud, "smscode", kCodeTotal)) {
            requests.refund(subject, address);
            RefundBoth(limit, {}, address);
            return refuse(reply, kTooFrequent);
        }
        const std::string code = cloud.randomDigits(6);
        Json::Value doc;
        doc["code"] = code;
        doc["kind"] = jr::Int32(body, "kind");
        doc["tries"] = 0;
        doc["expires"] = static_cast<Json::Int64>(CloudServer::nowMs() + kCodeLifeMs);
        cloud.store().mustPut("smscode", phone, doc);
        if (!DeliverSmsCode(cloud.options(), phone, code)) {
            // Nobody got it: it opens nothing, and the try is not counted.
            cloud.store().mustRemove("smscode", phone);
            requests.refund(subject, address);
            RefundBoth(limit, {}, address);
            return refuse(reply, kCodeNotSent);
        }
        requests.wrong(subject, address); // counted for the phone's pace
        cloud.rememberSmsCode(phone, code);
        reply = wrap(ok());
        return 0;
    }
    if (op == "regist") {
        // SMS-code login; registers the phone number on first use.
        const std::string phone = jr::Text(body, "phone");
        if (const int code = checkCode(cloud, phone, jr::Text(body, "code")))
            return refuse(reply, code);
        auto a = accountByLogin(cloud, phone);
        if (!a)
            a = newAccount(cloud, phone, "", false);
        reply = wrap(loginAnswer(cloud, *a, platform));
        return 0;
    }
    if (op == "signinWithDatas" && jr::Bool(body, "keep_token")) {
        // The chat app's stored login: signed in again on the same tokens,
        // which must be one session's pair.
        const std::string access = jr::Text(body, "access_token");
        const std::string refresh = jr::Text(body, "refresh_token");
        auto session = access.empty() ? std::nullopt : cloud.store().get("token", access);
        auto refreshDoc = refresh.empty() ? std::nullopt : cloud.store().get("refresh", refresh);
        std::optional<Json::Value> a;
        if (session && refreshDoc && jr::Int(*session, "expires") >= CloudServer::nowMs() &&
            jr::Int(*refreshDoc, "expires") >= CloudServer::nowMs() &&
            SameSecret(jr::Text(*session, "refresh"), refresh) && SameSecret(jr::Text(*refreshDoc, "access"), access) &&
            jr::Id(*session, "customer_id") == jr::Id(*refreshDoc, "customer_id"))
            a = accountById(cloud, jr::Id(*session, "customer_id"));
        if (!a)
            return refuse(reply, kLoginExpired);
        Json::Value r = ok();
        r["customerId"] = std::to_string(idOf(*a));
        r["subscriberId"] = std::to_string(jr::Id(*a, "subscriber_id"));
        r["loginName"] = jr::Text(*a, "login_name");
        r["nickName"] = jr::Text(*a, "nickname");
        r["accessToken"] = access;
        r["refreshToken"] = refresh;
        r["expiresIn"] = static_cast<Json::Int64>((jr::Int(*session, "expires") - CloudServer::nowMs()) / 1000);
        r["cloudType"] = jr::Int32(*session, "platform", 1) == 2 ? 2 : 1;
        r["anonymous"] = jr::Bool(*a, "anonymous");
        reply = wrap(r);
        return 0;
    }
    if (op == "signinWithDatas" || op == "refreshToken") {
        const std::string refresh = jr::Text(body, "refresh_token");
        auto session = refresh.empty() ? std::nullopt : cloud.store().get("refresh", refresh);
        std::optional<Json::Value> a;
        // Refresh records kept from before they had a life of their own (no
        // "expires") still count once.
        if (session && session->isObject() &&
            (!session->isMember("expires") || jr::Int(*session, "expires") >= CloudServer::nowMs()))
            a = accountById(cloud, jr::Id(*session, "customer_id"));
        if (!a)
            return refuse(reply, kLoginExpired);
        // The access token issued with it ends here too; a pair that
        // could not be ended is not renewed.
        StoreBatch ended;
        ended.remove("refresh", refresh);
        const std::string oldAccess = jr::Text(*session, "access");
        if (!oldAccess.empty())
            ended.remove("token", oldAccess);
        cloud.store().mustCommit(ended);
        reply = wrap(loginAnswer(cloud, *a, jr::Int32(*session, "platform", 1), oldAccess));
        return 0;
    }
    if (op == "loginAndRegister") {
        const std::string name = jr::Text(body, "name");
        if (name.empty())
            return refuse(reply, kParameter);
        if (!redeemTicket(cloud, jr::Text(body, "ticket"), "chat:" + name))
            return refuse(reply, kChatRefused);
        auto a = accountByLogin(cloud, "chat:" + name);
        if (!a) {
            a = newAccount(cloud, "", "chat:" + name, false);
            (*a)["nickname"] = name;
            saveAccount(cloud, *a);
        }
        reply = wrap(loginAnswer(cloud, *a, platform));
        return 0;
    }
    if (op == "thirdBind") {
        // Enterprise platform: the bound account lives in the company of the code.
        const std::string thirdPlatform = jr::Text(body, "third_platform");
        const std::string thirdUser = jr::Text(body, "third_user_id");
        const std::string company = jr::Text(body, "company_code");
        if (thirdPlatform.empty() || thirdUser.empty())
            return refuse(reply, kParameter);
        const std::string login = "third:" + thirdPlatform + ":" + thirdUser;
        if (!redeemTicket(cloud, jr::Text(body, "ticket"), login))
            return refuse(reply, kThirdRefused);
        auto a = accountByLogin(cloud, login);
        if (!a) {
            a = newAccount(cloud, "", login, false);
            (*a)["nickname"] = thirdUser;
            (*a)["company_id"] = std::atoi(company.c_str());
            (*a)["company_name"] = company;
            saveAccount(cloud, *a);
        }
        Json::Value info = loginAnswer(cloud, *a, 2);
        info["thirdToken"] = cloud.randomHex(16);
        Json::Value r = ok();
        r["loginInfo"] = info;
        reply = wrap(r);
        return 0;
    }
    if (op == "chatTicket") {
        // Asked by the chat service, its key as the bearer.
        const std::string name = jr::Text(body, "name");
        if (name.empty() || !isService(caller, "chat"))
            return refuse(reply, kChatRefused);
        Json::Value r = ok();
        r["ticket"] = issueTicket(cloud, "chat:" + name);
        reply = wrap(r);
        return 0;
    }
    if (op == "thirdTicket") {
        // Asked by the enterprise platform for one of its users, its key as the bearer.
        const std::string thirdPlatform = jr::Text(body, "third_platform");
        const std::string thirdUser = jr::Text(body, "third_user_id");
        if (thirdPlatform.empty() || thirdUser.empty() ||
            !isService(caller, "third:" + thirdPlatform))
            return refuse(reply, kThirdRefused);
        Json::Value r = ok();
        r["ticket"] = issueTicket(cloud, "third:" + thirdPlatform + ":" + thirdUser);
        reply = wrap(r);
        return 0;
    }
    if (op == "qrCreate") {
        const std::string address = addressKey();
        if (!address.empty() && !cloud.guards().rows.take(address)) {
            reply = fail(kTooFrequent);
            return kTooFrequent;
        }
        if (!RoomForRow(cloud, "qr", kQrTotal)) {
            reply = fail(kTooFrequent);
            return kTooFrequent;
        }
        const std::string id = cloud.randomHex(16);
        Json::Value doc;
        doc["state"] = 0;
        doc["expires"] = static_cast<Json::Int64>(CloudServer::nowMs() + kQrLifeMs);
        cloud.store().mustPut("qr", id, doc);
        reply = ok();
        reply["qr_id"] = id;
        reply["url"] = cloud.baseUrl() + "/qr/" + id;
        return 0;
    }
    if (op == "qrPoll") {
        // Answered at the top level: resultCode 0 with the login, 1 still waiting.
        const std::string id = jr::Text(body, "qr_id");
        auto doc = id.empty() ? std::nullopt : cloud.store().get("qr", id);
        if (!doc || !doc->isObject() || Expired(*doc)) {
            reply = fail(kParameter);
            return kParameter;
        }
        if (jr::Int(*doc, "state") == 0) {
            reply["resultCode"] = 1;
            reply["errorCode"] = 0;
            reply["waiting"] = true;
            return 0;
        }
        auto a = accountById(cloud, jr::Id(*doc, "customer_id"));
        cloud.store().mustRemove("qr", id);
        if (!a) {
            reply = fail(kNoSuchUser);
            return kNoSuchUser;
        }
        reply = loginAnswer(cloud, *a, platform);
        return 0;
    }
    if (op == "shortSigninUrl") {
        const std::string longUrl = jr::Text(body, "long_url");
        if (longUrl.size() > kLongUrlBytes) {
            reply = fail(kParameter);
            return kParameter;
        }
        const std::string address = addressKey();
        if ((!address.empty() && !cloud.guards().rows.take(address)) ||
            !RoomForRow(cloud, "shorturl", kShortSigninTotal)) {
            reply = fail(kTooFrequent);
            return kTooFrequent;
        }
        const std::string code = cloud.randomHex(8);
        Json::Value doc;
        doc["long_url"] = longUrl;
        doc["expires"] = static_cast<Json::Int64>(CloudServer::nowMs() + kShortSigninLifeMs);
        cloud.store().mustPut("shorturl", code, doc);
        reply = ok();
        reply["data"] = cloud.baseUrl() + "/s/" + code;
        return 0;
    }
    if (op == "verifyCode") {
        if (const int code = checkCode(cloud, jr::Text(body, "phone"), jr::Text(body, "code")))
            return refuse(reply, code);
        reply = wrap(ok());
        return 0;
    }
    if (op == "resetPasswd" || op == "modPasswdByCode") {
        const std::string phone = jr::Text(body, "phone");
        const std::string password = jr::Text(body, "password");
        if (!validPassword(password))
            return refuse(reply, 201009);
        if (const int code = checkCode(cloud, phone, jr::Text(body, "code")))
            return refuse(reply, code);
        auto a = accountByLogin(cloud, phone);
        if (!a)
            return refuse(reply, kNoSuchUser);
        const std::string subject = "account:" + std::to_string(idOf(*a));
        const std::string address = addressKey();
        if (!mayHash(cloud, subject, address))
            return refuse(reply, kPasswordTries);
        {
            HashGate::Slot slot(cloud.guards().hashGate, kHashWaitMs);
            if (!slot.ok())
                return refuse(reply, kPasswordTries);
            setPassword(*a, password);
        }
        saveAccount(cloud, *a);
        // Whoever knew the old password is out: every session ends but the
        // caller's own (a signed-in client that changes its password by code
        // names its session).
        const std::string own = jr::Text(body, "token");
        endSessions(cloud, idOf(*a), !own.empty() && cloud.caller(own).customerId == idOf(*a) ? own : std::string());
        cloud.guards().passwords.right(subject, address);
        reply = wrap(ok());
        return 0;
    }
    if (op == "checkUpdate") {
        auto upgrade = cloud.store().get("config", "upgrade");
        if (!upgrade || versionNumber(jr::Text(*upgrade, "versionCode", "0")) <=
                            versionNumber(jr::Text(body, "version", "0"))) {
            reply = wrap(fail(kNoUpgrade, "已是最新版本"));
            return kNoUpgrade;
        }
        Json::Value r = ok();
        for (const char* key : {"latestVersionName", "updateFlag", "versionDesc", "downloadUrl", "fileSha256"})
            if ((*upgrade).isMember(key))
                r[key] = (*upgrade)[key];
        reply = wrap(r);
        return 0;
    }
    if (op == "reportUpgrade") {
        reply = wrap(ok());
        return 0;
    }

    // Everything below needs a signed-in session.
    auto a = accountOfCaller(cloud, caller);
    if (!a)
        return refuse(reply, kLoginExpired);
    if (op == "qrConfirm") {
        // The phone that scans confirms for the user it is signed in as.
        if (!ConfirmQr(cloud, jr::Text(body, "qr_id"), idOf(*a))) {
            reply = fail(kParameter);
            return kParameter;
        }
        reply = ok();
        return 0;
    }
    if (op == "logout") {
        endSession(cloud, idOf(*a), caller.token);
        reply = wrap(ok());
        return 0;
    }
    if (op == "userInfo") {
        Json::Value r = ok();
        r["customerInfo"] = profile(*a);
        reply = wrap(r);
        return 0;
    }
    if (op == "modUserInfo") {
        if (body.isMember("nick_name")) {
            const std::string nick = jr::Text(body, "nick_name");
            if (nick.empty() || nick.size() > 96)
                return refuse(reply, 201014);
            (*a)["nickname"] = nick;
        }
        if (body.isMember("email"))
            (*a)["email"] = jr::Text(body, "email");
        saveAccount(cloud, *a);
        Json::Value r = ok();
        r["customerInfo"] = profile(*a);
        reply = wrap(r);
        return 0;
    }
    if (op == "modPhone") {
        const std::string phone = jr::Text(body, "phone");
        if (const int code = checkCode(cloud, phone, jr::Text(body, "code")))
            return refuse(reply, code);
        auto other = accountByLogin(cloud, phone);
        if (other && idOf(*other) != idOf(*a))
            return refuse(reply, kPhoneTaken);
        const std::string old = jr::Text(*a, "phone");
        StoreBatch batch;
        if (!old.empty())
            batch.remove("login", old);
        (*a)["phone"] = phone;
        batch.put("login", phone, Json::Value(static_cast<Json::Int64>(idOf(*a))));
        batch.put("account", std::to_string(idOf(*a)), *a);
        cloud.store().mustCommit(batch);
        reply = wrap(ok());
        return 0;
    }
    if (op == "modPasswd") {
        const std::string password = jr::Text(body, "new");
        if (!validPassword(password))
            return refuse(reply, 201009);
        // Paced as a sign-in is, and every hash counted before it runs.
        const std::string subject = "account:" + std::to_string(idOf(*a));
        const std::string address = addressKey();
        GuessLimit& guesses = cloud.guards().passwords;
        if (!guesses.take(subject, address))
            return refuse(reply, kPasswordTries);
        if (!mayHash(cloud, subject, address)) {
            guesses.refund(subject, address);
            return refuse(reply, kPasswordTries);
        }
        {
            HashGate::Slot slot(cloud.guards().hashGate, kHashWaitMs);
            if (!slot.ok()) {
                guesses.refund(subject, address);
                return refuse(reply, kPasswordTries);
            }
            if (checkPassword(*a, jr::Text(body, "old")) == PasswordCheck::Wrong) {
                guesses.wrong(subject, address);
                return refuse(reply, kPasswordCheck);
            }
            guesses.right(subject, address);
            setPassword(*a, password);
        }
        saveAccount(cloud, *a);
        // The other sessions knew the old password only: they end.
        endSessions(cloud, idOf(*a), caller.token);
        reply = wrap(ok());
        return 0;
    }
    if (op == "checkAllowDelete") {
        Json::Value r = ok();
        if (jr::Int(*a, "company_id") != 0) {
            r["allowDel"] = false;
            r["tipMsg"] = "企业账号不能注销";
        } else {
            const std::string confirm = cloud.randomHex(6);
            (*a)["delete_confirm"] = confirm;
            saveAccount(cloud, *a);
            r["allowDel"] = true;
            r["str"] = confirm;
        }
        reply = wrap(r);
        return 0;
    }
    if (op == "delAccount") {
        const std::string confirm = jr::Text(*a, "delete_confirm");
        if (confirm.empty() || !SameSecret(confirm, jr::Text(body, "code")))
            return refuse(reply, kCodeWrong);
        (*a)["deleted"] = true;
        StoreBatch batch;
        for (const char* key : {"phone", "login_name"}) {
            const std::string login = jr::Text(*a, key);
            if (!login.empty())
                batch.remove("login", login);
        }
        batch.put("account", std::to_string(idOf(*a)), *a);
        batch.remove("token", caller.token);
        cloud.store().mustCommit(batch);
        endSessions(cloud, idOf(*a), {});
        reply = wrap(ok());
        return 0;
    }
    return refuse(reply, kParameter);
}

} // namespace

std::string ServiceOfKey(CloudServer& cloud, const std::string& key)
{
    return serviceOfKey(cloud, key);
}

int Handle(CloudServer& cloud, const std::string& op, const Caller& caller, const Json::Value& body, Json::Value& reply)
{
    try {
        return handleOp(cloud, op, caller, body, reply);
    } catch (const StoreWriteError&) {
        // Answered in the operation's own form; the writes were all or nothing.
        const bool topLevel = op.rfind("qr", 0) == 0 || op == "verifyCode" || op == "shortSigninUrl";
        reply = topLevel ? fail(kStoreFailed) : wrap(fail(kStoreFailed));
        return kStoreFailed;
    }
}

} // namespace localcloud::account
