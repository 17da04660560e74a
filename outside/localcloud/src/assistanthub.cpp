#include "assistanthub.h"

#include "cloudserver.h"
#include "jsonsocket.h"
#include "signalhub.h"
#include "wire/cloudhttp.h"

#include <Poco/Buffer.h>
#include <Poco/MD5Engine.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/URI.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

namespace localcloud {

struct AssistantConnection {
    explicit AssistantConnection(Poco::Net::WebSocket socket) : ws(std::move(socket)) {}
    Poco::Net::WebSocket ws;
    std::mutex sendMutex;
    bool audio = false;
    long long audioBytes = 0;
    // The groups its joins named, each with the user id the join gave for
    // it: pushes of a group go to its members, and to the user they name.
    std::map<std::string, std::string> groups; // under the hub's lock
    // The account of the upgrade's bearer token (0: none, unknown or
    // expired); every act is checked against what it attends at that moment.
    int64_t customer = 0;
    std::atomic<bool> admitted{false}; // a join or token request was let in
    // The account's own chat group, when a terminal join of it let the
    // socket in outside any meeting (set once, before `admitted`).
    std::string chatGroup;
    AuthDeadline deadline{login_limit::kAssistant};
};

namespace {

const char* const kAudioKeys[] = {"format", "language", "nickname", "rate", "rightId",
                                  "roomId", "serviceId", "timestamp", "uuId"};

std::string Text(const Json::Value& m, const char* key)
{
    return jr::ScalarText(m, key);
}

} // namespace

AssistantHub::AssistantHub(CloudServer& cloud) : m_cloud(cloud) {}

AssistantHub::~AssistantHub() { closeAll(true); }

std::string AssistantHub::AudioSignature(const std::vector<std::pair<std::string, std::string>>& query, const std::string& key)
{
    std::string signedText;
    for (const char* k : kAudioKeys) {
        std::string value;
        for (const auto& [name, v] : query) {
            if (name == k) {
                value = v;
                break;
            }
        }
        if (!signedText.empty())
            signedText += '&';
        signedText += std::string(k) + "=" + value;
    }
    Poco::MD5Engine md5;
    md5.update(signedText + key);
    return Poco::DigestEngine::digestToHex(md5.digest());
}

std::string AssistantHub::audioKey()
{
    // The key of the system configuration's translation service record.
    auto doc = m_cloud.store().get("config", "sys");
    if (!doc)
        return {};
    Json::Value service;
    if (!ParseJsonText(jr::ScalarText(*doc, "translation_service"), service) || !service.isObject())
        return {};
    return Text(service, "serviceKey");
}

void AssistantHub::send(const ConnPtr& conn, const Json::Value& message)
{
    SendJson(conn->ws, conn->sendMutex, message);
}

void AssistantHub::serveIm(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    // The caller is the bearer token's, read before the upgrade answers.
    const int64_t customer = m_cloud.caller(CloudServer::BearerToken(request)).customerId;
    auto ws = AcceptWebSocket(request, response, frame_limit::kAssistant);
    if (!ws)
        return;
    auto conn = std::make_shared<AssistantConnection>(std::move(*ws));
    conn->customer = customer;
    run(conn, false);
}

void AssistantHub::serveAudio(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    const Poco::URI uri(request.getURI());
    const auto query = uri.getQueryParameters();
    std::string sign;
    Json::Value logged(Json::objectValue);
    for (const auto& [k, v] : query) {
        if (k == "sign")
            sign = v;
        else
            logged[k] = v;
    }
    const std::string key = audioKey();
    const bool valid = !key.empty() && !sign.empty() && sign == AudioSignature(query, key);
    logged["signatureValid"] = valid;
    // The service key is every client's: the caller is the bearer token's,
    // and only an attendee of a meeting held now may stream.
    const int64_t customer = m_cloud.caller(CloudServer::BearerToken(request)).customerId;
    const bool member = customer > 0 && !m_cloud.hub().meetingsOf(customer).empty();
    logged["member"] = member;
    m_cloud.logRequest("assistant:audioConnect", logged);
    if (!valid || !member) {
        response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_FORBIDDEN);
        response.setContentLength(0);
        response.send();
        return;
    }
    ConnPtr conn;
    try {
        conn = std::make_shared<AssistantConnection>(Poco::Net::WebSocket(request, response));
    } catch (const Poco::Exception&) {
        return;
    }
    conn->ws.setMaxPayloadSize(frame_limit::kAssistant);
    conn->audio = true;
    conn->customer = customer;
    conn->deadline.clear(); // the signed address is its authentication
    run(conn, true);
}

void AssistantHub::run(const ConnPtr& conn, bool audio)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.push_back(conn);
    }
    RunJsonSocket(conn->ws, conn->sendMutex, [this, &conn, audio](const Json::Value& message) {
        if (!audio) {
            handleIm(conn, message);
            return;
        }
        // A member removed (or gone) since the upgrade streams no more.
        if (!attends(conn)) {
            CloseJsonSocket(conn->ws, conn->sendMutex, true);
            return;
        }
        // Audio blocks are counted, not logged one by one.
        const std::string data = Text(message, "data");
        const size_t padding = data.size() >= 2 ? size_t(std::count(data.end() - 2, data.end(), '=')) : 0;
        conn->audioBytes += (long long)(data.size() / 4 * 3 - padding);
    }, &conn->deadline);
    if (audio) {
        Json::Value done;
        done["bytes"] = Json::Int64(conn->audioBytes);
        m_cloud.logRequest("assistant:audioClosed", done);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), conn), m_connections.end());
}

namespace {

constexpr int kNoRight = 1004; // the "no right" answer the client knows (it asks its user info anew)

// The groups a join or leave message names: {"groups": [{"groupId", "userId"}]}.
std::vector<std::pair<std::string, std::string>> GroupsOf(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    Json::Value m;
    if (!ParseJsonText(text, m) || !m.isObject())
        return out;
    const Json::Value& groups = jr::Array(m, "groups");
    for (Json::ArrayIndex i = 0; i < groups.size() && out.size() < AssistantHub::kMostGroupsPerSocket; ++i) {
        const std::string id = jr::Text(groups[i], "groupId");
        if (!id.empty())
            out.emplace_back(id, jr::ScalarText(groups[i], "userId"));
    }
    return out;
}

} // namespace

// What each message needs of its sender. The sender is the account of the
// socket's bearer token, and it must attend a meeting held here when the
// message comes (a removed member no longer does); every act is on the
// socket's own groups.
enum class AssistantNeed : int {
    Member,  // an attendee's socket (a join or token request logs it in)
    InGroup, // an attendee's socket in the group the message names
};

struct AssistantHub::Row {
    const char* type;
    AssistantNeed need;
    // Fills the answer; false: no answer (a one-way report).
    bool (AssistantHub::*act)(const ConnPtr& conn, const Json::Value& message, Json::Value& answer);
};

// The only place a message's check is decided; a type not here is refused.
const AssistantHub::Row AssistantHub::kTable[] = {
    {"join", AssistantNeed::Member, &AssistantHub::onJoin},
    {"leave", AssistantNeed::Member, &AssistantHub::onLeave},
    {"token", AssistantNeed::Member, &AssistantHub::onToken},
    {"send", AssistantNeed::InGroup, &AssistantHub::onSend},
};

std::vector<std::string> AssistantHub::MessageTypes()
{
    std::vector<std::string> types;
    for (const Row& row : kTable)
        types.push_back(row.type);
    return types;
}

void AssistantHub::handleIm(const ConnPtr& conn, const Json::Value& message)
{
    const std::string type = Text(message, "type");
    if (type.empty())
        return;
    m_cloud.logRequest("assistant:" + type, message);
    int code = 0;
    if (auto injection = m_cloud.takeInjection("assistant:" + type)) {
        if (injection->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(injection->delayMs));
        if (injection->close) {
            CloseJsonSocket(conn->ws, conn->sendMutex, !injection->lost);
            return;
        }
        code = injection->code;
    }
    const Row* row = nullptr;
    for (const Row& r : kTable)
        if (type == r.type)
            row = &r;
    // A script may refuse or close, never let in: the check overrides its code.
    const bool member = row != nullptr && (attends(conn) || ownChatGroupAct(conn, message));
    bool allowed = member;
    if (allowed && row->need == AssistantNeed::InGroup) {
        const std::string group = Text(message, "groupId");
        std::lock_guard<std::mutex> lock(m_mutex);
        allowed = conn->groups.count(group) != 0 || (conn->admitted && !group.empty() && group == conn->chatGroup);
    }
    if (!allowed)
        code = kNoRight;
    Json::Value answer;
    answer["type"] = type;
    answer["code"] = code;
    answer["desc"] = code == 0 ? "ok" : "refused";
    if (!row) {
        send(conn, answer);
        // A type the table lacks keeps an attendee's socket, no one else's.
        if (!attends(conn) && !(conn->admitted && !conn->chatGroup.empty()))
            CloseJsonSocket(conn->ws, conn->sendMutex, true);
        return;
    }
    if (!member) {
        // Nobody this socket may speak for (now): the answer, then the close.
        (this->*(row->act))(conn, message, answer);
        send(conn, answer);
        CloseJsonSocket(conn->ws, conn->sendMutex, true);
        return;
    }
    if (code == 0 && (type == "join" || type == "token")) {
        conn->admitted = true;
        conn->deadline.clear();
    }
    if ((this->*(row->act))(conn, message, answer))
        send(conn, answer);
}

bool AssistantHub::attends(const ConnPtr& conn)
{
    return conn->customer > 0 && !m_cloud.hub().meetingsOf(conn->customer).empty();
}

bool AssistantHub::ownChatGroupAct(const ConnPtr& conn, const Json::Value& message)
{
    // A chat device joins the chat group its user information named, as a
    // "terminal", before any meeting: that group is the account's own, and
    // a socket let in for it acts on that group alone.
    if (conn->customer <= 0)
        return false;
    const std::string type = Text(message, "type");
    const bool terminalJoin = type == "join" && Text(message, "kind") == "terminal";
    if (conn->admitted) {
        if (conn->chatGroup.empty())
            return false;
        if (type == "leave")
            return true;
        if (type == "send" || type == "token")
            return Text(message, "groupId") == conn->chatGroup;
        return terminalJoin && Text(message, "guid") == conn->chatGroup;
    }
    const std::string group = Text(message, "guid");
    if (!terminalJoin || group.empty())
        return false;
    const auto account = m_cloud.store().get("account", std::to_string(conn->customer));
    if (!account || !account->isObject() || jr::Bool(*account, "deleted", false) ||
        jr::ScalarText(*account, "group_id") != group)
        return false;
    conn->chatGroup = group;
    return true;
}

bool AssistantHub::onJoin(const ConnPtr& conn, const Json::Value& message, Json::Value& answer)
{
    // The answer names the groups of the request, as the client expects.
    const std::string text = Text(message, "message");
    answer["message"] = text;
    if (jr::Int32(answer, "code") != 0)
        return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [group, user] : GroupsOf(text))
        if (conn->groups.size() < kMostGroupsPerSocket || conn->groups.count(group))
            conn->groups[group] = user;
    return true;
}

bool AssistantHub::onLeave(const ConnPtr& conn, const Json::Value& message, Json::Value& answer)
{
    const std::string text = Text(message, "message");
    answer["message"] = text;
    if (jr::Int32(answer, "code") != 0)
        return true;
    const auto named = GroupsOf(text);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (named.empty() && text == "{}")
        conn->groups.clear(); // a leave of every group
    for (const auto& [group, user] : named)
        conn->groups.erase(group);
    return true;
}

bool AssistantHub::onToken(const ConnPtr&, const Json::Value& message, Json::Value& answer)
{
    answer["seq"] = message.get("seq", 0);
    if (jr::Int32(answer, "code") == 0)
        answer["token"] = "tk-" + m_cloud.randomHex(8);
    answer["expiresIn"] = 3600;
    return true;
}

bool AssistantHub::onSend(const ConnPtr&, const Json::Value& message, Json::Value& answer)
{
    const std::string api = Text(message, "api");
    answer["id"] = Text(message, "id");
    answer["api"] = api;
    answer["msgType"] = Text(message, "msgType");
    answer["groupId"] = Text(message, "groupId");
    Json::Value reply(Json::objectValue);
    if (api == "kochat.history.msg" || api == "quality.get") {
        // Nothing was said in the groups of this cloud before: empty history.
        reply["messages"] = Json::Value(Json::arrayValue);
    }
    answer["message"] = ToJsonText(reply);
    // One-way reports get no answer.
    return !(Text(message, "msgType") == "send" && jr::Int32(answer, "code") == 0);
}

int AssistantHub::push(const Json::Value& message)
{
    Json::Value m;
    m["type"] = "message";
    m["api"] = Text(message, "api");
    m["groupId"] = Text(message, "groupId");
    m["userId"] = Text(message, "userId");
    m["msgType"] = "push";
    m["id"] = "p" + m_cloud.randomHex(4);
    m["time"] = Json::Int64(CloudServer::nowMs());
    m["message"] = Text(message, "message");
    // Only its addressees: the sockets that joined its group, of attendees
    // of the meeting it names, at this moment. (Its userId names the sender,
    // the service whose push it is, as clients read it.)
    const std::string group = Text(message, "groupId");
    const std::string meeting = Text(message, "global_meeting_id");
    std::vector<ConnPtr> joined;
    if (!group.empty() && !meeting.empty()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const ConnPtr& c : m_connections) {
            if (!c->audio && c->admitted && c->groups.count(group) != 0)
                joined.push_back(c);
        }
    }
    std::vector<ConnPtr> targets;
    for (const ConnPtr& c : joined)
        if (m_cloud.hub().attendsMeeting(meeting, c->customer))
            targets.push_back(c);
    for (const ConnPtr& c : targets)
        send(c, m);
    return int(targets.size());
}

int AssistantHub::closeAll(bool requested)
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
