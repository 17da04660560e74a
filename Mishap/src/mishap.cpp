#include "Mishap/mishap.h"

#include "Mishap/crashdumpname.h"
#include "Mishap/crashservicemessage.h"
#include "crashexceptionhandler.h"

#include <platform/text.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace km::crash;

constexpr int kServiceReadyWaitMs = 2000;
constexpr size_t kExePathUnits = 511;

std::atomic<bool> g_done{false};

// The running executable's folder, with its trailing separator; empty when
// the path cannot be read or is too long.
std::string executableFolder()
{
    char path[kExePathUnits * 4 + 1];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof path - 1))
        return {};
    const std::string exe(path, static_cast<size_t>(n));
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

// Starts the service from an argument vector (so blanks in the folder or the
// name stay inside their argument) with no descriptors of ours but a pipe on
// its standard output, which it closes once it listens. True when it started;
// then waits at most kServiceReadyWaitMs for it to be ready.
bool startCrashService(const std::string& dumpFolder, const std::string& appName)
{
    const std::string program = executableFolder() + "crash_service";
    if (program == "crash_service")
        return false;
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The service must not inherit our blocked signals or our handlers.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(dumpFolder.c_str()),
                    const_cast<char*>(appName.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ready[1]);
    if (rc != 0) {
        close(ready[0]);
        return false;
    }
    // Reaped when it ends, so no zombie stays behind in this process.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();

    pollfd pfd{ready[0], POLLIN, 0};
    while (poll(&pfd, 1, kServiceReadyWaitMs) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    return true;
}

void setUpCrashHandler(std::string appName, std::string dumpFolder, CrashDumpType type)
{
    std::optional<std::string> socketPath;
    if (startCrashService(dumpFolder, appName))
        socketPath = crashServiceSocketPath(appName);
    // Never destroyed: the signal handlers use it for the life of the process.
    auto* handler = new CrashExceptionHandler(dumpFolder, CrashDumpKindFromType(type), socketPath);
    handler->setUp();
}

// An alternate signal stack for the calling thread, so that a stack overflow
// there still reaches the handler. Left alone when one is already set.
void provideSignalStack()
{
    static char stack[64 * 1024];
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return;
    stack_t fresh{};
    fresh.ss_sp = stack;
    fresh.ss_size = sizeof stack;
    sigaltstack(&fresh, nullptr);
}

} // namespace

extern "C" {

void InitCrashHandler(const wchar_t* appName, const wchar_t* dumpFolder, CrashDumpType type)
{
    if (!appName || !*appName)
        return;
    if (g_done.exchange(true))
        return;
    std::string folder;
    if (dumpFolder && *dumpFolder) {
        folder = platform::WideToUtf8(dumpFolder);
    } else {
        folder = executableFolder() + "log";
    }
    provideSignalStack();
    std::thread(setUpCrashHandler, platform::WideToUtf8(appName), folder, type).detach();
}

void ConsumeInvalidHandleExceptions()
{
}

} // extern "C"
