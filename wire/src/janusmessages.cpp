/*
 * Builds the JSON requests sent to a Janus SFU and reads the JSON it sends back into plain
 * structs. Requests grow in layers: Base sets the name and transaction, OnSession and OnHandle add
 * the ids, and the Body functions make the inner object that PluginMessage wraps. Incoming text
 * goes through ParseIncoming to ReadIncoming, which fills one Incoming; a publisher list found in
 * its data is read by ReadPublishers. The functions keep no state between calls and do no network
 * work. A request passed to JanusSocket::call gets its transaction overwritten there, just before
 * ToText serialises it.
 */
#include "wire/janusmessages.h"

#include "wire/jsonread.h"

#include <array>
#include <memory>
#include <utility>

namespace kortc::janus {

namespace {
// As large as the socket takes a message.
constexpr size_t kMaxIncomingBytes = 16u << 20;

// Starts the requests for a session or its creation. An empty token leaves the member out
// altogether, so a server without token checks sees no trace of it.
Json::Value Base(const char* janus, const std::string& transaction, const std::string& token)
{
    Json::Value m(Json::objectValue);
    m["janus"] = janus;
    m["transaction"] = transaction;
    if (!token.empty())
        m["token"] = token;
    return m;
}

Json::Value OnSession(const char* janus, const std::string& transaction, uint64_t session, const std::string& token)
{
    Json::Value m = Base(janus, transaction, token);
    m["session_id"] = Json::UInt64(session);
    return m;
}

// Adds the handle on top of OnSession, so a handle id is never sent without the session it belongs
// to.
Json::Value OnHandle(const char* janus, const std::string& transaction, uint64_t session, uint64_t handle,
                     const std::string& token)
{
    Json::Value m = OnSession(janus, transaction, session, token);
    m["handle_id"] = Json::UInt64(handle);
    return m;
}

namespace read = localcloud::jsonread;

// Every member of an SFU message is read through these: a member of another
// type, or a container that is no object, reads as absent.
std::string Text(const Json::Value& m, const char* key)
{
    return read::Text(m, key);
}

// 0 stands for "no id": an absent member, a negative number and a quoted "12" all give 0. The
// senders follow the same convention, as with privateId in JoinSubscriberBody.
uint64_t Id(const Json::Value& m, const char* key)
{
    const Json::Value& v = read::Member(m, key);
    return v.isUInt64() ? v.asUInt64() : 0;
}

// True needs a real JSON true; 1 or "true" reads as false.
bool Flag(const Json::Value& m, const char* key)
{
    const Json::Value& v = read::Member(m, key);
    return v.isBool() && v.asBool();
}

// The caller picks a fallback that cannot be mistaken for a value, such as -1 for a line index,
// where 0 is valid.
int Code(const Json::Value& m, const char* key, int fallback)
{
    const Json::Value& v = read::Member(m, key);
    return v.isInt() ? v.asInt() : fallback;
}

// Shared by joining, subscribing and unsubscribing. An entry without a mid names the feed alone;
// the empty string is not sent, since it would read as a mid of its own. No streams give an empty
// array, not null.
Json::Value Streams(const std::vector<StreamChoice>& streams)
{
    Json::Value list(Json::arrayValue);
    for (const StreamChoice& s : streams) {
        Json::Value e(Json::objectValue);
        e["feed"] = s.feed;
        if (!s.mid.empty())
            e["mid"] = s.mid;
        list.append(e);
    }
    return list;
}

// The size has to equal the number of rows. A larger one would still compile, but its spare rows
// would hold a null name, and ReadIncoming compares out.janus with each name.
constexpr std::array<std::pair<const char*, Incoming::Kind>, 12> kKinds = {{
    {"success", Incoming::Kind::Success},
    {"error", Incoming::Kind::Error},
    {"ack", Incoming::Kind::Ack},
    {"event", Incoming::Kind::Event},
    {"webrtcup", Incoming::Kind::WebrtcUp},
    {"media", Incoming::Kind::Media},
    {"slowlink", Incoming::Kind::SlowLink},
    {"hangup", Incoming::Kind::Hangup},
    {"trickle", Incoming::Kind::Trickle},
    {"detached", Incoming::Kind::Detached},
    {"timeout", Incoming::Kind::Timeout},
    {"pong", Incoming::Kind::Pong},
}};
} // namespace

Json::Value CreateSessionRequest(const std::string& transaction, const std::string& token)
{
    return Base("create", transaction, token);
}

Json::Value AttachRequest(const std::string& transaction, uint64_t session, const std::string& plugin,
                          const std::string& token)
{
    Json::Value m = OnSession("attach", transaction, session, token);
    m["plugin"] = plugin;
    return m;
}

Json::Value KeepaliveRequest(const std::string& transaction, uint64_t session, const std::string& token)
{
    return OnSession("keepalive", transaction, session, token);
}

// Wraps a plugin body for one handle. The jsep member appears just when there is an offer or
// answer to carry, so a body without one does not look like a negotiation.
Json::Value PluginMessage(const std::string& transaction, uint64_t session, uint64_t handle, const Json::Value& body,
                          const Jsep& jsep, const std::string& token)
{
    Json::Value m = OnHandle("message", transaction, session, handle, token);
    m["body"] = body;
    if (!jsep.empty()) {
        m["jsep"]["type"] = jsep.type;
        m["jsep"]["sdp"] = jsep.sdp;
    }
    return m;
}

// Sends one ICE candidate, or the end-of-candidates mark. With completed set, the other candidate
// fields are ignored.
Json::Value TrickleRequest(const std::string& transaction, uint64_t session, uint64_t handle,
                           const Candidate& candidate, const std::string& token)
{
    Json::Value m = OnHandle("trickle", transaction, session, handle, token);
    Json::Value c(Json::objectValue);
    if (candidate.completed) {
        c["completed"] = true;
    } else {
        c["candidate"] = candidate.candidate;
        if (!candidate.mid.empty())
            c["sdpMid"] = candidate.mid;
        // Index 0 is the first media line and must be sent; a negative one means unknown and is
        // left out. ReadIncoming uses -1 the same way, so a candidate that arrived without an
        // index can be passed on without one.
        if (candidate.mlineIndex >= 0)
            c["sdpMLineIndex"] = candidate.mlineIndex;
    }
    m["candidate"] = c;
    return m;
}

Json::Value DetachRequest(const std::string& transaction, uint64_t session, uint64_t handle, const std::string& token)
{
    return OnHandle("detach", transaction, session, handle, token);
}

Json::Value DestroySessionRequest(const std::string& transaction, uint64_t session, const std::string& token)
{
    return OnSession("destroy", transaction, session, token);
}

// Does not build on Base: the admin secret takes the place of the session token, and there is no
// session or handle.
Json::Value AdminRequest(const std::string& janus, const std::string& transaction, const std::string& adminSecret)
{
    Json::Value m(Json::objectValue);
    m["janus"] = janus;
    m["transaction"] = transaction;
    m["admin_secret"] = adminSecret;
    return m;
}

// The token here is the one being registered, not a credential for this request; the admin secret
// serves for that. With no plugins an empty array is still sent.
Json::Value AddTokenRequest(const std::string& transaction, const std::string& adminSecret, const std::string& token,
                            const std::vector<std::string>& plugins)
{
    Json::Value m = AdminRequest("add_token", transaction, adminSecret);
    m["token"] = token;
    Json::Value list(Json::arrayValue);
    for (const std::string& p : plugins)
        list.append(p);
    m["plugins"] = list;
    return m;
}

Json::Value RemoveTokenRequest(const std::string& transaction, const std::string& adminSecret, const std::string& token)
{
    Json::Value m = AdminRequest("remove_token", transaction, adminSecret);
    m["token"] = token;
    return m;
}

// The token goes inside the plugin body, apart from the one PluginMessage writes at the top level.
// The display name is written even when empty.
Json::Value JoinPublisherBody(const std::string& room, const std::string& feedId, const std::string& display,
                              const std::string& token)
{
    Json::Value b(Json::objectValue);
    b["request"] = "join";
    b["ptype"] = "publisher";
    b["room"] = room;
    b["id"] = feedId;
    b["display"] = display;
    if (!token.empty())
        b["token"] = token;
    return b;
}

Json::Value JoinSubscriberBody(const std::string& room, const std::vector<StreamChoice>& streams, uint64_t privateId,
                               const std::string& token)
{
    Json::Value b(Json::objectValue);
    b["request"] = "join";
    b["ptype"] = "subscriber";
    b["room"] = room;
    b["streams"] = Streams(streams);
    // 0 means the caller has no private id, as Id returns for an absent one.
    if (privateId != 0)
        b["private_id"] = Json::UInt64(privateId);
    if (!token.empty())
        b["token"] = token;
    return b;
}

// Either list may be empty and its member is then omitted: adding one stream and removing none
// sends "subscribe" without "unsubscribe". With both empty just the request name remains, so
// callers should have a change to send.
Json::Value UpdateSubscriptionBody(const std::vector<StreamChoice>& add, const std::vector<StreamChoice>& remove)
{
    Json::Value b(Json::objectValue);
    b["request"] = "update";
    if (!add.empty())
        b["subscribe"] = Streams(add);
    if (!remove.empty())
        b["unsubscribe"] = Streams(remove);
    return b;
}

// Unlike Streams, each entry carries both mids, even empty ones: a switch must say which source
// stream goes to which stream of the subscription.
Json::Value SwitchBody(const std::vector<StreamSwitch>& switches)
{
    Json::Value b(Json::objectValue);
    b["request"] = "switch";
    Json::Value list(Json::arrayValue);
    for (const StreamSwitch& s : switches) {
        Json::Value e(Json::objectValue);
        e["feed"] = s.feed;
        e["mid"] = s.mid;
        e["sub_mid"] = s.subMid;
        list.append(e);
    }
    b["streams"] = list;
    return b;
}

Json::Value SimpleBody(const std::string& request)
{
    Json::Value b(Json::objectValue);
    b["request"] = request;
    return b;
}

// Brings ids to one text form, whether the server uses strings or numbers for them: "cam" stays
// "cam", 1234 becomes "1234", -7 becomes "-7". Another type gives an empty string, which
// ReadPublishers takes as no id.
std::string IdText(const Json::Value& id)
{
    if (id.isString())
        return id.asString();
    // Unsigned is tried first because ids above the signed 64-bit maximum fit no other branch; the
    // signed branch below is left with the negative numbers.
    if (id.isUInt64())
        return std::to_string(id.asUInt64());
    if (id.isInt64())
        return std::to_string(id.asInt64());
    return {};
}

// Fills out from one parsed message and returns false just when "janus" is missing or not a
// string. An unknown name still returns true, with kind left at its default and the name kept in
// out.janus. Out is reset first, so nothing from an earlier message survives in a reused object.
bool ReadIncoming(const Json::Value& m, Incoming& out)
{
    out = Incoming();
    if (!read::Member(m, "janus").isString())
        return false;
    out.janus = Text(m, "janus");
    for (const auto& [name, kind] : kKinds) {
        if (out.janus == name)
            out.kind = kind;
    }
    out.transaction = Text(m, "transaction");
    out.session = Id(m, "session_id");
    out.sender = Id(m, "sender");
    if (read::IsObject(m, "error")) {
        const Json::Value& error = read::Object(m, "error");
        // An error object without a whole-number code still has to count as an error, hence -1.
        out.errorCode = Code(error, "code", -1);
        out.reason = Text(error, "reason");
    }
    // Data is chosen in order: the plugin's data, then a top-level "data" object, then the whole
    // message. A success holding "data": {"id": 7} thus yields {"id": 7}.
    const Json::Value& plugin = read::Object(read::Object(m, "plugindata"), "data");
    if (plugin.isObject()) {
        out.data = plugin;
        // A plugin's refusal rides in an event (or success) of its own.
        if (plugin.isMember("error_code") || plugin.isMember("error")) {
            // The kind stays Event or Success here, so a caller has to look at errorCode as well
            // as kind to notice a refusal. Read after the top-level error, this one wins if both
            // are present.
            out.errorCode = Code(plugin, "error_code", -1);
            out.reason = Text(plugin, "error");
        }
    } else if (read::IsObject(m, "data")) {
        out.data = read::Object(m, "data");
    } else {
        out.data = m; // the admin API answers in the message itself
    }
    if (read::IsObject(m, "jsep")) {
        out.jsep.type = Text(read::Object(m, "jsep"), "type");
        out.jsep.sdp = Text(read::Object(m, "jsep"), "sdp");
    }
    if (out.kind == Incoming::Kind::Trickle) {
        // A message without a usable candidate object is not rejected: the text comes out empty
        // and the index -1.
        const Json::Value& c = read::Object(m, "candidate");
        if (Flag(c, "completed")) {
            out.candidate.completed = true;
        } else {
            out.candidate.candidate = Text(c, "candidate");
            out.candidate.mid = Text(c, "sdpMid");
            out.candidate.mlineIndex = Code(c, "sdpMLineIndex", -1);
        }
    }
    if (out.kind == Incoming::Kind::Media) {
        out.mediaType = Text(m, "type");
        out.receiving = Flag(m, "receiving");
    }
    if (out.kind == Incoming::Kind::SlowLink) {
        // A slow link names its medium under "media", while a media message uses "type"; both end
        // up in mediaType.
        out.mediaType = Text(m, "media");
        out.uplink = Flag(m, "uplink");
    }
    if (out.kind == Incoming::Kind::Hangup)
        out.hangupReason = Text(m, "reason");
    return true;
}

// Text that does not parse, or exceeds the size limit, returns false with out reset, just as
// ReadIncoming resets it, so out never holds an older message after a failure.
bool ParseIncoming(const std::string& text, Incoming& out)
{
    Json::Value m;
    if (!read::Parse(text, m, kMaxIncomingBytes)) {
        out = Incoming();
        return false;
    }
    return ReadIncoming(m, out);
}

// Tolerant by entry: something that is no list gives no publishers, and a bad entry is skipped
// without losing its neighbours.
std::vector<Publisher> ReadPublishers(const Json::Value& list)
{
    std::vector<Publisher> out;
    if (!list.isArray())
        return out;
    for (const Json::Value& p : list) {
        if (!p.isObject())
            continue;
        Publisher pub;
        pub.id = IdText(read::Member(p, "id"));
        // Without an id a publisher cannot be subscribed to, since a StreamChoice names its feed.
        if (pub.id.empty())
            continue;
        pub.display = Text(p, "display");
        // A publisher without streams is still returned, with an empty list.
        for (const Json::Value& s : read::Array(p, "streams")) {
            if (!s.isObject())
                continue;
            PublisherStream stream;
            stream.type = Text(s, "type");
            stream.mid = Text(s, "mid");
            stream.description = Text(s, "description");
            stream.codec = Text(s, "codec");
            stream.disabled = Flag(s, "disabled");
            pub.streams.push_back(stream);
        }
        out.push_back(pub);
    }
    return out;
}

std::string ToText(const Json::Value& message)
{
    Json::StreamWriterBuilder builder;
    // Empty indentation makes the writer put the message on one line, without padding.
    builder["indentation"] = "";
    return Json::writeString(builder, message);
}

} // namespace kortc::janus
