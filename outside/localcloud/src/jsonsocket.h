#pragma once
// Server side of a WebSocket that speaks JSON text frames: the receive loop,
// sends and closes shared by the assistant and media services.

#include <json/json.h>

#include <functional>
#include <mutex>

namespace Poco::Net {
class WebSocket;
}

namespace localcloud {

// Receives until the peer closes or the socket ends; each text frame that is
// a JSON object goes to `onMessage` (a handler that throws drops the frame).
void RunJsonSocket(Poco::Net::WebSocket& ws, std::mutex& sendMutex, const std::function<void(const Json::Value&)>& onMessage);
void SendJson(Poco::Net::WebSocket& ws, std::mutex& sendMutex, const Json::Value& message);
// requested: a close frame; else the socket is dropped without one.
void CloseJsonSocket(Poco::Net::WebSocket& ws, std::mutex& sendMutex, bool requested);

} // namespace localcloud
