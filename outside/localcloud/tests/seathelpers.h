#pragma once
// Test helpers of the seats: the cloud program on a data folder of its own,
// an attendee's own lookup, board logins signed with a seat's key, and the
// media, IM and board sockets of a seat, each recording what it gets.

#include "cloudlogin.h"
#include "cloudprogram.h"
#include "wire/boardsignature.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "localcloud/localcloudscript.h"
#include "testsupport/childprocess.h"
#include "testsupport/scopedenv.h"
#include "testsupport/temphome.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace seattest {

using cloudtest::CloudProgram;

// What a signed-in attendee's own lookup of the meeting hands it.
struct Lookup {
    int code = -1;
    std::string globalId, meetingKey, mediaKey, boardKey;
};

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
    const Json::Value& d = reply["data"];
    l.globalId = d.get("global_meeting_id", "").asString();
    l.meetingKey = d.get("meeting_key", "").asString();
    l.mediaKey = d.get("service_key", "").asString();
    l.boardKey = d.get("board_service_key", "").asString();
    return l;
}

// A board guest login signed with `key`: its answer (user id and token), or
// null when refused.
inline Json::Value BoardLogin(const std::string& number, const std::string& key, const std::string& guid)
{
    Json::Value guest;
    guest["serviceID"] = "board-" + number;
    guest["guid"] = guid;
    const std::string text = localcloud::ToJsonText(guest);
    Json::Value reply;
    if (localcloud::PostJson("/v1/account/guest", guest, reply, 10000,
                             {{"Sign", localcloud::BoardSignature(text, key)}}) != 200 ||
        reply.get("token", "").asString().empty())
        return Json::Value();
    return reply;
}

// One socket of the cloud (a path, a bearer on its upgrade) that records
// every frame it gets.
class RecordingSocket {
public:
    RecordingSocket(int port, const std::string& path, const std::string& bearer)
        : m_conn([this](const std::string& t) { take(t); }, [this](bool) {
              std::lock_guard<std::mutex> lock(m_mutex);
              m_closed = true;
              m_cond.notify_all();
          })
    {
        m_open = m_conn.open("ws://127.0.0.1:" + std::to_string(port) + path, 5000, nullptr, 0,
                             bearer.empty() ? std::vector<std::pair<std::string, std::string>>()
                                            : localcloud::BearerHeader(bearer));
    }
    virtual ~RecordingSocket() = default;

    void send(const Json::Value& m)
    {
        if (m_open)
            m_conn.send(localcloud::ToJsonText(m));
    }

    // The first frame since `from` that fits.
    std::optional<Json::Value> waitFor(const std::function<bool(const Json::Value&)>& fits, int timeoutMs = 10000,
                                       size_t from = 0)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::optional<Json::Value> found;
        m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (size_t i = from; i < m_got.size(); ++i)
                if (fits(m_got[i])) {
                    found = m_got[i];
                    return true;
                }
            return false;
        });
        return found;
    }

    std::vector<Json::Value> since(size_t from)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return from < m_got.size() ? std::vector<Json::Value>(m_got.begin() + long(from), m_got.end())
                                   : std::vector<Json::Value>();
    }

    size_t mark()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_got.size();
    }

    bool waitClosed(int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_closed; });
    }

    bool open() const { return m_open; }
    void close() { m_conn.close(); }

private:
    void take(const std::string& text)
    {
        Json::Value v;
        if (!localcloud::ParseJsonText(text, v))
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_got.push_back(v);
        m_cond.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Json::Value> m_got;
    bool m_closed = false;
    localcloud::WsConnection m_conn;
    bool m_open = false;
};

// One media socket, its key as the upgrade's bearer.
class MediaSeat : public RecordingSocket {
public:
    MediaSeat(int port, const std::string& key) : RecordingSocket(port, "/media", key) {}

    // The entry's answer code (-1 when none came). The room's first entry
    // starts the SFU, which a busy machine takes seconds to bring up.
    int enter(const std::string& room, const std::string& userId, size_t from = 0)
    {
        Json::Value m;
        m["type"] = "enter";
        m["room"] = room;
        m["userId"] = userId;
        m["userName"] = userId;
        from = std::max(from, mark());
        send(m);
        const auto answer = waitFor([](const Json::Value& v) { return v["type"] == "entered"; }, 30000, from);
        return answer ? answer->get("code", -1).asInt() : -1;
    }
};

// An IM socket of a board user, logged in with the signature its board
// session got from the board service.
class ImMember {
public:
    ImMember(int port, const std::string& boardUser, const std::string& boardToken)
        : m_conn([this](const std::string& t) { take(t); }, [this](bool) {
              std::lock_guard<std::mutex> lock(m_mutex);
              m_closed = true;
              m_cond.notify_all();
          })
    {
        Json::Value reply;
        if (localcloud::PostJson("/v1/conference/tim/logininfo", Json::Value(Json::objectValue), reply, 10000,
                                 {{"token", boardToken}}) != 200)
            return;
        logIn(port, boardUser, reply.get("user_sig", "").asString());
    }
    // With a signature the board service handed out earlier.
    struct Signature {
        std::string sig;
    };
    ImMember(int port, const std::string& boardUser, const Signature& signature)
        : m_conn([this](const std::string& t) { take(t); }, [this](bool) {
              std::lock_guard<std::mutex> lock(m_mutex);
              m_closed = true;
              m_cond.notify_all();
          })
    {
        logIn(port, boardUser, signature.sig);
    }

    bool loggedIn() const { return m_loggedIn; }
    bool opened() const { return m_opened; }

    bool waitClosed()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(10), [&] { return m_closed; });
    }

    // The answer code of a request (-1 when none came).
    int request(const std::string& type, Json::Value m)
    {
        m["type"] = type;
        m["seq"] = ++m_seq;
        m_conn.send(localcloud::ToJsonText(m));
        std::unique_lock<std::mutex> lock(m_mutex);
        Json::Value found;
        m_cond.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const Json::Value& v : m_got)
                if (v["type"].asString() == type && v["seq"].asInt() == m_seq) {
                    found = v;
                    return true;
                }
            return false;
        });
        return found.isNull() ? -1 : found.get("code", -1).asInt();
    }

private:
    void logIn(int port, const std::string& boardUser, const std::string& sig)
    {
        m_opened = !sig.empty() && m_conn.open("ws://127.0.0.1:" + std::to_string(port) + "/im/ws", 5000, nullptr,
                                               0, localcloud::BearerHeader(sig));
        if (!m_opened)
            return;
        Json::Value login;
        login["userId"] = boardUser;
        login["sig"] = sig;
        m_loggedIn = request("login", login) == 0;
    }

    void take(const std::string& text)
    {
        Json::Value v;
        if (!localcloud::ParseJsonText(text, v))
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_got.push_back(v);
        m_cond.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Json::Value> m_got;
    int m_seq = 0;
    bool m_opened = false;
    bool m_loggedIn = false;
    bool m_closed = false;
    localcloud::WsConnection m_conn;
};

// A board socket of a guest login, logged in and in one room.
class BoardSocket {
public:
    BoardSocket(int port, const Json::Value& login, const std::string& room)
        : m_room(room), m_user(login["user_id"].asString()),
          m_conn([this](const std::string& t) { take(t); }, [](bool) {})
    {
        if (login.isNull() || !m_conn.open("ws://127.0.0.1:" + std::to_string(port) + "/v2/ws", 5000))
            return;
        Json::Value connect;
        connect["CMDNO"] = "connect";
        connect["Token"] = login["token"];
        Json::Value join;
        join["CMDNO"] = "room.join";
        join["RoomCode"] = room;
        m_ready = command(connect) == 0 && command(join) == 0;
    }

    bool ready() const { return m_ready; }

    // A command's "Result" (-1 when no answer came).
    int command(Json::Value data)
    {
        if (!data.isMember("RoomCode") && data["CMDNO"].asString() != "connect")
            data["RoomCode"] = m_room;
        Json::Value frame;
        frame["id"] = ++m_id;
        frame["data"] = data;
        m_conn.send(localcloud::ToJsonText(frame));
        std::unique_lock<std::mutex> lock(m_mutex);
        Json::Value found;
        m_cond.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const Json::Value& v : m_got)
                if (v["reply"].asInt() == m_id) {
                    found = v["data"];
                    return true;
                }
            return false;
        });
        return found.isNull() ? -1 : found.get("Result", -1).asInt();
    }

    int stroke()
    {
        Json::Value d;
        d["CMDNO"] = "room.board.operation";
        d["WBID"] = 1001;
        d["PageNO"] = 1;
        d["Type"] = "vector";
        d["Content"] = R"([{"type":"line","ts":5,"ID":")" + m_user + "_" + std::to_string(++m_id + 100) +
                       R"(","end":true,"x":1,"y":1}])";
        d["TimeStamp"] = static_cast<Json::Int64>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
        return command(d);
    }

private:
    void take(const std::string& text)
    {
        Json::Value v;
        if (!localcloud::ParseJsonText(text, v))
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_got.push_back(v);
        m_cond.notify_all();
    }

    std::string m_room;
    std::string m_user;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Json::Value> m_got;
    int m_id = 0;
    bool m_ready = false;
    localcloud::WsConnection m_conn;
};

inline auto OfType(const std::string& type, const std::string& userId = {})
{
    return [type, userId](const Json::Value& v) {
        return v["type"].asString() == type && (userId.empty() || v["userId"].asString() == userId);
    };
}

} // namespace seattest
