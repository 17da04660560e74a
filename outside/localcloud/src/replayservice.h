#pragma once
// Replay paths under "/v1/conference/room/<room>/<version>/": watching
// reports ("replay/audience") and recording uploads ("replay/upload").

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

// A body without "key" asks for upload credentials: a fresh object name
// "rec-<n>.mp4" the storage accepts with the returned token. A body with
// "key" reports that object stored; it must have been handed out for the same
// room, version and user. 0, 40100 for an unknown token, 40000 otherwise.
int Upload(CloudServer& cloud, const std::string& path, const std::string& token, const Json::Value& body,
           Json::Value& reply);

// Either of the two, by the path's last segments.
int Room(CloudServer& cloud, const std::string& path, const std::string& token, const Json::Value& body,
         Json::Value& reply);

} // namespace replay
} // namespace localcloud
