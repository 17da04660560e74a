/*
 * Gives each request an object with its own sink and keeps that object in m_pending once the sink
 * has accepted it. The sink's event marks the object done and runs the callback, and the next Send
 * frees it. No lock protects the list.
 */
#include "websocketsender.h"

#include <Common/xdata/xdatavalue.h>

namespace {
CString CommandOf(IXData* tree)
{
    return Util::XData::Value(tree).GetCString(L"CMDNO", CString(), 1, nullptr);
}
} // namespace

CWebsocketSender::Pending::Pending(WsRequestCallback cb) : callback(std::move(cb))
{
    sink.evtRecvReply.AddHandler(this, &Pending::OnRecvReply);
    sink.evtTimeout.AddHandler(this, &Pending::OnTimeout);
}

CWebsocketSender::Pending::~Pending()
{
    // The handlers were added with this raw pointer, so they must go before the object does.
    sink.evtRecvReply.RemoveHandlers(this);
    sink.evtTimeout.RemoveHandlers(this);
    callback = nullptr;
}

void CWebsocketSender::Pending::OnRecvReply(IXData* reply, IXData* request)
{
    // The first outcome wins: a reply after a time-out, or the reverse, is ignored.
    if (done)
        return;
    done = true;
    const int64_t result = Util::XData::Value(reply).GetINT64(L"Result", -1, 1, nullptr);
    // Moved out first: the callback may send again and so tidy this list.
    WsRequestCallback cb = std::move(callback);
    if (cb)
        cb(static_cast<int>(result), CommandOf(request), request, reply);
}

void CWebsocketSender::Pending::OnTimeout(IXData* request)
{
    if (done)
        return;
    done = true;
    WsRequestCallback cb = std::move(callback);
    if (cb)
        cb(kowb::WS_ERR_TIMEOUT, CommandOf(request), request, nullptr);
}

CWebsocketSender::CWebsocketSender() = default;

CWebsocketSender::~CWebsocketSender()
{
    // Each sink's commands are dropped with it, without a report.
    for (auto& p : m_pending)
        p->sink.Cancel(0);
    m_pending.clear();
}

void CWebsocketSender::DropFinished()
{
    // Finished requests are released here, never inside their own delivery.
    m_pending.remove_if([](const std::unique_ptr<Pending>& p) { return p->done; });
}

size_t CWebsocketSender::Outstanding() const
{
    size_t n = 0;
    for (const auto& p : m_pending)
        n += p->done ? 0 : 1;
    return n;
}

void CWebsocketSender::Send(IXData* request, WsRequestCallback callback)
{
    DropFinished();
    // Pending gets a copy, because callback is needed again below if the sink refuses.
    auto pending = std::make_unique<Pending>(callback);
    // A refused request is never listed, so it is freed on return and does not count in
    // Outstanding.
    if (pending->sink.Send(request, nullptr) == 0) {
        if (callback)
            callback(kowb::WS_ERR_NOT_SENT, CommandOf(request), request, nullptr);
        return;
    }
    m_pending.push_back(std::move(pending));
}
