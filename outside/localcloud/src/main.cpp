// localcloud: the local stand-in of the maker's cloud, as a program that
// client libraries start on demand. It serves one data folder and exits when
// the folder disappears, when it has been idle for a while, or on SIGTERM.

#include "localcloud/cloudlocator.h"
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

namespace {

std::atomic<bool> g_stop{false};

void onSignal(int)
{
    g_stop = true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    long long idleExitMs = 15LL * 60 * 1000;
    localcloud::CloudListenOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc)
            folder = argv[++i];
        else if (arg == "--idle-exit" && i + 1 < argc)
            idleExitMs = std::atoll(argv[++i]) * 1000;
        else if (arg == "--return-wait" && i + 1 < argc)
            options.returnWaitMs = std::atoll(argv[++i]) * 1000;
        else if (arg == "--listen" && i + 1 < argc)
            options.listen.push_back(argv[++i]);
        else if (arg == "--public-url" && i + 1 < argc)
            options.publicUrl = argv[++i];
        else if (arg == "--cert" && i + 1 < argc)
            options.certFile = argv[++i];
        else if (arg == "--key" && i + 1 < argc)
            options.keyFile = argv[++i];
        else {
            std::fprintf(stderr, "usage: localcloud [--data folder] [--idle-exit seconds] [--return-wait seconds] "
                                 "[--listen ADDR:PORT]... [--public-url URL] "
                                 "[--cert file --key file]\n");
            return 2;
        }
    }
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
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN); // a file-size limit fails the write (a failed store write), not the process

    // Everything the cloud writes is this user's alone.
    ::umask(077);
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
    std::printf("localcloud %d %s\n", server.port(), folder.c_str());
    for (const auto& url : server.listeners())
        std::printf("listening %s\n", url.c_str());
    if (!server.fingerprint().empty())
        std::printf("certificate sha256 %s\n", server.fingerprint().c_str());
    std::fflush(stdout);
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0)
            break; // the data folder is gone (a test's private home was removed)
        if (idleExitMs > 0 && server.idleMs() > idleExitMs)
            break;
    }
    server.stop();
    return 0;
}
