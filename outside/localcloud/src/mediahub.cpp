#include "mediahub.h"
#include "signalhub.h"

#include "cloudserver.h"
#include "janusrooms.h"
#include "jsonsocket.h"
#include "wire/cloudhttp.h"
#include "wire/jsonread.h"
#include "seatkeys.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/WebSocket.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <thread>

namespace localcloud {

namespace {
// A member that takes nothing for this long has its socket dropped (a frame
// half sent cannot be taken back).
constexpr long kSendTimeoutSeconds = 10;

// What one member takes of one sender's streams.
struct Subscription {
    std::string video = "none"; // "big", "small" or "none"
    bool audio = true;
    bool share = false;
};

// A member's share as it announced it: each value only when it came with
// its type and within what a picture can be.
struct ShareState {
    std::optional<bool> sub;
    std::optional<int> width, height, fps;
};

// Largest share picture and rate relayed (8K, 60 a second).
constexpr int kMostShareWidth = 7680;
constexpr int kMostShareHeight = 4320;
constexpr int kMostShareFps = 60;
} // namespace

// The engine's error for a room entry whose token is refused.
constexpr int kRoomTokenInvalid = 1011;

struct MediaConnection {
    explicit MediaConnection(Poco::Net::WebSocket socket) : ws(std::move(socket)) {}
    Poco::Net::WebSocket ws;
    std::mutex sendMutex;
    // Set under sendMutex when its server thread is done with it: the server
    // closes the socket next, so nobody else may touch it any more.
    bool finished = false;
    std::string room, userId, userName; // set by "enter" (under the hub's lock)
    std::string serviceKey;             // the upgrade's bearer: the attendee's own media key
    int64_t customer = 0;               // whose key it is (set by an accepted enter)
    std::string device;                 // the RTC user id of the device the key was issued for
    std::string meeting;                // the meeting number that issued it
    std::string gateUrl;                // the SFU gate on the network listener it came by (else empty)
    std::atomic<bool> authenticated{false};
    bool audio = false, video = false;
    int level = 0; // the member's microphone loudness, 0..100
    ShareState share;  // the member's share as announced: sub, its size and rate
    std::map<std::string, Subscription> subscriptions; // by sender (under the hub's lock)
    // Its entry said it tells the cloud each stream it takes and takes the
    // word on who watches its own small stream (under the hub's lock).
    bool tellsWatching = false;
    std::optional<bool> toldSmallWatched; // what it was last told
    AuthDeadline deadline{login_limit::kMedia};
    // An entry being admitted (the SFU may be starting): only link probes
    // are answered before it ends; every other frame waits for it.
    std::thread entry;
};

namespace {
namespace jr = localcloud::jsonread;

std::string Text(const Json::Value& m, const char* key)
{
    return jr::Text(m, key);
}

std::optional<int> Bounded(const Json::Value& m, const char* key, int most)
{
    const Json::Value& v = jr::Member(m, key);
    if (!v.isIntegral() || v.isBool())
        return std::nullopt;
    const int64_t n = jr::AsInt(v, -1);
    if (n < 0 || n > most)
        return std::nullopt;
    return static_cast<int>(n);
}

ShareState ShareOf(const Json::Value& m)
{
    ShareState s;
    if (jr::Member(m, "sub").isBool())
        s.sub = jr::Bool(m, "sub");
    s.width = Bounded(m, "subWidth", kMostShareWidth);
    s.height = Bounded(m, "subHeight", kMostShareHeight);
    s.fps = Bounded(m, "subFps", kMostShareFps);
    return s;
}

bool IsVideoKindName(const std::string& kind)
{
    return kind == "big" || kind == "small" || kind == "share";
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
    // Built from what the hub knows, never copied from the member's frame:
    // a roommate's engine reads each key by its type.
    if (c.share.sub)
        s["sub"] = *c.share.sub;
    if (c.share.width)
        s["subWidth"] = *c.share.width;
    if (c.share.height)
        s["subHeight"] = *c.share.height;
    if (c.share.fps)
        s["subFps"] = *c.share.fps;
    return s;
}
} // namespace

MediaHub::~MediaHub()
{
    closeAll(true);
}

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
    auto ws = AcceptWebSocket(request, response, frame_limit::kMedia);
    if (!ws)
        return;
    auto conn = std::make_shared<MediaConnection>(std::move(*ws));
    conn->serviceKey = CloudServer::BearerToken(request);
    // Its entry is admitted on a thread of its own, which no longer knows
    // the address the member reached the cloud by.
    if (m_cloud.secureRequest())
        conn->gateUrl = m_cloud.wsUrl("/janus");
    conn->ws.setSendTimeout(Poco::Timespan(kSendTimeoutSeconds, 0));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.push_back(conn);
    }
    // Media go through the SFU: binary frames carry nothing here.
    RunJsonSocket(
        conn->ws, conn->sendMutex, [this, &conn](const Json::Value& message) { handle(conn, message); },
        &conn->deadline);
    if (conn->entry.joinable())
        conn->entry.join();
    leave(conn);
    DropWebSocket(conn->ws); // wakes a sender stuck on a member that stopped reading
    {
        std::lock_guard<std::mutex> lock(conn->sendMutex);
        conn->finished = true;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), conn), m_connections.end());
}

void MediaHub::leave(const ConnPtr& conn)
{
    releaseSfu(conn.get());
    // The same seat may sit in the room on a second socket (a client that
    // came back before its old socket went): then it is still there, and
    // nobody hears it left or loses what they take of it. Looked at and
    // left in one step, so of two sockets leaving at once one announces it.
    Json::Value gone;
    std::vector<ConnPtr> mates;
    std::string room;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (conn->room.empty())
            return;
        room = conn->room;
        conn->room.clear();
        bool twin = false;
        for (const ConnPtr& c : m_connections)
            twin = twin || (c != conn && c->room == room && c->userId == conn->userId);
        if (twin)
            return;
        gone["type"] = "userExit";
        gone["userId"] = conn->userId;
        for (const ConnPtr& c : m_connections) {
            if (c == conn || c->room != room)
                continue;
            // Whoever enters later under this id starts with fresh subscriptions.
            c->subscriptions.erase(conn->userId);
            mates.push_back(c);
        }
    }
    for (const ConnPtr& c : mates)
        send(c, gone);
    tellWatching(room);
}

bool MediaHub::authenticate(const ConnPtr& conn, const std::string& room, const std::string& userId)
{
    if (conn->serviceKey.empty() || room.empty())
        return false;
    // The key names its attendee, the device it was issued for, and the
    // meeting that issued it.
    std::string number, gid;
    seats::MediaSeat holder;
    for (const auto& [id, m] : m_cloud.store().list("meeting")) {
        if (!jr::Bool(m, "running"))
            continue;
        holder = seats::MediaHolder(m, conn->serviceKey);
        if (holder.customer != 0) {
            number = id;
            gid = jr::Text(m, "global_meeting_id");
            break;
        }
    }
    if (holder.customer == 0 || (number != room && !m_cloud.hub().isGroupRoomOf(room, gid)))
        return false;
    if (!userId.empty()) {
        // The RTC user id must be the seat's own: its device's, or a name
        // no other seat holds (then the seat's from now on).
        MeetingLocks::Held held = m_cloud.meetingLock().hold(number);
        auto doc = m_cloud.store().get("meeting", number);
        if (!doc || jr::Text(*doc, "global_meeting_id") != gid ||
            seats::MediaHolder(*doc, conn->serviceKey).customer != holder.customer)
            return false;
        bool changed = false;
        if (!seats::ClaimUserId(*doc, holder, userId, changed))
            return false;
        if (changed && !m_cloud.store().put("meeting", number, *doc))
            return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (conn->authenticated && (conn->customer != holder.customer || conn->meeting != number))
            return false; // a socket is one seat's for its life
        conn->customer = holder.customer;
        conn->device = holder.device;
        conn->meeting = number;
    }
    conn->authenticated = true;
    return true;
}

// What each message needs of its sender. Every act is on the sender's own
// seat in the room it entered; a frame naming another room is refused.
enum class MediaNeed : int {
    SeatKey, // the upgrade's bearer is a live seat's media key (its entry)
    Seat,    // a socket whose entry showed that key
};

struct MediaHub::Row {
    const char* type;
    MediaNeed need;
    void (MediaHub::*act)(const ConnPtr& conn, const Json::Value& message, const Injection* scripted);
};

// The only place a message's check is decided; a type not here is refused.
const MediaHub::Row MediaHub::kTable[] = {
    {"enter", MediaNeed::SeatKey, &MediaHub::onEnter},
    {"stream", MediaNeed::Seat, &MediaHub::onStream},
    {"quality", MediaNeed::Seat, &MediaHub::onQuality},
    {"message", MediaNeed::Seat, &MediaHub::onMessage},
    {"probe", MediaNeed::Seat, &MediaHub::onProbe},
    {"subscribe", MediaNeed::Seat, &MediaHub::onSubscribe},
    {"loss", MediaNeed::Seat, &MediaHub::onLoss},
    {"exit", MediaNeed::Seat, &MediaHub::onExit},
};

std::vector<std::string> MediaHub::MessageTypes()
{
    std::vector<std::string> types;
    for (const Row& row : kTable)
        types.push_back(row.type);
    return types;
}

void MediaHub::refuse(const ConnPtr& conn, const std::string& type)
{
    Json::Value r;
    if (type == "enter") {
        r["type"] = "entered";
    } else {
        r["type"] = "refused";
        r["request"] = type;
    }
    r["code"] = kRoomTokenInvalid;
    send(conn, r);
}

void MediaHub::handle(const ConnPtr& conn, const Json::Value& message)
{
    const std::string type = Text(message, "type");
    if (type != "probe" && conn->entry.joinable())
        conn->entry.join();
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
    const Row* row = nullptr;
    for (const Row& r : kTable)
        if (type == r.type)
            row = &r;
    if (!row) {
        // Nothing but an entry before the socket has shown its key.
        if (conn->authenticated)
            refuse(conn, type);
        return;
    }
    if (row->need == MediaNeed::SeatKey) {
        if (!authenticate(conn, Text(message, "room"), Text(message, "userId"))) {
            refuse(conn, type);
            return;
        }
    } else {
        if (!conn->authenticated)
            return; // nothing but an entry before the socket has shown its key
        // A frame acts in the room its socket entered, never one it names.
        const Json::Value& named = jr::Member(message, "room");
        bool elsewhere = false;
        if (!named.isNull()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            elsewhere = !named.isString() || named.asString() != conn->room;
        }
        if (elsewhere) {
            refuse(conn, type);
            return;
        }
    }
    (this->*(row->act))(conn, message, injection ? &*injection : nullptr);
}

void MediaHub::onEnter(const ConnPtr& conn, const Json::Value& message, const Injection*)
{
    // Beside the reader: the SFU's admission may take a while.
    conn->entry = std::thread([this, conn, message] { enter(conn, message); });
}

void MediaHub::onStream(const ConnPtr& conn, const Json::Value& message, const Injection*)
{
    Json::Value s;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        conn->audio = jr::Bool(message, "audio");
        conn->video = jr::Bool(message, "video");
        conn->level = Bounded(message, "level", 100).value_or(0);
        conn->share = ShareOf(message);
        s = StreamMessage(*conn);
    }
    for (const ConnPtr& c : roomMates(conn))
        send(c, s);
}

void MediaHub::onQuality(const ConnPtr& conn, const Json::Value& message, const Injection*)
{
    // A member's own link, for the others' weak-link reports.
    Json::Value q;
    q["type"] = "quality";
    q["userId"] = conn->userId;
    q["up"] = jr::Int32(message, "up");
    q["down"] = jr::Int32(message, "down");
    for (const ConnPtr& c : roomMates(conn))
        send(c, q);
}

void MediaHub::onMessage(const ConnPtr& conn, const Json::Value& message, const Injection*)
{
    Json::Value m;
    m["type"] = "message";
    m["message"] = Text(message, "message");
    m["sender"] = conn->userId;
    m["receiver"] = Text(message, "receiver");
    m["flag"] = jr::Bool(message, "flag");
    const std::string receiver = Text(message, "receiver");
    // The flag marks a message to everyone, whatever id it names.
    const bool toAll = jr::Bool(m, "flag");
    for (const ConnPtr& c : roomMates(conn)) {
        if (toAll || receiver.empty() || receiver == c->userId)
            send(c, m);
    }
}

void MediaHub::onProbe(const ConnPtr& conn, const Json::Value& message, const Injection* scripted)
{
    // The engine's link probe: answered at once (a scripted delay adds
    // to the round trip); a script's data gives the link's loss.
    Json::Value r;
    r["type"] = "probed";
    r["seq"] = static_cast<Json::Int64>(jr::Int(message, "seq"));
    if (scripted)
        scripted->mergeInto(r);
    send(conn, r);
}

void MediaHub::onSubscribe(const ConnPtr& conn, const Json::Value& message, const Injection*)
{
    subscribe(conn, message);
}

void MediaHub::onLoss(const ConnPtr& conn, const Json::Value& message, const Injection*)
{
    // A receiver lost a picture: the sender starts the stream afresh.
    const std::string kind = Text(message, "kind");
    if (IsVideoKindName(kind))
        askKeyFrame(conn, Text(message, "userId"), kind);
}

void MediaHub::onExit(const ConnPtr& conn, const Json::Value&, const Injection*)
{
    leave(conn);
    Json::Value r;
    r["type"] = "exited";
    send(conn, r);
}

void MediaHub::enter(const ConnPtr& conn, const Json::Value& message)
{
    const std::string room = Text(message, "room");
    const std::string userId = Text(message, "userId");
    Json::Value r;
    r["type"] = "entered";
    r["code"] = room.empty() || userId.empty() ? 1003 : 0;
    // In the room only once the SFU has taken it: nobody hears of it before.
    const bool admitted = jr::Int32(r, "code") == 0 && admitToSfu(conn.get(), room, userId, r);
    // A member of a network listener reaches the gate where it reached the cloud.
    if (admitted && !conn->gateUrl.empty())
        r["janus"]["url"] = conn->gateUrl;
    // The seat back on a second socket is one member still: the room heard
    // of it once (looked at in the step that seats it here).
    bool again = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        conn->room = admitted || jr::Int32(r, "code") == 1003 ? room : std::string();
        conn->userId = userId;
        conn->userName = Text(message, "userName");
        conn->subscriptions.clear();
        conn->tellsWatching = jr::Bool(message, "watchNotices");
        conn->toldSmallWatched.reset();
        for (const ConnPtr& c : m_connections)
            again = again || (c != conn && !conn->room.empty() && c->room == conn->room && c->userId == userId);
    }
    if (jr::Int32(r, "code") == 0)
        conn->deadline.clear();
    send(conn, r);
    if (jr::Int32(r, "code") != 0)
        return;
    Json::Value me;
    me["type"] = "userEnter";
    me["userId"] = conn->userId;
    me["userName"] = conn->userName;
    for (const ConnPtr& c : roomMates(conn)) {
        if (c->userId == conn->userId)
            continue; // nobody is a roommate of its own
        if (!again)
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
        if (jr::Bool(s, "audio") || jr::Bool(s, "video") || jr::Bool(s, "sub"))
            send(conn, s);
    }
    tellWatching(roomOf(conn));
}

MediaHub::ConnPtr MediaHub::member(const ConnPtr& conn, const std::string& userId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ConnPtr& c : m_connections) {
        if (c != conn && !conn->room.empty() && c->room == conn->room && c->userId == userId)
            return c;
    }
    return nullptr;
}

void MediaHub::askKeyFrame(const ConnPtr& conn, const std::string& sender, const std::string& kind)
{
    ConnPtr target = member(conn, sender);
    if (!target)
        return;
    Json::Value r;
    r["type"] = "keyFrame";
    r["kind"] = kind;
    r["requester"] = conn->userId;
    send(target, r);
}

void MediaHub::subscribe(const ConnPtr& conn, const Json::Value& message)
{
    // Keys left out keep their value; the answer gives the whole subscription.
    const std::string sender = Text(message, "userId");
    const std::string video = Text(message, "video");
    Json::Value r;
    r["type"] = "subscribed";
    r["userId"] = sender;
    if (sender.empty() || (!video.empty() && video != "big" && video != "small" && video != "none")) {
        r["code"] = 1003;
        send(conn, r);
        return;
    }
    Subscription before, after;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Subscription& sub = conn->subscriptions[sender];
        before = sub;
        if (!video.empty())
            sub.video = video;
        if (jr::Member(message, "audio").isBool())
            sub.audio = jr::Bool(message, "audio");
        if (jr::Member(message, "share").isBool())
            sub.share = jr::Bool(message, "share");
        after = sub;
    }
    r["code"] = 0;
    r["video"] = after.video;
    r["audio"] = after.audio;
    r["share"] = after.share;
    send(conn, r);
    // The sender's small encoder starts before the key frame is asked of it.
    if ((after.video == "small") != (before.video == "small"))
        tellWatching(roomOf(conn));
    // A new receiver of a picture needs a key frame to start from.
    if (after.video != "none" && after.video != before.video)
        askKeyFrame(conn, sender, after.video);
    if (after.share && !before.share)
        askKeyFrame(conn, sender, "share");
}

std::string MediaHub::roomOf(const ConnPtr& conn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return conn->room;
}

void MediaHub::tellWatching(const std::string& room)
{
    if (room.empty())
        return;
    std::vector<std::pair<ConnPtr, bool>> told;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const ConnPtr& publisher : m_connections) {
            if (publisher->room != room || !publisher->tellsWatching)
                continue;
            // A member that does not tell what it takes may take the small
            // stream through the SFU at any time: it keeps coming for it.
            bool watched = false;
            for (const ConnPtr& c : m_connections) {
                if (c->room != room || c->userId == publisher->userId)
                    continue;
                const auto sub = c->subscriptions.find(publisher->userId);
                watched = watched || !c->tellsWatching || (sub != c->subscriptions.end() && sub->second.video == "small");
            }
            if (publisher->toldSmallWatched == watched)
                continue;
            publisher->toldSmallWatched = watched;
            told.emplace_back(publisher, watched);
        }
    }
    for (const auto& [publisher, watched] : told) {
        Json::Value w;
        w["type"] = "watched";
        w["small"] = watched;
        send(publisher, w);
    }
}

int MediaHub::closeSeat(const std::string& meetingNumber, int64_t customer)
{
    std::vector<ConnPtr> theirs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const ConnPtr& c : m_connections)
            if (c->customer == customer && c->meeting == meetingNumber && !meetingNumber.empty())
                theirs.push_back(c);
    }
    for (const ConnPtr& c : theirs) {
        // Its server thread then leaves the room and gives up the SFU seat,
        // as when the member goes by itself.
        std::lock_guard<std::mutex> lock(c->sendMutex);
        if (c->finished)
            continue;
        try {
            c->ws.shutdown();
        } catch (...) {
        }
        DropWebSocket(c->ws);
    }
    return int(theirs.size());
}

int MediaHub::closeAll(bool requested)
{
    std::vector<ConnPtr> all;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        all = m_connections;
    }
    for (const ConnPtr& c : all) {
        // Checked and closed under one hold of its send lock: a connection
        // whose server thread is done has its socket closed by the server.
        std::lock_guard<std::mutex> lock(c->sendMutex);
        if (c->finished)
            continue;
        if (!requested) {
            DropWebSocket(c->ws);
            continue;
        }
        try {
            c->ws.shutdown();
        } catch (...) {
        }
    }
    return int(all.size());
}

} // namespace localcloud
