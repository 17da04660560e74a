/*
 * Signs board data with a keyed hash and keeps the recent board keys of each customer inside a
 * meeting's JSON. The signature goes out as lower-case hex, while the keys are stored per seat,
 * oldest first and limited in number.
 */
#include "wire/boardsignature.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>

namespace localcloud {

// HMAC-MD5 of the source. An empty result means an empty input or a failed hash, so it must not be
// taken for a signature.
std::string BoardSignature(const std::string& source, const std::string& key)
{
    if (source.empty() || key.empty())
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(source.data()),
              source.size(), digest, &length))
        return {};
    return LowerHex(digest, length);
}

std::string LowerHex(const unsigned char* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

void AddBoardKey(Json::Value& meeting, int64_t customer, const std::string& key)
{
    constexpr Json::ArrayIndex kKept = kSeatKeysKept;
    if (customer <= 0 || key.empty() || !meeting.isObject())
        return;
    if (!meeting["seats"].isObject())
        meeting["seats"] = Json::Value(Json::objectValue);
    Json::Value& seat = meeting["seats"][std::to_string(customer)];
    if (!seat.isObject())
        seat = Json::Value(Json::objectValue);
    const Json::Value before = seat["board"];
    Json::Value kept(Json::arrayValue);
    const Json::ArrayIndex size = before.isArray() ? before.size() : 0;
    // Leaves room for the new key: with a limit of 4 and 6 keys held, copying starts at index 3
    // and three old keys stay.
    for (Json::ArrayIndex i = size >= kKept ? size - kKept + 1 : 0; i < size; ++i)
        if (before[i].isString())
            kept.append(before[i]);
    kept.append(key);
    seat["board"] = kept;
}

} // namespace localcloud
