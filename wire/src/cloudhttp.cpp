/*
 * Carries JSON, raw bytes and WebSocket messages between this program and the cloud its settings
 * name. The request helpers share one exchange routine, which picks the target, opens a plain or
 * certificate-checked session and reduces failures to -1. A WebSocket connection is opened once,
 * after its handlers and size cap are set; from then on its own thread reads messages and calls
 * the handlers. Sends may come from other threads and share a mutex with the reader's control
 * frames. The connection's state is held jointly with that thread, so it can outlive the
 * connection object.
 */
#include "wire/cloudhttp.h"

#include "wire/cloudlocator.h"
#include "wire/cloudtls.h"
#include "wire/jsonread.h"
#include "wire/wsmessages.h"

#include <Poco/Buffer.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/URI.h>

#include <sys/socket.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>

namespace localcloud {

// The empty indentation puts the whole value on one line.
std::string ToJsonText(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

bool ParseJsonText(const std::string& text, Json::Value& out)
{
    return jsonread::Parse(text, out);
}

namespace {

// One HTTP exchange; -1 when the cloud cannot be reached.
// The scripting key of the current data folder's cloud (empty when unreadable).
std::string scriptKey()
{
    // Reading with >> stops at white space, so a trailing newline does not become part of the key.
    std::ifstream in(DefaultDataFolder() + "/localcloud.key");
    std::string key;
    in >> key;
    return key;
}

// A session to the cloud the settings choose: plain to the local cloud,
// TLS with its certificate checked to a remote one. Null when there is none.
std::unique_ptr<Poco::Net::HTTPClientSession> openSession(const CloudTarget& target)
{
    if (!target.remote)
        return std::make_unique<Poco::Net::HTTPClientSession>(target.host, static_cast<Poco::UInt16>(target.port));
    Poco::Net::Context::Ptr context = ClientContext(target);
    if (!context)
        return nullptr;
    return std::make_unique<Poco::Net::HTTPSClientSession>(target.host, static_cast<Poco::UInt16>(target.port), context);
}

// Returns the HTTP status, whatever it is, or -1 when there was no complete exchange. A null
// `body` sends a request without content; the time-out applies to each attempt anew.
int exchange(const std::string& method, const std::string& path, const std::string* body, std::string& out,
             int timeoutMs, const HttpHeaders& headers)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Looked up again on the second attempt, because the port known before has been forgotten
        // by then.
        CloudTarget target;
        if (!CurrentCloud(target))
            return -1;
        // The scripting interface is the local cloud's only.
        if (target.remote && path.rfind("/_script/", 0) == 0)
            return -1;
        try {
            auto sessionPtr = openSession(target);
            if (!sessionPtr)
                return -1;
            Poco::Net::HTTPClientSession& session = *sessionPtr;
            // Seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
            session.setTimeout(Poco::Timespan(static_cast<long>(timeoutMs / 1000), (timeoutMs % 1000) * 1000));
            Poco::Net::HTTPRequest request(method, path, Poco::Net::HTTPMessage::HTTP_1_1);
            if (path.rfind("/_script/", 0) == 0)
                request.set("X-Script-Key", scriptKey());
            for (const auto& [name, value] : headers)
                request.set(name, value);
            if (body) {
                // Set after the caller's headers, so it replaces a content type given there.
                request.setContentType("application/json; charset=utf-8");
                request.setContentLength(static_cast<std::streamsize>(body->size()));
                session.sendRequest(request) << *body;
            } else {
                session.sendRequest(request);
            }
            Poco::Net::HTTPResponse response;
            std::istream& in = session.receiveResponse(response);
            // The body is read to its end here because the stream belongs to the session, which
            // ends with this block. Bodies of error answers are kept too.
            out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return static_cast<int>(response.getStatus());
        } catch (const Poco::Net::ConnectionRefusedException&) {
            if (target.remote)
                return -1; // never another cloud instead
            // A refused connection means the request was never delivered, so repeating it, even a
            // POST, cannot carry it out twice.
            ForgetKnownPort();
            continue; // the cloud went away: find or start it again
        } catch (...) {
            // Other failures may come after the cloud has taken the request, so they are not
            // retried.
            return -1;
        }
    }
    return -1;
}

} // namespace

// Without a token there is no header at all, rather than a "Bearer" with nothing behind it.
HttpHeaders BearerHeader(const std::string& token)
{
    if (token.empty())
        return {};
    return {{"Authorization", "Bearer " + token}};
}

// A 200 whose body is not JSON counts as a failure and gives -1. With another status the status
// wins: a 502 with an HTML page returns 502 and leaves `reply` null. When the exchange itself
// fails, `reply` is not touched.
int PostJson(const std::string& path, const Json::Value& body, Json::Value& reply, int timeoutMs,
             const HttpHeaders& headers)
{
    const std::string text = ToJsonText(body);
    std::string out;
    const int status = exchange(Poco::Net::HTTPRequest::HTTP_POST, path, &text, out, timeoutMs, headers);
    if (status < 0)
        return -1;
    if (!ParseJsonText(out, reply))
        return status == 200 ? -1 : status;
    return status;
}

int GetJson(const std::string& pathAndQuery, Json::Value& reply, int timeoutMs, const HttpHeaders& headers)
{
    std::string out;
    const int status = exchange(Poco::Net::HTTPRequest::HTTP_GET, pathAndQuery, nullptr, out, timeoutMs, headers);
    if (status < 0)
        return -1;
    if (!ParseJsonText(out, reply))
        return status == 200 ? -1 : status;
    return status;
}

// The bytes are handed over unparsed for any status, so the caller must look at the status before
// using them as the content asked for.
int GetBytes(const std::string& pathAndQuery, std::string& out, int timeoutMs, const HttpHeaders& headers)
{
    return exchange(Poco::Net::HTTPRequest::HTTP_GET, pathAndQuery, nullptr, out, timeoutMs, headers);
}

// ---------------------------------------------------------------------------

struct WsConnection::Impl {
    // The reader thread uses the handlers without a lock, so they have to be in place before
    // open().
    MessageHandler onMessage;
    ClosedHandler onClosed;
    BinaryHandler onBinary;
    std::unique_ptr<Poco::Net::HTTPClientSession> session;
    std::unique_ptr<Poco::Net::WebSocket> ws;
    // Held for every frame sent, the reader's pongs and close answers included, so that frames of
    // two threads do not mix on the wire.
    std::mutex sendMutex;
    // Set by close() or abort() and not cleared again; it lets the closed handler tell an intended
    // end from a lost link.
    std::atomic<bool> closing{false};
    std::atomic<bool> silent{false}; // owner gone: no more handler calls
    std::thread reader;
    std::thread::id readerId;
    std::atomic<bool>* open = nullptr;
    // Copied by the reader when it starts; a later change does not reach a running reader.
    size_t maxMessageBytes = WsConnection::kDefaultMaxMessageBytes;
};

WsConnection::WsConnection(MessageHandler onMessage, ClosedHandler onClosed) : m_impl(std::make_shared<Impl>())
{
    m_impl->onMessage = std::move(onMessage);
    m_impl->onClosed = std::move(onClosed);
}

// The order matters: handlers are silenced first, then the reader is woken, then waited for. A
// handler already running on the reader thread is allowed to finish before the members go.
WsConnection::~WsConnection()
{
    m_impl->silent = true;
    close();
    join();
}

std::unique_ptr<Poco::Net::HTTPClientSession> OpenCloudSession(const Poco::URI& uri, std::string* error)
{
    // Plain schemes go straight to the address given; the settings are consulted for the secure
    // ones only.
    const bool secure = uri.getScheme() == "wss" || uri.getScheme() == "https";
    if (!secure)
        return std::make_unique<Poco::Net::HTTPClientSession>(uri.getHost(), uri.getPort());
    // Only the cloud the settings name, with its certificate checked. A
    // pinned certificate is the cloud whatever name or address reaches it;
    // with a CA file the address must be the row's.
    CloudTarget target;
    std::string why;
    bool known = CurrentCloud(target, &why);
    if (known && !target.remote) {
        // This machine's cloud hands out its network listener too; its
        // members know it by the certificate it wrote beside its state.
        target.fingerprint = LocalCloudFingerprint();
        target.tls = true;
        known = !target.fingerprint.empty();
    }
    // A fingerprint makes the host name irrelevant. With a CA file alone, host and port must be
    // those of the target, since that file may vouch for other hosts as well.
    if (!known || !target.tls || (target.fingerprint.empty() && !target.names(uri.getHost(), uri.getPort()))) {
        if (error)
            *error = why.empty() ? "no certificate known for " + uri.getAuthority() : why;
        return nullptr;
    }
    Poco::Net::Context::Ptr context = ClientContext(target);
    if (!context) {
        if (error)
            *error = "no certificate known for " + uri.getAuthority();
        return nullptr;
    }
    return std::make_unique<Poco::Net::HTTPSClientSession>(uri.getHost(), uri.getPort(), context);
}

bool WsConnection::open(const std::string& url, int timeoutMs, std::string* error, int readTimeoutMs,
                        const HttpHeaders& headers)
{
    // Describes the latest attempt only: it becomes true when the server answers the upgrade as
    // unauthorized, so a caller can tell a rejected login from an unreachable server.
    m_refused = false;
    // The socket object stays set after the link has ended, so a new link needs a new
    // WsConnection.
    if (m_impl->ws) {
        if (error)
            *error = "already open";
        return false;
    }
    try {
        Poco::URI uri(url);
        const bool secure = uri.getScheme() == "wss";
        if ((uri.getScheme() != "ws" && !secure) || uri.getHost().empty()) {
            if (error)
                *error = "not a ws:// or wss:// address";
            return false;
        }
        std::unique_ptr<Poco::Net::HTTPClientSession> session = OpenCloudSession(uri, error);
        if (!session)
            return false;
        session->setTimeout(Poco::Timespan(static_cast<long>(timeoutMs / 1000), (timeoutMs % 1000) * 1000));
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, uri.getPathAndQuery(),
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        for (const auto& [name, value] : headers)
            request.set(name, value);
        Poco::Net::HTTPResponse response;
        // The constructor performs the whole upgrade handshake and throws when it fails.
        auto ws = std::make_unique<Poco::Net::WebSocket>(*session, request, response);
        // The reader blocks (close() wakes it), at most for the read time-out.
        ws->setReceiveTimeout(Poco::Timespan(static_cast<long>(readTimeoutMs / 1000), (readTimeoutMs % 1000) * 1000));
        ws->setSendTimeout(Poco::Timespan(10, 0)); // a peer that stops reading fails the send
        // Stored only after the handshake succeeded; a failed open() leaves nothing behind and may
        // be tried again.
        m_impl->session = std::move(session);
        m_impl->ws = std::move(ws);
    } catch (const Poco::Net::WebSocketException& e) {
        m_refused = e.code() == Poco::Net::WebSocket::WS_ERR_UNAUTHORIZED;
        if (error)
            *error = e.displayText();
        return false;
    } catch (const Poco::Exception& e) {
        if (error)
            *error = e.displayText();
        return false;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
    // Must come before the thread starts. A reader that ended at once would otherwise clear the
    // flag first, and a dead connection would then be marked open.
    m_open = true;
    m_impl->open = &m_open;
    // The thread keeps its own share of the state, so socket and mutex stay valid even if the
    // reader is detached. The open flag is a bare pointer into the connection, hence the checks of
    // `silent` before it is written.
    std::shared_ptr<Impl> impl = m_impl;
    std::atomic<bool>* openFlag = &m_open;
    m_impl->reader = std::thread([impl, openFlag] {
        bool requested = false;
        WsMessageReader reader(*impl->ws, impl->sendMutex, impl->maxMessageBytes);
        std::string message;
        for (;;) {
            // With no wait given, the socket's read time-out is the limit. Any result that is not
            // a message ends the loop, so a server silent for longer than that loses the link.
            const WsMessageReader::Result got = reader.next(message);
            if (got == WsMessageReader::Result::Closed) {
                requested = true; // the layer answered the server's close
                break;
            }
            if (got != WsMessageReader::Result::Text && got != WsMessageReader::Result::Binary)
                break; // lost, or a broken or oversized message (closed with its status)
            // The owner is going away: messages are still taken off the socket, but dropped until
            // the shutdown ends the loop.
            if (impl->silent)
                continue;
            // A handler that fails on one message loses that message only.
            try {
                if (got == WsMessageReader::Result::Text && impl->onMessage)
                    impl->onMessage(message);
                else if (got == WsMessageReader::Result::Binary && impl->onBinary)
                    impl->onBinary(message);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "localcloud: a message dropped: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "localcloud: a message dropped\n");
            }
        }
        if (!impl->silent)
            openFlag->store(false);
        // Called after the flag is cleared, so the handler already finds the connection closed. It
        // gets true when either side closed on purpose and false when the link was lost.
        if (!impl->silent && impl->onClosed)
            impl->onClosed(requested || impl->closing.load());
    });
    m_impl->readerId = m_impl->reader.get_id();
    return true;
}

bool WsConnection::send(const std::string& text)
{
    // True means that the frame was handed to the socket, not that the server has read it. If the
    // peer stops reading, the call can hold the mutex until the send time-out of 10 seconds.
    if (!m_impl->ws || !m_open)
        return false;
    std::lock_guard<std::mutex> lock(m_impl->sendMutex);
    try {
        m_impl->ws->sendFrame(text.data(), static_cast<int>(text.size()), Poco::Net::WebSocket::FRAME_TEXT);
        return true;
    } catch (...) {
        return false;
    }
}

bool WsConnection::sendBinary(const void* data, size_t size)
{
    if (!m_impl->ws || !m_open)
        return false;
    std::lock_guard<std::mutex> lock(m_impl->sendMutex);
    try {
        m_impl->ws->sendFrame(data, static_cast<int>(size), Poco::Net::WebSocket::FRAME_BINARY);
        return true;
    } catch (...) {
        return false;
    }
}

void WsConnection::setMaxMessageBytes(size_t bytes)
{
    m_impl->maxMessageBytes = bytes;
}

void WsConnection::setBinaryHandler(BinaryHandler onBinary)
{
    m_impl->onBinary = std::move(onBinary);
}

void WsConnection::close()
{
    // The socket is tested first, so a close() before open() does not mark the connection as
    // closing. The exchange lets just one caller through, and none after abort().
    if (!m_impl->ws || m_impl->closing.exchange(true))
        return;
    // Waits for a send under way, so that the close frame does not land in the middle of another
    // frame.
    std::lock_guard<std::mutex> lock(m_impl->sendMutex);
    try {
        // Sends the close frame. A failure is ignored because the socket is shut down next in
        // either case.
        m_impl->ws->shutdown();
    } catch (...) {
    }
    // Wake the reader at once instead of waiting for the server's close frame.
    ::shutdown(m_impl->ws->impl()->sockfd(), SHUT_RDWR);
}

void WsConnection::abort()
{
    if (!m_impl->ws)
        return;
    // Takes no mutex and sends no close frame, so it also breaks off a send that is blocked while
    // holding the mutex.
    m_impl->closing = true;
    ::shutdown(m_impl->ws->impl()->sockfd(), SHUT_RDWR);
}

void WsConnection::join()
{
    if (!m_impl->reader.joinable())
        return;
    // A thread cannot join itself. When a handler destroys the connection, the reader is detached
    // instead and finishes on its own share of the state.
    if (std::this_thread::get_id() == m_impl->readerId)
        m_impl->reader.detach();
    else
        m_impl->reader.join();
}

} // namespace localcloud
