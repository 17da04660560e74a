#pragma once
// The speech recognition service of the local cloud: a WebSocket at
// /speech/recognition that turns a start into recognition events.

#include <cstdint>
#include <string>
#include <vector>

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
} // namespace Poco::Net

namespace localcloud {

class CloudServer;

// A speech pass: what the system configuration hands a signed-in caller as
// its speech key. It names the caller's account and when it ends, signed by
// the cloud; the socket admits it only while that account attends a meeting
// held here.
constexpr long long kSpeechPassLifeS = 8LL * 3600;
// Empty when the cloud has no secret to sign with.
std::string IssueSpeechPass(CloudServer& cloud, int64_t customer);
// The account a pass was issued to while it is good; 0 for anything else.
int64_t SpeechPassHolder(CloudServer& cloud, const std::string& pass);

void ServeSpeech(CloudServer& cloud, Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
// Every message type the socket takes (its table's rows).
std::vector<std::string> SpeechMessageTypes();

} // namespace localcloud
