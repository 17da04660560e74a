/*
 * Converts text between wide strings, UTF-8, BSTR and Base64, and times between SYSTEMTIME,
 * FILETIME and Unix seconds; it also makes GUIDs and splits strings. The narrow and wide
 * conversions in Util::String lead to the two overloads that take a code page, except
 * wstring2string, which fills a caller's buffer. Those conversions return 1 on success, and on 0
 * they leave the output as it was. Nothing is kept between calls.
 */
#include "Common/textconvert.h"

#include "Common/sysinfo.h"
#include "Common/wformat.h"

#include <cstring>
#include <new>
#include <ctime>
#include <cwchar>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int alphabetIndex(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // Also the answer for blanks and line breaks, so Base64 text that is wrapped over lines is
    // rejected.
    return -1;
}

// The ANSI code pages (0 process, 3 thread) and UTF-8 (65001) are all
// UTF-8 here; other code pages are not available.
bool isUtf8Page(unsigned codePage)
{
    return codePage == 0 || codePage == 3 || codePage == 65001;
}

// Strict UTF-8 check, so a failed conversion reports failure.
bool validUtf8(const std::string& s)
{
    // Passes only if decoding and encoding again gives back the same bytes.
    return Util::Format::WideToUtf8(Util::Format::Utf8ToWide(s)) == s;
}

} // namespace

namespace Util::Base64 {

std::string EncodeBytes(const std::string& bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The cast to uint8_t comes first; a negative char would otherwise spread its sign over
        // the higher bits.
        const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8)
                           | uint8_t(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t left = bytes.size() - i;
    // One or two bytes remain and are padded to a full group: "M" becomes "TQ==", "Ma" becomes
    // "TWE=", while "Man" fills "TWFu".
    if (left) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (left == 2)
            v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool DecodeBytes(const std::string& text, std::string& bytes)
{
    bytes.clear();
    const size_t n = text.size();
    if (n == 0)
        return true;
    // The end is tested here because the loop stops at the first padded group and does not look at
    // what follows it.
    if (uint8_t(text[0]) >= 0x80 || (n >= 4 && uint8_t(text[n - 1]) >= 0x80) || n % 4 != 0)
        return false;
    for (size_t g = 0; g < n; g += 4) {
        int v[4] = {0, 0, 0, 0};
        int have = 0;
        for (; have < 4; ++have) {
            const unsigned char c = static_cast<unsigned char>(text[g + have]);
            // have counts the symbols before the padding: 2 yield one byte, 3 yield two and 4
            // yield three. For "TQ==" the values 19 and 16 give 77, which is "M".
            if (c == '=')
                break;
            v[have] = alphabetIndex(c);
            if (v[have] < 0)
                return false;
        }
        // A single symbol holds 6 bits, too few for a byte.
        if (have < 2)
            return false;
        const uint32_t w = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
        bytes += static_cast<char>((w >> 16) & 0xFF);
        if (have >= 3)
            bytes += static_cast<char>((w >> 8) & 0xFF);
        if (have == 4)
            bytes += static_cast<char>(w & 0xFF);
        if (have < 4)
            break; // padding ends the decoding
    }
    return true;
}

CStringW Encode(CStringW text)
{
    // It is the UTF-8 form of the text that gets encoded, not its wide characters.
    return CStringW(Util::Format::Utf8ToWide(EncodeBytes(Util::Format::WideToUtf8(text.str()))));
}

std::string Decode(CStringW text)
{
    std::string bytes;
    if (!DecodeBytes(Util::Format::WideToUtf8(text.str()), bytes))
        return std::string();
    return bytes;
}

} // namespace Util::Base64

namespace Util::Convert {

int W_2_Utf8(const wchar_t* text, std::string& out)
{
    // Null counts as empty text and still returns 1, whereas W_2_Utf8 in Util::String returns 0
    // for it.
    out = text ? Util::Format::WideToUtf8(text) : std::string();
    return 1;
}

int W_2_Utf8(const wchar_t* text, CStringA& out)
{
    std::string s;
    W_2_Utf8(text, s);
    out = CStringA(s);
    return 1;
}

} // namespace Util::Convert

namespace Util::BstrConv {

std::wstring bstr2wstr(BSTR text)
{
    // Stops at the first NUL, as bstr2str does; bstr2utf8 takes the stored length and keeps
    // embedded NULs.
    return text ? std::wstring(text) : std::wstring();
}

std::string bstr2str(BSTR text)
{
    return text ? Util::Format::WideToUtf8(text) : std::string(); // the ANSI code page is UTF-8 here
}

BSTR wstr2bstr(const std::wstring& text)
{
    const std::wstring upToNul(text.c_str());
    // The caller owns the result and frees it with SysFreeString. Empty text still gets an
    // allocation, so null can only mean failure.
    BSTR b = SysAllocStringLen(upToNul.c_str(), static_cast<uint32_t>(upToNul.size()));
    if (!b)
        throw std::bad_alloc();
    return b;
}

BSTR str2bstr(const std::string& text)
{
    return wstr2bstr(Util::Format::Utf8ToWide(std::string(text.c_str())));
}

std::string bstr2utf8(BSTR text)
{
    if (!text)
        return std::string();
    return Util::Format::WideToUtf8(std::wstring(text, SysStringLen(text)));
}

} // namespace Util::BstrConv

namespace Util::String {

int A_2_W(const char* text, CStringW& out)
{
    return A_2_W(text, out, 3);
}

int A_2_W(const char* text, CStringW& out, unsigned codePage)
{
    // The null test must stay first, since validUtf8 builds a std::string from the pointer.
    if (!text || !isUtf8Page(codePage) || !validUtf8(text))
        return 0;
    out = CStringW(Util::Format::Utf8ToWide(text));
    return 1;
}

int W_2_A(const wchar_t* text, CStringA& out)
{
    return W_2_A(text, out, 3);
}

int W_2_A(const wchar_t* text, CStringA& out, unsigned codePage)
{
    if (!text || !isUtf8Page(codePage))
        return 0;
    out = CStringA(Util::Format::WideToUtf8(text));
    return 1;
}

int Utf8_2_W(const char* text, CStringW& out)
{
    return A_2_W(text, out, 65001);
}

int W_2_Utf8(const wchar_t* text, CStringA& out)
{
    return W_2_A(text, out, 65001);
}

int Utf8_2_A(const char* text, CStringA& out)
{
    CStringW wide;
    // The detour through wide text makes malformed input return 0, although both ends are UTF-8.
    if (!Utf8_2_W(text, wide))
        return 0;
    return W_2_A(wide.GetString(), out, 3);
}

int wstring2string(const wchar_t* text, char* buffer, unsigned bufferSize, unsigned codePage)
{
    if (!text || !buffer || !isUtf8Page(codePage))
        return 0;
    const std::string s = Util::Format::WideToUtf8(text);
    const size_t need = s.size() + 1; // with the terminator
    // Size 0 is tested first because bufferSize - 1 would wrap. One byte beyond the terminator
    // must be free: "abc" needs 4 and is accepted from size 5.
    if (bufferSize == 0 || need > bufferSize - 1)
        return 0;
    std::memcpy(buffer, s.c_str(), need);
    return static_cast<int>(need);
}

void Guid2WString(const GUID& g, CStringW& out)
{
    // The third group prints in lower-case hex and the others in upper case, which matters when
    // GUIDs are compared as text.
    out = CStringW(Util::Format::FormatW(L"{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                                         g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                                         g.Data4[5], g.Data4[6], g.Data4[7]));
}

CStringW GenerateGuid()
{
    // A random (version 4) GUID from the kernel's random source.
    unsigned char raw[16];
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return CStringW();
    const ssize_t n = ::read(fd, raw, sizeof raw);
    ::close(fd);
    // A short read counts as failure, because part of raw would be uninitialised. Failure gives an
    // empty string.
    if (n != static_cast<ssize_t>(sizeof raw))
        return CStringW();
    GUID g{};
    std::memcpy(&g.Data1, raw, 4);
    std::memcpy(&g.Data2, raw + 4, 2);
    std::memcpy(&g.Data3, raw + 6, 2);
    std::memcpy(g.Data4, raw + 8, 8);
    // Puts the version in the top four bits, so 0xABCD becomes 0x4BCD. The next line sets the top
    // two bits of the byte to the variant 10, so 0xFF becomes 0xBF.
    g.Data3 = static_cast<uint16_t>((g.Data3 & 0x0FFF) | 0x4000);
    g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3F) | 0x80);
    CStringW out;
    Guid2WString(g, out);
    return out;
}

void StringSplit(CStringW text, CStringW separator, std::vector<CStringW>& out)
{
    out.clear();
    std::wstring rest = text.str();
    if (rest.empty())
        return;
    const std::wstring sep = separator.str();
    // An empty separator would match at position 0 and erase nothing, and the loop below would
    // never end.
    if (sep.empty()) {
        out.push_back(text);
        return;
    }
    // Empty pieces between separators are kept, but a separator at the end adds none: "a,,b,"
    // split at "," gives "a", "" and "b".
    while (!rest.empty()) {
        const size_t at = rest.find(sep);
        if (at == std::wstring::npos) {
            out.emplace_back(rest);
            rest.clear();
        } else {
            out.emplace_back(rest.substr(0, at));
            rest.erase(0, at + sep.size());
        }
    }
}

int StrCmpW(wchar_t* a, wchar_t* b)
{
    if (a && b)
        return std::wcscmp(a, b);
    if (!a && !b)
        return 0;
    // Null sorts after any text.
    return a ? -1 : 1;
}

} // namespace Util::String

namespace Util::TimeConvert {

uint64_t SystemTimeToTime(SYSTEMTIME st)
{
    // A result of -1 from mktime arrives here as the largest uint64_t.
    return static_cast<uint64_t>(Util::Tools::SystemTimeToI64Time(st));
}

uint64_t FileTimeToTime(FILETIME ft)
{
    const int64_t v = static_cast<int64_t>((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    // FILETIME counts steps of 100 ns from 1601, and the constant is the distance to 1970:
    // 116444736010000000 gives 1. Earlier times turn negative and wrap in the cast.
    return static_cast<uint64_t>((v - 116444736000000000LL) / 10000000LL);
}

SYSTEMTIME Time_tToLocalSystemTime(const int64_t& seconds)
{
    SYSTEMTIME st{};
    const time_t s = static_cast<time_t>(seconds);
    tm t{};
    if (!localtime_r(&s, &t))
        return st;
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    // Both structures count the weekday from 0 for Sunday, so it needs no shift as the month does.
    st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    st.wSecond = static_cast<WORD>(t.tm_sec);
    st.wMilliseconds = 0;
    return st;
}

double GetNowTimeStamp()
{
    const time_t seconds = time(nullptr);
    timeval tv{};
    gettimeofday(&tv, nullptr);
    // Cut to whole milliseconds: 123456 microseconds become 123 and add 0.123.
    const float ms = static_cast<float>(tv.tv_usec / 1000) / 1000.0f;
    return static_cast<double>(seconds) + static_cast<double>(ms);
}

} // namespace Util::TimeConvert
