#include "Common/wformat.h"

#include <platform/text.h>

namespace Util::Format {

std::wstring VFormatW(const wchar_t* format, va_list args)
{
    std::wstring out;
    if (!format)
        return out;
    va_list copy;
    va_copy(copy, args);
    const bool ok = platform::TryVFormatW(out, format, copy);
    va_end(copy);
    // A format the formatter refuses (%n, an unknown conversion, a lone '%')
    // still leaves a trace in the log: its text, with nothing substituted.
    return ok ? out : std::wstring(format);
}

std::wstring FormatW(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring out = VFormatW(format, args);
    va_end(args);
    return out;
}

std::string WideToUtf8(const std::wstring& text)
{
    return platform::WideToUtf8(text);
}

std::wstring Utf8ToWide(const std::string& text)
{
    return platform::Utf8ToWide(text);
}

std::u16string WideToUtf16(const std::wstring& text)
{
    return platform::WideToUtf16(text);
}

} // namespace Util::Format
