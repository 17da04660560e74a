/*
 * Starts a program with fork and execv and talks to it through pipes: the constructor keeps the
 * parent's ends, writeLine and closeInput serve the child's input, and readLine takes its output
 * line by line through m_buffer. wait, kill and the destructor share the reaping state under
 * m_waitMutex, so the pid is signalled only until it has been reaped. A start that fails in the
 * parent leaves no pipe open.
 */
#include "testsupport/childprocess.h"
#include "testsupport/temphome.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace km::test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args)
    : ChildProcess(program, args, Options())
{
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, const Options& options)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    int in[2] = {-1, -1};
    // A child that has gone must not end the test with SIGPIPE: its writes
    // fail with EPIPE instead.
    if (options.pipeInput)
        ::signal(SIGPIPE, SIG_IGN);
    if (options.pipeInput && pipe2(in, O_CLOEXEC) != 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // The copies made by dup2 lack the close-on-exec flag, so they survive execv while the
        // original pipe ends close there.
        dup2(fds[1], STDOUT_FILENO);
        if (in[0] >= 0)
            dup2(in[0], STDIN_FILENO);
        if (!options.errorFile.empty()) {
            const int err = open(options.errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (err < 0)
                _exit(126);
            dup2(err, STDERR_FILENO);
        }
        for (const auto& [name, value] : options.environment) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; the parent learns of it through wait(), which then
        // returns 127, or 126 if the error file could not be opened.
        _exit(127);
    }
    // While the parent held this write end, read() in readLine would never report the end of the
    // output.
    close(fds[1]);
    if (in[0] >= 0)
        close(in[0]);
    if (pid < 0) {
        close(fds[0]);
        if (in[1] >= 0)
            close(in[1]);
        return;
    }
    m_pid = pid;
    m_outFd = fds[0];
    m_inFd = in[1];
}

ChildProcess::~ChildProcess()
{
    std::unique_lock<std::mutex> lock(m_waitMutex);
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        // SIGKILL cannot be caught, so this blocking wait ends, and no zombie is left.
        waitpid(m_pid, nullptr, 0);
    }
    lock.unlock();
    if (m_outFd >= 0)
        close(m_outFd);
    closeInput();
}

bool ChildProcess::writeLine(const std::string& line)
{
    if (m_inFd < 0)
        return false;
    const std::string bytes = line + "\n";
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_inFd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void ChildProcess::closeInput()
{
    if (m_inFd >= 0) {
        close(m_inFd);
        m_inFd = -1;
    }
}

bool ChildProcess::readLine(std::string& line, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // One read may bring several lines: from "a\nb\n" this call returns "a", and the next
        // serves "b" from m_buffer without polling.
        const auto nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return true;
        }
        if (m_outFd < 0)
            return false;
        // Recomputed on each pass, so output trickling in without a newline does not extend the
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd pfd{m_outFd, POLLIN, 0};
        const int r = poll(&pfd, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        char buf[4096];
        const ssize_t n = read(m_outFd, buf, sizeof buf);
        if (n <= 0) {
            close(m_outFd);
            m_outFd = -1;
            continue;
        }
        m_buffer.append(buf, static_cast<size_t>(n));
    }
}

// Polls with WNOHANG every 2 ms and drops the lock while sleeping, so kill() from another thread
// can get in. The status is kept in m_status, so later calls return the same code. A timeout gives
// -1 and leaves the child running.
int ChildProcess::wait(int timeoutMs)
{
    if (m_pid <= 0)
        return -1;
    // Two threads may wait at once (a reader that saw the output end, and
    // the owner): the reaping state is shared under a lock.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_waitMutex);
            if (!m_reaped) {
                int s = 0;
                if (waitpid(m_pid, &s, WNOHANG) == m_pid) {
                    m_reaped = true;
                    m_status = s;
                }
            }
            if (m_reaped) {
                status = m_status;
                break;
            }
        }
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // As in a shell, a child ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void ChildProcess::kill(int signal)
{
    // Under the lock no wait() can reap the child between the check and the signal; a reaped pid
    // may already belong to another process.
    std::lock_guard<std::mutex> lock(m_waitMutex);
    if (m_pid > 0 && !m_reaped)
        ::kill(m_pid, signal);
}

std::string testChildPath()
{
    return binDir() + "/km_test_child";
}

std::string ChildProcess::threadStacks() const
{
    if (m_pid <= 0 || ::access("/usr/bin/gdb", X_OK) != 0)
        return {};
    ChildProcess gdb("/usr/bin/gdb",
                     {"-p", std::to_string(m_pid), "-batch", "-nx", "-ex", "thread apply all bt"});
    std::string out, line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A gdb still running when the loop gives up is killed by its own destructor on return.
    while (std::chrono::steady_clock::now() < end && gdb.readLine(line, 5000))
        out += line + '\n';
    return out;
}

} // namespace km::test
