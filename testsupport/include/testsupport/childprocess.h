#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <sys/types.h>
#include <vector>

namespace km::test {

// A child process started from an argument vector (never a shell), with its
// standard output captured. The destructor kills and reaps a child still alive.
class ChildProcess final {
public:
    // What a child gets beyond its arguments: variables set (or, with an empty
    // value, removed) in its environment, a pipe to its standard input, and
    // a file its standard error is appended to (else it shares the test's).
    struct Options {
        std::vector<std::pair<std::string, std::string>> environment;
        bool pipeInput = false;
        std::string errorFile;
    };
    ChildProcess(const std::string& program, const std::vector<std::string>& args);
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const Options& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Reads one line of the child's output (without the newline); false on
    // end of output or when the time-out (ms) passes.
    bool readLine(std::string& line, int timeoutMs = 10000);
    // Waits for the child's exit; returns its exit code, 128 + signal when it
    // was killed, or -1 on time-out.
    int wait(int timeoutMs = 10000);
    void kill(int signal);
    // Writes one line (a newline is added) to the child's standard input;
    // false without an input pipe or when the child has gone.
    bool writeLine(const std::string& line);
    // Closes the input pipe: the child reads end of input.
    void closeInput();
    // Every thread's stack of a child that does not end, for a failure
    // message (through gdb, within a time limit); empty when none can be read.
    std::string threadStacks() const;

private:
    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_inFd = -1;
    std::mutex m_waitMutex; // guards m_status and m_reaped
    int m_status = -1;
    bool m_reaped = false;
    std::string m_buffer;
};

// Path of the small helper program km_test_child (see tests/test_child.cpp).
std::string testChildPath();

} // namespace km::test
