/*
 * Callers queue lines and file changes under one mutex, and a single thread started by the first
 * Open takes the whole queue at a time and does the disk work unlocked. Two running counts, items
 * queued and items handled, let Flush wait for its own share.
 */
#include "logsink.h"

#include <QDateTime>

#include <pthread.h>

namespace kortc {

LogSink::~LogSink()
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_stop = true;
        m_cv.notify_all();
    }
    // Joined with the mutex released, since Run needs it to finish; only then is the file free to
    // close.
    if (m_thread.joinable())
        m_thread.join();
    if (m_file)
        std::fclose(m_file);
}

void LogSink::Open(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    m_open = !path.empty();
    // The change of file takes its turn in the queue, so lines queued earlier still go to the
    // previous file.
    m_queue.push_back({path, true});
    ++m_given;
    m_cv.notify_all();
}

void LogSink::Write(const std::string& line)
{
    const std::string stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("[yyyy-MM-dd hh:mm:ss.zzz] ")).toStdString();
    std::lock_guard<std::mutex> lock(m_mu);
    if (!m_open || m_stop)
        return;
    if (m_queue.size() >= kMaxWaiting) {
        ++m_dropped;
        return;
    }
    m_queue.push_back({stamp + line + '\n', false});
    ++m_given;
    m_cv.notify_all();
}

void LogSink::Flush()
{
    std::unique_lock<std::mutex> lock(m_mu);
    if (!m_thread.joinable())
        return;
    // Dropped lines never count here. With 5 given and 3 done, this waits for 5, whatever is
    // queued meanwhile.
    const uint64_t until = m_given;
    m_written.wait(lock, [&] { return m_done >= until || m_stop; });
}

void LogSink::Run()
{
    pthread_setname_np(pthread_self(), "kortc-log");
    std::unique_lock<std::mutex> lock(m_mu);
    for (;;) {
        m_cv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty())
            break; // stopped, and all written
        std::deque<Item> batch;
        batch.swap(m_queue);
        const uint64_t dropped = m_dropped;
        m_dropped = 0;
        lock.unlock();
        if (dropped && m_file)
            std::fprintf(m_file, "(%llu log lines dropped: the file did not keep up)\n", (unsigned long long)dropped);
        for (const Item& item : batch) {
            if (item.reopen) {
                if (m_file)
                    std::fclose(m_file);
                m_file = item.text.empty() ? nullptr : std::fopen(item.text.c_str(), "ae");
            } else if (m_file) {
                std::fwrite(item.text.data(), 1, item.text.size(), m_file);
            }
        }
        if (m_file)
            std::fflush(m_file);
        lock.lock();
        // Counted after the flush, so a waiter wakes only once its lines have left stdio's buffer.
        m_done += batch.size();
        m_written.notify_all();
    }
}

} // namespace kortc
