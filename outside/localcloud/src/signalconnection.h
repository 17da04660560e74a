#pragma once
// One signalling socket of the hub and who it speaks for.

#include "jsonsocket.h"

#include <json/json.h>

#include <Poco/Net/WebSocket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace localcloud {

struct SignalConnection {
    // What may wait for one member: a member that falls further behind is
    // dropped (and may re-join) rather than holding up the senders.
    static constexpr size_t kMaxQueuedBytes = 8u << 20;
    static constexpr size_t kMaxQueuedMessages = 4096;
    // A send that the member does not take within this time drops it.
    static constexpr long kSendTimeoutSeconds = 10;

    explicit SignalConnection(Poco::Net::WebSocket socket, bool isChannel) : ws(std::move(socket)), channel(isChannel) {}
    ~SignalConnection() { stopWriter(); }

    Poco::Net::WebSocket ws;
    std::mutex sendMutex;
    const bool channel;
    AuthDeadline deadline{login_limit::kSignal};
    // Identity and meeting, guarded by the hub's mutex.
    int64_t customerId = 0;
    std::string deviceId;
    int deviceType = 0;
    std::string gid;
    bool joined = false;
    // Set once a token the cloud issued has named the socket's customer
    // (on the upgrade, or with the join or the channel's hello).
    bool authenticated = false;
    // Dropped or closed by the cloud: no longer counted while its reader
    // winds it down.
    std::atomic<bool> dropped{false};
    std::string bearer; // the upgrade's token, if it carried one
    std::string role;
    Json::Value participant;

    // Every message to the member goes through its own queue and writer
    // thread, in order; a close frame too, after what was queued before it.
    void startWriter()
    {
        ws.setSendTimeout(Poco::Timespan(kSendTimeoutSeconds, 0));
        m_writer = std::thread([this] { writeLoop(); });
    }
    void stopWriter()
    {
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            m_stopping = true;
        }
        m_queueCond.notify_all();
        if (m_writer.joinable())
            m_writer.join();
    }
    // false when the member is gone or was dropped for falling behind.
    bool post(std::string text)
    {
        bool overrun = false;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (m_stopping || m_failed)
                return false;
            if (m_queuedBytes + text.size() > kMaxQueuedBytes || m_queue.size() >= kMaxQueuedMessages) {
                m_failed = true;
                overrun = true;
            } else {
                m_queuedBytes += text.size();
                m_queue.push_back(Item{std::move(text), false});
            }
        }
        if (overrun) {
            DropWebSocket(ws);
            return false;
        }
        m_queueCond.notify_one();
        return true;
    }
    void postClose()
    {
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (m_stopping || m_failed)
                return;
            m_queue.push_back(Item{{}, true});
        }
        m_queueCond.notify_one();
    }
    bool overrun() const
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        return m_failed;
    }

private:
    struct Item {
        std::string text;
        bool close;
    };
    void writeLoop()
    {
        for (;;) {
            Item item;
            {
                std::unique_lock<std::mutex> lock(m_queueMutex);
                m_queueCond.wait(lock, [this] { return m_stopping || m_failed || !m_queue.empty(); });
                if (m_stopping || m_failed)
                    return;
                item = std::move(m_queue.front());
                m_queue.pop_front();
                m_queuedBytes -= item.text.size();
            }
            if (item.close) {
                CloseWebSocket(ws, sendMutex);
                continue;
            }
            bool ok = true;
            {
                std::lock_guard<std::mutex> lock(sendMutex);
                try {
                    ok = ws.sendFrame(item.text.data(), static_cast<int>(item.text.size()),
                                      Poco::Net::WebSocket::FRAME_TEXT) >= 0;
                } catch (...) {
                    ok = false;
                }
            }
            if (!ok) {
                {
                    std::lock_guard<std::mutex> lock(m_queueMutex);
                    m_failed = true;
                }
                DropWebSocket(ws);
                return;
            }
        }
    }

    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueCond;
    std::deque<Item> m_queue;
    size_t m_queuedBytes = 0;
    bool m_stopping = false;
    bool m_failed = false;
    std::thread m_writer;
};

} // namespace localcloud
