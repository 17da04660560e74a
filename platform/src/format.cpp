// printf formatting with the Windows rules, for wide and narrow formats.
// Each conversion is parsed here; numbers are rendered by snprintf with a
// narrow single-conversion format built from the parsed fields (ASCII
// output), strings and characters are converted and padded here.

#include "platform/errors.h"
#include "platform/text.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace platform {

namespace {

// Length prefixes of a conversion. For numbers they pick the type read from the argument list, for
// text and characters whether the argument is wide or narrow.
enum class Size { None, hh, h, l, ll, L, I64, I32, I, w, z, j, t };

struct Spec {
    bool left = false, plus = false, space = false, zero = false, alt = false;
    // -1 means not given. For precision that differs from 0: %.0f and %f print differently, and a
    // string with precision 0 is empty.
    int width = -1;
    int precision = -1;
    Size size = Size::None;
    char type = 0;
};

// Pads text that is rendered here; numbers get their width from snprintf. With width 5, ab becomes
// three blanks and ab, or 000ab with the zero flag if allowed, or ab and three blanks when left,
// which wins over zero. Longer text is never cut.
template <typename Ch>
void pad(std::basic_string<Ch>& out, const std::basic_string<Ch>& body, const Spec& spec, bool zeroAllowed)
{
    const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
    if (body.size() >= width) {
        out += body;
        return;
    }
    const size_t fill = width - body.size();
    if (spec.left) {
        out += body;
        out.append(fill, Ch(' '));
    } else {
        out.append(fill, (zeroAllowed && spec.zero) ? Ch('0') : Ch(' '));
        out += body;
    }
}

template <typename Ch>
void appendAscii(std::basic_string<Ch>& out, const char* s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out += static_cast<Ch>(static_cast<unsigned char>(s[i]));
}

// Rebuilds a narrow format with one conversion: left, width 8, precision 3, length ll and type d
// give %-8.3lld. The length must match the type later passed to appendNumber, since snprintf
// cannot check it.
std::string numberSpec(const Spec& spec, const char* length, char type)
{
    std::string f = "%";
    if (spec.left) f += '-';
    if (spec.plus) f += '+';
    if (spec.space) f += ' ';
    if (spec.zero) f += '0';
    if (spec.alt) f += '#';
    if (spec.width >= 0) f += std::to_string(spec.width);
    if (spec.precision >= 0) f += "." + std::to_string(spec.precision);
    f += length;
    f += type;
    return f;
}

// snprintf returns the full length even when the text is cut, so a result of 128 or more is
// rendered again into a buffer of exact size: %200d gives 200 and then uses 201 bytes. A negative
// result adds nothing.
template <typename Ch, typename T>
void appendNumber(std::basic_string<Ch>& out, const std::string& f, T value)
{
    char small[128];
    const int n = std::snprintf(small, sizeof small, f.c_str(), value);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof small) {
        appendAscii(out, small, static_cast<size_t>(n));
        return;
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), f.c_str(), value);
    appendAscii(out, big.data(), static_cast<size_t>(n));
}

// Text of a string argument in the output's character type, cut to the
// precision (counted in the argument's own characters, never read beyond).
std::wstring wideArgText(const wchar_t* s, int precision)
{
    if (!s)
        s = L"(null)";
    // Only without a precision must the argument be terminated. The text used for null is cut as
    // well, so precision 3 gives (nu.
    return std::wstring(s, precision >= 0 ? wcsnlen(s, static_cast<size_t>(precision)) : std::wcslen(s));
}
std::string narrowArgText(const char* s, int precision)
{
    if (!s)
        s = "(null)";
    return std::string(s, precision >= 0 ? strnlen(s, static_cast<size_t>(precision)) : std::strlen(s));
}
// One overload for each pairing of output and argument type; the mixed pairs convert between UTF-8
// and wide text, so the length in characters can change.
void toOutput(std::wstring& out, const std::wstring& s) { out = s; }
void toOutput(std::wstring& out, const std::string& s) { out = Utf8ToWide(s); }
void toOutput(std::string& out, const std::string& s) { out = s; }
void toOutput(std::string& out, const std::wstring& s) { out = WideToUtf8(s); }

// In a wide format %s and %c take wide arguments and %S and %C narrow ones; in a narrow format it
// is the other way round. l and w force wide and h forces narrow, whatever the letter case.
template <typename Ch>
bool wideArgument(const Spec& spec)
{
    const bool upper = spec.type == 'S' || spec.type == 'C';
    const bool forcedWide = spec.size == Size::l || spec.size == Size::w;
    const bool forcedNarrow = spec.size == Size::h;
    if (forcedWide)
        return true;
    if (forcedNarrow)
        return false;
    // The unmarked conversion takes the format's own character type.
    return (sizeof(Ch) == sizeof(wchar_t)) != upper;
}

// Walks the format once, reading arguments strictly in order: width star, precision star, then the
// value. A wrong type at one conversion could spoil those that follow, so the size handling must
// match what callers pass. On false, out may hold partial text, which the Try functions clear.
template <typename Ch>
bool formatImpl(std::basic_string<Ch>& out, const Ch* fmt, va_list ap)
{
    out.clear();
    if (!fmt)
        return false;
    for (const Ch* p = fmt; *p;) {
        if (*p != Ch('%')) {
            out += *p++;
            continue;
        }
        ++p;
        if (*p == Ch('%')) {
            out += Ch('%');
            ++p;
            continue;
        }
        Spec spec;
        // Flags may come in any order and repeat. A leading 0 is taken as a flag here, so %08d has
        // the zero flag and width 8.
        for (;; ++p) {
            if (*p == Ch('-')) spec.left = true;
            else if (*p == Ch('+')) spec.plus = true;
            else if (*p == Ch(' ')) spec.space = true;
            else if (*p == Ch('0')) spec.zero = true;
            else if (*p == Ch('#')) spec.alt = true;
            else break;
        }
        if (*p == Ch('*')) {
            const int w = va_arg(ap, int);
            // A negative width argument means left-aligned with the absolute value: -8 acts like
            // %-8. INT_MIN cannot be negated, so it becomes INT_MAX.
            if (w < 0) {
                spec.left = true;
                spec.width = w == -2147483647 - 1 ? 2147483647 : -w;
            } else {
                spec.width = w;
            }
            ++p;
        } else {
            while (*p >= Ch('0') && *p <= Ch('9')) {
                spec.width = (spec.width < 0 ? 0 : spec.width) * 10 + static_cast<int>(*p - Ch('0'));
                // The cap also keeps the next step inside int: at most 100000000 * 10 + 9.
                if (spec.width > 100000000)
                    return false;
                ++p;
            }
        }
        if (*p == Ch('.')) {
            ++p;
            // A point without digits means precision 0.
            spec.precision = 0;
            if (*p == Ch('*')) {
                const int pr = va_arg(ap, int);
                spec.precision = pr < 0 ? -1 : pr;
                ++p;
            } else {
                while (*p >= Ch('0') && *p <= Ch('9')) {
                    spec.precision = spec.precision * 10 + static_cast<int>(*p - Ch('0'));
                    if (spec.precision > 100000000)
                        return false;
                    ++p;
                }
            }
        }
        switch (*p) {
        case Ch('h'):
            ++p;
            if (*p == Ch('h')) {
                spec.size = Size::hh;
                ++p;
            } else {
                spec.size = Size::h;
            }
            break;
        case Ch('l'):
            ++p;
            if (*p == Ch('l')) {
                spec.size = Size::ll;
                ++p;
            } else {
                // For integers a single l falls to the 32-bit default below, while ll reads 64
                // bits.
                spec.size = Size::l;
            }
            break;
        case Ch('L'): spec.size = Size::L; ++p; break;
        case Ch('w'): spec.size = Size::w; ++p; break;
        case Ch('z'): spec.size = Size::z; ++p; break;
        case Ch('j'): spec.size = Size::j; ++p; break;
        case Ch('t'): spec.size = Size::t; ++p; break;
        case Ch('I'):
            ++p;
            if (p[0] == Ch('6') && p[1] == Ch('4')) {
                spec.size = Size::I64;
                p += 2;
            } else if (p[0] == Ch('3') && p[1] == Ch('2')) {
                spec.size = Size::I32;
                p += 2;
            } else {
                spec.size = Size::I;
            }
            break;
        default: break;
        }
        const Ch type = *p;
        // Zero means the format ended inside a conversion, as in %5. Characters beyond ASCII are
        // refused before the cast to char could turn them into a valid letter.
        if (type == 0 || static_cast<unsigned long>(type) > 0x7F)
            return false;
        spec.type = static_cast<char>(type);
        ++p;

        switch (spec.type) {
        case 'd':
        case 'i': {
            // Small integers arrive promoted to int and are cut back to their size: %hhd with 300
            // prints 44. All are then widened to long long, so one length, ll, serves every case.
            long long v = 0;
            switch (spec.size) {
            case Size::hh: v = static_cast<signed char>(va_arg(ap, int)); break;
            case Size::h: v = static_cast<short>(va_arg(ap, int)); break;
            case Size::ll:
            case Size::I64:
            case Size::j:
            case Size::L: v = va_arg(ap, long long); break;
            case Size::I:
            case Size::z:
            case Size::t: v = static_cast<long long>(va_arg(ap, intptr_t)); break;
            default: v = static_cast<int32_t>(va_arg(ap, int)); break; // %ld is 32-bit
            }
            appendNumber(out, numberSpec(spec, "ll", 'd'), v);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            // Widened without a sign, so %x with -1 prints ffffffff rather than sixteen f's.
            unsigned long long v = 0;
            switch (spec.size) {
            case Size::hh: v = static_cast<unsigned char>(va_arg(ap, unsigned)); break;
            case Size::h: v = static_cast<unsigned short>(va_arg(ap, unsigned)); break;
            case Size::ll:
            case Size::I64:
            case Size::j:
            case Size::L: v = va_arg(ap, unsigned long long); break;
            case Size::I:
            case Size::z:
            case Size::t: v = static_cast<unsigned long long>(va_arg(ap, uintptr_t)); break;
            default: v = static_cast<uint32_t>(va_arg(ap, unsigned)); break;
            }
            appendNumber(out, numberSpec(spec, "ll", spec.type), v);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // A float arrives as double, so only L changes the type read; other prefixes are
            // ignored.
            if (spec.size == Size::L)
                appendNumber(out, numberSpec(spec, "L", spec.type), va_arg(ap, long double));
            else
                appendNumber(out, numberSpec(spec, "", spec.type), va_arg(ap, double));
            break;
        case 'p': {
            const auto v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
            char digits[32];
            // Pointers print as 16 uppercase hex digits without 0x: 0x1F gives 000000000000001F.
            // Width and left alignment apply; precision and zero fill do not.
            std::snprintf(digits, sizeof digits, "%016llX", static_cast<unsigned long long>(v));
            std::basic_string<Ch> body;
            appendAscii(body, digits, std::strlen(digits));
            pad(out, body, spec, false);
            break;
        }
        case 'c':
        case 'C': {
            std::basic_string<Ch> body;
            if (wideArgument<Ch>(spec)) {
                const auto c = static_cast<wchar_t>(va_arg(ap, wint_t));
                toOutput(body, std::wstring(1, c));
            } else {
                const auto c = static_cast<char>(va_arg(ap, int));
                toOutput(body, std::string(1, c));
            }
            pad(out, body, spec, true);
            break;
        }
        case 's':
        case 'S': {
            std::basic_string<Ch> body;
            if (wideArgument<Ch>(spec))
                toOutput(body, wideArgText(va_arg(ap, const wchar_t*), spec.precision));
            else
                toOutput(body, narrowArgText(va_arg(ap, const char*), spec.precision));
            // The precision has already cut the argument in its own characters, while the width
            // counts output characters. The two can differ when text is converted: an accented
            // letter may be two bytes in a narrow UTF-8 argument but one wide character.
            pad(out, body, spec, true);
            break;
        }
        default:
            // %n is refused as the Windows runtime does by default; so is any
            // unknown conversion.
            return false;
        }
    }
    return true;
}

} // namespace

bool TryVFormatW(std::wstring& out, const wchar_t* format, va_list args)
{
    va_list copy;
    // formatImpl consumes its list, so it works on a copy and the caller's args stays usable.
    va_copy(copy, args);
    const bool ok = formatImpl(out, format, copy);
    va_end(copy);
    if (!ok) {
        out.clear();
        SetLastError(ERROR_INVALID_PARAMETER);
    }
    return ok;
}

bool TryVFormatA(std::string& out, const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const bool ok = formatImpl(out, format, copy);
    va_end(copy);
    if (!ok) {
        out.clear();
        SetLastError(ERROR_INVALID_PARAMETER);
    }
    return ok;
}

// Failure and an empty result look alike here; TryVFormatW tells them apart.
std::wstring VFormatW(const wchar_t* format, va_list args)
{
    std::wstring out;
    TryVFormatW(out, format, args);
    return out;
}

std::string VFormatA(const char* format, va_list args)
{
    std::string out;
    TryVFormatA(out, format, args);
    return out;
}

std::wstring FormatW(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring out = VFormatW(format, args);
    va_end(args);
    return out;
}

std::string FormatA(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = VFormatA(format, args);
    va_end(args);
    return out;
}

} // namespace platform

namespace {

// Maps the character type to the right Try function, so the two templates below can serve both
// wide and narrow callers.
template <typename Ch>
bool tryFormat(std::basic_string<Ch>& out, const Ch* format, va_list args);
template <>
bool tryFormat<wchar_t>(std::wstring& out, const wchar_t* format, va_list args)
{
    return platform::TryVFormatW(out, format, args);
}
template <>
bool tryFormat<char>(std::string& out, const char* format, va_list args)
{
    return platform::TryVFormatA(out, format, args);
}

// The secure-CRT shapes: the whole text or nothing (-1, buffer emptied).
template <typename Ch>
int formatWhole(Ch* buffer, size_t size, const Ch* format, va_list args)
{
    if (!buffer || size == 0)
        return -1;
    std::basic_string<Ch> out;
    if (!tryFormat(out, format, args) || out.size() + 1 > size) {
        buffer[0] = 0;
        return -1;
    }
    std::memcpy(buffer, out.data(), out.size() * sizeof(Ch));
    buffer[out.size()] = 0;
    return static_cast<int>(out.size());
}

// The counted shapes: at most count characters; _TRUNCATE keeps what fits.
// -1 when anything was cut.
template <typename Ch>
int formatCounted(Ch* buffer, size_t size, size_t count, const Ch* format, va_list args)
{
    if (!buffer || size == 0)
        return -1;
    std::basic_string<Ch> out;
    if (!tryFormat(out, format, args)) {
        buffer[0] = 0;
        return -1;
    }
    size_t limit;
    // For 10 characters and size 8, _TRUNCATE keeps 7, count 4 keeps 4, and a count of 8 or more
    // empties the buffer, each returning -1. For 5 characters and count 20 all fit and 5 is
    // returned.
    if (count == _TRUNCATE) {
        limit = size - 1;
    } else if (count < size) {
        limit = count;
    } else if (out.size() + 1 > size) {
        buffer[0] = 0;
        return -1;
    } else {
        limit = out.size();
    }
    const size_t n = std::min(out.size(), limit);
    std::memcpy(buffer, out.data(), n * sizeof(Ch));
    buffer[n] = 0;
    return n < out.size() ? -1 : static_cast<int>(n);
}

} // namespace

// The exported _s forms differ in character type and in how they receive arguments; formatWhole
// and formatCounted decide the result.
int vswprintf_s(wchar_t* buffer, size_t sizeInWords, const wchar_t* format, va_list args)
{
    return formatWhole(buffer, sizeInWords, format, args);
}

int swprintf_s(wchar_t* buffer, size_t sizeInWords, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = formatWhole(buffer, sizeInWords, format, args);
    va_end(args);
    return n;
}

int _vsnwprintf_s(wchar_t* buffer, size_t sizeInWords, size_t count, const wchar_t* format, va_list args)
{
    return formatCounted(buffer, sizeInWords, count, format, args);
}

int _snwprintf_s(wchar_t* buffer, size_t sizeInWords, size_t count, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = formatCounted(buffer, sizeInWords, count, format, args);
    va_end(args);
    return n;
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...)
{
    va_list args;
    va_start(args, format);
    // There is no size parameter, so at most 1024 characters with the terminator are written, and
    // the buffer must have room for as many as the result needs.
    const int n = formatCounted(buffer, 1024, _TRUNCATE, format, args);
    va_end(args);
    // A cut result reports the length kept, 1023, and a refused format 0, where formatCounted says
    // -1.
    return n < 0 ? static_cast<int>(std::wcslen(buffer)) : n;
}

int vsprintf_s(char* buffer, size_t sizeInBytes, const char* format, va_list args)
{
    return formatWhole(buffer, sizeInBytes, format, args);
}

int sprintf_s(char* buffer, size_t sizeInBytes, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = formatWhole(buffer, sizeInBytes, format, args);
    va_end(args);
    return n;
}

// count and sizeInBytes are in bytes here, so a limit counts UTF-8 bytes rather than characters.
int _vsnprintf_s(char* buffer, size_t sizeInBytes, size_t count, const char* format, va_list args)
{
    return formatCounted(buffer, sizeInBytes, count, format, args);
}

int _snprintf_s(char* buffer, size_t sizeInBytes, size_t count, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = formatCounted(buffer, sizeInBytes, count, format, args);
    va_end(args);
    return n;
}
