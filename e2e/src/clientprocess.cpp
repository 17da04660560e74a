#include "clientprocess.h"

#include <testsupport/ports.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace e2e {

namespace {

// Programs the client starts from its own folder.
constexpr const char* kProgramFiles[] = {"KoMeeting", "KoMeetingSvc", "Slatehost", "crash_service"};

// Hard link where the file system allows it (the client is large), else a copy.
bool Place(const std::string& from, const std::string& to)
{
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (!ec)
        return true;
    ec.clear();
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// KM_E2E_CLIENT_ENV="NAME=value;NAME=value" adds variables to the client's
// environment only (a measurement tool's preload), "%L" standing for the
// client's label so that each client gets files of its own.
void AddClientEnvironment(std::vector<std::pair<std::string, std::string>>& environment, const std::string& label)
{
    const char* extra = std::getenv("KM_E2E_CLIENT_ENV");
    std::istringstream items(extra ? extra : "");
    std::string item;
    while (std::getline(items, item, ';')) {
        const size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        std::string value = item.substr(eq + 1);
        for (size_t at = value.find("%L"); at != std::string::npos; at = value.find("%L", at + label.size()))
            value.replace(at, 2, label);
        environment.emplace_back(item.substr(0, eq), value);
    }
}

// A process's /proc file read while the process ends fails with ESRCH,
// which the stream library throws: that process is simply gone.
std::string ReadWhole(const std::string& path)
{
    try {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

std::vector<std::string> ProcessArguments(pid_t pid)
{
    const std::string raw = ReadWhole("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    size_t at = 0;
    while (at < raw.size()) {
        const size_t end = raw.find('\0', at);
        args.push_back(raw.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return args;
}

std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name)
{
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (!end || *end || pid <= 0)
            continue;
        // /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold blanks.
        const std::string stat = ReadWhole(std::string("/proc/") + e->d_name + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid != parent)
            continue;
        const std::vector<std::string> args = ProcessArguments(pid_t(pid));
        if (!args.empty() && fs::path(args.front()).filename() == name)
            found.push_back(pid_t(pid));
    }
    ::closedir(proc);
    return found;
}

ClientProcess::ClientProcess(const ClientSetup& setup)
    : m_setup(setup)
    , m_programFolder(m_home.file("program"))
{
}

ClientProcess::~ClientProcess()
{
    if (running()) {
        terminate();
        if (waitExit(15000) < 0)
            m_child->kill(SIGKILL);
    }
}

bool ClientProcess::start()
{
    std::error_code ec;
    for (const char* dir : {"program/user_data", "config", "data/ProgramData/KoMeeting", "cache", "run", "logs"})
        fs::create_directories(m_home.file(dir), ec);
    ::chmod(m_home.file("run").c_str(), 0700);
    for (const char* file : kProgramFiles)
        if (fs::exists(m_setup.binFolder + "/" + file) && !Place(m_setup.binFolder + "/" + file, m_programFolder + "/" + file))
            return false;
    // The client's library loads the engine from beside itself: here, beside
    // a copy of it, the tests' engine library, which reads the device table
    // named below (the shipped one reads the machine's devices only).
    if (!Place(m_setup.binFolder + "/libKoMeetingDLL.so", m_programFolder + "/libKoMeetingDLL.so") ||
        !Place(m_setup.binFolder + "/libKoRTCEngine_testdevices.so", m_programFolder + "/libKoRTCEngine.so"))
        return false;
    // A single-instance port of its own, so the second client is not taken
    // for a second start of the first.
    km::test::writeFile(m_home.file("data/ProgramData/KoMeeting/KoMeeting.ini"),
                        "[Channel]\nPort=" + std::to_string(km::test::freeUdpPort()) + "\n");
    const std::string devices = m_home.file("devices.json");
    const std::string cameras =
        m_setup.cameras.empty() ? R"({"name":"Test Camera","id":"cam-1","caps":[[1280,720,30]]})" : m_setup.cameras;
    // File names go in as JSON strings: the test's own folders, no quotes.
    const auto fileEntry = [](const std::string& path) {
        return path.empty() ? std::string() : R"(,"file":")" + path + "\"";
    };
    km::test::writeFile(devices, R"({"cameras":[)" + cameras + "],"
                                 R"("mics":[{"name":"Test Mic","id":"mic-1")" + fileEntry(m_setup.microphoneFile) + "}],"
                                 R"("speakers":[{"name":"Test Speaker","id":"spk-1")" + fileEntry(m_setup.speakerFile) + "}],"
                                 R"("defaultMic":"mic-1","defaultSpeaker":"spk-1","micLevel":40})");
    km::test::ChildProcess::Options options;
    options.errorFile = m_setup.logFolder + "/client-" + m_setup.label + ".stderr.txt";
    options.environment = {
        {"HOME", m_home.path()},
        {"XDG_CONFIG_HOME", m_home.file("config")},
        {"XDG_DATA_HOME", m_home.file("data")},
        {"XDG_CACHE_HOME", m_home.file("cache")},
        {"XDG_RUNTIME_DIR", m_home.file("run")},
        {"DISPLAY", m_setup.display},
        {"QT_QPA_PLATFORM", "xcb"},
        {"LIBGL_ALWAYS_SOFTWARE", "1"},
        {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
        {"QT_ACCESSIBILITY", "1"},
        {"DBUS_SESSION_BUS_ADDRESS", m_setup.busAddress},
        {"KM_LOCALCLOUD_DIR", m_setup.cloudFolder},
        {"KORTC_DEVICE_TABLE", devices},
        // The program folder's copy of the client's library before the build's.
        {"LD_LIBRARY_PATH", m_programFolder + ":" + m_setup.binFolder},
        {"FONTCONFIG_FILE", m_setup.fontConfig},
        // No accessibility bus address or desktop session of the test's own.
        {"AT_SPI_BUS_ADDRESS", ""},
        {"WAYLAND_DISPLAY", ""},
        {"XDG_SESSION_TYPE", ""},
    };
    AddClientEnvironment(options.environment, m_setup.label);
    m_child = std::make_unique<km::test::ChildProcess>(m_programFolder + "/KoMeeting", std::vector<std::string>{},
                                                       options);
    return m_child->started();
}

bool ClientProcess::running() const
{
    return m_child && m_child->started() && ::kill(m_child->pid(), 0) == 0 && m_child->wait(0) < 0;
}

int ClientProcess::waitExit(int timeoutMs) { return m_child ? m_child->wait(timeoutMs) : -1; }

void ClientProcess::terminate()
{
    if (m_child && m_child->started())
        m_child->kill(SIGTERM);
}

std::vector<std::string> ClientProcess::logFiles() const
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const std::string& root : {m_home.path()}) {
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            const fs::path p = it->path();
            const std::string ext = p.extension().string();
            if (it->is_regular_file(ec) && (ext == ".txt" || ext == ".log" || ext == ".ini" || ext == ".dmp"))
                files.push_back(p.string());
        }
    }
    files.push_back(m_setup.logFolder + "/client-" + m_setup.label + ".stderr.txt");
    return files;
}

std::optional<A11yNode> ClientProcess::application() const
{
    return m_child ? FindApplication(m_child->pid()) : std::nullopt;
}

} // namespace e2e
