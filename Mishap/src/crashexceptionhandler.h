#pragma once

#include "Mishap/crashdumpname.h"
#include "Mishap/crashservicemessage.h"
#include "Mishap/minidumpwriter.h"
#include "crashserviceclient.h"

#include <atomic>
#include <csignal>
#include <memory>
#include <optional>
#include <string>

namespace km::crash {

// The process's crash handler: catches the fatal signals and has a dump
// written, by the crash service when registration succeeded, else by its own
// handler thread. One per process, created by the set-up thread and never
// destroyed.
class CrashExceptionHandler final {
public:
    CrashExceptionHandler(std::string dumpFolder, uint32_t dumpKind, std::optional<std::string> socketPath);
    CrashExceptionHandler(const CrashExceptionHandler&) = delete;
    CrashExceptionHandler& operator=(const CrashExceptionHandler&) = delete;

    // Registration or in-process preparation, then the signal handlers.
    void setUp();
    bool outOfProcess() const { return m_client != nullptr; }

private:
    static void onSignal(int signal, siginfo_t* info, void* ucontext);
    static void* handlerThreadMain(void* self);

    bool prepareInProcess();
    void install();
    bool requestDump(uint32_t threadId);
    bool writeDumpInProcess();
    void passToPrevious(int signal, siginfo_t* info, void* ucontext);

    std::string m_dumpFolder;
    uint32_t m_dumpKind;
    std::optional<std::string> m_socketPath;
    std::unique_ptr<CrashServiceClient> m_client;

    DumpPathBuilder m_dumpPath;
    uint32_t m_firstSuffix = 0;
    uint32_t m_random = 0; // fresh suffixes when a dump name is taken

    // Handler thread and its hand-over (pipes: async-signal-safe both ends).
    int m_startPipe[2] = {-1, -1};
    int m_finishPipe[2] = {-1, -1};
    bool m_handlerThreadStarted = false;
    std::atomic<pid_t> m_handlerThreadId{0};
    std::atomic<bool> m_requestResult{false};
    uint32_t m_requestThreadId = 0;

    // The crash being handled (guarded by the process-wide handler lock).
    minidump::ExceptionRecord m_record{};
    uint8_t m_context[minidump::amd64::kContextSize] = {};
    ExceptionPointers m_pointers{};

    struct sigaction m_previous[NSIG] = {};
};

} // namespace km::crash
