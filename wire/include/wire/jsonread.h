#pragma once

// Values from outside (a peer, the SFU, the cloud, a file) read by type:
// a member of the wrong type, or a container that is not an object or an
// array, gives the caller's default. Nothing here throws, so no message,
// however malformed, can end the process that reads it.

#include <json/json.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace localcloud::jsonread {

// Parsed texts are at most this deep; deeper ones are refused, not parsed.
constexpr int kMaxDepth = 64;
// No element budget: as many values as the text holds.
constexpr size_t kAnyElements = static_cast<size_t>(-1);

// An upper bound on the values a JSON text holds (each one begins the text
// or follows a '[', ',' or ':' outside a string), counted without building
// any; stops counting once past `stopAfter`. Linear, no allocation.
inline size_t CountValues(const char* begin, const char* end, size_t stopAfter = kAnyElements)
{
    size_t count = 1;
    bool inString = false;
    for (const char* p = begin; p < end && count <= stopAfter; ++p) {
        const char c = *p;
        if (inString) {
            if (c == '\\')
                ++p;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == ',' || c == ':') {
            ++count;
        }
    }
    return count;
}

// Parses text into out; false (out left null) for what is not JSON, for a
// text longer than maxBytes, nested deeper than maxDepth or holding more
// than maxElements values (each costs a hundred bytes or so parsed, so the
// budget bounds what a text costs beyond its own size). Never throws.
inline bool Parse(const char* begin, const char* end, Json::Value& out, size_t maxBytes = 64u << 20,
                  int maxDepth = kMaxDepth, size_t maxElements = kAnyElements)
{
    out = Json::Value();
    if (begin == nullptr || end < begin || static_cast<size_t>(end - begin) > maxBytes)
        return false;
    if (maxElements != kAnyElements && CountValues(begin, end, maxElements) > maxElements)
        return false;
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = maxDepth;
    builder["rejectDupKeys"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        if (reader->parse(begin, end, &out, &errors))
            return true;
    } catch (const std::exception&) {
        // jsoncpp reports its depth limit by throwing.
    }
    out = Json::Value();
    return false;
}

inline bool Parse(const std::string& text, Json::Value& out, size_t maxBytes = 64u << 20, int maxDepth = kMaxDepth,
                  size_t maxElements = kAnyElements)
{
    return Parse(text.data(), text.data() + text.size(), out, maxBytes, maxDepth, maxElements);
}

// The member key of v, or null when v is not an object or lacks it.
inline const Json::Value& Member(const Json::Value& v, const char* key)
{
    static const Json::Value none;
    if (!v.isObject())
        return none;
    const Json::Value* found = v.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : none;
}

inline const Json::Value& Member(const Json::Value& v, const std::string& key)
{
    return Member(v, key.c_str());
}

// Element i of an array, or null.
inline const Json::Value& Element(const Json::Value& v, Json::ArrayIndex i)
{
    static const Json::Value none;
    if (!v.isArray() || i >= v.size())
        return none;
    return v[i];
}

inline bool IsObject(const Json::Value& v, const char* key) { return Member(v, key).isObject(); }
inline bool IsArray(const Json::Value& v, const char* key) { return Member(v, key).isArray(); }

// An object member, or a null value (which reads as empty everywhere here).
inline const Json::Value& Object(const Json::Value& v, const char* key)
{
    static const Json::Value none;
    const Json::Value& m = Member(v, key);
    return m.isObject() ? m : none;
}

inline const Json::Value& Array(const Json::Value& v, const char* key)
{
    static const Json::Value none;
    const Json::Value& m = Member(v, key);
    return m.isArray() ? m : none;
}

// A text value; numbers and booleans are not texts.
inline std::string AsText(const Json::Value& v, const std::string& fallback = {})
{
    return v.isString() ? v.asString() : fallback;
}

// A text, or the text jsoncpp writes for a number or a boolean (ids and codes
// travel both ways); objects, arrays and null give the fallback.
inline std::string AsScalarText(const Json::Value& v, const std::string& fallback = {})
{
    if (v.isString())
        return v.asString();
    if (v.isNumeric() || v.isBool())
        return v.asString();
    return fallback;
}

// A whole number that fits in 64 bits; a double counts when it is whole.
inline int64_t AsInt(const Json::Value& v, int64_t fallback = 0)
{
    if (v.isInt64())
        return v.asInt64();
    if (v.isDouble()) {
        const double d = v.asDouble();
        if (std::isfinite(d) && std::floor(d) == d && d >= -9.2e18 && d <= 9.2e18)
            return static_cast<int64_t>(d);
    }
    return fallback;
}

// As AsInt, also from a decimal text (ids travel both ways).
inline int64_t AsId(const Json::Value& v, int64_t fallback = 0)
{
    if (v.isString()) {
        const std::string s = v.asString();
        if (s.empty() || s.size() > 19)
            return fallback;
        char* end = nullptr;
        errno = 0;
        const long long n = std::strtoll(s.c_str(), &end, 10);
        return (errno == 0 && end && *end == '\0') ? static_cast<int64_t>(n) : fallback;
    }
    return AsInt(v, fallback);
}

// An unsigned 64-bit whole number (the SFU's session and handle ids).
inline uint64_t AsUInt64(const Json::Value& v, uint64_t fallback = 0)
{
    return v.isUInt64() ? v.asUInt64() : fallback;
}

inline int AsInt32(const Json::Value& v, int fallback = 0)
{
    const int64_t n = AsInt(v, fallback);
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(n);
}

inline double AsNumber(const Json::Value& v, double fallback = 0)
{
    return v.isNumeric() && !v.isBool() ? v.asDouble() : fallback;
}

// A boolean; 0 and 1 as numbers count too (peers write flags either way).
inline bool AsBool(const Json::Value& v, bool fallback = false)
{
    if (v.isBool())
        return v.asBool();
    if (v.isIntegral() && !v.isBool()) {
        const int64_t n = AsInt(v, -1);
        if (n == 0 || n == 1)
            return n == 1;
    }
    return fallback;
}

inline std::string Text(const Json::Value& v, const char* key, const std::string& fallback = {})
{
    return AsText(Member(v, key), fallback);
}
inline std::string ScalarText(const Json::Value& v, const char* key, const std::string& fallback = {})
{
    return AsScalarText(Member(v, key), fallback);
}
inline int64_t Int(const Json::Value& v, const char* key, int64_t fallback = 0) { return AsInt(Member(v, key), fallback); }
inline int64_t Id(const Json::Value& v, const char* key, int64_t fallback = 0) { return AsId(Member(v, key), fallback); }
inline uint64_t UInt64(const Json::Value& v, const char* key, uint64_t fallback = 0)
{
    return AsUInt64(Member(v, key), fallback);
}
inline int Int32(const Json::Value& v, const char* key, int fallback = 0) { return AsInt32(Member(v, key), fallback); }
inline double Number(const Json::Value& v, const char* key, double fallback = 0)
{
    return AsNumber(Member(v, key), fallback);
}
inline bool Bool(const Json::Value& v, const char* key, bool fallback = false) { return AsBool(Member(v, key), fallback); }

// As Parse, and also false for an object that names a member twice: for
// texts handed on to a reader that mishandles repeated members (Qt 5's
// QJsonDocument leaks the first value). Never throws.
inline bool ParseUnique(const char* begin, const char* end, Json::Value& out, size_t maxBytes = 64u << 20,
                        int maxDepth = kMaxDepth)
{
    out = Json::Value();
    if (begin == nullptr || end < begin || static_cast<size_t>(end - begin) > maxBytes)
        return false;
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = maxDepth;
    builder["rejectDupKeys"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        if (reader->parse(begin, end, &out, &errors))
            return true;
    } catch (const std::exception&) {
        // the depth limit
    }
    out = Json::Value();
    return false;
}

} // namespace localcloud::jsonread
