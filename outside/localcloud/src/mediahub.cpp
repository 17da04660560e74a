#include "mediahub.h"

#include "cloudserver.h"
#include "jsonsocket.h"
#include "localcloud/cloudhttp.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/WebSocket.h>

#include <algorithm>
#include <thread>

namespace localcloud {

struct MediaConnection {
    explicit MediaConnection(Poco::Net::WebSocket socket) : ws(std::move(socket)) {}
    Poco::Net::WebSocket ws;
    std::mutex sendMutex;
    std::string room, userId, userName; // set by "enter" (under the hub's lock)
    bool audio = false, video = false;
    int level = 0; // the member's microphone loudness, 0..100
    Json::Value share; // the member's share as announced: sub, its size and rate
};

namespace {
std::string Text(const Json::Value& m, const char* key)
{
    return m.get(key, "").isString() ? m[key].asString() : std::string();
}

// What a member sends: its streams and its share. Called under the hub's lock.
Json::Value StreamMessage(const MediaConnection& c)
{
    Json::Value s;
    s["type"] = "stream";
    s["userId"] = c.userId;
    s["audio"] = c.audio;
    s["video"] = c.video;
    s["level"] = c.level;
    for (const std::string& key : c.share.getMemberNames())
        s[key] = c.share[key];
    return s;
}
} // namespace

MediaHub::MediaHub(CloudServer& cloud) : m_cloud(cloud) {}
MediaHub::~MediaHub() { closeAll(true); }

void MediaHub::send(const ConnPtr& conn, const Json::Value& message)
{
    SendJson(conn->ws, conn->sendMutex, message);
}

std::vector<MediaHub::ConnPtr> MediaHub::roomMates(const ConnPtr& conn)
{
    std::vector<ConnPtr> out;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ConnPtr& c : m_connections) {
        if (c != conn && !conn->room.empty() && c->room == conn->room)
            out.push_back(c);
    }
    return out;
}

void MediaHub::serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    auto ws = AcceptWebSocket(request, response);
    if (!ws)
        return;
    auto conn = std::make_shared<MediaConnection>(std::move(*ws));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.push_back(conn);
    }
    RunJsonSocket(conn->ws, conn->sendMutex, [this, &conn](const Json::Value& message) { handle(conn, message); });
    leave(conn);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), conn), m_connections.end());
}

void MediaHub::leave(const ConnPtr& conn)
{
    if (conn->room.empty())
        return;
    Json::Value gone;
    gone["type"] = "userExit";
    gone["userId"] = conn->userId;
    for (const ConnPtr& c : roomMates(conn))
        send(c, gone);
    std::lock_guard<std::mutex> lock(m_mutex);
    conn->room.clear();
}

void MediaHub::handle(const ConnPtr& conn, const Json::Value& message)
{
    const std::string type = Text(message, "type");
    m_cloud.logRequest("media:" + type, message);
    auto injection = m_cloud.takeInjection("media:" + type);
    if (injection) {
        if (injection->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(injection->delayMs));
        if (injection->close) {
            CloseJsonSocket(conn->ws, conn->sendMutex, !injection->lost);
            return;
        }
        if (injection->hasCode && type == "enter") {
            Json::Value r;
            r["type"] = "entered";
            r["code"] = injection->code;
            send(conn, r);
            return;
        }
    }
    if (type == "enter") {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            conn->room = Text(message, "room");
            conn->userId = Text(message, "userId");
            conn->userName = Text(message, "userName");
        }
        Json::Value r;
        r["type"] = "entered";
        r["code"] = conn->room.empty() || conn->userId.empty() ? 1003 : 0;
        send(conn, r);
        if (r["code"].asInt() != 0)
            return;
        Json::Value me;
        me["type"] = "userEnter";
        me["userId"] = conn->userId;
        me["userName"] = conn->userName;
        for (const ConnPtr& c : roomMates(conn)) {
            send(c, me);
            Json::Value them;
            them["type"] = "userEnter";
            them["userId"] = c->userId;
            them["userName"] = c->userName;
            send(conn, them);
            Json::Value s;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                s = StreamMessage(*c);
            }
            if (s["audio"].asBool() || s["video"].asBool() || s.get("sub", false).asBool())
                send(conn, s);
        }
    } else if (type == "stream") {
        Json::Value s;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            conn->audio = message.get("audio", false).asBool();
            conn->video = message.get("video", false).asBool();
            conn->level = message.get("level", 0).asInt();
            conn->share = Json::Value(Json::objectValue);
            for (const char* key : {"sub", "subWidth", "subHeight", "subFps"}) {
                if (message.isMember(key))
                    conn->share[key] = message[key];
            }
            s = StreamMessage(*conn);
        }
        for (const ConnPtr& c : roomMates(conn))
            send(c, s);
    } else if (type == "quality") {
        // A member's own link, for the others' weak-link reports.
        Json::Value q;
        q["type"] = "quality";
        q["userId"] = conn->userId;
        q["up"] = message.get("up", 0).isInt() ? message["up"].asInt() : 0;
        q["down"] = message.get("down", 0).isInt() ? message["down"].asInt() : 0;
        for (const ConnPtr& c : roomMates(conn))
            send(c, q);
    } else if (type == "message") {
        Json::Value m;
        m["type"] = "message";
        m["message"] = Text(message, "message");
        m["sender"] = conn->userId;
        m["receiver"] = Text(message, "receiver");
        m["flag"] = message.get("flag", false).asBool();
        const std::string receiver = Text(message, "receiver");
        for (const ConnPtr& c : roomMates(conn)) {
            if (receiver.empty() || receiver == c->userId)
                send(c, m);
        }
    } else if (type == "probe") {
        // The engine's link probe: answered at once (a scripted delay adds
        // to the round trip); a script's data gives the link's loss.
        Json::Value r;
        r["type"] = "probed";
        r["seq"] = message.get("seq", 0);
        if (injection)
            injection->mergeInto(r);
        send(conn, r);
    } else if (type == "exit") {
        leave(conn);
        Json::Value r;
        r["type"] = "exited";
        send(conn, r);
    }
}

int MediaHub::closeAll(bool requested)
{
    std::vector<ConnPtr> all;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        all = m_connections;
    }
    for (const ConnPtr& c : all)
        CloseJsonSocket(c->ws, c->sendMutex, requested);
    return int(all.size());
}

} // namespace localcloud
