/*
 * Queues messages under one mutex for a writer thread that starts with the object and ends in
 * Stop. PostText adds or replaces entries; Run takes them from the front and writes with the mutex
 * released. Stop refuses new messages, lets the queue drain for a limited time, then discards the
 * rest and joins.
 */
#include "roomoutbox.h"

#include <algorithm>

namespace kortc {

RoomOutbox::RoomOutbox(Write write) : RoomOutbox(std::move(write), Limits{}) {}

RoomOutbox::RoomOutbox(Write write, Limits limits)
    : m_write(std::move(write)), m_limits(limits), m_thread([this] { Run(); })
{
}

RoomOutbox::~RoomOutbox()
{
    Stop(std::chrono::milliseconds(0), [] {});
}

void RoomOutbox::PostText(std::string text, const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_stopping)
        return;
    if (!key.empty() && m_texts.size() >= m_limits.coalesceFrom) {
        auto same = std::find_if(m_texts.begin(), m_texts.end(), [&key](const Text& t) { return t.key == key; });
        if (same != m_texts.end()) {
            // The new text keeps the old copy's place in the queue.
            same->bytes = std::move(text);
            return;
        }
    }
    m_texts.push_back({std::move(text), key});
    // With the default limit, the 1025th message pushes out the oldest without a key, possibly
    // itself; if all have keys, none goes.
    if (m_texts.size() > m_limits.texts) {
        auto oldest = std::find_if(m_texts.begin(), m_texts.end(), [](const Text& t) { return t.key.empty(); });
        if (oldest != m_texts.end()) {
            m_texts.erase(oldest);
            ++m_droppedTexts;
        }
    }
    m_cv.notify_one();
}

void RoomOutbox::Run()
{
    std::unique_lock<std::mutex> lock(m_mu);
    for (;;) {
        m_cv.wait(lock, [this] { return m_abandoned || m_stopping || !m_texts.empty(); });
        if (m_abandoned || (m_stopping && m_texts.empty()))
            break;
        std::string bytes = std::move(m_texts.front().bytes);
        m_texts.pop_front();
        lock.unlock();
        m_write(bytes);
        lock.lock();
    }
    m_done = true;
    m_doneCv.notify_all();
}

void RoomOutbox::Stop(std::chrono::milliseconds flush, const std::function<void()>& unblock)
{
    std::unique_lock<std::mutex> lock(m_mu);
    // Already joined, as when the destructor follows an explicit Stop.
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    m_cv.notify_one();
    if (!m_doneCv.wait_for(lock, flush, [this] { return m_done; })) {
        m_abandoned = true;
        m_droppedTexts += m_texts.size();
        m_texts.clear();
        m_cv.notify_one();
        // Run retakes the mutex before it ends, so joining with it held would deadlock.
        lock.unlock();
        unblock();
    } else {
        lock.unlock();
    }
    m_thread.join();
}

uint64_t RoomOutbox::DroppedTexts() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_droppedTexts;
}

} // namespace kortc
