#pragma once

// Tests of what a stale pid or handle can reach make a new process get the
// pid of a dead one, by steering the kernel's next pid through ns_last_pid.
// That is only done in a pid namespace of the test's own: written in the
// machine's namespace it would rewind the numbering of every process there,
// so any stale pid held by another suite running beside it would at once
// name a live, unrelated process.

#include "testsupport/childprocess.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

namespace km::test {

// Set in the copy of a test program that runs in a pid namespace of its own.
constexpr char kOwnPidNamespace[] = "KM_TEST_OWN_PID_NAMESPACE";

inline bool InOwnPidNamespace()
{
    return std::getenv(kOwnPidNamespace) != nullptr;
}

// Runs one test of this program again in a pid namespace (and a /proc) of
// its own. Its exit code; its output and its error text are handed back.
inline int RunInOwnPidNamespace(const std::string& test, const std::string& folder, std::string& out,
                                std::string& err)
{
    ChildProcess::Options options;
    options.environment = {{kOwnPidNamespace, "1"}};
    options.errorFile = folder + "/unshare.err";
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        err = "unshare failed: this program's path cannot be read";
        return -1;
    }
    ChildProcess inner("/usr/bin/unshare",
                       {"--pid", "--fork", "--mount-proc", std::string(self, static_cast<size_t>(n)),
                        "--gtest_filter=" + test},
                       options);
    for (std::string line; inner.readLine(line, 120000);)
        out += line + "\n";
    const int code = inner.wait(120000);
    err = readFile(options.errorFile);
    return code;
}

// Outside a pid namespace of its own: runs the current test again in one (or
// skips it) and reports its outcome; `inside` stays false and the caller
// returns. Inside it, `inside` is set and the caller goes on.
inline void RunInsideOwnPidNamespace(const std::string& folder, bool& inside)
{
    inside = InOwnPidNamespace();
    if (inside)
        return;
    if (::geteuid() != 0)
        GTEST_SKIP() << "the reuse of a pid is made certain in a pid namespace of its own, which needs root";
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string out, err;
    const int code =
        RunInOwnPidNamespace(std::string(self->test_suite_name()) + "." + self->name(), folder, out, err);
    if (err.find("unshare failed") != std::string::npos)
        GTEST_SKIP() << "no pid namespace of its own here: " << err;
    // The inner run's own reason first, as CI reads the first line.
    if (out.find("[  SKIPPED ]") != std::string::npos) {
        const size_t at = out.find(": Skipped\n");
        const size_t from = at == std::string::npos ? 0 : at + 10;
        GTEST_SKIP() << out.substr(from, out.find('\n', from) - from) << "\n" << out;
    }
    EXPECT_EQ(code, 0) << out << err;
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

enum class PidReuse { Done, Refused, Missed };

inline const char* SkipReason(PidReuse r)
{
    return r == PidReuse::Refused ? "ns_last_pid cannot be set here" : "other processes took the pid every time";
}

// Starts a process with the given pid: start() starts one and returns its
// pid; one that got another pid is handed to discard(). Refused outside a pid
// namespace of the test's own. Threads of this program may take the pid
// first, so a few rounds are tried.
template <class Start, class Discard>
PidReuse StartWithPid(pid_t pid, Start start, Discard discard)
{
    if (!InOwnPidNamespace())
        return PidReuse::Refused;
    for (int round = 0; round < 50; ++round) {
        const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return PidReuse::Refused;
        if (::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            return PidReuse::Refused;
        }
        const std::string last = std::to_string(pid - 1);
        const bool written = ::write(fd, last.data(), last.size()) == static_cast<ssize_t>(last.size());
        const pid_t got = written ? start() : -1;
        ::close(fd);
        if (!written)
            return PidReuse::Refused;
        if (got == pid)
            return PidReuse::Done;
        discard();
    }
    return PidReuse::Missed;
}

} // namespace km::test
