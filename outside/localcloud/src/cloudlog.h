#pragma once
// The cloud program's log: an operator's record of what the cloud did (its
// start, its listeners, undelivered sign-up codes, failed deliveries).

#include "cloudsettings.h"

#include <string>

namespace Poco {
class Logger;
}

namespace localcloud {

// The cloud's logger. Without StartCloudLog (a cloud inside a test
// program) its lines go nowhere.
Poco::Logger& CloudLog();

// Sends the cloud's lines to `folder`/localcloud.log, rotated at the size
// the settings give and kept in their number, or to stderr (a service
// manager's journal keeps it). Returns where they go, for the start line.
std::string StartCloudLog(const CloudSettings& settings, const std::string& folder);

// Flushes and closes the log (at exit).
void StopCloudLog();

} // namespace localcloud
