#include "janusrooms.h"

#include "janusgate.h"
#include "janussync.h"

#include <vector>

namespace localcloud {

namespace {
namespace kj = kortc::janus;

constexpr int kMaxPublishers = 64;

constexpr int kKeepaliveMs = 25000;
constexpr int kErrorNoSession = 458; // the session timed out

// The packets a medium's incoming statistics count: every counter
// "packets..." inside them (one per simulcast layer).
uint64_t Packets(const Json::Value& stats)
{
    uint64_t n = 0;
    if (!stats.isObject())
        return 0;
    for (const std::string& name : stats.getMemberNames()) {
        const Json::Value& v = stats[name];
        if (v.isObject())
            n += Packets(v);
        else if (name.rfind("packets", 0) == 0 && v.isIntegral() && v.asInt64() > 0)
            n += v.asUInt64();
    }
    return n;
}

Json::Value Tokens(const std::string& token)
{
    Json::Value list(Json::arrayValue);
    list.append(token);
    return list;
}
} // namespace

JanusRooms::JanusRooms(Options options) : m_options(std::move(options)) {}

JanusRooms::~JanusRooms()
{
    end();
}

void JanusRooms::end()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    disconnect();
    for (const auto& [name, room] : m_rooms)
        for (const auto& [key, member] : room.members)
            RemoveJanusSeat(key);
    m_rooms.clear();
    m_process.reset();
}

pid_t JanusRooms::pid() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_process ? m_process->pid() : 0;
}

bool JanusRooms::ensureRunning(std::string* error)
{
    if (m_ended) {
        *error = "the cloud is stopping";
        return false;
    }
    if (m_process && m_process->running())
        return connect(error);
    // A program that ended took its rooms and tokens with it.
    disconnect();
    for (const auto& [name, room] : m_rooms)
        for (const auto& [key, member] : room.members)
            RemoveJanusSeat(key);
    m_rooms.clear();
    m_process.reset();
    JanusProcess::Options o;
    o.folder = m_options.folder;
    o.address = m_options.address ? m_options.address() : "127.0.0.1";
    o.randomHex = m_options.randomHex;
    auto process = std::make_unique<JanusProcess>(o);
    if (!process->start(error))
        return false;
    m_process = std::move(process);
    return connect(error);
}

void JanusRooms::disconnect()
{
    m_admin.reset();
    m_api.reset();
    m_keepalive.reset();
    m_session = m_handle = 0;
}

bool JanusRooms::connect(std::string* error)
{
    if (m_admin && m_admin->isOpen() && m_api && m_api->isOpen() && m_handle != 0)
        return true;
    disconnect();
    const JanusProcess::Endpoints& ep = m_process->endpoints();
    auto admin = std::make_unique<kj::JanusSocket>(kj::kAdminProtocol);
    auto api = std::make_unique<kj::JanusSocket>(kj::kApiProtocol);
    std::string why;
    if (!OpenJanusSync(*admin, ep.adminUrl, &why)) {
        *error = "admin API: " + why;
        return false;
    }
    if (!OpenJanusSync(*api, ep.apiUrl, &why)) {
        *error = "API: " + why;
        return false;
    }
    kj::Incoming s = CallJanusSync(*api, kj::CreateSessionRequest("", ep.cloudToken));
    if (s.isError() || !s.data["id"].isUInt64()) {
        *error = "session: " + s.reason;
        return false;
    }
    const uint64_t session = s.data["id"].asUInt64();
    kj::Incoming h = CallJanusSync(*api, kj::AttachRequest("", session, kj::kVideoRoomPlugin, ep.cloudToken));
    if (h.isError() || !h.data["id"].isUInt64()) {
        *error = "attach: " + h.reason;
        return false;
    }
    // Kept alive on the socket's own thread while the socket lives.
    kj::JanusSocket* socket = api.get();
    auto keepalive = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> again = keepalive;
    *keepalive = [socket, session, token = ep.cloudToken, again] {
        socket->call(kj::KeepaliveRequest("", session, token), [](const kj::Incoming&) {}, true);
        if (auto next = again.lock())
            socket->post(*next, kKeepaliveMs);
    };
    m_keepalive = keepalive;
    api->post(*keepalive, kKeepaliveMs);
    m_admin = std::move(admin);
    m_api = std::move(api);
    m_session = session;
    m_handle = h.data["id"].asUInt64();
    return true;
}

bool JanusRooms::adminCall(const Json::Value& request, std::string* error)
{
    Json::Value ignored;
    return adminCall(request, ignored, error);
}

bool JanusRooms::adminCall(const Json::Value& request, Json::Value& answer, std::string* error)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!connect(error))
            return false;
        kj::Incoming r = CallJanusSync(*m_admin, request);
        if (!r.isError()) {
            answer = r.data;
            return true;
        }
        *error = request["janus"].asString() + ": " + r.reason;
        if (r.errorCode != kj::kErrorClosed)
            return false;
        disconnect(); // a socket that went: once more on a new one
    }
    return false;
}

int JanusRooms::roomCall(const Json::Value& body, std::string* error)
{
    int code = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!connect(error))
            return kj::kErrorClosed;
        kj::Incoming r = CallJanusSync(
            *m_api, kj::PluginMessage("", m_session, m_handle, body, kj::Jsep(), m_process->endpoints().cloudToken));
        if (!r.isError())
            return 0;
        *error = body["request"].asString() + ": " + r.reason;
        code = r.errorCode;
        if (code != kj::kErrorClosed && code != kErrorNoSession)
            return code;
        disconnect(); // a socket or session that went: once more on new ones
    }
    return code;
}

bool JanusRooms::admit(const std::string& rtcRoom, const std::string& userId, Json::Value& entry, std::string* error)
{
    std::string why;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!ensureRunning(&why)) {
        *error = why;
        return false;
    }
    const JanusProcess::Endpoints& ep = m_process->endpoints();
    const std::string token = m_options.randomHex(16);
    if (!adminCall(kj::AddTokenRequest("", ep.adminSecret, token, {kj::kVideoRoomPlugin}), &why)) {
        *error = why;
        return false;
    }
    bool ok = true;
    auto it = m_rooms.find(rtcRoom);
    if (it == m_rooms.end()) {
        Room room;
        room.id = "r" + m_options.randomHex(8);
        room.secret = m_options.randomHex(16);
        Json::Value create(Json::objectValue);
        create["request"] = "create";
        create["room"] = room.id;
        create["admin_key"] = ep.roomKey;
        create["secret"] = room.secret;
        create["is_private"] = true;
        create["permanent"] = false;
        create["allowed"] = Tokens(token);
        create["publishers"] = kMaxPublishers;
        create["audiocodec"] = "opus";
        create["videocodec"] = "vp8";
        create["notify_joining"] = true;
        ok = roomCall(create, &why) == 0;
        if (ok)
            it = m_rooms.emplace(rtcRoom, room).first;
    } else {
        Json::Value allow(Json::objectValue);
        allow["request"] = "allowed";
        allow["room"] = it->second.id;
        allow["secret"] = it->second.secret;
        allow["action"] = "add";
        allow["allowed"] = Tokens(token);
        ok = roomCall(allow, &why) == 0;
    }
    if (!ok) {
        std::string ignored;
        adminCall(kj::RemoveTokenRequest("", ep.adminSecret, token), &ignored);
        *error = why;
        return false;
    }
    // Through the gate the member holds a key of its own; the SFU's token,
    // which would let it join as anyone, stays here.
    const std::string key = m_options.gateUrl ? m_options.randomHex(16) : token;
    it->second.members[key] = Room::Member{userId, token};
    if (m_options.gateUrl)
        AddJanusSeat(key, JanusSeat{ep.apiUrl, token, it->second.id, userId});
    entry = Json::Value(Json::objectValue);
    entry["url"] = m_options.gateUrl ? m_options.gateUrl() : ep.apiUrl;
    entry["room"] = it->second.id;
    entry["token"] = key;
    entry["feedId"] = userId;
    entry["display"] = userId;
    return true;
}

void JanusRooms::release(const std::string& rtcRoom, const std::string& userId, const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    RemoveJanusSeat(key);
    auto it = m_rooms.find(rtcRoom);
    if (!m_process || !m_process->running() || it == m_rooms.end() || !it->second.members.count(key))
        return;
    Room& room = it->second;
    const std::string token = room.members[key].janusToken;
    room.members.erase(key);
    bool again = false; // the same member entered once more (a new socket before the old one went)
    for (const auto& [k, member] : room.members)
        again = again || member.userId == userId;
    const JanusProcess::Endpoints& ep = m_process->endpoints();
    std::string why;
    // The member's SFU token goes first: nothing can join with it once the
    // room is seen gone or changed.
    adminCall(kj::RemoveTokenRequest("", ep.adminSecret, token), &why);
    if (room.members.empty()) {
        Json::Value destroy(Json::objectValue);
        destroy["request"] = "destroy";
        destroy["room"] = room.id;
        destroy["secret"] = room.secret;
        roomCall(destroy, &why);
    } else {
        Json::Value allow(Json::objectValue);
        allow["request"] = "allowed";
        allow["room"] = room.id;
        allow["secret"] = room.secret;
        allow["action"] = "remove";
        allow["allowed"] = Tokens(token);
        roomCall(allow, &why);
        if (!again) {
            // Its handles would stay in the room until their session
            // ends; one that never joined is refused, which is fine.
            Json::Value kick(Json::objectValue);
            kick["request"] = "kick";
            kick["room"] = room.id;
            kick["secret"] = room.secret;
            kick["id"] = userId;
            roomCall(kick, &why);
        }
    }
    if (room.members.empty())
        m_rooms.erase(it);
}

Json::Value JanusRooms::receivedOf(const std::string& rtcRoom)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_rooms.find(rtcRoom);
    if (!m_process || !m_process->running() || it == m_rooms.end())
        return Json::Value();
    const std::string& secret = m_process->endpoints().adminSecret;
    Json::Value out(Json::objectValue);
    std::string why;
    Json::Value sessions;
    if (!adminCall(kj::AdminRequest("list_sessions", "", secret), sessions, &why))
        return Json::Value();
    for (const Json::Value& session : sessions["sessions"]) {
        Json::Value askHandles = kj::AdminRequest("list_handles", "", secret);
        askHandles["session_id"] = session;
        Json::Value handles;
        if (!adminCall(askHandles, handles, &why))
            continue; // a session that ended meanwhile
        for (const Json::Value& handle : handles["handles"]) {
            Json::Value askInfo = kj::AdminRequest("handle_info", "", secret);
            askInfo["session_id"] = session;
            askInfo["handle_id"] = handle;
            Json::Value answer;
            if (!adminCall(askInfo, answer, &why))
                continue;
            const Json::Value& info = answer["info"];
            const Json::Value& seat = info["plugin_specific"];
            if (seat["type"].asString() != "publisher" || kj::IdText(seat["room"]) != it->second.id)
                continue;
            Json::Value& member = out[kj::IdText(seat["id"])];
            uint64_t audio = member.get("audio", 0).asUInt64(), video = member.get("video", 0).asUInt64();
            for (const Json::Value& medium : info["webrtc"]["media"]) {
                const std::string type = medium["type"].asString();
                const uint64_t in = Packets(medium["stats"]["in"]);
                if (type == "audio")
                    audio += in;
                else if (type == "video")
                    video += in;
            }
            member["audio"] = Json::UInt64(audio);
            member["video"] = Json::UInt64(video);
        }
    }
    return out;
}

} // namespace localcloud
