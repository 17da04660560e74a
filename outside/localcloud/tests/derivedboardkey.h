#pragma once
// A board key as it once was derived, before each attendee's was its own:
// hex of the first 16 bytes of HMAC-SHA256 keyed with the meeting's key
// (which every attendee is handed) over "board/<customer>". What an
// attendee could compute for another.

#include "wire/boardsignature.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <string>

inline std::string DerivedBoardKey(const std::string& meetingKey, long long customer)
{
    const std::string source = "board/" + std::to_string(customer);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (meetingKey.empty() ||
        !HMAC(EVP_sha256(), meetingKey.data(), static_cast<int>(meetingKey.size()),
              reinterpret_cast<const unsigned char*>(source.data()), source.size(), digest, &length))
        return {};
    return localcloud::LowerHex(digest, std::min(length, 16u));
}
