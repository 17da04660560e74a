/*
 * Hands a sign-up code to an outside program and tells whether that worked. With no command set,
 * DeliverSmsCode writes the code to the log; otherwise RunSmsProgram starts the command with the
 * environment built by environmentFor, gathers its output through a pipe and waits for its end or
 * the deadline. A failure becomes a reason text that DeliverSmsCode logs. The calling thread is
 * blocked for the whole wait.
 */
#include "smsdelivery.h"

#include "cloudlog.h"

#include "localcloud/localcloudserver.h"

#include <Poco/Logger.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

extern char** environ;

namespace localcloud {

namespace {
constexpr size_t kKeptOutput = 2048; // of what the program writes, for the log

const char kPhoneVar[] = "LOCALCLOUD_SMS_PHONE";
const char kCodeVar[] = "LOCALCLOUD_SMS_CODE";

// The cloud's environment without our two names, then with them.
std::vector<std::string> environmentFor(const std::string& phone, const std::string& code)
{
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        // The "=" belongs to the prefix, so LOCALCLOUD_SMS_PHONE=1 is left out while a longer name
        // such as LOCALCLOUD_SMS_PHONE_X=1 is passed on.
        if (entry.rfind(std::string(kPhoneVar) + "=", 0) == 0 || entry.rfind(std::string(kCodeVar) + "=", 0) == 0)
            continue;
        out.push_back(entry);
    }
    out.push_back(std::string(kPhoneVar) + "=" + phone);
    out.push_back(std::string(kCodeVar) + "=" + code);
    return out;
}

std::string describe(int status)
{
    if (WIFEXITED(status))
        return "it exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("it was ended by signal ") + std::to_string(WTERMSIG(status));
    return "it ended";
}
} // namespace

SmsDelivery RunSmsProgram(const std::string& program, long long timeoutMs, const std::string& phone,
                          const std::string& code)
{
    SmsDelivery result;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        result.why = std::string("no pipe: ") + std::strerror(errno);
        return result;
    }
    // envp holds pointers into the strings of env, so env must stay alive and unchanged until the
    // spawn below has returned.
    std::vector<std::string> env = environmentFor(phone, code);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    // Nothing of the cloud (its listeners, its store) stays open in it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A group of its own: a time-out ends whatever it started too.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals are inherited by a new program, so it gets an empty mask and
    // default actions whatever the cloud's thread has set.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawn takes a path and does not search PATH. It returns the error number itself, which
    // is why strerror is given spawned and not errno.
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        result.why = "cannot run " + program + ": " + std::strerror(spawned);
        return result;
    }

    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    bool ended = false, timedOut = false, open = true;
    while (!ended) {
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   deadline - std::chrono::steady_clock::now())
                                   .count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        if (open) {
            pollfd p{out[0], POLLIN, 0};
            // Short waits: the program may end without closing what it handed on.
            if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50))) > 0) {
                char buffer[512];
                const ssize_t n = ::read(out[0], buffer, sizeof(buffer));
                // At most kKeptOutput bytes are kept: with 2000 held and 512 read, 48 are added.
                // Reading goes on past the limit so that a talkative program does not block on a
                // full pipe.
                if (n > 0 && said.size() < kKeptOutput)
                    said.append(buffer, static_cast<size_t>(std::min<ssize_t>(n, kKeptOutput - said.size())));
                // End of file comes only once no process holds the write end. From then on poll
                // would return at once, so the loop sleeps instead.
                if (n == 0)
                    open = false;
            }
        } else {
            ::usleep(10 * 1000);
        }
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        ended = done == pid || (done < 0 && errno != EINTR);
    }
    if (timedOut) {
        ::kill(-pid, SIGKILL);
        // The killed program must still be reaped or it would stay as a zombie; a signal can
        // interrupt the wait, which is then repeated.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(out[0]);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
        said.pop_back();
    if (!timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.delivered = true;
        return result;
    }
    // The time-out is named first, because the status then normally shows our own SIGKILL and
    // describe would report signal 9 as the cause.
    result.why = timedOut ? "it took longer than " + std::to_string(timeoutMs) + " ms"
                          : describe(status);
    if (!said.empty())
        result.why += "; it said: " + said;
    return result;
}

bool DeliverSmsCode(const CloudListenOptions& options, const std::string& phone, const std::string& code)
{
    Poco::Logger& log = CloudLog();
    if (options.smsCommand.empty()) {
        log.warning("sign-up code for %s: %s (no sms_command delivers it)", phone, code);
        // True here means the code was written to the log; no program has run.
        return true;
    }
    const SmsDelivery sent = RunSmsProgram(options.smsCommand, options.smsTimeoutMs, phone, code);
    if (!sent.delivered) {
        log.error("the sign-up code for %s was not delivered by %s: %s", phone, options.smsCommand, sent.why);
        return false;
    }
    log.information("sign-up code for %s handed to %s", phone, options.smsCommand);
    return true;
}

} // namespace localcloud
