#pragma once
// The engine's room: the media socket and its outbox, the entry's thread and
// the recoveries of a lost connection, the members the room announced, and
// the room's loops, which run from an entry's connection until it is left.
// Its lock guards only its own state and is never held while it calls out,
// so the engine may hold its own lock around a call here.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <json/json.h>

#include "KoRTCEngine/IKoCloudRTCEngine.h"
#include "roommessage.h"

namespace localcloud {
class WsConnection;
}
namespace kortc::road {
class JanusRoad;
}

namespace kortc {

class RoomOutbox;

// A member, as the room announced it and as this end asked for its streams.
struct RoomMember {
    bool audio = false, video = false, subscribed = false;
    int level = 0; // the member's microphone loudness, from the cloud
    // the member's share, as announced: size and rate
    bool sub = false, subViewed = false;
    int subWidth = 0, subHeight = 0, subFps = 0;
    // the member's own link, as it announced it
    TagKoCloudRTCNetworkQuality up = KoNetQuality_Unknown, down = KoNetQuality_Unknown;
    // what this end asked of the member's streams, and what the cloud was last told
    int quality = KoRemoteQuality_High;
    bool videoMuted = false, audioMuted = false;
    std::string sentVideo = "none";
    bool sentAudio = true, sentShare = false;

    bool videoWanted() const { return subscribed && !videoMuted; }
};

class RoomSession {
public:
    using Members = std::map<std::string, RoomMember>;
    using Clock = std::chrono::steady_clock;
    struct Events {
        std::function<std::string()> serviceKey; // the media socket's bearer
        std::function<std::string(std::string* error)> url;
        // The room's answer to entry `entry` (in the room when its code is 0),
        // on the socket's reader; `ms` since the entry began.
        std::function<void(uint64_t entry, const RoomMessage& m, long long ms, bool recovery)> entered;
        // Every other message of the current entry, on the socket's reader.
        std::function<void(const RoomMessage& m)> message;
        // The current entry's connection ended (the members are gone); `lost`
        // when the cloud dropped it while in the room: a recovery follows.
        std::function<void(bool lost)> closed;
        // A first entry's cloud not reached.
        std::function<void(const std::string& error)> unreachable;
        std::function<void(const std::string& line)> log;
        // An entry ended by End: `left` once the room is left and its road
        // taken, before the road stops; `ended` once it stopped (both with
        // the caller's call lock held, no other lock of the room's).
        std::function<void()> left, ended;
        // The room's loops: each on a thread of its own from an entry's
        // connection until it is left (they wait with Wait).
        std::vector<std::pair<std::string, std::function<void()>>> loops;
    };
    // As long as the meeting's own reconnection goes on.
    static constexpr int kRecoverySeconds = 60;

    explicit RoomSession(Events events);
    ~RoomSession();
    RoomSession(const RoomSession&) = delete;
    RoomSession& operator=(const RoomSession&) = delete;

    // Callers enter and leave from threads of their own: one entry or exit
    // at a time (held around Begin and Leave), so that an entry's thread is
    // never replaced while it runs. Called on one of the room's loops (a
    // callback of the captured sound), it gives up, not owning the lock,
    // once another caller is ending those loops: that caller waits for this
    // loop, which must not wait for it.
    std::unique_lock<std::timed_mutex> Call();
    // A new entry with `enter` (the message sent once connected), numbered,
    // connecting on a thread of its own; its number.
    uint64_t Begin(const Json::Value& enter);
    // Begin with the entry's message for user `userId` (named `userName`)
    // in room `room`, logged.
    uint64_t Enter(const std::string& room, const std::string& userId, const std::string& userName);
    // Voids the current entry: its loops ended, the exit sent if the cloud
    // takes it soon, the socket closed. True when it was in the room or
    // connected.
    bool Leave();
    // Leave, then the road stopped (its links' threads joined: no frame of
    // it arrives after this returns); true as Leave.
    bool End();
    // Leave, and every entry and recovery thread joined.
    void Shutdown();

    bool Current(uint64_t entry) const;
    bool InRoom() const;
    // In the room with the socket open.
    bool Connected() const;
    std::string SelfId() const;
    // A message for the room (dropped without a connection); the outbox's
    // writer sends it, nothing here waits on the socket. False without one.
    bool Post(const Json::Value& message);
    // A text message for `receiver` posted while in the
    // room; false out of it, where nothing is sent.
    bool SendMessage(const std::string& text, const std::string& receiver, bool flag);
    // `f(members, inRoom)` under the room's lock; it must not call back here.
    template <class F>
    auto WithMembers(F&& f)
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return f(m_members, m_inRoom);
    }

    // The media road the current entry's answer started (kept through a
    // lost connection, until the next answer's road or the leave's end).
    std::shared_ptr<road::JanusRoad> Road() const;
    // `road` in place of `old` for entry `entry`; false once it was left.
    bool SetRoad(uint64_t entry, std::shared_ptr<road::JanusRoad> road, std::shared_ptr<road::JanusRoad>& old);
    // After a Leave: the road, for the caller to stop.
    std::shared_ptr<road::JanusRoad> TakeRoad();

    // For the loops: waits until `until`; false once the loops are to end.
    bool Wait(Clock::time_point until);
    // True on one of this room's loops.
    bool OnLoop() const;

private:
    using Finished = std::shared_ptr<std::atomic<bool>>;
    // The socket opened and the room entered; true once connected. With
    // `recovery` only its success is reported.
    bool Connect(const Json::Value& enter, Clock::time_point begin, uint64_t entry, bool recovery);
    void Recover(const Json::Value& enter, uint64_t entry);
    void StartRecovery(const Json::Value& enter, uint64_t entry);
    void PostLocked(const Json::Value& message);
    void StartLoopsLocked();
    bool LoopEndingLocked() const;
    static void JoinFinished(std::vector<std::pair<std::thread, Finished>>& threads);

    const Events m_events;
    std::timed_mutex m_callMu;
    mutable std::mutex m_mu;
    std::unique_ptr<localcloud::WsConnection> m_room;
    std::unique_ptr<RoomOutbox> m_outbox; // beside m_room
    uint64_t m_entry = 0;
    bool m_inRoom = false;
    std::string m_selfId;
    Members m_members;
    std::shared_ptr<road::JanusRoad> m_road;
    // Woken when an entry is left: the recoveries and the loops.
    std::condition_variable m_leftCv;
    bool m_loopsRun = false;
    uint64_t m_loopsRound = 0; // each start of the loops a new one
    std::vector<std::thread> m_loops;
    // Loops that left the room themselves (from a callback): they end on
    // their own and are joined by the next leave on another thread.
    std::vector<std::thread> m_selfLeft;
    // Under m_callMu: the running entry's thread and when it finished;
    // entries left while still connecting, until they end.
    std::thread m_entryThread;
    Finished m_entryDone;
    std::vector<std::pair<std::thread, Finished>> m_entering;
    std::mutex m_recoverMu;
    std::vector<std::pair<std::thread, Finished>> m_recoveries; // under m_recoverMu
};

} // namespace kortc
