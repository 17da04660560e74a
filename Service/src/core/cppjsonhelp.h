#pragma once

// Front end of the JSON reader for HTTPS replies: trims, insists on an
// object, logs failures under "CppJsonHelp::JsonParse".

#include <json/json.h>

#include <string>

namespace CppJsonHelp {

int JsonParse(std::wstring text, Json::Value& root);
// One reply member as text; 64-bit integers keep their full value and
// nothing here throws.
std::wstring ValueToString(Json::Value value);

} // namespace CppJsonHelp
