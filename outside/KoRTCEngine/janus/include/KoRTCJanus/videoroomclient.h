#pragma once
// A member's signalling with the SFU's VideoRoom: one session on one
// WebSocket, a publisher handle (join, publish, configure, unpublish) and
// one subscriber handle for every stream it takes (join, start, update),
// trickled candidates both ways and the room's events. Session
// descriptions and candidates are plain strings for the peer connection
// that makes and takes them.
//
// Every call returns at once; results and events arrive on the client's
// threads (the listener must not block them long, nor destroy the client
// from a callback other than through close()).

#include "wire/janusmessages.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kortc::janus {

// What the cloud's room entry hands a member.
struct RoomEntry {
    std::string url;    // "ws://host:port/"
    std::string room;
    std::string token;
    std::string feedId; // the member's RTC user id
    std::string display;
};

// The entry a member is handed in the cloud's "janus" seat of its room entry.
RoomEntry RoomEntryOf(const Json::Value& seat);

enum class Leg { Publisher, Subscriber };

class VideoRoomClient final {
public:
    struct Listener {
        // Publishers that joined the room or changed their streams.
        std::function<void(const std::vector<Publisher>&)> publishers;
        // A publisher stopped publishing or left.
        std::function<void(const std::string& feed)> publisherGone;
        // The SFU's own new offer to the subscriber (streams it dropped).
        std::function<void(const Jsep& offer)> subscriberOffer;
        std::function<void(Leg, const Candidate&)> remoteCandidate;
        std::function<void(Leg)> webrtcUp;
        std::function<void(Leg, const std::string& media, bool receiving)> media;
        std::function<void(Leg, const std::string& media, bool uplink)> slowLink;
        std::function<void(Leg, const std::string& reason)> hangup;
        // An error no call waits for (a keepalive, a trickle, an event).
        std::function<void(const Incoming& error)> error;
        // The SFU ended our session (its time-out, or a keepalive it no
        // longer knows); the socket stays: renewSession() makes a new one.
        std::function<void(const std::string& why)> sessionEnded;
        // The socket is gone (not after close()).
        std::function<void(const std::string& why)> closed;
    };
    // The answer of a call: isError() for a refusal or a failure; the
    // plugin's data and, where one came, the session description.
    using Done = std::function<void(const Incoming&)>;
    using JoinDone = std::function<void(const Incoming&, const std::vector<Publisher>&)>;

    explicit VideoRoomClient(Listener listener);
    ~VideoRoomClient();
    VideoRoomClient(const VideoRoomClient&) = delete;
    VideoRoomClient& operator=(const VideoRoomClient&) = delete;

    // Connects, makes the session (kept alive every 25 s), attaches the
    // publisher handle and joins as publisher; `done` has the publishers
    // already in the room.
    void join(const RoomEntry& entry, JoinDone done);
    // "publish" with the peer connection's offer; the answer is in jsep.
    void publish(const Jsep& offer, const Json::Value& options, Done done);
    // "configure" (bitrate, streams, a renegotiation with an offer).
    void configure(const Json::Value& body, const Jsep& offer, Done done);
    void unpublish(Done done);
    // Detaches the publisher handle and joins as publisher again on a new
    // one, for a new peer connection: the SFU frees the old connection's
    // ICE agent after it has answered, and an offer on that handle in the
    // meantime loses the new agent with it. `done` as join()'s.
    void rejoin(JoinDone done);
    // After the SFU ended the session: a new session on the same socket (or,
    // the socket lost, on a new one to the same SFU), its publisher handle
    // joined as join() does (the subscription is made afresh by the next
    // subscribe()).
    void renewSession(JoinDone done);
    // Takes streams: the first call joins the subscriber handle, later ones
    // add to it ("update"); the SFU's offer is in jsep.
    void subscribe(const std::vector<StreamChoice>& streams, Done done);
    // Adds and drops streams of the subscription at once; an offer follows
    // when anything changed.
    void update(const std::vector<StreamChoice>& add, const std::vector<StreamChoice>& remove, Done done);
    // Feeds lines of the subscription from other streams ("switch"): no
    // offer follows.
    void switchStreams(const std::vector<StreamSwitch>& switches, Done done);
    // "start" with the subscriber's answer to the SFU's offer.
    void start(const Jsep& answer, Done done);
    // Detaches the subscriber handle: the next subscribe() attaches a new one
    // and joins afresh (a new peer connection for the subscription, with a
    // DTLS session of its own).
    void dropSubscription(Done done);
    // A local candidate (or, with completed, the end of them).
    void trickle(Leg leg, const Candidate& candidate);
    // A keepalive of the session at once, beside the regular ones: its
    // answer tells the SFU is reachable.
    void keepalive(Done done);
    // Leaves the room (the handles stay attached until close()).
    void leave(Done done);
    // Detaches, destroys the session and closes the socket; nothing more
    // is reported after it.
    void close();

    static constexpr int kKeepaliveMs = 25000;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace kortc::janus
