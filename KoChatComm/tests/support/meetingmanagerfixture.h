#pragma once

// What the tests that run the MeetingManager stand-in share: a private home
// and runtime folder for the whole test process (the bridge is one object
// per process and keeps the names it made first), the stand-in's transcript
// and script files, and a lock that lets one such test run at a time for
// this user (the bridge ends every "MeetingManager" of the user).

#include "testsupport/temphome.h"

#include <sys/types.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace kochat::test {

// Set up once per process, before the bridge exists (see installPrivateHome).
class ProcessHome final {
public:
    static ProcessHome& get();
    const km::test::TempHome& home() const { return *m_home; }
    std::string transcriptPath() const { return m_home->file("meetingmanager-transcript.txt"); }
    std::string scriptPath() const { return m_home->file("meetingmanager-script.txt"); }

private:
    ProcessHome();
    std::unique_ptr<km::test::TempHome> m_home;
};

// Holds the user-wide lock for the tests that start or end MeetingManager;
// empties the transcript, writes the script and, when released, ends every
// copy that is left.
class MeetingManagerSession final {
public:
    explicit MeetingManagerSession(const QStringList& scriptLines = {});
    ~MeetingManagerSession();
    MeetingManagerSession(const MeetingManagerSession&) = delete;
    MeetingManagerSession& operator=(const MeetingManagerSession&) = delete;

    // Lines of the transcript so far.
    QStringList transcript() const;
    // Waits (10 s at most) until the transcript holds the line; true when it does.
    bool waitForLine(const QString& line) const;
    // The "text:" lines, without the prefix.
    QStringList texts() const;
    // The pids the transcript names.
    std::vector<pid_t> pids() const;
    // Today's log from the start of this session on.
    QString logSince() const;

private:
    int m_lockFd = -1;
    int m_logStart = 0;
};

// Path of the built stand-in.
std::string meetingManagerPath();
// The bridge's log file of today.
QString todaysLog();
// Waits until today's log holds the text.
bool waitForLog(const QString& text);
// True while the process exists (and is not a zombie).
bool processAlive(pid_t pid);

} // namespace kochat::test
