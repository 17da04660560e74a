#include "svcsettings.h"

#include <platform/win32.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace komeetingsvc {

Timing Timing::scaled(int divisor) const
{
    if (divisor <= 1)
        return *this;
    auto cut = [divisor](int ms) { return std::max(1, ms / divisor); };
    Timing t;
    t.watchTurnMs = cut(watchTurnMs);
    t.settleMs = cut(settleMs);
    t.retryTickMs = cut(retryTickMs);
    t.reportTurnMs = cut(reportTurnMs);
    t.backoffSecondMs = cut(backoffSecondMs);
    return t;
}

bool IsMeetingVariant(const std::string& startType)
{
    return startType == "0";
}

int ReadAppEnv(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1; // saturate instead of overflowing
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::string FolderOfPath(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

std::string FindSevenZip(const std::string& programFolder)
{
    const std::string candidates[] = {programFolder + "/7z", "/usr/bin/7zz", "/usr/bin/7z"};
    for (const auto& path : candidates) {
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

SvcSettings MakeSettings(const std::vector<std::string>& args)
{
    SvcSettings s;
    if (!args.empty())
        s.startType = args[0];
    if (args.size() > 1)
        s.appEnv = ReadAppEnv(args[1]);
    s.meetingVariant = IsMeetingVariant(s.startType);
    s.programFolder = FolderOfPath(platform::WideToUtf8(platform::CurrentImagePath()));
    if (s.meetingVariant) {
        s.dataFolder = s.programFolder;
        s.clientMutexName = kMeetingClientMutex;
    } else {
        s.dataFolder = platform::WideToUtf8(platform::GetKnownFolderPath(platform::KnownFolder::RoamingAppData))
            + "/KoChatMeeting";
        s.clientMutexName = kChatClientMutex;
    }
    s.sevenZipPath = FindSevenZip(s.programFolder);
    s.exportBase = kDefaultExportBase;
    s.appId = kDefaultAppId;
    s.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    s.now = [] { return static_cast<int64_t>(std::time(nullptr)); };
    return s;
}

} // namespace komeetingsvc
