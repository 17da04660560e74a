#pragma once
// Plain HTTP + JSON calls to the local cloud, and a WebSocket connection with
// a reader thread, used by the stand-in libraries and the test scripting.

#include <json/json.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Poco {
class URI;
namespace Net {
class HTTPClientSession;
}
} // namespace Poco

namespace localcloud {

// Extra request headers, as (name, value) pairs.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
// "Authorization: Bearer <token>": how every call names its caller (nothing
// for an empty token). Secrets never travel in a URL.
HttpHeaders BearerHeader(const std::string& token);

// POSTs `body` to `path` of the local cloud (found or started) and parses the
// JSON answer. Returns the HTTP status (200 on success) or -1 when the cloud
// cannot be reached or the answer is not JSON.
int PostJson(const std::string& path, const Json::Value& body, Json::Value& reply, int timeoutMs = 15000,
             const HttpHeaders& headers = {});
// GET; same results.
int GetJson(const std::string& pathAndQuery, Json::Value& reply, int timeoutMs = 15000,
            const HttpHeaders& headers = {});
// GET of raw bytes into `out`; HTTP status or -1.
int GetBytes(const std::string& pathAndQuery, std::string& out, int timeoutMs = 30000,
             const HttpHeaders& headers = {});

// A client session for a "ws://" address, or for a "wss://" (or "https://")
// one of the cloud the settings name, its certificate checked in the
// handshake. Null with the reason for a secure address of any other host.
std::unique_ptr<Poco::Net::HTTPClientSession> OpenCloudSession(const Poco::URI& uri, std::string* error = nullptr);

std::string ToJsonText(const Json::Value& value);
bool ParseJsonText(const std::string& text, Json::Value& out);

// One WebSocket client connection. Messages and the close arrive on the
// connection's own reader thread. `onClosed(requested)` is called exactly once
// per successful open: requested = closed by close() or by a close frame from
// the server; false = the socket was lost. Pings are answered; a handler that
// throws loses that one message.
class WsConnection final {
public:
    using MessageHandler = std::function<void(const std::string& text)>;
    using ClosedHandler = std::function<void(bool requested)>;
    using BinaryHandler = std::function<void(const std::string& bytes)>;

    WsConnection(MessageHandler onMessage, ClosedHandler onClosed);
    ~WsConnection(); // closes and joins (detaches when called on the reader thread)
    WsConnection(const WsConnection&) = delete;
    WsConnection& operator=(const WsConnection&) = delete;

    // Connects to "ws://host:port/path?query"; blocking, false on failure
    // (no handler is called then). With `readTimeoutMs` > 0 a server that
    // sends nothing for that long counts as lost (onClosed(false)).
    // `headers` go with the upgrade request (the caller's token).
    bool open(const std::string& url, int timeoutMs, std::string* error = nullptr, int readTimeoutMs = 0,
              const HttpHeaders& headers = {});
    bool send(const std::string& text);
    // Binary frames: sent as they stand; received ones go to the handler set
    // before open() (without one they are ignored).
    bool sendBinary(const void* data, size_t size);
    void setBinaryHandler(BinaryHandler onBinary);
    // The largest message taken, fragments joined (the cloud's largest
    // socket cap by default); a larger one closes with status 1009. Set
    // before open().
    static constexpr size_t kDefaultMaxMessageBytes = 16u << 20;
    void setMaxMessageBytes(size_t bytes);
    // Orderly close; the reader thread reports onClosed(true).
    void close();
    // Drops the connection at once, without a close frame: a send blocked on
    // a peer that stopped reading fails now. The reader reports onClosed(true).
    void abort();
    bool isOpen() const { return m_open.load(); }
    // Whether the last open() reached the server and its upgrade was refused
    // for the credentials shown (HTTP 401), not for want of a connection.
    bool refused() const { return m_refused.load(); }
    // Waits for the reader thread unless called on it.
    void join();

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_refused{false};
};

} // namespace localcloud
