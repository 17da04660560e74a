#pragma once
// The speech recognition service of the local cloud: a WebSocket at
// /speech/recognition that turns a start into recognition events.

#include <string>
#include <vector>

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
} // namespace Poco::Net

namespace localcloud {

class CloudServer;

void ServeSpeech(CloudServer& cloud, Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
// Every message type the socket takes (its table's rows).
std::vector<std::string> SpeechMessageTypes();

} // namespace localcloud
