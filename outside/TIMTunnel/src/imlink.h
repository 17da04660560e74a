#pragma once
// One IM socket to the local cloud with a worker thread of its own: opening
// and logging in block, so they run on the worker; frames and the close
// arrive on the socket's reader thread.

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace localcloud {
class WsConnection;
}

namespace timtunnel {

class ImLink final {
public:
    using FrameHandler = std::function<void(const Json::Value& frame)>;
    // requested: closed by close(); false: lost or closed by the cloud.
    using ClosedHandler = std::function<void(bool requested)>;

    ImLink(FrameHandler onFrame, ClosedHandler onClosed);
    ~ImLink();
    ImLink(const ImLink&) = delete;
    ImLink& operator=(const ImLink&) = delete;

    // Runs `task` on the worker, in order.
    void post(std::function<void()> task);
    // Runs `task` on the worker once `ms` milliseconds have passed.
    void postAfter(int ms, std::function<void()> task);
    // On the worker: opens the socket unless it is open; the upgrade carries
    // the signature the cloud handed this user. `refused` tells a signature
    // the cloud turned away from a cloud not reached.
    bool ensureOpen(int timeoutMs, const std::string& sig, std::string* error, bool* refused = nullptr);
    bool send(const Json::Value& frame);
    void close();
    bool isOpen() const;
    int nextSeq();

private:
    void runWorker();
    void reap(int generation);

    FrameHandler m_onFrame;
    ClosedHandler m_onClosed;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::function<void()>> m_tasks;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_timed;
    bool m_stop = false;
    int m_seq = 0;
    int m_generation = 0;
    std::shared_ptr<localcloud::WsConnection> m_conn;
    std::string m_openSig; // the signature m_conn's upgrade showed
    std::thread m_worker;
};

std::string ToUtf8(const wchar_t* text);
std::wstring FromUtf8(const std::string& text);

} // namespace timtunnel
