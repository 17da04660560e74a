#pragma once

#include <QString>
#include <QVariant>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

// Writes INI values off the caller's thread, one at a time and in the order
// they were handed over, so two quick writes of one key never land reversed.
// Writes still queued when the process ends are completed before it exits.
class SettingsWriter final {
public:
    static SettingsWriter& Instance();

    // Queues the write and returns at once.
    void Post(const QString& file, const QString& key, const QVariant& value);
    // Queues the write behind everything pending and waits until it landed.
    void Write(const QString& file, const QString& key, const QVariant& value);
    // Waits until everything queued before the call has landed.
    void Flush();

    ~SettingsWriter();
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

private:
    SettingsWriter();
    struct Job {
        QString file;
        QString key;
        QVariant value;
    };
    uint64_t Enqueue(Job job);
    void WaitFor(uint64_t seq);
    void Run();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job> m_jobs;
    uint64_t m_queued = 0;
    uint64_t m_written = 0;
    bool m_stop = false;
    std::thread m_thread;
};
