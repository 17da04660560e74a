#include <platform/com_bstr.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

// Layout: a 32-bit byte count, then the units and a terminating NUL; the BSTR
// points at the first unit, as on Windows.
namespace {
constexpr size_t kHeader = sizeof(wchar_t) >= 4 ? sizeof(wchar_t) : 4; // keeps units aligned

uint32_t* Header(BSTR text)
{
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kHeader);
}
} // namespace

BSTR SysAllocStringLen(const wchar_t* text, uint32_t length)
{
    constexpr uint32_t maxUnits = (std::numeric_limits<uint32_t>::max() - kHeader) / sizeof(wchar_t) - 1;
    if (length > maxUnits)
        return nullptr;
    char* block = static_cast<char*>(std::malloc(kHeader + (size_t(length) + 1) * sizeof(wchar_t)));
    if (!block)
        return nullptr;
    *reinterpret_cast<uint32_t*>(block) = length * static_cast<uint32_t>(sizeof(wchar_t));
    BSTR s = reinterpret_cast<BSTR>(block + kHeader);
    if (text)
        std::memcpy(s, text, size_t(length) * sizeof(wchar_t));
    else
        std::memset(s, 0, size_t(length) * sizeof(wchar_t));
    s[length] = L'\0';
    return s;
}

BSTR SysAllocString(const wchar_t* text)
{
    if (!text)
        return nullptr;
    const size_t n = std::wcslen(text);
    if (n > std::numeric_limits<uint32_t>::max())
        return nullptr;
    return SysAllocStringLen(text, static_cast<uint32_t>(n));
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(Header(text));
}

uint32_t SysStringByteLen(BSTR text)
{
    return text ? *Header(text) : 0;
}

uint32_t SysStringLen(BSTR text)
{
    return SysStringByteLen(text) / static_cast<uint32_t>(sizeof(wchar_t));
}

void* CoTaskMemAlloc(size_t bytes)
{
    return std::malloc(bytes ? bytes : 1);
}

void* CoTaskMemRealloc(void* block, size_t bytes)
{
    return std::realloc(block, bytes ? bytes : 1);
}

void CoTaskMemFree(void* block)
{
    std::free(block);
}
