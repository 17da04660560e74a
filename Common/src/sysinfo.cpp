/*
 * Reports on the machine, the process and image files from Linux sources such as /proc,
 * getifaddrs, statvfs and getrusage, and formats or parses times, sizes and version strings.
 * Failures come back as ordinary return values such as 0, an empty string or an error code, so
 * callers must know each function's marker. The functions are independent of one another's calls,
 * except that the CPU percentage is measured against a sample kept from the call before. Questions
 * without an answer here, such as the Windows version, get fixed replies.
 */
#include "Common/sysinfo.h"

#include "Common/log.h"
#include "Common/tickcount.h"
#include "Common/wformat.h"

#include <platform/msgbus.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

namespace Util::Tools {

namespace {

constexpr int kNetbiosFailure = 0x14; // no adapter answered

// Takes the first match in the order getifaddrs lists the interfaces, without asking whether it is
// up. On false, mac is not written.
bool firstMac(uint8_t mac[6])
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        // ifa_addr can be null for an interface without an address, so that test must come before
        // the family is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        // Other link types can have hardware addresses of another length, which would not fit the
        // six bytes.
        if (ll->sll_halen != 6)
            continue;
        std::memcpy(mac, ll->sll_addr, 6);
        found = true;
    }
    freeifaddrs(list);
    return found;
}

uint64_t readMeminfo(const char* key)
{
    std::ifstream in("/proc/meminfo");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line)) {
        // The colon makes the key match a whole name: "MemTotal" fits, "Mem" does not. The value
        // is in KiB, so 16384000 is returned as 16777216000 bytes. A key that is not found gives
        // 0.
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') {
            std::istringstream v(line.substr(n + 1));
            uint64_t kib = 0;
            v >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

// Built byte by byte, so neither alignment nor the host's byte order matters: 00 00 01 00 reads as
// 256 here and as 65536 in le32.
uint32_t be32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint32_t le32(const unsigned char* p) { return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]; }

// Picture sizes from the file header: PNG, GIF, BMP and JPEG.
bool imageSize(const std::string& path, uint32_t& w, uint32_t& h)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    unsigned char head[32] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const std::streamsize got = in.gcount();
    // IHDR is the first chunk of a PNG: its type stands at offset 12, the width at 16 and the
    // height at 20, which is why 24 bytes must have been read.
    if (got >= 24 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(head + 12, "IHDR", 4) == 0) {
        w = be32(head + 16);
        h = be32(head + 20);
        return w && h;
    }
    if (got >= 10 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0)) {
        w = head[6] | (head[7] << 8);
        h = head[8] | (head[9] << 8);
        return w && h;
    }
    if (got >= 26 && head[0] == 'B' && head[1] == 'M') {
        w = le32(head + 18);
        // A negative height marks a BMP whose rows run from top to bottom; the size is its
        // magnitude.
        const int32_t sh = static_cast<int32_t>(le32(head + 22));
        h = static_cast<uint32_t>(sh < 0 ? -sh : sh);
        return w && h;
    }
    if (got >= 4 && head[0] == 0xFF && head[1] == 0xD8) {
        // A file shorter than the 32-byte head leaves the stream in a failed state, and seekg
        // would not work without this. Offset 2 is just past the start marker.
        in.clear();
        in.seekg(2);
        // Limits the walk to 10000 segments, so a malformed file cannot keep it going.
        for (int guard = 0; guard < 10000; ++guard) {
            unsigned char m[4];
            if (!in.read(reinterpret_cast<char*>(m), 4) || m[0] != 0xFF)
                return false;
            const unsigned len = (unsigned(m[2]) << 8) | m[3];
            const unsigned char type = m[1];
            // These are the frame headers that carry the picture size. C4, C8 and CC lie in the
            // same range but have other uses.
            if (type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC) {
                unsigned char sof[5];
                if (!in.read(reinterpret_cast<char*>(sof), 5))
                    return false;
                // sof[0] is the sample precision, then come height and width, high byte first: 08
                // 04 38 07 80 means 1080 high and 1920 wide.
                h = (unsigned(sof[1]) << 8) | sof[2];
                w = (unsigned(sof[3]) << 8) | sof[4];
                return w && h;
            }
            // The length includes its own two bytes, which are already read. A smaller value would
            // wrap around in the subtraction below.
            if (len < 2)
                return false;
            in.seekg(len - 2, std::ios::cur);
        }
    }
    return false;
}

// The sample of the previous call. All callers share it, so each one measures the time since
// anybody last asked.
struct CpuSample {
    bool first = true;
    uint64_t tick = 0;
    uint64_t cpuMs = 0;
} g_cpu;

} // namespace

int GetMAC(char* buffer)
{
    uint8_t mac[6];
    if (!buffer || !firstMac(mac))
        return kNetbiosFailure;
    // Needs 18 bytes in the caller's buffer: 17 characters and the terminator.
    std::snprintf(buffer, 18, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return 0;
}

int GetMAC(uint64_t& out)
{
    uint8_t mac[6];
    if (!firstMac(mac))
        return kNetbiosFailure;
    // Writes six of the eight bytes in address order. The other two keep the caller's content, so
    // out must start as 0 if the whole number is to be compared.
    std::memcpy(&out, mac, 6);
    return 0;
}

uint64_t GetDiskSpaceTotalSize(const CStringW& path)
{
    struct statvfs s{};
    if (statvfs(Util::Format::WideToUtf8(path.str()).c_str(), &s) != 0)
        return 0;
    return static_cast<uint64_t>(s.f_blocks) * s.f_frsize;
}

uint64_t GetDiskSpaceFreeSize(const CStringW& path)
{
    struct statvfs s{};
    if (statvfs(Util::Format::WideToUtf8(path.str()).c_str(), &s) != 0)
        return 0;
    // f_bavail counts the blocks open to ordinary users, so space reserved for root is left out.
    return static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
}

CStringW GetScreenResolution()
{
    // Common has no display connection; the hosts know their screens.
    return CStringW(L"0*0");
}

CStringW GetSystemVer() { return CStringW(); }
int IsWindows10OrGreaterVersion() { return 0; }
int IsWindows8Point1OrGreaterVersion() { return 0; }
int IsVistaOrLater() { return 0; }

CStringW GetSystemMemory()
{
    const uint64_t total = readMeminfo("MemTotal");
    return total ? DataUnitToStr(total) : CStringW();
}

uint32_t GetProcessUsedMemory()
{
    std::ifstream in("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    if (!(in >> size >> resident))
        return 0;
    // statm counts in pages: 2560 resident pages of 4096 bytes give 10485760.
    return static_cast<uint32_t>(resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)));
}

// Divides the CPU time used since the last sample by the elapsed time and the number of
// processors. With 500 ms used in 1000 ms on 4 processors, 500 * 100 / 1000 / 4 gives 12. The
// first call only stores a sample and returns 0; 0xFFFFFFFF reports a failed getrusage.
uint32_t GetProcessCpuUsagePercent()
{
    const uint64_t now = Util::Tick::GetTickCount64();
    rusage ru{};
    if (g_cpu.first) {
        g_cpu.first = false;
        g_cpu.tick = now;
        if (getrusage(RUSAGE_SELF, &ru) == 0)
            g_cpu.cpuMs = static_cast<uint64_t>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000
                          + static_cast<uint64_t>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000;
        return 0;
    }
    // Two calls within one tick would divide by zero below; the stored sample stays as it is.
    if (now - g_cpu.tick < 1)
        return 0;
    const uint64_t elapsed = now - g_cpu.tick;
    g_cpu.tick = now;
    if (getrusage(RUSAGE_SELF, &ru) != 0)
        return 0xFFFFFFFFu;
    const uint64_t cpu = static_cast<uint64_t>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000
                         + static_cast<uint64_t>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000;
    // sysconf returns -1 on failure, and the lower bound keeps the divisor at 1 or more.
    const long cpus = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    // The difference is unsigned, so a reading below the last one counts as 0 instead of wrapping.
    const uint64_t used = cpu >= g_cpu.cpuMs ? cpu - g_cpu.cpuMs : 0;
    g_cpu.cpuMs = cpu;
    return static_cast<uint32_t>(used * 100 / elapsed / static_cast<uint64_t>(cpus));
}

uint32_t GetUsedGDICount() { return 0; }

CStringW GetGraphicsName()
{
    Util::Log::Info(L"GetGraphicsName", L"GetGraphicCardBasic: 0x%x", 0x80004001u);
    return CStringW(L"Failed");
}

CStringW GetCurrentIme() { return CStringW(); }
int GetSystemBits() { return -1; }
int IsWow64() { return 0; }

int GetImageWidthHeight(const CStringW& path, uint32_t& width, uint32_t& height)
{
    if (path.IsEmpty())
        return 0;
    uint32_t w = 0, h = 0;
    // Read into locals, so width and height change only when 1 is returned.
    if (!imageSize(Util::Format::WideToUtf8(path.str()), w, h))
        return 0;
    width = w;
    height = h;
    return 1;
}

int ActivateWindow(HWND window, uint32_t)
{
    // Window stacking belongs to the host's toolkit; the handle is checked.
    return IsWindow(window) ? 1 : 0;
}

void SystemTimeToStringTime(const SYSTEMTIME& t, CStringW& out)
{
    // The widths pad with spaces, not zeros: month 3 appears as " 3".
    out = CStringW(Util::Format::FormatW(L"%4d年-%2d月-%2d日 %2d:%2d:%2d", t.wYear, t.wMonth, t.wDay, t.wHour,
                                         t.wMinute, t.wSecond));
}

int64_t SystemTimeToI64Time(const SYSTEMTIME& st)
{
    tm t{};
    // tm counts years from 1900 and months from 0, so 2024 becomes 124 and month 3 becomes 2. The
    // milliseconds of st are dropped, and mktime returns -1 for a time it cannot represent.
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    t.tm_isdst = 0; // read as local standard time
    const time_t v = mktime(&t);
    return static_cast<int64_t>(v);
}

int64_t StringToDatetime(const wchar_t* text)
{
    if (!text)
        return 0;
    // Fields that the text leaves out stay 0, so a date alone means midnight.
    int f[6] = {0, 0, 0, 0, 0, 0};
    std::sscanf(Util::Format::WideToUtf8(text).c_str(), "%d-%d-%d %d:%d:%d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    tm t{};
    t.tm_year = f[0] - 1900;
    t.tm_mon = f[1] - 1;
    t.tm_mday = f[2];
    t.tm_hour = f[3];
    t.tm_min = f[4];
    t.tm_sec = f[5];
    // Read as standard time: an hour given during summer time comes out one hour later than the
    // wall clock showed.
    t.tm_isdst = 0;
    return static_cast<int64_t>(mktime(&t));
}

CStringW ThroundsDigit(int64_t& n)
{
    // Negative numbers keep their sign in front of the grouped digits.
    const bool negative = n < 0;
    // Negating n directly would overflow for the smallest int64_t; adding 1 first and giving it
    // back afterwards as unsigned does not.
    uint64_t v = negative ? static_cast<uint64_t>(-(n + 1)) + 1 : static_cast<uint64_t>(n);
    std::wstring out;
    do {
        const unsigned group = static_cast<unsigned>(v % 1000);
        v /= 1000;
        // Every group but the leading one is padded to three digits: 1234005 grows from "005" to
        // "234,005" and then "1,234,005". The do loop makes 0 come out as "0".
        out = (v ? Util::Format::FormatW(L"%03u", group) : Util::Format::FormatW(L"%u", group)) + (out.empty() ? L"" : L"," + out);
    } while (v);
    return CStringW(negative ? L"-" + out : out);
}

CStringW DataUnitToStr(uint64_t n)
{
    const double d = static_cast<double>(n);
    // The same limit as n >= 1 GiB. Below it, 1536 gives "1.50 KB" and 1023 gives "1023 B".
    if (n / (1024ULL * 1024) >= 1024)
        return CStringW(Util::Format::FormatW(L"%.2f GB", d / (1024.0 * 1024.0 * 1024.0)));
    if (n >= 1024ULL * 1024)
        return CStringW(Util::Format::FormatW(L"%.2f MB", d / (1024.0 * 1024.0)));
    if (n > 1023)
        return CStringW(Util::Format::FormatW(L"%.2f KB", d / 1024.0));
    return CStringW(Util::Format::FormatW(L"%u B", static_cast<unsigned>(n)));
}

CStringW GetHidePhoneNumber(const CStringW& text)
{
    std::wstring s = text.str();
    // Hides the fourth to seventh characters: "12345678901" becomes "123****8901". Shorter text is
    // masked as far as it goes, so "1234" becomes "123*".
    for (size_t i = 3; i <= 6 && i < s.size(); ++i)
        s[i] = L'*';
    return CStringW(s);
}

void ParseVersionString(const wchar_t* text, VersionStruct& v)
{
    v = VersionStruct();
    if (!text)
        return;
    const wchar_t* p = text;
    for (int i = 0; i < 4; ++i) {
        // Anything that is not a digit separates parts, so "v5.12 beta 3" parses as 5, 12, 3, 0.
        // Parts that are not there stay 0 from the reset above.
        while (*p && !(*p >= L'0' && *p <= L'9'))
            ++p;
        if (!*p)
            return;
        int64_t value = 0;
        while (*p >= L'0' && *p <= L'9') {
            // Held at the int32_t maximum on every digit, so a long run of digits cannot overflow
            // the 64-bit value.
            value = std::min<int64_t>(value * 10 + (*p - L'0'), 2147483647);
            ++p;
        }
        v.part[i] = static_cast<int32_t>(value);
    }
}

int CompareVersion(const VersionStruct& a, const VersionStruct& b)
{
    // The first differing part decides, compared as a number: 5.10 is newer than 5.9.
    for (int i = 0; i < 4; ++i) {
        if (a.part[i] < b.part[i])
            return -1;
        if (a.part[i] > b.part[i])
            return 1;
    }
    return 0;
}

void OutputConsoleString(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::wstring text = Util::Format::VFormatW(format, args);
    va_end(args);
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm t{};
    const time_t s = tv.tv_sec;
    localtime_r(&s, &t);
    // The text is appended after formatting, so percent signs in it are not read again. No line
    // break is added.
    const std::wstring line = Util::Format::FormatW(L"[%02d:%02d.%03d] ", t.tm_min, t.tm_sec,
                                                    static_cast<int>(tv.tv_usec / 1000)) + text;
    const std::string bytes = Util::Format::WideToUtf8(line);
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
}

} // namespace Util::Tools

namespace Util::System {

int Reboot(int)
{
    Util::Log::Error(L"System", L"Reboot Failed. GetLastError:%d", 1); // ERROR_INVALID_FUNCTION
    return 0;
}

} // namespace Util::System

namespace Util::Hash {

uint32_t Hash(const std::wstring& text)
{
    uint32_t h = 0;
    // Works on UTF-16 units, so a character outside the basic plane counts as two. "ab" gives 97 *
    // 131 + 98 = 12805. Overflow wraps by the unsigned rules, and the mask keeps the result within
    // a non-negative int.
    for (char16_t c : Util::Format::WideToUtf16(text))
        h = h * 131u + c;
    return h & 0x7FFFFFFFu;
}

} // namespace Util::Hash
