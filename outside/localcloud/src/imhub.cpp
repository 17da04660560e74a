#include "imhub.h"

#include "cloudserver.h"
#include "imservice.h"
#include "jsonsocket.h"
#include "signalhub.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/WebSocket.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include "wire/jsonread.h"
#include <platform/boundedjson.h>

namespace jr = ::localcloud::jsonread;

namespace localcloud {

struct ImConnection {
    explicit ImConnection(Poco::Net::WebSocket socket) : ws(std::move(socket)) {}
    Poco::Net::WebSocket ws;
    std::mutex sendMutex;
    std::string signedAs; // the user of the signature the upgrade carried
    std::string signature; // that signature, checked again by each act that needs its seat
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
    const std::string signature = CloudServer::BearerToken(request);
    const auto signedAs = im::SignatureOf(m_cloud, signature);
    if (!signedAs) {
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
    conn->signedAs = signedAs->user;
    conn->signature = signature;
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
    const auto login = im::SignatureOf(m_cloud, sig);
    const bool ok = !user.empty() && login && login->user == user && user == conn->signedAs;
    std::lock_guard<std::mutex> lock(m_mutex);
    conn->user = ok ? user : std::string();
    if (ok) {
        conn->deadline.clear();
        conn->signature = sig;
    }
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

// What each message needs of its sender. Every act is on the sender's own
// socket and its own login; a group of a meeting held here is that
// meeting's board group, for its attendees alone.
enum class ImNeed : int {
    Socket,   // any socket the cloud admitted (its upgrade's signature)
    LoggedIn, // an accepted login
    Attendee, // a login, and for a meeting's board group its attendee's seat
    InGroup,  // a login in the very group the message names
};

struct ImHub::Row {
    const char* type;
    ImNeed need;
    const char* echoes[2]; // the members of the message its answer names
    void (ImHub::*act)(const ConnPtr& conn, const Json::Value& message, Json::Value& reply, int& code);
};

// The only place a message's check is decided; a type not here is refused.
const ImHub::Row ImHub::kTable[] = {
    {"login", ImNeed::Socket, {"userId", nullptr}, &ImHub::onLogin},
    {"logout", ImNeed::Socket, {nullptr, nullptr}, &ImHub::onLogout},
    {"join", ImNeed::Attendee, {"groupId", nullptr}, &ImHub::onJoin},
    {"quit", ImNeed::LoggedIn, {"groupId", nullptr}, &ImHub::onQuit},
    {"send", ImNeed::InGroup, {"groupId", "id"}, &ImHub::onSend},
};

std::vector<std::string> ImHub::MessageTypes()
{
    std::vector<std::string> types;
    for (const Row& row : kTable)
        types.push_back(row.type);
    return types;
}

int ImHub::admit(const ConnPtr& conn, ImNeed need, const std::string& group)
{
    if (need == ImNeed::Socket)
        return 0;
    std::string user, sig, joined;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        user = conn->user;
        sig = conn->signature;
        joined = conn->group;
    }
    if (user.empty())
        return kCodeNotLoggedIn;
    if (need == ImNeed::LoggedIn)
        return 0;
    if (group.empty())
        return need == ImNeed::InGroup ? kCodeNotInGroup : kCodeBadRequest;
    if (need == ImNeed::InGroup)
        return joined == group ? 0 : kCodeNotInGroup;
    // The board group of a meeting held here: the login's own seat there,
    // still held (its run goes on, its attendee not removed).
    const std::string meeting = m_cloud.hub().boardRoomMeeting(group);
    if (meeting.empty())
        return 0;
    const auto login = im::SignatureOf(m_cloud, sig);
    return login && login->user == user && login->customer > 0 && login->meeting == meeting ? 0 : kCodeNotInGroup;
}

// A `scripted` code >= 0 is answered without touching state.
Json::Value ImHub::answer(const ConnPtr& conn, const std::string& type, const Json::Value& message, int scripted)
{
    const Row* row = nullptr;
    for (const Row& r : kTable)
        if (type == r.type)
            row = &r;
    Json::Value reply;
    reply["type"] = type;
    reply["seq"] = message.get("seq", 0);
    const std::string group = Text(message, "groupId");
    if (row)
        for (const char* key : row->echoes)
            if (key)
                reply[key] = Text(message, key);
    int code = scripted >= 0 ? scripted : 0;
    if (!row) {
        code = kCodeBadRequest;
    } else if (scripted < 0) {
        code = admit(conn, row->need, group);
        if (code == 0)
            (this->*(row->act))(conn, message, reply, code);
    }
    reply["code"] = code;
    return reply;
}

void ImHub::onLogin(const ConnPtr& conn, const Json::Value& message, Json::Value&, int& code)
{
    const std::string user = Text(message, "userId");
    code = authenticate(conn, user, Text(message, "sig")) ? 0 : kCodeBadSignature;
}

void ImHub::onLogout(const ConnPtr& conn, const Json::Value&, Json::Value&, int&)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    conn->user.clear();
    conn->group.clear();
}

void ImHub::onJoin(const ConnPtr& conn, const Json::Value& message, Json::Value&, int&)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    conn->group = Text(message, "groupId");
}

void ImHub::onQuit(const ConnPtr& conn, const Json::Value&, Json::Value&, int&)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    conn->group.clear();
}

void ImHub::onSend(const ConnPtr& conn, const Json::Value& message, Json::Value&, int& code)
{
    const std::string group = Text(message, "groupId");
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
    // A text the boards would refuse (not one JSON value within their
    // depth) goes to nobody.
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

} // namespace localcloud
