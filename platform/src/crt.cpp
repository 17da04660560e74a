// Small CRT names the system's code calls, with the Microsoft runtime's
// results.

#include "platform/text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

template <typename Ch>
Ch lowerOf(Ch c)
{
    // Narrow text folds only A to Z; other bytes, including those of UTF-8 sequences, pass
    // unchanged.
    if constexpr (sizeof(Ch) == 1)
        return (c >= 'A' && c <= 'Z') ? static_cast<Ch>(c - 'A' + 'a') : c;
    else
        return static_cast<Ch>(platform::ToLowerChar(static_cast<wchar_t>(c)));
}

// Folds both sides one character at a time and stops at the first difference, at a shared
// terminator or after count characters. For non-null input the result is exactly -1, 0 or 1, and a
// count of 0 gives 0.
template <typename Ch>
int compareNoCase(const Ch* a, const Ch* b, size_t count)
{
    if (!a || !b)
        return a == b ? 0 : INT_MAX; // the runtime reports _NLSCMPERROR
    for (size_t i = 0; i < count; ++i) {
        const auto x = static_cast<long>(lowerOf(a[i]));
        const auto y = static_cast<long>(lowerOf(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
        // Both are equal here, so one zero means both strings ended.
        if (x == 0)
            return 0;
    }
    return 0;
}

template <typename Ch>
size_t lengthOf(const Ch* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Behind the _s copies. count limits how much of src is taken, and _TRUNCATE asks for whatever
// fits. With size 4 and "abcdef", count 3 gives "abc" and 0, _TRUNCATE gives "abc" and STRUNCATE,
// and count 5 empties dest and gives ERANGE.
template <typename Ch>
errno_t copyChecked(Ch* dest, size_t size, const Ch* src, size_t count)
{
    if (!dest || size == 0)
        return EINVAL;
    if (!src) {
        dest[0] = 0;
        return EINVAL;
    }
    size_t n = 0;
    while (n < count && src[n])
        ++n;
    if (n + 1 > size) {
        if (count == _TRUNCATE) {
            n = size - 1;
        } else {
            dest[0] = 0;
            return ERANGE;
        }
    }
    std::memmove(dest, src, n * sizeof(Ch));
    dest[n] = 0;
    return (count == _TRUNCATE && src[n] != 0) ? STRUNCATE : 0;
}

template <typename Ch>
errno_t catChecked(Ch* dest, size_t size, const Ch* src)
{
    if (!dest || size == 0)
        return EINVAL;
    size_t have = 0;
    while (have < size && dest[have])
        ++have;
    if (have == size) { // not terminated
        dest[0] = 0;
        return EINVAL;
    }
    if (!src) {
        dest[0] = 0;
        return EINVAL;
    }
    const size_t add = lengthOf(src);
    // The 1 is the terminator: 5 characters plus 3 need 9, so size 8 fails and dest loses its old
    // text too.
    if (have + add + 1 > size) {
        dest[0] = 0;
        return ERANGE;
    }
    std::memmove(dest + have, src, add * sizeof(Ch));
    dest[have + add] = 0;
    return 0;
}

// Skips blanks, takes one sign, then reads decimal digits up to the first other character. No
// digits gives 0, and values out of range are clamped to min or max instead of wrapping.
template <typename Ch>
int64_t parseInteger(const Ch* s, int64_t min, int64_t max)
{
    if (!s)
        return 0;
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    // Accumulate as a negative number so the minimum fits.
    int64_t v = 0;
    bool overflow = false;
    for (; *s >= '0' && *s <= '9'; ++s) {
        const int d = static_cast<int>(*s - '0');
        // Division truncates toward zero, so this tests whether v * 10 - d would pass INT64_MIN.
        // With v at -922337203685477580, d = 8 just fits and d = 9 overflows.
        if (v < (INT64_MIN + d) / 10)
            overflow = true;
        else
            v = v * 10 - d;
    }
    if (overflow)
        return negative ? min : max;
    // -v is taken only once v is known to be at least -max, as INT64_MIN has no positive
    // counterpart.
    if (!negative)
        return v < -max ? max : -v;
    return v < min ? min : v;
}

// Digits come out lowest first into a scratch array and are reversed into buffer. -255 in radix 10
// collects 552- and needs size 5 with the terminator. A bad radix or a short buffer leaves an
// empty string.
template <typename Ch>
errno_t toText(uint64_t magnitude, bool negative, Ch* buffer, size_t size, int radix)
{
    if (!buffer || size == 0)
        return EINVAL;
    if (radix < 2 || radix > 36) {
        buffer[0] = 0;
        return EINVAL;
    }
    // Radix 2 needs up to 64 digits, plus room for a sign.
    char digits[72];
    size_t n = 0;
    // Runs at least once so that 0 gives "0".
    do {
        const int d = static_cast<int>(magnitude % static_cast<unsigned>(radix));
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude);
    if (negative)
        digits[n++] = '-';
    if (n + 1 > size) {
        buffer[0] = 0;
        return ERANGE;
    }
    for (size_t i = 0; i < n; ++i)
        buffer[i] = static_cast<Ch>(digits[n - 1 - i]);
    buffer[n] = 0;
    return 0;
}

// The unsigned subtraction yields the magnitude of a negative value and also works for INT64_MIN.
template <typename Ch>
errno_t signedToText(int64_t value, Ch* buffer, size_t size, int radix)
{
    // Outside radix 10 a negative value is written as its two's complement.
    if (radix == 10 && value < 0)
        return toText(static_cast<uint64_t>(0) - static_cast<uint64_t>(value), true, buffer, size, radix);
    return toText(static_cast<uint64_t>(value), false, buffer, size, radix);
}

} // namespace

int _wcsicmp(const wchar_t* a, const wchar_t* b) { return compareNoCase(a, b, SIZE_MAX); }
int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t count) { return compareNoCase(a, b, count); }
int _stricmp(const char* a, const char* b) { return compareNoCase(a, b, SIZE_MAX); }
int _strnicmp(const char* a, const char* b, size_t count) { return compareNoCase(a, b, count); }

// SIZE_MAX - 1 means no limit in practice. SIZE_MAX is the value of _TRUNCATE in the Microsoft
// runtime and would cut long text instead of failing with ERANGE.
errno_t wcscpy_s(wchar_t* dest, size_t size, const wchar_t* src) { return copyChecked(dest, size, src, SIZE_MAX - 1); }
errno_t wcscat_s(wchar_t* dest, size_t size, const wchar_t* src) { return catChecked(dest, size, src); }
errno_t wcsncpy_s(wchar_t* dest, size_t size, const wchar_t* src, size_t count) { return copyChecked(dest, size, src, count); }
errno_t strcpy_s(char* dest, size_t size, const char* src) { return copyChecked(dest, size, src, SIZE_MAX - 1); }
errno_t strcat_s(char* dest, size_t size, const char* src) { return catChecked(dest, size, src); }
errno_t strncpy_s(char* dest, size_t size, const char* src, size_t count) { return copyChecked(dest, size, src, count); }

errno_t _wcslwr_s(wchar_t* str, size_t size)
{
    // wcsnlen equals size when no terminator lies within it, and the loop below would then run
    // past the buffer.
    if (!str || size == 0 || wcsnlen(str, size) == size)
        return EINVAL;
    for (; *str; ++str)
        *str = platform::ToLowerChar(*str);
    return 0;
}

errno_t _wcsupr_s(wchar_t* str, size_t size)
{
    if (!str || size == 0 || wcsnlen(str, size) == size)
        return EINVAL;
    for (; *str; ++str)
        *str = platform::ToUpperChar(*str);
    return 0;
}

int _wtoi(const wchar_t* str) { return static_cast<int>(parseInteger(str, INT_MIN, INT_MAX)); }
// The limits are 32-bit because long is 32 bits on Windows, even where the local long is wider.
long _wtol(const wchar_t* str) { return static_cast<long>(parseInteger(str, INT32_MIN, INT32_MAX)); }
int64_t _wtoi64(const wchar_t* str) { return parseInteger(str, INT64_MIN, INT64_MAX); }
int64_t _atoi64(const char* str) { return parseInteger(str, INT64_MIN, INT64_MAX); }
double _wtof(const wchar_t* str) { return str ? std::wcstod(str, nullptr) : 0.0; }

errno_t _itow_s(int value, wchar_t* buffer, size_t size, int radix)
{
    // Going through uint32_t keeps the int's own width: -1 in radix 16 gives ffffffff, not sixteen
    // f's.
    if (radix != 10 && value < 0)
        return toText(static_cast<uint64_t>(static_cast<uint32_t>(value)), false, buffer, size, radix);
    return signedToText(value, buffer, size, radix);
}
errno_t _i64tow_s(int64_t value, wchar_t* buffer, size_t size, int radix) { return signedToText(value, buffer, size, radix); }
errno_t _ui64tow_s(uint64_t value, wchar_t* buffer, size_t size, int radix) { return toText(value, false, buffer, size, radix); }
errno_t _itoa_s(int value, char* buffer, size_t size, int radix)
{
    if (radix != 10 && value < 0)
        return toText(static_cast<uint64_t>(static_cast<uint32_t>(value)), false, buffer, size, radix);
    return signedToText(value, buffer, size, radix);
}
errno_t _i64toa_s(int64_t value, char* buffer, size_t size, int radix) { return signedToText(value, buffer, size, radix); }
