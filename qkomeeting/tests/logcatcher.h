/*
 * Replaces Qt's process-wide message handler for the object's lifetime and keeps the lines under a
 * mutex, because messages may come from several threads.
 */
#pragma once
// Catches the log lines of the process while it lives (one at a time).
#include <QStringList>
#include <QtGlobal>

#include <mutex>

class LogCatcher {
public:
    LogCatcher()
    {
        // Set before the handler is installed, so the first message already finds its catcher.
        s_self = this;
        m_previous = qInstallMessageHandler(&LogCatcher::Handle);
    }
    ~LogCatcher()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    QStringList Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    int Count(const QString& start) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const QString& line : m_lines)
            n += line.startsWith(start);
        return n;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Lines are stored and not passed on to m_previous, so they miss the usual output
        // meanwhile.
        if (LogCatcher* self = s_self) {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_lines << text;
        }
        Q_UNUSED(type);
        Q_UNUSED(context);
    }
    static LogCatcher* s_self;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};
inline LogCatcher* LogCatcher::s_self = nullptr;
