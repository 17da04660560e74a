#pragma once
// The report keys the client leaves in "user_data/sys_ver.ini", section
// "report", read again for every report.

#include <ctime>
#include <string>

namespace komeetingsvc {

struct ReportKeys {
    std::string deviceid;
    std::string devicetype;
    std::string devicemsg;
    std::string version;
    std::string versioncode;
    std::string customerid;
    std::string meetingid;
    std::string subscriberid;
    std::string meetinguserid;
};

// Keys as read (empty when absent, at most 1023 bytes each).
ReportKeys ReadReportKeys(const std::string& iniPath);
// "debug_mode" of the same section as an integer, 0 when absent.
int ReadDebugMode(const std::string& iniPath);

// "-1" for an empty text or "0", else the text.
std::string IdOrMinusOne(const std::string& value);

// A text reduced to a safe part of a file name: letters, digits, '.', '-'
// and '_' stay, every other byte becomes '_', and a part made only of dots
// becomes underscores, so no key read from the settings file can leave the
// upload folder or change how the packer reads its arguments.
std::string SafeNamePart(const std::string& text);

// Keys joined by '_' (device id, meeting id, device type, device message,
// customer id as read, version, version code), then "YYYY-MM-DD-hh-mm-ss".
std::string PackageName(const ReportKeys& keys, const std::tm& local);
// "YYYY-MM-DD" of the packing time.
std::string DateText(const std::tm& local);

} // namespace komeetingsvc
