#include "reportkeys.h"

#include <platform/win32.h>

#include <cstdio>

namespace komeetingsvc {

namespace {

std::string readKey(const std::string& iniPath, const char* key)
{
    char value[1024] = {};
    GetPrivateProfileStringA("report", key, "", value, sizeof value, iniPath.c_str());
    return value;
}

} // namespace

ReportKeys ReadReportKeys(const std::string& iniPath)
{
    ReportKeys k;
    k.deviceid = readKey(iniPath, "deviceid");
    k.devicetype = readKey(iniPath, "devicetype");
    k.devicemsg = readKey(iniPath, "devicemsg");
    k.version = readKey(iniPath, "version");
    k.versioncode = readKey(iniPath, "versioncode");
    k.customerid = readKey(iniPath, "customerid");
    k.meetingid = readKey(iniPath, "meetingid");
    k.subscriberid = readKey(iniPath, "subscriberid");
    k.meetinguserid = readKey(iniPath, "meetinguserid");
    return k;
}

int ReadDebugMode(const std::string& iniPath)
{
    return static_cast<int>(GetPrivateProfileIntA("report", "debug_mode", 0, iniPath.c_str()));
}

std::string IdOrMinusOne(const std::string& value)
{
    return value.empty() || value == "0" ? std::string("-1") : value;
}

std::string SafeNamePart(const std::string& text)
{
    std::string out = text;
    bool onlyDots = !out.empty();
    for (char& c : out) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '-' || c == '_';
        if (!keep)
            c = '_';
        if (c != '.')
            onlyDots = false;
    }
    if (onlyDots)
        out.assign(out.size(), '_');
    return out;
}

std::string DateText(const std::tm& local)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

std::string PackageName(const ReportKeys& keys, const std::tm& local)
{
    char clock[32];
    std::snprintf(clock, sizeof clock, "-%02d-%02d-%02d", local.tm_hour, local.tm_min, local.tm_sec);
    const std::string parts[] = {keys.deviceid, keys.meetingid, keys.devicetype, keys.devicemsg,
                                 keys.customerid, keys.version, keys.versioncode};
    std::string name;
    for (const auto& part : parts)
        name += SafeNamePart(part) + "_";
    return name + DateText(local) + clock;
}

} // namespace komeetingsvc
