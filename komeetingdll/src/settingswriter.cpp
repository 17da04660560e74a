/*
 * Stores settings on one background thread. Callers append jobs under m_lock and get a sequence
 * number; Run takes jobs in order and raises m_written after each. A caller holding number 3
 * therefore waits until m_written reaches 3.
 */
#include "settingswriter.h"

#include "komeetingdll/userfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace {
void FlushAtAppExit()
{
    SettingsWriter::Instance().Flush();
}
} // namespace

SettingsWriter& SettingsWriter::Instance()
{
    static SettingsWriter writer;
    return writer;
}

SettingsWriter::SettingsWriter()
{
    // Touch QSettings once before this object is complete: its process-wide
    // state is then torn down after this writer drains at exit.
    { QSettings warm(QDir::tempPath() + QStringLiteral("/.km-settings-warm.ini"), QSettings::IniFormat); }
    if (QCoreApplication::instance())
        qAddPostRoutine(FlushAtAppExit);
    // Started last, once everything Run touches has been set up.
    m_thread = std::thread([this] { Run(); });
}

SettingsWriter::~SettingsWriter()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Set under the lock, or the worker could check its condition, miss the notification and
        // sleep on while join waits.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

uint64_t SettingsWriter::Enqueue(Job job)
{
    uint64_t seq;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_jobs.push_back(std::move(job));
        seq = ++m_queued;
    }
    m_wake.notify_one();
    return seq;
}

void SettingsWriter::WaitFor(uint64_t seq)
{
    std::unique_lock<std::mutex> g(m_lock);
    m_done.wait(g, [&] { return m_written >= seq; });
}

void SettingsWriter::Post(const QString& file, const QString& key, const QVariant& value)
{
    Enqueue(Job{file, key, value});
}

void SettingsWriter::Write(const QString& file, const QString& key, const QVariant& value)
{
    WaitFor(Enqueue(Job{file, key, value}));
}

void SettingsWriter::Flush()
{
    uint64_t seq;
    {
        std::lock_guard<std::mutex> g(m_lock);
        seq = m_queued;
    }
    WaitFor(seq);
}

void SettingsWriter::Run()
{
    std::unique_lock<std::mutex> g(m_lock);
    for (;;) {
        m_wake.wait(g, [&] { return m_stop || !m_jobs.empty(); });
        // Stopping counts only once the queue is empty, so pending jobs are still written.
        if (m_jobs.empty() && m_stop)
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // The file work runs unlocked, so Post does not wait for the disk.
        g.unlock();
        {
            QSettings settings(job.file, QSettings::IniFormat);
            settings.setValue(job.key, job.value);
            settings.sync();
        }
        // The user's settings (the stored session among them) are the user's
        // alone, whatever the umask of the process hosting the library.
        userfiles::MakePrivateFile(job.file);
        g.lock();
        ++m_written;
        // Wakes all waiters, since each may be waiting for a different number.
        m_done.notify_all();
    }
}
