/*
 * Answers the board's HTTP requests: Handle picks a handler by path, the handler fills a JSON
 * reply and returns a code, and Handle writes that code into the reply. A guest login checks the
 * signature of the raw body, then stores a session under a random token; the material and upload
 * handlers work for a caller already admitted as a board user. Materials are stored rows with an
 * owner, and the links to their files are made afresh for each answer. A material's conversion is
 * only a number in its row, moved on by detail requests or by ScriptConversion.
 */
#include "localcloud/boardservice.h"
#include "wire/boardsignature.h"

#include "cloudserver.h"
#include "imservice.h"
#include "ossservice.h"
#include "replayservice.h"
#include "seatkeys.h"
#include "storedfiles.h"
#include "wire/jsonread.h"


#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace jr = ::localcloud::jsonread;

namespace localcloud {

namespace {

// Conversion of a material: each detail request moves it one step on
// (1 queued, 2 converting, 3 converted); 4 is a failed conversion.
constexpr int kConvertQueued = 1;
constexpr int kConvertDone = 3;
// Lies above kConvertDone on purpose: the tests for flag < kConvertDone then leave a failed
// material alone as well as a converted one.
constexpr int kConvertFailed = 4;

// These codes travel in the reply's "code" member and not as the HTTP status; 0 stands for
// success.
constexpr int kCodeBadSign = 40001;
constexpr int kCodeBadToken = 40100;
constexpr int kCodeBadRequest = 40000;
constexpr int kCodeNotFound = 40400;
constexpr int kCodeStoreFailed = 50000; // the change could not be stored (a full disk)

// The lookup is exact, case included, so the map must hold the name just as it is asked for here.
// A missing header reads as an empty string.
std::string Header(const std::map<std::string, std::string>& headers, const std::string& name)
{
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

std::string FileUrl(CloudServer& cloud, const std::string& name)
{
    return cloud.baseUrl() + "/files/" + name;
}

// The meeting a board session was opened for ("board-<number>").
std::string MeetingOfSession(const Json::Value& session)
{
    // "board-123" gives "123"; a service without that prefix gives an empty string, which stands
    // for no meeting.
    const std::string service = jsonread::Text(session, "service");
    return service.rfind("board-", 0) == 0 ? service.substr(6) : std::string();
}

// A stored object's address as handed out now to the session's customer:
// signed, for a while, and for that holder.
Json::Value FreshLink(CloudServer& cloud, const Json::Value& session, const Json::Value& url)
{
    // Only the file's name is taken from the stored address: "/files/a.png?x=1" becomes "a.png",
    // and a new link is made for it. A value that is no string, or has no "/files/" in it, comes
    // back unchanged, so an empty address stays empty.
    if (!url.isString())
        return url;
    const std::string text = jsonread::AsText(url);
    const auto at = text.find("/files/");
    if (at == std::string::npos)
        return url;
    std::string name = text.substr(at + 7);
    name = name.substr(0, name.find('?'));
    return Json::Value(files::Link(cloud, name, jr::Id(session, "customer_id")));
}

constexpr Json::ArrayIndex kMaxImages = 500; // pictures of one picture set

// The signature is checked over rawBody, the bytes as received, while body only supplies the
// fields; a body parsed and written out again need not match what was signed. Nothing is stored
// until the signer is known.
int GuestLogin(CloudServer& cloud, const std::string& rawBody, const Json::Value& body,
               const std::map<std::string, std::string>& headers, Json::Value& reply)
{
    const std::string service = jr::ScalarText(body, "serviceID");
    const std::string guid = jr::ScalarText(body, "guid");
    if (service.rfind("board-", 0) != 0 || guid.empty())
        return kCodeBadRequest;
    // An unknown meeting gets the same code as a wrong signature, so the reply does not tell which
    // of the two it was.
    auto meeting = cloud.store().get("meeting", service.substr(6));
    if (!meeting)
        return kCodeBadSign;
    // The key that signed names the attendee: each one's board key is its
    // own, handed to it alone with its lookup (the meeting's key opens no
    // board session).
    const int64_t customer = seats::BoardSigner(*meeting, rawBody, Header(headers, "sign"));
    if (customer <= 0)
        return kCodeBadSign;
    // One guest user per device, attendee and board service: a device id
    // another attendee claims is a board user of its own.
    const std::string guestKey = service + "/" + std::to_string(customer) + "/" + guid;
    // A device that logs in again gets its stored user back, so its user_id and name stay the same
    // while the token below is new each time.
    auto guest = cloud.store().get("boardguest", guestKey);
    Json::Value user;
    if (guest) {
        user = *guest;
    } else {
        user["user_id"] = std::to_string(cloud.store().mustNextId("boarduser", 100001));
        // Up to six characters of the device id are shown: "3f9a2c71" gives "guest-3f9a2c", and a
        // shorter id is used whole.
        user["name"] = "guest-" + guid.substr(0, 6);
        user["corp_id"] = static_cast<Json::UInt64>(0);
        user["corp_name"] = "";
        cloud.store().mustPut("boardguest", guestKey, user);
    }
    // Each login adds a session row of its own; rows of earlier logins are not touched here.
    const std::string token = cloud.randomHex(16);
    Json::Value session;
    session["user_id"] = user["user_id"];
    session["service"] = service;
    session["customer_id"] = static_cast<Json::Int64>(customer);
    session["run"] = jr::Text(*meeting, "global_meeting_id"); // it ends with this run
    cloud.store().mustPut("boardtoken", token, session);
    Json::Value data;
    data["user_id"] = user["user_id"];
    data["token"] = token;
    reply["data"] = data;
    reply["user_id"] = user["user_id"];
    reply["token"] = token;
    reply["name"] = user["name"];
    reply["avatar"] = FileUrl(cloud, "avatar-" + jr::ScalarText(user, "user_id") + ".png");
    reply["corp_id"] = user["corp_id"];
    reply["corp_name"] = user["corp_name"];
    return 0;
}

// A link to a material's file, signed afresh while the session may still
// hand the file on (a member removed from its meeting may not); empty else.
Json::Value LinkFor(CloudServer& cloud, const Json::Value& session, const Json::Value& entry)
{
    // A file_id of 0 means the entry names no file, so there is no ownership to check and its
    // address goes through FreshLink as it stands.
    const int64_t fileId = jr::Id(entry, "file_id");
    if (fileId != 0 && !oss::OwnFile(cloud, session, fileId))
        return Json::Value("");
    return FreshLink(cloud, session, jr::Member(entry, "file_url"));
}

// Builds the answer from a stored row without changing it. Reading a member the row lacks gives
// null, since m is const, and adds nothing to it.
Json::Value MaterialDetail(CloudServer& cloud, const Json::Value& session, const Json::Value& m)
{
    Json::Value d;
    d["material_id"] = m["material_id"];
    d["convert_flag"] = m["convert_flag"];
    d["add_time"] = m["add_time"];
    d["file_url"] = LinkFor(cloud, session, m);
    d["file_size"] = m["file_size"];
    d["title"] = m["title"];
    d["type"] = m["type"];
    Json::Value images(Json::arrayValue);
    for (const auto& image : jr::Array(m, "images")) {
        // Works on a copy, so the link made for this session never gets into the stored row.
        Json::Value signedImage = image;
        signedImage["file_url"] = LinkFor(cloud, session, image);
        images.append(signedImage);
    }
    d["images"] = images;
    return d;
}

// Runs one operation on the session user's materials, op being the path's last part. A material
// that belongs to someone else is answered like one that does not exist. Each operation makes its
// checks before its first store write, so a refused request changes nothing.
int Materials(CloudServer& cloud, const std::string& op, const Json::Value& session, const Json::Value& body,
              Json::Value& reply)
{
    const std::string user = jr::ScalarText(session, "user_id");
    if (op == "add") {
        const Json::Value& images = jr::Member(body, "images");
        const int64_t fileId = jr::Id(body, "file_id");
        // An add needs a file or a list of pictures; an empty list is enough to pass.
        if (fileId == 0 && !images.isArray())
            return kCodeBadRequest;
        Json::Value m(Json::objectValue);
        m["title"] = jr::ScalarText(body, "title");
        m["type"] = static_cast<Json::Int64>(jr::Id(body, "type"));
        // The size stays 0 unless the file is found on disk below.
        m["file_size"] = static_cast<Json::UInt64>(0);
        m["file_url"] = "";
        // The file and every picture named must be the caller's to hand on:
        // its own upload, or one of its meeting's.
        if (fileId != 0) {
            auto file = oss::OwnFile(cloud, session, fileId);
            if (!file)
                return kCodeNotFound;
            m["file_id"] = static_cast<Json::Int64>(fileId);
            m["file_url"] = (*file)["file_url"];
            // An object already in the store reports its size (media are ready once it is known).
            struct stat stored {};
            if (::stat((cloud.folder() + "/files/" + jr::ScalarText(*file, "key")).c_str(), &stored) == 0)
                m["file_size"] = static_cast<Json::UInt64>(stored.st_size);
        }
        if (images.isArray()) {
            if (images.size() > kMaxImages)
                return kCodeBadRequest;
            // The pictures are gathered aside, and one that has no file_id or is not the caller's
            // to use ends the whole add before anything is stored.
            Json::Value kept(Json::arrayValue);
            for (const auto& entry : images) {
                const int64_t imageId = jr::Id(entry, "file_id");
                auto file = imageId == 0 ? std::nullopt : oss::OwnFile(cloud, session, imageId);
                if (!file)
                    return kCodeNotFound;
                Json::Value image;
                image["file_id"] = static_cast<Json::Int64>(imageId);
                image["file_url"] = (*file)["file_url"];
                image["width"] = static_cast<Json::Int64>(jr::Int32(entry, "width"));
                image["height"] = static_cast<Json::Int64>(jr::Int32(entry, "height"));
                kept.append(image);
            }
            m["images"] = kept;
        }
        // The id is drawn only after all checks have passed, so refused requests use none up.
        const int64_t id = oss::NewObjectId(cloud, "material");
        m["material_id"] = static_cast<Json::UInt64>(id);
        m["owner"] = user;
        m["convert_flag"] = kConvertQueued;
        // Kept in seconds, so the millisecond clock is divided by 1000.
        m["add_time"] = static_cast<Json::UInt64>(CloudServer::nowMs() / 1000);
        cloud.store().mustPut("material", std::to_string(id), m);
        reply["material_id"] = static_cast<Json::UInt64>(id);
        return 0;
    }
    if (op == "detail") {
        const std::string id = jr::ScalarText(body, "material_id", "0");
        auto m = cloud.store().get("material", id);
        if (!m || jr::ScalarText((*m), "owner") != user)
            return kCodeNotFound;
        // The answer is built before the step, so it shows the state from before this request. For
        // a new material the first detail answers 1 and stores 2, the second answers 2 and stores
        // 3, and the third answers 3 and stores nothing.
        Json::Value detail = MaterialDetail(cloud, session, *m);
        const int flag = jr::Int32((*m), "convert_flag");
        if (flag < kConvertDone) {
            (*m)["convert_flag"] = flag + 1;
            cloud.store().mustPut("material", id, *m);
        }
        // Copied member by member, as the detail belongs at the top level of the reply beside the
        // "code" that Handle adds.
        for (const auto& key : detail.getMemberNames())
            reply[key] = detail[key];
        return 0;
    }
    if (op == "del") {
        const Json::Value& ids = jr::Member(body, "material_id");
        if (!ids.isArray())
            return kCodeBadRequest;
        // Every id named must be one of the caller's materials; otherwise
        // nothing is deleted.
        for (const auto& id : ids) {
            auto m = cloud.store().get("material", jr::AsScalarText(id));
            if (!m || jr::ScalarText((*m), "owner") != user)
                return kCodeNotFound;
        }
        for (const auto& id : ids)
            cloud.store().mustRemove("material", jr::AsScalarText(id));
        return 0;
    }
    if (op == "list") {
        Json::Value list(Json::arrayValue);
        // Goes through the materials of all users and keeps the caller's. Unlike a detail request,
        // listing does not move a conversion on.
        for (const auto& [id, m] : cloud.store().list("material"))
            if (jr::ScalarText(m, "owner") == user)
                list.append(MaterialDetail(cloud, session, m));
        reply["list"] = list;
        return 0;
    }
    return kCodeNotFound;
}

int CosFile(CloudServer& cloud, const Json::Value& session, const Json::Value& body, Json::Value& reply)
{
    const std::string user = jsonread::Text(session, "user_id");
    const std::string ext = jsonread::Text(body, "ext");
    // The extension becomes part of a file name, so only letters and digits pass: no slash or dot
    // can get in. The cast is needed because isalnum is undefined for negative char values.
    for (char c : ext)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return kCodeBadRequest;
    // The stored name tells nothing of any other upload.
    const std::string key = files::NewName(ext.empty() ? std::string() : "." + ext);
    // The name is recorded with its uploader, customer and meeting before its file id, credentials
    // and link are put in the reply.
    files::Record(cloud, key, user, jsonread::Id(session, "customer_id"), MeetingOfSession(session));
    const int64_t fileId = oss::RecordBoardFile(cloud, session, key);
    oss::CosCredentials(cloud, key, user, reply);
    reply["file_url"] = files::Link(cloud, key, jsonread::Id(session, "customer_id"));
    reply["file_id"] = static_cast<Json::UInt64>(fileId);
    return 0;
}

// The board session its row admitted, in the form the handlers read.
Json::Value SessionOf(const Caller& caller)
{
    // The meeting is written as "board-" plus its number, the form MeetingOfSession takes apart
    // again; a caller without a meeting gets no service member at all.
    Json::Value session(Json::objectValue);
    session["user_id"] = caller.boardUser;
    session["customer_id"] = static_cast<Json::Int64>(caller.customerId);
    if (!caller.meeting.empty())
        session["service"] = "board-" + caller.meeting;
    return session;
}

} // namespace


namespace board {

int Handle(CloudServer& cloud, const std::string& path, const Caller& caller, const std::string& rawBody,
           const Json::Value& body, const std::map<std::string, std::string>& headers, Json::Value& reply)
{
    // Stands for every path that no branch below matches.
    int code = kCodeNotFound;
    try {
    if (path == "/v1/account/guest") {
        code = GuestLogin(cloud, rawBody, body, headers, reply);
    } else if (path == "/v1/oss/put") {
        code = oss::PutPart(cloud, body, reply);
    } else if (caller.kind != Caller::Kind::Board || caller.boardUser.empty()) {
        // Every other path acts for the board session its row admitted.
        code = kCodeBadToken;
    } else if (path.rfind("/v1/conference/room/", 0) == 0) {
        code = replay::Room(cloud, path, caller.token, body, reply);
    } else if (path == "/v1/conference/tim/logininfo") {
        code = im::LoginInfo(cloud, caller.token, reply);
    } else if (path.rfind("/v1/account/", 0) == 0) {
        const Json::Value session = SessionOf(caller);
        // Strips the 12 characters of "/v1/account/", then the 9 of "material/":
        // "/v1/account/material/add" reaches Materials as "add".
        const std::string rest = path.substr(12);
        if (rest.rfind("material/", 0) == 0)
            code = Materials(cloud, rest.substr(9), session, body, reply);
        else if (rest == "cos/file")
            code = CosFile(cloud, session, body, reply);
        else if (rest == "ramupload")
            code = oss::RamUpload(cloud, session, body, reply);
    }
    } catch (const StoreWriteError&) {
        reply = Json::Value(Json::objectValue); // nothing of a half-made answer
        code = kCodeStoreFailed;
    }
    // Set after the handler has run, so it replaces any "code" the handler may have put in the
    // reply.
    reply["code"] = code;
    if (code != 0)
        reply["message"] = code == kCodeBadSign    ? "sign mismatch"
                           : code == kCodeBadToken ? "token invalid"
                           : code == kCodeStoreFailed ? "not stored"
                                                      : "refused";
    // The HTTP status is 200 for refusals too; a client has to read "code" to tell them apart.
    return 200;
}

// Sets a material's state directly, finding it by id alone. "advance" takes 1 to 2 and 2 to 3 and
// leaves 3 and 4 as they are, still answering with success; "fail" sets 4 from any state. Any
// other action is refused before the row is written.
int ScriptConversion(CloudServer& cloud, const Json::Value& body, Json::Value& reply)
{
    const std::string id = jr::ScalarText(body, "material_id", "0");
    auto m = cloud.store().get("material", id);
    if (!m)
        return 10004;
    const std::string action = jr::ScalarText(body, "action", "advance");
    int flag = jr::Int32((*m), "convert_flag");
    if (action == "fail")
        flag = kConvertFailed;
    else if (action == "advance" && flag < kConvertDone)
        ++flag;
    else if (action != "advance")
        return 1003;
    (*m)["convert_flag"] = flag;
    cloud.store().mustPut("material", id, *m);
    reply["convert_flag"] = flag;
    return 0;
}

} // namespace board
} // namespace localcloud
