#include <platform/com_types.h>

#include <sys/random.h>

#include <cerrno>
#include <cstring>

HRESULT CoCreateGuid(GUID* out)
{
    if (!out)
        return E_POINTER;
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return E_FAIL;
        }
        got += static_cast<size_t>(n);
    }
    GUID g;
    std::memcpy(&g.Data1, bytes, 4);
    std::memcpy(&g.Data2, bytes + 4, 2);
    std::memcpy(&g.Data3, bytes + 6, 2);
    std::memcpy(g.Data4, bytes + 8, 8);
    g.Data3 = static_cast<decltype(g.Data3)>((g.Data3 & 0x0FFF) | 0x4000); // version 4
    g.Data4[0] = static_cast<unsigned char>((g.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
    *out = g;
    return S_OK;
}
