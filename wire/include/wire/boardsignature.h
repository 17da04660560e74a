#pragma once
// The board service's guest-login signature, shared by the cloud that checks
// it and the account library that makes it.

#include <json/json.h>

#include <cstdint>
#include <string>

namespace localcloud {

// Lower-case hex of `n` bytes (digests, keys).
std::string LowerHex(const unsigned char* bytes, size_t n);

// Lower-case hex HMAC-MD5 of `source` keyed with the board-service key.
// Empty when either is empty.
std::string BoardSignature(const std::string& source, const std::string& key);

// An attendee keeps the keys of its last lookups of a meeting (a phone and a
// desktop, a client restarted, moves between groups); older ones lapse.
constexpr int kSeatKeysKept = 32;

// Gives the attendee `customer` the board key `key` in a meeting's stored
// document ("seats"/<customer>/"board", its last kSeatKeysKept kept): what
// the cloud does for each lookup, and what a test that seeds a meeting does.
void AddBoardKey(Json::Value& meeting, int64_t customer, const std::string& key);

} // namespace localcloud
