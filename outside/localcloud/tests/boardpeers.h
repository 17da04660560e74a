#pragma once
// Test helpers: the cloud program on a data folder of its own, attendees'
// lookups, board logins signed with their own board keys, board service
// calls, uploads and board sockets, all over the program's real HTTP and
// WebSocket listeners.

#include "cloudlogin.h"
#include "cloudprogram.h"
#include "wire/boardsignature.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "wire/jsonread.h"
#include "testsupport/childprocess.h"
#include "testsupport/scopedenv.h"
#include "testsupport/temphome.h"

#include <Poco/Base64Encoder.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace boardpeers {

using cloudtest::CloudProgram;
using cloudtest::NowMs;

struct Lookup {
    int code = -1;
    std::string globalId, meetingKey, boardKey;
};

// A meeting lookup (join type 1 starts it) as the signed-in caller.
inline Lookup LookUp(const CloudLogin& who, const std::string& number, int joinType, const std::string& device)
{
    Json::Value body;
    body["meeting_id"] = number;
    body["join_type"] = joinType;
    body["device_id"] = device;
    body["device_type"] = 5;
    Json::Value reply;
    Lookup l;
    if (MeetingCall(who, "getMeetingInfo", body, reply) != 200)
        return l;
    l.code = reply.get("code", -1).asInt();
    l.globalId = localcloud::jsonread::Text(localcloud::jsonread::Object(reply, "data"), "global_meeting_id");
    l.meetingKey = localcloud::jsonread::Text(localcloud::jsonread::Object(reply, "data"), "meeting_key");
    l.boardKey = reply["data"].get("board_service_key", "").asString();
    return l;
}

struct BoardLogin {
    std::string user, token;
};

// A board guest login signed with the attendee's own board key.
inline BoardLogin SignBoardIn(const std::string& number, const std::string& key, const std::string& guid)
{
    Json::Value guest;
    guest["serviceID"] = "board-" + number;
    guest["guid"] = guid;
    const std::string text = localcloud::ToJsonText(guest);
    Json::Value reply;
    BoardLogin b;
    if (localcloud::PostJson("/v1/account/guest", guest, reply, 10000,
                             {{"Sign", localcloud::BoardSignature(text, key)}}) == 200) {
        b.user = reply.get("user_id", "").asString();
        b.token = reply.get("token", "").asString();
    }
    return b;
}

// A board service request with the session's token; null when not answered.
inline Json::Value BoardCall(const BoardLogin& b, const std::string& path, const Json::Value& body)
{
    Json::Value reply;
    if (localcloud::PostJson(path, body, reply, 10000, {{"Token", b.token}}) != 200)
        return Json::Value();
    return reply;
}

struct Upload {
    long long id = 0;
    std::string name, link; // the stored name and the link the uploader was handed
};

// Uploads `content` as a board file of the session.
inline Upload UploadBoardFile(const BoardLogin& b, const std::string& content)
{
    Upload u;
    Json::Value ask;
    ask["ext"] = "pdf";
    const Json::Value cos = BoardCall(b, "/v1/account/cos/file", ask);
    if (cos.get("code", -1).asInt() != 0)
        return u;
    std::ostringstream encoded;
    {
        Poco::Base64Encoder enc(encoded);
        enc.rdbuf()->setLineLength(0);
        enc << content;
        enc.close();
    }
    Json::Value part;
    part["bucket"] = cos["bucket"];
    part["object"] = cos["key"];
    part["token"] = cos["token"];
    part["offset"] = 0;
    part["data"] = encoded.str();
    part["last"] = true;
    Json::Value put;
    if (localcloud::PostJson("/v1/oss/put", part, put, 10000) != 200 || put.get("code", -1).asInt() != 0)
        return u;
    u.id = localcloud::jsonread::Id(cos, "file_id");
    u.name = cos["key"].asString();
    u.link = cos.get("file_url", "").asString();
    return u;
}

// The HTTP status of a GET of `target` (a path, or a link's path part).
inline int FetchStatus(const std::string& target, std::string* body = nullptr,
                       const localcloud::HttpHeaders& headers = {})
{
    const auto at = target.find("/files/");
    std::string got;
    const int status = localcloud::GetBytes(at == std::string::npos ? target : target.substr(at), got, 10000, headers);
    if (body)
        *body = got;
    return status;
}

// One board socket; replies by frame id, notifications as they come.
class BoardSocket {
public:
    BoardSocket(int port, const BoardLogin& login, bool connect = true)
        : user(login.user), m_conn([this](const std::string& t) { take(t); }, [](bool) {})
    {
        if (!m_conn.open("ws://127.0.0.1:" + std::to_string(port) + "/v2/ws", 5000))
            return;
        m_open = true;
        if (!connect || login.token.empty())
            return;
        Json::Value c;
        c["CMDNO"] = "connect";
        c["Token"] = login.token;
        m_ready = command(c).get("Result", -1).asInt() == 0;
    }
    bool open() const { return m_open; }
    bool ready() const { return m_ready; }

    // Sends one command; its reply's data (null when none came in 10 s).
    Json::Value command(const Json::Value& data)
    {
        const int id = ++m_id;
        Json::Value frame;
        frame["id"] = id;
        frame["data"] = data;
        if (!m_conn.send(localcloud::ToJsonText(frame)))
            return Json::Value();
        std::unique_lock<std::mutex> lock(m_mutex);
        Json::Value found;
        m_cond.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const auto& m : m_got)
                if (m.isMember("reply") && m["reply"].asInt() == id) {
                    found = m["data"];
                    return true;
                }
            return false;
        });
        return found;
    }
    // A room command; `flag`, when named, set true in it.
    int in(const std::string& room, const std::string& cmd, const char* flag = nullptr)
    {
        Json::Value d;
        d["CMDNO"] = cmd;
        d["RoomCode"] = room;
        if (flag)
            d[flag] = true;
        return command(d).get("Result", -1).asInt();
    }
    // One board operation on the page of the room's first board.
    int operation(const std::string& room, const std::string& type, const std::string& content, int page = 1)
    {
        Json::Value d;
        d["CMDNO"] = "room.board.operation";
        d["RoomCode"] = room;
        d["WBID"] = 1001;
        d["PageNO"] = page;
        d["Type"] = type;
        d["Content"] = content;
        d["TimeStamp"] = static_cast<Json::Int64>(NowMs());
        return command(d).get("Result", -1).asInt();
    }
    // Every record of the page as the room's store hands it to a late joiner.
    std::string pageRecords(const std::string& room, int page = 1)
    {
        Json::Value d;
        d["CMDNO"] = "room.board.vector.get";
        d["RoomCode"] = room;
        d["WBID"] = 1001;
        d["PageNO"] = page;
        d["Start"] = 0;
        return localcloud::jsonread::Text(command(d), "VecList");
    }
    // The notifications relayed to this socket so far, as text.
    std::string notices()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string all;
        for (const auto& m : m_got)
            if (m.isMember("notify"))
                all += localcloud::ToJsonText(m["notify"]) + "\n";
        return all;
    }

    const std::string user;

private:
    void take(const std::string& text) { cloudtest::KeepJsonMessage(text, m_mutex, m_got, &m_cond); }
    bool m_open = false;
    bool m_ready = false;
    int m_id = 0;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Json::Value> m_got;
    localcloud::WsConnection m_conn;
};

} // namespace boardpeers
