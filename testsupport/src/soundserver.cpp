/*
 * Runs a private PulseAudio daemon for a test, with its socket and log in the object's own folder.
 * The constructor starts it and asks it through pactl until it answers. The daemon and each pactl
 * run get the same environment(), so that both work with this server and not the user's. Where
 * either program is missing, nothing is started.
 */
#include "testsupport/soundserver.h"

#include "testsupport/fakeclock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace km::test {

namespace {
const char* const kDaemon = "/usr/bin/pulseaudio";
const char* const kControl = "/usr/bin/pactl";
} // namespace

bool SoundServer::Installed()
{
    return ::access(kDaemon, X_OK) == 0 && ::access(kControl, X_OK) == 0;
}

SoundServer::SoundServer(const std::vector<std::string>& modules)
    : m_runtime(m_dir.file("run")), m_socket(m_dir.file("run/native"))
{
    if (!Installed())
        return;
    ::mkdir(m_runtime.c_str(), 0700);
    // -n skips the default start-up script, so only the socket module and the caller's modules are
    // asked for; the negative idle time keeps the daemon running without clients.
    std::vector<std::string> args{"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                  "--log-target=stderr", "-L",
                                  "module-native-protocol-unix auth-anonymous=1 socket=" + m_socket};
    for (const std::string& m : modules) {
        args.push_back("-L");
        args.push_back(m);
    }
    ChildProcess::Options options;
    options.environment = environment();
    options.errorFile = m_dir.file("pulseaudio.log");
    m_daemon = std::make_unique<ChildProcess>(kDaemon, args, options);
    // A started process may not take clients yet, so ready also needs one pactl info that exits
    // with 0.
    m_ready = m_daemon->started() && waitUntil([this] { return control({"info"}) == 0; });
}

SoundServer::~SoundServer()
{
    if (m_daemon) {
        m_daemon->kill(SIGTERM);
        m_daemon->wait();
    }
}

std::vector<std::pair<std::string, std::string>> SoundServer::environment() const
{
    return {{"HOME", m_dir.path()}, {"XDG_RUNTIME_DIR", m_runtime}, {"XDG_CONFIG_HOME", m_dir.file("config")},
            {"PULSE_SERVER", address()}, {"DBUS_SESSION_BUS_ADDRESS", ""}};
}

int SoundServer::control(const std::vector<std::string>& args, std::string* out) const
{
    ChildProcess::Options options;
    options.environment = environment();
    options.errorFile = m_dir.file("pactl.log");
    ChildProcess pactl(kControl, args, options);
    std::string line;
    while (pactl.readLine(line, 5000)) {
        if (out)
            *out += line + "\n";
    }
    return pactl.wait(5000);
}

} // namespace km::test
