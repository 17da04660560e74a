// The window-message bus. One Bus per process ties four units together:
// the window registry (handles and entry files), the message queue with its
// bounds, the connections to other processes (with the I/O thread), and the
// timers. Each keeps its own state; the calls below only ask them.

#include "platform/msgbus.h"

#include "platform/errors.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/time.h"

#include "busconnections.h"
#include "busframe.h"
#include "busqueue.h"
#include "busregistry.h"
#include "bustimers.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <mutex>

#include <unistd.h>

namespace {

using namespace platform::detail;

BusMessage makeMessage(uint64_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    BusMessage m;
    m.hwnd = hwnd;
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

// The last error for a peer's answer other than kReplyOk.
DWORD errorOf(uint32_t status)
{
    switch (status) {
    case kReplyQuota: return ERROR_NOT_ENOUGH_QUOTA;
    case kReplyHung: return ERROR_TIMEOUT;
    default: return ERROR_INVALID_WINDOW_HANDLE;
    }
}

// The process whose message the calling thread's handler is running; 0
// outside handlers.
thread_local pid_t t_messageSender = 0;

// Sets the sender while a handler runs (0: this process). Handlers may pump
// again (a send inside a handler): the outer message's sender comes back.
struct SenderScope {
    pid_t saved;
    explicit SenderScope(pid_t sender) : saved(t_messageSender) { t_messageSender = sender ? sender : getpid(); }
    ~SenderScope() { t_messageSender = saved; }
    SenderScope(const SenderScope&) = delete;
    SenderScope& operator=(const SenderScope&) = delete;
};

class Bus final : public BusInbound {
public:
    static Bus& Instance()
    {
        static Bus* bus = new Bus; // never destroyed: its threads run until exit
        return *bus;
    }

    BOOL Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    bool Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, UINT flags, LRESULT& result);
    HWND Register(const std::wstring& className, const std::wstring& title, platform::MessageHandler handler);
    BOOL Destroy(HWND hwnd);
    BOOL SetTitle(HWND hwnd, const std::wstring& title) { return m_windows.SetTitle(value(hwnd), title); }
    bool Title(HWND hwnd, std::wstring& title) const;
    HWND Find(LPCWSTR className, LPCWSTR windowName) const;
    bool Exists(HWND hwnd) const;
    UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
    BOOL KillTimer(HWND hwnd, UINT_PTR id);
    int Pump(DWORD timeoutMs)
    {
        // Waiting, the pumping thread reads other processes' messages itself
        // rather than being woken by the I/O thread for each.
        if (timeoutMs != 0) {
            m_queue.SetPumpThread(GetCurrentThreadId());
            if (m_connections.ReadWhileIdle(timeoutMs, [this] { return !m_queue.Empty(); }))
                timeoutMs = 0;
        }
        return m_queue.Pump(timeoutMs, [this](BusItem& item) { dispatch(item); });
    }
    int NotifyFd() const { return m_queue.NotifyFd(); }
    void SetPumpThread() { m_queue.SetPumpThread(GetCurrentThreadId()); }

    void OnMessage(const std::shared_ptr<BusConnection>& from, uint8_t type, BusMessage m) override;

private:
    Bus() : m_timers(m_queue), m_connections(m_queue, *this)
    {
        // A clean exit leaves no entries or sockets for others to skip.
        std::atexit([] { Bus::Instance().removeFiles(); });
    }

    static uint64_t value(HWND h) { return BusHandle::Value(h); }
    void removeFiles() const
    {
        m_windows.RemoveFiles();
        for (const auto& path : m_connections.SocketPaths())
            unlink(path.c_str());
    }
    // Runs one queued message on the calling (pumping) thread.
    void dispatch(BusItem& item);
    void reply(BusItem& item, uint32_t status, LRESULT result);
    BusQueue::Dispatcher dispatcher()
    {
        return [this](BusItem& item) { dispatch(item); };
    }
    bool sendOwn(uint64_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, UINT flags,
                 LRESULT& result);

    // Another process's window as a message to it needs it: the connection
    // to its owner and the window's live bit in the owner's lock file. The
    // owner is checked (entry, start time, live lock, peer credentials)
    // when the route is made; afterwards a dead owner shows as a broken
    // connection, a destroyed window as its bit clear.
    struct Route {
        std::shared_ptr<BusConnection> connection;
        // Null when it could not be mapped: the entry is read again by name.
        std::shared_ptr<RemoteLiveBit> live;
    };
    // False with the last error set. A post checks that the window still
    // lives (nothing answers it); a send's answer says so itself.
    bool routeTo(uint64_t hwnd, Route& route, bool checkLive);
    void forgetRoute(uint64_t hwnd);
    // A taken post of another process's: its poster hears of it.
    void released(const BusItem& item)
    {
        if (item.type == kFramePost && item.postedVia)
            m_connections.NoteTaken(item.postedVia, item.m.hwnd);
    }

    std::mutex m_routeLock;
    std::map<uint64_t, Route> m_routes;

    WindowRegistry m_windows;
    BusQueue m_queue;
    BusTimers m_timers;
    BusConnections m_connections;
};

void Bus::dispatch(BusItem& item)
{
    released(item);
    if (item.fromTimer) {
        if (!m_timers.TakeQueued(item.m.hwnd, static_cast<UINT_PTR>(item.m.wParam)))
            return; // killed meanwhile
        if (item.timerProc) {
            item.timerProc(BusHandle::ToHwnd(item.m.hwnd), WM_TIMER, static_cast<UINT_PTR>(item.m.wParam),
                           GetTickCount());
            return;
        }
    }
    const auto handler = m_windows.Handler(item.m.hwnd);
    if (!handler) {
        reply(item, kReplyNoWindow, 0);
        return;
    }
    const HWND hwnd = BusHandle::ToHwnd(item.m.hwnd);
    SenderScope senderScope(item.sender);
    LRESULT result;
    if (item.m.hasCopy) {
        COPYDATASTRUCT cds;
        cds.dwData = static_cast<ULONG_PTR>(item.m.dwData);
        cds.cbData = static_cast<DWORD>(item.m.data.size());
        cds.lpData = item.m.data.empty() ? nullptr : item.m.data.data();
        result = (*handler)(hwnd, item.m.msg, static_cast<WPARAM>(item.m.wParam), reinterpret_cast<LPARAM>(&cds));
    } else {
        result = (*handler)(hwnd, item.m.msg, static_cast<WPARAM>(item.m.wParam), static_cast<LPARAM>(item.m.lParam));
    }
    reply(item, kReplyOk, result);
}

void Bus::reply(BusItem& item, uint32_t status, LRESULT result)
{
    if (item.type != kFrameSend) {
        if (status == kReplyNoWindow && item.m.id == 0)
            released(item); // dropped with its window, never dispatched
        return; // posts were answered when they were queued
    }
    if (item.localReply) {
        m_queue.Complete(item.localReply, status, result);
    } else if (item.remoteReply) {
        // Taken posts are reported first: a sender that posted and then sent
        // finds its posts counted off when the send returns.
        m_connections.FlushTaken();
        m_connections.Reply(item.remoteReply, BusReply{item.m.id, status, result});
    }
}

void Bus::OnMessage(const std::shared_ptr<BusConnection>& from, uint8_t type, BusMessage m)
{
    const bool send = type != kFramePost;
    // Posts with id 0 want no answer.
    auto answer = [&](uint32_t status) {
        if (send || m.id != 0)
            m_connections.Reply(from, BusReply{m.id, status, 0});
        if (!send)
            m_connections.NoteTaken(from, m.hwnd);
    };
    // The handle's nonce is part of the key: a handle of an earlier process
    // with our pid finds nothing here.
    if (!m_windows.IsOurs(m.hwnd) || !m_windows.Exists(m.hwnd)) {
        answer(kReplyNoWindow);
        return;
    }
    if (type == kFrameSendUnlessHung && m_queue.Hung()) {
        answer(kReplyHung);
        return;
    }
    BusItem item;
    item.type = send ? kFrameSend : kFramePost;
    item.sender = from->peer();
    if (send)
        item.remoteReply = from;
    else
        item.postedVia = from;
    const uint64_t id = m.id;
    const uint64_t hwnd = m.hwnd;
    item.m = std::move(m);
    // Under the queue's lock: a failed write is left for the I/O thread to
    // find, as cutting the connection here would need that lock again.
    const uint32_t status = m_queue.Enqueue(std::move(item), [&](uint32_t status) {
        if ((!send && id != 0) || (send && status != kReplyOk))
            (void)from->Write(EncodeBusReply(BusReply{id, status, 0}));
    });
    if (!send && status != kReplyOk)
        m_connections.NoteTaken(from, hwnd); // dropped: the poster may post again
}

BOOL Bus::Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COPYDATA) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    const uint64_t v = value(hwnd);
    if (m_windows.IsOurs(v)) {
        if (!m_windows.Exists(v)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        BusItem item;
        item.type = kFramePost;
        item.m = makeMessage(v, msg, wParam, lParam);
        if (m_queue.Enqueue(std::move(item)) != kReplyOk) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return FALSE;
        }
        return TRUE;
    }
    // One-way: the peer's queue bound is kept here, by what it has not yet
    // reported taken, so a full queue still fails the post.
    Route route;
    if (!routeTo(v, route, true))
        return FALSE;
    if (!route.connection->TakeCredit(v, BusQueue::kMaxPostedPerWindow)) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    if (!m_connections.Post(route.connection, makeMessage(v, msg, wParam, lParam))) {
        forgetRoute(v);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

bool Bus::routeTo(uint64_t hwnd, Route& route, bool checkLive)
{
    {
        std::lock_guard<std::mutex> lk(m_routeLock);
        auto it = m_routes.find(hwnd);
        if (it != m_routes.end() && m_connections.Alive(it->second.connection)) {
            route.connection = it->second.connection;
            route.live = it->second.live;
        }
    }
    if (route.connection) {
        if (!checkLive)
            return true;
        if (route.live && route.live->Alive())
            return true;
        // Destroyed, or no bit to read: the entry by name decides.
        forgetRoute(hwnd);
        route = Route();
    }
    BusEntry e;
    std::shared_ptr<BusConnection> c;
    if (!WindowRegistry::RemoteEntry(hwnd, e) || !(c = m_connections.ConnectTo(e.pid, e.socket))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    route.connection = c;
    route.live = RemoteLiveBit::Open(hwnd);
    if (route.live && checkLive && !route.live->Alive()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE); // destroyed since its entry was read
        return false;
    }
    std::lock_guard<std::mutex> lk(m_routeLock);
    // Each kept route holds a mapped page: a few hundred windows at most.
    if (m_routes.size() >= 256) {
        for (auto it = m_routes.begin(); it != m_routes.end();)
            it = m_connections.Alive(it->second.connection) ? std::next(it) : m_routes.erase(it);
        if (m_routes.size() >= 256)
            m_routes.clear();
    }
    m_routes[hwnd] = route;
    return true;
}

void Bus::forgetRoute(uint64_t hwnd)
{
    std::lock_guard<std::mutex> lk(m_routeLock);
    m_routes.erase(hwnd);
}

bool Bus::sendOwn(uint64_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, UINT flags,
                  LRESULT& result)
{
    const auto handler = m_windows.Handler(hwnd);
    if (!handler) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    const DWORD pump = m_queue.PumpThread();
    // The pumping thread calls its own window directly, as Windows does;
    // with no pumping thread at all nobody else could answer.
    if (pump == GetCurrentThreadId() || pump == 0) {
        SenderScope senderScope(0);
        result = (*handler)(BusHandle::ToHwnd(hwnd), msg, wParam, lParam);
        return true;
    }
    if ((flags & SMTO_ABORTIFHUNG) && m_queue.Hung()) {
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    auto p = std::make_shared<BusPending>();
    BusItem item;
    item.type = kFrameSend;
    item.m = makeMessage(hwnd, msg, wParam, lParam);
    item.localReply = p;
    if (m_queue.Enqueue(std::move(item)) != kReplyOk) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
    }
    if (!m_queue.WaitReply(p, timeoutMs, flags & SMTO_BLOCK, dispatcher())) {
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    if (p->status != kReplyOk) {
        SetLastError(errorOf(p->status));
        return false;
    }
    result = p->result;
    return true;
}

bool Bus::Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, UINT flags, LRESULT& result)
{
    const uint64_t v = value(hwnd);
    if (m_windows.IsOurs(v))
        return sendOwn(v, msg, wParam, lParam, timeoutMs, flags, result);
    Route route;
    if (!routeTo(v, route, false))
        return false;
    // Too much copy data for one frame is refused here: sent, it would only
    // make the receiver cut the connection every thread of ours shares.
    if (msg == WM_COPYDATA && lParam && reinterpret_cast<const COPYDATASTRUCT*>(lParam)->cbData > kMaxCopyData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const auto& c = route.connection;
    uint32_t status = kReplyOk;
    int64_t answer = 0;
    const uint8_t type = (flags & SMTO_ABORTIFHUNG) ? kFrameSendUnlessHung : kFrameSend;
    if (!m_connections.Request(c, type, makeMessage(v, msg, wParam, lParam), timeoutMs, flags & SMTO_BLOCK,
                               dispatcher(), status, answer)) {
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    if (status != kReplyOk) {
        SetLastError(errorOf(status));
        return false;
    }
    result = static_cast<LRESULT>(answer);
    return true;
}

HWND Bus::Register(const std::wstring& className, const std::wstring& title, platform::MessageHandler handler)
{
    const std::string folder = WindowRegistry::Folder();
    if (folder.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const std::string socket = m_connections.Listen(folder);
    if (socket.empty())
        return nullptr;
    const uint64_t v = m_windows.Add(className, title, std::move(handler), folder, socket);
    if (!v)
        return nullptr;
    SetLastError(ERROR_SUCCESS);
    return BusHandle::ToHwnd(v);
}

BOOL Bus::Destroy(HWND hwnd)
{
    const uint64_t v = value(hwnd);
    if (!m_windows.IsOurs(v)) {
        SetLastError(Exists(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const auto handler = m_windows.Handler(v);
    if (!handler) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    (*handler)(hwnd, WM_DESTROY, 0, 0);
    if (!m_windows.Remove(v))
        return TRUE; // destroyed from its own WM_DESTROY
    m_timers.KillWindow(v);
    for (auto& item : m_queue.RemoveWindow(v))
        reply(item, kReplyNoWindow, 0); // senders learn it is gone
    return TRUE;
}

bool Bus::Title(HWND hwnd, std::wstring& title) const
{
    const uint64_t v = value(hwnd);
    if (m_windows.IsOurs(v)) {
        const auto own = m_windows.Title(v);
        if (own)
            title = *own;
        return own.has_value();
    }
    BusEntry e;
    if (!WindowRegistry::RemoteEntry(v, e))
        return false;
    title = e.title;
    return true;
}

HWND Bus::Find(LPCWSTR className, LPCWSTR windowName) const
{
    auto matches = [&](const std::wstring& cls, const std::wstring& title) {
        return (!className || platform::EqualNoCase(cls, className)) && (!windowName || title == windowName);
    };
    uint64_t v = m_windows.Find(matches);
    if (!v)
        v = WindowRegistry::FindRemote(matches);
    return BusHandle::ToHwnd(v);
}

bool Bus::Exists(HWND hwnd) const
{
    const uint64_t v = value(hwnd);
    if (m_windows.IsOurs(v))
        return m_windows.Exists(v);
    BusEntry e;
    return WindowRegistry::RemoteEntry(v, e);
}

UINT_PTR Bus::SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    const uint64_t v = value(hwnd);
    if (hwnd && !m_windows.Exists(v)) {
        SetLastError(m_windows.IsOurs(v) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
        return 0;
    }
    if (!hwnd && !proc) {
        SetLastError(ERROR_INVALID_PARAMETER); // no thread queues here to post to
        return 0;
    }
    const UINT_PTR set = m_timers.Set(v, id, elapseMs, proc);
    return hwnd ? (set ? set : 1) : set;
}

BOOL Bus::KillTimer(HWND hwnd, UINT_PTR id)
{
    if (!m_timers.Kill(value(hwnd), id)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

} // namespace

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return Bus::Instance().Post(hwnd, msg, wParam, lParam);
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    return Bus::Instance().Send(hwnd, msg, wParam, lParam, INFINITE, SMTO_NORMAL, result) ? result : 0;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            PDWORD_PTR result)
{
    LRESULT r = 0;
    if (!Bus::Instance().Send(hwnd, msg, wParam, lParam, timeoutMs, flags, r))
        return 0;
    if (result)
        *result = static_cast<DWORD_PTR>(r);
    return 1;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName)
{
    const HWND found = Bus::Instance().Find(className, windowName);
    if (!found)
        SetLastError(ERROR_FILE_NOT_FOUND);
    return found;
}

BOOL IsWindow(HWND hwnd) { return hwnd && Bus::Instance().Exists(hwnd) ? TRUE : FALSE; }

BOOL DestroyWindow(HWND hwnd) { return Bus::Instance().Destroy(hwnd); }

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) { return Bus::Instance().SetTitle(hwnd, text ? text : L"") ? TRUE : FALSE; }

int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount)
{
    std::wstring title;
    if (!Bus::Instance().Title(hwnd, title)) {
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
        *processId = static_cast<DWORD>(BusHandle::Owner(BusHandle::Value(hwnd)));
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
    return Bus::Instance().SetTimer(hwnd, id, elapseMs, timerProc);
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) { return Bus::Instance().KillTimer(hwnd, id); }

namespace platform {

HWND RegisterMessageWindow(const std::wstring& className, const std::wstring& title, MessageHandler handler)
{
    if (!handler) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Bus::Instance().Register(className, title, std::move(handler));
}

int PumpMessages(DWORD timeoutMs) { return Bus::Instance().Pump(timeoutMs); }

int MessageQueueNotifyFd() { return Bus::Instance().NotifyFd(); }

void SetMessagePumpThread() { Bus::Instance().SetPumpThread(); }

DWORD MessageSenderProcessId() { return static_cast<DWORD>(t_messageSender); }

} // namespace platform
