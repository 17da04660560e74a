#pragma once
// Processes found through /proc: the SFU a cloud started, and whether a
// process is still there.

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace janustest {

// A file of /proc, read with plain calls: a process that ends while it is
// read fails the read (ESRCH), which is an answer here, not an error.
inline std::string ProcFile(const std::string& path)
{
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    ::close(fd);
    return n < 0 ? std::string() : out;
}

inline bool ProcessAlive(pid_t pid)
{
    const std::string all = ProcFile("/proc/" + std::to_string(pid) + "/stat");
    // A zombie has gone already; only its entry waits to be reaped.
    const size_t close = all.rfind(')');
    return !all.empty() && close != std::string::npos && close + 2 < all.size() && all[close + 2] != 'Z';
}

// The SFU the cloud `parent` started (0 when none).
inline pid_t JanusChildOf(pid_t parent)
{
    pid_t found = 0;
    DIR* d = ::opendir("/proc");
    if (!d)
        return 0;
    while (dirent* e = ::readdir(d)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0)
            continue;
        const std::string all = ProcFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t open = all.find('('), close = all.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(all.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && all.substr(open + 1, close - open - 1) == "janus" && state != 'Z')
            found = pid;
    }
    ::closedir(d);
    return found;
}

} // namespace janustest
