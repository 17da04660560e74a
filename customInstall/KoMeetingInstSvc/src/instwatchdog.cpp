#include "instwatchdog.h"

#include "platform/errors.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace instsvc {

namespace {

std::string format(const char* fmt, long value)
{
    char line[4096];
    std::snprintf(line, sizeof line, fmt, value);
    return line;
}

std::string format(const char* fmt, long value, unsigned long code)
{
    char line[4096];
    std::snprintf(line, sizeof line, fmt, value, code);
    return line;
}

void snapshotFailed(const std::function<void(const std::string&)>& out)
{
    char line[4096];
    std::snprintf(line, sizeof line, "Global::IsProcessExists: CreateToolhelp32Snapshot fail with %lu",
                  static_cast<unsigned long>(GetLastError()));
    out(line);
}

} // namespace

long ReadPid(const char* text) { return text ? std::atol(text) : 0; }

int IntervalFromEnvironment()
{
    int divisor = 1;
    if (const char* d = std::getenv(kTimeDivisorVariable))
        divisor = std::max(1, std::atoi(d));
    return std::max(1, kCheckIntervalMs / divisor);
}

bool FrontEndRunning(long frontEndPid, const std::function<void(const std::string&)>& debugOutput)
{
    if (frontEndPid <= 0) // by image name, among this user's processes
        return !platform::ListProcessesByImageName(kFrontEndImage).empty();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        snapshotFailed(debugOutput);
        return false; // counted as gone: the setup must not stay hidden
    }
    bool found = false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
        found = entry.th32ProcessID == static_cast<DWORD>(frontEndPid);
    CloseHandle(snapshot);
    return found;
}

int RunWatchdog(WatchdogOptions o)
{
    auto& out = o.debugOutput;
    // A given id is written as read; 0 counts as missing.
    auto readId = [&](const std::optional<long>& arg, const char* known, const char* unknown) {
        if (arg)
            out(format(known, *arg));
        if (!arg || *arg == 0)
            out(unknown);
        return arg.value_or(0);
    };
    const long frontEndPid = readId(o.frontEndPid, "KoMeetingInst.exe: pid=%ld", "KoMeetingInst.exe: pid unknow");
    const long setupPid = readId(o.setupPid, "Installer: pid=%ld", "Installer: pid unknow");

    // The setup program is held from the start: its id may be given to
    // another process by the time the front end has gone (a pidfd below).
    HANDLE setup = setupPid > 0 ? OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(setupPid)) : nullptr;
    const DWORD openError = setup ? 0 : GetLastError();

    // The front end is held the same way: a pid that another process takes
    // after the front end has gone must not keep the setup waiting. A front
    // end that cannot be opened has already gone (or is not ours).
    HANDLE frontEnd =
        frontEndPid > 0 ? OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(frontEndPid)) : nullptr;
    do {
        o.sleep(o.intervalMs);
    } while (frontEndPid > 0 ? frontEnd && WaitForSingleObject(frontEnd, 0) == WAIT_TIMEOUT
                             : FrontEndRunning(0, out));
    if (frontEnd)
        CloseHandle(frontEnd);

    if (frontEndPid > 0)
        out(format("KoMeetingInst.exe(pid=%ld) is finished, exit", frontEndPid));
    else
        out("KoMeetingInst.exe is finished, exit");

    if (setupPid <= 0)
        return 0;
    SetLastError(openError);
    // A process that has already ended cannot be ended again.
    if (setup && WaitForSingleObject(setup, 0) == WAIT_OBJECT_0) {
        CloseHandle(setup);
        setup = nullptr;
        SetLastError(ERROR_INVALID_PARAMETER);
    }
    if (setup && TerminateProcess(setup, static_cast<UINT>(-1))) {
        CloseHandle(setup);
        out(format("Kill Installer(pid=%ld) ok", setupPid));
    } else {
        if (setup)
            CloseHandle(setup);
        out(format("Kill Installer(pid=%ld) fail with %lu", setupPid, static_cast<unsigned long>(GetLastError())));
    }
    return 0;
}

} // namespace instsvc
