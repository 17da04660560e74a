// KoMeetingInstSvc <front-end pid> <setup pid>: ends the setup program once
// the installer front end is gone. Its notes go to standard error.

#include "instwatchdog.h"

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv)
{
    instsvc::WatchdogOptions o;
    if (argc > 1)
        o.frontEndPid = instsvc::ReadPid(argv[1]);
    if (argc > 2)
        o.setupPid = instsvc::ReadPid(argv[2]);
    o.intervalMs = instsvc::IntervalFromEnvironment();
    o.debugOutput = [](const std::string& text) {
        const std::string line = text + "\n";
        // One write per line, so lines stay whole.
        ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
        (void)ignored;
    };
    o.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    return instsvc::RunWatchdog(o);
}
