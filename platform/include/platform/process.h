#pragma once

// Processes: started from an argument vector with posix_spawn (never a
// shell), waited on through the usual handles, listed and ended by image
// name among the current user's processes only.

#include "platform/sync.h"
#include "platform/types.h"

#include <optional>
#include <string>
#include <vector>

constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
constexpr DWORD PROCESS_ALL_ACCESS = 0x1FFFFF;

// Exit code of a process handle: STILL_ACTIVE while it runs; the exit
// status once it ended (a process killed by signal N reports 128 + N, one
// ended by TerminateProcess the code given there). For a process this
// process did not start (or one reaped by someone else, e.g. with SIGCHLD
// ignored) the code cannot be known: FALSE, ERROR_NOT_SUPPORTED once it
// ended.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// SIGKILL; the handle then reports exitCode.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// A waitable handle for a process of this user (null, ERROR_INVALID_PARAMETER
// when there is no such process; ERROR_ACCESS_DENIED for another user's).
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
DWORD GetProcessId(HANDLE process);

// Toolhelp process snapshots: the current user's live processes at the time
// of the call (from /proc), for code written against the Windows walk.
// szExeFile is the executable's file name; th32ParentProcessID the parent.
constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;
struct PROCESSENTRY32W {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    ULONG_PTR th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[MAX_PATH];
};
typedef PROCESSENTRY32W* LPPROCESSENTRY32W;
// Only TH32CS_SNAPPROCESS; other kinds fail with ERROR_NOT_SUPPORTED
// (INVALID_HANDLE_VALUE). Close the snapshot with CloseHandle.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// FALSE with ERROR_NO_MORE_FILES after the last entry; dwSize must be set.
BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);

namespace platform {

struct ProcessOptions {
    std::wstring workingFolder; // empty: inherit
    bool detached = false;      // own session, stdio on /dev/null, survives us
    bool captureOutput = false; // stdout readable through Process::readOutput
    // When set, the child's standard input is a pipe holding these bytes and
    // then its end: the whole text is written and the write end closed before
    // StartProcess returns, so nothing else (and no other child) can write
    // to it. For handing a secret over without the command line or the
    // environment. Over kMaxStandardInput bytes: the start fails with
    // ERROR_INVALID_PARAMETER.
    std::optional<std::string> standardInput;
    static constexpr size_t kMaxStandardInput = 64 * 1024;
};

// A started child. Move-only; the destructor closes the handle (the child
// keeps running).
class Process final {
public:
    Process() = default;
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool valid() const { return m_handle != nullptr; }
    // The waitable process handle (owned by this object).
    HANDLE handle() const { return m_handle; }
    DWORD pid() const { return m_pid; }
    // The reason a start failed (Windows error code).
    DWORD error() const { return m_error; }
    // Hands the handle over to the caller, who then closes it.
    HANDLE release();
    // Reads captured stdout until it ends or timeoutMs passes (INFINITE:
    // until end). False when output was not captured.
    bool readOutput(std::string& out, DWORD timeoutMs = INFINITE);

private:
    friend Process StartProcess(const std::wstring&, const std::vector<std::wstring>&, const ProcessOptions&);
    HANDLE m_handle = nullptr;
    DWORD m_pid = 0;
    DWORD m_error = 0;
    int m_outFd = -1;
};

// Starts path with argv[0] = path and the given arguments. On failure the
// Process is invalid and error() says why (ERROR_FILE_NOT_FOUND,
// ERROR_ACCESS_DENIED, ...); the last error is set too.
Process StartProcess(const std::wstring& path, const std::vector<std::wstring>& args,
                     const ProcessOptions& options = {});

struct ProcessEntry {
    DWORD pid = 0;
    std::wstring imagePath; // from /proc/<pid>/exe, or the command's first word
};
// The current user's live processes whose image name (file name of the
// executable, or of argv[0]) matches name case-insensitively, with or without
// ".exe" on either side.
std::vector<ProcessEntry> ListProcessesByImageName(const std::wstring& name);
// SIGKILLs them (never this process); returns how many were signalled.
int KillProcessesByImageName(const std::wstring& name);
// Absolute path of the running executable.
std::wstring CurrentImagePath();

} // namespace platform
