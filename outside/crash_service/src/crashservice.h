#pragma once

#include "Mishap/crashdumpname.h"
#include "Mishap/crashservicemessage.h"
#include "Mishap/minidumpwriter.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace km::crash {

// Our stand-in for the outside crash service: listens on the application's
// service socket, registers crash-handler clients of the same user and, when
// a client asks, writes a minidump of it into the dump folder.
class CrashService final {
public:
    static constexpr int kIdleLimitMs = 60000; // ends when no client came this long after start
    static constexpr int kExchangeWaitMs = 2000;

    CrashService(std::string dumpFolder, std::string appName);
    ~CrashService();
    CrashService(const CrashService&) = delete;
    CrashService& operator=(const CrashService&) = delete;

    enum class ListenResult { Listening, AlreadyRunning, Failed };
    ListenResult listen();
    // Serves until the last registered client has ended (or none came).
    int run();

private:
    struct Client {
        pid_t pid = 0;
        uint32_t dumpKind = 0;
        uint64_t threadIdAddress = 0;
        uint64_t exceptionPointersAddress = 0;
        int requestFd = -1;
        int doneFd = -1;
        int pidFd = -1;
    };

    void acceptClient();
    bool registerClient(int fd, Client& client);
    void serveDumpRequest(Client& client);
    bool writeDump(const Client& client);
    static void closeClient(Client& client);

    std::string m_dumpFolder;
    std::string m_appName;
    std::string m_socketPath;
    int m_listenFd = -1;
    int m_aliveRead = -1;  // handed to every client; hangs up when we end
    int m_aliveWrite = -1; // held until we end
    std::vector<Client> m_clients;
    bool m_everRegistered = false;
    minidump::MinidumpWriter m_writer;
};

} // namespace km::crash
