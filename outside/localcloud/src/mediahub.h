#pragma once
// The media socket of the local cloud (/media): rooms of RTC users, their
// streams and custom messages. No picture or sound bytes cross it: a
// receiver draws a remote stream itself once the cloud reports it.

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
struct MediaConnection;

class MediaHub final {
public:
    explicit MediaHub(CloudServer& cloud);
    ~MediaHub();
    void serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    int closeAll(bool requested);

private:
    using ConnPtr = std::shared_ptr<MediaConnection>;
    void handle(const ConnPtr& conn, const Json::Value& message);
    void leave(const ConnPtr& conn);
    void send(const ConnPtr& conn, const Json::Value& message);
    std::vector<ConnPtr> roomMates(const ConnPtr& conn);

    CloudServer& m_cloud;
    std::mutex m_mutex;
    std::vector<ConnPtr> m_connections;
};

} // namespace localcloud
