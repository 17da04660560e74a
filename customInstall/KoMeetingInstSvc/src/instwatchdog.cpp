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
    if (o.frontEndPid != 0)
        out(format("KoMeetingInst.exe: pid=%ld", o.frontEndPid));
    if (o.frontEndPid == 0)
        out("KoMeetingInst.exe: pid unknow");
    if (o.setupPid != 0)
        out(format("Installer: pid=%ld", o.setupPid));
    if (o.setupPid == 0)
        out("Installer: pid unknow");

    do {
        o.sleep(o.intervalMs);
    } while (FrontEndRunning(o.frontEndPid, out));

    if (o.frontEndPid > 0)
        out(format("KoMeetingInst.exe(pid=%ld) is finished, exit", o.frontEndPid));
    else
        out("KoMeetingInst.exe is finished, exit");

    if (o.setupPid <= 0)
        return 0;
    HANDLE setup = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(o.setupPid));
    // A process that has already ended cannot be ended again.
    if (setup && WaitForSingleObject(setup, 0) == WAIT_OBJECT_0) {
        CloseHandle(setup);
        setup = nullptr;
        SetLastError(ERROR_INVALID_PARAMETER);
    }
    if (setup) {
        TerminateProcess(setup, static_cast<UINT>(-1));
        CloseHandle(setup);
        out(format("Kill Installer(pid=%ld) ok", o.setupPid));
    } else {
        out(format("Kill Installer(pid=%ld) fail with %lu", o.setupPid, static_cast<unsigned long>(GetLastError())));
    }
    return 0;
}

} // namespace instsvc
