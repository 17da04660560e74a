#pragma once

// One channel of room requests over the websocket: each accepted request
// gets its own outcome (reply, time-out) delivered to its own callback; a
// refused one is reported at once.

#include <Common/lifevalid.h>
#include <Common/xdata/ixdata.h>
#include <ZedUdidudOre/zedudidudore.h>
#include <platform/cstring.h>

#include <functional>
#include <list>
#include <memory>

namespace kowb {
constexpr int WS_ERR_NOT_SENT = 10000001;
constexpr int WS_ERR_TIMEOUT = 10000002;
} // namespace kowb

// (code, command, request, reply): code 0 success, 10000001 refused,
// 10000002 timed out, else the reply's "Result" (-1 when absent). The trees
// are valid during the call; reply is null for the two library codes.
using WsRequestCallback = std::function<void(int, const CString&, IXData*, IXData*)>;

class CWebsocketSender : public std::enable_shared_from_this<CWebsocketSender> {
public:
    CWebsocketSender();
    virtual ~CWebsocketSender();
    CWebsocketSender(const CWebsocketSender&) = delete;
    CWebsocketSender& operator=(const CWebsocketSender&) = delete;

    void Send(IXData* request, WsRequestCallback callback);
    // Requests sent and not yet answered.
    size_t Outstanding() const;

private:
    // One outstanding request: its own sink, so that its reply or time-out
    // can only reach its own callback.
    class Pending : public CLifeValidBase {
    public:
        explicit Pending(WsRequestCallback cb);
        ~Pending() override;
        void OnRecvReply(IXData* reply, IXData* request);
        void OnTimeout(IXData* request);
        CCSSinkHelper sink;
        WsRequestCallback callback;
        bool done = false;
    };
    void DropFinished();

    std::list<std::unique_ptr<Pending>> m_pending;
};
