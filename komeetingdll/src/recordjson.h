#pragma once
// Field readers of the appointment and contact records' JSON form. None of
// them throws: a value of a kind that does not convert leaves `out` unchanged.
#include <json/json.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace recordjson {

// Integers as the JSON value's integer conversion; a fractional number is
// truncated, one outside the 32-bit range is not taken.
inline bool ReadInt(const Json::Value& v, int& out)
{
    if (v.isBool() || v.isInt()) {
        out = v.asInt();
        return true;
    }
    if (!v.isNumeric())
        return false;
    const double d = std::trunc(v.asDouble());
    if (!(d >= double(std::numeric_limits<int>::min()) && d <= double(std::numeric_limits<int>::max())))
        return false;
    out = int(d);
    return true;
}

// Times: numbers truncated to 64 bits (1.5e12 gives 1500000000000).
inline bool ReadInt64(const Json::Value& v, int64_t& out)
{
    if (v.isInt64()) {
        out = v.asInt64();
        return true;
    }
    if (!v.isNumeric())
        return false;
    const double d = std::trunc(v.asDouble());
    // 2^63 itself is not representable as int64.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return false;
    out = int64_t(d);
    return true;
}

// Texts as the JSON value's string conversion (numbers and booleans give
// their text, null the empty text); objects and arrays are not taken.
inline bool ReadText(const Json::Value& v, std::string& out)
{
    if (v.isString()) {
        out = v.asString();
        return true;
    }
    if (!v.isNumeric() && !v.isBool() && !v.isNull())
        return false;
    out = v.isNull() ? std::string() : v.asString();
    return true;
}

} // namespace recordjson
