#include "imhub.h"

#include "cloudserver.h"
#include "imservice.h"
#include "jsonsocket.h"
#include "seatkeys.h"
#include "signalhub.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/WebSocket.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include "localcloud/jsonread.h"
#include <platform/boundedjson.h>

namespace jr = ::localcloud::jsonread;

namespace localcloud {

struct ImConnection {
    explicit ImConnection(Poco::Net::WebSocket socket) : ws(std::move(socket)) {}
    Poco::Net::WebSocket ws;
    std::mutex sendMutex;
    std::string signedAs; // the user of the signature the upgrade carried
    std::string user;     // authenticated id; empty until a login passes
    std::string group; // joined group; empty when none
    AuthDeadline deadline{login_limit::kIm};
};

namespace {

constexpr int kCodeBadRequest = 10004;
constexpr int kCodeNotInGroup = 10007; // also: no right to that group
constexpr int kCodeNotLoggedIn = 6014;
constexpr int kCodeBadSignature = 70001;

std::string Text(const Json::Value& m, const char* key)
{
    return jr::ScalarText(m, key);
}

} // namespace

ImHub::ImHub(CloudServer& cloud) : m_cloud(cloud) {}

ImHub::~ImHub() { disconnect({}, true); }

void ImHub::serveSocket(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    // Only a caller holding a signature the cloud issued gets a socket; its
    // login must then name that signature's user.
    const std::string signedAs = im::SignatureOwner(m_cloud, CloudServer::BearerToken(request));
    if (signedAs.empty()) {
        m_cloud.logRequest("im:refused", Json::Value("no signature the cloud issued"));
        response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_UNAUTHORIZED);
        response.setContentLength(0);
        response.send();
        return;
    }
    auto ws = AcceptWebSocket(request, response, frame_limit::kIm);
    if (!ws)
        return;
    auto conn = std::make_shared<ImConnection>(std::move(*ws));
    conn->signedAs = signedAs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.push_back(conn);
    }
    RunJsonSocket(conn->ws, conn->sendMutex, [this, &conn](const Json::Value& message) { handle(conn, message); },
                  &conn->deadline);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), conn), m_connections.end());
}

int ImHub::disconnect(const std::string& userId, bool requested)
{
    std::vector<ConnPtr> victims;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& c : m_connections)
            if (userId.empty() || c->user == userId)
                victims.push_back(c);
    }
    for (const auto& c : victims)
        CloseJsonSocket(c->ws, c->sendMutex, requested);
    return int(victims.size());
}

void ImHub::handle(const ConnPtr& conn, const Json::Value& message)
{
    const std::string type = Text(message, "type");
    if (type.empty())
        return;
    Json::Value logged = message;
    if (logged.isMember("sig"))
        logged["sig"] = "***";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        logged["sender"] = conn->user;
    }
    m_cloud.logRequest("im:" + type, logged);
    int scripted = -1;
    if (auto injection = m_cloud.takeInjection("im:" + type)) {
        if (injection->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(injection->delayMs));
        if (injection->close) {
            CloseJsonSocket(conn->ws, conn->sendMutex, !injection->lost);
            return;
        }
        if (injection->hasCode)
            scripted = injection->code;
    }
    const Json::Value reply = answer(conn, type, message, scripted);
    if (!reply.isNull())
        SendJson(conn->ws, conn->sendMutex, reply);
}

bool ImHub::authenticate(const ConnPtr& conn, const std::string& user, const std::string& sig)
{
    // Only a signature handed to this very user opens the session.
    const bool ok = !user.empty() && !im::UserOfSignature(m_cloud, user, sig).empty() && user == conn->signedAs;
    std::lock_guard<std::mutex> lock(m_mutex);
    conn->user = ok ? user : std::string();
    if (ok)
        conn->deadline.clear();
    conn->group.clear();
    return ok;
}

bool ImHub::isMember(const std::string& groupId, const std::string& userId)
{
    if (groupId.empty() || userId.empty())
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& c : m_connections)
        if (c->user == userId && c->group == groupId)
            return true;
    return false;
}

// A `scripted` code >= 0 is answered without touching state.
Json::Value ImHub::answer(const ConnPtr& conn, const std::string& type, const Json::Value& message, int scripted)
{
    Json::Value reply;
    reply["type"] = type;
    reply["seq"] = message.get("seq", 0);
    int code = scripted >= 0 ? scripted : 0;
    const std::string group = Text(message, "groupId");
    if (type == "login") {
        const std::string user = Text(message, "userId");
        if (scripted < 0)
            code = authenticate(conn, user, Text(message, "sig")) ? 0 : kCodeBadSignature;
        reply["userId"] = user;
    } else if (type == "logout") {
        std::lock_guard<std::mutex> lock(m_mutex);
        conn->user.clear();
        conn->group.clear();
    } else if (type == "join" || type == "quit") {
        if (scripted < 0) {
            std::string user;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                user = conn->user;
            }
            // The board group of a meeting held here is for its attendees.
            const std::string meeting = type == "join" ? m_cloud.hub().boardRoomMeeting(group) : std::string();
            const bool refused = !meeting.empty() && !seats::BoardUserAttends(m_cloud, user, meeting);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (conn->user.empty())
                code = kCodeNotLoggedIn;
            else if (type == "join" && group.empty())
                code = kCodeBadRequest;
            else if (refused || conn->user != user)
                code = kCodeNotInGroup;
            else
                conn->group = type == "join" ? group : std::string();
        }
        reply["groupId"] = group;
    } else if (type == "send") {
        reply["id"] = message.get("id", "");
        reply["groupId"] = group;
        if (scripted < 0) {
            std::vector<ConnPtr> members;
            std::string sender;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                sender = conn->user;
                if (sender.empty())
                    code = kCodeNotLoggedIn;
                else if (group.empty() || conn->group != group)
                    code = kCodeNotInGroup;
                else
                    for (const auto& c : m_connections)
                        if (c != conn && c->group == group)
                            members.push_back(c);
            }
            // A text the boards would refuse (not one JSON value within
            // their depth) goes to nobody.
            if (code == 0 && platform::boundedjson::Check(Text(message, "text"), frame_limit::kIm) !=
                                 platform::boundedjson::Result::Parsed)
                code = kCodeBadRequest;
            if (code == 0) {
                // The sender is the socket's login, never what the frame claims.
                Json::Value relayed;
                relayed["type"] = "message";
                relayed["groupId"] = group;
                relayed["sender"] = sender;
                relayed["id"] = message.get("id", "");
                relayed["text"] = Text(message, "text");
                relayed["time"] = Json::Int64(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::system_clock::now().time_since_epoch())
                                                  .count());
                for (const auto& m : members)
                    SendJson(m->ws, m->sendMutex, relayed);
            }
        }
    } else {
        return Json::Value();
    }
    reply["code"] = code;
    return reply;
}

} // namespace localcloud
