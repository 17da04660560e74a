#pragma once
// Server side of a WebSocket that speaks JSON text frames: the upgrade, the
// receive loop, sends and closes shared by the hubs of the local cloud.

#include "cloudnet.h"

#include <json/json.h>

#include <Poco/Buffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
class WebSocket;
}

namespace localcloud {

// The largest frame each kind of socket takes: a bigger one closes the socket
// with status 1009 before its payload is read.
namespace frame_limit {
constexpr int kSignal = 1 << 20;    // signalling and the message channel
constexpr int kMedia = 64 << 10;    // small JSON
constexpr int kBoard = 16 << 20;    // page snapshots
constexpr int kIm = 4 << 20;        // board messages relayed as IM texts
constexpr int kAssistant = 1 << 20; // IM requests and audio blocks
constexpr int kSpeech = 1 << 20;
} // namespace frame_limit

// The largest message a socket takes before its login is accepted: about the
// size of that kind's login with room to spare, so that callers nobody knows
// yet cannot make the cloud hold the full cap per socket.
namespace login_limit {
constexpr int kSignal = 16 << 10;    // a join (token, names, device) or a channel hello
constexpr int kMedia = 8 << 10;      // an enter with its key
constexpr int kBoard = 16 << 10;     // a connect or reconnect with its session token
constexpr int kIm = 16 << 10;        // a login with its user_sig
constexpr int kAssistant = 16 << 10; // a join or token request
constexpr int kSpeech = 8 << 10;     // a start with its key
constexpr int kJanus = 16 << 10;     // a session create with the room token
} // namespace login_limit

// Close statuses of the refusals.
constexpr int kCloseTooBig = 1009;
constexpr int kClosePolicy = 1008; // not authenticated in time

// A socket that has not authenticated (an accepted join, enter, connect or
// login) within the window is closed with status 1008. Until then its
// messages are capped at `loginMessageBytes`.
class AuthDeadline final {
public:
    static constexpr std::chrono::seconds kWindow{10};
    // Made on the connection's own thread (as the hubs do): the connection
    // itself ends a little after the window, even inside a frame trickled
    // byte by byte, unless the login is met first.
    explicit AuthDeadline(int loginMessageBytes);
    void clear();
    bool met() const { return m_met.load(); }
    int loginMessageBytes() const { return m_loginBytes; }
    // The cap of the next message for a socket whose full cap is `fullBytes`.
    int messageCap(int fullBytes) const { return met() ? fullBytes : std::min(fullBytes, m_loginBytes); }
    bool passed() const { return !m_met.load() && std::chrono::steady_clock::now() >= m_until; }

private:
    const std::chrono::steady_clock::time_point m_until;
    const int m_loginBytes;
    std::atomic<bool> m_met{false};
    LoginTicket m_ticket;
};

// How long a peer may pause inside a frame: the sockets' receive time-out.
constexpr std::chrono::seconds kInFrameTimeout{10};

// Receives one frame: waits at most `wait` for one to begin (nothing: none
// did), then reads it whole. A frame is never left half read, which would
// lose the stream's place; a peer silent for the socket's receive time-out
// inside a frame ends the connection (throws WS_ERR_INCOMPLETE_FRAME).
std::optional<int> ReceiveFrame(Poco::Net::WebSocket& ws, Poco::Buffer<char>& buffer, int& flags,
                                std::chrono::milliseconds wait);

// Upgrades the request to a WebSocket that takes frames of at most
// `maxFrameBytes`; a request that is no upgrade is answered 400 (unless a
// response already went out) and gives nothing.
std::optional<Poco::Net::WebSocket> AcceptWebSocket(Poco::Net::HTTPServerRequest& request,
                                                    Poco::Net::HTTPServerResponse& response, int maxFrameBytes);
// Receives until the peer closes or the socket ends; each text message (its
// fragments joined, see wsmessages.h) that is a JSON object goes to
// `onMessage` (a handler that throws drops that message).
// With a deadline, the socket is closed once it has passed, and until it is
// met its messages are capped at the deadline's login size.
void RunJsonSocket(Poco::Net::WebSocket& ws, std::mutex& sendMutex, const std::function<void(const Json::Value&)>& onMessage,
                   const AuthDeadline* deadline = nullptr);
// The same, with binary frames going to `onBinary` (data, size).
void RunJsonSocket(Poco::Net::WebSocket& ws, std::mutex& sendMutex, const std::function<void(const Json::Value&)>& onMessage,
                   const std::function<void(const char*, size_t)>& onBinary, const AuthDeadline* deadline = nullptr);
// After a refusal: ends our sending side, then reads and discards what the
// peer still sends (a second at most, a few MiB at most), so that the
// refusal reaches it before the connection is reset.
void DrainAndShutdown(int fd);
// Whether a receive failed on a frame above the socket's limit.
bool FrameTooBig(const std::exception& e);
// Sends a close frame with `status` and ends the connection.
void RefuseWebSocket(Poco::Net::WebSocket& ws, std::mutex& sendMutex, int status, const std::string& reason);
void SendJson(Poco::Net::WebSocket& ws, std::mutex& sendMutex, const Json::Value& message);
// Ends the connection without a close frame: the peer just sees the socket end.
void DropWebSocket(Poco::Net::WebSocket& ws);
// Sends a close frame; a socket that cannot take one is dropped.
void CloseWebSocket(Poco::Net::WebSocket& ws, std::mutex& sendMutex);
// requested: a close frame; else the socket is dropped without one.
void CloseJsonSocket(Poco::Net::WebSocket& ws, std::mutex& sendMutex, bool requested);

} // namespace localcloud
