/*
 * Keeps one socket for its owner and splits the work over two threads. A worker runs posted and
 * timed tasks, among them the blocking open; the socket's reader thread brings frames and the
 * close to the handlers. A generation number, raised whenever the socket is replaced, lets
 * callbacks of an earlier socket see that they are stale. The mutex guards the queues and the
 * state and is not held while a task or a handler runs, so both may call back in.
 */
#include "imlink.h"

#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"

#include <future>

namespace timtunnel {

namespace {
// Set while a handler runs on a socket's reader thread.
thread_local bool t_inCallback = false;

// Marks the thread for the length of a handler call, so that a close() from inside a handler
// returns without joining the thread it runs on.
struct InCallback {
    InCallback() { t_inCallback = true; }
    ~InCallback() { t_inCallback = false; }
};
} // namespace

ImLink::ImLink(FrameHandler onFrame, ClosedHandler onClosed)
    : m_onFrame(std::move(onFrame)), m_onClosed(std::move(onClosed)), m_worker([this] { runWorker(); })
{
}

// Tasks still queued are dropped; a running one is finished first. The worker ends before the
// socket is taken, so that no task can open a new one meanwhile.
ImLink::~ImLink()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_cond.notify_all();
    m_worker.join();
    std::shared_ptr<localcloud::WsConnection> conn;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_generation; // its close is no news any more
        conn.swap(m_conn);
    }
    if (conn)
        conn->close();
}

void ImLink::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_cond.notify_all();
}

void ImLink::postAfter(int ms, std::function<void()> task)
{
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_timed.emplace(due, std::move(task));
    }
    m_cond.notify_all();
}

void ImLink::runWorker()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            for (;;) {
                if (m_stop)
                    return;
                // A due timed task goes before the queued ones. The map is sorted by due time, so
                // its first entry is also the one to wait for.
                if (!m_timed.empty() && m_timed.begin()->first <= std::chrono::steady_clock::now()) {
                    task = std::move(m_timed.begin()->second);
                    m_timed.erase(m_timed.begin());
                    break;
                }
                if (!m_tasks.empty()) {
                    task = std::move(m_tasks.front());
                    m_tasks.pop_front();
                    break;
                }
                if (m_timed.empty())
                    m_cond.wait(lock);
                else
                    m_cond.wait_until(lock, m_timed.begin()->first);
            }
        }
        task();
    }
}

bool ImLink::ensureOpen(int timeoutMs, const std::string& sig, std::string* error, bool* refused)
{
    int generation = 0;
    std::shared_ptr<localcloud::WsConnection> old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A socket speaks for the signature it was opened with: another
        // signature gets a socket of its own.
        if (m_conn && m_conn->isOpen() && m_openSig == sig)
            return true;
        // Swap and new generation share one lock: from here on the old socket's callbacks find
        // another number and do nothing. The release comes after the lock, as those callbacks take
        // the same mutex and a join under it could hang.
        old.swap(m_conn);
        generation = ++m_generation;
    }
    old.reset(); // joins its reader (never this thread)
    auto conn = std::make_shared<localcloud::WsConnection>(
        [this, generation](const std::string& text) {
            Json::Value frame;
            if (!localcloud::ParseJsonText(text, frame) || !frame.isObject())
                return;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (generation != m_generation)
                    return;
            }
            InCallback mark;
            m_onFrame(frame);
        },
        [this, generation](bool requested) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (generation != m_generation)
                    return;
            }
            InCallback mark;
            m_onClosed(requested);
            // The ended connection's reader is joined on the worker, not here.
            post([this, generation] { reap(generation); });
        });
    const std::string url = localcloud::CloudWsUrl("/im/ws", error);
    if (url.empty())
        return false;
    if (!conn->open(url, timeoutMs, error, 0, localcloud::BearerHeader(sig))) {
        if (refused)
            *refused = conn->refused();
        // A refusal means that the cloud was reached, so the known port stays.
        if (!conn->refused())
            localcloud::ForgetKnownPort();
        return false;
    }
    // If the socket has already ended, the reap() it posted waits behind this task and finds
    // m_conn set.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_conn = std::move(conn);
    m_openSig = sig;
    return true;
}

// The generation keeps a late call from dropping a newer socket; `ended` lets go of the connection
// after the lock is released.
void ImLink::reap(int generation)
{
    std::shared_ptr<localcloud::WsConnection> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation != m_generation || !m_conn || m_conn->isOpen())
            return;
        ended.swap(m_conn);
    }
}

bool ImLink::send(const Json::Value& frame)
{
    // A reference of its own keeps the connection alive during the send, even if the worker drops
    // m_conn meanwhile.
    std::shared_ptr<localcloud::WsConnection> conn;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        conn = m_conn;
    }
    return conn && conn->isOpen() && conn->send(localcloud::ToJsonText(frame));
}

void ImLink::close()
{
    std::shared_ptr<localcloud::WsConnection> conn;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        conn = m_conn;
    }
    if (!conn)
        return;
    conn->close();
    if (t_inCallback || std::this_thread::get_id() == m_worker.get_id())
        return;
    // Elsewhere the close is complete on return: its handler has run and the
    // reader is joined, so nothing of it outlives the caller's next step.
    conn->join();
    // The close handler has posted its reap() by now and the queue is in order, so once this task
    // runs the reap() is done.
    std::promise<void> reaped;
    post([&reaped] { reaped.set_value(); });
    reaped.get_future().wait();
}

bool ImLink::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_conn && m_conn->isOpen();
}

int ImLink::nextSeq()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ++m_seq;
}

// A null gives an empty string; a surrogate value or one past U+10FFFF becomes U+FFFD. U+20AC, for
// instance, takes three bytes: E2 (0x20AC >> 12 is 2), 82 and AC.
std::string ToUtf8(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text) {
        auto c = static_cast<uint32_t>(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring FromUtf8(const std::string& text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes follow: 0xE2 >> 4 is 14, so two. A stray continuation
        // byte gives -1.
        const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + size_t(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
            out += L'\xFFFD';
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload, 0x0F for two more bytes: E2 82 AC builds up as
        // 0x2, 0x82, 0x20AC.
        uint32_t c = extra == 0 ? b : (b & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(text[i + size_t(k)]);
            ok = ok && (n & 0xC0) == 0x80;
            c = (c << 6) | (n & 0x3F);
        }
        // One byte is skipped, not the sequence, so that what follows is read afresh: C3 41 gives
        // U+FFFD and then 'A'.
        if (!ok) {
            out += L'\xFFFD';
            ++i;
            continue;
        }
        out += wchar_t(c);
        i += size_t(extra) + 1;
    }
    return out;
}

} // namespace timtunnel
