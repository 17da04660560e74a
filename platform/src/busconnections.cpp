#include "busconnections.h"

#include "platform/errors.h"
#include "platform/sync.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::detail {

namespace {

constexpr int kSendTimeoutSeconds = 10; // a peer that stops reading is dropped
// Epoll keys: a listening socket's carries this bit and its descriptor; a
// connection's is its number, never reused, so a late event finds nothing;
// the connections' own set is 0 in the I/O thread's set.
constexpr uint64_t kListenerKey = uint64_t(1) << 63;
constexpr uint64_t kConnectionSetKey = 0;
constexpr uint64_t kWakeKey = 1ull << 62;
// After the pumping thread stopped reading the connections, they stay its
// this long before the I/O thread takes them back: it is usually back in
// its wait by then, and the hand-over each time cost a system call or a
// wake-up of the I/O thread per message.
constexpr int kPumpAwayMs = 10;
// After a sender read its answer itself, its connection stays out of the
// I/O thread's set this long, so a thread sending again and again does not
// pay two epoll_ctl calls a send. Nothing needs it read sooner: replies to
// other waiting senders put it back at once, and a broken peer fails the
// next write.
constexpr int kParkMs = 10;

// Only processes of our own user may talk to our windows; a connection we
// make must be answered by the process we meant (pid 0: any of ours).
bool peerIsOurs(int fd, pid_t expected, pid_t& peer)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid() ||
        (expected != 0 && cred.pid != expected))
        return false;
    peer = cred.pid;
    timeval tv{kSendTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return true;
}

bool socketAddress(const std::string& path, sockaddr_un& addr)
{
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

BusConnection::~BusConnection()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool BusConnection::Write(const std::string& frame)
{
    std::lock_guard<std::mutex> lk(m_writeLock);
    size_t done = 0;
    while (done < frame.size()) {
        const ssize_t n = ::send(m_fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool BusConnection::TakeCredit(uint64_t hwnd, size_t limit)
{
    std::lock_guard<std::mutex> lk(m_creditLock);
    size_t& n = m_outstanding[hwnd];
    if (n >= limit)
        return false;
    ++n;
    return true;
}

void BusConnection::ReturnCredit(uint64_t hwnd, size_t count)
{
    std::lock_guard<std::mutex> lk(m_creditLock);
    auto it = m_outstanding.find(hwnd);
    if (it == m_outstanding.end())
        return;
    it->second = it->second > count ? it->second - count : 0;
    if (it->second == 0)
        m_outstanding.erase(it);
}

BusConnections::BusConnections(BusQueue& queue, BusInbound& inbound)
    : m_queue(queue), m_inbound(inbound), m_epoll(epoll_create1(EPOLL_CLOEXEC)),
      m_connEpoll(epoll_create1(EPOLL_CLOEXEC)), m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeKey;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wakeFd, &ev);
    std::lock_guard<std::mutex> lk(m_lock);
    watchConnectionSetLocked();
}

void BusConnections::watchConnectionSetLocked()
{
    if (m_connSetWatched)
        return;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kConnectionSetKey;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_connEpoll, &ev);
    m_connSetWatched = true;
}

void BusConnections::EnsureWatched()
{
    std::lock_guard<std::mutex> lk(m_lock);
    if (!m_pumpReading)
        watchConnectionSetLocked();
}

bool BusConnections::watchLocked(const std::shared_ptr<BusConnection>& c)
{
    if (c->m_dead)
        return false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = c->m_key;
    epoll_ctl(m_connEpoll, EPOLL_CTL_ADD, c->fd(), &ev);
    return true;
}

void BusConnections::claimLocked(BusConnection& c)
{
    c.m_claimed = true;
    // Out of the set before the request is written: the answer wakes only us.
    if (c.m_parked)
        c.m_parked = false; // out already
    else
        epoll_ctl(m_connEpoll, EPOLL_CTL_DEL, c.fd(), nullptr);
}

void BusConnections::release(const std::shared_ptr<BusConnection>& c, std::unique_lock<std::mutex>& reading)
{
    // Under m_lock, as a claim is: the next claimer's removal comes after
    // our return to the set.
    std::lock_guard<std::mutex> lk(m_lock);
    c->m_claimed = false;
    reading.unlock();
    if (c->m_waiting > 1 || c->m_dead) {
        // Level-triggered: what came meanwhile and is still unread wakes the
        // I/O thread at once; a dropped connection stays out.
        watchLocked(c);
        return;
    }
    c->m_parked = true;
    c->m_parkedAt = std::chrono::steady_clock::now();
    if (std::find(m_parked.begin(), m_parked.end(), c) == m_parked.end())
        m_parked.push_back(c);
    if (m_ioWaitsForever) {
        m_ioWaitsForever = false; // it looks again when the time is up
        const uint64_t one = 1;
        if (::write(m_wakeFd, &one, sizeof one) < 0) {
            // Saturated: it is readable anyway.
        }
    }
}

int BusConnections::unparkDueLocked()
{
    const auto now = std::chrono::steady_clock::now();
    long long next = -1;
    for (auto it = m_parked.begin(); it != m_parked.end();) {
        BusConnection& c = **it;
        if (!c.m_parked) {
            if (c.m_claimed && !c.m_dead) {
                // A sender has it again and parks it when done: we keep
                // looking at times, so its release need not wake us.
                next = next < 0 ? kParkMs : std::min<long long>(next, kParkMs);
                ++it;
            } else {
                it = m_parked.erase(it); // put back by a waiting sender, or dropped
            }
            continue;
        }
        const long long left =
            kParkMs - std::chrono::duration_cast<std::chrono::milliseconds>(now - c.m_parkedAt).count();
        if (left <= 0) {
            c.m_parked = false;
            watchLocked(*it);
            it = m_parked.erase(it);
            continue;
        }
        next = next < 0 ? left : std::min(next, left);
        ++it;
    }
    return static_cast<int>(next);
}

void BusConnections::ensureIo()
{
    std::lock_guard<std::mutex> lk(m_lock);
    if (m_ioStarted)
        return;
    m_ioStarted = true;
    std::thread([this] { ioLoop(); }).detach(); // runs until exit, as the bus lives
}

std::string BusConnections::Listen(const std::string& folder)
{
    ensureIo();
    std::lock_guard<std::mutex> lk(m_lock);
    struct stat st{};
    if (!m_listeners.empty() && folder == m_listenFolder && stat(m_socketPath.c_str(), &st) == 0)
        return m_socketPath;
    const std::string path = folder + "/p-" + std::to_string(getpid()) + ".sock";
    sockaddr_un addr;
    if (!socketAddress(path, addr)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return {};
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        platform::SetLastErrorFromErrno(errno);
        return {};
    }
    unlink(path.c_str()); // a socket left by an earlier process with our pid
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0) {
        platform::SetLastErrorFromErrno(errno);
        close(fd);
        return {};
    }
    chmod(path.c_str(), 0600);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenerKey | static_cast<uint32_t>(fd);
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
    m_listeners.push_back(fd);
    m_listenFolder = folder;
    m_socketPath = path;
    m_socketPaths.push_back(path);
    return path;
}

std::vector<std::string> BusConnections::SocketPaths() const
{
    std::unique_lock<std::mutex> lk(m_lock, std::try_to_lock);
    // At exit another thread may be mid-change: better stale files than a hang.
    return lk.owns_lock() ? m_socketPaths : std::vector<std::string>();
}

void BusConnections::readReady(int waitMs)
{
    epoll_event events[32];
    const int n = epoll_wait(m_connEpoll, events, 32, waitMs);
    for (int i = 0; i < n; ++i) {
        std::shared_ptr<BusConnection> c;
        {
            std::lock_guard<std::mutex> lk(m_lock);
            auto it = m_connections.find(events[i].data.u64);
            if (it != m_connections.end())
                c = it->second;
        }
        if (!c)
            continue; // dropped meanwhile
        // A sender that claimed it after this event reads it itself.
        std::unique_lock<std::mutex> reading(c->m_readLock, std::try_to_lock);
        if (reading.owns_lock() && !c->m_claimed)
            readFrom(c);
    }
}

void BusConnections::ioLoop()
{
    epoll_event events[16];
    int waitMs = -1;
    for (;;) {
        const int n = epoll_wait(m_epoll, events, 16, waitMs);
        bool woken = false;
        for (int i = 0; i < n; ++i) {
            const uint64_t key = events[i].data.u64;
            if (key & kListenerKey) {
                acceptOne(static_cast<int>(key & 0xFFFFFFFFu));
            } else if (key == kWakeKey) {
                woken = true;
                uint64_t counter;
                if (::read(m_wakeFd, &counter, sizeof counter) < 0) {
                }
            } else {
                readReady(0);
            }
        }
        // The connections the pumping thread left kPumpAwayMs ago are ours
        // again. Woken by its leaving, we look again after that time; seeing
        // it reading, we wait until it leaves (it wakes us then).
        std::lock_guard<std::mutex> lk(m_lock);
        const auto away = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                m_pumpLeft);
        if (!m_connSetWatched && !m_pumpReading && away.count() >= kPumpAwayMs)
            watchConnectionSetLocked();
        if (m_connSetWatched)
            waitMs = -1;
        else if (woken)
            waitMs = kPumpAwayMs;
        else if (m_pumpReading)
            waitMs = -1;
        else
            waitMs = static_cast<int>(std::max<long long>(1, kPumpAwayMs - away.count()));
        const int parkMs = unparkDueLocked();
        if (parkMs >= 0)
            waitMs = waitMs < 0 ? parkMs : std::min(waitMs, parkMs);
        m_ioWaitsForever = waitMs < 0;
    }
}

bool BusConnections::ReadWhileIdle(DWORD timeoutMs, const std::function<bool()>& queued)
{
    if (queued())
        return true;
    {
        std::lock_guard<std::mutex> lk(m_lock);
        if (m_pumpReading || m_connEpoll < 0)
            return false;
        m_pumpReading = true;
        // The I/O thread leaves the connections to us meanwhile: a message
        // for this thread then costs no hand-over between threads.
        if (m_connSetWatched) {
            epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_connEpoll, nullptr);
            m_connSetWatched = false;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!queued()) {
        int waitMs = -1;
        if (timeoutMs != INFINITE) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            waitMs = static_cast<int>(std::min<long long>(left.count() + 1, 1000000));
        }
        pollfd fds[2] = {{m_queue.NotifyFd(), POLLIN, 0}, {m_connEpoll, POLLIN, 0}};
        const int ready = poll(fds, 2, waitMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            BusQueue::Collecting collecting; // we pump what this queues next
            readReady(0);
        }
        if (ready > 0 && (fds[0].revents & POLLIN) && !queued())
            m_queue.ClearNotifyIfEmpty(); // signalled for what another thread took meanwhile
    }
    std::lock_guard<std::mutex> lk(m_lock);
    m_pumpReading = false;
    m_pumpLeft = std::chrono::steady_clock::now();
    if (m_ioWaitsForever) {
        m_ioWaitsForever = false;
        const uint64_t one = 1;
        if (::write(m_wakeFd, &one, sizeof one) < 0) {
            // Saturated: it is readable anyway.
        }
    }
    return true;
}

void BusConnections::acceptOne(int listening)
{
    const int fd = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    pid_t peer = 0;
    if (!peerIsOurs(fd, 0, peer)) {
        close(fd);
        return;
    }
    auto c = std::make_shared<BusConnection>(fd, peer);
    std::lock_guard<std::mutex> lk(m_lock);
    c->m_key = m_nextKey++;
    m_connections[c->m_key] = c;
    watchLocked(c);
}

bool BusConnections::Alive(const std::shared_ptr<BusConnection>& c) const { return c && !c->m_dead; }

void BusConnections::Drop(const std::shared_ptr<BusConnection>& c)
{
    std::vector<std::shared_ptr<BusPending>> broken;
    {
        std::lock_guard<std::mutex> lk(m_lock);
        if (c->m_dead)
            return;
        c->m_dead = true;
        m_connections.erase(c->m_key);
        epoll_ctl(m_connEpoll, EPOLL_CTL_DEL, c->fd(), nullptr);
        for (auto it = m_outgoing.begin(); it != m_outgoing.end();)
            it = it->second == c ? m_outgoing.erase(it) : std::next(it);
        for (const auto& [id, p] : m_pending)
            if (p->via == c)
                broken.push_back(p);
    }
    shutdown(c->fd(), SHUT_RDWR);
    // Waits on this peer will never be answered.
    for (const auto& p : broken)
        m_queue.Complete(p, kReplyNoWindow, 0);
}

bool BusConnections::readFrom(const std::shared_ptr<BusConnection>& c, bool wait)
{
    char buf[65536];
    // Without wait never blocks: another reader may have taken what woke us.
    const ssize_t n = ::recv(c->fd(), buf, sizeof buf, wait ? 0 : MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (n <= 0) {
        Drop(c);
        return false;
    }
    c->m_inbox.append(buf, static_cast<size_t>(n));
    for (;;) {
        const long long size = NextFrameSize(c->m_inbox);
        if (size == 0)
            return true;
        if (size < 0 || !handleFrame(c, c->m_inbox.data() + 4, static_cast<size_t>(size - 4))) {
            Drop(c); // only a peer that breaks the protocol is cut off
            return false;
        }
        c->m_inbox.erase(0, static_cast<size_t>(size));
    }
}

bool BusConnections::readUntilAnswered(const std::shared_ptr<BusConnection>& c, const std::shared_ptr<BusPending>& p,
                                       DWORD timeoutMs)
{
    if (timeoutMs == INFINITE) {
        // We alone read the socket: one blocking read per answer, no poll.
        while (!m_queue.Done(p))
            if (!readFrom(c, true))
                return true; // dropped: the wait was completed as failed
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_queue.Done(p)) {
        int waitMs = -1;
        if (timeoutMs != INFINITE) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return m_queue.Done(p);
            waitMs = static_cast<int>(std::min<long long>(left.count() + 1, 1000000));
        }
        pollfd fd{c->fd(), POLLIN, 0};
        const int ready = poll(&fd, 1, waitMs);
        if (ready < 0 && errno != EINTR)
            return m_queue.Done(p);
        if (ready > 0 && !readFrom(c))
            return true; // dropped: the wait was completed as failed
    }
    return true;
}

bool BusConnections::handleFrame(const std::shared_ptr<BusConnection>& c, const char* p, size_t n)
{
    uint8_t type = 0;
    BusMessage m;
    BusReply r;
    BusTaken t;
    if (!DecodeBusFrame(p, n, type, m, r, t))
        return false;
    if (type == kFrameTaken) {
        c->ReturnCredit(t.hwnd, t.count);
        return true;
    }
    if (type != kFrameReply) {
        m_inbound.OnMessage(c, type, std::move(m));
        return true;
    }
    std::shared_ptr<BusPending> waiting;
    {
        std::lock_guard<std::mutex> lk(m_lock);
        auto it = m_pending.find(r.id);
        if (it != m_pending.end() && it->second->via == c)
            waiting = it->second;
    }
    if (waiting)
        m_queue.Complete(waiting, r.status, r.result);
    return true; // a late reply finds nothing and is dropped
}

std::shared_ptr<BusConnection> BusConnections::ConnectTo(pid_t pid, const std::string& path)
{
    ensureIo();
    {
        std::lock_guard<std::mutex> lk(m_lock);
        auto it = m_outgoing.find(pid);
        if (it != m_outgoing.end() && !it->second->m_dead)
            return it->second;
    }
    sockaddr_un addr;
    if (!socketAddress(path, addr))
        return nullptr;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    pid_t peer = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !peerIsOurs(fd, pid, peer)) {
        close(fd);
        return nullptr;
    }
    auto c = std::make_shared<BusConnection>(fd, pid);
    {
        std::lock_guard<std::mutex> lk(m_lock);
        auto it = m_outgoing.find(pid);
        if (it != m_outgoing.end() && !it->second->m_dead)
            return it->second; // another thread connected meanwhile; ours closes with c
        m_outgoing[pid] = c;
        c->m_key = m_nextKey++;
        m_connections[c->m_key] = c;
        watchLocked(c);
    }
    return c;
}

bool BusConnections::Request(const std::shared_ptr<BusConnection>& c, uint8_t type, BusMessage m, DWORD timeoutMs,
                             bool block, const BusQueue::Dispatcher& dispatch, uint32_t& status, int64_t& result)
{
    auto p = std::make_shared<BusPending>();
    p->via = c;
    // A thread that need not handle messages sent to it meanwhile reads the
    // answer itself when nobody else is reading the socket; otherwise the
    // I/O thread hands it over.
    const bool mustPump = !block && m_queue.PumpThread() == GetCurrentThreadId();
    std::unique_lock<std::mutex> reading(c->m_readLock, std::defer_lock);
    const bool own = !mustPump && reading.try_lock();
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m.id = m_nextId++;
        m_pending[m.id] = p;
        ++c->m_waiting;
        if (own) {
            claimLocked(*c);
        } else if (c->m_parked) {
            c->m_parked = false; // the I/O thread must read our answer
            watchLocked(c);
        }
    }
    const bool written = c->Write(EncodeBusMessage(type, m));
    if (!written)
        Drop(c);
    bool answered = false;
    if (own) {
        if (written)
            answered = readUntilAnswered(c, p, timeoutMs);
        release(c, reading);
    } else if (written) {
        EnsureWatched(); // the I/O thread hands the answer over
        answered = m_queue.WaitReply(p, timeoutMs, block, dispatch);
    }
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_pending.erase(m.id); // a late reply finds nothing and is dropped
        --c->m_waiting;
    }
    if (!answered && written)
        return false;
    status = written ? p->status : kReplyNoWindow;
    result = p->result;
    return true;
}

void BusConnections::Reply(const std::shared_ptr<BusConnection>& c, const BusReply& reply)
{
    if (!c->Write(EncodeBusReply(reply)))
        Drop(c);
}

bool BusConnections::Post(const std::shared_ptr<BusConnection>& c, const BusMessage& m)
{
    if (c->Write(EncodeBusMessage(kFramePost, m)))
        return true;
    Drop(c);
    return false;
}

void BusConnections::NoteTaken(const std::shared_ptr<BusConnection>& c, uint64_t hwnd)
{
    bool first = false, full = false;
    {
        std::lock_guard<std::mutex> lk(c->m_creditLock);
        ++c->m_taken[hwnd];
        first = c->m_takenUnreported++ == 0;
        full = c->m_takenUnreported >= kTakenBatch;
    }
    if (full) {
        reportTaken(c);
        return;
    }
    if (first) {
        std::lock_guard<std::mutex> lk(m_lock);
        m_unreported.push_back(c);
    }
}

void BusConnections::reportTaken(const std::shared_ptr<BusConnection>& c)
{
    std::map<uint64_t, uint32_t> taken;
    {
        std::lock_guard<std::mutex> lk(c->m_creditLock);
        taken.swap(c->m_taken);
        c->m_takenUnreported = 0;
    }
    std::string frames;
    for (const auto& [hwnd, count] : taken)
        frames += EncodeBusTaken(BusTaken{hwnd, count});
    if (!frames.empty() && !c->Write(frames))
        Drop(c);
}

void BusConnections::FlushTaken()
{
    std::vector<std::shared_ptr<BusConnection>> pending;
    {
        std::lock_guard<std::mutex> lk(m_lock);
        if (m_unreported.empty())
            return;
        pending.swap(m_unreported);
    }
    for (const auto& c : pending)
        reportTaken(c);
}

} // namespace platform::detail
