/*
 * Converts CrashServiceMessage to and from a fixed-size byte array, and builds the path of the
 * socket where an application's service is reached. Fields are written one by one in little-endian
 * order, so the bytes do not depend on struct layout or host byte order. encodeMessage and
 * decodeMessage must use the same offsets; a field changed in one has to change in the other.
 */
#include "Mishap/crashservicemessage.h"

#include "platform/named.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/un.h>
#include <unistd.h>

namespace km::crash {

namespace {

void put32(uint8_t* p, uint32_t v)
{
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void put64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get32(const uint8_t* p)
{
    uint32_t v = 0;
    // Starts at the highest byte, so each shift makes room for the next lower one: 04 03 02 01
    // gives 0x01020304 again.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

uint64_t get64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

} // namespace

std::array<uint8_t, kMessageSize> encodeMessage(const CrashServiceMessage& m)
{
    // Zeroed first, so the padding goes out as zeros rather than stray memory. The last field ends
    // at byte 80.
    std::array<uint8_t, kMessageSize> b{};
    put32(&b[0], m.tag);
    put32(&b[4], m.processId);
    put32(&b[8], m.dumpKind);
    // 12..15: padding
    put64(&b[16], m.threadIdAddress);
    put64(&b[24], m.exceptionPointersAddress);
    put64(&b[32], m.assertionAddress);
    put64(&b[40], m.customInfoAddress);
    put64(&b[48], m.customInfoCount);
    put64(&b[56], m.dumpRequestHandle);
    put64(&b[64], m.dumpDoneHandle);
    put64(&b[72], m.serverAliveHandle);
    return b;
}

CrashServiceMessage decodeMessage(const std::array<uint8_t, kMessageSize>& b)
{
    // Nothing is validated here; the caller checks the tag and the fields it needs, as
    // registerWithService does.
    CrashServiceMessage m;
    m.tag = get32(&b[0]);
    m.processId = get32(&b[4]);
    m.dumpKind = get32(&b[8]);
    m.threadIdAddress = get64(&b[16]);
    m.exceptionPointersAddress = get64(&b[24]);
    m.assertionAddress = get64(&b[32]);
    m.customInfoAddress = get64(&b[40]);
    m.customInfoCount = get64(&b[48]);
    m.dumpRequestHandle = get64(&b[56]);
    m.dumpDoneHandle = get64(&b[64]);
    m.serverAliveHandle = get64(&b[72]);
    return m;
}

std::optional<std::string> runtimeFolder()
{
    std::string folder = platform::RuntimeFolder();
    if (folder.empty())
        return std::nullopt;
    return folder;
}

std::string safeApplicationName(const std::string& appName)
{
    std::string safe = appName;
    // Works byte by byte: "My App" becomes "My_App", and a two-byte UTF-8 letter becomes two
    // underscores. Replacing '/' keeps the name a single path component.
    for (char& c : safe) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '.' || c == '_' || c == '-';
        if (!allowed)
            c = '_';
    }
    return safe;
}

std::optional<std::string> crashServiceSocketPath(const std::string& appName)
{
    const auto folder = runtimeFolder();
    if (!folder)
        return std::nullopt;
    std::string path = *folder + "/KoRTCCrashServices" + safeApplicationName(appName);
    // A path that would not fit with its terminator is refused, not shortened; registerWithService
    // applies the same limit.
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return std::nullopt;
    return path;
}

} // namespace km::crash
