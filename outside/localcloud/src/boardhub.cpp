#include "boardhub.h"

#include "boardrelay.h"

#include "cloudserver.h"
#include "seatkeys.h"
#include "imhub.h"
#include "imservice.h"
#include "jsonsocket.h"
#include "signalhub.h"

#include "wire/jsonread.h"
#include "wire/boardrights.h"

#include <Poco/Buffer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace jr = ::localcloud::jsonread;

namespace localcloud {

struct BoardConnection {
    explicit BoardConnection(Poco::Net::WebSocket socket) : ws(std::move(socket)) {}
    Poco::Net::WebSocket ws;
    std::mutex sendMutex;
    // Guarded by the hub's mutex.
    std::string userId; // authenticated by the token of "connect" / "reconnect"
    std::string token;  // that token: the login holds while it does
    int64_t customer = 0; // the attendee whose board key signed the login (0: none)
    std::string meeting;  // the meeting number of the login's board service
    std::string room;
    AuthDeadline deadline{login_limit::kBoard};
};

namespace {

constexpr int kOk = 0;
constexpr int kStoreFailed = 1000; // the change could not be stored (a full disk)
constexpr int kBadToken = 1001;   // login refused
constexpr int kLoginAgain = 1005; // a relogin the service cannot resume: log in afresh
constexpr int kNoRight = 1004;   // the user's meeting role does not let it lead the board
constexpr int kUnknownCommand = 1003; // a command the service has no row for
constexpr size_t kRoomLogLimit = 2000;

} // namespace

// Who a row admits.
enum class BoardNeed : int {
    Socket, // any socket: the login commands decide by their token
    Member, // a logged-in socket, in a room of its login's meeting or of none
    Leader, // a member who leads the room: its live meeting's host or sharer, else the room's owner
};

struct BoardHub::Row {
    const char* cmd;
    BoardNeed need;
};

// The only place a command's check is decided; a command not here is
// refused. Each acts on the room of the sender's socket (the room a command
// names becomes it once admitted). What a page operation's records may do is
// judged record by record by the boards' rights table.
const BoardHub::Row BoardHub::kTable[] = {
    {"connect", BoardNeed::Socket},
    {"reconnect", BoardNeed::Socket},
    {"disconnect", BoardNeed::Member},
    {"ping", BoardNeed::Member},
    {"pull.msg", BoardNeed::Member},
    {"room.join", BoardNeed::Member},
    {"room.leave", BoardNeed::Member},
    {"room.status.get", BoardNeed::Member},
    {"room.board.status", BoardNeed::Member},
    {"room.board.whiteboard.list.get", BoardNeed::Member},
    {"room.board.resource.get", BoardNeed::Member},
    {"room.board.page.get", BoardNeed::Member},
    {"room.board.vector.get", BoardNeed::Member},
    {"room.board.operation", BoardNeed::Member},
    {"room.board.start", BoardNeed::Leader},
    {"room.board.stop", BoardNeed::Leader},
    {"room.board.lock", BoardNeed::Leader},
    {"room.board.unlock", BoardNeed::Leader},
    {"room.board.preview.change", BoardNeed::Leader},
    {"room.board.edit.change", BoardNeed::Leader},
    {"room.share.stop", BoardNeed::Leader},
};

std::vector<BoardHub::Message> BoardHub::Messages()
{
    std::vector<Message> all;
    for (const Row& row : kTable)
        all.push_back({row.cmd, row.need == BoardNeed::Socket, row.need == BoardNeed::Leader});
    return all;
}

const BoardHub::Row* BoardHub::FindRow(const std::string& cmd)
{
    for (const Row& row : kTable)
        if (cmd == row.cmd)
            return &row;
    return nullptr;
}

int BoardHub::admit(const ConnPtr& conn, const Row& row, const Json::Value& data)
{
    if (row.need == BoardNeed::Socket)
        return kOk;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (conn->userId.empty())
        return kBadToken;
    // The login holds while its session does: a removal or the end of its
    // meeting's run ends what the socket may send, whether or not the
    // socket is gone yet.
    const std::string token = conn->token;
    lock.unlock();
    if (!seats::BoardSession(m_cloud, token))
        return kBadToken;
    lock.lock();
    // A login enters the board rooms of its own meeting and rooms of no
    // meeting; another meeting's boards are not its to read or write.
    if (jr::Member(data, "RoomCode").isString()) {
        const std::string named = jr::ScalarText(data, "RoomCode");
        const std::string meeting = conn->meeting;
        lock.unlock();
        const std::string roomMeeting = m_cloud.hub().boardRoomMeeting(named);
        if (!roomMeeting.empty() && roomMeeting != meeting)
            return kNoRight;
        lock.lock();
        conn->room = named;
    }
    if (row.need != BoardNeed::Leader)
        return kOk;
    const std::string room = conn->room, user = conn->userId, meeting = conn->meeting;
    const int64_t customer = conn->customer;
    lock.unlock();
    // Without a room the room service answers that there is none.
    return room.empty() || mayLead(room, row.cmd, user, customer, meeting) ? kOk : kNoRight;
}

BoardHub::BoardHub(CloudServer& cloud) : m_cloud(cloud) {}

BoardHub::~BoardHub() = default;

bool BoardHub::sendFrame(const ConnPtr& conn, const Json::Value& frame)
{
    const std::string text = ToJsonText(frame);
    std::lock_guard<std::mutex> lock(conn->sendMutex);
    try {
        conn->ws.sendFrame(text.data(), static_cast<int>(text.size()), Poco::Net::WebSocket::FRAME_TEXT);
        return true;
    } catch (...) {
        return false;
    }
}

void BoardHub::serveSocket(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    auto ws = AcceptWebSocket(request, response, frame_limit::kBoard);
    if (!ws)
        return;
    auto conn = std::make_shared<BoardConnection>(std::move(*ws));
    conn->ws.setReceiveTimeout(Poco::Timespan(kInFrameTimeout.count(), 0));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.push_back(conn);
    }
    // A board token on the upgrade logs the socket in at once.
    const std::string bearer = CloudServer::BearerToken(request);
    if (!bearer.empty())
        authenticate(conn, bearer);
    Poco::Buffer<char> buffer(0);
    for (;;) {
        int flags = 0;
        int n = 0;
        std::optional<int> received;
        try {
            // Before its connect is accepted a socket takes no more than a login.
            conn->ws.setMaxPayloadSize(conn->deadline.messageCap(frame_limit::kBoard));
            buffer.resize(0);
            received = ReceiveFrame(conn->ws, buffer, flags, std::chrono::milliseconds(250));
        } catch (const std::exception& e) {
            if (FrameTooBig(e))
                RefuseWebSocket(conn->ws, conn->sendMutex, kCloseTooBig, "frame too big");
            break;
        } catch (...) {
            break;
        }
        if (!received) {
            if (conn->deadline.passed()) {
                RefuseWebSocket(conn->ws, conn->sendMutex, kClosePolicy, "not authenticated");
                break;
            }
            continue;
        }
        n = *received;
        if (conn->deadline.passed()) {
            RefuseWebSocket(conn->ws, conn->sendMutex, kClosePolicy, "not authenticated");
            break;
        }
        const int opcode = flags & Poco::Net::WebSocket::FRAME_OP_BITMASK;
        if (opcode == Poco::Net::WebSocket::FRAME_OP_CLOSE) {
            CloseWebSocket(conn->ws, conn->sendMutex);
            break;
        }
        if (n <= 0 && opcode != Poco::Net::WebSocket::FRAME_OP_PING)
            break;
        if (opcode == Poco::Net::WebSocket::FRAME_OP_TEXT) {
            try {
                handle(conn, std::string(buffer.begin(), buffer.size()));
            } catch (const std::exception&) {
                // A malformed command is dropped; the socket stays.
            }
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), conn), m_connections.end());
}

std::string BoardHub::authenticate(const ConnPtr& conn, const std::string& token)
{
    if (token.empty())
        return {};
    auto session = seats::BoardSession(m_cloud, token);
    const std::string user = session ? jr::ScalarText((*session), "user_id") : std::string();
    if (user.empty())
        return user;
    const std::string service = jr::ScalarText((*session), "service");
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!conn->userId.empty() && conn->userId != user)
        return {}; // a socket speaks for one board user for its life
    conn->userId = user;
    conn->token = token;
    conn->customer = jr::Int((*session), "customer_id", 0);
    conn->meeting = service.rfind("board-", 0) == 0 ? service.substr(6) : std::string();
    conn->deadline.clear();
    return user;
}

RoomService::Lead BoardHub::meetingLead(const std::string& room, int64_t customer)
{
    switch (m_cloud.hub().boardLead(room, customer)) {
    case SignalHub::BoardLead::Allowed:
        return RoomService::Lead::Allowed;
    case SignalHub::BoardLead::Refused:
        return RoomService::Lead::Refused;
    case SignalHub::BoardLead::NoMeeting:
        break;
    }
    return RoomService::Lead::NoMeeting;
}

bool BoardHub::mayLead(const std::string& room, const std::string& cmd, const std::string& user, int64_t customer,
                       const std::string& meeting)
{
    boardrights::Sender sender;
    switch (meetingLead(room, customer)) {
    case RoomService::Lead::Allowed:
        // The meeting answers for its hosts and the sharer of the board alike.
        sender.host = true;
        break;
    case RoomService::Lead::Refused:
        break;
    case RoomService::Lead::NoMeeting: {
        // A board of no live meeting: while the login's meeting runs, its
        // roles say who leads, and they name nobody here; otherwise the
        // room's owner leads it, as a meeting's host would. A room without
        // one is started by a signed-in account, who then owns it.
        auto doc = m_cloud.store().get("meeting", meeting);
        const bool loginsMeetingRuns = doc && jr::Bool((*doc), "running", false);
        const std::string owner = m_roomService.OwnerOf(room);
        sender.host = !loginsMeetingRuns &&
                      (owner.empty() ? cmd == "room.board.start" && customer > 0 : owner == user);
        break;
    }
    }
    return boardrights::May(boardrights::Act::Lead, sender);
}

void BoardHub::handle(const ConnPtr& conn, const std::string& text)
{
    Json::Value frame;
    if (!ParseJsonText(text, frame) || !frame.isObject() || !frame["id"].isIntegral() || !frame["data"].isObject())
        return;
    const Json::Value data = frame["data"];
    const std::string cmd = data.get("CMDNO", "").isString() ? jr::Text(data, "CMDNO") : std::string();
    if (cmd.empty())
        return;
    Json::Value logged = data;
    if (logged.isMember("Token"))
        logged["Token"] = "***";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        logged["sender"] = conn->userId; // who the socket logged in as; empty before
    }
    m_cloud.logRequest("board:" + cmd, logged);

    Json::Value reply;
    bool closeAfter = false;
    // The row admits first; only then may a script answer in its place.
    const Row* row = FindRow(cmd);
    const int refused = row ? admit(conn, *row, data) : kUnknownCommand;
    if (refused != kOk) {
        reply["CMDNO"] = cmd;
        reply["Result"] = refused;
    } else if (auto injection = m_cloud.takeInjection("board:" + cmd)) {
        if (injection->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(injection->delayMs));
        if (injection->close) {
            if (injection->lost)
                DropWebSocket(conn->ws);
            else
                CloseWebSocket(conn->ws, conn->sendMutex);
            return;
        }
        if (injection->hasCode) {
            reply["CMDNO"] = cmd;
            reply["Result"] = injection->code;
        } else {
            reply = answer(conn, cmd, data, closeAfter);
        }
        injection->mergeInto(reply);
    } else {
        reply = answer(conn, cmd, data, closeAfter);
    }
    Json::Value out;
    out["reply"] = frame["id"];
    out["data"] = reply;
    sendFrame(conn, out);
    if (closeAfter)
        CloseWebSocket(conn->ws, conn->sendMutex);
}

Json::Value BoardHub::answer(const ConnPtr& conn, const std::string& cmd, const Json::Value& data, bool& closeAfter)
{
    Json::Value reply;
    reply["CMDNO"] = cmd;
    reply["Result"] = kOk;
    // A relogin names the room it was in: its own meeting's or one of none.
    const bool namesRoom = jr::Member(data, "RoomCode").isString();
    const std::string namedRoom = namesRoom ? jr::ScalarText(data, "RoomCode") : std::string();
    const std::string roomMeeting = namesRoom ? m_cloud.hub().boardRoomMeeting(namedRoom) : std::string();
    auto mayEnter = [&] { return roomMeeting.empty() || roomMeeting == conn->meeting; };
    if (cmd == "connect" || cmd == "reconnect") {
        const std::string user = authenticate(conn, jr::ScalarText(data, "Token"));
        if (user.empty()) {
            reply["Result"] = cmd == "connect" ? kBadToken : kLoginAgain;
            return reply;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        conn->deadline.clear();
        if (cmd == "reconnect" && namesRoom) {
            if (!mayEnter()) {
                reply["Result"] = kNoRight;
                return reply;
            }
            conn->room = namedRoom;
        }
        reply["UserID"] = static_cast<Json::UInt>(std::strtoul(user.c_str(), nullptr, 10));
        return reply;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (conn->userId.empty()) {
        reply["Result"] = kBadToken;
        return reply;
    }
    if (cmd == "disconnect") {
        closeAfter = true;
        return reply;
    }
    if (IsBoardPageCommand(cmd)) {
        const std::string roomCode = conn->room;
        const std::string user = conn->userId;
        const int64_t customer = conn->customer;
        lock.unlock();
        // An attendee annotates a shared screen live through the room's IM
        // group: the group counts only on an annotation board, and only for
        // an attendee of that meeting here. A whiteboard's others draw when
        // its holder opens editing, whoever sits in its group.
        PageRights rights;
        if (cmd == "room.board.operation" && !roomCode.empty()) {
            const bool annotates = roomCode.rfind("cm-", 0) == 0 && m_cloud.hub().attends(roomCode, customer) &&
                                   m_cloud.imHub().isMember(roomCode, user);
            const RoomService::Rights r =
                m_roomService.RightsOf(roomCode, user, annotates, meetingLead(roomCode, customer));
            rights.presenter = r.presenter;
            rights.mayDraw = r.mayDraw;
        }
        // Page files of a meeting's room are that meeting's, their links the asker's.
        const PageFiles files{roomCode.empty() ? std::string() : m_cloud.hub().boardRoomMeeting(roomCode), customer};
        Json::Value answered = AnswerBoardPageCommand(m_cloud, roomCode, user, rights, cmd, data, files);
        if (cmd == "room.board.operation" && jsonread::Text(data, "Type") == "switchpage" &&
            jsonread::Int(answered, "Result", -1) == kOk)
            m_roomService.PageSwitched(roomCode, jsonread::Id(data, "WBID"), jsonread::Id(data, "PageNO"));
        return answered;
    }
    const Room* room = conn->room.empty() ? nullptr : &m_rooms[conn->room];
    if (cmd == "ping") {
        reply["LastMsgSeq"] = static_cast<Json::Int64>(room ? room->lastSeq : 0);
        reply["TimeStamp"] = static_cast<Json::Int64>(CloudServer::nowMs());
        return reply;
    }
    if (cmd == "pull.msg") {
        const int64_t from = jr::Id(data, "StartSeq");
        const int64_t to = jr::Id(data, "EndSeq");
        Json::Value list(Json::arrayValue);
        if (room)
            for (const auto& m : room->log)
                if (jr::Int(m, "MsgSeq") >= from && jr::Int(m, "MsgSeq") <= to)
                    list.append(m);
        reply["MsgList"] = list;
        return reply;
    }
    if (cmd == "room.join") {
        reply["LastMsgSeq"] = static_cast<Json::Int64>(room ? room->lastSeq : 0);
        // The room's IM group, for a session whose board messages go through
        // the group: joined with a signature handed to this very user.
        if (!conn->room.empty()) {
            reply["user_id"] = conn->userId;
            reply["group_id"] = conn->room;
            reply["business_tag"] = "board";
            reply["group_token"] = im::IssueSignature(m_cloud, conn->userId, conn->customer, conn->meeting);
            if (jr::ScalarText(reply, "group_token").empty())
                reply["Result"] = kStoreFailed;
        }
    }
    if (RoomService::Handles(cmd)) {
        const std::string roomCode = conn->room, user = conn->userId;
        if (cmd == "room.leave")
            conn->room.clear();
        lock.unlock();
        // Its row admitted the sender to lead (kTable).
        const bool leads = FindRow(cmd) && FindRow(cmd)->need == BoardNeed::Leader && !roomCode.empty();
        std::string notifyCmd;
        Json::Value notify;
        m_roomService.Answer(roomCode, user, cmd, data, reply, notifyCmd, notify);
        // The first lead command that had the right and succeeded names the
        // room's owner.
        if (leads && jr::Int32(reply, "Result", -1) == kOk)
            m_roomService.TakeOwnership(roomCode, user);
        if (!notifyCmd.empty() && jr::Int32(reply, "Result") == kOk)
            reply["MsgSeq"] = relay(conn, notifyCmd, notify)["MsgSeq"];
        return reply;
    }
    // Every row is answered above; nothing is passed on as it came.
    reply["Result"] = kUnknownCommand;
    return reply;
}

Json::Value BoardHub::relay(const ConnPtr& conn, const std::string& cmd, Json::Value data)
{
    std::vector<ConnPtr> others;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (conn->room.empty())
            return Json::Value(Json::objectValue);
        Room& room = m_rooms[conn->room];
        data["CMDNO"] = cmd;
        data["MsgSeq"] = static_cast<Json::Int64>(++room.lastSeq);
        // The sender is who logged in on this socket, whatever the message claims.
        data["SenderID"] = conn->userId;
        data.removeMember("Token");
        room.log.push_back(data);
        if (room.log.size() > kRoomLogLimit)
            room.log.erase(room.log.begin());
        for (const auto& c : m_connections)
            if (c != conn && c->room == conn->room && !c->userId.empty())
                others.push_back(c);
    }
    Json::Value notify;
    notify["notify"] = data;
    for (const auto& c : others)
        sendFrame(c, notify);
    return data;
}

int BoardHub::disconnect(const std::string& userId, bool requested)
{
    std::vector<ConnPtr> matching;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& c : m_connections)
            if (userId.empty() || c->userId == userId)
                matching.push_back(c);
    }
    for (const auto& c : matching) {
        if (requested)
            CloseWebSocket(c->ws, c->sendMutex);
        else
            DropWebSocket(c->ws);
    }
    return static_cast<int>(matching.size());
}

void BoardHub::closeAll()
{
    disconnect(std::string(), true);
}

} // namespace localcloud
