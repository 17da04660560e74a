/*
 * Creates, initialises and tears down the single adapter, and runs its log, its worker threads and
 * its delayed tasks. GetMTGSignalInstance makes the object, Init then connects the meeting and
 * signalling libraries, and DestroyMTGSignalInstance stops and deletes it. Work in the background
 * goes through StartThread into a WorkerSet, which the destructor closes and joins before it
 * releases the libraries. Delayed tasks share four slots under m_timerLock: ScheduleTask fills a
 * slot and starts a thread that waits for the deadline, and CancelTasks empties slots. The text
 * helpers at the top keep passwords and share codes out of log lines.
 */
#include "mtgsignalmanage.h"

#include "adapterclock.h"
#include "mtgsignalcallback.h"

#include "KoMeetingApi/KoMeetingApi.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <cstring>

namespace mtgsignal {
namespace {

// Null before the first GetMTGSignalInstance and again after DestroyMTGSignalInstance, so users of
// Instance() must be ready for null.
MTGSignalManage* g_adapter = nullptr;

// The slot number is the bit position of the task kind, for example kind 8 gives slot 3.
// CancelTasks relies on the same order. A kind not listed here shares slot 0 with
// TASK_SIGNAL_RECONNECT.
int slotOfKind(int32_t kind)
{
    switch (kind) {
    case TASK_MESSAGE_RECONNECT:
        return 1;
    case TASK_KIND_4:
        return 2;
    case TASK_RETRIEVE_INFO:
        return 3;
    default:
        return 0;
    }
}

// Matches part of the key in any letter case, so "meeting_password" and "UserPwd" both count.
// Array elements have no key and arrive here as null.
bool isSecretKey(const char* key)
{
    if (!key)
        return false;
    std::string k(key);
    for (auto& c : k)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k.find("password") != std::string::npos || k.find("pwd") != std::string::npos ||
           k.find("share_code") != std::string::npos || k.find("sharecode") != std::string::npos;
}

// Walks the tree in depth. A plain value under a secret key becomes the string "***", even if it
// was a number. An object or array under such a key is not replaced but entered, and its members
// are judged by their own keys.
void maskSecrets(cJSON* node)
{
    for (cJSON* child = node ? node->child : nullptr; child; child = child->next) {
        if (isSecretKey(child->string) && !cJSON_IsObject(child) && !cJSON_IsArray(child)) {
            // Replaced in place: a lookup by key would find an earlier item of
            // the same name (already masked) and the walk would never end.
            cJSON* masked = cJSON_CreateString("***");
            if (!masked)
                return;
            // The key text moves to the new item instead of being copied. The old item must give
            // up its pointer, since replacing deletes it and would free the key that the new item
            // now uses. The const flag moves along because it tells cJSON whether the key may be
            // freed.
            masked->string = child->string;
            masked->type |= child->type & cJSON_StringIsConst;
            child->string = nullptr;
            child->type &= ~cJSON_StringIsConst;
            if (!cJSON_ReplaceItemViaPointer(node, child, masked)) {
                cJSON_Delete(masked);
                return;
            }
            // The old item is freed by now, so the loop has to step on from its replacement.
            child = masked;
        } else {
            maskSecrets(child);
        }
    }
}

} // namespace

MTGSignalManage* Instance()
{
    return g_adapter;
}

std::string Masked(const std::string& secret)
{
    // "secret" is shown as "<6 bytes>".
    return "<" + std::to_string(secret.size()) + " bytes>";
}

std::string RedactedParams(const std::string& eventCode, const std::string& params)
{
    if (params.empty())
        return params;
    cJSON* root = cJSON_Parse(params.c_str());
    // Text that is not JSON is reduced to its length for 010100, whose parameter paramFor sends as
    // a password. For other codes it is returned unchanged.
    if (!root)
        return eventCode == "010100" ? Masked(params) : params;
    maskSecrets(root);
    char* printed = cJSON_PrintUnformatted(root);
    std::string out = printed ? printed : Masked(params);
    cJSON_free(printed);
    cJSON_Delete(root);
    return out;
}

// ---------------------------------------------------------------------------

bool WorkerSet::start(std::function<void()> fn)
{
    // Held through the closed test, the reaping and the launch, so closeAndJoin either sees the
    // new thread in the list or has already barred it.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return false;
    // Reap workers that have ended.
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        // The flag is set after the worker's function returns, so this join waits only for the
        // thread's last instructions. Ended workers stay listed until the next start or the final
        // close.
        if (it->done->load()) {
            if (it->thread.joinable())
                it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
    // Shared by the thread and its list entry, so the flag stays valid whichever of them goes
    // first.
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread t([fn = std::move(fn), done] {
            // The function must not throw, because an exception leaving a thread ends the process.
            fn();
            done->store(true);
        });
        m_workers.push_back(Worker{std::move(t), done});
    } catch (const std::system_error&) {
        // The system could not create a thread. The function is dropped without having run.
        return false;
    }
    return true;
}

// The list is taken out under the lock and joined without it. A worker still running may call
// start(), which needs the same lock, and joining it while holding the lock would block both for
// good. Such a late start gets false.
void WorkerSet::closeAndJoin()
{
    std::list<Worker> workers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        workers.swap(m_workers);
    }
    for (auto& w : workers) {
        if (!w.thread.joinable())
            continue;
        // A thread cannot join itself.
        if (w.thread.get_id() == std::this_thread::get_id())
            w.thread.detach(); // destroyed from inside one of our own workers
        else
            w.thread.join();
    }
}

// ---------------------------------------------------------------------------

MTGSignalManage::MTGSignalManage()
{
    m_running = true;
}

MTGSignalManage::~MTGSignalManage()
{
    m_running = false;
    // Wake the delayed tasks and wait for every thread of ours, so that none
    // outlives the libraries and locks it uses.
    m_closing = true;
    // 15 is 1 + 2 + 4 + 8, so all four slots are emptied. m_closing is set before this and before
    // the wake-up, so that a woken wait finds its stop condition true and ScheduleTask takes no
    // new work.
    CancelTasks(15);
    WakeWaiters();
    m_workers.closeAndJoin();

    ResetRequests();
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        // Wipes the personal data and secrets from memory. The lock is the one under which other
        // threads read these fields.
        std::memset(m_req.meeting_id, 0, sizeof(m_req.meeting_id));
        std::memset(m_req.meeting_password, 0, sizeof(m_req.meeting_password));
        std::memset(m_req.nick_name, 0, sizeof(m_req.nick_name));
        std::memset(m_req.token, 0, sizeof(m_req.token));
        std::memset(m_shareCode, 0, sizeof(m_shareCode));
        std::memset(&m_info, 0, sizeof(m_info));
    }
    MeetingApi_Destroy();
    if (m_signaling) {
        // The library lets go of the callback object before m_callback is destroyed below.
        m_signaling->SetCallback(nullptr);
        DestroySignalingInstance();
        m_signaling = nullptr;
    }
    m_callback.reset();
    ReleaseResult(1);
    ReleaseResult(2);
    ReleaseResult(3);
    std::free(m_appointment.attendees);
    m_appointment.attendees = nullptr;
}

// Returns 0 when ready and -1 otherwise. A second call keeps the callback object already made. A
// null logDir reaches the signalling library as an empty string.
int32_t MTGSignalManage::Init(const char* logDir)
{
    MeetingApi_Init(logDir);
    m_signaling = GetSignalingInstance();
    if (!m_callback)
        m_callback = std::make_unique<MTGSignalCallback>(*this);
    if (!m_signaling || !m_callback)
        return -1;
    return m_signaling->Init(logDir ? logDir : "") == 0 ? 0 : -1;
}

void MTGSignalManage::SetCallback(IMTGSignalCallback* sink)
{
    // The sink is not owned and is not deleted here. Null switches the log output off.
    m_sink = sink;
}

bool MTGSignalManage::SetPublicParametor(MTGPublicParams* params, int32_t flag)
{
    Log(1, "MTGSignalManage SetPublicParametor");
    if (!params) {
        Log(1, "MTGSignalManage SetPublicParametor params is null");
        return false;
    }
    MeetingPublicParams p;
    // Zeroed first, so that fields not set below go out as zero.
    std::memset(&p, 0, sizeof(p));
    p.net_flag = params->net_flag;
    p.app_env = params->app_env;
    p.customer_id = params->customer_id;
    p.subscriber_id = params->subscriber_id;
    p.device_type = params->device_type;
    p.language = params->language;
    // The caller's arrays need not be terminated: read at most their size.
    CopyText(p.device_id, Text(params->device_id));
    CopyText(p.app_package_name, Text(params->app_package_name));
    CopyText(p.app_version_name, Text(params->app_version_name));
    CopyText(p.app_version_code, Text(params->app_version_code));
    CopyText(p.app_version, Text(params->app_version));
    CopyText(p.reserved_text, Text(params->reserved_text));
    CopyText(p.device_ext, Text(params->device_ext));
    CopyText(p.token, Text(params->token));
    CopyText(p.product_code, Text(params->product_code));
    // For these two device types the product code given by the caller is overridden.
    if (params->device_type == 30 || params->device_type == 50)
        CopyText(p.product_code, "kochat");
    {
        // A refresh ends the old token: the meeting's own rejoin takes the new one.
        std::lock_guard<std::mutex> lock(m_dataLock);
        // Both must be set: an empty new token leaves the old one in place, and a request without
        // a token does not gain one.
        if (p.token[0] && m_req.token[0])
            CopyText(m_req.token, Text(p.token));
    }
    return MeetingApi_SetPublicParameters(&p, flag) == 0;
}

void MTGSignalManage::Stop()
{
    // Only lowers the flag that running() reports. Threads and libraries stay until the
    // destructor.
    m_running = false;
}

void MTGSignalManage::Log(int level, const std::string& text)
{
    // Loaded once, so a SetCallback(nullptr) from another thread cannot clear the pointer between
    // the test and the call.
    if (IMTGSignalCallback* s = m_sink.load())
        s->OnWriter(level, text.c_str());
}

bool MTGSignalManage::StartThread(std::function<void()> fn)
{
    return m_workers.start(std::move(fn));
}

// Each call starts its own waiting thread, but a slot holds one function. Suppose kind 2 is
// scheduled at 0 ms and again at 1000 ms, both with a delay of 5000. The first wait ends at 5000
// and runs the second function with the second text, and the wait ending at 6000 finds the slot
// empty.
void MTGSignalManage::ScheduleTask(std::function<void(const std::string&)> fn, const std::string& text, int32_t kind,
                                   int32_t delayMs)
{
    if (m_closing)
        return;
    const int slot = slotOfKind(kind);
    {
        std::lock_guard<std::recursive_mutex> lock(m_timerLock);
        m_slots[slot].function = std::move(fn);
        m_slots[slot].delay_ms = delayMs;
        m_slots[slot].kind = kind;
        m_slots[slot].text = text;
        ++m_slots[slot].generation;
    }
    // The deadline is taken now, on the scheduling thread.
    const uint64_t deadline = MonotonicMs() + static_cast<uint64_t>(delayMs > 0 ? delayMs : 0);
    // Capturing this is allowed because the destructor waits for the workers.
    StartThread([this, slot, deadline] {
        if (!WaitUntil(deadline, [this] { return m_closing.load(); }))
            return;
        // Held while the task runs, so delayed tasks run one at a time. The mutex is recursive so
        // that a task may itself call ScheduleTask or CancelTasks.
        std::lock_guard<std::recursive_mutex> lock(m_timerLock);
        if (m_closing || !m_slots[slot].function)
            return;
        // The slot's newest function runs with the slot's newest text, once:
        // a wait that ends later finds the slot empty unless it was filled
        // again meanwhile.
        auto fn = m_slots[slot].function;
        const std::string text = m_slots[slot].text;
        const uint64_t generation = m_slots[slot].generation;
        fn(text);
        // If the task scheduled its own slot again, the generation has moved on, say from 4 to 5,
        // and the new function must stay.
        if (m_slots[slot].generation == generation)
            m_slots[slot].function = nullptr;
    });
}

// A mask of 10, for example, is 2 + 8 and empties slots 1 and 3. The waiting threads are not
// stopped; they find no function at their deadline. A task running on another thread holds the
// lock, so this call returns after that task.
void MTGSignalManage::CancelTasks(int32_t mask)
{
    std::lock_guard<std::recursive_mutex> lock(m_timerLock);
    static constexpr int32_t kBits[4] = {1, 2, 4, 8};
    for (int i = 0; i < 4; ++i)
        if (mask & kBits[i])
            m_slots[i].function = nullptr;
}

} // namespace mtgsignal

using mtgsignal::MTGSignalManage;

extern "C" {

// Null when memory runs out. The object still needs Init before the signalling library can be
// used.
IMTGSignal* GetMTGSignalInstance()
{
    if (!mtgsignal::g_adapter)
        mtgsignal::g_adapter = new (std::nothrow) MTGSignalManage();
    return mtgsignal::g_adapter;
}

void DestroyMTGSignalInstance()
{
    MTGSignalManage* adapter = mtgsignal::g_adapter;
    if (!adapter)
        return;
    // Lowers the running flag first, so that workers can already see the end while the delete
    // below waits for them.
    adapter->Stop();
    delete adapter;
    mtgsignal::g_adapter = nullptr;
}

} // extern "C"
