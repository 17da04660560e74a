#pragma once

// The installer watchdog: ends the setup program once the front end is gone,
// so a setup whose window the front end keeps hidden is never left behind.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace instsvc {

// Front end's image name, looked for when its id is unknown.
constexpr const wchar_t* kFrontEndImage = L"KoMeetingInst";
constexpr int kCheckIntervalMs = 5000;
// Tests shorten the 5 s rhythm by this divisor.
constexpr const char* kTimeDivisorVariable = "KOMEETINGINSTSVC_TIME_DIVISOR";

struct WatchdogOptions {
    // As read from the arguments; empty when an argument is missing.
    std::optional<long> frontEndPid;
    std::optional<long> setupPid;
    int intervalMs = kCheckIntervalMs;
    std::function<void(const std::string&)> debugOutput; // one line per call
    std::function<void(int ms)> sleep;
};

// Reads an argument as atol does: leading digits count, anything else is 0.
long ReadPid(const char* text);
// Interval after the divisor in the environment (at least 1 ms).
int IntervalFromEnvironment();
// Writes the id lines, watches, ends the setup program; returns the exit code (0).
int RunWatchdog(WatchdogOptions options);
// One check: whether the front end still runs.
bool FrontEndRunning(long frontEndPid, const std::function<void(const std::string&)>& debugOutput);

} // namespace instsvc
