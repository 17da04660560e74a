#include "ossservice.h"

#include "cloudserver.h"
#include "storedfiles.h"
#include "uploadbody.h"
#include "guests.h"

#include "wire/jsonread.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace jr = ::localcloud::jsonread;

namespace localcloud::oss {

namespace {

constexpr int kCodeBadToken = 40100;
constexpr int kCodeBadRequest = 40000;
constexpr int kCodeTooLarge = 41300;
constexpr int kCodeStoreFailed = 50000; // as the board service answers a full disk
constexpr char kBucket[] = "km-local";

// A plain file name: letters, digits, '.', '-', '_'; anything else becomes '_'.
std::string SafeName(const std::string& name)
{
    std::string out;
    for (unsigned char c : name)
        out += (std::isalnum(c) || c == '.' || c == '-' || c == '_') ? static_cast<char>(c) : '_';
    while (out.find("..") != std::string::npos)
        out.replace(out.find(".."), 2, "_.");
    return out.empty() ? std::string("file") : out;
}

std::string PartsFolder(CloudServer& cloud)
{
    const std::string folder = cloud.folder() + "/ossparts";
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

// The meeting a board session was opened for ("board-<number>").
std::string MeetingOf(const Json::Value& session)
{
    const std::string service = jr::Text(session, "service");
    return service.rfind("board-", 0) == 0 ? service.substr(6) : std::string();
}

} // namespace

int64_t NewObjectId(CloudServer& cloud, const std::string& kind)
{
    // Random, so that no id tells another: 62 bits, positive whether the
    // client reads it signed or unsigned.
    for (int i = 0; i < 8; ++i) {
        const int64_t id =
            static_cast<int64_t>(std::strtoull(cloud.randomHex(8).c_str(), nullptr, 16) & 0x3fffffffffffffffULL);
        if (id > 0 && !cloud.store().get(kind, std::to_string(id)))
            return id;
    }
    throw StoreWriteError(); // no free id in eight tries: the store is not sane
}

int64_t RecordBoardFile(CloudServer& cloud, const Json::Value& session, const std::string& key)
{
    const int64_t fileId = NewObjectId(cloud, "boardfile");
    Json::Value file;
    file["owner"] = jr::ScalarText(session, "user_id");
    file["customer_id"] = static_cast<Json::Int64>(jr::Id(session, "customer_id"));
    file["meeting_id"] = MeetingOf(session);
    file["key"] = key;
    file["file_url"] = cloud.baseUrl() + "/files/" + key;
    cloud.store().mustPut("boardfile", std::to_string(fileId), file);
    return fileId;
}

std::optional<Json::Value> OwnFile(CloudServer& cloud, const Json::Value& session, int64_t fileId)
{
    if (fileId <= 0)
        return std::nullopt;
    auto file = cloud.store().get("boardfile", std::to_string(fileId));
    if (!file)
        return std::nullopt;
    const std::string user = jr::ScalarText(session, "user_id");
    if (!user.empty() && jr::ScalarText(*file, "owner") == user)
        return file;
    // Another attendee's upload of the caller's own meeting, while the
    // caller is one of that meeting's.
    const std::string meeting = jr::Text(*file, "meeting_id");
    const int64_t customer = jr::Id(session, "customer_id");
    if (!meeting.empty() && meeting == MeetingOf(session) && files::IsMember(cloud, meeting, customer))
        return file;
    return std::nullopt;
}

void Grant(CloudServer& cloud, const std::string& token, const std::string& bucket, const std::string& object,
           const std::string& file, const std::string& user)
{
    Json::Value grant;
    grant["bucket"] = bucket;
    grant["object"] = object;
    grant["file"] = SafeName(file);
    grant["user"] = user;
    cloud.store().mustPut("osstoken", token, grant);
}

void CosCredentials(CloudServer& cloud, const std::string& key, const std::string& user, Json::Value& reply)
{
    const auto now = static_cast<Json::UInt64>(CloudServer::nowMs() / 1000);
    reply["tmp_secret_id"] = "local-" + cloud.randomHex(8);
    reply["tmp_secret_key"] = cloud.randomHex(16);
    reply["token"] = cloud.randomHex(16);
    Grant(cloud, jr::ScalarText(reply, "token"), "local", key, key, user);
    reply["bucket"] = "local";
    reply["region"] = "local";
    reply["key"] = key;
    reply["start_time"] = now;
    reply["expired_time"] = now + 1800;
}

int RamUpload(CloudServer& cloud, const Json::Value& session, const Json::Value& body, Json::Value& reply)
{
    const std::string user = jsonread::Text(session, "user_id");
    // A random stored name that keeps the file's extension, never a count.
    const std::string name = files::NewName(SafeName(jsonread::Text(body, "name")));
    const std::string object = "board/" + user + "/" + name;
    const std::string token = cloud.randomHex(20);
    files::Record(cloud, name, user, jsonread::Id(session, "customer_id"), MeetingOf(session));
    const int64_t id = RecordBoardFile(cloud, session, name);
    Grant(cloud, token, kBucket, object, name, user);
    reply["file_id"] = static_cast<Json::Int64>(id);
    reply["end_point"] = cloud.hostPort();
    reply["bucket"] = kBucket;
    reply["path"] = object;
    reply["file_url"] = files::Link(cloud, name, jsonread::Id(session, "customer_id"));
    Json::Value credentials;
    credentials["AccessKeyId"] = "LTAI" + cloud.randomHex(8);
    credentials["AccessKeySecret"] = cloud.randomHex(15);
    credentials["SecurityToken"] = token;
    reply["assume_role_response"]["Credentials"] = credentials;
    return 0;
}

int PutPart(CloudServer&, const Json::Value&, Json::Value&)
{
    return kCodeBadRequest; // a part's data comes streamed (the other PutPart)
}

int PutPart(CloudServer& cloud, const Json::Value& body, files::Incoming& part, Json::Value& reply)
{
    auto grant = cloud.store().get("osstoken", jr::ScalarText(body, "token"));
    if (!grant || jr::ScalarText((*grant), "object") != jr::ScalarText(body, "object") ||
        jr::ScalarText(body, "bucket") != jr::ScalarText((*grant), "bucket"))
        return kCodeBadToken;
    const long long bytes = part.size();
    const std::string file = jr::ScalarText((*grant), "file");
    const std::string partial = PartsFolder(cloud) + "/" + file;
    const long long offset = jr::Int(body, "offset", 0);
    struct stat st {};
    const long long have = ::stat(partial.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    if (offset != have)
        return kCodeBadRequest; // parts arrive in order
    // One object's size is capped, and every user's objects together; a
    // guest's count against its maker's total too.
    const std::string userKey = "objects/" + jsonread::Text(*grant, "user");
    if (have + bytes > files::kMaxObjectBytes ||
        files::Charge(cloud, userKey, bytes, files::kUserQuotaBytes) != files::Charged::Ok)
        return kCodeTooLarge;
    const auto record = cloud.store().get("storedfile", file);
    if (guests::ChargeStored(cloud, record ? jr::Id(*record, "customer_id") : 0, bytes, guests::Kind::Object, file) !=
        files::Charged::Ok) {
        files::Refund(cloud, userKey, bytes);
        return kCodeTooLarge;
    }
    // Appended whole or not at all: a failed write cuts the object back.
    if (!part.appendTo(partial))
        return kCodeStoreFailed;
    reply["received"] = static_cast<Json::Int64>(have + bytes);
    if (jr::Bool(body, "last", false)) {
        const std::string files = cloud.folder() + "/files";
        ::mkdir(files.c_str(), 0700);
        if (std::rename(partial.c_str(), (files + "/" + file).c_str()) != 0)
            return kCodeStoreFailed;
    }
    return 0;
}

} // namespace localcloud::oss
