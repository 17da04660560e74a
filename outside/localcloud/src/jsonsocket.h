#pragma once
// Server side of a WebSocket that speaks JSON text frames: the upgrade, the
// receive loop, sends and closes shared by the hubs of the local cloud.

#include <json/json.h>

#include <functional>
#include <mutex>
#include <optional>

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
class WebSocket;
}

namespace localcloud {

// Upgrades the request to a WebSocket; a request that is no upgrade is
// answered 400 (unless a response already went out) and gives nothing.
std::optional<Poco::Net::WebSocket> AcceptWebSocket(Poco::Net::HTTPServerRequest& request,
                                                    Poco::Net::HTTPServerResponse& response);
// Receives until the peer closes or the socket ends; each text frame that is
// a JSON object goes to `onMessage` (a handler that throws drops the frame).
void RunJsonSocket(Poco::Net::WebSocket& ws, std::mutex& sendMutex, const std::function<void(const Json::Value&)>& onMessage);
// The same, with binary frames going to `onBinary` (data, size).
void RunJsonSocket(Poco::Net::WebSocket& ws, std::mutex& sendMutex, const std::function<void(const Json::Value&)>& onMessage,
                   const std::function<void(const char*, size_t)>& onBinary);
void SendJson(Poco::Net::WebSocket& ws, std::mutex& sendMutex, const Json::Value& message);
// Ends the connection without a close frame: the peer just sees the socket end.
void DropWebSocket(Poco::Net::WebSocket& ws);
// Sends a close frame; a socket that cannot take one is dropped.
void CloseWebSocket(Poco::Net::WebSocket& ws, std::mutex& sendMutex);
// requested: a close frame; else the socket is dropped without one.
void CloseJsonSocket(Poco::Net::WebSocket& ws, std::mutex& sendMutex, bool requested);

} // namespace localcloud
