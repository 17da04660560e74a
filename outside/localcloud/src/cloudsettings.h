#pragma once
// What the cloud program runs with: a settings file an operator keeps
// (INI), with the command line over it. Numbers are checked here, so a
// mistyped one stops the program with the reason instead of running on a
// default nobody chose.

#include "localcloud/localcloudserver.h"

#include <string>
#include <vector>

namespace localcloud {

// Where the program's log lines go.
enum class LogTarget {
    Automatic, // stderr under a service manager that keeps it (a journal), else the file
    File,      // <data folder>/localcloud.log, rotated by size
    Stderr,
};

struct CloudSettings {
    std::string settingsFile;  // the file read ("" without one)
    std::string folder;        // "" is the user's data folder
    // Seconds without requests before the program ends; 0 never. Without
    // a value: never when a network listener serves others, else 15 minutes.
    long long idleExitS = -1;
    CloudListenOptions listen;
    std::string publicAddress; // the SFU's 1:1 NAT address ("" for none)
    LogTarget logTarget = LogTarget::Automatic;
    long long logMaxBytes = 10LL << 20; // one log file, before it is rotated
    int logKeep = 5;                    // rotated files kept beside the current one
    bool help = false;

    // The idle exit that applies (ms; 0 never).
    long long idleExitMs() const;
};

// Reads "--config FILE" (when given) and then every other option over it.
// False with a message for an unknown option, a missing value, a number
// that is not one or out of its range, or a file that cannot be read.
bool ReadCloudSettings(const std::vector<std::string>& args, CloudSettings& out, std::string& error);

// The options, one a line, for the usage message.
std::string CloudUsage();

} // namespace localcloud
