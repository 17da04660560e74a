#include "commandline.h"

#include "hostbuild.h"

#include <platform/text.h>
#include <QString>

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <limits>

namespace slatehost {

namespace {

constexpr const char* kNoPrivateIp = "no_private_ip";

size_t SkipBlanks(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}


} // namespace

bool ReadInt32(const std::string& text, int32_t& out)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(start, &end, 10);
    if (end == start || errno == ERANGE)
        return false;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    out = int32_t(v);
    return true;
}

bool ReadUInt64(const std::string& text, uint64_t& out)
{
    const size_t i = SkipBlanks(text);
    // strtoull would wrap "-1" round to the largest value.
    if (i < text.size() && text[i] == '-')
        return false;
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(start, &end, 10);
    if (end == start || errno == ERANGE)
        return false;
    out = uint64_t(v);
    return true;
}

int32_t ReadAtoi(const std::string& text)
{
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, const WindowCheck& windowAlive)
{
    CommandLine cl;
    const HostBuild& build = ThisHostBuild();
    if (args.size() <= build.testFormArgs) {
        cl.mode = StartMode::TestForm;
        return cl;
    }
    const size_t values = args.size() - 1;
    if (values < build.values && !build.readsMissingValues) {
        cl.error = "incomplete command line: " + std::to_string(values) + " values, " + std::to_string(build.values)
                   + " needed";
        return cl;
    }
    // A shorter line, where taken, reads its missing values as empty texts (numbers 0).
    static const std::string kMissing;
    static const std::string kMissingNumber = "0";
    auto value = [&](size_t pos) -> const std::string& {
        if (pos <= values)
            return args[pos];
        return pos == 3 || (pos >= 7 && pos <= 10) || pos == 12 || pos == 13 ? kMissingNumber : kMissing;
    };
    bool ok = true;
    auto int32At = [&](size_t pos, int32_t& field) {
        if (ok && !ReadInt32(value(pos), field)) {
            ok = false;
            cl.error = "value " + std::to_string(pos) + " is not a 32-bit number";
        }
    };

    KoBoardStartParm& p = cl.parm;
    SetSaveFolder(p, value(1));
    p.isTV = ReadAtoi(value(2));
    uint64_t room = 0;
    if (!ReadUInt64(value(3), room)) {
        cl.error = "value 3 is not a window handle";
        return cl;
    }
    if (!windowAlive || !windowAlive(room)) {
        cl.error = "value 3 names no live window";
        return cl;
    }
    SetRoomWindow(p, reinterpret_cast<HWND>(static_cast<uintptr_t>(room)));
    p.strRoomCode = value(4) == "no_room_code" ? std::string() : value(4);
    p.strServiceId = value(5);
    cl.keyPlaceholder = value(6) == kKeyPlaceholder;
    int32At(7, p.isInitiator);
    int32At(8, p.isCommentable);
    int32At(9, p.isSharable);
    int32At(10, p.isExitable);
    p.nickname = value(11);
    int32At(12, p.isAnnotate);
    int32At(13, p.screenNo);
    p.bIsKochat = value(14) == "kochat" ? 1 : 0;
    p.strUserId = value(15) == "guid" ? std::string() : value(15);
    p.version = value(16);
    p.versionName = value(17);
    SetClientMutex(p, value(18));
    // The older host never reads values 19 to 25: they are the newer service's.
    if (build.readsServiceValues) {
        ServiceValues sv;
        int32At(19, sv.isPrivate);
        int32At(20, sv.isV1);
        int32At(21, sv.deviceType);
        sv.deviceId = value(22);
        sv.customerId = value(23);
        int32At(24, sv.appenv);
        uint64_t underlay = 0;
        if (ok && !ReadUInt64(value(25), underlay)) {
            ok = false;
            cl.error = "value 25 is not a window handle";
        }
        // A board started by the host never follows an underlay window.
        sv.underlay = nullptr;
        if (ok && sv.isPrivate != 0) {
            if (values >= 26) {
                cl.hasPrivateAddr = true;
                sv.privateAddr = value(26);
            }
            if (values >= 27) {
                cl.hasCdnAddr = true;
                cl.cdnAddr = value(27);
            }
        }
        SetServiceValues(p, sv);
    }
    if (!ok)
        return cl;
    cl.mode = StartMode::Board;
    return cl;
}

std::vector<std::string> ArgumentLogLines(const std::vector<std::string>& args)
{
    std::vector<std::string> lines;
    for (size_t i = 1; i < args.size(); ++i) {
        // The older host leaves the key's place out of the log altogether.
        if (i == 6 && !ThisHostBuild().marksKeyPlace)
            continue;
        // Value 6 is the board service key's place: never written out.
        const std::string shown = i == 6 ? std::string("***") : args[i];
        lines.push_back("argv[" + std::to_string(i) + "]=" + shown);
    }
    return lines;
}

void ApplyPrivateAddresses(const CommandLine& cl)
{
    ClearPrivateServer();
    if (cl.mode != StartMode::Board || PrivateDeploymentOf(cl.parm) == 0)
        return;
    if (cl.hasPrivateAddr && PrivateAddressOf(cl.parm) != kNoPrivateIp)
        SetPrivateServer(platform::Utf8ToWide(PrivateAddressOf(cl.parm)));
    if (cl.hasCdnAddr && cl.cdnAddr != kNoPrivateIp)
        SetPrivateCdn(platform::Utf8ToWide(cl.cdnAddr));
}

} // namespace slatehost
