/*
 * Computes the HMAC-MD5 of a text under a key, written as 32 lower-case hex digits. An empty text,
 * an empty key or a failed HMAC gives an empty string, which a caller must treat as no signature.
 */
#include "localcloud/boardsignature.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>

namespace localcloud {

std::string BoardSignature(const std::string& source, const std::string& key)
{
    if (source.empty() || key.empty())
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(source.data()),
              source.size(), digest, &length))
        return {};
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

} // namespace localcloud
