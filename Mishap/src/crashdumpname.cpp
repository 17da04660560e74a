#include "Mishap/crashdumpname.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace km::crash {

uint32_t CrashDumpKindFromType(int32_t type)
{
    switch (type) {
    case 0:
        return 0x120; // process and thread data, unloaded modules
    case 1:
        return 0x160; // as 0, plus indirectly referenced memory
    default:
        return 0x126; // as 0, plus full memory and handle data
    }
}

bool DumpPathBuilder::set(const char* folder, const std::tm& time)
{
    m_prefixLength = 0;
    const int n = std::snprintf(m_prefix, sizeof m_prefix, "%s/KoMeeting%d%02d%02d%02d%02d%02d-", folder,
                                time.tm_year + 1900, time.tm_mon + 1, time.tm_mday, time.tm_hour,
                                time.tm_min, time.tm_sec);
    // Room is left for the 8 digits, ".dmp" and the terminator.
    if (n <= 0 || static_cast<size_t>(n) + 13 > sizeof m_prefix)
        return false;
    m_prefixLength = static_cast<size_t>(n);
    return true;
}

void DumpPathBuilder::makePath(uint32_t suffix, char* out) const
{
    static const char kHex[] = "0123456789abcdef";
    std::memcpy(out, m_prefix, m_prefixLength);
    char* p = out + m_prefixLength;
    for (int shift = 28; shift >= 0; shift -= 4)
        *p++ = kHex[(suffix >> shift) & 0xF];
    std::memcpy(p, ".dmp", 5);
}

int DumpPathBuilder::createDumpFile(uint32_t firstSuffix, uint32_t& random, char* out) const
{
    if (!isSet())
        return -1;
    constexpr int kAttempts = 16;
    uint32_t suffix = firstSuffix;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        makePath(suffix, out);
        // Owner-only: a dump holds the process's memory.
        const int fd = open(out, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        suffix = random;
    }
    return -1;
}

} // namespace km::crash
