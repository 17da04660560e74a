/*
 * Starts, lists, waits for and ends Linux processes behind Win32-style calls and handles.
 * StartProcess spawns a child and hands it to a detached reap thread, which records the exit under
 * syncLock() and wakes waiters. The children() map lets OpenProcess find that same object again by
 * pid; other processes get a ForeignProcess, whose end can be seen but whose exit code cannot.
 * Process lists and snapshots are read from /proc and limited to the current user. Changes to a
 * shared child's exit state, to the map and to a snapshot's position are made under syncLock().
 */
#include "platform/process.h"

#include "platform/text.h"
#include "handles.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <map>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace platform::detail;

namespace {

// A child we started; a reaper thread waits for it.
class ChildProcess final : public KernelObject {
public:
    ~ChildProcess() override
    {
        if (pidfd >= 0)
            close(pidfd);
    }
    bool signaledLocked() const override { return finished; }
    pid_t pid = 0;
    // Names this child even once its pid has been reaped by someone else and
    // reused; -1 where the kernel has no pidfds.
    int pidfd = -1;
    // Set last, under syncLock(), once the exit fields below hold their final values.
    // TerminateProcess refuses to signal from then on, because the pid may already belong to
    // another process.
    bool finished = false;
    // Set by TerminateProcess before it signals, so that reap reports terminateCode instead of the
    // status left by SIGKILL.
    bool terminated = false;
    // True when the child ended but its status was lost to another waiter. GetExitCodeProcess then
    // fails instead of passing off the placeholder 0 as a result.
    bool exitUnknown = false;
    DWORD terminateCode = 0;
    DWORD exitCode = STILL_ACTIVE;
};

// A process we did not start: its exit is seen through a pidfd.
class ForeignProcess final : public KernelObject {
public:
    ~ForeignProcess() override
    {
        if (pidfd >= 0)
            close(pidfd);
    }
    bool isLocal() const override { return false; }
    // A pidfd polls readable once its process has ended. Without one this is a single probe that
    // ignores timeoutMs, and only ESRCH counts as ended: EPERM means that a process with this pid
    // still exists.
    bool exited(int timeoutMs) const
    {
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            return poll(&p, 1, timeoutMs) > 0;
        }
        return ::kill(pid, 0) != 0 && errno == ESRCH;
    }
    // Acquiring takes nothing away: an ended process stays signaled for every later wait. A
    // process has no owner that could abandon it, so abandoned is always false.
    bool tryAcquireShared(bool& abandoned) override
    {
        abandoned = false;
        return exited(0);
    }
    DWORD waitShared(DWORD timeoutMs) override
    {
        if (pidfd < 0)
            return KernelObject::waitShared(timeoutMs);
        // poll takes a signed int and treats a negative value as no limit. INFINITE becomes -1,
        // while a finite 0x90000000 is capped at 0x7FFFFFFF so that it does not turn negative and
        // wait forever.
        const int t = timeoutMs == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF));
        return exited(t) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    // Through the pidfd, which names this process even once its pid is
    // reused; kill(2) only where the kernel has no pidfds.
    bool kill(int signal) const
    {
        if (pidfd >= 0)
            return syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
        return ::kill(pid, signal) == 0;
    }
    pid_t pid = 0;
    int pidfd = -1;
};

// Running children by pid, used under syncLock(). The weak pointers keep no child alive; the
// reaper thread's shared pointer does that until the exit is recorded.
std::map<pid_t, std::weak_ptr<ChildProcess>>& children()
{
    // Allocated once and never destroyed, since detached reaper threads may still use the map
    // while static objects are being torn down at exit.
    static auto* c = new std::map<pid_t, std::weak_ptr<ChildProcess>>;
    return *c;
}

int pidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Opens the child's pidfd right after it was started; false when the child
// has already ended and been reaped by someone else (SIGCHLD ignored, a
// foreign waitpid(-1)): a pidfd that is not of our child means its pid has
// been given to another process.
bool watchChild(ChildProcess& child)
{
    // Must come before the child is shared or its reaper starts, as child.pidfd is written here
    // without a lock.
    const int fd = pidfdOpen(child.pid);
    if (fd < 0)
        return errno != ESRCH; // no pidfds here: the pid is watched instead
    siginfo_t info{};
    // WNOWAIT leaves an ended child unreaped for reap to collect, and WNOHANG returns at once
    // while it is still running. Only ECHILD proves the pidfd is not our child's; after any other
    // error the pidfd is kept.
    if (waitid(P_PIDFD, static_cast<id_t>(fd), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD) {
        close(fd);
        return false;
    }
    child.pidfd = fd;
    return true;
}

// Waits until the child has ended without reaping it; false when someone
// else reaped it (its exit status is then lost).
bool waitUnreaped(const ChildProcess& child)
{
    // Blocks for the child's whole life, so it must run without syncLock() held.
    siginfo_t info{};
    int r;
    if (child.pidfd >= 0) {
        while ((r = waitid(P_PIDFD, static_cast<id_t>(child.pidfd), &info,
                           WEXITED | WNOWAIT)) != 0 &&
               errno == EINTR) {
        }
        if (r == 0)
            return true;
        // The pidfd turns readable once the process has ended, reaped or not.
        pollfd p{child.pidfd, POLLIN, 0};
        while (poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        return false;
    }
    while ((r = waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT)) != 0 && errno == EINTR) {
    }
    if (r == 0)
        return true;
    // No pidfds: watch the pid disappear (EPERM: another user's process
    // has it now, so ours has ended too).
    while (kill(child.pid, 0) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return false;
}

// Thread body, one per watched child. It owns a reference, so the object outlives its closed
// handles and the process is still reaped when nobody waits for it.
void reap(std::shared_ptr<ChildProcess> child)
{
    // Wait without reaping, so the pid stays ours until finished is set
    // under the lock (TerminateProcess never signals a reused pid).
    const bool unreaped = waitUnreaped(*child);
    std::lock_guard<std::mutex> lk(syncLock());
    // Zeroed because waitid with WNOHANG also returns 0 when it found nothing to collect, leaving
    // si_pid at 0. That is how the check below tells a collected status from none.
    siginfo_t info{};
    bool known = false;
    if (unreaped) {
        // Through the pidfd where there is one, so a pid someone else reaped
        // and the kernel gave to another child of ours is never taken for
        // this one; WNOHANG, so nothing waits under the lock for it either.
        const int r = child->pidfd >= 0
                          ? waitid(P_PIDFD, static_cast<id_t>(child->pidfd), &info, WEXITED | WNOHANG)
                          : waitid(P_PID, static_cast<id_t>(child->pid), &info, WEXITED | WNOHANG);
        known = r == 0 && info.si_pid != 0;
    }
    // A requested termination wins over the real status. Otherwise exit(3) gives 3, and death by a
    // signal gives 128 plus its number, so SIGKILL (9) gives 137, as shells report it.
    if (child->terminated)
        child->exitCode = child->terminateCode;
    else if (known && info.si_code == CLD_EXITED)
        child->exitCode = static_cast<DWORD>(info.si_status);
    else if (known)
        child->exitCode = 128 + static_cast<DWORD>(info.si_status);
    else
        child->exitCode = 0;
    child->exitUnknown = !known && !child->terminated;
    child->finished = true;
    child->wakeLocked();
    // Once reaped, the pid can be reused at once, and a newer child may already be registered
    // under it. The entry is erased only while it still refers to this object.
    auto it = children().find(child->pid);
    if (it != children().end() && it->second.lock() == child)
        children().erase(it);
}

// Part after the last slash: "/usr/bin/tool" gives "tool", a name without a slash is returned
// whole, and a path ending in a slash gives an empty string.
std::string leafName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Lower-case, without a trailing ".exe".
std::string imageKey(std::string name)
{
    // Only ASCII letters are folded, so the bytes of multi-byte UTF-8 characters stay intact.
    // "Tool.EXE" becomes "tool"; a name that is just ".exe" is kept, because removing the suffix
    // would leave nothing.
    for (auto& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
        name.resize(name.size() - 4);
    return name;
}

// Link target, or empty when it cannot be read; readlink adds no terminator, so the length comes
// from n. The kernel appends " (deleted)" to /proc exe links whose file has been removed or
// replaced, and without the cut such a program would no longer match its own name.
std::string readLink(const std::string& path)
{
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string s(buf, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";
    if (s.size() > deleted.size() && s.compare(s.size() - deleted.size(), deleted.size(), deleted) == 0)
        s.resize(s.size() - deleted.size());
    return s;
}

// The name in /proc stat may itself contain spaces and parentheses, so the state letter is found
// from the last ')': in "12 (a) b) Z 1" it is the character two places on. An unreadable or
// cut-off file counts as a zombie, which drops processes that vanish during the scan.
bool isZombie(const std::string& procDir)
{
    std::ifstream in(procDir + "/stat");
    std::string all;
    std::getline(in, all);
    const size_t close = all.rfind(')');
    return close == std::string::npos || close + 2 >= all.size() || all[close + 2] == 'Z' || all[close + 2] == 'X';
}

// One process as read from /proc. exe is empty when its link cannot be read, and argv0 is whatever
// the process was started with or has since written there, so users prefer exe and fall back to
// argv0.
struct ProcInfo {
    pid_t pid = 0;
    pid_t parent = 0;
    DWORD threads = 0;
    std::string exe;
    std::string argv0;
};

// The current user's live (not zombie) processes, by pid.
std::vector<ProcInfo> userProcesses()
{
    std::vector<ProcInfo> out;
    DIR* dir = opendir("/proc");
    if (!dir)
        return out;
    const uid_t self = getuid();
    // Processes can end between any two reads in this loop. Failed reads just leave fields empty
    // or zero, so an entry may be incomplete.
    while (dirent* e = readdir(dir)) {
        const char* n = e->d_name;
        if (!*n || std::strspn(n, "0123456789") != std::strlen(n))
            continue;
        const std::string procDir = std::string("/proc/") + n;
        struct stat st{};
        if (stat(procDir.c_str(), &st) != 0 || st.st_uid != self || isZombie(procDir))
            continue;
        ProcInfo p;
        p.pid = static_cast<pid_t>(std::strtol(n, nullptr, 10));
        p.exe = readLink(procDir + "/exe");
        {
            std::ifstream in(procDir + "/cmdline", std::ios::binary);
            // Arguments in cmdline are separated by NUL bytes, so reading up to the first one
            // yields argv[0] even when it contains spaces.
            std::getline(in, p.argv0, '\0');
        }
        {
            // "pid (name) state ppid ..." and field 20 is the thread count.
            std::ifstream in(procDir + "/stat");
            std::string all;
            std::getline(in, all);
            const size_t close = all.rfind(')');
            if (close != std::string::npos && close + 2 < all.size()) {
                std::istringstream fields(all.substr(close + 2));
                std::string field;
                // Counting starts at 3 because the text after the ')' begins with the state, the
                // third field of the line. For "S 1 ..." the S is field 3 and the parent pid 1 is
                // field 4.
                for (int i = 3; fields >> field; ++i) {
                    if (i == 4)
                        p.parent = static_cast<pid_t>(std::strtol(field.c_str(), nullptr, 10));
                    if (i == 20) {
                        p.threads = static_cast<DWORD>(std::strtoul(field.c_str(), nullptr, 10));
                        break;
                    }
                }
            }
        }
        out.push_back(std::move(p));
    }
    closedir(dir);
    // readdir promises no order, so sorting is what makes the list run by pid.
    std::sort(out.begin(), out.end(), [](const ProcInfo& a, const ProcInfo& b) { return a.pid < b.pid; });
    return out;
}

// The list is filled before the handle exists and not changed afterwards. Only next moves, under
// syncLock(), and it belongs to the snapshot, so all users of one handle share a single position.
class Snapshot final : public KernelObject {
public:
    std::vector<ProcInfo> processes;
    size_t next = 0;
};

// Shared by Process32FirstW and Process32NextW; first rewinds to the start. At the end next stays
// put, so further calls keep failing with ERROR_NO_MORE_FILES until the next rewind.
BOOL fillEntry(HANDLE snapshot, LPPROCESSENTRY32W entry, bool first)
{
    auto snap = lookupAs<Snapshot>(snapshot);
    if (!snap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!entry || entry->dwSize < sizeof(PROCESSENTRY32W)) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    std::lock_guard<std::mutex> lk(syncLock());
    if (first)
        snap->next = 0;
    if (snap->next >= snap->processes.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    const ProcInfo& p = snap->processes[snap->next++];
    // The memset would wipe the caller's dwSize, and the following Process32NextW with the same
    // entry would then fail its size check. It is saved and put back.
    const DWORD size = entry->dwSize;
    std::memset(entry, 0, sizeof(PROCESSENTRY32W));
    entry->dwSize = size;
    entry->th32ProcessID = static_cast<DWORD>(p.pid);
    entry->th32ParentProcessID = static_cast<DWORD>(p.parent);
    entry->cntThreads = p.threads;
    const std::wstring leaf = platform::Utf8ToWide(leafName(p.exe.empty() ? p.argv0 : p.exe));
    // Leaves room for the terminator: with MAX_PATH at 260, a 300-character name is cut to 259 and
    // the zero goes to index 259.
    const size_t n = std::min<size_t>(leaf.size(), MAX_PATH - 1);
    std::wmemcpy(entry->szExeFile, leaf.data(), n);
    entry->szExeFile[n] = 0;
    return TRUE;
}

} // namespace

// Only process lists are offered; other flags given along with TH32CS_SNAPPROCESS have no effect.
// Failure returns INVALID_HANDLE_VALUE, not null, so callers must test for that value.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD)
{
    if (!(flags & TH32CS_SNAPPROCESS)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    auto snap = std::make_shared<Snapshot>();
    snap->processes = userProcesses();
    return addHandle(snap);
}

BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return fillEntry(snapshot, entry, true); }
BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return fillEntry(snapshot, entry, false); }

namespace platform {

// Does not end the child, whose reaper keeps watching it. With the read end closed, a child that
// goes on writing to its captured output gets SIGPIPE.
Process::~Process()
{
    if (m_handle)
        CloseHandle(m_handle);
    if (m_outFd >= 0)
        close(m_outFd);
}

Process::Process(Process&& other) noexcept
    : m_handle(other.m_handle), m_pid(other.m_pid), m_error(other.m_error), m_outFd(other.m_outFd)
{
    // Handle and descriptor have exactly one owner, so the source gives both up; otherwise its
    // destructor would close them under the new owner. The pid and error are plain values and stay
    // readable in the source.
    other.m_handle = nullptr;
    other.m_outFd = -1;
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        if (m_handle)
            CloseHandle(m_handle);
        if (m_outFd >= 0)
            close(m_outFd);
        m_handle = other.m_handle;
        m_pid = other.m_pid;
        m_error = other.m_error;
        m_outFd = other.m_outFd;
        other.m_handle = nullptr;
        other.m_outFd = -1;
    }
    return *this;
}

// Passes the handle to the caller, who must close it. The pid and the output pipe stay with this
// object.
HANDLE Process::release()
{
    HANDLE h = m_handle;
    m_handle = nullptr;
    return h;
}

// Appends output until the time is up or the pipe ends, and returns true in both cases. False
// comes only when there is no pipe (any more), so a caller can loop until false and still receive
// the last bytes.
bool Process::readOutput(std::string& out, DWORD timeoutMs)
{
    if (m_outFd < 0)
        return false;
    const uint64_t start = steadyMs();
    char buf[4096];
    for (;;) {
        int wait = -1;
        if (timeoutMs != INFINITE) {
            // The limit covers the whole call, not each read: with 1000 ms allowed and 300 spent,
            // the next poll waits at most 700. Interrupted polls come back through here too, so
            // signals cannot stretch it.
            const uint64_t spent = steadyMs() - start;
            if (spent >= timeoutMs)
                return true;
            wait = static_cast<int>(std::min<uint64_t>(timeoutMs - spent, 0x7FFFFFFF));
        }
        pollfd p{m_outFd, POLLIN, 0};
        const int r = poll(&p, 1, wait);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return true;
        const ssize_t n = read(m_outFd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means every copy of the write end is closed, including those inherited by the
        // child's own children. A read error ends the stream in the same way.
        if (n <= 0) {
            close(m_outFd);
            m_outFd = -1;
            return true;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

// Returns a Process holding the handle, pid and optional output pipe, or one with only m_error
// set, which is also stored as the last error. Each early return must release the spawn objects
// and the pipe ends opened so far.
Process StartProcess(const std::wstring& path, const std::vector<std::wstring>& args, const ProcessOptions& options)
{
    Process result;
    const std::string program = WideToUtf8(path);
    if (program.empty()) {
        result.m_error = ERROR_FILE_NOT_FOUND;
        SetLastError(result.m_error);
        return result;
    }
    std::vector<std::string> argStore;
    argStore.push_back(program);
    for (const auto& a : args)
        argStore.push_back(WideToUtf8(a));
    // Filled only once argStore is complete: a later push_back could move the strings and leave
    // these pointers dangling. The spawn calls need the closing null.
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none, defaults;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // Ignored signals stay ignored across exec. Resetting these two gives the child the usual
    // SIGPIPE death, and lets it wait for its own children, whatever this process has set.
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attr, &defaults);

    // Standard input from a pipe filled before the start (it fits the pipe's
    // buffer, so the writes never wait for the child).
    int inFds[2] = {-1, -1};
    if (options.standardInput) {
        const std::string& bytes = *options.standardInput;
        DWORD failure = ERROR_SUCCESS;
        if (bytes.size() > ProcessOptions::kMaxStandardInput)
            failure = ERROR_INVALID_PARAMETER;
        else if (pipe2(inFds, O_CLOEXEC) != 0)
            failure = ErrnoToWin32(errno);
        if (failure == ERROR_SUCCESS) {
            // Nobody reads yet, so a blocking write into a full pipe would hang for good. With
            // O_NONBLOCK it fails with EAGAIN and the start is reported as failed. The flag covers
            // only the write end, so the child's reads still block normally.
            fcntl(inFds[1], F_SETFL, O_NONBLOCK);
            if (fcntl(inFds[1], F_GETPIPE_SZ) < static_cast<int>(bytes.size()))
                fcntl(inFds[1], F_SETPIPE_SZ, static_cast<int>(ProcessOptions::kMaxStandardInput));
            size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = write(inFds[1], bytes.data() + done, bytes.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    failure = n < 0 ? ErrnoToWin32(errno) : ERROR_WRITE_FAULT;
                    break;
                }
                done += static_cast<size_t>(n);
            }
            // Closed before the start, so the child sees the end of input right after the last
            // byte.
            close(inFds[1]);
            inFds[1] = -1;
            if (failure != ERROR_SUCCESS) {
                close(inFds[0]);
                inFds[0] = -1;
            }
        }
        if (failure != ERROR_SUCCESS) {
            result.m_error = failure;
            SetLastError(failure);
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attr);
            return result;
        }
        posix_spawn_file_actions_adddup2(&actions, inFds[0], 0);
    }

    int pipeFds[2] = {-1, -1};
    if (options.captureOutput) {
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            result.m_error = ErrnoToWin32(errno);
            SetLastError(result.m_error);
            if (inFds[0] >= 0)
                close(inFds[0]);
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attr);
            return result;
        }
        // Only standard output is captured. Standard error stays shared with this process unless
        // detached sends it to /dev/null below.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    }
    if (options.detached) {
        // A new session has no controlling terminal, so closing this one's terminal does not hang
        // up the child. Streams already tied to a pipe are left out below, since a later open on
        // the same descriptor would replace the pipe.
        flags |= POSIX_SPAWN_SETSID;
        if (!options.standardInput)
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (!options.captureOutput)
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    const std::string folder = WideToUtf8(options.workingFolder);
    // Runs in the child before the program is executed, so a relative path with a slash, such as
    // "bin/tool", is resolved against this folder and not the caller's.
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = 0;
    // A bare name such as "tool" is searched for in PATH; anything with a slash is used as a path
    // directly.
    const int err = program.find('/') == std::string::npos
                        ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                        : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The child has its own copies now. If this write end stayed open, readOutput would never see
    // the end of the output.
    if (pipeFds[1] >= 0)
        close(pipeFds[1]);
    if (inFds[0] >= 0)
        close(inFds[0]);
    // The spawn functions return the error number instead of setting errno, so err is what gets
    // translated.
    if (err != 0) {
        if (pipeFds[0] >= 0)
            close(pipeFds[0]);
        result.m_error = err == ENOENT ? ERROR_FILE_NOT_FOUND : ErrnoToWin32(err);
        SetLastError(result.m_error);
        return result;
    }
    auto child = std::make_shared<ChildProcess>();
    child->pid = pid;
    if (watchChild(*child)) {
        {
            // Registered before the reaper starts: a child that ends at once could otherwise be
            // removed first and added afterwards, leaving a stale entry. The lock is released
            // before the thread needs it.
            std::lock_guard<std::mutex> lk(syncLock());
            children()[pid] = child;
        }
        std::thread(reap, child).detach();
    } else {
        // Already ended and reaped by someone else: its pid may name
        // another process by now, so it is neither watched nor signalled.
        child->exitUnknown = true;
        child->exitCode = 0;
        child->finished = true;
    }
    result.m_handle = addHandle(child);
    result.m_pid = static_cast<DWORD>(pid);
    result.m_outFd = pipeFds[0];
    SetLastError(ERROR_SUCCESS);
    return result;
}

// A process matches by its executable or by argv[0], which can differ when it was started through
// a symbolic link. Case and a trailing ".exe" are ignored, so "Tool.exe" finds /opt/app/tool. An
// empty name matches nothing.
std::vector<ProcessEntry> ListProcessesByImageName(const std::wstring& name)
{
    std::vector<ProcessEntry> found;
    const std::string wanted = imageKey(WideToUtf8(name));
    if (wanted.empty())
        return found;
    for (const auto& p : userProcesses()) {
        if ((!p.exe.empty() && imageKey(leafName(p.exe)) == wanted) ||
            (!p.argv0.empty() && imageKey(leafName(p.argv0)) == wanted)) {
            ProcessEntry entry;
            entry.pid = static_cast<DWORD>(p.pid);
            entry.imagePath = Utf8ToWide(p.exe.empty() ? p.argv0 : p.exe);
            found.push_back(std::move(entry));
        }
    }
    return found;
}

// Returns how many processes accepted SIGKILL, not how many have already gone. The calling process
// is skipped even when its name matches.
int KillProcessesByImageName(const std::wstring& name)
{
    int killed = 0;
    for (const auto& e : ListProcessesByImageName(name)) {
        if (e.pid == static_cast<DWORD>(getpid()))
            continue;
        if (kill(static_cast<pid_t>(e.pid), SIGKILL) == 0)
            ++killed;
    }
    return killed;
}

std::wstring CurrentImagePath() { return Utf8ToWide(readLink("/proc/self/exe")); }

} // namespace platform

// Succeeds with STILL_ACTIVE while the process runs. After the end, a child gives its recorded
// code, while a foreign process or a child with a lost status fails with ERROR_NOT_SUPPORTED,
// because only the one who reaps a process learns its status.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode)
{
    auto o = lookupHandle(process);
    if (!o || !exitCode) {
        SetLastError(o ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (auto c = std::dynamic_pointer_cast<ChildProcess>(o)) {
        std::lock_guard<std::mutex> lk(syncLock());
        if (c->finished && c->exitUnknown) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        *exitCode = c->finished ? c->exitCode : STILL_ACTIVE;
        return TRUE;
    }
    if (auto f = std::dynamic_pointer_cast<ForeignProcess>(o)) {
        if (!f->exited(0)) {
            *exitCode = STILL_ACTIVE;
            return TRUE;
        }
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

// Returns once the signal has been sent, not when the process is gone; wait on the handle for
// that. A null lookup fails both casts and ends in ERROR_INVALID_HANDLE.
BOOL TerminateProcess(HANDLE process, UINT exitCode)
{
    auto o = lookupHandle(process);
    if (auto c = std::dynamic_pointer_cast<ChildProcess>(o)) {
        // Held across the check and the signal. reap collects the status under the same lock, so
        // it cannot free the pid in between, and it is sure to see terminated: TerminateProcess(h,
        // 5) is reported as 5, not 137.
        std::lock_guard<std::mutex> lk(syncLock());
        if (c->finished) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        c->terminated = true;
        c->terminateCode = exitCode;
        if (c->pidfd >= 0)
            syscall(SYS_pidfd_send_signal, c->pidfd, SIGKILL, nullptr, 0);
        else
            kill(c->pid, SIGKILL);
        return TRUE;
    }
    if (auto f = std::dynamic_pointer_cast<ForeignProcess>(o)) {
        if (f->exited(0) || !f->kill(SIGKILL)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return TRUE;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

// The access and inheritance arguments are ignored. A child still registered is returned as its
// own object, so its exit code stays available through the new handle.
HANDLE OpenProcess(DWORD, BOOL, DWORD processId)
{
    const auto pid = static_cast<pid_t>(processId);
    {
        std::lock_guard<std::mutex> lk(syncLock());
        auto it = children().find(pid);
        if (it != children().end())
            if (auto c = it->second.lock())
                return addHandle(c);
    }
    struct stat st{};
    // Process ids above 0x7FFFFFFF turn negative in pid_t and are rejected here along with 0; kill
    // would take such values as process groups.
    if (pid <= 0 || stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (st.st_uid != getuid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto f = std::make_shared<ForeignProcess>();
    f->pid = pid;
    // Is -1 when the call fails, in which case ForeignProcess falls back to probing and signalling
    // by pid.
    f->pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    return addHandle(f);
}

// Answers from the stored pid, so it still works after the process has ended, when that number may
// already name another one. Zero means the handle is not a process.
DWORD GetProcessId(HANDLE process)
{
    auto o = lookupHandle(process);
    if (auto c = std::dynamic_pointer_cast<ChildProcess>(o))
        return static_cast<DWORD>(c->pid);
    if (auto f = std::dynamic_pointer_cast<ForeignProcess>(o))
        return static_cast<DWORD>(f->pid);
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}
