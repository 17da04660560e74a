/*
 * Relays one member's Janus WebSocket to the SFU, checking each request and replacing the member's
 * gate key with the SFU's token. ServeJanusGate runs the member side on the calling thread: it
 * reads a message, has Gate::admit check and rewrite it, opens the upstream socket on the first
 * admitted request and forwards the text. A second thread runs readUpstream for the opposite
 * direction and records the session ids that admit later asks for. Both threads share the Gate,
 * whose mutexes guard the session bookkeeping and the sends on each socket.
 */
#include "janusgate.h"

#include "cloudserver.h"
#include "jsonsocket.h"
#include "wire/jsonread.h"
#include "wire/wsmessages.h"

#include <Poco/Buffer.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/URI.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace jr = ::localcloud::jsonread;

namespace localcloud {

namespace {

constexpr const char* kProtocol = "janus-protocol";
constexpr int kMaxFrame = 1 << 20; // offers and answers are tens of kB
constexpr int kUnauthorized = 403; // the SFU's own code for a refused request

// Guards the map behind Seats(), which does not lock by itself: take this before calling it.
std::mutex g_seatMutex;
std::map<std::string, JanusSeat>& Seats()
{
    static std::map<std::string, JanusSeat> seats;
    return seats;
}

// What a member may ask the SFU, and of the VideoRoom.
const std::set<std::string>& CoreRequests()
{
    static const std::set<std::string> s = {"create", "attach", "message", "trickle", "keepalive",
                                            "detach", "hangup", "destroy", "info",    "ping"};
    return s;
}
const std::set<std::string>& RoomRequests()
{
    // A name that is not listed, such as "create" or "kick", is refused by admit.
    static const std::set<std::string> s = {"join",  "joinandconfigure", "configure", "publish",  "unpublish",
                                            "leave", "start",            "pause",     "switch",   "subscribe",
                                            "unsubscribe", "update",     "listparticipants"};
    return s;
}

// Writes a room or feed id as text, so that 1234 and "1234" both match a seat's "1234". A value of
// another type, such as null for a missing member, gives an empty string.
std::string IdText(const Json::Value& v)
{
    if (v.isString())
        return jsonread::AsText(v);
    if (v.isUInt64())
        return std::to_string(jsonread::AsUInt64(v));
    if (v.isInt64())
        return std::to_string(jsonread::AsInt(v));
    return std::string();
}

uint64_t SessionOf(const Json::Value& v) { return jsonread::AsUInt64(v); }

// State of one member socket and its upstream counterpart. It is held by shared_ptr because the
// reader thread keeps a reference of its own.
struct Gate {
    explicit Gate(Poco::Net::WebSocket socket) : member(std::move(socket)) {}
    Poco::Net::WebSocket member;
    std::mutex memberSend;
    AuthDeadline deadline{login_limit::kJanus};

    // The two session sets are what both threads touch: readUpstream fills sessions while admit
    // looks ids up in it.
    std::mutex mutex; // what follows
    std::string key;
    JanusSeat seat;
    std::unique_ptr<Poco::Net::HTTPClientSession> session;
    std::unique_ptr<Poco::Net::WebSocket> upstream;
    std::mutex upstreamSend;
    // Transactions of admitted "create" requests that still await their answer; readUpstream takes
    // one out when the SFU reports success.
    std::set<std::string> createTransactions;
    std::set<uint64_t> sessions; // made on this socket
    // Written by the reader thread and polled by ServeJanusGate without the mutex, hence atomic.
    std::atomic<bool> upstreamEnded{false};

    bool sendMember(const std::string& text)
    {
        // Refusals come from one thread and SFU answers from the other; the lock keeps their
        // frames apart.
        std::lock_guard<std::mutex> lock(memberSend);
        try {
            return member.sendFrame(text.data(), static_cast<int>(text.size()), Poco::Net::WebSocket::FRAME_TEXT) >= 0;
        } catch (...) {
            return false;
        }
    }

    // Answers in the SFU's own error shape without involving the SFU. The transaction and session
    // are echoed so that the member can match the error to its request; for text that was not
    // JSON, m is null and both are left out.
    void refuse(const Json::Value& m, const std::string& why)
    {
        Json::Value e;
        e["janus"] = "error";
        if (m.isObject() && m["transaction"].isString())
            e["transaction"] = m["transaction"];
        if (m.isObject() && m.isMember("session_id"))
            e["session_id"] = m["session_id"];
        e["error"]["code"] = kUnauthorized;
        e["error"]["reason"] = why;
        sendMember(ToJsonText(e));
    }

    // Checks a member's request and puts the SFU's token in; empty when it
    // may go on, else why not.
    std::string admit(Json::Value& m)
    {
        // isObject comes first because jsoncpp throws when an array or a string is indexed by
        // name.
        if (!m.isObject() || !m["janus"].isString() || !m["transaction"].isString())
            return "not a request";
        const std::string janus = jr::ScalarText(m, "janus");
        if (!CoreRequests().count(janus))
            return "not a member's request: " + janus;
        const std::string named = m["token"].isString() ? jr::Text(m, "token") : std::string();
        std::lock_guard<std::mutex> lock(mutex);
        // The first request binds the socket to the seat of the key it names; later requests must
        // name the same key.
        if (key.empty()) {
            JanusSeat found;
            if (named.empty() || !FindJanusSeat(named, found))
                return "no seat of this cloud";
            key = named;
            seat = found;
        } else if (named != key) {
            return "a socket speaks for one member";
        }
        m["token"] = seat.janusToken;
        if (janus == "create") {
            // Noted before the request is forwarded, since the answer may reach the reader thread
            // before the send returns.
            createTransactions.insert(jr::ScalarText(m, "transaction"));
            return std::string();
        }
        if (janus == "info" || janus == "ping")
            return std::string();
        // An id is known here once readUpstream has seen the SFU's success for a "create" of this
        // socket. A session made on another socket is refused, even if the SFU would accept it.
        if (!sessions.count(SessionOf(m["session_id"])))
            return "not a session of this socket";
        if (janus == "attach" && !(m["plugin"].isString() && jr::Text(m, "plugin") == "janus.plugin.videoroom"))
            return "only the VideoRoom";
        // Attach, trickle, keepalive and the like are done here; what follows checks the body of
        // plugin messages.
        if (janus != "message")
            return std::string();
        // A reference, so the id and token written below change the message that goes out.
        Json::Value& body = m["body"];
        if (!body.isObject() || !body["request"].isString() || !RoomRequests().count(jr::Text(body, "request")))
            return "not a member's room request";
        const std::string request = jr::ScalarText(body, "request");
        // A request may leave the room out and pass here; the joins below insist on it.
        if (body.isMember("room") && IdText(body["room"]) != seat.room)
            return "another room";
        // The member knows its gate key alone, so a token in the body is that key too and has to
        // be swapped like the outer one.
        if (body.isMember("token")) {
            if (!body["token"].isString() || jr::Text(body, "token") != key)
                return "another member's token";
            body["token"] = seat.janusToken;
        }
        if (request == "join" || request == "joinandconfigure") {
            // Unlike the check above, this one also refuses a missing room, whose IdText is empty.
            if (IdText(body["room"]) != seat.room)
                return "another room";
            const std::string ptype = body["ptype"].isString() ? jr::Text(body, "ptype") : std::string();
            if (ptype == "publisher") {
                if (body.isMember("id") && IdText(body["id"]) != seat.feedId)
                    return "another member's feed";
                // Written even when the member named no id, since the VideoRoom would otherwise
                // choose one. With feedId "42", a join without an id goes out as "42", and one
                // with "43" has been refused above.
                body["id"] = seat.feedId;
            } else if (ptype != "subscriber") {
                return "no such participant type";
            }
            body["token"] = seat.janusToken;
        }
        return std::string();
    }

    // What the SFU answers goes to the member as a JSON object written
    // afresh (no text the member's parser has not seen from us); the gate
    // notes the sessions it made for this socket.
    void readUpstream()
    {
        // A whole message may take 4 MiB (4 x 1,048,576 bytes), while openUpstream caps a single
        // frame at 1 MiB, so a longer answer has to come in fragments.
        WsMessageReader reader(*upstream, upstreamSend, size_t(kMaxFrame) * 4);
        std::string text;
        for (;;) {
            const WsMessageReader::Result got = reader.next(text);
            if (got == WsMessageReader::Result::Binary)
                continue;
            if (got != WsMessageReader::Result::Text)
                break;
            Json::Value m;
            if (!ParseJsonText(text, m) || !m.isObject() || !jsonread::Member(m, "janus").isString())
                continue; // nothing the member could read
            if (jsonread::Text(m, "janus") == "success" && m["transaction"].isString()) {
                const Json::Value& id = jsonread::Member(jsonread::Object(m, "data"), "id");
                // The session is recorded before the answer is passed on, so the member's next
                // request already finds it. Success answers to other requests, such as an attach,
                // also carry an id; erase returns 0 for their transactions, and no session is
                // added.
                std::lock_guard<std::mutex> lock(mutex);
                if (createTransactions.erase(jr::ScalarText(m, "transaction")) && id.isUInt64())
                    sessions.insert(id.asUInt64());
            }
            if (!sendMember(ToJsonText(m)))
                break;
        }
        // Tells ServeJanusGate to leave at its next idle turn, in case the member does not react
        // to the close.
        upstreamEnded = true;
        CloseWebSocket(member, memberSend);
    }

    // Runs on the member's thread after admit has filled the seat and before the reader thread
    // exists, so it takes no lock. On failure upstream is null again, and the cleanup in
    // ServeJanusGate skips it.
    bool openUpstream()
    {
        try {
            Poco::URI uri(seat.apiUrl);
            session = std::make_unique<Poco::Net::HTTPClientSession>(uri.getHost(), uri.getPort());
            session->setTimeout(Poco::Timespan(5, 0));
            Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/", Poco::Net::HTTPMessage::HTTP_1_1);
            request.set("Sec-WebSocket-Protocol", kProtocol);
            Poco::Net::HTTPResponse response;
            upstream = std::make_unique<Poco::Net::WebSocket>(*session, request, response);
            // Zero means a read may wait without limit, as the SFU can be quiet for long; the
            // shutdown in ServeJanusGate is what ends such a wait.
            upstream->setReceiveTimeout(Poco::Timespan(0));
            upstream->setSendTimeout(Poco::Timespan(10, 0));
            upstream->setMaxPayloadSize(kMaxFrame);
            return true;
        } catch (...) {
            upstream.reset();
            return false;
        }
    }

    bool sendUpstream(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(upstreamSend);
        try {
            return upstream->sendFrame(text.data(), static_cast<int>(text.size()), Poco::Net::WebSocket::FRAME_TEXT) >= 0;
        } catch (...) {
            return false;
        }
    }
};

} // namespace

void AddJanusSeat(const std::string& key, const JanusSeat& seat)
{
    std::lock_guard<std::mutex> lock(g_seatMutex);
    // A key that is already in the book gets the new seat.
    Seats()[key] = seat;
}

void RemoveJanusSeat(const std::string& key)
{
    std::lock_guard<std::mutex> lock(g_seatMutex);
    Seats().erase(key);
}

bool FindJanusSeat(const std::string& key, JanusSeat& seat)
{
    std::lock_guard<std::mutex> lock(g_seatMutex);
    const auto it = Seats().find(key);
    if (it == Seats().end())
        return false;
    // Copied under the lock, so the caller holds no reference into the map when another thread
    // erases the entry.
    seat = it->second;
    return true;
}

std::string JanusGateUrl(const CloudServer& cloud)
{
    for (const std::string& url : cloud.listeners()) {
        const std::string scheme = "https://";
        // The first https listener wins; its host and port stay as they are, and the scheme
        // becomes wss.
        if (url.compare(0, scheme.size(), scheme) == 0)
            return "wss://" + url.substr(scheme.size()) + "/janus";
    }
    return "ws://127.0.0.1:" + std::to_string(cloud.port()) + "/janus";
}

void ServeJanusGate(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    if (request.get("Sec-WebSocket-Protocol", "").find(kProtocol) == std::string::npos) {
        response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
        response.setContentLength(0);
        response.send();
        return;
    }
    // Must be set before the accept, which sends the handshake with these headers.
    response.set("Sec-WebSocket-Protocol", kProtocol);
    auto ws = AcceptWebSocket(request, response, kMaxFrame);
    if (!ws)
        return;
    auto gate = std::make_shared<Gate>(std::move(*ws));
    gate->member.setReceiveTimeout(Poco::Timespan(kInFrameTimeout.count(), 0));
    std::thread reader;
    WsMessageReader memberReader(gate->member, gate->memberSend, size_t(kMaxFrame));
    std::string text;
    for (;;) {
        memberReader.setMaxMessageBytes(size_t(gate->deadline.messageCap(kMaxFrame)));
        // The wait is cut at 250 ms so that a silent member does not hide an ended upstream or a
        // passed deadline.
        const WsMessageReader::Result got = memberReader.next(text, 250);
        if (got == WsMessageReader::Result::Idle) {
            if (gate->upstreamEnded)
                break; // the SFU's side went: the member was told with a close frame
            if (gate->deadline.passed()) {
                RefuseWebSocket(gate->member, gate->memberSend, kClosePolicy, "not authenticated");
                break;
            }
            continue;
        }
        if (got == WsMessageReader::Result::Broken || got == WsMessageReader::Result::TooBig) {
            DrainAndShutdown(gate->member.impl()->sockfd());
            break;
        }
        if (got == WsMessageReader::Result::Closed || got == WsMessageReader::Result::Ended)
            break;
        if (got == WsMessageReader::Result::Binary)
            continue; // the SFU's protocol is text
        Json::Value m;
        const bool parsed = ParseJsonText(text, m);
        text.clear();
        if (!parsed) {
            gate->refuse(Json::Value(), "not JSON");
            continue;
        }
        std::string why;
        // An exception that left this function would destroy the joinable reader thread, which
        // ends the process.
        try {
            why = gate->admit(m);
        } catch (const std::exception&) {
            why = "malformed request"; // a member of the wrong type
        }
        if (!why.empty()) {
            gate->refuse(m, why);
            continue;
        }
        // Refused requests do not get this far, so they leave the authentication deadline running.
        gate->deadline.clear();
        // The SFU is contacted on the first admitted request, so a socket that has not named a
        // valid key costs it no connection.
        if (!gate->upstream) {
            if (!gate->openUpstream()) {
                gate->refuse(m, "SFU unavailable");
                break;
            }
            reader = std::thread([gate] { gate->readUpstream(); });
        }
        if (!gate->sendUpstream(ToJsonText(m)))
            break;
    }
    // Shutting the upstream socket down makes the reader's blocked read return; joining the thread
    // before that could wait without end. The SFU may already have gone, so a failing shutdown is
    // ignored.
    if (gate->upstream) {
        try {
            gate->upstream->shutdown();
        } catch (...) {
        }
        DropWebSocket(*gate->upstream);
    }
    if (reader.joinable())
        reader.join();
}

} // namespace localcloud
