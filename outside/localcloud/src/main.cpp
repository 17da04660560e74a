// localcloud: the local stand-in of the maker's cloud, as a program that
// client libraries start on demand, or that an operator runs as a service
// for other computers. It serves one data folder and exits when the folder
// disappears, when it has been idle for a while (never by default with a
// network listener), or on SIGTERM; SIGHUP reads its certificate again.

#include "cloudlog.h"
#include "cloudnet.h"
#include "cloudsettings.h"
#include "janusprocess.h"

#include "wire/cloudlocator.h"
#include "localcloud/localcloudserver.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/Logger.h>

namespace {

std::atomic<bool> g_stop{false};
std::atomic<bool> g_reload{false};

void onSignal(int)
{
    g_stop = true;
}

void onReload(int)
{
    g_reload = true;
}

} // namespace

int main(int argc, char** argv)
{
    localcloud::CloudSettings settings;
    std::string why;
    if (!localcloud::ReadCloudSettings(std::vector<std::string>(argv + 1, argv + argc), settings, why)) {
        std::fprintf(stderr, "localcloud: %s (localcloud --help lists the options)\n", why.c_str());
        return 2;
    }
    if (settings.help) {
        std::printf("%s", localcloud::CloudUsage().c_str());
        return 0;
    }
    std::string folder = settings.folder;
    const long long idleExitMs = settings.idleExitMs();
    const localcloud::CloudListenOptions& options = settings.listen;
    if (folder.empty())
        folder = localcloud::DefaultDataFolder();
    {
        // Started for a home that went meanwhile (a client's request as a
        // test's home was removed): the home is not made again.
        struct stat st {};
        std::string parent = folder;
        while (parent.size() > 1 && parent.back() == '/')
            parent.pop_back();
        const auto slash = parent.find_last_of('/');
        parent = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : parent.substr(0, slash);
        if (::stat(folder.c_str(), &st) != 0 && ::stat(parent.c_str(), &st) != 0) {
            std::fprintf(stderr, "localcloud: the data folder's parent %s is gone\n", parent.c_str());
            return 3;
        }
    }
    struct stat before {};
    const bool existed = ::stat(folder.c_str(), &before) == 0;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    struct sigaction reload {};
    reload.sa_handler = onReload;
    sigaction(SIGHUP, &reload, nullptr);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN); // a file-size limit fails the write (a failed store write), not the process

    // Everything the cloud writes is this user's alone.
    ::umask(077);
    localcloud::JanusProcess::SetPublicAddress(folder, settings.publicAddress);
    localcloud::LocalCloudServer server(folder, options);
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "localcloud: %s\n", error.c_str());
        return 3;
    }
    // The folder went while the server set up (and the server made it
    // again): nobody asked for this one.
    struct stat after {};
    if (existed && (::stat(folder.c_str(), &after) != 0 || after.st_ino != before.st_ino || after.st_dev != before.st_dev)) {
        std::fprintf(stderr, "localcloud: the data folder %s was removed as the server started\n", folder.c_str());
        server.stop();
        return 3;
    }
    std::string logWhere;
    try {
        logWhere = localcloud::StartCloudLog(settings, folder);
    } catch (const Poco::Exception& e) {
        std::fprintf(stderr, "localcloud: cannot open the log: %s\n", e.displayText().c_str());
        server.stop();
        return 3;
    }
    {
        Poco::Logger& log = localcloud::CloudLog();
        log.information("started on %s for %s (log: %s)", std::to_string(server.port()), folder, logWhere);
        for (const auto& url : server.listeners())
            log.information("listening %s", url);
        if (!settings.settingsFile.empty())
            log.information("settings from %s", settings.settingsFile);
        if (options.smsCommand.empty())
            log.warning("no sms_command: sign-up codes are written to this log only");
    }
    std::printf("localcloud %d %s\n", server.port(), folder.c_str());
    for (const auto& url : server.listeners())
        std::printf("listening %s\n", url.c_str());
    if (!server.fingerprint().empty())
        std::printf("certificate sha256 %s\n", server.fingerprint().c_str());
    if (options.mediaPortLow > 0)
        std::printf("media udp %d-%d\n", options.mediaPortLow, options.mediaPortHigh);
    std::fflush(stdout);
    // Refusals by kind, one line a minute at most.
    auto lastCount = std::chrono::steady_clock::now();
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (std::chrono::steady_clock::now() - lastCount >= std::chrono::seconds(60)) {
            localcloud::LogRefusalCounts();
            lastCount = std::chrono::steady_clock::now();
        }
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0)
            break; // the data folder is gone (a test's private home was removed)
        if (idleExitMs > 0 && server.idleMs() > idleExitMs)
            break;
        if (g_reload.exchange(false)) {
            std::string fingerprint, error;
            if (localcloud::ReloadCertificates(&fingerprint, &error))
                localcloud::CloudLog().information("certificate read again: sha256 %s", fingerprint);
            else
                localcloud::CloudLog().error("certificate not read again (the one served stays): %s", error);
        }
    }
    localcloud::LogRefusalCounts();
    localcloud::CloudLog().information("stopping");
    server.stop();
    localcloud::StopCloudLog();
    return 0;
}
