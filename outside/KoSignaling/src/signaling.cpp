// KoSignaling over the local cloud's signalling WebSocket (JSON messages
// {"type", "body"}). Connecting runs on a connector thread; messages and
// closes arrive on the socket's reader thread; both are the library's threads
// that call the callback. Callbacks pass a gate, so none runs after the
// instance is destroyed or the callback replaced.

#include "KoSignaling/KoSignaling.h"

#include "sigdecoder.h"

#include "wire/callbackgate.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"

#include <Poco/URI.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using localcloud::CallbackGate;
using localcloud::WsConnection;

// Meeting requests become JSON texts on one of two sockets, and what comes back is decoded into
// callbacks. Signaling builds each request body and hands it to Core, which owns the signalling
// socket, the optional message channel, their states and the callback pointer. A successful
// Connect only starts the work: the outcome arrives later as OnConnected or OnDisconnected, and
// requests other than customer messages need the signalling state to be kOpen. JoinMeeting also
// stores the identity and token that later connects and the channel's hello use. One mutex guards
// Core's state and is released before a callback runs.
constexpr int kConnectTimeoutMs = 5000;
// How long a connect waits for the close this end asked for to be told.
constexpr int kCloseWaitMs = 3000;

// Used for the signalling socket and the message channel alike. GetConnectState returns these
// numbers unchanged, so renumbering them changes what callers see.
enum ConnState { kClosed = 0, kConnecting = 1, kOpen = 2 };

// Copies a fixed-size character field without relying on a terminator: strnlen stops at the first
// zero or at size. A 4-byte field holding 'a', 'b', 0, 'x' gives "ab", and one with four non-zero
// bytes gives all four.
std::string text(const char* p, size_t size)
{
    return std::string(p, strnlen(p, size));
}
// Takes the array by reference so that N is deduced from the field itself. A plain pointer does
// not match this overload and needs its size passed.
template <size_t N>
std::string text(const char (&p)[N])
{
    return text(p, N);
}

Json::Value customerJson(const SigCustomer& c)
{
    Json::Value j;
    j["customer_id"] = static_cast<Json::Int64>(c.customer_id);
    j["device_id"] = c.device_id;
    j["device_type"] = c.device_type;
    return j;
}

// The list starts as an arrayValue because a default Json::Value is null: with no items the
// request then carries [] rather than null. The targets, board_users and stats lists are built the
// same way.
Json::Value itemsJson(const std::vector<SigMessageItem>& items)
{
    Json::Value list(Json::arrayValue);
    for (const auto& item : items) {
        Json::Value e;
        e["language"] = item.language;
        e["message_type"] = item.message_type;
        e["message_body"] = item.message_body;
        list.append(e);
    }
    return list;
}

// The six fields that identify the sender in most requests.
void putLocal(Json::Value& j, const std::string& requestId, const std::string& gid, int32_t session, int64_t customer,
              const std::string& device, int32_t deviceType)
{
    j["request_id"] = requestId;
    j["global_meeting_id"] = gid;
    j["session_id"] = session;
    j["customer_id"] = static_cast<Json::Int64>(customer);
    j["device_id"] = device;
    j["device_type"] = deviceType;
}

// Has to be owned by a shared_ptr, since startConnector and runConnect call shared_from_this.
// Threads and socket handlers keep weak references and lock them for one call, so a late event
// finds either a live Core or nothing.
class Core final : public std::enable_shared_from_this<Core> {
public:
    int32_t init(const char* logDir)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_initialised = true;
        // A null or empty directory leaves the path empty, which turns logging off.
        m_logPath = logDir && *logDir ? std::string(logDir) + "/KoSignaling.log" : std::string();
        return KOSIGNALING_OK;
    }

    int32_t setServerAddress(const wsocket_url_param* address)
    {
        if (!address || !address->url[0])
            return KOSIGNALING_ERR_INVALID_ARGUMENT;
        std::lock_guard<std::mutex> lock(m_mutex);
        // The address is copied, so the caller's struct need not outlive the call. A connect
        // already under way keeps the copy it took, and a new address counts from the next
        // Connect.
        m_address = *address;
        m_address.url[sizeof(m_address.url) - 1] = 0;
        m_haveAddress = true;
        return KOSIGNALING_OK;
    }

    // Swaps the sink in three steps: close the gate, change the pointer, open the gate again. The
    // gate is closed without m_mutex because a running deliver takes that mutex inside the gate,
    // and waiting for it with the lock held would deadlock. Setting the same pointer again returns
    // early and leaves the gate alone. A null callback is accepted, and events are then dropped in
    // deliver.
    int32_t setCallback(IKoSignalingCallback* callback)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_callback == callback)
                return KOSIGNALING_OK;
        }
        // Wait for callbacks of the old sink running on other threads.
        m_gate.close();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_callback = callback;
            // After destroy the gate must stay shut, so a late SetCallback may store a pointer but
            // cannot let callbacks through again.
            if (!m_destroyed)
                m_gate.open();
        }
        return KOSIGNALING_OK;
    }

    int32_t connect()
    {
        wsocket_url_param address{};
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // A socket whose close this end asked for is on its way out (its
            // close handshake): a meeting started right after a leave waits
            // for that close to be told, rather than being refused as busy.
            // Its own close report may connect at once.
            m_closedCv.wait_for(lock, std::chrono::milliseconds(kCloseWaitMs), [this] {
                // onClosed clears m_signalClosing only after OnDisconnected has returned. Without
                // the thread comparison, a Connect made inside that callback would wait for its
                // own caller and lose the full 3000 ms.
                return m_destroyed || !m_signalClosing || m_closeTeller == std::this_thread::get_id();
            });
            if (m_destroyed)
                return KOSIGNALING_ERR_NOT_INITIALISED;
            if (!m_haveAddress)
                return KOSIGNALING_ERR_NO_ADDRESS;
            // The wait above may also end by timeout, so the state decides here. If the old socket
            // still counts as open the caller gets BUSY; if its state is already kClosed and only
            // the callback is slow, the connect goes ahead.
            if (m_signalState != kClosed)
                return KOSIGNALING_ERR_BUSY;
            // Claimed under the same lock as the check, so of two simultaneous Connect calls one
            // gets through and the other sees kConnecting and gets BUSY.
            m_signalState = kConnecting;
            m_cancelSignal = false;
            address = m_address;
        }
        return startConnector(false, address);
    }

    int32_t disconnect()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_signalState == kConnecting) {
            // There is no socket to close yet, so only a flag is left. runConnect reads it once
            // its open attempt has ended, which means the close report can come as late as that
            // attempt takes.
            m_cancelSignal = true;
            return KOSIGNALING_OK;
        }
        if (m_signalState != kOpen || !m_signal)
            return KOSIGNALING_ERR_NOT_CONNECTED;
        // Set before close() and under the lock, so a Connect that follows on another thread
        // already sees the pending close and waits for it. onClosed needs the same lock and cannot
        // slip in between.
        m_signalClosing = true;
        m_signal->close();
        return KOSIGNALING_OK;
    }

    int32_t state()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_signalState;
    }

    // Works like connect, but takes its address with each call instead of from SetServerAddress,
    // and does not wait for a closing channel: until the close is noted in onClosed the answer is
    // BUSY.
    int32_t openMessageChannel(const wsocket_url_param* address)
    {
        if (!address || !address->url[0])
            return KOSIGNALING_ERR_INVALID_ARGUMENT;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_destroyed)
                return KOSIGNALING_ERR_NOT_INITIALISED;
            if (m_channelState != kClosed)
                return KOSIGNALING_ERR_BUSY;
            m_channelState = kConnecting;
            m_cancelChannel = false;
        }
        return startConnector(true, *address);
    }

    int32_t closeMessageChannel()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_channelState == kConnecting) {
            m_cancelChannel = true;
            return KOSIGNALING_OK;
        }
        if (m_channelState != kOpen || !m_channel)
            return KOSIGNALING_ERR_NOT_CONNECTED;
        m_channel->close();
        return KOSIGNALING_OK;
    }

    // Sends a request on the signalling socket (or the message channel).
    int32_t send(const std::string& type, const Json::Value& body, bool preferChannel = false)
    {
        Json::Value message;
        message["type"] = type;
        message["body"] = body;
        // The text is built before the lock is taken, so a large request does not hold up the
        // other threads while it is serialised.
        const std::string payload = localcloud::ToJsonText(message);
        std::lock_guard<std::mutex> lock(m_mutex);
        // With preferChannel the message channel is tried first. If it is not open, or its send
        // returns false, the same text goes to the signalling socket, so a customer message still
        // gets out without a channel.
        if (preferChannel && m_channelState == kOpen && m_channel && m_channel->send(payload))
            return KOSIGNALING_OK;
        if (m_signalState != kOpen || !m_signal)
            return KOSIGNALING_ERR_NOT_CONNECTED;
        // KOSIGNALING_OK means only that the socket's send returned true. The cloud's answer to
        // the request comes separately, through a callback.
        return m_signal->send(payload) ? KOSIGNALING_OK : KOSIGNALING_ERR_NOT_CONNECTED;
    }

    void rememberIdentity(int64_t customer, const std::string& device, int32_t deviceType, const std::string& gid,
                          const std::string& token)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_token = token;
        m_customer = customer;
        m_device = device;
        m_deviceType = deviceType;
        m_gid = gid;
    }

    // The order matters. The flags go first, so a connector that finishes now gives up its socket
    // and a waiting connect returns; then the gate shuts out callbacks; last the sockets are
    // freed. They are moved to locals under the lock but destroyed without it, because joining a
    // reader that is waiting for m_mutex in onClosed would otherwise never end.
    void destroy()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_destroyed = true;
            m_cancelSignal = true;
            m_cancelChannel = true;
        }
        m_closedCv.notify_all();
        m_gate.close();
        std::unique_ptr<WsConnection> signal;
        std::unique_ptr<WsConnection> channel;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            signal = std::move(m_signal);
            channel = std::move(m_channel);
        }
        signal.reset(); // closes and joins its reader (detaches when that is us)
        channel.reset();
    }

private:
    // The single way to the callback. The pointer is read afresh inside the gate and m_mutex is
    // released before fn runs, so the callback may call Connect, Disconnect or a request from
    // within, each of which locks that mutex.
    template <typename Fn>
    void deliver(Fn&& fn)
    {
        localcloud::RunGuarded(m_gate, [&] {
            IKoSignalingCallback* cb = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                cb = m_callback;
            }
            if (cb)
                fn(cb);
        });
    }

    // The caller must already have set the matching state to kConnecting and must not hold
    // m_mutex. Returning OK says only that the thread was started; success or failure of the
    // connection is reported by runConnect.
    int32_t startConnector(bool channel, const wsocket_url_param& address)
    {
        // The connector holds only a weak reference; once destroyed, whatever
        // it opens is closed again and nothing is reported.
        std::weak_ptr<Core> weak = shared_from_this();
        try {
            // The address is captured by value because the thread is detached and can outlive the
            // caller's struct.
            std::thread([weak, channel, address] {
                if (auto self = weak.lock())
                    self->runConnect(channel, address);
            }).detach();
        } catch (const std::system_error&) {
            // No thread means no later report, so the state is put back to kClosed here; otherwise
            // every further attempt would be refused as busy.
            std::lock_guard<std::mutex> lock(m_mutex);
            (channel ? m_channelState : m_signalState) = kClosed;
            return KOSIGNALING_ERR_BUSY;
        }
        return KOSIGNALING_OK;
    }

    // Runs one whole connect on the connector thread: build the URL, open the socket with at most
    // one retry elsewhere, store the result under the lock, then report it. A cancel does not
    // interrupt the open; it is looked at afterwards.
    void runConnect(bool channel, const wsocket_url_param& address)
    {
        Poco::URI uri;
        try {
            // Poco throws on an address it cannot parse. The catch below matters because an
            // exception leaving a std::thread function ends the process; the connect then goes on
            // with whatever uri holds.
            uri = Poco::URI(text(address.url));
            uri.addQueryParameter("connect_type", std::to_string(address.connect_type));
            uri.addQueryParameter("meeting_id", text(address.meeting_id));
            uri.addQueryParameter("gid", text(address.global_meeting_id));
            uri.addQueryParameter("extra", text(address.signal_extra));
            if (address.heartbeat_time > 0)
                uri.addQueryParameter("hb", std::to_string(address.heartbeat_time));
        } catch (...) {
        }
        std::weak_ptr<Core> weak = shared_from_this();
        // A factory, because the retry below needs a second connection object. The handlers hold
        // weak references since Core owns the socket and the socket owns its handlers: strong ones
        // would form a cycle and neither would be freed.
        auto makeConnection = [weak, channel] {
            return std::make_unique<WsConnection>(
                [weak, channel](const std::string& message) {
                    if (auto self = weak.lock())
                        self->onMessage(channel, message);
                },
                [weak, channel](bool requested) {
                    if (auto self = weak.lock())
                        self->onClosed(channel, requested);
                });
        };
        auto connection = makeConnection();
        std::string error;
        // The cloud sends at least a ping every heartbeat period: three
        // silent periods mean a dead peer, handled as a lost socket.
        const int readTimeoutMs = address.heartbeat_time > 0 ? 3 * address.heartbeat_time * 1000 : 0;
        std::string token;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            token = m_token; // known from the last join: a reconnection or the channel shows it at once
        }
        std::string url = uri.toString();
        bool opened = connection->open(url, kConnectTimeoutMs, &error, readTimeoutMs, localcloud::BearerHeader(token));
        // Checked left to right: relocation is tried only after a failed open that does not count
        // as refused. Each of the two opens gets its own kConnectTimeoutMs.
        if (!opened && !connection->refused() && localcloud::RelocateLocalCloudUrl(url)) {
            // The local cloud was restarted on another port (or none ran and
            // one was started): the same address there.
            log(std::string(channel ? "channel" : "signal") + " connect failed: " + error + "; the cloud moved");
            connection = makeConnection();
            error.clear();
            opened = connection->open(url, kConnectTimeoutMs, &error, readTimeoutMs, localcloud::BearerHeader(token));
        }
        bool cancelled = false;
        std::unique_ptr<WsConnection> retired; // the previous, closed socket; freed outside the lock
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The lock is released before the connection is destroyed, since connection was
            // declared outside this block. Its close handler also needs m_mutex if it gets as far
            // as onClosed.
            if (m_destroyed)
                return; // the connection closes silently as it goes out of scope
            cancelled = channel ? m_cancelChannel : m_signalState == kConnecting && m_cancelSignal;
            if (opened) {
                (channel ? m_channelState : m_signalState) = kOpen;
                if (!channel)
                    m_signalClosing = false; // the old socket is retired below
                // The old object is still here because onClosed runs on that socket's own reader
                // and only changes the state. It is replaced now and destroyed after the lock is
                // released, as its reader may still need m_mutex to finish.
                retired = std::move(channel ? m_channel : m_signal);
                (channel ? m_channel : m_signal) = std::move(connection);
            } else {
                (channel ? m_channelState : m_signalState) = kClosed;
            }
        }
        retired.reset();
        log(std::string(channel ? "channel" : "signal") + (opened ? " connected" : " connect failed: " + error));
        if (!opened) {
            // Exactly one close report for a connect that failed.
            deliver([&](IKoSignalingCallback* cb) {
                if (channel)
                    cb->OnMessageChannelClosed(cancelled);
                else
                    cb->OnDisconnected(cancelled);
            });
            return;
        }
        if (cancelled) {
            // The cancel came while the socket was opening. It was stored first so that its close
            // runs through onClosed like any other, and OnConnected is not called for it.
            std::lock_guard<std::mutex> lock(m_mutex);
            (channel ? m_channel : m_signal)->close(); // reported as a requested close
            return;
        }
        // The channel introduces itself with the identity of the last join. The hello goes out
        // before OnMessageChannelOpened, so messages sent from that callback follow it.
        if (channel) {
            Json::Value hello;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                hello["customer_id"] = static_cast<Json::Int64>(m_customer);
                hello["token"] = m_token;
                hello["device_id"] = m_device;
                hello["device_type"] = m_deviceType;
                // A meeting id in the channel's own address wins over the one remembered from the
                // join. Indexing [0] on an empty std::string is defined and yields the terminator,
                // so an empty field selects m_gid.
                hello["global_meeting_id"] = text(address.global_meeting_id)[0] ? text(address.global_meeting_id) : m_gid;
            }
            Json::Value message;
            message["type"] = "hello";
            message["body"] = hello;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_channel)
                m_channel->send(localcloud::ToJsonText(message));
        }
        deliver([&](IKoSignalingCallback* cb) {
            if (channel)
                cb->OnMessageChannelOpened();
            else
                cb->OnConnected();
        });
    }

    // The state becomes kClosed before the callback, so OnDisconnected may call Connect and pass
    // its busy check. m_closeTeller marks this thread for that case. Only after the callback are
    // both marks cleared and the waiting connects woken, so another thread's connect normally
    // starts after the close has been told.
    void onClosed(bool channel, bool requested)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            (channel ? m_channelState : m_signalState) = kClosed;
            if (!channel)
                m_closeTeller = std::this_thread::get_id();
        }
        log(std::string(channel ? "channel" : "signal") + (requested ? " closed" : " lost"));
        deliver([&](IKoSignalingCallback* cb) {
            if (channel)
                cb->OnMessageChannelClosed(requested);
            else
                cb->OnDisconnected(requested);
        });
        if (channel)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_signalClosing = false;
            m_closeTeller = std::thread::id();
        }
        m_closedCv.notify_all();
    }

    // Both sockets are decoded in the same way, so the flag telling them apart is not used.
    void onMessage(bool, const std::string& payload)
    {
        deliver([&](IKoSignalingCallback* cb) { kosignaling::DecodeServerMessage(payload, *cb); });
    }

    // Takes m_mutex itself to copy the path, so it must not be called with that lock held. The
    // file is opened for appending on each call and written outside the lock.
    void log(const std::string& line)
    {
        std::string path;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            path = m_logPath;
        }
        if (path.empty())
            return;
        std::ofstream out(path, std::ios::app);
        out << line << "\n";
    }

    // Guards the fields below except the gate. It is not recursive, so code holding it must not
    // call deliver, log or startConnector.
    std::mutex m_mutex;
    CallbackGate m_gate;
    IKoSignalingCallback* m_callback = nullptr;
    bool m_initialised = false;
    bool m_destroyed = false;
    std::string m_logPath;
    wsocket_url_param m_address{};
    bool m_haveAddress = false;
    int m_signalState = kClosed;
    int m_channelState = kClosed;
    // A close of the signal socket this end asked for, not yet told; the
    // thread telling it, and the connects waiting for it.
    bool m_signalClosing = false;
    std::thread::id m_closeTeller;
    std::condition_variable m_closedCv;
    bool m_cancelSignal = false;
    bool m_cancelChannel = false;
    // Stays set after the socket has closed, until the next successful connect or destroy replaces
    // it. A non-null pointer therefore does not mean connected; check m_signalState as well.
    std::unique_ptr<WsConnection> m_signal;
    std::unique_ptr<WsConnection> m_channel;
    int64_t m_customer = 0;
    std::string m_token; // the access token of the last join
    std::string m_device;
    int32_t m_deviceType = 0;
    std::string m_gid;
};

class Signaling final : public IKoSignaling {
public:
    Signaling() : m_core(std::make_shared<Core>()) {}
    // Calls destroy explicitly because a connector thread may hold a strong reference for a
    // moment, in which case dropping m_core would not end Core here.
    ~Signaling() { m_core->destroy(); }

    int32_t Init(const char* logDir) override { return m_core->init(logDir); }
    int32_t SetServerAddress(const wsocket_url_param* address) override { return m_core->setServerAddress(address); }
    int32_t SetCallback(IKoSignalingCallback* callback) override { return m_core->setCallback(callback); }
    int32_t Connect() override { return m_core->connect(); }
    int32_t Disconnect() override { return m_core->disconnect(); }
    int32_t GetConnectState() override { return m_core->state(); }

    int32_t JoinMeeting(const JoinMeetingParam* p) override
    {
        if (!p)
            return KOSIGNALING_ERR_INVALID_ARGUMENT;
        Json::Value j;
        j["request_id"] = p->request_id;
        j["global_meeting_id"] = p->global_meeting_id;
        j["customer_id"] = static_cast<Json::Int64>(p->customer_id);
        j["device_id"] = p->device_id;
        j["device_type"] = p->device_type;
        j["company_id"] = p->company_id;
        j["join_type"] = p->join_type;
        j["meeting_id"] = p->meeting_id;
        j["meeting_key"] = p->meeting_key;
        j["nick_name"] = p->nick_name;
        j["meeting_type"] = p->meeting_type;
        j["launch_type"] = p->launch_type;
        j["call_type"] = p->call_type;
        j["subscriber_id"] = static_cast<Json::Int64>(p->subscriber_id);
        j["app_version_code"] = p->app_version_code;
        j["app_version_name"] = p->app_version_name;
        j["device_msg"] = p->device_msg;
        j["token"] = p->token;
        j["language_id"] = p->language_id;
        j["join_meeting_mute"] = p->join_meeting_mute;
        j["join_video_mute"] = p->join_video_mute;
        j["join_leave_remind"] = p->join_leave_remind;
        j["share_screen_directly"] = p->share_screen_directly;
        j["remove_audio_mute"] = p->remove_audio_mute;
        j["camera_state"] = p->camera_state;
        j["mic_state"] = p->mic_state;
        j["remind_receiver"] = p->remind_receiver;
        j["request_mode"] = p->request_mode;
        j["share_add_watermark"] = p->share_add_watermark;
        j["not_meeting_remind"] = p->not_meeting_remind;
        j["product"] = p->product;
        j["app_nick_name"] = p->app_nick_name;
        j["avatar_url"] = p->avatar_url;
        j["open_id"] = p->open_id;
        j["group_uid"] = p->group_uid;
        j["forbid_screenshot"] = p->forbid_screenshot;
        j["request_flag"] = p->request_flag;
        j["join_flag"] = p->join_flag;
        // Stored before sending and kept even if the send fails, so a join tried without a
        // connection still supplies the token for the next connect.
        m_core->rememberIdentity(p->customer_id, p->device_id, p->device_type, p->global_meeting_id, p->token);
        return m_core->send("join", j);
    }

    // Sends the request only. The socket stays open until Disconnect is called or the connection
    // ends.
    int32_t LeaveMeeting(const LeaveMeetingParam* p) override
    {
        if (!p)
            return KOSIGNALING_ERR_INVALID_ARGUMENT;
        Json::Value j;
        putLocal(j, p->request_id, p->global_meeting_id, p->session_id, p->customer_id, p->device_id, p->device_type);
        return m_core->send("leave", j);
    }

    int32_t MeetingPrivilegeManage(const MeetingEventParam* p) override { return meetingEvent("meeting_event", p); }
    int32_t CustomerPrivilegeApply(const MeetingEventParam* p) override { return meetingEvent("apply", p); }

    int32_t CustomerPrivilegeManage(const CustomerEventParam* p) override
    {
        if (!p || p->customer_event.empty())
            return KOSIGNALING_ERR_INVALID_ARGUMENT;
        Json::Value j;
        putLocal(j, p->request_id, p->global_meeting_id, p->session_id, p->customer_id, p->device_id, p->device_type);
        j["customer_event"] = p->customer_event;
        j["customer_event_param"] = p->customer_event_param;
        j["target_customer_id"] = static_cast<Json::Int64>(p->target_customer_id);
        j["target_device_id"] = p->target_device_id;
        j["target_device_type"] = p->target_device_type;
        Json::Value targets(Json::arrayValue);
        // The list is sent next to the single target_ fields above, and neither is checked against
        // the other.
        for (const auto& t : p->targets)
            targets.append(customerJson(t));
        j["targets"] = targets;
        return m_core->send("customer_event", j);
    }

    int32_t CustomerInfoUpdate(const CustomerInfoParam* p) override
    {
        if (!p || p->customer_info_event.empty())
            return KOSIGNALING_ERR_INVALID_ARGUMENT;
        Json::Value j;
        putLocal(j, p->request_id, p->global_meeting_id, p->session_id, p->customer_id, p->device_id, p->device_type);
        j["customer_info_event"] = p->customer_info_event;
        j["customer_info_event_param"] = p->customer_info_event_param;
        Json::Value users(Json::arrayValue);
        for (const auto& u : p->board_users) {
            Json::Value e;
            e["uuid"] = u.uuid;
            e["right"] = u.right;
            e["nick_name"] = u.nick_name;
            e["state"] = u.state;
            users.append(e);
        }
        j["board_users"] = users;
        return m_core->send("info_update", j);
    }

    int32_t DiscussPrivilegeApply(const DiscussApplyParam* p) override
    {
        if (!p || p->discuss_event.empty())
            return KOSIGNALING_ERR_INVALID_ARGUMENT;
        Json::Value j;
        j["request_id"] = p->request_id;
        j["global_meeting_id"] = p->global_meeting_id;
        j["session_id"] = p->session_id;
        j["req_uuid"] = p->req_uuid;
        j["discuss_event"] = p->discuss_event;
        j["discuss_event_param"] = p->discuss_event_param;
        return m_core->send("discuss_apply", j);
    }

    int32_t CustPrivilegeReply(const PrivilegeReplyParam* p) override
    {
        if (!p || p->request_id.empty())
            return KOSIGNALING_ERR_INVALID_ARGUMENT;
        Json::Value j;
        j["result_code"] = p->result_code;
        j["result_detail"] = p->result_detail;
        j["request_id"] = p->request_id;
        j["global_meeting_id"] = p->global_meeting_id;
        j["customer_id"] = static_cast<Json::Int64>(p->customer_id);
        j["device_id"] = p->device_id;
        j["device_type"] = p->device_type;
        return m_core->send("reply", j);
    }

    int32_t OpenMessageChannel(const wsocket_url_param* address) override { return m_core->openMessageChannel(address); }
    int32_t CloseMessageChannel() override { return m_core->closeMessageChannel(); }

    int32_t SendCustomerMessage(const CustomerMessageParam* p) override
    {
        if (!p)
            return KOSIGNALING_ERR_INVALID_ARGUMENT;
        Json::Value j;
        putLocal(j, p->request_id, p->global_meeting_id, p->session_id, p->customer_id, p->device_id, p->device_type);
        j["message_id"] = p->message_id;
        j["timestamp"] = static_cast<Json::Int64>(p->timestamp);
        j["items"] = itemsJson(p->items);
        // The one request that passes preferChannel as true.
        return m_core->send("message", j, true);
    }

    int32_t SendHeartbeatAnswer(const HeartbeatAnswer* p) override
    {
        if (!p)
            return KOSIGNALING_ERR_INVALID_ARGUMENT;
        Json::Value j;
        putLocal(j, p->request_id, p->global_meeting_id, p->session_id, p->customer_id, p->device_id, p->device_type);
        j["net_level"] = p->net_level;
        Json::Value stats(Json::arrayValue);
        for (int32_t s : p->stats)
            stats.append(s);
        j["stats"] = stats;
        return m_core->send("heartbeat", j);
    }

private:
    // Shared by MeetingPrivilegeManage and CustomerPrivilegeApply, whose messages differ only in
    // the type string. An empty meeting_event is rejected before anything is sent.
    int32_t meetingEvent(const char* type, const MeetingEventParam* p)
    {
        if (!p || p->meeting_event.empty())
            return KOSIGNALING_ERR_INVALID_ARGUMENT;
        Json::Value j;
        putLocal(j, p->request_id, p->global_meeting_id, p->session_id, p->customer_id, p->device_id, p->device_type);
        j["meeting_event"] = p->meeting_event;
        j["meeting_event_param"] = p->meeting_event_param;
        return m_core->send(type, j);
    }

    std::shared_ptr<Core> m_core;
};

std::mutex g_instanceMutex;
Signaling* g_instance = nullptr;

} // namespace

extern "C" {

// Creates the instance on the first call and returns the same one until it is destroyed. A call
// after that makes a fresh instance, which knows no address, callback or token.
IKoSignaling* GetSignalingInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance)
        g_instance = new (std::nothrow) Signaling;
    return g_instance;
}

void DestroySignalingInstance()
{
    Signaling* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        instance = g_instance;
        g_instance = nullptr;
    }
    // Done outside g_instanceMutex, because it can wait for a callback that is itself calling
    // GetSignalingInstance. Deleting null does nothing, so a second call is harmless, but pointers
    // handed out earlier are invalid from here on.
    delete instance; // stops callbacks, closes the sockets, joins the library's threads
}

} // extern "C"
