#pragma once

// The jsoncpp form of the outside-JSON reader, for the middle layer's own
// parsers (see komeetingdll/outsidejson.h).
#include <json/json.h>

#include <string>

namespace OutsideJson {

// Parses `text` into `out`; false (and `out` null) for a text that is not
// JSON or is nested too deeply. Never throws.
bool Parse(const std::string& text, Json::Value& out, std::string* error = nullptr);
bool Parse(const char* begin, const char* end, Json::Value& out, std::string* error = nullptr);

} // namespace OutsideJson
