/*
 * Packs a chat message into the text that is sent and unpacks it on arrival. Encode wraps
 * BuildJson's output in Base64; Decode undoes both layers, checking each before it uses the next.
 * Its failures come back as ok = false with a reason, and the decoded text stays in the result for
 * logging.
 */
#include "chatrecord.h"

#include "jsontext.h"
#include "qglobalfunc.h"

#include <json/json.h>

#include <cctype>
#include <climits>
#include <memory>
#include <sstream>

namespace chatrecord {

std::string BuildJson(int32_t timestamp, const std::string& from, const std::string& to, const QString& message,
                      int type)
{
    Json::Value record(Json::objectValue);
    record["timestamp"] = Json::Int(timestamp);
    record["from"] = from;
    record["to"] = to;
    record["message"] = message.toStdString();
    record["type"] = type;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, record);
}

std::string Encode(int32_t timestamp, const std::string& from, const std::string& to, const QString& message,
                   int type)
{
    const std::string json = BuildJson(timestamp, from, to, message, type);
    return QGlobalFunc::Base64Encode(reinterpret_cast<const unsigned char*>(json.data()), json.size());
}

int AtoiRule(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping here keeps long digit runs from overflowing, yet lets 2147483648 through so
        // that "-2147483648" reads exactly.
        if (value > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

namespace {

int ReadType(const Json::Value& type)
{
    if (type.isString())
        return AtoiRule(type.asString());
    if (type.isInt())
        return type.asInt();
    // The range test comes before the cast because converting an out-of-range double to int is
    // undefined. 2.9 reads as 2; a number beyond the int range ends as 0, while a text is clamped.
    if (type.isDouble() && type.asDouble() >= INT_MIN && type.asDouble() <= INT_MAX)
        return static_cast<int>(type.asDouble());
    if (type.isBool())
        return type.asBool() ? 1 : 0;
    return 0;
}

} // namespace

Received Decode(const std::string& base64Text)
{
    Received r;
    r.json = QGlobalFunc::Base64Decode(base64Text);
    Json::Value root;
    if (r.json.empty() || !ParseJsonText(r.json, root)) {
        r.error = QStringLiteral("not a JSON text");
        return r;
    }
    if (!root.isObject()) {
        r.error = QStringLiteral("not a JSON object");
        return r;
    }
    const Json::Value& message = localcloud::jsonread::Member(root, "message");
    // A null "message" passes as empty text; a number or an object drops the record.
    if (!message.isNull() && !message.isString()) {
        r.error = QStringLiteral("\"message\" is not a text");
        return r;
    }
    r.message = QString::fromStdString(message.isString() ? message.asString() : std::string());
    r.type = root.isMember("type") ? ReadType(localcloud::jsonread::Member(root, "type")) : 0;
    r.ok = true;
    return r;
}

} // namespace chatrecord
