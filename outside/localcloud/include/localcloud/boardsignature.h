#pragma once
// The board service's guest-login signature, shared by the cloud that checks
// it and the account library that makes it.

#include <cstdint>
#include <string>

namespace localcloud {

// Lower-case hex HMAC-MD5 of `source` keyed with the board-service key.
// Empty when either is empty.
std::string BoardSignature(const std::string& source, const std::string& key);

// The board-service key one customer gets for a meeting: lower-case hex of
// the first 16 bytes of HMAC-SHA256 keyed with the meeting's key over
// "board/<customer>". A guest login signed with it names that customer, so
// the board service knows whose meeting roles its user has.
std::string BoardUserKey(const std::string& meetingKey, int64_t customerId);

} // namespace localcloud
