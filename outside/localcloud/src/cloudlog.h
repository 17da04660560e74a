#pragma once
// The cloud program's log: an operator's record of what the cloud did (its
// start, its listeners, undelivered sign-up codes, failed deliveries,
// meetings, the SFU, refusals).

#include "cloudsettings.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>

#include <json/value.h>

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

// A file rotated as the cloud's own log is, at its size and in its count
// (the SFU's log): opened by its first line, its lines as they are.
Poco::AutoPtr<Poco::Channel> RotatedLogFile(const std::string& path);

// Counts an answer that refused the caller, by its kind ("code N" of the
// answer's body, else "http N"); cheap, called for every answer.
void CountRefusal(int httpStatus, const Json::Value& reply);
// Writes the refusals counted since the last call as one line (none: no
// line).
void LogRefusalCounts();

// Flushes and closes the log (at exit).
void StopCloudLog();

} // namespace localcloud
