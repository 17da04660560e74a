#pragma once
// The media socket of the local cloud (/media): rooms of RTC users, their
// streams, subscriptions, key-frame requests and custom messages; the media
// themselves go through the SFU, whose seat each entry is given.

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
} // namespace Poco::Net

namespace localcloud {

class CloudServer;
class JanusRooms;
struct Injection;
struct MediaConnection;
enum class MediaNeed : int;

class MediaHub final {
public:
    explicit MediaHub(CloudServer& cloud);
    ~MediaHub();
    void serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    int closeAll(bool requested);
    // Closes the media sockets that entered with the attendee's keys of that
    // meeting (a removal): their rooms hear they left, their SFU seats go.
    int closeSeat(const std::string& meetingNumber, int64_t customer);
    // Ends the SFU before the members' sockets close (the cloud stops):
    // their leaves then wait on no answer from it.
    void endSfu();
    // What the SFU took in from each member of a room ({"<member>":
    // {"audio", "video"}} packets); null without the SFU's room.
    Json::Value sfuStatsOf(const std::string& room);
    // Rooms with a member seated in the SFU, and those seats (the operator's status).
    std::pair<int, int> sfuRoomsAndSeats();
    // Every message type the socket takes (its table's rows).
    static std::vector<std::string> MessageTypes();

private:
    using ConnPtr = std::shared_ptr<MediaConnection>;
    void handle(const ConnPtr& conn, const Json::Value& message);
    struct Row;
    static const Row kTable[];
    // The table's "no right" answer to a message of that type.
    void refuse(const ConnPtr& conn, const std::string& type);
    void onEnter(const ConnPtr& conn, const Json::Value& message, const Injection* scripted);
    void onStream(const ConnPtr& conn, const Json::Value& message, const Injection* scripted);
    void onQuality(const ConnPtr& conn, const Json::Value& message, const Injection* scripted);
    void onMessage(const ConnPtr& conn, const Json::Value& message, const Injection* scripted);
    void onProbe(const ConnPtr& conn, const Json::Value& message, const Injection* scripted);
    void onSubscribe(const ConnPtr& conn, const Json::Value& message, const Injection* scripted);
    void onLoss(const ConnPtr& conn, const Json::Value& message, const Injection* scripted);
    void onExit(const ConnPtr& conn, const Json::Value& message, const Injection* scripted);
    void enter(const ConnPtr& conn, const Json::Value& message);
    // The one check of a media socket: its upgrade's bearer is an
    // attendee's media key of a running meeting, the room entered is that
    // meeting (or one of its group rooms), and the user id is that seat's
    // own (its device's, or a name of that device). Marks the socket
    // authenticated as that seat.
    bool authenticate(const ConnPtr& conn, const std::string& room, const std::string& userId);
    void leave(const ConnPtr& conn);
    void send(const ConnPtr& conn, const Json::Value& message);
    std::vector<ConnPtr> roomMates(const ConnPtr& conn);
    void subscribe(const ConnPtr& conn, const Json::Value& message);
    void askKeyFrame(const ConnPtr& conn, const std::string& sender, const std::string& kind);
    // Tells each publisher of the room that asked for it whether anyone
    // takes its small stream, when that changed.
    void tellWatching(const std::string& room);
    std::string roomOf(const ConnPtr& conn);
    ConnPtr member(const ConnPtr& conn, const std::string& userId);
    // The SFU's side of an entry and a leave (mediahub_janus.cpp): a seat
    // in the room's VideoRoom, named in the entry's answer; false (and the
    // answer's code set) when the SFU cannot take the member.
    bool admitToSfu(const MediaConnection* conn, const std::string& room, const std::string& userId,
                    Json::Value& answer);
    void releaseSfu(const MediaConnection* conn);

    CloudServer& m_cloud;
    std::mutex m_mutex;
    std::vector<ConnPtr> m_connections;
    std::unique_ptr<JanusRooms> m_janus;                   // the SFU's rooms, started when first needed
    struct SfuSeat {
        std::string room, userId, token;
    };
    std::mutex m_seatMutex;
    std::map<const MediaConnection*, SfuSeat> m_seats; // by member socket
};

} // namespace localcloud
