#pragma once
// The caption translation service of the local cloud: POST
// /translate?api-version=3.0&to=en|zh-Hans with a JSON array of {"Text"}.

#include <json/json.h>

#include <optional>

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
} // namespace Poco::Net

namespace localcloud {

class CloudServer;
struct Injection;

void ServeTranslate(CloudServer& cloud, Poco::Net::HTTPServerRequest& request, const Json::Value& body,
                    const std::optional<Injection>& injection, Poco::Net::HTTPServerResponse& response);

} // namespace localcloud
