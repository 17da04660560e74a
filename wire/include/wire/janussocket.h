#pragma once
// One WebSocket to the SFU (API or admin subprotocol) with its requests
// matched to their answers by transaction. Nothing here blocks the caller
// on the network: the connection, every send and every time-out run on the
// socket's own worker thread, answers and events arrive on its reader
// thread. No callback runs after the destructor returns.

#include "wire/janusmessages.h"

#include <functional>
#include <memory>
#include <string>

namespace kortc::janus {

class JanusSocket final {
public:
    using Reply = std::function<void(const Incoming&)>;
    using EventHandler = std::function<void(const Incoming&)>;
    using ClosedHandler = std::function<void(const std::string& why)>;
    using OpenHandler = std::function<void(bool ok, const std::string& error)>;

    explicit JanusSocket(std::string subprotocol);
    ~JanusSocket();
    JanusSocket(const JanusSocket&) = delete;
    JanusSocket& operator=(const JanusSocket&) = delete;

    // Set before open(): messages that answer no pending request, and the
    // loss of an opened socket (called once; not after close()).
    void setHandlers(EventHandler onEvent, ClosedHandler onClosed);
    // Connects to "ws://host:port/"; `done` reports the outcome. After the
    // socket was lost (not after close()) it may be opened again.
    void open(const std::string& url, OpenHandler done, int timeoutMs = 10000);
    // Sends `request` with a fresh transaction; `reply` is called exactly
    // once: with the answer, or with a made-up error (time-out, closed).
    // With `ackIsFinal` the server's "ack" is the answer (keepalive, trickle).
    void call(Json::Value request, Reply reply, bool ackIsFinal = false, int timeoutMs = 10000);
    // Runs `task` on the worker thread after `delayMs`.
    void post(std::function<void()> task, int delayMs = 0);
    // Orderly close: pending requests fail with kErrorClosed.
    void close();
    bool isOpen() const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace kortc::janus
