#pragma once

#include <string>

namespace Poco::Net {
class HTTPServerResponse;
}

namespace localcloud {

class CloudServer;

// A short link's page (/s/<code>, /a/<code>): the meeting it names and the
// client's start link; 404 for a code nobody issued.
void ServeShortLink(CloudServer& cloud, const std::string& path, Poco::Net::HTTPServerResponse& response);

} // namespace localcloud
