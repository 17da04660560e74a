#pragma once
// The speech recognition service of the local cloud: a WebSocket at
// /speech/recognition that turns a start into recognition events.

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
} // namespace Poco::Net

namespace localcloud {

class CloudServer;

void ServeSpeech(CloudServer& cloud, Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

} // namespace localcloud
