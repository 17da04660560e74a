#include "roomoutbox.h"

#include <algorithm>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kortc {

RoomOutbox::RoomOutbox(Write write, Written written) : RoomOutbox(std::move(write), std::move(written), Limits{}) {}

RoomOutbox::RoomOutbox(Write write, Written written, Limits limits)
    : m_write(std::move(write)), m_written(std::move(written)), m_limits(limits), m_thread([this] { Run(); })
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
            same->bytes = std::move(text);
            return;
        }
    }
    m_texts.push_back({std::move(text), key});
    if (m_texts.size() > m_limits.texts) {
        auto oldest = std::find_if(m_texts.begin(), m_texts.end(), [](const Text& t) { return t.key.empty(); });
        if (oldest != m_texts.end()) {
            m_texts.erase(oldest);
            ++m_droppedTexts;
        }
    }
    m_cv.notify_one();
}

void RoomOutbox::PostMedia(std::string bytes, int tag)
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_stopping)
        return;
    m_mediaBytes += bytes.size();
    m_media.push_back({std::move(bytes), tag, std::chrono::steady_clock::now()});
    while (m_mediaBytes > m_limits.mediaBytes && m_media.size() > 1) {
        m_mediaBytes -= m_media.front().bytes.size();
        m_media.pop_front();
        ++m_droppedMedia;
    }
    m_cv.notify_one();
}

void RoomOutbox::Run()
{
    if (m_limits.nice != 0)
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), m_limits.nice);
    std::unique_lock<std::mutex> lock(m_mu);
    for (;;) {
        m_cv.wait(lock, [this] { return m_abandoned || m_stopping || !m_texts.empty() || !m_media.empty(); });
        if (m_abandoned || (m_stopping && m_texts.empty()))
            break;
        bool binary = false;
        int tag = 0;
        std::string bytes;
        if (!m_texts.empty()) {
            bytes = std::move(m_texts.front().bytes);
            m_texts.pop_front();
        } else {
            const auto now = std::chrono::steady_clock::now();
            while (!m_media.empty() && now - m_media.front().queued > m_limits.mediaAge) {
                m_mediaBytes -= m_media.front().bytes.size();
                m_media.pop_front();
                ++m_droppedMedia;
            }
            if (m_media.empty())
                continue;
            binary = true;
            tag = m_media.front().tag;
            bytes = std::move(m_media.front().bytes);
            m_mediaBytes -= bytes.size();
            m_media.pop_front();
        }
        lock.unlock();
        const bool ok = m_write(binary, bytes);
        lock.lock();
        if (ok && binary && !m_abandoned && m_written) {
            lock.unlock();
            m_written(tag, bytes.size());
            lock.lock();
        }
    }
    m_done = true;
    m_doneCv.notify_all();
}

void RoomOutbox::Stop(std::chrono::milliseconds flush, const std::function<void()>& unblock)
{
    std::unique_lock<std::mutex> lock(m_mu);
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    m_droppedMedia += m_media.size();
    m_media.clear();
    m_mediaBytes = 0;
    m_cv.notify_one();
    if (!m_doneCv.wait_for(lock, flush, [this] { return m_done; })) {
        m_abandoned = true;
        m_droppedTexts += m_texts.size();
        m_texts.clear();
        m_cv.notify_one();
        lock.unlock();
        unblock();
    } else {
        lock.unlock();
    }
    m_thread.join();
}

uint64_t RoomOutbox::DroppedMedia() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_droppedMedia;
}

uint64_t RoomOutbox::DroppedTexts() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_droppedTexts;
}

} // namespace kortc
