#pragma once
// The messages of the SFU's WebSocket protocol: requests built from plain
// values, answers and events read into plain records. No I/O here.

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kortc::janus {

inline constexpr const char* kApiProtocol = "janus-protocol";         // WebSocket subprotocol, API
inline constexpr const char* kAdminProtocol = "janus-admin-protocol"; // and admin API
inline constexpr const char* kVideoRoomPlugin = "janus.plugin.videoroom";

// Errors made on this side rather than by the server (Incoming::errorCode).
inline constexpr int kErrorTimeout = -2;   // no answer in time
inline constexpr int kErrorClosed = -3;    // the socket is gone (or never opened)
inline constexpr int kErrorBadAnswer = -4; // the answer could not be read
// The SFU's own: a session it does not (or no longer) know.
inline constexpr int kErrorNoSuchSession = 458;

// A session description as both sides pass it: "offer" or "answer" and the SDP.
struct Jsep {
    std::string type;
    std::string sdp;
    bool empty() const { return sdp.empty(); }
};

// One trickled ICE candidate; `completed` marks the end of candidates.
struct Candidate {
    std::string mid;
    int mlineIndex = -1;
    std::string candidate;
    bool completed = false;
};

// One stream of a publisher ("audio", "video" or "data"), as announced.
struct PublisherStream {
    std::string type;
    std::string mid;
    std::string description;
    std::string codec;
    bool disabled = false;
};

struct Publisher {
    std::string id;
    std::string display;
    std::vector<PublisherStream> streams;
};

// A stream a subscriber takes: the publisher and, when set, one of its mids.
struct StreamChoice {
    std::string feed;
    std::string mid;
};

// What came in on the socket, read once.
struct Incoming {
    enum class Kind { Success, Error, Ack, Event, WebrtcUp, Media, SlowLink, Hangup, Trickle, Detached, Timeout, Pong, Other };
    Kind kind = Kind::Other;
    std::string janus;       // the "janus" member as sent
    std::string transaction; // empty for unsolicited events
    uint64_t session = 0;
    uint64_t sender = 0;     // the handle an event is about
    // Errors: the core's "error" object, or the plugin's error_code/error.
    int errorCode = 0;
    std::string reason;
    Json::Value data;        // "data" of a success, or the plugin's data of an event
    Jsep jsep;
    Candidate candidate;     // Trickle
    std::string mediaType;   // Media / SlowLink: "audio" or "video"
    bool receiving = false;  // Media
    bool uplink = false;     // SlowLink: about what the peer sends
    std::string hangupReason;

    bool isError() const { return kind == Kind::Error || errorCode != 0; }
};

// Requests. `token` is left out when empty.
Json::Value CreateSessionRequest(const std::string& transaction, const std::string& token);
Json::Value AttachRequest(const std::string& transaction, uint64_t session, const std::string& plugin,
                          const std::string& token);
Json::Value KeepaliveRequest(const std::string& transaction, uint64_t session, const std::string& token);
Json::Value PluginMessage(const std::string& transaction, uint64_t session, uint64_t handle,
                          const Json::Value& body, const Jsep& jsep, const std::string& token);
Json::Value TrickleRequest(const std::string& transaction, uint64_t session, uint64_t handle,
                           const Candidate& candidate, const std::string& token);
Json::Value DetachRequest(const std::string& transaction, uint64_t session, uint64_t handle, const std::string& token);
Json::Value DestroySessionRequest(const std::string& transaction, uint64_t session, const std::string& token);
// Admin API: "add_token" (limited to `plugins`), "remove_token", "ping", ...
Json::Value AdminRequest(const std::string& janus, const std::string& transaction, const std::string& adminSecret);
Json::Value AddTokenRequest(const std::string& transaction, const std::string& adminSecret, const std::string& token,
                            const std::vector<std::string>& plugins);
Json::Value RemoveTokenRequest(const std::string& transaction, const std::string& adminSecret, const std::string& token);

// VideoRoom request bodies.
Json::Value JoinPublisherBody(const std::string& room, const std::string& feedId, const std::string& display,
                              const std::string& token);
// `privateId`: the member's publisher (0 for none), so the SFU ties the two.
Json::Value JoinSubscriberBody(const std::string& room, const std::vector<StreamChoice>& streams, uint64_t privateId,
                               const std::string& token);
Json::Value UpdateSubscriptionBody(const std::vector<StreamChoice>& add, const std::vector<StreamChoice>& remove);
// One media line of the subscription (its mid in the SFU's offer) fed from
// another stream of a publisher, without a renegotiation.
struct StreamSwitch {
    std::string feed;
    std::string mid;    // the publisher's stream
    std::string subMid; // the subscription's line
};
Json::Value SwitchBody(const std::vector<StreamSwitch>& switches);
Json::Value SimpleBody(const std::string& request); // "publish", "unpublish", "start", "leave", ...

// Reads one frame's text; false when it is no JSON object with a "janus" member.
bool ParseIncoming(const std::string& text, Incoming& out);
bool ReadIncoming(const Json::Value& message, Incoming& out);
// A VideoRoom "publishers" list (also "attendees" without streams).
std::vector<Publisher> ReadPublishers(const Json::Value& list);

// Ids go on the wire as the room was configured: strings here.
std::string IdText(const Json::Value& id);

std::string ToText(const Json::Value& message);

} // namespace kortc::janus
