#pragma once
// Signalling of the local cloud: WebSocket connections, meetings of live
// attendees, answers and broadcasts.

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
struct SignalConnection;

class SignalHub final {
public:
    explicit SignalHub(CloudServer& cloud);
    ~SignalHub();

    // Runs one WebSocket connection until it closes, on the calling thread.
    void serveSocket(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                     bool messageChannel);

    // Scripting: send a raw message to the meeting's connections (all
    // connections when the meeting id is empty); returns how many got it.
    int broadcast(const std::string& globalMeetingId, int64_t customerId, const Json::Value& message);
    // Closes matching connections ("signal", "message" or "all"); requested
    // sends a close frame, else the socket is dropped. Returns the count.
    int disconnect(const std::string& globalMeetingId, int64_t customerId, const std::string& channel,
                   bool requested);
    Json::Value members(const std::string& globalMeetingId);
    void closeAll();

private:
    using ConnPtr = std::shared_ptr<SignalConnection>;
    struct Pending {
        std::weak_ptr<SignalConnection> requester;
        std::string kind; // "manage", "apply", "discuss"
        std::string event;
        std::string param;
        std::string reqUuid;
        int64_t applyCustomer = 0;
        std::string applyDevice;
        int applyDeviceType = 0;
    };

    void handle(const ConnPtr& conn, const std::string& text);
    void onJoin(const ConnPtr& conn, const Json::Value& body);
    void onLeave(const ConnPtr& conn, const Json::Value& body);
    void onMeetingEvent(const ConnPtr& conn, const Json::Value& body);
    void onCustomerEvent(const ConnPtr& conn, const Json::Value& body);
    void onInfoUpdate(const ConnPtr& conn, const Json::Value& body);
    void onApply(const ConnPtr& conn, const Json::Value& body);
    void onDiscussApply(const ConnPtr& conn, const Json::Value& body);
    void onReply(const ConnPtr& conn, const Json::Value& body);
    void onMessage(const ConnPtr& conn, const Json::Value& body);
    void onHello(const ConnPtr& conn, const Json::Value& body);
    void removeMember(const ConnPtr& conn, int leaveType, bool announce);
    // Whether the sender's role lets it send this meeting event (01xxxx) or
    // action on a participant (02xxxx): hosts and administrators, with role
    // moves kept to the host (and the creator taking the host role back).
    bool mayManage(const ConnPtr& conn, const std::string& event, bool meetingEvent);
    // Writes what a host command changes into the meeting's document.
    void applyMeetingEvent(const std::string& gid, const std::string& event, const std::string& paramText);
    static std::string roleKey(int64_t customer, const std::string& device)
    {
        return std::to_string(customer) + "/" + device;
    }

    bool send(const ConnPtr& conn, const std::string& type, const Json::Value& body);
    void sendToOthers(const ConnPtr& conn, const std::string& gid, const std::string& type, const Json::Value& body);
    std::vector<ConnPtr> membersOf(const std::string& gid);
    ConnPtr channelOf(const std::string& gid, int64_t customerId, const std::string& deviceId);
    static Json::Value response(const Json::Value& body, const std::string& code);

    CloudServer& m_cloud;
    std::mutex m_mutex;
    std::vector<ConnPtr> m_connections;
    std::map<std::string, std::vector<ConnPtr>> m_meetings; // joined signalling sockets by meeting
    std::map<std::string, Pending> m_pending;               // deferred answers by request id
    // Roles of attendees whose socket was lost, by meeting and attendee,
    // until they re-join or the meeting ends.
    std::map<std::string, std::map<std::string, std::string>> m_lostRoles;
    int m_nextSession = 1;
};

} // namespace localcloud
