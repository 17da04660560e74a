#pragma once
// The board service of the local cloud: guest login signed with the
// meeting's board-service key, materials and their conversion, storage
// credentials. Paths under "/v1/".

#include "wire/boardsignature.h"

#include <json/json.h>

#include <map>
#include <string>

namespace localcloud {

class CloudServer;
struct Caller;

namespace board {

// Answers one request of the board service for the caller its route row
// admitted (a board session's user, customer and meeting on the session
// rows). `rawBody` is the body exactly as sent (the guest login's signature
// covers those bytes); `headers` holds "sign" (lower-case name). Returns the
// HTTP status; the outcome is the reply's "code" (0 = success).
int Handle(CloudServer& cloud, const std::string& path, const Caller& caller, const std::string& rawBody,
           const Json::Value& body, const std::map<std::string, std::string>& headers, Json::Value& reply);

// Scripting: {"material_id", "action": "advance" | "fail"} moves a
// material's conversion one step on, or fails it. 0, or 10004 for an
// unknown material.
int ScriptConversion(CloudServer& cloud, const Json::Value& body, Json::Value& reply);

} // namespace board
} // namespace localcloud
