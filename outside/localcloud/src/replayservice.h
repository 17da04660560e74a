#pragma once
// Replay watching reports: "/v1/conference/room/<room>/<version>/replay/audience".

#include <json/json.h>

#include <string>

namespace localcloud {

class CloudServer;

namespace replay {

// A report with "billing_id" 0 opens a billing (ids above 32 bits), any other
// continues it. The room is the whole text between ".../room/" and the
// version, so a room code holding "/" still names one room. 0, 40100 for an
// unknown token, 40000 for a malformed path or an unknown billing id.
int Audience(CloudServer& cloud, const std::string& path, const std::string& token, const Json::Value& body,
             Json::Value& reply);

} // namespace replay
} // namespace localcloud
