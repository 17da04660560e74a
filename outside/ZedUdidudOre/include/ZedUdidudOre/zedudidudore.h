#pragma once

// The whiteboard stack's websocket library: one connection to the board
// service, commands with replies or time-outs, and server notifications by
// "CMDNO". Every tree is an IXData naming its command in "CMDNO".
//
// Delivery: replies, time-outs, connection results and notifications are
// posted to the task-pool task that constructed the sink (for a connection
// sink: the task that started the connection) and run there, so owners see
// them on their own thread (the window library's GUI task). A sink that is
// gone by then is skipped: sinks are CLifeValidBase objects.

#include <Common/lifevalid.h>
#include <Common/xdata/ixdata.h>
#include <platform/cstring.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#define ZEDUDIDUDORE_API __attribute__((visibility("default")))

namespace Aux::CSCenter {

// Connection results and the send gate of queued commands.
class ZEDUDIDUDORE_API CConnectSink : public CLifeValidBase {
public:
    CConnectSink();
    ~CConnectSink() override;
    virtual void OnConnectResult(const int& errCode) = 0;
    virtual void OnMsgEchoResult(const int& is_succeed) = 0;
    // Whether a command queued by SendForce may go out now.
    virtual int CanSendCmd(const wchar_t* cmd) = 0;
};

// Receiver of one command's outcome.
class ZEDUDIDUDORE_API CSCenterSink : public CLifeValidBase {
public:
    CSCenterSink();
    ~CSCenterSink() override;
    virtual void OnRecvReply(IXData* reply, IXData* request) = 0;
    virtual void OnTimeout(IXData* request) = 0;
};

ZEDUDIDUDORE_API int LWS_Init(const CString& uid, const CString& guid);
// Non-zero: the attempt was started and exactly one OnConnectResult follows.
// The address must be a configured board-service address (served by the local
// cloud) or a ws:// address on loopback.
ZEDUDIDUDORE_API int LWS_StartConn(const CString& url, CConnectSink* sink);
ZEDUDIDUDORE_API void LWS_StopConn();
ZEDUDIDUDORE_API int IsNetAlive();
// Non-zero while a "connect" command queued by SendForce waits to be sent.
ZEDUDIDUDORE_API int IsExistLoginCmd();
// Drops the connection, every queued and outstanding command (without a
// report) and every registration.
ZEDUDIDUDORE_API void DoExit();
// Non-zero while a command waits to be sent (only the older engine asks).
ZEDUDIDUDORE_API int HasPackage2Send();

} // namespace Aux::CSCenter

namespace Aux::S2CCenter {

class ZEDUDIDUDORE_API CS2CenterSink : public CLifeValidBase {
public:
    CS2CenterSink();
    ~CS2CenterSink() override;
    // The tree is valid during the call.
    virtual void OnMsgCome(IXData* notification) = 0;
};

ZEDUDIDUDORE_API int RegSink(const wchar_t* command, CS2CenterSink* sink);
ZEDUDIDUDORE_API void UnRegSink(const wchar_t* command, CS2CenterSink* sink);

// Sequence numbers ("MsgSeq") of the board messages received in the room.
ZEDUDIDUDORE_API int64_t GetLastMsgID();
ZEDUDIDUDORE_API void ResetLastMsgID();
// Holds the last sequence number until BoardSysMsg hands over the pulled
// messages.
ZEDUDIDUDORE_API void LockLastMsgID();
// Delivers the pulled messages not seen yet and continues at end_seq.
ZEDUDIDUDORE_API void BoardSysMsg(const int64_t& end_seq, IXDataArray* msgs);

} // namespace Aux::S2CCenter

// One raisable list of (object, member function) handlers. A handler runs
// only while its object's CLifeValidBase cookie is valid.
template <typename... Args>
class CCSSinkEvent final {
public:
    CCSSinkEvent() = default;
    CCSSinkEvent(const CCSSinkEvent&) = delete;
    CCSSinkEvent& operator=(const CCSSinkEvent&) = delete;

    template <typename T>
    void AddHandler(T* object, void (T::*method)(Args...))
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Handler h;
        h.object = object;
        h.cookie = static_cast<CLifeValidBase*>(object)->GetPrivCookie();
        h.call = [object, method](Args... args) { (object->*method)(args...); };
        m_handlers.insert(m_handlers.begin(), std::move(h));
    }
    void RemoveHandlers(const void* object)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (auto& h : m_handlers)
            if (h.object == object)
                h.removed = true;
    }
    void RemoveAll()
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (auto& h : m_handlers)
            h.removed = true;
    }
    void Raise(Args... args)
    {
        std::vector<std::function<void(Args...)>> live;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            for (auto it = m_handlers.begin(); it != m_handlers.end();) {
                if (it->removed || !CLifeValidBase::IsValid(it->cookie)) {
                    it = m_handlers.erase(it);
                    continue;
                }
                live.push_back(it->call);
                ++it;
            }
        }
        // Called without the lock, so a handler may remove itself.
        for (auto& call : live)
            call(args...);
    }

private:
    struct Handler {
        bool removed = false;
        const void* object = nullptr;
        uint64_t cookie = 0;
        std::function<void(Args...)> call;
    };
    std::recursive_mutex m_mutex;
    std::vector<Handler> m_handlers;
};

// A command channel of one owner: its commands' replies and time-outs raise
// evtRecvReply and evtTimeout on the constructing task.
class ZEDUDIDUDORE_API CCSSinkHelper final : public Aux::CSCenter::CSCenterSink {
public:
    CCSSinkHelper();
    ~CCSSinkHelper() override;
    CCSSinkHelper(const CCSSinkHelper&) = delete;
    CCSSinkHelper& operator=(const CCSSinkHelper&) = delete;

    // Sends now. Non-zero: accepted, exactly one reply or time-out follows;
    // zero: refused (no connection), no event. `id` (may be null) gets the
    // command's id.
    int Send(IXData* request, unsigned long long* id);
    // Queues until the connection is up and CanSendCmd allows the command;
    // exactly one reply or time-out follows.
    int SendForce(IXData* request);
    // 0: drops every queued and outstanding command of this sink, without a
    // report; otherwise the command with that id.
    void Cancel(const int& id);

    void OnRecvReply(IXData* reply, IXData* request) override;
    void OnTimeout(IXData* request) override;

    void RemoveAllEvent_evtRecvReply() { evtRecvReply.RemoveAll(); }
    void RemoveAllEvent_evtTimeout() { evtTimeout.RemoveAll(); }

    CCSSinkEvent<IXData*, IXData*> evtRecvReply;
    CCSSinkEvent<IXData*> evtTimeout;

private:
    uint64_t m_task = 0;
};
