#pragma once

// Makes a new process get the pid of a dead one, to test what a stale pid or
// handle can reach. The kernel's next pid is steered through ns_last_pid
// (root in the pid namespace); other processes on the machine may take the
// pid first, so a few rounds are tried.

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform_test {

enum class PidReuse { Done, Refused, Missed };

// start() starts a process and returns its pid; a process that got another
// pid is handed to discard().
template <class Start, class Discard>
PidReuse StartWithPid(pid_t pid, Start start, Discard discard)
{
    for (int round = 0; round < 50; ++round) {
        const int fd = open("/proc/sys/kernel/ns_last_pid", O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return PidReuse::Refused;
        // Writers of ns_last_pid take this lock so they do not undo each other.
        if (flock(fd, LOCK_EX) != 0) {
            close(fd);
            return PidReuse::Refused;
        }
        const std::string last = std::to_string(pid - 1);
        const bool written = write(fd, last.data(), last.size()) == static_cast<ssize_t>(last.size());
        const pid_t got = written ? start() : -1;
        close(fd);
        if (!written)
            return PidReuse::Refused;
        if (got == pid)
            return PidReuse::Done;
        discard();
    }
    return PidReuse::Missed;
}

inline const char* SkipReason(PidReuse r)
{
    return r == PidReuse::Refused ? "ns_last_pid cannot be set here" : "other processes took the pid every time";
}

} // namespace platform_test
