// libFuzzer entry: any bytes as an INI file; every read must stay inside its
// buffer, and a write followed by a read must give the written value back.

#include "platform/ini.h"
#include "platform/text.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/km-ini-fuzz-" + std::to_string(getpid()) + ".ini";
    const std::wstring file = platform::Utf8ToWide(path);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    wchar_t small[8];
    wchar_t big[4096];
    GetPrivateProfileSectionNamesW(small, 8, file.c_str());
    GetPrivateProfileSectionNamesW(big, 4096, file.c_str());
    GetPrivateProfileStringW(L"a", nullptr, L"", big, 4096, file.c_str());
    GetPrivateProfileStringW(L"a", L"b", L"d", small, 8, file.c_str());
    GetPrivateProfileIntW(L"a", L"b", 0, file.c_str());
    if (WritePrivateProfileStringW(L"fuzz", L"key", L"value", file.c_str())) {
        GetPrivateProfileStringW(L"fuzz", L"key", L"", big, 4096, file.c_str());
        if (std::wstring(big) != L"value")
            std::abort();
    }
    return 0;
}
