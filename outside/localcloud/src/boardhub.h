#pragma once
// The board service's websocket ("/v1/ws", "/v2/ws"): logins by board token,
// pings, rooms with their message sequence, notifications relayed within a
// room, pulls of missed messages.

#include "roomservice.h"

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
} // namespace Poco::Net

namespace localcloud {

class CloudServer;
struct BoardConnection;
enum class BoardNeed : int;

class BoardHub final {
public:
    explicit BoardHub(CloudServer& cloud);
    ~BoardHub();

    // Runs one board socket until it closes, on the calling thread.
    void serveSocket(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    // Scripting: closes the sockets of a board user (every socket for an
    // empty id); requested sends a close frame, else the socket is dropped.
    int disconnect(const std::string& userId, bool requested);
    void closeAll();

    // Every command of the socket's table, with the sender it admits (tests
    // walk them all): "before login" rows are answered to any socket, the
    // others to a logged-in one in rooms of its own meeting (or of none),
    // "leads" rows to who leads the room.
    struct Message {
        std::string cmd;
        bool beforeLogin = false;
        bool leads = false;
    };
    static std::vector<Message> Messages();

private:
    using ConnPtr = std::shared_ptr<BoardConnection>;
    struct Row;
    static const Row kTable[];
    static const Row* FindRow(const std::string& cmd);
    // 0 when the row admits the socket for `data` (the room it names
    // becomes the socket's), else the refusal's code.
    int admit(const ConnPtr& conn, const Row& row, const Json::Value& data);
    struct Room {
        int64_t lastSeq = 0;
        std::vector<Json::Value> log; // messages with their "MsgSeq", oldest first
    };

    void handle(const ConnPtr& conn, const std::string& text);
    Json::Value answer(const ConnPtr& conn, const std::string& cmd, const Json::Value& data, bool& closeAfter);
    Json::Value relay(const ConnPtr& conn, const std::string& cmd, Json::Value data);
    bool sendFrame(const ConnPtr& conn, const Json::Value& frame);
    // Whether board user `user`, the attendee `customer` of the login's
    // `meeting`, may send the lead command `cmd` in `room`.
    bool mayLead(const std::string& room, const std::string& cmd, const std::string& user, int64_t customer,
                 const std::string& meeting);
    // Who leads `room` as its live meeting says.
    RoomService::Lead meetingLead(const std::string& room, int64_t customer);
    // The one check of a board socket: a board token of a guest login names
    // its user, who the socket speaks for from then on. Empty when refused.
    std::string authenticate(const ConnPtr& conn, const std::string& token);

    CloudServer& m_cloud;
    std::mutex m_mutex;
    std::vector<ConnPtr> m_connections;
    std::map<std::string, Room> m_rooms;
    RoomService m_roomService; // the room commands and their notifications
};

} // namespace localcloud
