#pragma once
// The IM tunnel's socket ("/im/ws"): logins checked against the signatures
// the board service hands out, groups, and group messages relayed to the
// other members, each stamped with the sender's authenticated id.

#include <json/json.h>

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
struct ImConnection;
enum class ImNeed : int;

class ImHub final {
public:
    explicit ImHub(CloudServer& cloud);
    ~ImHub();

    // Runs one socket until it closes, on the calling thread.
    void serveSocket(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    // Scripting: closes the sockets of an IM user (every socket for an empty
    // id); requested sends a close frame, else the socket is dropped.
    int disconnect(const std::string& userId, bool requested);
    // Whether the IM user is logged in and in that group now.
    bool isMember(const std::string& groupId, const std::string& userId);
    // Every message type the socket takes (its table's rows).
    static std::vector<std::string> MessageTypes();

private:
    using ConnPtr = std::shared_ptr<ImConnection>;
    void handle(const ConnPtr& conn, const Json::Value& message);
    // The one check of an IM socket: the login's signature was handed to
    // that very user; the socket speaks for it from then on.
    bool authenticate(const ConnPtr& conn, const std::string& user, const std::string& sig);
    Json::Value answer(const ConnPtr& conn, const std::string& type, const Json::Value& message, int scripted);
    struct Row;
    static const Row kTable[];
    // The code the row's need gives the sender: 0 when it may act.
    int admit(const ConnPtr& conn, ImNeed need, const std::string& group);
    void onLogin(const ConnPtr& conn, const Json::Value& message, Json::Value& reply, int& code);
    void onLogout(const ConnPtr& conn, const Json::Value& message, Json::Value& reply, int& code);
    void onJoin(const ConnPtr& conn, const Json::Value& message, Json::Value& reply, int& code);
    void onQuit(const ConnPtr& conn, const Json::Value& message, Json::Value& reply, int& code);
    void onSend(const ConnPtr& conn, const Json::Value& message, Json::Value& reply, int& code);

    CloudServer& m_cloud;
    std::mutex m_mutex;
    std::vector<ConnPtr> m_connections;
};

} // namespace localcloud
