/*
 * Answers a translation request with canned JSON. The request is logged first, then tested in a
 * fixed order: scripted refusal, key, target language, body shape. The first test that fails
 * writes its error and returns, so each path sends one reply through the same writer.
 */
#include "translateservice.h"

#include "cloudserver.h"
#include "wire/cloudhttp.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/URI.h>
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

namespace localcloud {

namespace {

void Write(Poco::Net::HTTPServerResponse& response, int status, const Json::Value& reply)
{
    const std::string text = ToJsonText(reply);
    response.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    response.setContentType("application/json; charset=utf-8");
    // Counted in bytes of the serialized text, and set before send(), which puts the headers on
    // the wire.
    response.setContentLength(static_cast<std::streamsize>(text.size()));
    response.send() << text;
}

Json::Value Error(int code, const char* message)
{
    Json::Value e;
    e["error"]["code"] = code;
    e["error"]["message"] = message;
    return e;
}

} // namespace

void ServeTranslate(CloudServer& cloud, Poco::Net::HTTPServerRequest& request, const Json::Value& body,
                    const std::optional<Injection>& injection, Poco::Net::HTTPServerResponse& response)
{
    std::string to;
    for (const auto& [k, v] : Poco::URI(request.getURI()).getQueryParameters()) {
        // A repeated parameter overwrites the earlier one; without any, the target stays empty and
        // is refused below.
        if (k == "to")
            to = v;
    }
    const std::string key = request.get("Ocp-Apim-Subscription-Key", "");
    Json::Value logged;
    logged["to"] = to;
    logged["region"] = request.get("Ocp-Apim-Subscription-Region", "");
    logged["keyPresent"] = !key.empty(); // the key itself is never logged
    logged["contentType"] = request.getContentType();
    cloud.logRequest("translate:request", logged);
    // A script without a code falls through to the ordinary checks.
    if (injection && injection->hasCode) {
        Write(response, 400, Error(injection->code, "scripted refusal"));
        return;
    }
    if (key.empty()) {
        Write(response, 401, Error(401000, "missing subscription key"));
        return;
    }
    if (to != "en" && to != "zh-Hans") {
        Write(response, 400, Error(400036, "unknown target language"));
        return;
    }
    if (!body.isArray()) {
        Write(response, 400, Error(400074, "the body is not an array"));
        return;
    }
    // No real translation here: the text comes back marked with its target.
    Json::Value reply(Json::arrayValue);
    // One element per item, in order, so callers can match by index; an empty array gives an empty
    // array.
    for (const Json::Value& item : body) {
        Json::Value t;
        t["to"] = to;
        // "Hello" for en becomes "[en] Hello"; an item without a string Text yields just "[en] ".
        // isObject() goes first because indexing a string or number by key is an error in JsonCpp.
        t["text"] = "[" + to + "] " + (item.isObject() && item["Text"].isString() ? jr::Text(item, "Text") : std::string());
        Json::Value element;
        element["translations"].append(t);
        reply.append(element);
    }
    Write(response, 200, reply);
}

} // namespace localcloud
