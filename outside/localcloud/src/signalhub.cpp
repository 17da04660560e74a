#include "signalhub.h"

#include "cloudserver.h"
#include "jsonsocket.h"
#include "seatkeys.h"
#include "signalconnection.h"

#include <Poco/Buffer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/URI.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

namespace localcloud {

namespace {

constexpr const char* kOk = "0";
constexpr const char* kNotStarted = "100007";
constexpr const char* kInvalidMeeting = "100047";
constexpr const char* kBadRequest = "100001";
constexpr const char* kStoreFailed = "1000"; // the change could not be stored (a full disk)
constexpr const char* kAuthFailed = "10001"; // a join without the meeting's key
constexpr const char* kNoHost = "100050";
constexpr const char* kNoRight = "100051";
// Asked to annotate while no screen is shared.
constexpr const char* kNotAnnotatable = "100064";

const char* responseType(const std::string& type)
{
    static const std::pair<const char*, const char*> table[] = {
        {"join", "join_resp"},
        {"leave", "leave_resp"},
        {"meeting_event", "meeting_event_resp"},
        {"customer_event", "customer_event_resp"},
        {"info_update", "info_update_resp"},
        {"apply", "apply_resp"},
        {"discuss_apply", "discuss_apply_resp"},
        {"message", "message_resp"},
        {"heartbeat", "pong"},
    };
    for (const auto& [request, answer] : table)
        if (type == request)
            return answer;
    return nullptr;
}

bool sameDevice(const SignalConnection& c, int64_t customer, const std::string& device)
{
    return c.customerId == customer && c.deviceId == device;
}

bool seenIn(const Json::Value& meeting, int64_t customer)
{
    for (const auto& s : jr::Array(meeting, "members_seen"))
        if (jr::Int(s, "customer_id") == customer)
            return true;
    return false;
}

// Whether the account was removed from this run of the meeting.
bool RemovedFromRun(const Json::Value& meeting, const std::string& gid, int64_t customer)
{
    const Json::Value& removed = jr::Object(meeting, "removed");
    if (jr::ScalarText(removed, "run") != gid)
        return false;
    for (const auto& c : jr::Array(removed, "customers"))
        if (jr::AsInt(c) == customer)
            return true;
    return false;
}

// The meeting's key opens its join; a key replaced by a removal still lets
// back in the attendees who came before it.
bool KeyOpens(const Json::Value& meeting, const std::string& gid, int64_t customer, const std::string& key)
{
    if (SameSecret(jr::ScalarText(meeting, "meeting_key"), key))
        return true;
    const Json::Value& removed = jr::Object(meeting, "removed");
    if (key.empty() || jr::ScalarText(removed, "run") != gid || !seenIn(meeting, customer))
        return false;
    for (const auto& retired : jr::Array(removed, "retired_keys"))
        if (SameSecret(jr::AsScalarText(retired), key))
            return true;
    return false;
}

// A share code is a secret of the meeting: ten characters of 31 (no 0/O,
// 1/I/L to misread), some 8e14 codes, against the few tries a minute the
// lookup limit leaves a caller and an address. Its first character is never
// one the configuration names as private (the client reads a code whose
// first character occurs in "private_sharecode_range" as a private one).
constexpr int kShareCodeLength = 10;
const char kShareCodeAlphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";

std::string NewShareCode(CloudServer& cloud)
{
    std::string privateFirst;
    if (auto config = cloud.store().get("config", "sys"))
        privateFirst = jr::ScalarText(*config, "private_sharecode_range");
    const std::string all(kShareCodeAlphabet);
    std::string first;
    for (char c : all)
        if (privateFirst.find(c) == std::string::npos)
            first += c;
    if (first.empty())
        first = all; // every character private: the codes are the private ones
    std::string code;
    while (static_cast<int>(code.size()) < kShareCodeLength) {
        unsigned char bytes[32];
        CloudServer::randomBytes(bytes, sizeof bytes);
        for (unsigned char b : bytes) {
            const std::string& from = code.empty() ? first : all;
            // Only values below a multiple of the alphabet's size: every character equally likely.
            const unsigned limit = 256u - 256u % static_cast<unsigned>(from.size());
            if (b >= limit || static_cast<int>(code.size()) >= kShareCodeLength)
                continue;
            code += from[b % from.size()];
        }
    }
    return code;
}

} // namespace

SignalHub::SignalHub(CloudServer& cloud) : m_cloud(cloud) {}

SignalHub::~SignalHub() = default;

Json::Value SignalHub::response(const Json::Value& body, const std::string& code)
{
    Json::Value r;
    r["request_id"] = jr::ScalarText(body, "request_id");
    r["result_code"] = code;
    r["result_detail"] = code == kOk ? "" : "refused";
    r["global_meeting_id"] = jr::ScalarText(body, "global_meeting_id");
    return r;
}

bool SignalHub::send(const ConnPtr& conn, const std::string& type, const Json::Value& body)
{
    Json::Value message;
    message["type"] = type;
    message["body"] = body;
    return conn->post(ToJsonText(message));
}

std::vector<SignalHub::ConnPtr> SignalHub::membersOf(const std::string& gid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_meetings.find(gid);
    return it == m_meetings.end() ? std::vector<ConnPtr>() : it->second;
}

SignalHub::ConnPtr SignalHub::channelOf(const std::string& gid, int64_t customerId, const std::string& deviceId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& c : m_connections)
        if (c->channel && c->gid == gid && sameDevice(*c, customerId, deviceId))
            return c;
    return nullptr;
}

void SignalHub::sendToOthers(const ConnPtr& conn, const std::string& gid, const std::string& type,
                             const Json::Value& body)
{
    for (const auto& member : membersOf(gid))
        if (member != conn)
            send(member, type, body);
}

void SignalHub::serveSocket(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                            bool messageChannel)
{
    auto ws = AcceptWebSocket(request, response, frame_limit::kSignal);
    if (!ws)
        return;
    auto conn = std::make_shared<SignalConnection>(std::move(*ws), messageChannel);
    conn->bearer = CloudServer::BearerToken(request);
    conn->ws.setReceiveTimeout(Poco::Timespan(kInFrameTimeout.count(), 0));
    conn->startWriter();
    // Heartbeat: a ping every "hb" seconds when the client asked for one.
    int heartbeatS = 0;
    for (const auto& [key, value] : Poco::URI(request.getURI()).getQueryParameters())
        if (key == "hb")
            heartbeatS = std::atoi(value.c_str());
    auto lastPing = std::chrono::steady_clock::now();
    auto lastHeard = lastPing;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.push_back(conn);
    }
    if (!conn->bearer.empty())
        authenticate(conn, conn->bearer, 0);
    bool requested = false;
    Poco::Buffer<char> buffer(0);
    for (;;) {
        int flags = 0;
        int n = 0;
        bool quiet = false;
        try {
            // Before its join (or hello) is accepted a socket takes no more than a login.
            conn->ws.setMaxPayloadSize(conn->deadline.messageCap(frame_limit::kSignal));
            buffer.resize(0);
            const std::optional<int> received = ReceiveFrame(conn->ws, buffer, flags, std::chrono::milliseconds(250));
            quiet = !received;
            n = received.value_or(0);
        } catch (const std::exception& e) {
            if (FrameTooBig(e))
                RefuseWebSocket(conn->ws, conn->sendMutex, kCloseTooBig, "frame too big");
            break;
        } catch (...) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!quiet)
            lastHeard = now;
        if (conn->deadline.passed()) {
            RefuseWebSocket(conn->ws, conn->sendMutex, kClosePolicy, "not authenticated");
            break;
        }
        // A signalling client answers every ping: three silent periods mean
        // it is gone (the socket is handled as lost, and closed, so that a
        // send blocked on it ends too).
        if (quiet && heartbeatS > 0 && !messageChannel && now - lastHeard >= std::chrono::seconds(3 * heartbeatS)) {
            DropWebSocket(conn->ws);
            break;
        }
        if (heartbeatS > 0 && now - lastPing >= std::chrono::seconds(heartbeatS)) {
            lastPing = now;
            send(conn, "ping", Json::Value(Json::objectValue));
        }
        if (quiet)
            continue;
        const int opcode = flags & Poco::Net::WebSocket::FRAME_OP_BITMASK;
        if (opcode == Poco::Net::WebSocket::FRAME_OP_CLOSE) {
            requested = true;
            CloseWebSocket(conn->ws, conn->sendMutex);
            break;
        }
        if (n <= 0 && opcode != Poco::Net::WebSocket::FRAME_OP_PING)
            break;
        if (opcode == Poco::Net::WebSocket::FRAME_OP_TEXT) {
            try {
                handle(conn, std::string(buffer.begin(), buffer.size()));
            } catch (const std::exception&) {
                // A malformed message (a field of the wrong type) is dropped.
            }
        }
    }
    removeMember(conn, requested ? 0 : 1, true);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), conn), m_connections.end());
    }
    DropWebSocket(conn->ws); // ends a send still blocked on it
    conn->stopWriter();
}

void SignalHub::handle(const ConnPtr& conn, const std::string& text)
{
    Json::Value message;
    if (!ParseJsonText(text, message) || !message.isObject())
        return;
    const std::string type = jr::Text(message, "type");
    const Json::Value& sent = jr::Member(message, "body");
    const Json::Value body = sent.isNull() ? Json::Value(Json::objectValue) : sent;
    if (type.empty() || !body.isObject())
        return;
    m_cloud.logRequest("signal:" + type, body);
    if (auto injection = m_cloud.takeInjection("signal:" + type)) {
        if (injection->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(injection->delayMs));
        if (injection->close) {
            if (injection->lost)
                DropWebSocket(conn->ws);
            else
                conn->postClose();
            return;
        }
        // A scripted successful join is a real one: the meeting is joined and
        // its answer carries the script's members besides its own.
        if (injection->hasCode && injection->code == 0 && type == "join") {
            onJoin(conn, body, &injection->data);
            return;
        }
        if (injection->hasCode) {
            if (const char* answer = responseType(type)) {
                Json::Value r = response(body, std::to_string(injection->code));
                injection->mergeInto(r);
                send(conn, answer, r);
            }
            return;
        }
    }
    const SignalRow* row = FindSignalRow(type, jr::ScalarText(body, SignalEventKey(type)));
    bool authenticated = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        authenticated = conn->authenticated;
    }
    if (!authenticated && (!row || row->need != SignalNeed::Anyone))
        return; // a socket speaks only once a token has named its customer
    if (!row) {
        // A type the hub knows with a code it has no row for is refused in
        // that type's answer; an unknown type has none.
        refuse(conn, responseType(type), body);
        return;
    }
    Sender sender;
    if (row->need != SignalNeed::Anyone && !admit(conn, *row, body, sender))
        return;
    switch (row->handler) {
    case SignalHandler::Join:
        onJoin(conn, body);
        break;
    case SignalHandler::Hello:
        onHello(conn, body);
        break;
    case SignalHandler::Heartbeat:
        send(conn, "pong", response(body, kOk));
        break;
    case SignalHandler::Leave:
        onLeave(conn, body);
        break;
    case SignalHandler::MeetingEvent:
        onMeetingEvent(conn, body, sender);
        break;
    case SignalHandler::CustomerEvent:
        onCustomerEvent(conn, body, sender);
        break;
    case SignalHandler::InfoUpdate:
        onInfoUpdate(conn, body, sender);
        break;
    case SignalHandler::Apply:
        onApply(conn, body, sender);
        break;
    case SignalHandler::DiscussApply:
        if (!onHelpApply(conn, body))
            onDiscussApply(conn, body, sender);
        break;
    case SignalHandler::Reply:
        onReply(conn, body, sender);
        break;
    case SignalHandler::Message:
        onMessage(conn, body, sender);
        break;
    }
    if (row->handler == SignalHandler::MeetingEvent || row->handler == SignalHandler::InfoUpdate ||
        row->handler == SignalHandler::DiscussApply)
        persistLiveOf(conn); // shares, check-ins and discussions outlive a restart
}

void SignalHub::refuse(const ConnPtr& conn, const char* answer, const Json::Value& body)
{
    if (!answer)
        return; // a message without an answer is dropped
    Json::Value r = response(body, kNoRight);
    if (body.isMember("message_id"))
        r["message_id"] = jr::ScalarText(body, "message_id");
    send(conn, answer, r);
}

bool SignalHub::admit(const ConnPtr& conn, const SignalRow& row, const Json::Value& body, Sender& sender)
{
    const std::string named = jr::ScalarText(body, "global_meeting_id");
    bool member = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!conn->channel) {
            member = conn->joined;
            if (member) {
                sender.gid = conn->gid;
                sender.role = mainRoleLocked(mainOfLocked(conn->gid), conn);
            }
        } else {
            // A channel speaks for the signalling socket of its device in
            // the meeting it said hello to.
            if (auto m = m_meetings.find(conn->gid); m != m_meetings.end())
                for (const auto& s : m->second)
                    if (s->joined && sameDevice(*s, conn->customerId, conn->deviceId)) {
                        member = true;
                        sender.gid = s->gid;
                        sender.role = mainRoleLocked(mainOfLocked(s->gid), s);
                    }
        }
        // The meeting acted on is the socket's: a body naming another is refused.
        if (member && !named.empty() && named != sender.gid)
            member = false;
        if (member && row.need == SignalNeed::Addressee) {
            sender.requestId = jr::ScalarText(body, "request_id");
            auto it = m_pending.find(pendingKey(sender.gid, sender.requestId));
            bool addressed = false;
            if (it != m_pending.end()) {
                const Pending& p = it->second;
                const ConnPtr requester = p.requester.lock();
                if (p.kind == "manage")
                    addressed = conn->customerId == p.targetCustomer && conn->deviceId == p.targetDevice;
                else if (requester != conn && !sameDevice(*conn, p.applyCustomer, p.applyDevice))
                    addressed = p.kind == "apply" ? (sender.role == "HOST" || sender.role == "ADMIN")
                                                  : sender.role == "HOST";
            }
            // An answer is a result code, six digits ("000000" agreed,
            // "100020" refused; a target may answer its own).
            const std::string code = jr::ScalarText(body, "result_code");
            const bool result = code.size() == 6 && code.find_first_not_of("0123456789") == std::string::npos;
            if (addressed && result) {
                sender.answered = it->second;
                m_pending.erase(it);
            } else {
                member = false;
            }
        }
    }
    bool allowed = member;
    if (allowed) {
        switch (row.need) {
        case SignalNeed::Anyone:
        case SignalNeed::Member:
        case SignalNeed::Addressee:
            break;
        case SignalNeed::Manager:
            allowed = sender.role == "HOST" || sender.role == "ADMIN";
            break;
        case SignalNeed::Host:
            allowed = sender.role == "HOST";
            break;
        case SignalNeed::HostOrOwner:
            // The owner takes the host role back for itself only.
            allowed = sender.role == "HOST" ||
                      (ownerOf(sender.gid) == conn->customerId && jr::Int(body, "target_customer_id") == conn->customerId &&
                       jr::ScalarText(body, "target_device_id") == conn->deviceId);
            break;
        }
    }
    if (!allowed)
        refuse(conn, row.answer, body);
    return allowed;
}

int SignalHub::authenticate(const ConnPtr& conn, const std::string& token, int64_t namedCustomer)
{
    const std::string presented = token.empty() ? conn->bearer : token;
    const Caller caller = m_cloud.caller(presented);
    if (!caller.known())
        return caller.expired ? kTokenExpired : kTokenInvalid;
    if (namedCustomer != 0 && namedCustomer != caller.customerId)
        return kTokenInvalid;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (conn->authenticated && conn->customerId != caller.customerId)
        return kTokenInvalid; // a socket speaks for one customer for its life
    conn->customerId = caller.customerId;
    conn->authenticated = true;
    return 0;
}

void SignalHub::onHello(const ConnPtr& conn, const Json::Value& body)
{
    // Only a message channel says hello: a signalling socket's meeting is
    // the one it joined.
    if (!conn->channel)
        return;
    if (authenticate(conn, jr::ScalarText(body, "token"), jr::Int(body, "customer_id")) != 0)
        return; // a channel that cannot show whose it is gets nothing
    std::lock_guard<std::mutex> lock(m_mutex);
    conn->deviceId = jr::ScalarText(body, "device_id");
    conn->deviceType = jr::Int32(body, "device_type", 0);
    conn->gid = jr::ScalarText(body, "global_meeting_id");
    conn->deadline.clear();
}

void SignalHub::onJoin(const ConnPtr& conn, const Json::Value& body, const Json::Value* extra)
{
    const std::string gid = jr::ScalarText(body, "global_meeting_id");
    const std::string device = jr::ScalarText(body, "device_id");
    const int joinType = jr::Int32(body, "join_type", 0);
    if (gid.empty() || device.empty()) {
        send(conn, "join_resp", response(body, kBadRequest));
        return;
    }
    if (const int refused = authenticate(conn, jr::ScalarText(body, "token"),
                                         jr::Int(body, "customer_id"))) {
        send(conn, "join_resp", response(body, std::to_string(refused)));
        return;
    }
    int64_t customer = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        customer = conn->customerId;
    }
    Json::Value meeting;
    auto run = m_cloud.store().get("run", gid);
    if (run) {
        // This meeting's lock alone, over its read and the one write of what
        // the join changes: joins of other meetings go on beside it. Read
        // with it held, a meeting of an earlier instance is either ended
        // already or marked returned here, never ended under a joiner.
        const std::string number = run->isString() ? jr::AsScalarText(*run) : std::string();
        MeetingLocks& locks = m_cloud.meetingLock();
        MeetingLocks::Held held = locks.holdForChange(number);
        auto doc = locks.newest(number, [&] { return m_cloud.store().get("meeting", number); });
        if (!doc || !jr::Bool((*doc), "running") || jr::ScalarText((*doc), "global_meeting_id") != gid) {
            send(conn, "join_resp", response(body, kNotStarted));
            return;
        }
        meeting = *doc;
        // The meeting key comes only with the meeting's lookup, which checked
        // the password and scope: without it a join learns nothing.
        if (!KeyOpens(meeting, gid, customer, jr::ScalarText(body, "meeting_key"))) {
            send(conn, "join_resp", response(body, kAuthFailed));
            return;
        }
        if (RemovedFromRun(meeting, gid, customer)) {
            send(conn, "join_resp", response(body, kNoRight));
            return;
        }
        m_cloud.returned(gid);
        bool changed = false;
        if (jr::Bool(meeting, "first_attendee_hosts", false) &&
            jr::Int(meeting, "host_customer_id") == 0) {
            // A meeting seeded without a creator: its first attendee becomes
            // the creator and host, as the starter of a meeting would.
            meeting["host_customer_id"] = static_cast<Json::Int64>(customer);
            changed = true;
        }
        // Remember who attended, for the meeting's history entry.
        Json::Value seen = meeting.get("members_seen", Json::Value(Json::arrayValue));
        bool known = false;
        for (const auto& s : seen)
            known = known || jr::Int(s, "customer_id") == customer;
        if (!known) {
            Json::Value s;
            s["customer_id"] = static_cast<Json::Int64>(customer);
            s["nickname"] = jr::ScalarText(body, "nick_name");
            seen.append(s);
            meeting["members_seen"] = seen;
            changed = true;
        }
        // The write goes after the lock: the joins behind this one change
        // the staged document meanwhile and go out in one write. The roles
        // with this attendee in follow once it is in (persistRoles): the
        // hub's state is not read under the meeting's lock.
        MeetingLocks::Staged staged;
        if (changed)
            staged = locks.stage(number, meeting, storeWriter(number));
        held.release();
        if (!locks.written(staged)) {
            send(conn, "join_resp", response(body, kStoreFailed));
            return;
        }
    } else if (joinType != 8) {
        send(conn, "join_resp", response(body, kInvalidMeeting));
        return;
    } else if (!mayEnterGroupRoom(gid, customer)) {
        // A group room takes the main meeting's attendees alone.
        send(conn, "join_resp", response(body, kInvalidMeeting));
        return;
    }

    Json::Value participant;
    participant["customer_id"] = static_cast<Json::Int64>(customer);
    participant["device_id"] = device;
    participant["device_type"] = jr::Int32(body, "device_type", 0);
    participant["mic_state"] = jr::Int32(body, "mic_state", 0);
    participant["camera_state"] = jr::Int32(body, "camera_state", 0);
    participant["join_time"] = static_cast<Json::Int64>(CloudServer::nowMs());
    participant["callType"] = jr::Int32(body, "call_type", 0);
    participant["userName"] = jr::ScalarText(body, "nick_name");
    // Every attendee is a guest with video; the cloud has no audience seats.
    participant["identity"] = 1;
    participant["avatar_url"] = jr::ScalarText(body, "avatar_url");
    participant["open_id"] = jr::ScalarText(body, "open_id");
    // What the attendee later reports of its devices goes with its record to
    // those who join after it; until then it counts as having both.
    participant["has_camera"] = 1;
    participant["has_mic"] = 1;

    // What the answer says of the meeting, read before the attendee is
    // added: nothing slow may come between taking the member list and
    // queueing the answer.
    Json::Value settings;
    settings["meeting_theme"] = jr::ScalarText(meeting, "theme");
    settings["meeting_pwd"] = ""; // the host's alone: filled in below for the host
    settings["meeting_scope"] = jr::Int32(meeting, "scope", 0);
    for (const char* key : {"use_speech_recognition", "temp_enter_meeting_mode", "all_share_desktop",
                            "allow_cancel_mute", "allow_open_camera", "translation_right", "summary_right"})
        settings[key] = jr::Int32(meeting, key, 0);
    if (jr::Int32(meeting, "all_muted", 0) == 1)
        settings["temp_enter_meeting_mode"] = 1;
    settings["share_code_refresh_interval"] = 59000;
    settings["board_sdk"] = "tor";
    settings["board_version"] = "v2"; // the current board service
    // Board editing is on for the meeting: a non-sharer's board over a
    // whiteboard or a screen share takes strokes only with it (its host's
    // start value 9), and an annotation's start carries no value of its own.
    settings["en_board_edit"] = 1;
    Json::Value creater;
    creater["customer_id"] = meeting.get("host_customer_id", Json::Int64(0));
    settings["creater"] = creater;

    // Moving between a main meeting and its group rooms on the same socket:
    // the room left sees the attendee go, and its role waits for the return.
    bool moving = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        moving = conn->joined && conn->gid != gid;
    }
    if (moving)
        removeMember(conn, 0, true, true);
    {
        // One step from adding the attendee and taking the list to queueing
        // the answer and the broadcast: every member's queue then holds its
        // own answer before any join or leave of another that its list
        // lacks (a client takes the answer's list as the room and would drop
        // whoever is missing from it). Queueing never waits on a member.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& members = m_meetings[gid];
        const std::string role = joinRoleLocked(gid, customer, device, meeting);
        // A re-join replaces the attendee's earlier socket and keeps its role;
        // a socket lost within the meeting left its role for this re-join.
        bool replaced = false;
        for (auto it = members.begin(); it != members.end();) {
            if (sameDevice(**it, customer, device)) {
                (*it)->joined = false;
                it = members.erase(it);
                replaced = true;
            } else {
                ++it;
            }
        }
        if (!replaced)
            if (auto kept = m_lostRoles.find(gid); kept != m_lostRoles.end())
                kept->second.erase(roleKey(customer, device));
        participant["role"] = role;
        if (role == "HOST")
            settings["meeting_pwd"] = jr::ScalarText(meeting, "password");
        conn->customerId = customer;
        conn->deviceId = device;
        conn->deviceType = jr::Int32(body, "device_type", 0);
        conn->gid = gid;
        conn->joined = true;
        conn->deadline.clear();
        conn->role = role;
        conn->participant = participant;
        members.push_back(conn);
        Json::Value participants(Json::arrayValue);
        for (const auto& m : members) {
            Json::Value p = m->participant;
            p["role"] = m->role;
            participants.append(p);
        }
        settings["in_group_discussion"] = m_groupRooms.count(gid) ? 1 : 0;
        // A joiner learns of the shares already running.
        auto running = m_shares.find(gid);
        if (running != m_shares.end())
            for (const auto& share : running->second)
                settings[share.first] = share.second;
        if (settings.isMember("board_share")) {
            settings["board_room_code"] = boardRoomCode(gid);
            settings["edit_control_limit"] = 0;
            settings["current_edit_control"] = 2;
        }
        Json::Value reply = response(body, kOk);
        reply["session_id"] = m_nextSession++;
        reply["message_url"] = m_cloud.wsUrl("/channel");
        reply["participant_scale"] = participants.size() > 6 ? 0 : 1;
        reply["customer_ip"] = "127.0.0.1";
        reply["settings"] = settings;
        reply["participants"] = participants;
        if (extra && extra->isObject()) {
            // An object member (such as "settings") is merged member by member.
            for (const auto& key : extra->getMemberNames()) {
                const Json::Value& v = (*extra)[key];
                if (v.isObject() && reply[key].isObject())
                    for (const auto& inner : v.getMemberNames())
                        reply[key][inner] = v[inner];
                else
                    reply[key] = v;
            }
        }
        send(conn, "join_resp", reply);
        // The meeting's clock is the cloud's: every member counts from the
        // meeting's start as the cloud has it, not from its own join.
        if (meeting.isMember("started_at")) {
            Json::Value clock;
            clock["meeting_create_time"] = static_cast<Json::Int64>(jr::Int(meeting, "started_at"));
            clock["current_time"] = static_cast<Json::Int64>(CloudServer::nowMs());
            send(conn, "meeting_event_bc", eventBody(nullptr, conn, "010303", clock));
        }
        // One text for every member: a big meeting's join does not write
        // its broadcast anew for each of them under the hub's lock.
        Json::Value bc;
        bc["type"] = "join_bc";
        bc["body"]["global_meeting_id"] = gid;
        bc["body"]["participant"] = participant;
        const std::string text = ToJsonText(bc);
        for (const auto& m : members)
            if (m != conn)
                m->post(text);
    }
    persistRoles(gid);
    greetJoiner(conn);
}

void SignalHub::adoptRoles(const std::string& globalMeetingId, const Json::Value& roles)
{
    adoptLive(globalMeetingId);
    if (!roles.isObject())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& kept = m_lostRoles[globalMeetingId];
    for (const auto& key : roles.getMemberNames())
        if (roles[key].isString())
            kept[key] = roles[key].asString();
}

Json::Value SignalHub::rolesLocked(const std::string& gid) const
{
    Json::Value roles(Json::objectValue);
    if (auto kept = m_lostRoles.find(gid); kept != m_lostRoles.end())
        for (const auto& [key, role] : kept->second)
            roles[key] = role;
    if (auto members = m_meetings.find(gid); members != m_meetings.end())
        for (const auto& m : members->second)
            roles[roleKey(m->customerId, m->deviceId)] = m->role;
    return roles;
}

std::string SignalHub::joinRoleLocked(const std::string& gid, int64_t customer, const std::string& device,
                                      const Json::Value& meeting) const
{
    const std::string key = roleKey(customer, device);
    std::string role;
    // An earlier socket of the same attendee hands its role on.
    if (auto members = m_meetings.find(gid); members != m_meetings.end())
        for (const auto& m : members->second)
            if (sameDevice(*m, customer, device))
                role = m->role;
    if (!role.empty())
        return role;
    if (auto kept = m_lostRoles.find(gid); kept != m_lostRoles.end())
        if (auto it = kept->second.find(key); it != kept->second.end())
            return it->second;
    // In a group room the attendee keeps the role it has in the main meeting.
    if (auto group = m_groupRooms.find(gid); group != m_groupRooms.end())
        if (auto kept = m_lostRoles.find(group->second); kept != m_lostRoles.end())
            if (auto it = kept->second.find(key); it != kept->second.end())
                return it->second;
    // The role follows the meeting's owner, never what the join claims, and
    // only while nobody holds it: after a hand-over the owner comes back as
    // an attendee like the others.
    const bool owner = meeting.isObject() && jr::Int(meeting, "host_customer_id") == customer;
    return owner && !roleHeldLocked(gid, "HOST") ? "HOST" : "VIEWER";
}

bool SignalHub::roleHeldLocked(const std::string& gid, const std::string& role) const
{
    const std::string mainGid = mainOfLocked(gid);
    if (auto members = m_meetings.find(mainGid); members != m_meetings.end())
        for (const auto& m : members->second)
            if (m->role == role)
                return true;
    if (auto kept = m_lostRoles.find(mainGid); kept != m_lostRoles.end())
        for (const auto& [key, held] : kept->second)
            if (held == role)
                return true;
    // Attendees sitting in the main meeting's group rooms keep their role there.
    if (auto d = m_discussions.find(mainGid); d != m_discussions.end())
        for (const auto& g : d->second.groups)
            if (auto members = m_meetings.find(g.globalId); members != m_meetings.end())
                for (const auto& m : members->second)
                    if (m->role == role)
                        return true;
    return false;
}

void SignalHub::moveRoleLocked(const std::string& gid, const ConnPtr& to, const std::string& role)
{
    const std::string mainGid = mainOfLocked(gid);
    std::vector<std::string> rooms{mainGid};
    if (auto d = m_discussions.find(mainGid); d != m_discussions.end())
        for (const auto& g : d->second.groups)
            rooms.push_back(g.globalId);
    for (const auto& room : rooms) {
        if (auto members = m_meetings.find(room); members != m_meetings.end())
            for (const auto& m : members->second)
                if (m != to && m->role == role)
                    m->role = "VIEWER";
        if (auto kept = m_lostRoles.find(room); kept != m_lostRoles.end())
            for (auto& [key, held] : kept->second)
                if (held == role && key != roleKey(to->customerId, to->deviceId))
                    held = "VIEWER";
    }
    to->role = role;
}

bool SignalHub::mayEnterGroupRoom(const std::string& gid, int64_t customer)
{
    std::string mainGid;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_groupRooms.find(gid);
        if (it == m_groupRooms.end())
            return false;
        mainGid = it->second;
    }
    auto run = m_cloud.store().get("run", mainGid);
    if (!run || !run->isString())
        return false;
    auto doc = m_cloud.store().get("meeting", jr::AsScalarText(*run));
    return doc && jr::ScalarText(*doc, "global_meeting_id") == mainGid && jr::Bool(*doc, "running") &&
           seenIn(*doc, customer) && !RemovedFromRun(*doc, mainGid, customer);
}

void SignalHub::persistRoles(const std::string& gid)
{
    // One writer per meeting at a time: a change meanwhile asks it for one
    // more snapshot instead of queueing on the meeting's lock behind it.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto [it, first] = m_rolesAgain.emplace(gid, false);
        if (!first) {
            it->second = true;
            return;
        }
    }
    for (;;) {
        persistRolesOnce(gid);
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_rolesAgain.find(gid);
        if (it == m_rolesAgain.end() || !it->second) {
            if (it != m_rolesAgain.end())
                m_rolesAgain.erase(it);
            return;
        }
        it->second = false;
    }
}

void SignalHub::persistRolesOnce(const std::string& gid)
{
    auto run = m_cloud.store().get("run", gid);
    if (!run || !run->isString())
        return; // a group room: its roles follow the main meeting
    // The snapshot is taken and staged under the meeting's lock, so two
    // changes never store their snapshots out of order; the write follows
    // after it, as a join's.
    const std::string number = jr::AsScalarText(*run);
    MeetingLocks& locks = m_cloud.meetingLock();
    MeetingLocks::Held held = locks.holdForChange(number);
    Json::Value roles;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        roles = rolesLocked(gid);
    }
    auto doc = locks.newest(number, [&] { return m_cloud.store().get("meeting", number); });
    if (!doc || jr::ScalarText((*doc), "global_meeting_id") != gid || !jr::Bool((*doc), "running") ||
        (*doc)["live_roles"] == roles)
        return;
    (*doc)["live_roles"] = roles;
    const MeetingLocks::Staged staged = locks.stage(number, std::move(*doc), storeWriter(number));
    held.release();
    // Only a restart reads them back; the meeting goes on without.
    if (!locks.written(staged))
        std::cerr << "localcloud: could not store the roles of meeting " << gid << "\n";
}

std::function<bool(const Json::Value&)> SignalHub::storeWriter(const std::string& number)
{
    return [this, number](const Json::Value& doc) { return m_cloud.store().put("meeting", number, doc); };
}

void SignalHub::removeMember(const ConnPtr& conn, int leaveType, bool announce, bool moving)
{
    std::string gid;
    std::string mainGid;
    Json::Value bc;
    bool empty = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!conn->joined)
            return;
        conn->joined = false;
        gid = conn->gid;
        auto& members = m_meetings[gid];
        members.erase(std::remove(members.begin(), members.end(), conn), members.end());
        if (leaveType == 1 || moving)
            m_lostRoles[gid][roleKey(conn->customerId, conn->deviceId)] = conn->role;
        else
            m_lostRoles[gid].erase(roleKey(conn->customerId, conn->deviceId));
        if (members.empty())
            m_meetings.erase(gid);
        // A share ends with its sharer's leave; a lost socket may come back.
        if (leaveType != 1 && !moving) {
            auto running = m_shares.find(gid);
            if (running != m_shares.end()) {
                auto& shares = running->second;
                for (auto it = shares.begin(); it != shares.end();) {
                    const bool own = jr::Int(it->second, "customer_id") == conn->customerId &&
                                     jr::ScalarText(it->second, "device_id") == conn->deviceId;
                    it = own ? shares.erase(it) : std::next(it);
                }
            }
        }
        if (m_meetings.find(gid) == m_meetings.end()) {
            m_shares.erase(gid);
            m_annotations.erase(gid);
        }
        // A meeting whose attendees all sit in its group rooms goes on.
        mainGid = mainOfLocked(gid);
        empty = audienceLocked(mainGid).empty() && !moving;
        if (empty && leaveType != 1) {
            dropPendingLocked(gid);
            dropPendingLocked(mainGid);
            m_lostRoles.erase(gid);
            m_lostRoles.erase(mainGid);
            auto d = m_discussions.find(mainGid);
            if (d != m_discussions.end()) {
                for (const auto& g : d->second.groups) {
                    m_groupRooms.erase(g.globalId);
                    m_lostRoles.erase(g.globalId);
                }
                m_discussions.erase(d);
            }
            m_checkIns.erase(mainGid);
        }
        bc["global_meeting_id"] = gid;
        bc["customer_id"] = static_cast<Json::Int64>(conn->customerId);
        bc["device_id"] = conn->deviceId;
        bc["device_type"] = conn->deviceType;
        bc["leaveType"] = leaveType;
        // Queued in the same step as the removal, as joins are: a leave can
        // never reach a member after the leaver's next join.
        if (announce)
            if (auto left = m_meetings.find(gid); left != m_meetings.end())
                for (const auto& m : left->second)
                    send(m, "leave_bc", bc);
    }
    // A meeting ends when its last attendee leaves; a lost socket does not end
    // it, so the attendee can reconnect and re-join.
    if (empty && leaveType != 1) {
        auto run = m_cloud.store().get("run", mainGid);
        if (run)
            if (auto doc = m_cloud.store().get("meeting", jr::AsScalarText(*run)))
                if (!meeting::EndMeeting(m_cloud, mainGid, (*doc).get("members_seen", Json::Value(Json::arrayValue))))
                    std::cerr << "localcloud: could not store the end of meeting " << mainGid << "\n";
    } else {
        persistRoles(gid);
    }
    persistLive(gid);
    persistLive(mainGid);
}

// Answers go out after the state changed, so that a client acting on an
// answer finds the change made.
void SignalHub::onLeave(const ConnPtr& conn, const Json::Value& body)
{
    removeMember(conn, 0, true);
    send(conn, "leave_resp", response(body, kOk));
}

size_t SignalHub::pendingOfLocked(const std::string& gid) const
{
    const std::string prefix = pendingKey(gid, "");
    size_t n = 0;
    for (auto it = m_pending.lower_bound(prefix); it != m_pending.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it)
        ++n;
    return n;
}

void SignalHub::dropPendingLocked(const std::string& gid)
{
    const std::string prefix = pendingKey(gid, "");
    auto it = m_pending.lower_bound(prefix);
    while (it != m_pending.end() && it->first.compare(0, prefix.size(), prefix) == 0)
        it = m_pending.erase(it);
}

int64_t SignalHub::ownerOf(const std::string& gid)
{
    std::string mainGid;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        mainGid = mainOfLocked(gid);
    }
    // One read: no lock needed.
    auto run = m_cloud.store().get("run", mainGid);
    if (!run || !run->isString())
        return 0;
    auto doc = m_cloud.store().get("meeting", jr::AsScalarText(*run));
    if (!doc || jr::ScalarText(*doc, "global_meeting_id") != mainGid)
        return 0;
    return jr::Int(*doc, "host_customer_id");
}

void SignalHub::onMeetingEvent(const ConnPtr& conn, const Json::Value& body, const Sender& sender)
{
    const std::string& gid = sender.gid;
    const std::string event = jr::ScalarText(body, "meeting_event");
    if (onDiscussEvent(conn, body, event) || onCheckInEvent(conn, body, event))
        return;
    std::vector<ConnPtr> audience;
    std::vector<std::string> rooms; // each one's meeting, read under the lock
    {
        // The end of a meeting reaches its group rooms as well.
        std::lock_guard<std::mutex> lock(m_mutex);
        audience = event == "010300" ? audienceLocked(mainOfLocked(gid)) : m_meetings[gid];
        for (const auto& member : audience)
            rooms.push_back(member->gid);
    }
    if (!applyMeetingEvent(gid, event, jr::ScalarText(body, "meeting_event_param"))) {
        send(conn, "meeting_event_resp", response(body, kStoreFailed));
        return;
    }
    if (event == "010300") {
        // Meeting ended for everybody.
        for (const auto& member : audience)
            removeMember(member, 3, false);
    }
    send(conn, "meeting_event_resp", response(body, kOk));
    // Everybody hears of it, the sender too: its own room applies the change
    // from the broadcast as the others do (its adapter drops its own end of
    // the meeting).
    // The broadcast names its sender as the socket knows it.
    Json::Value bc = body;
    bc["customer_id"] = static_cast<Json::Int64>(conn->customerId);
    bc["device_id"] = conn->deviceId;
    bc["device_type"] = conn->deviceType;
    for (size_t i = 0; i < audience.size(); ++i) {
        bc["global_meeting_id"] = rooms[i];
        send(audience[i], "meeting_event_bc", bc);
    }
}

namespace {

// Host commands that change what later joiners are told: the setting each
// one writes into the meeting's document and the value it takes.
struct SettingRow {
    const char* event;
    const char* setting;
    int value;
};
const SettingRow kSettingRows[] = {
    {"013300", "scope", 0},
    {"013301", "scope", 1},
    {"010400", "temp_enter_meeting_mode", 0},
    {"010401", "temp_enter_meeting_mode", 1},
    {"010402", "temp_enter_meeting_mode", 2},
    {"010600", "all_share_desktop", 0},
    {"010601", "all_share_desktop", 1},
    {"010700", "allow_cancel_mute", 0},
    {"010701", "allow_cancel_mute", 1},
    {"010710", "allow_open_camera", 0},
    {"010711", "allow_open_camera", 1},
    {"011000", "use_speech_recognition", 0},
    {"011001", "use_speech_recognition", 1},
    // Mute all: whoever joins (or joins again) while it holds starts muted.
    {"010900", "all_muted", 0},
    {"010901", "all_muted", 1},
};

} // namespace

bool SignalHub::applyMeetingEvent(const std::string& gid, const std::string& event, const std::string& paramText)
{
    auto run = m_cloud.store().get("run", gid);
    if (!run || !run->isString())
        return true;
    MeetingLocks::Held held = m_cloud.meetingLock().hold(jr::AsScalarText(*run));
    auto doc = m_cloud.store().get("meeting", jr::AsScalarText(*run));
    if (!doc || jr::ScalarText((*doc), "global_meeting_id") != gid)
        return true;
    Json::Value& m = *doc;
    bool changed = false;
    if (event == "010100") {
        Json::Value param;
        if (ParseJsonText(paramText, param) && param.isObject() && param["password"].isString()) {
            m["password"] = jr::ScalarText(param, "password");
            changed = true;
        }
    } else if (event == "010101") {
        m["password"] = "";
        changed = true;
    }
    for (const SettingRow& row : kSettingRows) {
        if (event == row.event) {
            m[row.setting] = row.value;
            changed = true;
        }
    }
    return !changed || m_cloud.store().put("meeting", jr::AsScalarText(*run), m);
}

void SignalHub::onCustomerEvent(const ConnPtr& conn, const Json::Value& body, const Sender& sender)
{
    const std::string& gid = sender.gid;
    const std::string event = jr::ScalarText(body, "customer_event");
    const std::string requestId = jr::ScalarText(body, "request_id");
    const int64_t target = jr::Int(body, "target_customer_id");
    const std::string targetDevice = jr::ScalarText(body, "target_device_id");
    // Requests the target answers itself: the answer waits for its reply.
    const bool deferred = event == "020201" || event == "020301" || event == "020900";
    const char* named = event == "020100" ? "HOST" : event == "020101" ? "ADMIN" : nullptr;
    const bool removal = event == "020500";
    std::string code = kOk;
    ConnPtr targetConn;
    std::vector<ConnPtr> removed; // the removed account's sockets in the meeting and its group rooms
    std::string mainGid;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        mainGid = mainOfLocked(gid);
        for (const auto& m : m_meetings[gid])
            if (sameDevice(*m, target, targetDevice))
                targetConn = m;
        if (removal && targetConn && (targetConn == conn || targetConn->role == "HOST")) {
            code = kNoRight; // nobody removes the host (nor itself)
        } else if (deferred) {
            const std::string key = pendingKey(gid, requestId);
            if (!targetConn || requestId.empty() || m_pending.count(key) || pendingOfLocked(gid) >= kMaxPending) {
                code = kBadRequest;
            } else {
                Pending p;
                p.requester = conn;
                p.kind = "manage";
                p.event = event;
                p.targetCustomer = targetConn->customerId;
                p.targetDevice = targetConn->deviceId;
                m_pending[key] = p;
            }
        } else if (targetConn && named) {
            // One host and one administrator at most: the one named replaces
            // the one before, present or away.
            moveRoleLocked(gid, targetConn, named);
        } else if (targetConn && event == "020102") {
            targetConn->role = "VIEWER";
        }
        if (removal && targetConn && code == kOk)
            for (const auto& m : audienceLocked(mainGid))
                if (m->customerId == targetConn->customerId)
                    removed.push_back(m);
    }
    if (code != kOk) {
        send(conn, "customer_event_resp", response(body, code));
        return;
    }
    if (!removed.empty()) {
        // The removal holds for the meeting's run, and the meeting key the
        // account held opens nothing to anyone it hands it to.
        if (!banFromRun(mainGid, targetConn->customerId)) {
            send(conn, "customer_event_resp", response(body, kStoreFailed));
            return;
        }
        for (const auto& m : removed)
            removeMember(m, 2, false);
        // The removed attendee's board and media seats go with it: its keys
        // end and what it holds open closes.
        if (auto run = m_cloud.store().get("run", mainGid); run && run->isString())
            seats::End(m_cloud, jr::AsScalarText(*run), targetConn->customerId);
    }
    else if (targetConn && (event == "020100" || event == "020101" || event == "020102"))
        persistRoles(gid);
    if (!deferred)
        send(conn, "customer_event_resp", response(body, kOk));
    // Every attendee hears of it, the one who acted included: its own room
    // applies the result as the others do (a removed tile, a handed-over role).
    Json::Value bc = body;
    bc["global_meeting_id"] = gid;
    bc["customer_id"] = static_cast<Json::Int64>(conn->customerId);
    bc["device_id"] = conn->deviceId;
    bc["device_type"] = conn->deviceType;
    sendToOthers(conn, gid, "customer_event_bc", bc);
    send(conn, "customer_event_bc", bc);
    for (const auto& m : removed) {
        send(m, "customer_event_bc", bc);
        m->postClose();
    }
}

bool SignalHub::banFromRun(const std::string& mainGid, int64_t customer)
{
    auto run = m_cloud.store().get("run", mainGid);
    if (!run || !run->isString())
        return true; // nothing runs that a key would open
    const std::string number = jr::AsScalarText(*run);
    MeetingLocks::Held held = m_cloud.meetingLock().hold(number);
    auto doc = m_cloud.store().get("meeting", number);
    if (!doc || jr::ScalarText(*doc, "global_meeting_id") != mainGid || !jr::Bool(*doc, "running"))
        return true;
    Json::Value m = *doc;
    Json::Value removed = jr::Object(m, "removed");
    if (jr::ScalarText(removed, "run") != mainGid)
        removed = Json::Value(Json::objectValue); // an earlier run's removals are over
    removed["run"] = mainGid;
    Json::Value customers = jr::Array(removed, "customers");
    if (customers.isNull())
        customers = Json::Value(Json::arrayValue);
    customers.append(static_cast<Json::Int64>(customer));
    removed["customers"] = customers;
    // The old key still lets the attendees seen so far back in (their
    // reconnection re-joins with the key they hold); newcomers need the new
    // one, which only a lookup (password and scope checked) hands out.
    Json::Value retired = jr::Array(removed, "retired_keys");
    if (retired.isNull())
        retired = Json::Value(Json::arrayValue);
    retired.append(jr::ScalarText(m, "meeting_key"));
    removed["retired_keys"] = retired;
    m["removed"] = removed;
    m["meeting_key"] = m_cloud.randomHex(16);
    return m_cloud.store().put("meeting", number, m);
}

void SignalHub::onInfoUpdate(const ConnPtr& conn, const Json::Value& body, const Sender& sender)
{
    const std::string& gid = sender.gid;
    const std::string event = jr::ScalarText(body, "customer_info_event");
    if (onDiscussInfoUpdate(conn, body, event) || onCheckInUpdate(conn, body, event))
        return;
    if (event == "030721") {
        onAnnotate(conn, body, gid);
        return;
    }
    Json::Value reply = response(body, kOk);
    if (event == "030800") {
        // A share code for entering this meeting by code.
        if (auto run = m_cloud.store().get("run", gid)) {
            const std::string code = NewShareCode(m_cloud);
            Json::Value doc;
            doc["meeting_id"] = *run;
            doc["global_meeting_id"] = gid;
            if (m_cloud.store().put("sharecode", code, doc))
                reply["share_code"] = code;
            else
                reply["result_code"] = kStoreFailed;
        } else {
            reply["result_code"] = kInvalidMeeting;
        }
    }
    if (event == "030401")
        reply["message_url"] = m_cloud.wsUrl("/channel");
    // The share is recorded (and kept) before it is answered: a request the
    // answer lets another attendee make finds it.
    if (jr::ScalarText(reply, "result_code") == kOk) {
        recordShare(conn, gid, event);
        if (event == "030501" || event == "030500")
            closeAnnotation(gid); // a new screen share is annotated on a board of its own
        persistLive(gid);
    }
    send(conn, "info_update_resp", reply);
    if (jr::ScalarText(reply, "result_code") != kOk)
        return;
    if (event == "031401" || event == "031400" || event == "031301" || event == "031300") {
        std::lock_guard<std::mutex> lock(m_mutex);
        conn->participant[event.compare(0, 4, "0314") == 0 ? "has_camera" : "has_mic"] = event.back() == '1' ? 1 : 0;
    }
    Json::Value broadcast = body;
    broadcast["global_meeting_id"] = gid;
    broadcast["customer_id"] = static_cast<Json::Int64>(conn->customerId);
    broadcast["device_id"] = conn->deviceId;
    broadcast["device_type"] = conn->deviceType;
    if (event == "030701") {
        // The board's settings go with the start of a whiteboard share.
        Json::Value board;
        board["board_sdk"] = "tor";
        board["board_room_code"] = boardRoomCode(gid);
        board["en_board_edit"] = 1;
        board["edit_control_limit"] = 0;
        board["current_edit_control"] = 2;
        board["switch_share"] = 0;
        board["ver"] = "v2";
        broadcast["customer_info_event_param"] = ToJsonText(board);
    }
    sendToOthers(conn, gid, "info_update_bc", broadcast);
    // The start and end of a whiteboard share reach the sharer as well: its
    // room starts and ends the board from them like everybody else's; so
    // does the start of a screen or window share: the sharer keeps itself as
    // the share's owner from it and tells the end later. A new nickname
    // reaches its sender: clients take names from the broadcast.
    if (event == "030701" || event == "030700" || event == "030501" || event == "030601" || event == "030100")
        send(conn, "info_update_bc", broadcast);
}

// Annotating the running screen share: its annotation board is made at the
// first request and announced to the whole meeting ("012801"), the sharer's
// and every watcher's board host join it; a later asker is told the board
// that exists. Nobody is told of a share starting: the screen share goes on.
void SignalHub::onAnnotate(const ConnPtr& conn, const Json::Value& body, const std::string& gid)
{
    std::string code;
    std::vector<ConnPtr> audience;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto running = m_shares.find(gid);
        if (conn->joined && conn->gid == gid && running != m_shares.end() && running->second.count("screen_share")) {
            std::string& room = m_annotations[gid];
            if (room.empty()) {
                room = "cm-" + gid + "-" + std::to_string(++m_annotationSerial);
                audience = m_meetings[gid];
            } else {
                audience.push_back(conn);
            }
            code = room;
        }
    }
    if (code.empty()) {
        send(conn, "info_update_resp", response(body, kNotAnnotatable));
        return;
    }
    persistLive(gid);
    send(conn, "info_update_resp", response(body, kOk));
    Json::Value param;
    param["board_room_code"] = code;
    for (const auto& member : audience)
        send(member, "meeting_event_bc", eventBody(conn, member, "012801", param));
}

void SignalHub::closeAnnotation(const std::string& gid)
{
    std::vector<ConnPtr> audience;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_annotations.erase(gid) == 0)
            return;
        audience = m_meetings[gid];
    }
    for (const auto& member : audience)
        send(member, "meeting_event_bc", eventBody(nullptr, member, "012800", Json::Value()));
}

std::string SignalHub::boardRoomCode(const std::string& gid)
{
    return "wb-" + gid;
}

void SignalHub::recordShare(const ConnPtr& conn, const std::string& gid, const std::string& event)
{
    static const std::map<std::string, std::pair<const char*, bool>> kinds = {
        {"030501", {"screen_share", true}}, {"030500", {"screen_share", false}},
        {"030601", {"window_share", true}}, {"030600", {"window_share", false}},
        {"030701", {"board_share", true}},  {"030700", {"board_share", false}}};
    const auto kind = kinds.find(event);
    if (kind == kinds.end())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!conn->joined || conn->gid != gid)
        return;
    if (kind->second.second) {
        Json::Value sharer;
        sharer["customer_id"] = static_cast<Json::Int64>(conn->customerId);
        sharer["device_id"] = conn->deviceId;
        sharer["device_type"] = conn->deviceType;
        m_shares[gid][kind->second.first] = sharer;
    } else {
        m_shares[gid].erase(kind->second.first);
    }
}

void SignalHub::onApply(const ConnPtr& conn, const Json::Value& body, const Sender& sender)
{
    const std::string& gid = sender.gid;
    const std::string requestId = jr::ScalarText(body, "request_id");
    const std::string event = jr::ScalarText(body, "meeting_event");
    // What the hosts are shown is the cloud's: the applicant as its socket
    // knows it and the application's code; the applications carry no
    // parameter of their own.
    Json::Value application;
    std::vector<ConnPtr> hosts;
    std::string code = kOk;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& m : m_meetings[gid])
            if (m != conn && (m->role == "HOST" || m->role == "ADMIN"))
                hosts.push_back(m);
        const std::string key = pendingKey(gid, requestId);
        if (hosts.empty()) {
            code = kNoHost;
        } else if (requestId.empty() || m_pending.count(key) || pendingOfLocked(gid) >= kMaxPending) {
            code = kBadRequest; // a request id names one request
        } else {
            Pending p;
            p.requester = conn;
            p.kind = "apply";
            p.event = event;
            p.applyCustomer = conn->customerId;
            p.applyDevice = conn->deviceId;
            p.applyDeviceType = conn->deviceType;
            m_pending[key] = p;
            application["request_id"] = requestId;
            application["global_meeting_id"] = gid;
            application["customer_id"] = static_cast<Json::Int64>(conn->customerId);
            application["device_id"] = conn->deviceId;
            application["device_type"] = conn->deviceType;
            application["meeting_event"] = event;
            application["meeting_event_param"] = "";
        }
    }
    if (code != kOk) {
        send(conn, "apply_resp", response(body, code));
        return;
    }
    for (const auto& h : hosts)
        send(h, "apply", application);
}

void SignalHub::onDiscussApply(const ConnPtr& conn, const Json::Value& body, const Sender& sender)
{
    const std::string& gid = sender.gid;
    const std::string requestId = jr::ScalarText(body, "request_id");
    // A help request's parameter is its group and its own id, read typed
    // and written again by the cloud; the asker is the socket's.
    Json::Value param;
    {
        Json::Value sent;
        if (ParseJsonText(jr::Text(body, "discuss_event_param"), sent) && sent.isObject()) {
            param["gr_id"] = jr::ScalarText(sent, "gr_id");
            param["apply_id"] = jr::ScalarText(sent, "apply_id");
        }
    }
    Json::Value application;
    std::vector<ConnPtr> hosts;
    std::string code = kOk;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& m : m_meetings[gid])
            if (m != conn && m->role == "HOST")
                hosts.push_back(m);
        const std::string key = pendingKey(gid, requestId);
        if (hosts.empty()) {
            code = kNoHost;
        } else if (requestId.empty() || m_pending.count(key) || pendingOfLocked(gid) >= kMaxPending) {
            code = kBadRequest;
        } else {
            Pending p;
            p.requester = conn;
            p.kind = "discuss";
            p.event = jr::ScalarText(body, "discuss_event");
            p.param = param.isNull() ? std::string() : ToJsonText(param);
            p.reqUuid = meetingUserId(*conn);
            p.applyCustomer = conn->customerId;
            p.applyDevice = conn->deviceId;
            p.applyDeviceType = conn->deviceType;
            m_pending[key] = p;
            application["request_id"] = requestId;
            application["global_meeting_id"] = gid;
            application["req_uuid"] = p.reqUuid;
            application["discuss_event"] = p.event;
            application["discuss_event_param"] = p.param;
        }
    }
    if (code != kOk) {
        send(conn, "discuss_apply_resp", response(body, code));
        return;
    }
    for (const auto& h : hosts)
        send(h, "discuss_apply", application);
}

// The table admitted the reply: its request was pending in the sender's
// meeting and sent to the sender's role, and it is taken.
void SignalHub::onReply(const ConnPtr& conn, const Json::Value& body, const Sender& sender)
{
    const std::string& requestId = sender.requestId;
    const Pending& p = sender.answered;
    ConnPtr requester = p.requester.lock();
    const std::string code = jr::ScalarText(body, "result_code");
    const std::string& gid = sender.gid;
    Json::Value r;
    r["request_id"] = requestId;
    r["result_code"] = code;
    r["result_detail"] = code == "000000" ? "OK" : code == "100020" ? "customer privilege reply failed" : "";
    r["global_meeting_id"] = gid;
    if (p.kind == "manage") {
        if (requester)
            send(requester, "customer_event_resp", r);
        return;
    }
    if (p.kind == "apply") {
        r["customer_id"] = static_cast<Json::Int64>(conn->customerId);
        r["device_id"] = conn->deviceId;
        r["device_type"] = conn->deviceType;
        if (requester)
            send(requester, "apply_resp", r);
        Json::Value bc;
        bc["request_id"] = requestId;
        bc["result_code"] = code;
        bc["global_meeting_id"] = gid;
        bc["apply_customer_id"] = static_cast<Json::Int64>(p.applyCustomer);
        bc["apply_device_id"] = p.applyDevice;
        bc["apply_device_type"] = p.applyDeviceType;
        bc["reply_customer_id"] = static_cast<Json::Int64>(conn->customerId);
        bc["reply_device_id"] = conn->deviceId;
        bc["reply_device_type"] = conn->deviceType;
        bc["meeting_event"] = p.event;
        bc["meeting_event_param"] = p.param;
        for (const auto& m : membersOf(gid))
            send(m, "apply_bc", bc);
        return;
    }
    if (requester)
        send(requester, "discuss_apply_resp", r);
    Json::Value bc;
    bc["request_id"] = requestId;
    bc["result_code"] = code;
    bc["global_meeting_id"] = gid;
    bc["req_uuid"] = p.reqUuid;
    bc["discuss_event"] = p.event;
    bc["discuss_event_param"] = p.param;
    for (const auto& m : membersOf(gid))
        send(m, "discuss_apply_bc", bc);
}

void SignalHub::onMessage(const ConnPtr& conn, const Json::Value& body, const Sender& sender)
{
    const std::string& gid = sender.gid;
    Json::Value reply = response(body, kOk);
    reply["message_id"] = jr::ScalarText(body, "message_id");
    send(conn, "message_resp", reply);
    Json::Value bc;
    bc["global_meeting_id"] = gid;
    bc["customer_id"] = static_cast<Json::Int64>(conn->customerId); // the sender is who the token named
    bc["device_id"] = conn->deviceId;
    bc["device_type"] = conn->deviceType;
    bc["message_id"] = jr::ScalarText(body, "message_id");
    bc["timestamp"] = static_cast<Json::Int64>(jr::Int(body, "timestamp"));
    bc["items"] = jr::Array(body, "items").isNull() ? Json::Value(Json::arrayValue) : jr::Array(body, "items");
    for (const auto& member : membersOf(gid)) {
        if (sameDevice(*member, conn->customerId, conn->deviceId))
            continue;
        // Each attendee gets it once: on its message channel when open.
        ConnPtr channel = channelOf(gid, member->customerId, member->deviceId);
        send(channel ? channel : member, "message_bc", bc);
    }
}

int SignalHub::broadcast(const std::string& gid, int64_t customerId, const Json::Value& message)
{
    std::vector<ConnPtr> targets;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& c : m_connections)
            if ((gid.empty() || c->gid == gid) && (customerId == 0 || c->customerId == customerId) && !c->channel)
                targets.push_back(c);
    }
    int sent = 0;
    for (const auto& c : targets)
        if (send(c, jr::ScalarText(message, "type"), message.get("body", Json::Value(Json::objectValue))))
            ++sent;
    return sent;
}

int SignalHub::disconnect(const std::string& gid, int64_t customerId, const std::string& channel, bool requested)
{
    std::vector<ConnPtr> targets;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& c : m_connections) {
            if (!gid.empty() && c->gid != gid)
                continue;
            if (customerId != 0 && c->customerId != customerId)
                continue;
            if ((channel == "signal" && c->channel) || (channel == "message" && !c->channel))
                continue;
            // One dropped before stays listed until its reader has ended it.
            if (c->dropped.exchange(true))
                continue;
            targets.push_back(c);
        }
    }
    for (const auto& c : targets) {
        if (requested)
            c->postClose();
        else
            DropWebSocket(c->ws);
    }
    return static_cast<int>(targets.size());
}

Json::Value SignalHub::members(const std::string& gid)
{
    Json::Value list(Json::arrayValue);
    for (const auto& m : membersOf(gid)) {
        Json::Value p = m->participant;
        p["role"] = m->role;
        list.append(p);
    }
    return list;
}

namespace {

// The meeting run a board room belongs to: "wb-<gid>" is its whiteboard,
// "cm-<gid>-<n>" an annotation of its screen share.
std::string BoardRoomGid(const std::string& boardRoom, const char** shareKind)
{
    if (boardRoom.rfind("wb-", 0) == 0) {
        *shareKind = "board_share";
        return boardRoom.substr(3);
    }
    if (boardRoom.rfind("cm-", 0) == 0) {
        *shareKind = "screen_share";
        const size_t serial = boardRoom.rfind('-');
        if (serial > 3)
            return boardRoom.substr(3, serial - 3);
    }
    return {};
}

} // namespace

std::string SignalHub::boardRoomMeeting(const std::string& boardRoom)
{
    const char* shareKind = nullptr;
    std::string gid = BoardRoomGid(boardRoom, &shareKind);
    if (gid.empty())
        return {};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        gid = mainOfLocked(gid);
    }
    auto run = m_cloud.store().get("run", gid);
    return run ? jr::AsScalarText(*run) : std::string();
}

bool SignalHub::attends(const std::string& boardRoom, int64_t customer)
{
    const char* shareKind = nullptr;
    const std::string gid = BoardRoomGid(boardRoom, &shareKind);
    if (gid.empty() || customer <= 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto meeting = m_meetings.find(gid);
    if (meeting == m_meetings.end())
        return false;
    for (const auto& m : meeting->second)
        if (m->customerId == customer)
            return true;
    return false;
}

bool SignalHub::attendsMeeting(const std::string& globalMeetingId, int64_t customer)
{
    if (globalMeetingId.empty() || customer <= 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto meeting = m_meetings.find(globalMeetingId);
    if (meeting == m_meetings.end())
        return false;
    for (const auto& m : meeting->second)
        if (m->customerId == customer && m->joined)
            return true;
    return false;
}

std::vector<std::string> SignalHub::meetingsOf(int64_t customer)
{
    std::vector<std::string> out;
    if (customer <= 0)
        return out;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [gid, members] : m_meetings)
        for (const auto& m : members)
            if (m->customerId == customer && m->joined) {
                out.push_back(gid);
                break;
            }
    return out;
}

SignalHub::BoardLead SignalHub::boardLead(const std::string& boardRoom, int64_t customer)
{
    const char* shareKind = nullptr;
    const std::string gid = BoardRoomGid(boardRoom, &shareKind);
    if (gid.empty())
        return BoardLead::NoMeeting;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto meeting = m_meetings.find(gid);
    if (meeting == m_meetings.end() || meeting->second.empty())
        return BoardLead::NoMeeting;
    if (customer <= 0)
        return BoardLead::Refused;
    bool present = false;
    for (const auto& m : meeting->second) {
        if (m->customerId != customer)
            continue;
        present = true;
        if (m->role == "HOST" || m->role == "ADMIN")
            return BoardLead::Allowed;
    }
    if (!present)
        return BoardLead::Refused;
    const auto shares = m_shares.find(gid);
    if (shares != m_shares.end()) {
        const auto share = shares->second.find(shareKind);
        if (share != shares->second.end() && jr::Int(share->second, "customer_id") == customer)
            return BoardLead::Allowed;
    }
    return BoardLead::Refused;
}

void SignalHub::closeAll()
{
    disconnect("", 0, "all", true);
}

} // namespace localcloud
