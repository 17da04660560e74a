#pragma once
// What the upload program learns at start: its variant, its folders, and the
// intervals of its three threads.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace komeetingsvc {

// Intervals in ms. The program uses the defaults; tests shorten them.
struct Timing {
    int watchTurnMs = 1000;    // dump watcher turn
    int settleMs = 5000;       // between two looks at a growing dump
    int retryTickMs = 1000;    // retry thread: five ticks make one pass
    int reportTurnMs = 100;    // report thread: between two drains
    int backoffSecondMs = 1000; // one second of the upload back-off

    // Every interval divided by `divisor` (at least 1 ms each).
    Timing scaled(int divisor) const;
};

struct SvcSettings {
    std::string startType;       // first argument, empty when absent
    int appEnv = 0;              // second argument
    bool meetingVariant = false; // start type exactly "0"
    std::string dataFolder;      // UTF-8, no trailing '/'
    std::string programFolder;
    std::string clientMutexName; // "KoMeeting" or "KoChatMeeting"
    std::string sevenZipPath;    // the packer; empty when none was found
    std::string exportBase;      // download address base, ends in "/exportfiles/"
    std::string appId;           // log-service application id (ten digits)
    Timing timing;
    // Sleeps the calling thread; tests replace it.
    std::function<void(int ms)> sleep;
    // Seconds since 1970 (UTC); tests replace it.
    std::function<int64_t()> now;

    std::string logFolder() const { return dataFolder + "/log"; }
    std::string uploadFolder() const { return dataFolder + "/uploadfile"; }
    std::string userDataFolder() const { return dataFolder + "/user_data"; }
    std::string sysVerIni() const { return userDataFolder() + "/sys_ver.ini"; }
};

// The start type rule: only the exact text "0" is the meeting client.
bool IsMeetingVariant(const std::string& startType);
// Reads a decimal like atoi: leading blanks and a sign allowed, reading stops
// at the first other character, 0 when there is no number.
int ReadAppEnv(const std::string& text);
// The folder part of a path: up to its last '/' (else the whole path).
std::string FolderOfPath(const std::string& path);

// Settings from the command line (argv without the program name), with the
// program's folder and the user's folders of this environment.
SvcSettings MakeSettings(const std::vector<std::string>& args);

// The 7-Zip command line: "7z" beside the program, else Debian's 7-Zip.
std::string FindSevenZip(const std::string& programFolder);

constexpr const char* kSingleInstanceMutex = "{53156EA6-1081-4040-92B1-3FEAB949374B}";
constexpr const char* kMeetingClientMutex = "KoMeeting";
constexpr const char* kChatClientMutex = "KoChatMeeting";
// Deployment settings: where uploaded volumes can be fetched, and the log
// service's id of this program.
constexpr const char* kDefaultExportBase = "http://localhost/exportfiles/";
constexpr const char* kDefaultAppId = "1000000141";
// Divides every interval; read only by the test build of the program
// (KoMeetingSvc_testbuild), so process tests run with short intervals.
constexpr const char* kTimeDivisorVariable = "KOMEETINGSVC_TIME_DIVISOR";

} // namespace komeetingsvc
