#include "KoAccount/KoAccount.h"

#include "wire/boardsignature.h"

#include <cstring>

extern "C" char* Algo_md5_Signatue(const char* src, const char* padding, int mode, char buf[2048])
{
    if (!src || !padding || !buf || mode != 1)
        return nullptr;
    const std::string signature = localcloud::BoardSignature(src, padding);
    if (signature.empty() || signature.size() >= 2048)
        return nullptr;
    std::memcpy(buf, signature.c_str(), signature.size() + 1);
    return buf;
}
