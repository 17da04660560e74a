// The websocket library over the local cloud's board socket ("/v1/ws",
// "/v2/ws"). Frames are JSON: a command {"id", "data"}, its reply
// {"reply": id, "data"}, a notification {"notify": data} carrying "CMDNO"
// and the room's "MsgSeq". The socket's reader thread and a time-out thread
// only post work to the owners' tasks; owners' code never runs on them.

#include <ZedUdidudOre/zedudidudore.h>

#include "xdatawire.h"

#include <Common/log.h>
#include <Common/threadpool.h>
#include <Common/tickcount.h>
#include <Common/xdata/xdatautil.h>
#include <boardhosts.h>
#include <wire/cloudhttp.h>
#include <wire/jsonread.h>
#include <platform/text.h>

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <set>
#include <strings.h>
#include <thread>

namespace jr = ::localcloud::jsonread;

namespace {

constexpr wchar_t kModule[] = L"ZedUdidudOre";
// The command id of deliveries in the owners' task inboxes.
constexpr uint16_t kDeliverCmd = 0x5A01;
constexpr uint32_t kDefaultTimeoutMs = 10000;
constexpr int kConnectTimeoutMs = 5000;
constexpr auto kTimeoutScan = std::chrono::milliseconds(5);

struct Job final : ThreadPoolV4::task_data_base {
    explicit Job(std::function<void()> f) : run(std::move(f)) {}
    std::function<void()> run;
};

// Registers the delivery sink on the calling thread's task once; returns the
// task, or 0 when the thread has none (deliveries then run on our threads).
uint64_t OwnerTask()
{
    const uint64_t task = ThreadPoolV4::GetCurrentTaskID();
    thread_local uint64_t registered = 0;
    if (task && registered != task) {
        ThreadPoolV4::RegMsgSink(
            kDeliverCmd,
            [](const uint64_t&, const uint16_t&, const ThreadPoolV4::task_data_ptr& payload,
               const ThreadPoolV4::task_data_ptr&) {
                if (auto* job = dynamic_cast<Job*>(payload.get()))
                    job->run();
            },
            nullptr);
        registered = task;
    }
    return task;
}

void Deliver(uint64_t task, std::function<void()> fn)
{
    if (!task) {
        std::thread(std::move(fn)).detach(); // never under the caller's lock
        return;
    }
    ThreadPoolV4::PostMsg(task, kDeliverCmd, std::make_shared<Job>(std::move(fn)));
}

std::wstring CmdOf(IXData* tree)
{
    CString cmd;
    if (tree)
        Util::XData::GetIXDataStr(tree, L"CMDNO", cmd);
    return cmd.GetString();
}

struct TreeRef {
    explicit TreeRef(IXData* p = nullptr) : tree(p) {}
    ~TreeRef()
    {
        if (tree)
            tree->Release();
    }
    TreeRef(const TreeRef&) = delete;
    TreeRef& operator=(const TreeRef&) = delete;
    IXData* tree;
};

// A copy of the caller's request, so that later changes by the caller do not
// reach the wire or the reply handler.
std::shared_ptr<TreeRef> CopyTree(IXData* source)
{
    IXData* copy = nullptr;
    if (!source || !Util::XData::CloneXData(&copy, source)) {
        if (copy)
            copy->Release();
        return nullptr;
    }
    return std::make_shared<TreeRef>(copy);
}

struct Command {
    uint64_t id = 0;
    CCSSinkHelper* sink = nullptr;
    uint64_t sinkCookie = 0;
    uint64_t task = 0;
    std::shared_ptr<TreeRef> request;
    std::wstring cmd;
    bool sent = false;
    uint64_t deadline = 0;
};

struct Registration {
    Aux::S2CCenter::CS2CenterSink* sink;
    uint64_t cookie;
    uint64_t task;
};

class Center final {
public:
    static Center& Get()
    {
        // Lives to process exit: sinks may be destroyed after DoExit.
        static Center* center = new Center();
        return *center;
    }

    int StartConn(const std::wstring& url, Aux::CSCenter::CConnectSink* sink)
    {
        const std::string target = WsTarget(platform::WideToUtf8(url));
        if (target.empty() || !sink) {
            Util::Log::Warn(kModule, L"LWS_StartConn refused: the address is not a board-service or loopback address");
            return 0;
        }
        StopConn();
        const uint64_t task = OwnerTask();
        uint64_t generation;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connectSink = sink;
            m_connectCookie = sink->GetPrivCookie();
            m_connectTask = task;
            generation = ++m_generation;
            EnsureTimeoutThread();
        }
        std::thread([this, target, generation] { Connect(target, generation); }).detach();
        return 1;
    }

    void StopConn()
    {
        std::unique_ptr<localcloud::WsConnection> conn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_generation; // a connect still running is dropped when it ends
            conn = std::move(m_conn);
            m_connected = false;
        }
        if (conn)
            conn->close(); // the destructor joins the reader
    }

    int IsExistLoginCmd()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [id, c] : m_commands)
            if (!c.sent && strcasecmp(platform::WideToUtf8(c.cmd).c_str(), "connect") == 0)
                return 1;
        return 0;
    }

    int HasPackage2Send()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_commands)
            if (!entry.second.sent)
                return 1;
        return 0;
    }

    int Submit(CCSSinkHelper* sink, uint64_t task, IXData* request, bool force, unsigned long long* outId)
    {
        auto copy = CopyTree(request);
        if (!copy)
            return 0;
        Command c;
        c.sink = sink;
        c.sinkCookie = sink->GetPrivCookie();
        c.task = task;
        c.request = copy;
        c.cmd = CmdOf(copy->tree);
        uint32_t timeoutMs = Util::XData::GetUINT32(copy->tree, L"Timeout", kDefaultTimeoutMs, 1, nullptr);
        const uint32_t count = Util::XData::GetUINT32(copy->tree, L"Timeout_Count", 1, 1, nullptr);
        if (timeoutMs == 0)
            timeoutMs = kDefaultTimeoutMs;
        // "Timeout_Count" periods of "Timeout" ms each.
        c.deadline = Util::Tick::GetTickCount64() + uint64_t(timeoutMs) * (count ? count : 1);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Refused only without a connection; on a lost socket the
            // command is accepted and ends in its time-out, which is how the
            // owner learns of the loss.
            if (!force && !m_conn)
                return 0;
            c.id = m_nextId++;
            EnsureTimeoutThread();
            if (!force && !SendLocked(c))
                return 0;
            if (outId)
                *outId = c.id;
            m_commands[c.id] = c;
        }
        if (force)
            ScheduleFlush();
        return 1;
    }

    void Cancel(CCSSinkHelper* sink, int id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_commands.begin(); it != m_commands.end();)
            if (it->second.sink == sink && (id == 0 || it->second.id == static_cast<uint64_t>(id)))
                it = m_commands.erase(it);
            else
                ++it;
    }

    int RegSink(const std::wstring& cmd, Aux::S2CCenter::CS2CenterSink* sink)
    {
        if (cmd.empty() || !sink)
            return 0;
        const uint64_t task = OwnerTask();
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& list = m_s2c[cmd];
        for (const auto& r : list)
            if (r.sink == sink)
                return 1;
        list.push_back({sink, sink->GetPrivCookie(), task});
        return 1;
    }

    void UnRegSink(const std::wstring& cmd, Aux::S2CCenter::CS2CenterSink* sink)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_s2c.find(cmd);
        if (it == m_s2c.end())
            return;
        auto& list = it->second;
        for (auto r = list.begin(); r != list.end();)
            r = r->sink == sink ? list.erase(r) : r + 1;
    }

    int64_t LastMsgId()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_last;
    }
    void ResetLastMsgId()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_last = 0;
        m_anchored = false;
        m_locked = false;
        m_ahead.clear();
    }
    void LockLastMsgId()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_locked = true;
    }

    void BoardSysMsg(int64_t endSeq, IXDataArray* msgs)
    {
        std::vector<Json::Value> fresh;
        const uint32_t count = msgs ? Util::XData::GetMemberCount(msgs) : 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (uint32_t i = 0; i < count; ++i) {
            IXData* item = nullptr;
            if (!Util::XData::GetXData(msgs, i, &item) || !item)
                continue;
            TreeRef hold(item);
            const int64_t seq = Util::XData::GetINT64(item, L"MsgSeq", 0, 1, nullptr);
            if (seq > m_last && !m_ahead.count(seq))
                fresh.push_back(zed::TreeToJson(item));
        }
        m_locked = false;
        m_anchored = true;
        if (endSeq > m_last)
            m_last = endSeq;
        AbsorbLocked();
        for (const auto& n : fresh)
            DeliverNotifyLocked(n);
    }

    void DoExit()
    {
        StopConn();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_commands.clear();
        m_s2c.clear();
        m_connectSink = nullptr;
        m_connectCookie = 0;
        ResetSeqLocked();
    }

private:
    Center() = default;

    static std::string WsTarget(const std::string& url)
    {
        // The address rules of the HTTPS library, with ws/wss for http/https:
        // a board-service host is the local cloud; otherwise only ws:// to
        // loopback, and never a secure address downgraded to a plain one.
        std::string scheme = url.substr(0, url.find("://"));
        for (auto& ch : scheme)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (scheme != "ws" && scheme != "wss")
            return {};
        const std::string rest = url.substr(scheme.size());
        bool toCloud = false;
        const std::string resolved = httpscom::ResolveUrl((scheme == "ws" ? "http" : "https") + rest, toCloud);
        if (resolved.empty())
            return {};
        if (toCloud)
            return "ws" + resolved.substr(4); // http://127.0.0.1:port/... from the resolver
        if (scheme == "ws")
            return url; // plain, on loopback (the resolver allowed it)
        return {};      // a secure address elsewhere: this build cannot reach it
    }

    void Connect(const std::string& target, uint64_t generation)
    {
        auto conn = std::make_unique<localcloud::WsConnection>(
            [this, generation](const std::string& text) { OnFrame(generation, text); },
            [this, generation](bool) { OnClosed(generation); });
        std::string error;
        std::string token;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            token = m_boardToken;
        }
        const bool ok = conn->open(target, kConnectTimeoutMs, &error, 0, localcloud::BearerHeader(token));
        uint64_t task = 0;
        Aux::CSCenter::CConnectSink* sink = nullptr;
        uint64_t cookie = 0;
        std::unique_ptr<localcloud::WsConnection> stale;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (generation != m_generation) {
                stale = std::move(conn); // stopped or restarted meanwhile: report nothing
            } else {
                if (ok) {
                    m_conn = std::move(conn);
                    m_connected = true;
                }
                task = m_connectTask;
                sink = m_connectSink;
                cookie = m_connectCookie;
            }
        }
        if (stale) {
            stale->close();
            return;
        }
        if (!ok)
            Util::Log::Warn(kModule, L"connect failed: %S", error.c_str());
        const int code = ok ? 0 : 1;
        // The queue goes out right after the owner has seen the result, which
        // opens its gate. Not through ScheduleFlush: a flush still pending
        // (of an earlier connection, or on a task that no longer runs) would
        // stand in for it and run before the result, or never.
        Deliver(task, [this, sink, cookie, code] {
            if (CLifeValidBase::IsValid(cookie))
                sink->OnConnectResult(code);
            Flush();
        });
    }

    void OnClosed(uint64_t generation)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation == m_generation)
            m_connected = false;
        // Commands in flight end in their time-outs.
    }

    void OnFrame(uint64_t generation, const std::string& text)
    {
        Json::Value frame;
        if (!localcloud::ParseJsonText(text, frame) || !frame.isObject())
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation != m_generation)
            return;
        const Json::Value& replyTo = localcloud::jsonread::Member(frame, "reply");
        if (replyTo.isUInt64() && localcloud::jsonread::IsObject(frame, "data")) {
            auto it = m_commands.find(replyTo.asUInt64());
            if (it == m_commands.end())
                return; // cancelled or timed out
            Command c = it->second;
            m_commands.erase(it);
            const Json::Value data = localcloud::jsonread::Member(frame, "data");
            // The sender's own room message counts as received.
            if (localcloud::jsonread::Member(data, "MsgSeq").isInt64())
                NoteSeqLocked(jr::Int(data, "MsgSeq"));
            Deliver(c.task, [this, c, data] {
                TreeRef reply(zed::JsonToTree(data));
                if (reply.tree && CLifeValidBase::IsValid(c.sinkCookie))
                    c.sink->OnRecvReply(reply.tree, c.request->tree);
                ScheduleFlush(); // a reply may open the gate for queued commands
            });
        } else if (localcloud::jsonread::IsObject(frame, "notify")) {
            const Json::Value data = localcloud::jsonread::Member(frame, "notify");
            if (!localcloud::jsonread::Member(data, "MsgSeq").isInt64()) {
                DeliverNotifyLocked(data);
                return;
            }
            const int64_t seq = jr::Int(data, "MsgSeq");
            if (NoteSeqLocked(seq))
                DeliverNotifyLocked(data);
        }
    }

    // Records a room sequence number; false for one seen before.
    bool NoteSeqLocked(int64_t seq)
    {
        if (!m_anchored && !m_locked) {
            m_anchored = true;
            m_last = seq;
            return true;
        }
        if (seq <= m_last || m_ahead.count(seq))
            return false;
        m_ahead.insert(seq);
        if (!m_locked)
            AbsorbLocked();
        return true;
    }

    void AbsorbLocked()
    {
        while (m_ahead.count(m_last + 1))
            m_ahead.erase(++m_last);
        m_ahead.erase(m_ahead.begin(), m_ahead.upper_bound(m_last));
    }

    void ResetSeqLocked()
    {
        m_last = 0;
        m_anchored = false;
        m_locked = false;
        m_ahead.clear();
    }

    void DeliverNotifyLocked(const Json::Value& data)
    {
        const std::wstring cmd = platform::Utf8ToWide(localcloud::jsonread::Text(data, "CMDNO"));
        auto it = m_s2c.find(cmd);
        if (it == m_s2c.end())
            return;
        for (const auto& r : it->second)
            Deliver(r.task, [r, data] {
                TreeRef tree(zed::JsonToTree(data));
                if (tree.tree && CLifeValidBase::IsValid(r.cookie))
                    r.sink->OnMsgCome(tree.tree);
            });
    }

    bool SendLocked(Command& c)
    {
        if (!m_conn)
            return false;
        Json::Value frame;
        frame["id"] = static_cast<Json::UInt64>(c.id);
        frame["data"] = zed::TreeToJson(c.request->tree);
        if (!frame["data"].isObject())
            return false;
        // The board token of a login goes with the next connection's upgrade too.
        const std::string cmd = localcloud::jsonread::Text(frame["data"], "CMDNO");
        if ((cmd == "connect" || cmd == "reconnect") && frame["data"]["Token"].isString())
            m_boardToken = frame["data"]["Token"].asString();
        if (m_connected)
            m_conn->send(localcloud::ToJsonText(frame)); // a failed write ends in the time-out
        c.sent = true;
        return true;
    }

    // Queued commands go out on the connection sink's task, which answers
    // CanSendCmd there.
    void ScheduleFlush()
    {
        uint64_t task;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_connectSink || !m_connected || m_flushPending)
                return;
            m_flushPending = true;
            task = m_connectTask;
        }
        Deliver(task, [this] { Flush(); });
    }

    void Flush()
    {
        std::vector<std::pair<uint64_t, std::wstring>> queued;
        Aux::CSCenter::CConnectSink* sink;
        uint64_t cookie;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_flushPending = false;
            if (!m_connected)
                return;
            for (const auto& [id, c] : m_commands)
                if (!c.sent)
                    queued.emplace_back(id, c.cmd);
            sink = m_connectSink;
            cookie = m_connectCookie;
        }
        for (const auto& [id, cmd] : queued) {
            if (!CLifeValidBase::IsValid(cookie) || !sink->CanSendCmd(cmd.c_str()))
                continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_commands.find(id);
            if (it != m_commands.end() && !it->second.sent)
                SendLocked(it->second);
        }
    }

    void EnsureTimeoutThread()
    {
        if (m_timeoutThread)
            return;
        m_timeoutThread = true;
        std::thread([this] {
            for (;;) {
                std::this_thread::sleep_for(kTimeoutScan);
                std::vector<Command> expired;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    const uint64_t now = Util::Tick::GetTickCount64();
                    for (auto it = m_commands.begin(); it != m_commands.end();)
                        if (it->second.deadline <= now) {
                            expired.push_back(it->second);
                            it = m_commands.erase(it);
                        } else {
                            ++it;
                        }
                }
                for (const auto& c : expired)
                    Deliver(c.task, [c] {
                        if (CLifeValidBase::IsValid(c.sinkCookie))
                            c.sink->OnTimeout(c.request->tree);
                    });
            }
        }).detach();
    }

    std::mutex m_mutex;
    std::string m_boardToken; // the token of the last login command
    std::unique_ptr<localcloud::WsConnection> m_conn;
    bool m_connected = false;
    uint64_t m_generation = 0;
    Aux::CSCenter::CConnectSink* m_connectSink = nullptr;
    uint64_t m_connectCookie = 0;
    uint64_t m_connectTask = 0;
    bool m_flushPending = false;
    bool m_timeoutThread = false;
    uint64_t m_nextId = 1;
    std::map<uint64_t, Command> m_commands; // by id: queue order and outstanding
    std::map<std::wstring, std::vector<Registration>> m_s2c;
    int64_t m_last = 0;
    bool m_anchored = false;
    bool m_locked = false;
    std::set<int64_t> m_ahead; // delivered beyond the last contiguous number
};

} // namespace

namespace Aux::CSCenter {

CConnectSink::CConnectSink() = default;
CConnectSink::~CConnectSink() = default;
CSCenterSink::CSCenterSink() = default;
CSCenterSink::~CSCenterSink() = default;

int LWS_Init(const CString& uid, const CString& guid)
{
    Util::Log::Info(kModule, L"LWS_Init, uid: %s, guid: %s", uid.GetString(), guid.GetString());
    return 1;
}

int LWS_StartConn(const CString& url, CConnectSink* sink)
{
    return Center::Get().StartConn(url.GetString(), sink);
}

void LWS_StopConn()
{
    Center::Get().StopConn();
}

int IsNetAlive()
{
    // Usable while some interface other than loopback is up and running; the
    // local cloud itself needs only loopback, which is always there.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 1;
    int alive = 0;
    for (ifaddrs* a = list; a; a = a->ifa_next)
        if ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING))
            alive = 1;
    freeifaddrs(list);
    return alive;
}

int IsExistLoginCmd()
{
    return Center::Get().IsExistLoginCmd();
}

void DoExit()
{
    Center::Get().DoExit();
}

int HasPackage2Send()
{
    return Center::Get().HasPackage2Send();
}

} // namespace Aux::CSCenter

namespace Aux::S2CCenter {

CS2CenterSink::CS2CenterSink() = default;
CS2CenterSink::~CS2CenterSink() = default;

int RegSink(const wchar_t* command, CS2CenterSink* sink)
{
    return Center::Get().RegSink(command ? command : L"", sink);
}

void UnRegSink(const wchar_t* command, CS2CenterSink* sink)
{
    Center::Get().UnRegSink(command ? command : L"", sink);
}

int64_t GetLastMsgID()
{
    return Center::Get().LastMsgId();
}

void ResetLastMsgID()
{
    Center::Get().ResetLastMsgId();
}

void LockLastMsgID()
{
    Center::Get().LockLastMsgId();
}

void BoardSysMsg(const int64_t& end_seq, IXDataArray* msgs)
{
    Center::Get().BoardSysMsg(end_seq, msgs);
}

} // namespace Aux::S2CCenter

CCSSinkHelper::CCSSinkHelper() : m_task(OwnerTask()) {}

CCSSinkHelper::~CCSSinkHelper()
{
    Center::Get().Cancel(this, 0);
}

int CCSSinkHelper::Send(IXData* request, unsigned long long* id)
{
    return Center::Get().Submit(this, m_task, request, false, id);
}

int CCSSinkHelper::SendForce(IXData* request)
{
    return Center::Get().Submit(this, m_task, request, true, nullptr);
}

void CCSSinkHelper::Cancel(const int& id)
{
    Center::Get().Cancel(this, id);
}

void CCSSinkHelper::OnRecvReply(IXData* reply, IXData* request)
{
    evtRecvReply.Raise(reply, request);
}

void CCSSinkHelper::OnTimeout(IXData* request)
{
    evtTimeout.Raise(request);
}
