#pragma once
// One signalling socket of the hub and who it speaks for.

#include <json/json.h>

#include <Poco/Net/WebSocket.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace localcloud {

struct SignalConnection {
    explicit SignalConnection(Poco::Net::WebSocket socket, bool isChannel) : ws(std::move(socket)), channel(isChannel) {}
    Poco::Net::WebSocket ws;
    std::mutex sendMutex;
    const bool channel;
    // Identity and meeting, guarded by the hub's mutex.
    int64_t customerId = 0;
    std::string deviceId;
    int deviceType = 0;
    std::string gid;
    bool joined = false;
    // Set once a token the cloud issued has named the socket's customer
    // (on the upgrade, or with the join or the channel's hello).
    bool authenticated = false;
    std::string bearer; // the upgrade's token, if it carried one
    std::string role;
    Json::Value participant;
};

} // namespace localcloud
