#pragma once

// The bus's sockets: our listening socket, connections to and from other
// processes of this user, the I/O thread that reads them all, the sends
// that wait for a peer's reply, and the count of one-way posts a peer has
// not yet taken from its queue.

#include "busframe.h"
#include "busqueue.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::detail {

class BusConnection final {
public:
    BusConnection(int fd, pid_t peer) : m_fd(fd), m_peer(peer) {}
    // Closed only when the last reference goes, so the I/O thread never
    // polls a number that was closed and reused meanwhile.
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    int fd() const { return m_fd; }
    pid_t peer() const { return m_peer; }
    // Writes a whole frame; false when the peer is gone or stopped reading.
    bool Write(const std::string& frame);

    // Posts to hwnd over this connection that the peer has not reported
    // taken: false (nothing counted) when limit are outstanding.
    bool TakeCredit(uint64_t hwnd, size_t limit);
    void ReturnCredit(uint64_t hwnd, size_t count);

private:
    friend class BusConnections;
    const int m_fd;
    const pid_t m_peer;
    std::mutex m_writeLock;
    // Whoever reads the socket holds m_readLock: the I/O thread, or a thread
    // waiting for its send's answer, which reads it itself (one wake-up
    // fewer). While it does (m_claimed), the socket is out of the I/O
    // thread's epoll set, so the answer wakes the sender alone.
    std::mutex m_readLock;
    std::atomic<bool> m_claimed{false};
    // Under BusConnections' lock: out of the I/O thread's set since a
    // sender read its answer, until the I/O thread takes it back after
    // kParkMs or the next sender claims it; and the sends waiting on it.
    bool m_parked = false;
    std::chrono::steady_clock::time_point m_parkedAt;
    size_t m_waiting = 0;
    uint64_t m_key = 0; // the I/O thread's name for it (set once, under BusConnections' lock)
    std::string m_inbox; // under m_readLock
    std::atomic<bool> m_dead{false}; // set under BusConnections' lock; read anywhere
    std::mutex m_creditLock;
    std::map<uint64_t, size_t> m_outstanding; // our posts to the peer's windows
    std::map<uint64_t, uint32_t> m_taken;     // the peer's posts we took, not yet reported
    uint32_t m_takenUnreported = 0;
};

// Frames of other processes arrive here, on the I/O thread.
class BusInbound {
public:
    virtual ~BusInbound() = default;
    // A post or send frame (type kFramePost, kFrameSend or
    // kFrameSendUnlessHung) from the peer of the connection.
    virtual void OnMessage(const std::shared_ptr<BusConnection>& from, uint8_t type, BusMessage m) = 0;
};

class BusConnections final {
public:
    BusConnections(BusQueue& queue, BusInbound& inbound);
    BusConnections(const BusConnections&) = delete;
    BusConnections& operator=(const BusConnections&) = delete;

    // Binds our socket in folder (again when the folder moved); its path,
    // or empty with the last error set.
    std::string Listen(const std::string& folder);
    // A connection to the process pid listening at path, after checking who
    // answers; null when it cannot be reached.
    std::shared_ptr<BusConnection> ConnectTo(pid_t pid, const std::string& path);

    // Sends m as a frame of the given type and waits up to timeoutMs for
    // the reply (see BusQueue::WaitReply for block). False on time-out;
    // otherwise status and result hold the reply (kReplyNoWindow when the
    // connection broke).
    bool Request(const std::shared_ptr<BusConnection>& c, uint8_t type, BusMessage m, DWORD timeoutMs, bool block,
                 const BusQueue::Dispatcher& dispatch, uint32_t& status, int64_t& result);
    // Answers a peer's message; a peer that cannot take it is dropped.
    void Reply(const std::shared_ptr<BusConnection>& c, const BusReply& reply);
    // Writes a one-way post; false when the peer is gone (the connection is
    // cut then).
    bool Post(const std::shared_ptr<BusConnection>& c, const BusMessage& m);
    // A post the peer of c sent us left our queue (run or dropped); the
    // peer hears of it every kTakenBatch posts, and of all before the
    // answer to a send (FlushTaken). So a poster's count runs at most a
    // batch ahead of our queue, and a post costs it no wake-up.
    void NoteTaken(const std::shared_ptr<BusConnection>& c, uint64_t hwnd);
    void FlushTaken();
    static constexpr uint32_t kTakenBatch = 256;
    // The pumping thread, with nothing queued, reads the connections itself
    // until queued() holds or timeoutMs pass; the I/O thread leaves them
    // meanwhile. False (at once) when another thread does so already.
    bool ReadWhileIdle(DWORD timeoutMs, const std::function<bool()>& queued);
    // The connections back in the I/O thread's set unless the pumping thread
    // reads them now.
    void EnsureWatched();
    // Cuts a connection: its waits fail at once.
    void Drop(const std::shared_ptr<BusConnection>& c);
    bool Alive(const std::shared_ptr<BusConnection>& c) const;

    // Every socket path we bound (removed at exit).
    std::vector<std::string> SocketPaths() const;

private:
    void ensureIo();
    void ioLoop();
    void watchConnectionSetLocked();
    // Reads the connections that have something, waiting up to waitMs.
    void readReady(int waitMs);
    // Puts c in the I/O thread's set (m_lock held); false when it is dead.
    bool watchLocked(const std::shared_ptr<BusConnection>& c);
    // The sending thread takes the socket from the I/O thread and gives it back.
    void claimLocked(BusConnection& c);
    void release(const std::shared_ptr<BusConnection>& c, std::unique_lock<std::mutex>& reading);
    // The parked connections whose time is up back in the set (m_lock held);
    // the milliseconds until the next is due, or -1 for none.
    int unparkDueLocked();
    void acceptOne(int listening);
    // Reads what the socket has (m_readLock held), with wait blocking until
    // something comes; false when the connection ended or broke the
    // protocol (it is dropped then).
    bool readFrom(const std::shared_ptr<BusConnection>& c, bool wait = false);
    // The sending thread reads the socket until p is answered; false on
    // time-out.
    bool readUntilAnswered(const std::shared_ptr<BusConnection>& c, const std::shared_ptr<BusPending>& p,
                           DWORD timeoutMs);
    bool handleFrame(const std::shared_ptr<BusConnection>& c, const char* p, size_t n);
    void reportTaken(const std::shared_ptr<BusConnection>& c);

    BusQueue& m_queue;
    BusInbound& m_inbound;
    mutable std::mutex m_lock;
    std::map<uint64_t, std::shared_ptr<BusPending>> m_pending;
    std::map<pid_t, std::shared_ptr<BusConnection>> m_outgoing;
    std::map<uint64_t, std::shared_ptr<BusConnection>> m_connections; // by m_key
    std::vector<std::shared_ptr<BusConnection>> m_unreported; // under m_lock: connections with taken posts to report
    std::vector<std::shared_ptr<BusConnection>> m_parked;     // under m_lock
    std::vector<int> m_listeners; // earlier ones stay open: the I/O thread may poll them
    std::string m_listenFolder;
    std::string m_socketPath;
    std::vector<std::string> m_socketPaths;
    uint64_t m_nextId = 1;
    uint64_t m_nextKey = 1;
    bool m_ioStarted = false;
    bool m_pumpReading = false; // under m_lock, as the three below
    bool m_connSetWatched = false;
    bool m_ioWaitsForever = true;
    std::chrono::steady_clock::time_point m_pumpLeft;
    int m_epoll = -1;     // the I/O thread's: listening sockets and m_connEpoll
    int m_connEpoll = -1; // the connections not claimed by a sender
    int m_wakeFd = -1;
};

} // namespace platform::detail
