#include "meetingmanagerfixture.h"

#include "kochatlog.h"
#include "meetingprogram.h"

#include "testsupport/fakeclock.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kochat::test {

namespace {

QString readAll(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    // A file that does not exist yet reads as empty, so the polling helpers simply go on waiting.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Registered before any test runs, so the bridge never sees another home.
class PrivateHomeEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { ProcessHome::get(); }
};

// The initialiser does the work by registering before main runs; gtest then owns and deletes the
// object.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new PrivateHomeEnvironment);

} // namespace

ProcessHome& ProcessHome::get()
{
    static ProcessHome home;
    return home;
}

ProcessHome::ProcessHome() : m_home(std::make_unique<km::test::TempHome>())
{
    // Programs started later inherit these variables, so they must be set before the first start.
    setenv("MEETINGMANAGER_TRANSCRIPT", transcriptPath().c_str(), 1);
    setenv("MEETINGMANAGER_SCRIPT", scriptPath().c_str(), 1);
}

MeetingManagerSession::MeetingManagerSession(const QStringList& scriptLines)
{
    const std::string lockPath = "/tmp/km-meetingmanager-tests-" + std::to_string(getuid()) + ".lock";
    // Without O_CLOEXEC a started program would inherit the descriptor and could hold the lock
    // after the session has closed it.
    m_lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd >= 0) {
        while (flock(m_lockFd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // Leftover copies end before the transcript is emptied, or they could still write into it.
    kochat::TerminateMeetingPrograms();
    const ProcessHome& home = ProcessHome::get();
    km::test::writeFile(home.transcriptPath(), "");
    km::test::writeFile(home.scriptPath(), (scriptLines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toStdString());
    // Counted in characters of the decoded text, as mid() in logSince() expects, not in bytes.
    m_logStart = todaysLog().size();
}

QString MeetingManagerSession::logSince() const { return todaysLog().mid(m_logStart); }

MeetingManagerSession::~MeetingManagerSession()
{
    // Ending comes before the lock is released, so the next session does not meet these copies.
    kochat::TerminateMeetingPrograms();
    for (pid_t pid : pids())
        ::kill(pid, SIGKILL);
    if (m_lockFd >= 0)
        close(m_lockFd);
}

QStringList MeetingManagerSession::transcript() const
{
    QStringList lines = readAll(ProcessHome::get().transcriptPath()).split(QLatin1Char('\n'));
    // Text ending in a line break splits into one empty piece too many: "a\nb\n" gives a, b and an
    // empty one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool MeetingManagerSession::waitForLine(const QString& line) const
{
    return km::test::waitUntil([&] { return transcript().contains(line); });
}

QStringList MeetingManagerSession::texts() const
{
    QStringList out;
    for (const QString& line : transcript())
        if (line.startsWith(QLatin1String("text:")))
            out << line.mid(5);
    return out;
}

std::vector<pid_t> MeetingManagerSession::pids() const
{
    std::vector<pid_t> out;
    for (const QString& line : transcript())
        if (line.startsWith(QLatin1String("pid:")))
            out.push_back(static_cast<pid_t>(line.mid(4).toInt()));
    return out;
}

std::string meetingManagerPath() { return km::test::binDir() + "/MeetingManager"; }

QString todaysLog()
{
    return readAll((kochat::LogFolder() + QLatin1Char('/') + kochat::LogFileName(QDate::currentDate())).toStdString());
}

bool waitForLog(const QString& text)
{
    // Searches the whole day's log, so text from an earlier session matches as well; logSince()
    // leaves that out.
    return km::test::waitUntil([&] { return todaysLog().contains(text); });
}

bool processAlive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    if (!std::getline(stat, all))
        return false;
    // The line reads like "12 (name) S 1". The name may itself hold blanks and brackets, so the
    // last bracket is sought and the state stands two places after it.
    const size_t close = all.rfind(')');
    return close != std::string::npos && close + 2 < all.size() && all[close + 2] != 'Z';
}

} // namespace kochat::test
