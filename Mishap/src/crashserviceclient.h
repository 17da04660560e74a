#pragma once

#include "Mishap/crashservicemessage.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace km::crash {

// The crash handler's side of the crash service: registration over the
// service's socket, then dump requests through the descriptors it handed back.
class CrashServiceClient final {
public:
    static constexpr int kConnectWaitMs = 2000;  // a busy service is waited for this long
    static constexpr int kDumpWaitMs = 15000;    // a dump request is given up after this

    CrashServiceClient(std::string socketPath, uint32_t dumpKind);
    ~CrashServiceClient();
    CrashServiceClient(const CrashServiceClient&) = delete;
    CrashServiceClient& operator=(const CrashServiceClient&) = delete;

    // At most two connection attempts; false (and nothing kept) unless the
    // service answered with a well-formed response and took the acknowledgement.
    bool registerWithService(int connectWaitMs = kConnectWaitMs);
    bool isRegistered() const { return m_requestFd >= 0; }
    pid_t servicePid() const { return m_servicePid; }

    // Asks the service for a dump of this process and waits for it. Safe
    // inside a signal handler. `pointers` and `assertion` may be null.
    bool requestDump(const ExceptionPointers* pointers, uint32_t threadId,
                     const CrashAssertionRecord* assertion, int waitMs = kDumpWaitMs);

private:
    void closeDescriptors();

    std::string m_socketPath;
    uint32_t m_dumpKind;
    int m_requestFd = -1;
    int m_doneFd = -1;
    int m_aliveFd = -1;
    pid_t m_servicePid = 0;

    // Read by the service from this process's memory when a dump is asked for.
    volatile uint32_t m_threadId = 0;
    const ExceptionPointers* volatile m_exceptionPointers = nullptr;
    CrashAssertionRecord m_assertion{};
};

} // namespace km::crash
