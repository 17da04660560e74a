#pragma once

#include <sys/types.h>

// The process's message queue: what waits for the pumping thread, with the
// bounds a flooding peer cannot pass, and the waits of senders for replies.

#include "busframe.h"

#include "platform/msgbus.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace platform::detail {

class BusConnection;

// The answer a sender waits for. Its fields change only under the queue's
// lock (BusQueue::Complete), where the waits look at them.
struct BusPending {
    bool done = false;
    uint32_t status = kReplyOk;
    int64_t result = 0;
    std::shared_ptr<BusConnection> via; // a remote send: the connection the reply comes on
};

struct BusItem {
    uint8_t type = kFramePost;
    BusMessage m;
    std::shared_ptr<BusPending> localReply;      // a send from this process
    std::shared_ptr<BusConnection> remoteReply;  // a send from another process
    std::shared_ptr<BusConnection> postedVia;    // a post from another process: told when it is taken
    bool fromTimer = false;
    TIMERPROC timerProc = nullptr;
    pid_t sender = 0; // the posting or sending process; 0: this one
};

class BusQueue final {
public:
    // As Windows: a window's queue holds at most this many posted messages.
    static constexpr size_t kMaxPostedPerWindow = 10000;
    // Sent messages waiting at once, from all senders together.
    static constexpr size_t kMaxSent = 10000;
    // Bytes of WM_COPYDATA waiting at once.
    static constexpr size_t kMaxCopyBytes = 256u * 1024 * 1024;
    // The pumping thread counts as hung when messages have waited this long
    // without it taking any (the Windows rule for SMTO_ABORTIFHUNG).
    static constexpr uint64_t kHungMs = 5000;

    BusQueue();
    BusQueue(const BusQueue&) = delete;
    BusQueue& operator=(const BusQueue&) = delete;

    // Queues a message; kReplyOk, or kReplyQuota when a bound is reached
    // (nothing queued then). Timer messages are not counted: at most one per
    // timer waits.
    // answer, when given, is called with the outcome while the queue is still
    // locked, so a peer is answered before its message can run (and its
    // handler end the process).
    uint32_t Enqueue(BusItem item, const std::function<void(uint32_t status)>& answer = nullptr);
    // Takes the messages of a destroyed window out of the queue.
    std::deque<BusItem> RemoveWindow(uint64_t hwnd);

    using Dispatcher = std::function<void(BusItem&)>;
    // Dispatches what is queued now on the calling thread (see PumpMessages).
    int Pump(DWORD timeoutMs, const Dispatcher& dispatch);
    // Waits for p; the pumping thread meanwhile handles messages sent to it
    // unless block is set. False on time-out.
    bool WaitReply(const std::shared_ptr<BusPending>& p, DWORD timeoutMs, bool block, const Dispatcher& dispatch);
    void Complete(const std::shared_ptr<BusPending>& p, uint32_t status, int64_t result);
    bool Done(const std::shared_ptr<BusPending>& p) const
    {
        std::lock_guard<std::mutex> lk(m_lock);
        return p->done;
    }

    bool Empty() const
    {
        std::lock_guard<std::mutex> lk(m_lock);
        return m_items.empty();
    }
    // Messages wait and the pumping thread has taken none for kHungMs.
    bool Hung() const;
    void SetPumpThread(DWORD thread) { m_pumpThread = thread; }
    DWORD PumpThread() const { return m_pumpThread.load(); }
    int NotifyFd() const { return m_notifyFd; }
    // Empties the descriptor when nothing waits (another thread took it).
    void ClearNotifyIfEmpty();
    // While one lives, messages the calling thread queues are not announced
    // on the descriptor: the pumping thread that reads the connections
    // itself pumps them right after.
    class Collecting {
    public:
        Collecting();
        ~Collecting();
        Collecting(const Collecting&) = delete;
        Collecting& operator=(const Collecting&) = delete;

    private:
        bool m_saved;
    };

private:
    void signalLocked();
    // The descriptor is readable exactly while m_announced (under m_lock).
    void announceLocked();
    void clearLocked();
    void countLocked(const BusItem& item, int sign);

    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<BusItem> m_items;
    std::map<uint64_t, size_t> m_postedPerWindow;
    size_t m_sent = 0;
    size_t m_copyBytes = 0;
    uint64_t m_lastTakeMs = 0; // when the pumping thread last took a message, or the queue filled
    std::atomic<DWORD> m_pumpThread{0};
    int m_notifyFd = -1;
    bool m_announced = false;
};

} // namespace platform::detail
