// The window-message bus. One Bus per process: a table of our windows, one
// message queue dispatched by the pumping thread, an I/O thread that reads
// every socket (incoming messages, replies to our sends), a listening
// Unix-domain socket once we own a window, and a timer thread for SetTimer.
// The frames on the sockets are described in busframe.h.

#include "platform/msgbus.h"

#include "platform/errors.h"
#include "platform/named.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/time.h"

#include "busframe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace platform::detail;

constexpr uint8_t kPost = kFramePost;
constexpr uint8_t kSend = kFrameSend;
constexpr uint32_t kStatusOk = kReplyOk;
constexpr uint32_t kStatusNoWindow = kReplyNoWindow;
constexpr int kSendTimeoutSeconds = 10; // a peer that stops reading is dropped

using Message = BusMessage;

uint64_t hwndValue(HWND h) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h)); }
HWND toHwnd(uint64_t v) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(v)); }
pid_t ownerOf(HWND h) { return static_cast<pid_t>(hwndValue(h) >> 32); }

// Start time of a process (clock ticks since boot), to tell a live process
// from a later one that reuses its pid. 0 when it does not exist.
uint64_t processStart(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    std::getline(in, all);
    const size_t close = all.rfind(')');
    if (close == std::string::npos || close + 2 >= all.size())
        return 0;
    // After "pid (name) " come the fields from state (3) on; starttime is 22.
    std::vector<std::string> fields;
    size_t pos = close + 2;
    while (pos < all.size() && fields.size() < 20) {
        const size_t space = all.find(' ', pos);
        fields.push_back(all.substr(pos, space == std::string::npos ? std::string::npos : space - pos));
        if (space == std::string::npos)
            break;
        pos = space + 1;
    }
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X")
        return 0;
    return std::strtoull(fields[19].c_str(), nullptr, 10);
}

// ---- connections ----

struct Connection {
    // Closed only when the last reference goes, so the I/O thread never
    // polls a number that was closed and reused meanwhile.
    ~Connection()
    {
        if (fd >= 0)
            close(fd);
    }
    int fd = -1;
    pid_t peer = 0;
    std::mutex writeLock;
    std::string inbox;
    bool dead = false;

    bool write(const std::string& frame)
    {
        std::lock_guard<std::mutex> lk(writeLock);
        size_t done = 0;
        while (done < frame.size()) {
            const ssize_t n = ::send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
};

struct Pending {
    bool done = false;
    uint32_t status = kStatusOk;
    int64_t result = 0;
    std::shared_ptr<Connection> via; // the connection the reply must come on
};

struct Item {
    uint8_t type = kPost;
    Message m;
    std::shared_ptr<Pending> localReply;      // a send from this process
    std::shared_ptr<Connection> remoteReply;  // a send from another process
    bool fromTimer = false;
    TIMERPROC timerProc = nullptr;
};

struct Window {
    std::wstring className;
    std::wstring title;
    std::shared_ptr<platform::MessageHandler> handler;
    std::string registryFile;
};

struct Timer {
    uint64_t hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    std::chrono::steady_clock::time_point due;
    bool queued = false;
};

class Bus {
public:
    static Bus& instance()
    {
        static Bus* bus = new Bus; // never destroyed: its threads run until exit
        return *bus;
    }

    std::mutex m;
    std::condition_variable cv;
    std::map<uint64_t, Window> windows;
    std::deque<Item> queue;
    std::map<uint64_t, std::shared_ptr<Pending>> pending;
    std::map<pid_t, std::shared_ptr<Connection>> outgoing;
    std::vector<std::shared_ptr<Connection>> connections;
    std::map<std::pair<uint64_t, UINT_PTR>, Timer> timers;
    std::atomic<DWORD> pumpThread{0};
    uint32_t nextSerial = 1;
    uint64_t nextId = 1;
    UINT_PTR nextTimerId = 0x7F000000;
    int notifyFd = -1;
    int wakeRead = -1, wakeWrite = -1;
    int listenFd = -1;
    std::vector<int> listeners; // earlier ones stay open: the I/O thread may poll them
    std::string listenFolder;
    std::string socketPath;
    std::vector<std::string> socketPaths; // every one we bound
    bool ioStarted = false;
    bool timerStarted = false;
    std::condition_variable timerCv;

    Bus()
    {
        // A clean exit leaves no entries or sockets for others to skip.
        std::atexit([] { Bus::instance().removeFiles(); });
        notifyFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeRead = fds[0];
            wakeWrite = fds[1];
        }
    }

    void removeFiles()
    {
        std::unique_lock<std::mutex> lk(m, std::try_to_lock);
        if (!lk.owns_lock())
            return; // another thread is mid-change; better stale files than a hang at exit
        for (const auto& [value, w] : windows)
            unlink(w.registryFile.c_str());
        for (const auto& path : socketPaths)
            unlink(path.c_str());
    }

    static std::string busFolder()
    {
        const std::string runtime = platform::RuntimeFolder();
        if (runtime.empty())
            return {};
        const std::string folder = runtime + "/km-bus";
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return {};
        return folder;
    }

    void wakeIo()
    {
        const char c = 1;
        if (::write(wakeWrite, &c, 1) < 0) {
            // The pipe is full: the I/O thread is awake anyway.
        }
    }

    // Called with m held.
    void enqueue(Item item)
    {
        queue.push_back(std::move(item));
        const uint64_t one = 1;
        if (::write(notifyFd, &one, sizeof one) < 0) {
            // The counter is saturated: it is readable anyway.
        }
        cv.notify_all();
    }

    void ensureIo()
    {
        std::lock_guard<std::mutex> lk(m);
        if (ioStarted)
            return;
        ioStarted = true;
        std::thread([this] { ioLoop(); }).detach();
    }

    // Binds our socket in the current runtime folder (again, when it moved).
    bool ensureListening()
    {
        ensureIo();
        const std::string folder = busFolder();
        if (folder.empty()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        std::lock_guard<std::mutex> lk(m);
        struct stat st{};
        if (listenFd >= 0 && folder == listenFolder && stat(socketPath.c_str(), &st) == 0)
            return true;
        const std::string path = folder + "/p-" + std::to_string(getpid()) + ".sock";
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof addr.sun_path) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            platform::SetLastErrorFromErrno(errno);
            return false;
        }
        unlink(path.c_str()); // a socket left by an earlier process with our pid
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0) {
            platform::SetLastErrorFromErrno(errno);
            close(fd);
            return false;
        }
        chmod(path.c_str(), 0600);
        listenFd = fd;
        listeners.push_back(fd);
        listenFolder = folder;
        socketPath = path;
        socketPaths.push_back(path);
        wakeIo();
        return true;
    }

    void ioLoop()
    {
        for (;;) {
            std::vector<pollfd> fds;
            std::vector<std::shared_ptr<Connection>> conns;
            std::vector<int> listening;
            {
                std::lock_guard<std::mutex> lk(m);
                listening = listeners;
                conns = connections;
            }
            fds.push_back({wakeRead, POLLIN, 0});
            for (int l : listening)
                fds.push_back({l, POLLIN, 0});
            for (const auto& c : conns)
                fds.push_back({c->fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 1000) < 0)
                continue;
            if (fds[0].revents) {
                char buf[64];
                while (::read(wakeRead, buf, sizeof buf) > 0) {
                }
            }
            for (size_t i = 0; i < listening.size(); ++i)
                if (fds[i + 1].revents & POLLIN)
                    acceptOne(listening[i]);
            const size_t base = 1 + listening.size();
            for (size_t i = 0; i < conns.size(); ++i)
                if (fds[base + i].revents)
                    readFrom(conns[i]);
        }
    }

    void acceptOne(int listening)
    {
        const int fd = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        ucred cred{};
        socklen_t len = sizeof cred;
        // Only processes of our own user may talk to our windows.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
            close(fd);
            return;
        }
        auto c = std::make_shared<Connection>();
        c->fd = fd;
        c->peer = cred.pid;
        timeval tv{kSendTimeoutSeconds, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        std::lock_guard<std::mutex> lk(m);
        connections.push_back(c);
    }

    void dropConnection(const std::shared_ptr<Connection>& c)
    {
        std::lock_guard<std::mutex> lk(m);
        if (c->dead)
            return;
        c->dead = true;
        connections.erase(std::remove(connections.begin(), connections.end(), c), connections.end());
        for (auto it = outgoing.begin(); it != outgoing.end();)
            it = it->second == c ? outgoing.erase(it) : std::next(it);
        // Sends waiting on this peer will never be answered.
        for (auto& [id, p] : pending)
            if (p->via == c && !p->done) {
                p->done = true;
                p->status = kStatusNoWindow;
            }
        shutdown(c->fd, SHUT_RDWR);
        cv.notify_all();
    }

    void readFrom(const std::shared_ptr<Connection>& c)
    {
        char buf[65536];
        const ssize_t n = ::read(c->fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) {
            dropConnection(c);
            return;
        }
        c->inbox.append(buf, static_cast<size_t>(n));
        for (;;) {
            const long long size = NextFrameSize(c->inbox);
            if (size == 0)
                return;
            if (size < 0 || !handleFrame(c, c->inbox.data() + 4, static_cast<size_t>(size - 4))) {
                dropConnection(c); // a peer that sends garbage is cut off
                return;
            }
            c->inbox.erase(0, static_cast<size_t>(size));
        }
    }

    bool handleFrame(const std::shared_ptr<Connection>& c, const char* p, size_t n)
    {
        uint8_t type = 0;
        Item item;
        BusReply r;
        if (!DecodeBusFrame(p, n, type, item.m, r))
            return false;
        if (type == kFrameReply) {
            std::lock_guard<std::mutex> lk(m);
            auto it = pending.find(r.id);
            if (it != pending.end() && it->second->via == c) {
                it->second->done = true;
                it->second->status = r.status;
                it->second->result = r.result;
                cv.notify_all();
            }
            return true;
        }
        item.type = type;
        if (type == kSend)
            item.remoteReply = c;
        std::lock_guard<std::mutex> lk(m);
        enqueue(std::move(item));
        return true;
    }

    // A connection to the process owning hwnd, after checking who answers.
    std::shared_ptr<Connection> connectTo(pid_t pid, const std::string& path)
    {
        ensureIo();
        {
            std::lock_guard<std::mutex> lk(m);
            auto it = outgoing.find(pid);
            if (it != outgoing.end() && !it->second->dead)
                return it->second;
        }
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.empty() || path.size() >= sizeof addr.sun_path)
            return nullptr;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return nullptr;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            return nullptr;
        }
        ucred cred{};
        socklen_t len = sizeof cred;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid() || cred.pid != pid) {
            close(fd);
            return nullptr;
        }
        timeval tv{kSendTimeoutSeconds, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        auto c = std::make_shared<Connection>();
        c->fd = fd;
        c->peer = pid;
        {
            std::lock_guard<std::mutex> lk(m);
            auto it = outgoing.find(pid);
            if (it != outgoing.end() && !it->second->dead) {
                close(fd); // another thread connected meanwhile
                return it->second;
            }
            outgoing[pid] = c;
            connections.push_back(c);
        }
        wakeIo();
        return c;
    }

    // Dispatches one item on the calling (pumping) thread.
    void dispatch(Item& item)
    {
        std::shared_ptr<platform::MessageHandler> handler;
        {
            std::lock_guard<std::mutex> lk(m);
            if (item.fromTimer) {
                auto t = timers.find({item.m.hwnd, static_cast<UINT_PTR>(item.m.wParam)});
                if (t == timers.end())
                    return; // killed meanwhile
                t->second.queued = false;
            }
            auto w = windows.find(item.m.hwnd);
            if (w != windows.end())
                handler = w->second.handler;
        }
        if (item.fromTimer && item.timerProc) {
            item.timerProc(toHwnd(item.m.hwnd), WM_TIMER, static_cast<UINT_PTR>(item.m.wParam), GetTickCount());
            return;
        }
        if (!handler) {
            reply(item, kStatusNoWindow, 0);
            return;
        }
        LRESULT result;
        if (item.m.hasCopy) {
            COPYDATASTRUCT cds;
            cds.dwData = static_cast<ULONG_PTR>(item.m.dwData);
            cds.cbData = static_cast<DWORD>(item.m.data.size());
            cds.lpData = item.m.data.empty() ? nullptr : item.m.data.data();
            result = (*handler)(toHwnd(item.m.hwnd), item.m.msg, static_cast<WPARAM>(item.m.wParam),
                                reinterpret_cast<LPARAM>(&cds));
        } else {
            result = (*handler)(toHwnd(item.m.hwnd), item.m.msg, static_cast<WPARAM>(item.m.wParam),
                                static_cast<LPARAM>(item.m.lParam));
        }
        reply(item, kStatusOk, result);
    }

    void reply(Item& item, uint32_t status, LRESULT result)
    {
        if (item.type != kSend)
            return;
        if (item.localReply) {
            std::lock_guard<std::mutex> lk(m);
            item.localReply->done = true;
            item.localReply->status = status;
            item.localReply->result = result;
            cv.notify_all();
        } else if (item.remoteReply) {
            if (!item.remoteReply->write(EncodeBusReply(BusReply{item.m.id, status, result})))
                dropConnection(item.remoteReply);
        }
    }

    // Takes the first sent (not posted) message from the queue; m held.
    bool takeSent(Item& out)
    {
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if (it->type == kSend) {
                out = std::move(*it);
                queue.erase(it);
                return true;
            }
        }
        return false;
    }

    // Waits for a reply; the pumping thread meanwhile handles messages sent
    // to it, so two processes sending to each other never deadlock.
    bool waitReply(const std::shared_ptr<Pending>& p, DWORD timeoutMs)
    {
        const bool pumping = pumpThread.load() == GetCurrentThreadId();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::unique_lock<std::mutex> lk(m);
        for (;;) {
            if (p->done)
                return true;
            Item incoming;
            if (pumping && takeSent(incoming)) {
                lk.unlock();
                dispatch(incoming);
                lk.lock();
                continue;
            }
            if (timeoutMs == INFINITE)
                cv.wait(lk);
            else if (cv.wait_until(lk, deadline) == std::cv_status::timeout && !p->done)
                return false;
        }
    }

    void startTimers()
    {
        // m held by the caller.
        if (timerStarted)
            return;
        timerStarted = true;
        std::thread([this] { timerLoop(); }).detach();
    }

    void timerLoop()
    {
        std::unique_lock<std::mutex> lk(m);
        for (;;) {
            auto next = std::chrono::steady_clock::now() + std::chrono::hours(1);
            const auto now = std::chrono::steady_clock::now();
            for (auto& [key, t] : timers) {
                if (t.due <= now) {
                    t.due = now + std::chrono::milliseconds(t.elapse);
                    if (!t.queued) {
                        t.queued = true; // at most one WM_TIMER per timer waits
                        Item item;
                        item.type = kPost;
                        item.m.hwnd = t.hwnd;
                        item.m.msg = WM_TIMER;
                        item.m.wParam = t.id;
                        item.m.lParam = reinterpret_cast<LPARAM>(t.proc);
                        item.fromTimer = true;
                        item.timerProc = t.proc;
                        enqueue(std::move(item));
                    }
                }
                next = std::min(next, t.due);
            }
            timerCv.wait_until(lk, next);
        }
    }
};

// Reads a window's entry file: pid, process start, socket path, class, title.
struct Entry {
    pid_t pid = 0;
    uint64_t start = 0;
    std::string socket;
    std::wstring className;
    std::wstring title;
};

std::string entryPath(const std::string& folder, uint64_t hwnd)
{
    char name[40];
    std::snprintf(name, sizeof name, "/w-%016llx", static_cast<unsigned long long>(hwnd));
    return folder + name;
}

std::string encodeEntry(const Entry& e)
{
    const std::string cls = platform::WideToUtf8(e.className), title = platform::WideToUtf8(e.title);
    return "KMW1\n" + std::to_string(e.pid) + "\n" + std::to_string(e.start) + "\n" + e.socket + "\n" +
           std::to_string(cls.size()) + ":" + cls + std::to_string(title.size()) + ":" + title;
}

bool readEntry(const std::string& path, Entry& e)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string magic, pid, start;
    if (!std::getline(in, magic) || magic != "KMW1" || !std::getline(in, pid) || !std::getline(in, start) ||
        !std::getline(in, e.socket))
        return false;
    e.pid = static_cast<pid_t>(std::strtol(pid.c_str(), nullptr, 10));
    e.start = std::strtoull(start.c_str(), nullptr, 10);
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto take = [&](std::wstring& out) {
        const size_t colon = rest.find(':');
        if (colon == std::string::npos)
            return false;
        const size_t len = std::strtoull(rest.c_str(), nullptr, 10);
        if (rest.size() < colon + 1 + len)
            return false;
        out = platform::Utf8ToWide(rest.substr(colon + 1, len));
        rest.erase(0, colon + 1 + len);
        return true;
    };
    return take(e.className) && take(e.title);
}

bool writeEntry(const std::string& path, const Entry& e)
{
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << encodeEntry(e);
        if (!out)
            return false;
    }
    chmod(temp.c_str(), 0600);
    return rename(temp.c_str(), path.c_str()) == 0;
}

bool entryAlive(const Entry& e) { return e.pid > 0 && e.start != 0 && processStart(e.pid) == e.start; }

// The live entry of another process's window.
bool remoteEntry(HWND hwnd, Entry& e)
{
    const std::string folder = Bus::busFolder();
    if (folder.empty() || !readEntry(entryPath(folder, hwndValue(hwnd)), e))
        return false;
    return e.pid == ownerOf(hwnd) && entryAlive(e);
}

Message makeMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Message m;
    m.hwnd = hwndValue(hwnd);
    m.msg = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    if (msg == WM_COPYDATA && lParam) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        m.hasCopy = true;
        m.dwData = cds->dwData;
        if (cds->cbData && cds->lpData)
            m.data.assign(static_cast<const char*>(cds->lpData), cds->cbData);
    }
    return m;
}

// The common path of SendMessageW and SendMessageTimeoutW.
bool sendAndWait(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT& result)
{
    Bus& bus = Bus::instance();
    const DWORD self = GetCurrentThreadId();
    if (ownerOf(hwnd) == getpid()) {
        std::shared_ptr<platform::MessageHandler> handler;
        bool direct;
        {
            std::lock_guard<std::mutex> lk(bus.m);
            auto w = bus.windows.find(hwndValue(hwnd));
            if (w == bus.windows.end()) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return false;
            }
            handler = w->second.handler;
            const DWORD pump = bus.pumpThread.load();
            // The pumping thread calls its own window directly, as Windows
            // does; with no pumping thread at all nobody else could answer.
            direct = pump == self || pump == 0;
        }
        if (direct) {
            result = (*handler)(hwnd, msg, wParam, lParam);
            return true;
        }
        auto p = std::make_shared<Pending>();
        Item item;
        item.type = kSend;
        item.m = makeMessage(hwnd, msg, wParam, lParam);
        item.localReply = p;
        {
            std::lock_guard<std::mutex> lk(bus.m);
            bus.enqueue(std::move(item));
        }
        if (!bus.waitReply(p, timeoutMs)) {
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
        if (p->status != kStatusOk) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        result = p->result;
        return true;
    }

    Entry e;
    if (!remoteEntry(hwnd, e)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    auto c = bus.connectTo(e.pid, e.socket);
    if (!c) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    auto p = std::make_shared<Pending>();
    p->via = c;
    Message m = makeMessage(hwnd, msg, wParam, lParam);
    {
        std::lock_guard<std::mutex> lk(bus.m);
        m.id = bus.nextId++;
        bus.pending[m.id] = p;
    }
    const bool written = c->write(EncodeBusMessage(kSend, m));
    if (!written)
        bus.dropConnection(c);
    const bool answered = written && bus.waitReply(p, timeoutMs);
    {
        std::lock_guard<std::mutex> lk(bus.m);
        bus.pending.erase(m.id); // a late reply finds nothing and is dropped
    }
    if (!written || (answered && p->status != kStatusOk)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (!answered) {
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    result = p->result;
    return true;
}

} // namespace

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COPYDATA) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    Bus& bus = Bus::instance();
    if (ownerOf(hwnd) == getpid()) {
        std::lock_guard<std::mutex> lk(bus.m);
        if (!bus.windows.count(hwndValue(hwnd))) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        Item item;
        item.type = kPost;
        item.m = makeMessage(hwnd, msg, wParam, lParam);
        bus.enqueue(std::move(item));
        return TRUE;
    }
    Entry e;
    std::shared_ptr<Connection> c;
    if (!remoteEntry(hwnd, e) || !(c = bus.connectTo(e.pid, e.socket))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!c->write(EncodeBusMessage(kPost, makeMessage(hwnd, msg, wParam, lParam)))) {
        bus.dropConnection(c);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    return sendAndWait(hwnd, msg, wParam, lParam, INFINITE, result) ? result : 0;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                            PDWORD_PTR result)
{
    LRESULT r = 0;
    if (!sendAndWait(hwnd, msg, wParam, lParam, timeoutMs, r))
        return 0;
    if (result)
        *result = static_cast<DWORD_PTR>(r);
    return 1;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName)
{
    auto matches = [&](const std::wstring& cls, const std::wstring& title) {
        return (!className || platform::EqualNoCase(cls, className)) && (!windowName || title == windowName);
    };
    Bus& bus = Bus::instance();
    {
        std::lock_guard<std::mutex> lk(bus.m);
        for (const auto& [value, w] : bus.windows)
            if (matches(w.className, w.title))
                return toHwnd(value);
    }
    const std::string folder = Bus::busFolder();
    if (!folder.empty()) {
        if (DIR* dir = opendir(folder.c_str())) {
            std::vector<std::string> names;
            while (dirent* d = readdir(dir))
                if (std::strncmp(d->d_name, "w-", 2) == 0 && !std::strstr(d->d_name, ".tmp"))
                    names.push_back(d->d_name);
            closedir(dir);
            std::sort(names.begin(), names.end());
            for (const auto& name : names) {
                Entry e;
                const std::string path = folder + "/" + name;
                if (!readEntry(path, e))
                    continue;
                if (e.pid == getpid())
                    continue; // ours are in the table (an entry here is stale)
                if (!entryAlive(e)) {
                    // Its process is gone: remove the entry and the socket.
                    unlink(path.c_str());
                    if (e.socket == folder + "/p-" + std::to_string(e.pid) + ".sock" && processStart(e.pid) == 0)
                        unlink(e.socket.c_str());
                    continue;
                }
                if (matches(e.className, e.title))
                    return toHwnd(std::strtoull(name.c_str() + 2, nullptr, 16));
            }
        }
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

BOOL IsWindow(HWND hwnd)
{
    if (!hwnd)
        return FALSE;
    if (ownerOf(hwnd) == getpid()) {
        Bus& bus = Bus::instance();
        std::lock_guard<std::mutex> lk(bus.m);
        return bus.windows.count(hwndValue(hwnd)) ? TRUE : FALSE;
    }
    Entry e;
    return remoteEntry(hwnd, e) ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND hwnd)
{
    Bus& bus = Bus::instance();
    if (ownerOf(hwnd) != getpid()) {
        SetLastError(IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::shared_ptr<platform::MessageHandler> handler;
    {
        std::lock_guard<std::mutex> lk(bus.m);
        auto w = bus.windows.find(hwndValue(hwnd));
        if (w == bus.windows.end()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        handler = w->second.handler;
    }
    (*handler)(hwnd, WM_DESTROY, 0, 0);
    std::vector<Item> dropped;
    {
        std::lock_guard<std::mutex> lk(bus.m);
        auto w = bus.windows.find(hwndValue(hwnd));
        if (w == bus.windows.end())
            return TRUE; // destroyed from its own WM_DESTROY
        unlink(w->second.registryFile.c_str());
        bus.windows.erase(w);
        for (auto it = bus.timers.begin(); it != bus.timers.end();)
            it = it->first.first == hwndValue(hwnd) ? bus.timers.erase(it) : std::next(it);
        for (auto it = bus.queue.begin(); it != bus.queue.end();) {
            if (it->m.hwnd == hwndValue(hwnd)) {
                dropped.push_back(std::move(*it));
                it = bus.queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& item : dropped)
        bus.reply(item, kStatusNoWindow, 0); // senders learn it is gone
    return TRUE;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text)
{
    Bus& bus = Bus::instance();
    std::lock_guard<std::mutex> lk(bus.m);
    auto w = bus.windows.find(hwndValue(hwnd));
    if (w == bus.windows.end()) {
        SetLastError(ownerOf(hwnd) == getpid() ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    w->second.title = text ? text : L"";
    Entry e;
    e.pid = getpid();
    e.start = processStart(getpid());
    e.socket = bus.socketPath;
    e.className = w->second.className;
    e.title = w->second.title;
    if (!writeEntry(w->second.registryFile, e)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount)
{
    std::wstring title;
    bool found = false;
    Bus& bus = Bus::instance();
    {
        std::lock_guard<std::mutex> lk(bus.m);
        auto w = bus.windows.find(hwndValue(hwnd));
        if (w != bus.windows.end()) {
            title = w->second.title;
            found = true;
        }
    }
    Entry e;
    if (!found && ownerOf(hwnd) != getpid() && remoteEntry(hwnd, e)) {
        title = e.title;
        found = true;
    }
    if (!found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!text || maxCount <= 0)
        return 0;
    const size_t n = std::min(title.size(), static_cast<size_t>(maxCount - 1));
    std::wmemcpy(text, title.data(), n);
    text[n] = 0;
    return static_cast<int>(n);
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId)
{
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (processId)
        *processId = static_cast<DWORD>(ownerOf(hwnd));
    return 0;
}

UINT RegisterWindowMessageW(LPCWSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    uint32_t h = 2166136261u;
    for (const wchar_t* p = name; *p; ++p) {
        h ^= static_cast<uint32_t>(platform::ToLowerChar(*p));
        h *= 16777619u;
    }
    return 0xC000u + (h % 0x4000u);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC timerProc)
{
    Bus& bus = Bus::instance();
    std::lock_guard<std::mutex> lk(bus.m);
    if (hwnd && !bus.windows.count(hwndValue(hwnd))) {
        SetLastError(ownerOf(hwnd) == getpid() ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
        return 0;
    }
    if (!hwnd && !timerProc) {
        SetLastError(ERROR_INVALID_PARAMETER); // no thread queues here to post to
        return 0;
    }
    if (!hwnd)
        id = bus.nextTimerId++;
    Timer t;
    t.hwnd = hwndValue(hwnd);
    t.id = id;
    t.elapse = std::max<UINT>(elapseMs, 10);
    t.proc = timerProc;
    t.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(t.elapse);
    auto key = std::make_pair(t.hwnd, id);
    auto existing = bus.timers.find(key);
    if (existing != bus.timers.end())
        t.queued = existing->second.queued; // replacing keeps the one waiting WM_TIMER
    bus.timers[key] = t;
    bus.startTimers();
    bus.timerCv.notify_all();
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    Bus& bus = Bus::instance();
    std::lock_guard<std::mutex> lk(bus.m);
    if (bus.timers.erase({hwndValue(hwnd), id}) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

namespace platform {

HWND RegisterMessageWindow(const std::wstring& className, const std::wstring& title, MessageHandler handler)
{
    if (!handler) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Bus& bus = Bus::instance();
    if (!bus.ensureListening())
        return nullptr;
    std::lock_guard<std::mutex> lk(bus.m);
    const uint64_t value = (static_cast<uint64_t>(getpid()) << 32) | bus.nextSerial++;
    Window w;
    w.className = className;
    w.title = title;
    w.handler = std::make_shared<MessageHandler>(std::move(handler));
    w.registryFile = entryPath(bus.listenFolder, value);
    Entry e;
    e.pid = getpid();
    e.start = processStart(getpid());
    e.socket = bus.socketPath;
    e.className = className;
    e.title = title;
    if (!writeEntry(w.registryFile, e)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    bus.windows[value] = std::move(w);
    SetLastError(ERROR_SUCCESS);
    return toHwnd(value);
}

int PumpMessages(DWORD timeoutMs)
{
    Bus& bus = Bus::instance();
    bus.pumpThread = GetCurrentThreadId();
    uint64_t counter;
    if (::read(bus.notifyFd, &counter, sizeof counter) < 0) {
        // Nothing was signalled; the queue below is what counts.
    }
    int dispatched = 0;
    std::unique_lock<std::mutex> lk(bus.m);
    if (bus.queue.empty() && timeoutMs != 0) {
        if (timeoutMs == INFINITE)
            bus.cv.wait(lk, [&] { return !bus.queue.empty(); });
        else
            bus.cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return !bus.queue.empty(); });
    }
    // Only what is queued now: a handler that keeps posting to itself must
    // not starve the caller's own event loop.
    for (size_t n = bus.queue.size(); n > 0 && !bus.queue.empty(); --n) {
        Item item = std::move(bus.queue.front());
        bus.queue.pop_front();
        lk.unlock();
        bus.dispatch(item);
        ++dispatched;
        lk.lock();
    }
    if (!bus.queue.empty()) {
        const uint64_t one = 1; // keep the descriptor readable for the rest
        if (::write(bus.notifyFd, &one, sizeof one) < 0) {
            // Saturated: readable anyway.
        }
    }
    return dispatched;
}

int MessageQueueNotifyFd() { return Bus::instance().notifyFd; }

void SetMessagePumpThread() { Bus::instance().pumpThread = GetCurrentThreadId(); }

} // namespace platform
