#pragma once
// The IM side of the board service: login information for the IM tunnel.

#include <json/json.h>

#include <string>

namespace localcloud {

class CloudServer;

namespace im {

// "/v1/conference/tim/logininfo" for the board user of `token`: the IM
// account's type, application id, user id and a signature the IM socket
// accepts for that user. 0, or 40100 for an unknown token.
int LoginInfo(CloudServer& cloud, const std::string& token, Json::Value& reply);
// A fresh signature the IM socket accepts for the user.
std::string IssueSignature(CloudServer& cloud, const std::string& userId);
// The board user a signature was handed to; empty when unknown.
std::string UserOfSignature(CloudServer& cloud, const std::string& userId, const std::string& sig);
// The user a signature was handed to (empty when the cloud never issued it).
std::string SignatureOwner(CloudServer& cloud, const std::string& sig);

} // namespace im
} // namespace localcloud
