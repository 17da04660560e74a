#include "wire/cloudlocator.h"

#include "wire/cloudhttp.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/Util/IniFileConfiguration.h>
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

namespace localcloud {

namespace {

constexpr int kStartWaitMs = 10000;

void makeFolders(const std::string& path)
{
    std::string partial = path[0] == '/' ? "/" : "";
    std::stringstream in(path);
    std::string piece;
    while (std::getline(in, piece, '/')) {
        if (piece.empty())
            continue;
        partial += piece + "/";
        ::mkdir(partial.c_str(), 0700);
    }
}

// The port file holds the port and the pid of the instance that wrote it.
int readPortFile(const std::string& folder, int* pid = nullptr)
{
    std::ifstream in(folder + "/localcloud.port");
    int port = 0;
    if (!(in >> port) || port <= 0 || port > 65535)
        return -1;
    if (pid && !(in >> *pid))
        *pid = 0;
    return port;
}

bool healthy(int port, const std::string& folder)
{
    try {
        Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
        session.setTimeout(Poco::Timespan(2, 0));
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/_health", Poco::Net::HTTPMessage::HTTP_1_1);
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& in = session.receiveResponse(response);
        // Whoever holds the port answers: a health answer is a few names, and
        // what is longer than that is no cloud's.
        constexpr size_t kMaxAnswerBytes = 64 << 10;
        std::string text(kMaxAnswerBytes + 1, '\0');
        in.read(text.data(), std::streamsize(text.size()));
        text.resize(size_t(in.gcount()));
        Json::Value reply;
        return response.getStatus() == Poco::Net::HTTPResponse::HTTP_OK &&
               jr::Parse(text, reply, kMaxAnswerBytes) &&
               jr::ScalarText(reply, "service") == "localcloud" && jr::ScalarText(reply, "folder") == folder;
    } catch (...) {
        return false;
    }
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The "localcloud" program beside this library, else beside the running program.
std::string findProgram()
{
    Dl_info info{};
    std::string candidates[2];
    if (dladdr(reinterpret_cast<void*>(&EnsureRunning), &info) && info.dli_fname)
        candidates[0] = folderOf(info.dli_fname) + "/localcloud";
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n > 0) {
        exe[n] = 0;
        candidates[1] = folderOf(exe) + "/localcloud";
    }
    for (const auto& c : candidates)
        if (!c.empty() && ::access(c.c_str(), X_OK) == 0 && c.find('/') != std::string::npos && c[0] == '/')
            return c;
    return {};
}

// Starts the program detached from this process (double fork), so it outlives
// us and is never our zombie.
bool spawnDetached(const std::string& program, const std::string& folder)
{
    std::string arg1 = "--data";
    std::string arg2 = folder;
    char* argv[] = {const_cast<char*>(program.c_str()), arg1.data(), arg2.data(), nullptr};
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::mutex g_mutex;

// The port last found healthy, by data folder: used again without another
// health check while the port file still names it.
std::mutex g_knownMutex;
std::map<std::string, int>& knownPorts()
{
    static auto* ports = new std::map<std::string, int>();
    return *ports;
}
// Whether an instance of the folder's cloud listened on the port (each
// instance adds its port to "localcloud.ports").
bool servedOn(const std::string& folder, int port)
{
    std::ifstream in(folder + "/localcloud.ports");
    int seen = 0;
    while (in >> seen)
        if (seen == port)
            return true;
    return false;
}

void rememberPort(const std::string& folder, int port)
{
    std::lock_guard<std::mutex> lock(g_knownMutex);
    knownPorts()[folder] = port;
}

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r");
    std::string out = s.substr(b, e - b + 1);
    if (out.size() >= 2 && out.front() == '"' && out.back() == '"')
        out = out.substr(1, out.size() - 2);
    return out;
}

// "group/key" -> value of the client's settings file (QSettings' INI form:
// "[General]" holds the keys of no group, a quoted value loses its quotes).
std::map<std::string, std::string> readIni(const std::string& path)
{
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    if (!in)
        return out;
    Poco::AutoPtr<Poco::Util::IniFileConfiguration> ini;
    try {
        ini = new Poco::Util::IniFileConfiguration(in);
    } catch (const Poco::Exception&) {
        return out; // unreadable settings name no cloud
    }
    Poco::Util::AbstractConfiguration::Keys groups;
    ini->keys(groups);
    for (const auto& group : groups) {
        Poco::Util::AbstractConfiguration::Keys keys;
        ini->keys(group, keys);
        for (const auto& key : keys) {
            const std::string value = trim(ini->getRawString(group + "." + key, ""));
            out[group == "General" ? key : group + "/" + key] = value;
        }
    }
    return out;
}

// A number written whole ("8443"), else the fallback ("84x3", "", "99999999999").
int wholeNumber(const std::string& text, int fallback)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : fallback;
}

// The environment the settings choose ("system/AppEnv"), 1 when they name none.
int settingsEnv(const std::map<std::string, std::string>& settings)
{
    const auto it = settings.find("system/AppEnv");
    return it == settings.end() ? 1 : wholeNumber(it->second, 1);
}

} // namespace

std::string CloudTarget::baseUrl() const
{
    return std::string(tls ? "https://" : "http://") + host + ":" + std::to_string(port);
}

std::string CloudTarget::wsUrl(const std::string& path) const
{
    return std::string(tls ? "wss://" : "ws://") + host + ":" + std::to_string(port) + path;
}

bool CloudTarget::names(const std::string& otherHost, int otherPort) const
{
    return otherHost == host && otherPort == port;
}

std::string CloudSettingsFileFor(const std::string& programFolder)
{
    // The client's own rule: a program folder that others can write, or
    // that is not this user's, holds no user data.
    struct stat st{};
    const bool usersOwn = ::lstat(programFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                          st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
                          ::access(programFolder.c_str(), W_OK) == 0;
    if (usersOwn)
        return programFolder + "/user_data/sys_cfg.ini";
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        return {};
    return base + "/KoMeeting/user_data/sys_cfg.ini";
}

std::string CloudSettingsFile()
{
    if (const char* dir = std::getenv("KM_USER_DATA"); dir && *dir)
        return std::string(dir) + "/user_data/sys_cfg.ini";
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0)
        return {};
    exe[n] = 0;
    return CloudSettingsFileFor(folderOf(exe));
}

bool CurrentCloud(CloudTarget& target, std::string* error)
{
    target = CloudTarget();
    const auto settings = readIni(CloudSettingsFile());
    const int env = settingsEnv(settings);
    const std::string row = "cloud/env" + std::to_string(env) + "_";
    const auto url = settings.find(row + "url");
    if (url == settings.end() || url->second.empty()) {
        const int port = KnownPort();
        if (port <= 0) {
            if (error)
                *error = "the local cloud cannot be reached";
            return false;
        }
        target.host = "127.0.0.1";
        target.port = port;
        return true;
    }
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::string& text = url->second;
    const auto scheme = text.find("://");
    if (scheme == std::string::npos)
        return fail("the cloud address of environment " + std::to_string(env) + " is not a URL");
    const std::string kind = text.substr(0, scheme);
    std::string rest = text.substr(scheme + 3);
    if (const auto slash = rest.find('/'); slash != std::string::npos)
        rest = rest.substr(0, slash);
    const auto colon = rest.rfind(':');
    if (colon == std::string::npos || rest.back() == ']')
        return fail("the cloud address of environment " + std::to_string(env) + " names no port");
    target.remote = true;
    target.tls = kind == "https" || kind == "wss";
    target.host = rest.substr(0, colon);
    if (target.host.size() > 2 && target.host.front() == '[')
        target.host = target.host.substr(1, target.host.size() - 2);
    target.port = wholeNumber(rest.substr(colon + 1), 0);
    if (auto it = settings.find(row + "fingerprint"); it != settings.end())
        target.fingerprint = it->second;
    if (auto it = settings.find(row + "ca_file"); it != settings.end())
        target.caFile = it->second;
    if (target.port <= 0 || target.port > 65535 || target.host.empty())
        return fail("the cloud address of environment " + std::to_string(env) + " is not usable");
    // A cloud on the network is reached in TLS only, with a way to know it.
    if (!target.tls)
        return fail("the cloud of environment " + std::to_string(env) + " is not reached over TLS");
    if (target.fingerprint.empty() && target.caFile.empty())
        return fail("the cloud of environment " + std::to_string(env) + " has no certificate fingerprint or CA file");
    return true;
}

std::string LocalCloudFingerprint()
{
    const std::string folder = DefaultDataFolder();
    const std::string path = folder + "/localcloud.fingerprint";
    // Only what this user's cloud wrote: another user could not have
    // placed or changed it.
    struct stat dir {}, file {};
    if (::stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode) || dir.st_uid != ::geteuid() ||
        (dir.st_mode & 022) != 0 || ::lstat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) ||
        file.st_uid != ::geteuid())
        return {};
    std::ifstream in(path);
    std::string fingerprint;
    std::getline(in, fingerprint);
    fingerprint = trim(fingerprint);
    return fingerprint;
}

std::string CloudWsUrl(const std::string& path, std::string* error)
{
    CloudTarget target;
    if (!CurrentCloud(target, error))
        return {};
    return target.wsUrl(path);
}

bool SettingsNameACloud()
{
    const auto settings = readIni(CloudSettingsFile());
    const auto it = settings.find("cloud/env" + std::to_string(settingsEnv(settings)) + "_url");
    return it != settings.end() && !it->second.empty();
}

bool LocalCloudDied()
{
    int pid = 0;
    if (readPortFile(DefaultDataFolder(), &pid) <= 0 || pid <= 0)
        return false;
    return ::kill(pid, 0) != 0 && errno != EPERM;
}

bool RelocateLocalCloudUrl(std::string& url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return false;
    const std::string kind = url.substr(0, scheme);
    if (kind != "ws" && kind != "http")
        return false; // the local cloud speaks plain text on loopback only
    const std::string hostPrefix = "127.0.0.1:";
    if (url.compare(scheme + 3, hostPrefix.size(), hostPrefix) != 0)
        return false;
    const size_t portAt = scheme + 3 + hostPrefix.size();
    const size_t portEnd = url.find_first_not_of("0123456789", portAt);
    const int port = std::atoi(url.substr(portAt, portEnd - portAt).c_str());
    if (port <= 0)
        return false;
    if (SettingsNameACloud())
        return false; // a cloud of the settings never becomes the local one
    const std::string folder = DefaultDataFolder();
    int filePid = 0;
    const int filePort = readPortFile(folder, &filePid);
    if (filePort != port && !servedOn(folder, port))
        return false; // no instance of this folder's cloud handed it out
    // Without a port file the cloud was stopped on purpose: nothing to follow.
    if (filePort <= 0)
        return false;
    // Still its port, and its process lives: the cloud is there (busy or
    // stopped for a while), no other one is started beside it.
    if (filePort == port && filePid > 0 && (::kill(filePid, 0) == 0 || errno == EPERM))
        return false;
    ForgetKnownPort();
    const int now = EnsureRunning();
    if (now <= 0 || now == port)
        return false;
    url = url.substr(0, portAt) + std::to_string(now) + (portEnd == std::string::npos ? std::string() : url.substr(portEnd));
    return true;
}

std::string DefaultDataFolder()
{
    // The folder is made only where its home still is: a client left running
    // after its home was removed (a test's private home) never makes that
    // home again, nor starts a cloud in it that nobody would end.
    const auto exists = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    };
    // Processes with homes of their own can share one cloud through this.
    if (const char* dir = std::getenv("KM_LOCALCLOUD_DIR"); dir && *dir) {
        std::string path = dir;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (exists(folderOf(path)))
            makeFolders(path);
        return dir;
    }
    std::string base;
    const char* home = std::getenv("HOME");
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (home && *home)
        base = std::string(home) + "/.local/share";
    else
        base = "/tmp";
    const std::string folder = base + "/KoMeeting/localcloud";
    if (!home || !*home || exists(home))
        makeFolders(folder);
    return folder;
}

int FindRunning()
{
    const std::string folder = DefaultDataFolder();
    const int port = readPortFile(folder);
    return port > 0 && healthy(port, folder) ? port : -1;
}

namespace {
int ensureRunning(std::string* error);
} // namespace

int KnownPort()
{
    const std::string folder = DefaultDataFolder();
    const int port = readPortFile(folder);
    {
        std::lock_guard<std::mutex> lock(g_knownMutex);
        auto it = knownPorts().find(folder);
        if (port > 0 && it != knownPorts().end() && it->second == port)
            return port;
    }
    return EnsureRunning();
}

void ForgetKnownPort()
{
    std::lock_guard<std::mutex> lock(g_knownMutex);
    knownPorts().erase(DefaultDataFolder());
}

int EnsureRunning(std::string* error)
{
    const int port = ensureRunning(error);
    if (port > 0)
        rememberPort(DefaultDataFolder(), port);
    return port;
}

namespace {

int ensureRunning(std::string* error)
{
    const std::string folder = DefaultDataFolder();
    int port = readPortFile(folder);
    if (port > 0 && healthy(port, folder))
        return port;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        if (error)
            *error = "the local cloud's data folder " + folder + " is gone";
        return -1;
    }

    std::lock_guard<std::mutex> processLock(g_mutex);
    // One starter at a time across processes.
    const std::string lockPath = folder + "/localcloud.start";
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        if (error)
            *error = "cannot open " + lockPath;
        return -1;
    }
    ::flock(lockFd, LOCK_EX);
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lockFd};

    port = readPortFile(folder);
    if (port > 0 && healthy(port, folder))
        return port;

    const std::string program = findProgram();
    if (program.empty()) {
        if (error)
            *error = "no localcloud program beside this library or the running program";
        return -1;
    }
    if (spawnDetached(program, folder)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            port = readPortFile(folder);
            if (port > 0 && healthy(port, folder))
                return port;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (error)
        *error = "the localcloud program did not come up";
    return -1;
}

} // namespace

} // namespace localcloud
