#include "testsupport/temphome.h"
#include "programfolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <chrono>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace km::test {

namespace {

std::string makeTempDir(const char* prefix)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Removes the folder, and again while something still makes entries in it:
// a client whose cloud went with the folder may start another one there as
// the folder goes. Once the folder is gone nothing makes it again.
void removeFolder(const std::string& path)
{
    for (int i = 0; i < 100; ++i) {
        std::error_code ec;
        fs::remove_all(path, ec);
        if (!fs::exists(path, ec))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The folders of this program go when it ends, however it ends: a program
// killed by a time-out runs no destructor, and a local cloud keeps running
// in its data folder until that folder is gone. One reaper process per
// program (km_test_child reap, outside the program's process tree) holds
// the folders not yet removed and removes them when the program's end
// closes its socket. Without the helper program there is no reaper.
class FolderReaper {
public:
    // Never destroyed: folder objects of static lifetime may go after it.
    static FolderReaper& instance()
    {
        static FolderReaper* reaper = new FolderReaper;
        return *reaper;
    }
    void hold(const std::string& path) { send('+', path); }
    void release(const std::string& path) { send('-', path); }

private:
    FolderReaper() { start(); }

    void start()
    {
        const std::string program = binDir() + "/km_test_child";
        if (::access(program.c_str(), X_OK) != 0)
            return;
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
        // Neither the program's output (a test runner waits for its end)
        // nor any other of its descriptors is kept open by the reaper.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        std::string name = program, mode = "reap";
        char* argv[] = {name.data(), mode.data(), nullptr};
        // Without the program's mark: the reaper outlives the program's
        // end, which ends everything else the program started.
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "KM_TEST_STARTED_BY=", 19) != 0)
                env.push_back(*e);
        env.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(sv[1]);
        if (spawned != 0) {
            ::close(sv[0]);
            return;
        }
        // The first process ends as soon as the reaper runs on its own.
        ::waitpid(pid, nullptr, 0);
        m_fd = sv[0];
    }

    void send(char op, const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_fd < 0)
            return;
        const std::string line = op + path + "\n";
        // A reaper that has gone must not end the program (no SIGPIPE).
        if (::send(m_fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    std::mutex m_mutex;
    int m_fd = -1;
};

std::string makeHeldTempDir(const char* prefix)
{
    std::string path = makeTempDir(prefix);
    FolderReaper::instance().hold(path);
    return path;
}

void removeHeldFolder(const std::string& path)
{
    removeFolder(path);
    FolderReaper::instance().release(path);
}

} // namespace

void holdFolder(const std::string& path)
{
    FolderReaper::instance().hold(path);
}

void releaseFolder(const std::string& path)
{
    FolderReaper::instance().release(path);
}

TempHome::TempHome() : m_root(makeHeldTempDir("km-home-"))
{
    m_env.setHome(m_root);
}

// The folders go first; the variables are put back after.
TempHome::~TempHome()
{
    removeHeldFolder(m_root);
}

std::string TempHome::file(const std::string& relative) const
{
    return m_root + "/" + relative;
}

TempDir::TempDir() : m_path(makeHeldTempDir("km-test-")) {}

TempDir::~TempDir()
{
    removeHeldFolder(m_path);
}

std::string TempDir::file(const std::string& relative) const
{
    return m_path + "/" + relative;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string binDir()
{
    if (const char* dir = std::getenv("KM_BIN_DIR"))
        return dir;
    // Fallback: the folder of the running test program.
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

} // namespace km::test
