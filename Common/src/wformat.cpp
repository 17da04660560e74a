#include "Common/wformat.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace Util::Format {

namespace {

enum class Len { None, hh, h, l, ll, L, i64, i32, z, j, t };

// Appends text padded to width (spaces; left-justified with '-').
void appendPadded(std::wstring& out, const std::wstring& text, int width, bool left)
{
    const int pad = width > static_cast<int>(text.size()) ? width - static_cast<int>(text.size()) : 0;
    if (!left)
        out.append(static_cast<size_t>(pad), L' ');
    out += text;
    if (left)
        out.append(static_cast<size_t>(pad), L' ');
}

std::wstring widenAscii(const char* s, size_t n)
{
    std::wstring w;
    w.reserve(n);
    for (size_t i = 0; i < n; ++i)
        w.push_back(static_cast<unsigned char>(s[i]));
    return w;
}

// Formats one numeric conversion through the narrow C library printf, whose
// numeric rules equal the Windows ones for these conversions.
template <typename T>
std::wstring numeric(const std::string& spec, T value)
{
    char small[128];
    int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0)
        return std::wstring();
    if (static_cast<size_t>(n) < sizeof small)
        return widenAscii(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    return widenAscii(big.data(), static_cast<size_t>(n));
}

} // namespace

std::wstring VFormatW(const wchar_t* format, va_list argsIn)
{
    std::wstring out;
    if (!format)
        return out;
    va_list args;
    va_copy(args, argsIn);
    const wchar_t* p = format;
    while (*p) {
        if (*p != L'%') {
            out.push_back(*p++);
            continue;
        }
        const wchar_t* start = p++;
        if (*p == L'%') {
            out.push_back(L'%');
            ++p;
            continue;
        }
        std::string flags;
        while (*p == L'-' || *p == L'+' || *p == L' ' || *p == L'#' || *p == L'0')
            flags.push_back(static_cast<char>(*p++));
        int width = -1;
        if (*p == L'*') {
            width = va_arg(args, int);
            if (width < 0) {
                flags.push_back('-');
                width = -width;
            }
            ++p;
        } else if (*p >= L'0' && *p <= L'9') {
            width = 0;
            while (*p >= L'0' && *p <= L'9')
                width = width * 10 + (*p++ - L'0');
        }
        int precision = -1;
        if (*p == L'.') {
            ++p;
            precision = 0;
            if (*p == L'*') {
                precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= L'0' && *p <= L'9')
                    precision = precision * 10 + (*p++ - L'0');
            }
        }
        Len len = Len::None;
        bool wideLen = false;  // 'l' or 'w' on a string or character
        bool narrowLen = false; // 'h' on a string or character
        if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
            len = Len::i64;
            p += 3;
        } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
            len = Len::i32;
            p += 3;
        } else if (p[0] == L'I') {
            len = Len::z;
            ++p;
        } else if (p[0] == L'h' && p[1] == L'h') {
            len = Len::hh;
            p += 2;
        } else if (p[0] == L'h') {
            len = Len::h;
            narrowLen = true;
            ++p;
        } else if (p[0] == L'l' && p[1] == L'l') {
            len = Len::ll;
            p += 2;
        } else if (p[0] == L'l' || p[0] == L'w') {
            len = Len::l;
            wideLen = true;
            ++p;
        } else if (p[0] == L'L') {
            len = Len::L;
            ++p;
        } else if (p[0] == L'z') {
            len = Len::z;
            ++p;
        } else if (p[0] == L'j') {
            len = Len::j;
            ++p;
        } else if (p[0] == L't') {
            len = Len::t;
            ++p;
        }
        const wchar_t conv = *p;
        if (!conv) {
            out.append(start, p);
            break;
        }
        ++p;
        const bool left = flags.find('-') != std::string::npos;
        std::string spec = "%" + flags;
        if (width >= 0)
            spec += std::to_string(width);
        if (precision >= 0)
            spec += "." + std::to_string(precision);

        switch (conv) {
        case L'd':
        case L'i':
            switch (len) {
            case Len::hh: out += numeric(spec + "hhd", static_cast<signed char>(va_arg(args, int))); break;
            case Len::h: out += numeric(spec + "hd", static_cast<short>(va_arg(args, int))); break;
            case Len::l: out += numeric(spec + "ld", va_arg(args, long)); break;
            case Len::ll:
            case Len::i64: out += numeric(spec + "lld", va_arg(args, long long)); break;
            case Len::z:
            case Len::t: out += numeric(spec + "td", va_arg(args, ptrdiff_t)); break;
            case Len::j: out += numeric(spec + "jd", va_arg(args, intmax_t)); break;
            default: out += numeric(spec + "d", va_arg(args, int)); break;
            }
            break;
        case L'u':
        case L'o':
        case L'x':
        case L'X': {
            const char c = static_cast<char>(conv);
            switch (len) {
            case Len::hh: out += numeric(spec + "hh" + c, static_cast<unsigned char>(va_arg(args, unsigned))); break;
            case Len::h: out += numeric(spec + "h" + c, static_cast<unsigned short>(va_arg(args, unsigned))); break;
            case Len::l: out += numeric(spec + "l" + c, va_arg(args, unsigned long)); break;
            case Len::ll:
            case Len::i64: out += numeric(spec + "ll" + c, va_arg(args, unsigned long long)); break;
            case Len::z:
            case Len::t: out += numeric(spec + "z" + c, va_arg(args, size_t)); break;
            case Len::j: out += numeric(spec + "j" + c, va_arg(args, uintmax_t)); break;
            default: out += numeric(spec + c, va_arg(args, unsigned)); break;
            }
            break;
        }
        case L'e':
        case L'E':
        case L'f':
        case L'F':
        case L'g':
        case L'G':
        case L'a':
        case L'A': {
            const char c = static_cast<char>(conv);
            if (len == Len::L)
                out += numeric(spec + "L" + c, va_arg(args, long double));
            else
                out += numeric(spec + c, va_arg(args, double));
            break;
        }
        case L'c':
        case L'C': {
            const bool wide = wideLen || (conv == L'c' && !narrowLen);
            const int v = va_arg(args, int);
            wchar_t ch = wide ? static_cast<wchar_t>(v) : static_cast<wchar_t>(static_cast<unsigned char>(v));
            appendPadded(out, std::wstring(1, ch), width, left);
            break;
        }
        case L's':
        case L'S': {
            const bool wide = wideLen || (conv == L's' && !narrowLen);
            std::wstring text;
            if (wide) {
                const wchar_t* s = va_arg(args, const wchar_t*);
                if (!s)
                    s = L"(null)";
                size_t n = 0;
                while (s[n] && (precision < 0 || n < static_cast<size_t>(precision)))
                    ++n;
                text.assign(s, n);
            } else {
                const char* s = va_arg(args, const char*);
                if (!s)
                    s = "(null)";
                size_t n = 0;
                while (s[n] && (precision < 0 || n < static_cast<size_t>(precision)))
                    ++n;
                text = Utf8ToWide(std::string(s, n));
            }
            appendPadded(out, text, width, left);
            break;
        }
        case L'p': {
            const void* v = va_arg(args, const void*);
            out += numeric("%0" + std::to_string(sizeof(void*) * 2) + "llX",
                           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v)));
            break;
        }
        case L'n':
            // Writing through an argument pointer is never honoured.
            (void)va_arg(args, void*);
            break;
        default:
            out.append(start, p);
            break;
        }
    }
    va_end(args);
    return out;
}

std::wstring FormatW(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring s = VFormatW(format, args);
    va_end(args);
    return s;
}

std::string WideToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::wstring Utf8ToWide(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        uint32_t c;
        size_t extra;
        uint32_t min;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F; extra = 1; min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F; extra = 2; min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07; extra = 3; min = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        size_t k = 1;
        for (; k <= extra && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k)
            c = (c << 6) | (s[i + k] & 0x3F);
        if (k <= extra || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(0xFFFD);
            i += k;
            continue;
        }
        out.push_back(static_cast<wchar_t>(c));
        i += k;
    }
    return out;
}

std::u16string WideToUtf16(const std::wstring& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

} // namespace Util::Format
