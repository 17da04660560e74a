/*
 * Keeps one WebSocket connection to a Janus server and pairs each request with its answer by
 * transaction. A worker thread runs timed tasks (connecting, sending, time-outs), while a reader
 * thread per connection receives messages and hands them to the waiting reply or the event
 * handler. Both threads hold the shared Impl, so it outlives the JanusSocket if that is destroyed
 * from a callback. A pending entry is removed under the mutex before its reply runs, which is what
 * limits a call to one reply. Callbacks run with the mutex released, so they may call back into
 * the socket.
 */
#include "wire/janussocket.h"

#include "wire/cloudhttp.h"
#include "wire/wsmessages.h"

#include <Poco/Buffer.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/URI.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

namespace kortc::janus {

namespace {
using Clock = std::chrono::steady_clock;

// Gives local failures the shape of a server error, so a Reply handles a time-out or a lost
// connection on the same path as a refusal.
Incoming MadeUpError(int code, const std::string& reason)
{
    Incoming e;
    e.kind = Incoming::Kind::Error;
    e.janus = "error";
    e.errorCode = code;
    e.reason = reason;
    return e;
}

// Offers and answers are tens of kB; a room's publisher list a few hundred.
constexpr int kMaxMessageBytes = 16 * 1024 * 1024;

// Timespan takes seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
Poco::Timespan Span(int ms)
{
    return Poco::Timespan(static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000);
}
} // namespace

struct JanusSocket::Impl {
    struct Pending {
        Reply reply;
        // When true, the ack itself answers the call. When false, dispatch skips the ack and the
        // entry waits for the event that follows.
        bool ackIsFinal = false;
    };

    std::string protocol;
    EventHandler onEvent;
    ClosedHandler onClosed;

    std::mutex mutex; // tasks, pending requests, the socket pointer
    std::condition_variable cond;
    // Ordered by due time. Entries with equal times keep their insertion order, so sends posted
    // with no delay go out in the order they were posted.
    std::multimap<Clock::time_point, std::function<void()>> tasks;
    std::map<std::string, Pending> pending;
    bool stopping = false;
    uint64_t nextTransaction = 1;
    std::string transactionPrefix;

    std::unique_ptr<Poco::Net::HTTPClientSession> session;
    std::unique_ptr<Poco::Net::WebSocket> ws;
    std::mutex sendMutex; // one frame at a time (the worker's sends, the reader's pongs)
    // Atomic so that close() can read it from another thread without the mutex; -1 until the first
    // connection is made.
    std::atomic<int> fd{-1};
    std::atomic<bool> open{false};
    // Set once by close() and never cleared: a closed JanusSocket cannot be opened again, while
    // one whose connection was lost can.
    std::atomic<bool> closing{false};
    std::atomic<bool> silent{false}; // the owner is gone: no more callbacks

    std::thread worker;
    std::thread reader;
    std::thread::id workerId, readerId;

    // Queues a task for the worker; once stopping is set it is dropped without running. The due
    // time is taken under the mutex, so of two tasks with the same delay the later one cannot sort
    // ahead.
    void post(std::function<void()> task, int delayMs)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                return;
            tasks.emplace(Clock::now() + std::chrono::milliseconds(delayMs), std::move(task));
        }
        cond.notify_one();
    }

    // Runs due tasks one at a time until stopping is set; tasks still queued then are left for the
    // destructor. After a wait it starts over instead of running what it waited for, since a task
    // due sooner may have been posted meanwhile. A slow task, such as a connect, holds up the
    // sends and time-outs behind it.
    void runWorker()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            if (tasks.empty()) {
                cond.wait(lock);
                continue;
            }
            auto first = tasks.begin();
            if (first->first > Clock::now()) {
                cond.wait_until(lock, first->first);
                continue;
            }
            std::function<void()> task = std::move(first->second);
            tasks.erase(first);
            // Tasks lock the mutex themselves, in take() and connect() for instance, and it is not
            // recursive: running them locked would deadlock.
            lock.unlock();
            task();
            lock.lock();
        }
    }

    // Claims a pending call. The answer, a failed send, the time-out and a lost connection compete
    // for the same entry; whoever removes it replies, and the others find nothing.
    std::optional<Pending> take(const std::string& transaction)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = pending.find(transaction);
        if (it == pending.end())
            return std::nullopt;
        Pending p = std::move(it->second);
        pending.erase(it);
        return p;
    }

    // Answers the waiting calls with kErrorClosed. The map is swapped out first so the replies run
    // unlocked; a reply that makes a new call adds it to the fresh map, not the one being walked.
    void failAll(const std::string& reason)
    {
        std::map<std::string, Pending> all;
        {
            std::lock_guard<std::mutex> lock(mutex);
            all.swap(pending);
        }
        if (silent)
            return;
        for (auto& [transaction, p] : all)
            p.reply(MadeUpError(kErrorClosed, reason));
    }

    // Routes one message. A match in pending goes to that reply; the rest go to onEvent, including
    // an answer that arrives after its time-out, or an event following an ack that was final.
    void dispatch(const std::string& text)
    {
        Incoming in;
        if (!ParseIncoming(text, in))
            return; // not ours to read: nothing waits on it
        if (!in.transaction.empty()) {
            std::unique_lock<std::mutex> lock(mutex);
            auto it = pending.find(in.transaction);
            if (it != pending.end()) {
                if (in.kind == Incoming::Kind::Ack && !it->second.ackIsFinal)
                    return; // the answer follows as an event
                Pending p = std::move(it->second);
                pending.erase(it);
                // Released before the reply, which may itself make a call and need the mutex.
                lock.unlock();
                if (!silent)
                    p.reply(in);
                return;
            }
        }
        if (!silent && onEvent)
            onEvent(in);
    }

    // Body of the reader thread: reads until the connection ends, then reports it. A close frame
    // from the server keeps the initial text in why; the other endings replace it.
    void runReader()
    {
        std::string message;
        std::string why = "closed by the server";
        localcloud::WsMessageReader reader(*ws, sendMutex, kMaxMessageBytes);
        for (;;) {
            const auto got = reader.next(message);
            if (got == localcloud::WsMessageReader::Result::Binary)
                continue; // the SFU speaks text only
            if (got != localcloud::WsMessageReader::Result::Text) {
                if (got == localcloud::WsMessageReader::Result::Ended)
                    why = "the connection was lost";
                else if (got == localcloud::WsMessageReader::Result::Broken)
                    why = "the server broke the protocol";
                else if (got == localcloud::WsMessageReader::Result::TooBig)
                    why = "a message from the server was too big";
                break;
            }
            // One message that cannot be handled is dropped, not the client.
            try {
                dispatch(message);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "janus socket: a message dropped: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "janus socket: a message dropped\n");
            }
        }
        // Cleared before any callback: onClosed may call open() again, and connect() joins this
        // old reader just when open is already false.
        open = false;
        // A close asked for by the owner fails the waiting calls as "closed" and does not trigger
        // onClosed; a loss does both with its cause.
        failAll(closing ? "closed" : why);
        if (!closing && !silent && onClosed)
            onClosed(why);
    }

    // Runs on the worker thread and blocks it through the handshake. Failures are thrown and
    // gathered in error, so done is called at one place, and an empty error means success.
    void connect(const std::string& url, const OpenHandler& done, int timeoutMs, const std::shared_ptr<Impl>& self)
    {
        std::string error;
        // Opened again after a loss: the lost socket's reader has reported
        // it and ends (it never waits on this thread); it goes first.
        if (reader.joinable() && !open.load())
            reader.join();
        try {
            Poco::URI uri(url);
            if ((uri.getScheme() != "ws" && uri.getScheme() != "wss") || uri.getHost().empty())
                throw Poco::InvalidArgumentException("not a ws:// address: " + url);
            auto s = localcloud::OpenCloudSession(uri, &error); // wss: the cloud's own certificate
            if (!s)
                throw Poco::Net::NetException(error);
            s->setTimeout(Span(timeoutMs));
            Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET,
                                           uri.getPathAndQuery().empty() ? "/" : uri.getPathAndQuery(),
                                           Poco::Net::HTTPMessage::HTTP_1_1);
            request.set("Sec-WebSocket-Protocol", protocol);
            Poco::Net::HTTPResponse response;
            auto socket = std::make_unique<Poco::Net::WebSocket>(*s, request, response);
            // The server has to echo the requested subprotocol; a plain WebSocket endpoint that
            // accepts the upgrade without it is refused.
            if (response.get("Sec-WebSocket-Protocol", "") != protocol)
                throw Poco::Net::WebSocketException("the server did not take " + protocol);
            // The handshake ran under timeoutMs, but an open connection may stay quiet for long,
            // so reads get no time limit.
            socket->setReceiveTimeout(Poco::Timespan(0));
            socket->setSendTimeout(Poco::Timespan(10, 0)); // a server that stops reading fails the send
            socket->setMaxPayloadSize(kMaxMessageBytes);
            std::lock_guard<std::mutex> lock(mutex);
            if (closing || stopping)
                throw Poco::Exception("closed before it opened");
            if (open || reader.joinable())
                throw Poco::Exception("already open");
            session = std::move(s);
            ws = std::move(socket);
            fd = ws->impl()->sockfd();
            open = true;
            // The thread holds its own reference to the state, which therefore lives until
            // runReader returns.
            reader = std::thread([self] { self->runReader(); });
            readerId = reader.get_id();
        } catch (const Poco::Exception& e) {
            error = e.displayText();
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!silent && done)
            done(error.empty(), error);
    }

    // Runs in worker tasks, the same thread that replaces ws in connect(). True means the frame
    // was handed to the connection, not that the server got it. Exceptions become false so that
    // the caller can answer the call.
    bool sendText(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        if (!ws || !open)
            return false;
        try {
            ws->sendFrame(text.data(), int(text.size()), Poco::Net::WebSocket::FRAME_TEXT);
            return true;
        } catch (...) {
            return false;
        }
    }
};

// Starts the worker at once, so tasks can be posted before any connection exists. The random
// prefix keeps transactions of different sockets apart; one socket produces, say, "3fa0c91b-1",
// then "3fa0c91b-2".
JanusSocket::JanusSocket(std::string subprotocol) : m_impl(std::make_shared<Impl>())
{
    m_impl->protocol = std::move(subprotocol);
    std::random_device device;
    static const char* digits = "0123456789abcdef";
    for (int i = 0; i < 8; ++i)
        m_impl->transactionPrefix += digits[device() & 15];
    // The thread captures the shared state, not this, because it may be detached and outlive the
    // object.
    std::shared_ptr<Impl> impl = m_impl;
    m_impl->worker = std::thread([impl] { impl->runWorker(); });
    m_impl->workerId = m_impl->worker.get_id();
}

JanusSocket::~JanusSocket()
{
    // Comes before close(), which may fail the waiting calls: their replies must not reach an
    // owner being destroyed.
    m_impl->silent = true;
    close();
    {
        // Set under the mutex so the worker cannot miss it between testing stopping and starting
        // to wait.
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->cond.notify_all();
    const auto me = std::this_thread::get_id();
    // Called from one of its own callbacks: that thread ends by itself.
    for (std::thread* t : {&m_impl->worker, &m_impl->reader}) {
        if (!t->joinable())
            continue;
        if (t->get_id() == me)
            t->detach();
        else
            t->join();
    }
    // Tasks never run (time-outs not yet due) hold the state themselves:
    // dropped here, or the state would keep itself alive.
    decltype(m_impl->tasks) left;
    {
        // Swapped out under the lock but destroyed after it, when left goes out of scope, so
        // whatever the tasks captured is released without the mutex held.
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        left.swap(m_impl->tasks);
    }
}

// Takes no lock, while the reader uses both handlers: call it before open().
void JanusSocket::setHandlers(EventHandler onEvent, ClosedHandler onClosed)
{
    m_impl->onEvent = std::move(onEvent);
    m_impl->onClosed = std::move(onClosed);
}

// Returns at once; done runs later on the worker thread, so blocking in it delays sends and
// time-outs.
void JanusSocket::open(const std::string& url, OpenHandler done, int timeoutMs)
{
    std::shared_ptr<Impl> impl = m_impl;
    m_impl->post([impl, url, done, timeoutMs] { impl->connect(url, done, timeoutMs, impl); }, 0);
}

// Sends a request and answers through reply. The reply runs on the reader thread for an answer or
// a loss, on the worker for a failed send or a time-out, and on the caller's own thread if the
// socket is already closed. Any transaction already in the request is overwritten.
void JanusSocket::call(Json::Value request, Reply reply, bool ackIsFinal, int timeoutMs)
{
    std::string transaction;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        transaction = m_impl->transactionPrefix + "-" + std::to_string(m_impl->nextTransaction++);
        if (m_impl->stopping || m_impl->closing) {
            transaction.clear();
        } else {
            // Registered before the send is posted, or a fast answer could arrive with nothing
            // waiting for it.
            m_impl->pending[transaction] = Impl::Pending{std::move(reply), ackIsFinal};
        }
    }
    if (transaction.empty()) {
        if (!m_impl->silent && reply)
            reply(MadeUpError(kErrorClosed, "closed"));
        return;
    }
    request["transaction"] = transaction;
    const std::string text = ToText(request);
    std::shared_ptr<Impl> impl = m_impl;
    impl->post(
        [impl, transaction, text] {
            if (impl->sendText(text))
                return;
            auto p = impl->take(transaction);
            if (p && !impl->silent)
                p->reply(MadeUpError(kErrorClosed, "not connected"));
        },
        0);
    // The time counts from the call, not from the send: with 10000 ms and a connect that holds the
    // worker for 3 s, about 7 s remain for the answer. After an answer this task still runs when
    // due, and take() finds nothing.
    impl->post(
        [impl, transaction] {
            auto p = impl->take(transaction);
            if (p && !impl->silent)
                p->reply(MadeUpError(kErrorTimeout, "no answer in time"));
        },
        timeoutMs);
}

void JanusSocket::post(std::function<void()> task, int delayMs)
{
    m_impl->post(std::move(task), delayMs);
}

void JanusSocket::close()
{
    // Later calls return here, so an explicit close() followed by the destructor does the work
    // once.
    if (m_impl->closing.exchange(true))
        return;
    const int fd = m_impl->fd.load();
    if (fd >= 0) {
        // Wakes the reader at once; a close frame could wait on a server
        // that stopped reading.
        ::shutdown(fd, SHUT_RDWR);
    } else {
        // With no descriptor there is no reader to fail the waiting calls, so it happens here, on
        // the caller's thread.
        m_impl->failAll("closed");
    }
}

bool JanusSocket::isOpen() const
{
    return m_impl->open.load();
}

} // namespace kortc::janus
