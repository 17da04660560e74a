#include <platform/com_types.h>

#include <cwchar>
#include <cwctype>

namespace platform::com {

std::wstring GuidToString(REFGUID g)
{
    wchar_t buf[40];
    std::swprintf(buf, 40, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

namespace {
int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

bool ReadHex(const std::wstring& t, size_t pos, size_t digits, uint64_t* out)
{
    uint64_t v = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int h = HexValue(t[pos + i]);
        if (h < 0)
            return false;
        v = (v << 4) | static_cast<uint64_t>(h);
    }
    *out = v;
    return true;
}
} // namespace

bool GuidFromString(const std::wstring& t, GUID* out)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (t.size() != 38 || t[0] != L'{' || t[37] != L'}' || t[9] != L'-' || t[14] != L'-' || t[19] != L'-' ||
        t[24] != L'-')
        return false;
    GUID g{};
    uint64_t v = 0;
    if (!ReadHex(t, 1, 8, &v))
        return false;
    g.Data1 = static_cast<uint32_t>(v);
    if (!ReadHex(t, 10, 4, &v))
        return false;
    g.Data2 = static_cast<uint16_t>(v);
    if (!ReadHex(t, 15, 4, &v))
        return false;
    g.Data3 = static_cast<uint16_t>(v);
    static const size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(t, bytePos[i], 2, &v))
            return false;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    if (out)
        *out = g;
    return true;
}

} // namespace platform::com

int StringFromGUID2(REFGUID guid, wchar_t* buffer, int capacity)
{
    const std::wstring text = platform::com::GuidToString(guid);
    if (!buffer || capacity < static_cast<int>(text.size()) + 1)
        return 0;
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size()) + 1;
}

HRESULT CLSIDFromString(const wchar_t* text, CLSID* out)
{
    if (!text || !out)
        return E_INVALIDARG;
    return platform::com::GuidFromString(text, out) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(const wchar_t* text, IID* out)
{
    if (!text || !out)
        return E_INVALIDARG;
    return platform::com::GuidFromString(text, out) ? S_OK : E_INVALIDARG;
}
