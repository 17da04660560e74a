#pragma once
// Processes found through /proc: the SFU a cloud started, whether a
// process is still there, and the sockets it holds.

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// The rows of the kernel's socket tables (`tables`: "tcp", "udp6", ...) that
// are `pid`'s own sockets: each one's local address as the table writes it
// (hex address:hex port) and its state.
struct SocketRow {
    std::string local, state;
};
inline std::vector<SocketRow> OwnSocketRows(pid_t pid, std::initializer_list<const char*> tables)
{
    std::set<std::string> inodes;
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* d = ::opendir(fdDir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            char target[256] = {};
            const ssize_t n = ::readlink((fdDir + "/" + e->d_name).c_str(), target, sizeof target - 1);
            const std::string t(target, n > 0 ? size_t(n) : 0);
            if (t.rfind("socket:[", 0) == 0)
                inodes.insert(t.substr(8, t.size() - 9));
        }
        ::closedir(d);
    }
    std::vector<SocketRow> rows;
    for (const char* table : tables) {
        std::istringstream in(ProcFile("/proc/" + std::to_string(pid) + "/net/" + table));
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
            f >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
            if (inodes.count(inode) && local.find(':') != std::string::npos)
                rows.push_back({local, state});
        }
    }
    return rows;
}

} // namespace janustest
