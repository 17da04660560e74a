#pragma once
// The board service's guest-login signature, shared by the cloud that checks
// it and the account library that makes it.

#include <string>

namespace localcloud {

// Lower-case hex HMAC-MD5 of `source` keyed with the board-service key.
// Empty when either is empty.
std::string BoardSignature(const std::string& source, const std::string& key);

} // namespace localcloud
