#include "janusrooms.h"

#include "janussync.h"

#include <vector>

namespace localcloud {

namespace {
namespace kj = kortc::janus;

constexpr int kMaxPublishers = 64;

// One session of the cloud's own on the SFU's API socket, with a VideoRoom
// handle, for the few requests of one change.
class RoomSession final {
public:
    RoomSession(const JanusProcess::Endpoints& endpoints, std::string* error) : m_token(endpoints.cloudToken)
    {
        if (!OpenJanusSync(m_socket, endpoints.apiUrl, error))
            return;
        kj::Incoming s = CallJanusSync(m_socket, kj::CreateSessionRequest("", m_token));
        if (s.isError() || !s.data["id"].isUInt64()) {
            *error = "session: " + s.reason;
            return;
        }
        m_session = s.data["id"].asUInt64();
        kj::Incoming h = CallJanusSync(m_socket, kj::AttachRequest("", m_session, kj::kVideoRoomPlugin, m_token));
        if (h.isError() || !h.data["id"].isUInt64()) {
            *error = "attach: " + h.reason;
            return;
        }
        m_handle = h.data["id"].asUInt64();
    }
    ~RoomSession()
    {
        if (m_session != 0)
            CallJanusSync(m_socket, kj::DestroySessionRequest("", m_session, m_token), 2000);
    }
    bool ready() const { return m_handle != 0; }
    // A synchronous VideoRoom request; 0 or the refusal's code.
    int call(const Json::Value& body, std::string* error)
    {
        kj::Incoming r = CallJanusSync(m_socket, kj::PluginMessage("", m_session, m_handle, body, kj::Jsep(), m_token));
        if (!r.isError())
            return 0;
        if (error)
            *error = body["request"].asString() + ": " + r.reason;
        return r.errorCode;
    }

private:
    kj::JanusSocket m_socket{kj::kApiProtocol};
    std::string m_token;
    uint64_t m_session = 0;
    uint64_t m_handle = 0;
};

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
    std::lock_guard<std::mutex> lock(m_mutex);
    m_process.reset();
}

pid_t JanusRooms::pid() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_process ? m_process->pid() : 0;
}

bool JanusRooms::ensureRunning(std::string* error)
{
    if (m_process && m_process->running())
        return true;
    // A program that ended took its rooms and tokens with it.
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
    return true;
}

bool JanusRooms::adminCall(const Json::Value& request, std::string* error)
{
    kj::JanusSocket admin(kj::kAdminProtocol);
    if (!OpenJanusSync(admin, m_process->endpoints().adminUrl, error)) {
        *error = "admin API: " + *error;
        return false;
    }
    kj::Incoming r = CallJanusSync(admin, request);
    if (r.isError()) {
        *error = request["janus"].asString() + ": " + r.reason;
        return false;
    }
    return true;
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
    RoomSession session(ep, &why);
    bool ok = session.ready();
    auto it = m_rooms.find(rtcRoom);
    if (ok && it == m_rooms.end()) {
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
        ok = session.call(create, &why) == 0;
        if (ok)
            it = m_rooms.emplace(rtcRoom, room).first;
    } else if (ok) {
        Json::Value allow(Json::objectValue);
        allow["request"] = "allowed";
        allow["room"] = it->second.id;
        allow["secret"] = it->second.secret;
        allow["action"] = "add";
        allow["allowed"] = Tokens(token);
        ok = session.call(allow, &why) == 0;
    }
    if (!ok) {
        std::string ignored;
        adminCall(kj::RemoveTokenRequest("", ep.adminSecret, token), &ignored);
        *error = why;
        return false;
    }
    it->second.members[token] = userId;
    entry = Json::Value(Json::objectValue);
    entry["url"] = ep.apiUrl;
    entry["room"] = it->second.id;
    entry["token"] = token;
    entry["feedId"] = userId;
    entry["display"] = userId;
    return true;
}

void JanusRooms::release(const std::string& rtcRoom, const std::string& userId, const std::string& token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_rooms.find(rtcRoom);
    if (!m_process || !m_process->running() || it == m_rooms.end() || !it->second.members.count(token))
        return;
    Room& room = it->second;
    room.members.erase(token);
    bool again = false; // the same member entered once more (a new socket before the old one went)
    for (const auto& [t, user] : room.members)
        again = again || user == userId;
    const JanusProcess::Endpoints& ep = m_process->endpoints();
    std::string why;
    {
        RoomSession session(ep, &why);
        if (session.ready()) {
            if (room.members.empty()) {
                Json::Value destroy(Json::objectValue);
                destroy["request"] = "destroy";
                destroy["room"] = room.id;
                destroy["secret"] = room.secret;
                session.call(destroy, &why);
            } else {
                Json::Value allow(Json::objectValue);
                allow["request"] = "allowed";
                allow["room"] = room.id;
                allow["secret"] = room.secret;
                allow["action"] = "remove";
                allow["allowed"] = Tokens(token);
                session.call(allow, &why);
                if (!again) {
                    // Its handles would stay in the room until their session
                    // ends; one that never joined is refused, which is fine.
                    Json::Value kick(Json::objectValue);
                    kick["request"] = "kick";
                    kick["room"] = room.id;
                    kick["secret"] = room.secret;
                    kick["id"] = userId;
                    session.call(kick, &why);
                }
            }
        }
    }
    if (room.members.empty())
        m_rooms.erase(it);
    adminCall(kj::RemoveTokenRequest("", ep.adminSecret, token), &why);
}

} // namespace localcloud
