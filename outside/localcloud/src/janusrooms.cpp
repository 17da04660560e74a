/*
 * Puts members of RTC rooms into VideoRooms on the SFU, takes them out again, and sums the packets
 * it received from them. admit() gets a Link (two sockets, one session, one plugin handle) from
 * link(), which may start the SFU, and sends its requests through adminCall() and roomCall().
 * release() undoes this step by step, and receivedOf() only reads. Both work with a running SFU
 * alone. State lives in m_rooms, m_link and m_process under m_mutex; requests go out with that
 * mutex free, so after each wait the code checks that its Room is still the one in the map.
 */
#include "janusrooms.h"

#include "janusgate.h"
#include "janussync.h"

#include <map>
#include <vector>
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

namespace localcloud {

namespace {
namespace kj = kortc::janus;

// Sent with each create, because Janus would otherwise apply its own default of 3 publishers to a
// room.
constexpr int kMaxPublishers = 64;

// Janus drops a session that stays silent for its timeout, 60 s by default. Against that default a
// round every 25 s puts a second keepalive at 50 s should the first be lost.
constexpr int kKeepaliveMs = 25000;
// The socket can still be open when this arrives, so Link::open() does not notice it; roomCall()
// handles the code like a closed socket.
constexpr int kErrorNoSession = 458; // the session timed out

// The packets a medium's incoming statistics count: every counter
// "packets..." inside them (one per simulcast layer).
uint64_t Packets(const Json::Value& stats)
{
    // Walks nested objects and adds up what it finds: {"packets": 10, "bytes": 900, "sim":
    // {"packets": 5}} gives 15. Byte counts fail the prefix test, and negative or non-integer
    // values are skipped.
    uint64_t n = 0;
    // getMemberNames() may not be called on an array or a string, so anything but an object counts
    // as 0 here.
    if (!stats.isObject())
        return 0;
    for (const std::string& name : stats.getMemberNames()) {
        const Json::Value& v = stats[name];
        if (v.isObject())
            n += Packets(v);
        else if (name.rfind("packets", 0) == 0 && v.isUInt64() && v.asUInt64() > 0)
            n += v.asUInt64();
    }
    return n;
}

// VideoRoom takes "allowed" as an array of strings, even for a single token.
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
    // Harmless after an earlier end(): the link, the rooms and the process are then already empty.
    end();
}

bool JanusRooms::Link::open() const
{
    // The handle is the last thing connect() learns from the SFU, so 0 marks a link that was never
    // finished. True says nothing about whether the SFU still knows the session.
    return admin && admin->isOpen() && api && api->isOpen() && handle != 0;
}

void JanusRooms::end()
{
    // After a start under way: the SFU it makes is ended here too.
    std::lock_guard<std::mutex> start(m_startMutex);
    // Both are moved out under m_mutex and let go after it, so closing sockets and stopping the
    // child never hold up callers that need the maps.
    std::unique_ptr<JanusProcess> process;
    LinkPtr link;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set while m_startMutex is held too: a caller waiting in link() for its turn sees it on
        // its second look and starts no new SFU.
        m_ended = true;
        link = std::move(m_link);
        // Each seat at the gate carries the API address and a token of the SFU that ends here, so
        // none may outlive it.
        for (const auto& [name, room] : m_rooms)
            for (const auto& [key, member] : room->members)
                RemoveJanusSeat(key);
        m_rooms.clear();
        process = std::move(m_process);
    }
    // The link goes before the process, so that its sockets are let go while the SFU is still
    // there.
    link.reset();
    process.reset();
}

pid_t JanusRooms::pid() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // 0 before the first start, after a failed one and after end().
    return m_process ? m_process->pid() : 0;
}

// Tries the cheapest way first: the open link, then a new connection to a running SFU, then a new
// SFU. It takes m_startMutex, so a caller must not hold m_mutex; holding a room's calls is fine.
JanusRooms::LinkPtr JanusRooms::link(std::string* error, bool mayStart)
{
    auto current = [&]() -> LinkPtr {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended) {
            *error = "the cloud is stopping";
            return nullptr;
        }
        if (m_link && m_link->open() && m_process && m_process->running())
            return m_link;
        return nullptr;
    };
    // The usual case returns here without m_startMutex, so callers with a working link do not wait
    // behind a start.
    if (LinkPtr l = current())
        return l;
    std::lock_guard<std::mutex> start(m_startMutex);
    if (LinkPtr l = current())
        return l; // made by the caller before this one
    // An apiUrl that stays empty means that no SFU runs; otherwise only the connection has to be
    // made again.
    JanusProcess::Endpoints ep;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended)
            return nullptr;
        if (m_process && m_process->running())
            ep = m_process->endpoints();
    }
    if (ep.apiUrl.empty()) {
        // Calls about existing rooms pass false: a fresh SFU would know neither those rooms nor
        // their tokens.
        if (!mayStart) {
            *error = "the SFU is not running";
            return nullptr;
        }
        // A program that ended took its rooms and tokens with it.
        std::unique_ptr<JanusProcess> old;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_link.reset();
            for (const auto& [name, room] : m_rooms)
                for (const auto& [key, member] : room->members)
                    RemoveJanusSeat(key);
            m_rooms.clear();
            // Only moved here; its destructor stops the child, which must not happen under
            // m_mutex.
            old = std::move(m_process);
        }
        // The old instance is gone before the new one writes its configuration into the same
        // folder.
        old.reset();
        JanusProcess::Options o;
        o.folder = m_options.folder;
        o.address = m_options.address ? m_options.address() : "127.0.0.1";
        o.randomHex = m_options.randomHex;
        auto process = std::make_unique<JanusProcess>(o);
        // Can take a while, so it runs under m_startMutex alone. On failure m_process stays empty,
        // and the next admit() tries again.
        if (!process->start(error))
            return nullptr;
        ep = process->endpoints();
        // Stored before connecting: should connect() fail, the next caller finds this SFU running
        // and only connects, instead of starting another.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_process = std::move(process);
    }
    LinkPtr fresh = connect(ep, error);
    if (!fresh)
        return nullptr;
    // m_ended needs no new look, since end() has to wait for m_startMutex, which is still held.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_link = fresh;
    return fresh;
}

void JanusRooms::dropLink(const LinkPtr& lost)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Several calls can fail on the same link. The comparison keeps a late one from throwing away
    // the new link that an earlier one has already made.
    if (m_link == lost)
        m_link.reset();
}

// Opens both sockets, then creates a session and attaches one VideoRoom handle on the API side. An
// early return drops the half-made Link with its sockets.
JanusRooms::LinkPtr JanusRooms::connect(const JanusProcess::Endpoints& ep, std::string* error)
{
    auto l = std::make_shared<Link>();
    l->ep = ep;
    l->admin = std::make_shared<kj::JanusSocket>(kj::kAdminProtocol);
    l->api = std::make_shared<kj::JanusSocket>(kj::kApiProtocol);
    std::string why;
    if (!OpenJanusSync(*l->admin, ep.adminUrl, &why)) {
        *error = "admin API: " + why;
        return nullptr;
    }
    if (!OpenJanusSync(*l->api, ep.apiUrl, &why)) {
        *error = "API: " + why;
        return nullptr;
    }
    kj::Incoming s = CallJanusSync(*l->api, kj::CreateSessionRequest("", ep.cloudToken));
    if (s.isError() || !s.data["id"].isUInt64()) {
        *error = "session: " + s.reason;
        return nullptr;
    }
    const uint64_t session = jr::UInt64(s.data, "id");
    // One handle serves all rooms: it joins none and only sends requests that name their room,
    // such as create, allowed, kick and destroy.
    kj::Incoming h = CallJanusSync(*l->api, kj::AttachRequest("", session, kj::kVideoRoomPlugin, ep.cloudToken));
    if (h.isError() || !h.data["id"].isUInt64()) {
        *error = "attach: " + h.reason;
        return nullptr;
    }
    // Kept alive on the socket's own thread while the socket lives.
    kj::JanusSocket* socket = l->api.get();
    auto keepalive = std::make_shared<std::function<void()>>();
    // The function refers to itself weakly, as a strong pointer would form a cycle and never be
    // freed. Once the Link that owns it is gone, lock() gives null and no further round is posted.
    std::weak_ptr<std::function<void()>> again = keepalive;
    *keepalive = [socket, session, token = ep.cloudToken, again] {
        socket->call(kj::KeepaliveRequest("", session, token), [](const kj::Incoming&) {}, true);
        if (auto next = again.lock())
            socket->post(*next, kKeepaliveMs);
    };
    l->keepalive = keepalive;
    l->api->post(*keepalive, kKeepaliveMs);
    l->session = session;
    l->handle = jr::UInt64(h.data, "id");
    return l;
}

bool JanusRooms::adminCall(LinkPtr& l, const Json::Value& request, std::string* error)
{
    Json::Value ignored;
    return adminCall(l, request, ignored, error);
}

// Tries at most twice. `l` is the caller's own link and is replaced when its socket closed, so
// later calls of the same operation go on with the new one; it may be null after a failure, and
// the next call then fetches one.
bool JanusRooms::adminCall(LinkPtr& l, const Json::Value& request, Json::Value& answer, std::string* error)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!l && !(l = link(error, false)))
            return false;
        kj::Incoming r = CallJanusSync(*l->admin, request);
        if (!r.isError()) {
            answer = r.data;
            return true;
        }
        *error = jr::ScalarText(request, "janus") + ": " + r.reason;
        // Any other error is the SFU's answer, which a second try would not change.
        if (r.errorCode != kj::kErrorClosed)
            return false;
        dropLink(l); // a socket that went: once more on a new one
        l.reset();
    }
    return false;
}

int JanusRooms::roomCall(LinkPtr& l, const Json::Value& body, std::string* error)
{
    int code = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!l && !(l = link(error, false)))
            return kj::kErrorClosed;
        // Built anew on each attempt, since a new link has another session and handle.
        kj::Incoming r =
            CallJanusSync(*l->api, kj::PluginMessage("", l->session, l->handle, body, kj::Jsep(), l->ep.cloudToken));
        if (!r.isError())
            return 0;
        *error = jr::ScalarText(body, "request") + ": " + r.reason;
        code = r.errorCode;
        if (code != kj::kErrorClosed && code != kErrorNoSession)
            return code;
        dropLink(l); // a socket or session that went: once more on new ones
        l.reset();
    }
    return code;
}

// The order is: token made known to the SFU, token allowed in the room (or the room created with
// it), member recorded. A failure on the way takes back the earlier steps, and `entry` is written
// only on success.
bool JanusRooms::admit(const std::string& rtcRoom, const std::string& userId, Json::Value& entry, std::string* error)
{
    std::string why;
    LinkPtr l = link(&why, true);
    if (!l) {
        *error = why;
        return false;
    }
    // The room's own lock across its calls; a room that went (its last
    // member left, the SFU restarted) while this one waited is taken anew.
    RoomPtr room;
    std::unique_lock<std::mutex> calls;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_ended) {
                *error = "the cloud is stopping";
                return false;
            }
            RoomPtr& slot = m_rooms[rtcRoom];
            if (!slot)
                slot = std::make_shared<Room>();
            room = slot;
        }
        calls = std::unique_lock<std::mutex>(room->calls);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Compares the Room itself and not just the name, since a new Room may by now stand under
        // the same rtcRoom.
        auto it = m_rooms.find(rtcRoom);
        if (it != m_rooms.end() && it->second == room)
            break;
    }
    const JanusProcess::Endpoints ep = l->ep;
    const std::string token = m_options.randomHex(16);
    bool created = false;
    std::string id;
    std::string secret;
    {
        // With the room's calls held no other admitter can create the VideoRoom meanwhile, so the
        // copies stay good for the requests below.
        std::lock_guard<std::mutex> lock(m_mutex);
        created = room->created;
        id = room->id;
        secret = room->secret;
    }
    auto forgetEmpty = [&] {
        // A room this admitter made no VideoRoom for goes with it.
        std::lock_guard<std::mutex> lock(m_mutex);
        // A Room with a VideoRoom or with members stays. Once the entry is erased, admitters
        // waiting on its lock fail their comparison and begin with a new Room.
        auto it = m_rooms.find(rtcRoom);
        if (it != m_rooms.end() && it->second == room && !room->created && room->members.empty())
            m_rooms.erase(it);
    };
    if (!adminCall(l, kj::AddTokenRequest("", ep.adminSecret, token, {kj::kVideoRoomPlugin}), &why)) {
        forgetEmpty();
        *error = why;
        return false;
    }
    bool ok = true;
    if (!created) {
        // A new random id for each VideoRoom, so a new one cannot clash with the one that
        // release() may still be destroying for the same RTC room.
        id = "r" + m_options.randomHex(8);
        secret = m_options.randomHex(16);
        Json::Value create(Json::objectValue);
        create["request"] = "create";
        create["room"] = id;
        create["admin_key"] = ep.roomKey;
        create["secret"] = secret;
        create["is_private"] = true;
        create["permanent"] = false;
        // Giving a list at creation turns the room's token check on from the start; later members
        // are added to it by the branch below.
        create["allowed"] = Tokens(token);
        create["publishers"] = kMaxPublishers;
        create["audiocodec"] = "opus";
        create["videocodec"] = "vp8";
        // By default VideoRoom announces a participant only once it publishes; this announces the
        // joining too.
        create["notify_joining"] = true;
        ok = roomCall(l, create, &why) == 0;
    } else {
        Json::Value allow(Json::objectValue);
        allow["request"] = "allowed";
        allow["room"] = id;
        allow["secret"] = secret;
        allow["action"] = "add";
        allow["allowed"] = Tokens(token);
        ok = roomCall(l, allow, &why) == 0;
    }
    if (!ok) {
        // Kept apart from `why`, so the caller gets the reason of the failed room request and not
        // that of the cleanup.
        std::string ignored;
        adminCall(l, kj::RemoveTokenRequest("", ep.adminSecret, token), &ignored);
        forgetEmpty();
        *error = why;
        return false;
    }
    // Through the gate the member holds a key of its own; the SFU's token,
    // which would let it join as anyone, stays here.
    const std::string key = m_options.gateUrl ? m_options.randomHex(16) : token;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_rooms.find(rtcRoom);
        if (it == m_rooms.end() || it->second != room) {
            // The SFU went under the calls, and its rooms with it.
            *error = "the SFU restarted";
            return false;
        }
        // Set only after the SFU agreed, so a failed create never leaves a Room that looks usable.
        room->created = true;
        room->id = id;
        room->secret = secret;
        room->members[key] = Room::Member{userId, token};
        // Added under the same lock as the member, so a clearing of m_rooms cannot fall between
        // the two and leave a seat behind.
        if (m_options.gateUrl)
            AddJanusSeat(key, JanusSeat{ep.apiUrl, token, id, userId});
    }
    entry = Json::Value(Json::objectValue);
    entry["url"] = m_options.gateUrl ? m_options.gateUrl() : ep.apiUrl;
    entry["room"] = id;
    entry["token"] = key;
    entry["feedId"] = userId;
    entry["display"] = userId;
    return true;
}

void JanusRooms::release(const std::string& rtcRoom, const std::string& userId, const std::string& key)
{
    // Comes before all checks, so the key stops working at the gate even when the SFU is gone and
    // the rest is skipped.
    RemoveJanusSeat(key);
    RoomPtr room;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_rooms.find(rtcRoom);
        // A key that is unknown or already released ends here, so a second release does nothing.
        if (!m_process || !m_process->running() || it == m_rooms.end() || !it->second->members.count(key))
            return;
        room = it->second;
    }
    std::lock_guard<std::mutex> calls(room->calls);
    std::string token;
    std::string id;
    std::string secret;
    bool again = false; // the same member entered once more (a new socket before the old one went)
    bool empty = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_rooms.find(rtcRoom);
        // Checked again because the wait for the room's lock may have been long enough for the SFU
        // to restart or for the key to be released.
        if (it == m_rooms.end() || it->second != room || !room->members.count(key))
            return; // gone with the SFU meanwhile
        token = room->members[key].janusToken;
        room->members.erase(key);
        // Runs after the erase, so the leaving seat does not count itself. If "ann" holds keys k1
        // and k2 and k1 is released, k2 is still found and `again` is true.
        for (const auto& [k, member] : room->members)
            again = again || member.userId == userId;
        empty = room->members.empty();
        id = room->id;
        secret = room->secret;
        // The next admitter makes a VideoRoom of its own.
        if (empty)
            m_rooms.erase(it);
    }
    std::string why;
    // Without an SFU nothing is left to withdraw, as its rooms and tokens ended with it. Errors of
    // the requests below are not reported; the member is already off the books.
    LinkPtr l = link(&why, false);
    if (!l)
        return;
    // The member's SFU token goes first: nothing can join with it once the
    // room is seen gone or changed.
    adminCall(l, kj::RemoveTokenRequest("", l->ep.adminSecret, token), &why);
    // Destroying the VideoRoom also puts out whoever is still in it, so no kick is needed here.
    if (empty) {
        Json::Value destroy(Json::objectValue);
        destroy["request"] = "destroy";
        destroy["room"] = id;
        destroy["secret"] = secret;
        roomCall(l, destroy, &why);
    } else {
        Json::Value allow(Json::objectValue);
        allow["request"] = "allowed";
        allow["room"] = id;
        allow["secret"] = secret;
        allow["action"] = "remove";
        allow["allowed"] = Tokens(token);
        roomCall(l, allow, &why);
        // A kick goes by feed id, which is the user id and shared by all seats of that user; it
        // would throw out the newer seat as well.
        if (!again) {
            // Its handles would stay in the room until their session
            // ends; one that never joined is refused, which is fine.
            Json::Value kick(Json::objectValue);
            kick["request"] = "kick";
            kick["room"] = id;
            kick["secret"] = secret;
            kick["id"] = userId;
            roomCall(l, kick, &why);
        }
    }
}

// Asks the admin API for all sessions, their handles and each handle's details, and keeps the
// publishers of this room. The cost therefore grows with the whole SFU and not with the room. An
// empty object means the room is there but nobody publishes.
Json::Value JanusRooms::receivedOf(const std::string& rtcRoom)
{
    std::string roomId;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_rooms.find(rtcRoom);
        if (!m_process || !m_process->running() || it == m_rooms.end() || !it->second->created)
            return Json::Value();
        roomId = it->second->id;
    }
    std::string why;
    LinkPtr l = link(&why, false);
    if (!l)
        return Json::Value();
    const std::string secret = l->ep.adminSecret;
    Json::Value out(Json::objectValue);
    Json::Value sessions;
    if (!adminCall(l, kj::AdminRequest("list_sessions", "", secret), sessions, &why))
        return Json::Value();
    for (const Json::Value& session : sessions["sessions"]) {
        Json::Value askHandles = kj::AdminRequest("list_handles", "", secret);
        askHandles["session_id"] = session;
        Json::Value handles;
        if (!adminCall(l, askHandles, handles, &why))
            continue; // a session that ended meanwhile
        for (const Json::Value& handle : handles["handles"]) {
            Json::Value askInfo = kj::AdminRequest("handle_info", "", secret);
            askInfo["session_id"] = session;
            askInfo["handle_id"] = handle;
            Json::Value answer;
            if (!adminCall(l, askInfo, answer, &why))
                continue;
            const Json::Value& info = jr::Member(answer, "info");
            const Json::Value& seat = jr::Member(info, "plugin_specific");
            // Drops subscriber handles and the handles of other rooms.
            if (jr::ScalarText(seat, "type") != "publisher" || kj::IdText(jr::Member(seat, "room")) != roomId)
                continue;
            // The feed id is the user id that admit() handed out, so two publisher handles of one
            // user share an entry and their counts add up; that is why the sums start from the
            // values already there.
            Json::Value& member = out[kj::IdText(jr::Member(seat, "id"))];
            uint64_t audio = jr::UInt64(member, "audio"), video = jr::UInt64(member, "video");
            // The SFU lists a handle's media by mid, an object; an array is taken too.
            static const Json::Value none;
            const Json::Value& listed = jr::Member(jr::Member(info, "webrtc"), "media");
            const Json::Value& media = listed.isObject() || listed.isArray() ? listed : none;
            // Each stream's own count too, by the description its publisher gave it (else its mid).
            std::map<std::string, std::string> described;
            const Json::Value& streams = jr::Member(seat, "streams");
            if (streams.isArray())
                for (const Json::Value& st : streams)
                    if (!jr::ScalarText(st, "description").empty())
                        described[jr::ScalarText(st, "mid")] = jr::ScalarText(st, "description");
            // The keys of an object are not used; each medium names its own mid.
            for (const Json::Value& medium : media) {
                const std::string type = jr::ScalarText(medium, "type");
                const uint64_t in = Packets(jr::Member(jr::Member(medium, "stats"), "in"));
                if (type == "audio")
                    audio += in;
                else if (type == "video")
                    video += in;
                const std::string mid = jr::ScalarText(medium, "mid");
                const auto name = described.find(mid);
                // Streams with the same description share one count. With 40 packets on mid "1"
                // described as "cam" and 7 on mid "2" without a description, this gives {"cam":
                // 40, "2": 7}.
                Json::Value& each = member["streams"][name != described.end() ? name->second : mid];
                each = Json::UInt64(jr::AsUInt64(each) + in);
            }
            // Written even when no media were listed, so a publisher that has sent nothing shows 0
            // for both.
            member["audio"] = Json::UInt64(audio);
            member["video"] = Json::UInt64(video);
        }
    }
    return out;
}

} // namespace localcloud
