#pragma once
// The IM side of the board service: login information for the IM tunnel.

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>

namespace localcloud {

class CloudServer;

namespace im {

// "/v1/conference/tim/logininfo" for the board user of `token`: the IM
// account's type, application id, user id and a signature the IM socket
// accepts for that user. 0, or 40100 for an unknown token.
int LoginInfo(CloudServer& cloud, const std::string& token, Json::Value& reply);
// A fresh signature the IM socket accepts for the user. One handed out for
// a board session of a meeting's board service (its attendee `customer` of
// the meeting numbered `meeting`) lasts as long as that seat.
std::string IssueSignature(CloudServer& cloud, const std::string& userId, int64_t customer = 0,
                           const std::string& meeting = {});

// What a signature the cloud issued opens, while it holds: its user, and
// the attendee and meeting of the board session it was handed out for
// (0 and empty for none).
struct Signed {
    std::string user;
    int64_t customer = 0;
    std::string meeting;
};
std::optional<Signed> SignatureOf(CloudServer& cloud, const std::string& sig);

} // namespace im
} // namespace localcloud
