/*
 * Carries a hub's WebSocket from its upgrade to its end. The connection's thread gets the socket
 * from AcceptWebSocket and stays in RunJsonSocket, which pulls joined messages from a
 * WsMessageReader and hands them to the hub's callbacks. Other threads may send or close
 * meanwhile, so the frames written here go out under the connection's sendMutex, while a plain
 * drop takes no lock. An AuthDeadline, where given, is looked at on each round of the loop.
 */
#include "jsonsocket.h"

#include "wire/cloudhttp.h"
#include "wire/wsmessages.h"

#include <Poco/Buffer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>

namespace localcloud {

namespace {
// After the hub's own refusal at the window's end, which closes politely.
constexpr long long kLoginGraceMs = 2000;
} // namespace

// With a 10 s window the ticket is due after 10000 + 2000 = 12000 ms, while passed() turns true at
// 10000, which leaves the receive loop time to send its close first.
AuthDeadline::AuthDeadline(int loginMessageBytes)
    : m_until(std::chrono::steady_clock::now() + kWindow), m_loginBytes(loginMessageBytes),
      m_ticket(RequestLoginDue(std::chrono::duration_cast<std::chrono::milliseconds>(kWindow).count() + kLoginGraceMs))
{
}

void AuthDeadline::clear()
{
    // The exchange lets one caller through, so the ticket is handed back once however often or
    // from however many threads this is called.
    if (!m_met.exchange(true))
        LoginMet(m_ticket);
}

std::optional<Poco::Net::WebSocket> AcceptWebSocket(Poco::Net::HTTPServerRequest& request,
                                                    Poco::Net::HTTPServerResponse& response, int maxFrameBytes)
{
    try {
        Poco::Net::WebSocket ws(request, response);
        // RunJsonSocket reads this value back as the full cap for joined messages, so it must be
        // set before the loop starts.
        ws.setMaxPayloadSize(maxFrameBytes);
        // The handshake is done: the login, where a hub asks for one, has a
        // deadline of its own (AuthDeadline).
        RequestBodyRead();
        return ws;
    } catch (const Poco::Exception&) {
        if (!response.sent()) {
            response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
            response.setContentLength(0);
            response.send();
        }
        return std::nullopt;
    }
}

bool FrameTooBig(const std::exception& e)
{
    // Another kind of exception gives a null pointer here, and so false.
    const auto* ws = dynamic_cast<const Poco::Net::WebSocketException*>(&e);
    return ws && ws->code() == Poco::Net::WebSocket::WS_ERR_PAYLOAD_TOO_BIG;
}

void DrainAndShutdown(int fd)
{
    ::shutdown(fd, SHUT_WR);
    char sink[16 * 1024];
    size_t drained = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // Both bounds are checked between reads: a last poll may add 100 ms, and a last read may pass
    // 4 MiB by less than the 16 KiB buffer.
    while (drained < (4u << 20) && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) < 0)
            break;
        // Nothing came within the 100 ms. A hang-up or error goes on to recv, which reports the
        // end and stops the loop.
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // MSG_DONTWAIT keeps this from blocking past the deadline, even on a blocking socket.
        const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n <= 0)
            break;
        drained += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_RDWR);
}

void RefuseWebSocket(Poco::Net::WebSocket& ws, std::mutex& sendMutex, int status, const std::string& reason)
{
    // Held through the drain as well, so no other sender can write after the close frame; they may
    // wait about a second. The caller must not hold it already.
    std::lock_guard<std::mutex> lock(sendMutex);
    try {
        ws.shutdown(static_cast<Poco::UInt16>(status), reason);
    } catch (...) {
    }
    DrainAndShutdown(ws.impl()->sockfd());
}

void RunJsonSocket(Poco::Net::WebSocket& ws, std::mutex& sendMutex, const std::function<void(const Json::Value&)>& onMessage,
                   const AuthDeadline* deadline)
{
    // Without a binary handler, binary messages are read and discarded.
    RunJsonSocket(ws, sendMutex, onMessage, nullptr, deadline);
}

std::optional<int> ReceiveFrame(Poco::Net::WebSocket& ws, Poco::Buffer<char>& buffer, int& flags,
                                std::chrono::milliseconds wait)
{
    // Bytes the upgrade read ahead count as well as the socket's own.
    if (ws.available() <= 0 &&
        !ws.poll(Poco::Timespan(wait.count() * 1000), Poco::Net::Socket::SELECT_READ | Poco::Net::Socket::SELECT_ERROR))
        return std::nullopt;
    // A frame has begun, so a time-out here means part of it may be consumed and the next read
    // would start mid-frame. It is therefore raised as a broken frame, not reported as an idle
    // wait.
    try {
        return ws.receiveFrame(buffer, flags);
    } catch (const Poco::TimeoutException&) {
        throw Poco::Net::WebSocketException("frame left incomplete", Poco::Net::WebSocket::WS_ERR_INCOMPLETE_FRAME);
    }
}

void RunJsonSocket(Poco::Net::WebSocket& ws, std::mutex& sendMutex, const std::function<void(const Json::Value&)>& onMessage,
                   const std::function<void(const char*, size_t)>& onBinary, const AuthDeadline* deadline)
{
    ws.setReceiveTimeout(Poco::Timespan(kInFrameTimeout.count(), 0));
    // A message may come in fragments, up to the socket kind's frame cap;
    // before the login is accepted, up to the login's size.
    const int fullCap = ws.getMaxPayloadSize();
    WsMessageReader reader(ws, sendMutex, size_t(fullCap));
    std::string text;
    for (;;) {
        // Set anew on each round, as the login may be met between two messages. A media socket
        // takes 8192 bytes until then and 65536 afterwards.
        if (deadline)
            reader.setMaxMessageBytes(size_t(deadline->messageCap(fullCap)));
        // The 250 ms limit brings the loop round on a silent socket too, so the deadline is
        // noticed without traffic.
        const WsMessageReader::Result got = reader.next(text, 250);
        // Checked before the result is used: a message read as the window ends is not delivered,
        // even if it is the login.
        if (deadline && deadline->passed()) {
            RefuseWebSocket(ws, sendMutex, kClosePolicy, "not authenticated");
            return;
        }
        switch (got) {
        case WsMessageReader::Result::Idle:
            continue;
        case WsMessageReader::Result::Binary:
            try {
                // An empty binary frame is a frame all the same, not the end.
                if (onBinary && !text.empty())
                    onBinary(text.data(), text.size());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "localcloud: a binary message dropped: %s\n", e.what());
            }
            continue;
        case WsMessageReader::Result::Text:
            // Leaves the switch alone; text is the one result that goes on to the parsing below.
            break;
        case WsMessageReader::Result::Broken:
        case WsMessageReader::Result::TooBig:
            // The close went out; the peer's rest is read away so that it
            // reaches the peer before the connection is reset.
            DrainAndShutdown(ws.impl()->sockfd());
            return;
        case WsMessageReader::Result::Closed:
        case WsMessageReader::Result::Ended:
            return;
        }
        // Text that is not a JSON object is skipped and the socket stays open: [1] is ignored, {}
        // reaches the handler.
        Json::Value message;
        if (!ParseJsonText(text, message) || !message.isObject())
            continue;
        try {
            onMessage(message);
        } catch (const std::exception& e) {
            // A message with fields of the wrong types is dropped.
            std::fprintf(stderr, "localcloud: a message dropped: %s\n", e.what());
        }
    }
}

void SendJson(Poco::Net::WebSocket& ws, std::mutex& sendMutex, const Json::Value& message)
{
    // Built before the lock is taken, so a large message does not hold up other senders while it
    // is serialised.
    const std::string text = ToJsonText(message);
    std::lock_guard<std::mutex> lock(sendMutex);
    // A failed send is swallowed, so a hub sending to a whole room goes on to the next member; the
    // receive loop is where a dead connection shows.
    try {
        ws.sendFrame(text.data(), int(text.size()), Poco::Net::WebSocket::FRAME_TEXT);
    } catch (...) {
    }
}

// Takes no sendMutex on purpose: a sender stuck on a peer that stopped reading holds it, and this
// shutdown is what wakes that sender. The descriptor itself stays open for its owner to close.
void DropWebSocket(Poco::Net::WebSocket& ws)
{
    ::shutdown(ws.impl()->sockfd(), SHUT_RDWR);
}

void CloseWebSocket(Poco::Net::WebSocket& ws, std::mutex& sendMutex)
{
    std::lock_guard<std::mutex> lock(sendMutex);
    try {
        ws.shutdown();
    } catch (...) {
        DropWebSocket(ws);
    }
}

void CloseJsonSocket(Poco::Net::WebSocket& ws, std::mutex& sendMutex, bool requested)
{
    // Handled before the lock, so an abrupt end does not wait behind a blocked sender.
    if (!requested) {
        DropWebSocket(ws);
        return;
    }
    std::lock_guard<std::mutex> lock(sendMutex);
    try {
        ws.shutdown();
    } catch (...) {
    }
}

} // namespace localcloud
