#pragma once
// The SFU's rooms of the cloud's RTC rooms. The SFU starts the first time
// a room needs it; each RTC room has one private VideoRoom with a secret
// only the cloud knows, entered only with a token the cloud handed to a
// member it admitted, withdrawn when that member leaves. The room goes
// with its last member.

#include "janusprocess.h"

#include <json/json.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kortc::janus {
class JanusSocket;
}

namespace localcloud {

// The media socket's answer to an entry the SFU could not take.
inline constexpr int kEnterSfuUnavailable = 1010;

class JanusRooms final {
public:
    struct Options {
        std::string folder;
        std::function<std::string(int bytes)> randomHex;
        // Where members' media reach the SFU: the cloud's network listener, else loopback.
        std::function<std::string()> address;
        // The cloud's gate to the SFU's API, handed to members with a gate
        // key in place of their SFU token (janusgate.h).
        std::function<std::string()> gateUrl;
    };
    explicit JanusRooms(Options options);
    ~JanusRooms(); // the SFU ends with it
    JanusRooms(const JanusRooms&) = delete;
    JanusRooms& operator=(const JanusRooms&) = delete;

    // Admits one member of `rtcRoom`: `entry` gets the SFU's address, the
    // room, a fresh token and the feed id and display to use. False with
    // the reason when the SFU cannot be had or refuses.
    bool admit(const std::string& rtcRoom, const std::string& userId, Json::Value& entry, std::string* error);
    // The member's seat (`token`: the entry's) leaves the room and the SFU;
    // the last one ends the room.
    void release(const std::string& rtcRoom, const std::string& userId, const std::string& key);

    // The cloud stops: the SFU ends now and is not started again, so the
    // members' leaves that follow make no calls to it.
    void end();

    pid_t pid() const;

    // What the SFU took in from each publisher seat of `rtcRoom`, as its
    // admin API counts it: {"<userId>": {"audio": packets, "video":
    // packets}}; null when the SFU or the room is not there.
    Json::Value receivedOf(const std::string& rtcRoom);

private:
    // The cloud's sockets to one running SFU, kept open (an entry costs two
    // requests): the admin API, and the API with a session and a VideoRoom
    // handle. Shared by the calls under way; a lost one is replaced whole.
    struct Link {
        JanusProcess::Endpoints ep;
        std::shared_ptr<kortc::janus::JanusSocket> admin;
        std::shared_ptr<kortc::janus::JanusSocket> api;
        uint64_t session = 0;
        uint64_t handle = 0;
        std::shared_ptr<std::function<void()>> keepalive; // the socket's timer holds it weakly
        bool open() const;
    };
    using LinkPtr = std::shared_ptr<Link>;
    struct Room {
        // This room's SFU calls one at a time (the first admitter creates
        // it, the next ones wait for that); other rooms never wait for it.
        std::mutex calls;
        // Under m_mutex:
        bool created = false;
        std::string id; // the VideoRoom's
        std::string secret;
        struct Member {
            std::string userId;
            std::string janusToken; // the SFU's; the member holds only the gate key
        };
        std::map<std::string, Member> members; // by gate key
    };
    using RoomPtr = std::shared_ptr<Room>;

    // The link to a running SFU, starting it first when `mayStart`; null
    // with the reason when it cannot be had.
    LinkPtr link(std::string* error, bool mayStart);
    LinkPtr connect(const JanusProcess::Endpoints& ep, std::string* error);
    // Forgets `lost` (when it is still the link) so the next call makes another.
    void dropLink(const LinkPtr& lost);
    bool adminCall(LinkPtr& l, const Json::Value& request, std::string* error);
    bool adminCall(LinkPtr& l, const Json::Value& request, Json::Value& answer, std::string* error);
    // A VideoRoom request on the cloud's own session; 0 or the refusal's code.
    int roomCall(LinkPtr& l, const Json::Value& body, std::string* error);

    Options m_options;
    // Locks, in the order they are taken: a room's `calls` (across that
    // room's SFU calls only); m_startMutex (the SFU's start and the cloud's
    // connection to it, one at a time: every room's admitter waits for a
    // start, which they all need); m_mutex (short: the maps and pointers
    // below, never held across a call to the SFU).
    std::mutex m_startMutex;
    mutable std::mutex m_mutex;
    std::unique_ptr<JanusProcess> m_process; // replaced under both m_startMutex and m_mutex
    bool m_ended = false;
    LinkPtr m_link;
    std::map<std::string, RoomPtr> m_rooms; // by RTC room
};

} // namespace localcloud
