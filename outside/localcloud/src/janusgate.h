#pragma once
// Members reach the SFU's API through the cloud ("/janus"): the gate opens a
// socket of its own to the SFU on loopback for each member socket, passes
// the frames both ways and holds what the SFU cannot check itself. A
// member names itself by the gate key of its entry; the SFU's token behind
// it stays in the cloud. A publisher joins only the room and feed id the
// cloud assigned that member, requests that only the cloud may make never
// reach the SFU, and a socket acts only on sessions it made.

#include <string>

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
} // namespace Poco::Net

namespace localcloud {

class CloudServer;

// What one gate key stands for.
struct JanusSeat {
    std::string apiUrl;      // the SFU's API on loopback
    std::string janusToken;  // the member's token at the SFU
    std::string room;        // the VideoRoom the member entered
    std::string feedId;      // the only id it may publish as
};

// The gate keys of admitted members (JanusRooms keeps them while the members
// stay). Keys are random; the book is the process's.
void AddJanusSeat(const std::string& key, const JanusSeat& seat);
void RemoveJanusSeat(const std::string& key);
bool FindJanusSeat(const std::string& key, JanusSeat& seat);

// The gate's address members are handed: the cloud's first network
// listener in TLS, else its loopback port.
std::string JanusGateUrl(const CloudServer& cloud);

// Runs one member socket until either side closes.
void ServeJanusGate(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

} // namespace localcloud
