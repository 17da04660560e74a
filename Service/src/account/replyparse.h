#pragma once

// Turning a board-service reply into a record.

#include <Common/xdata/xdatavalue.h>
#include <json/json.h>

#include <string>
#include <vector>

namespace AccountApi {

// Trims the UTF-8 text and parses it: at least 2 bytes, beginning with '{'
// or '[' or ending with '}'.
bool ParseReplyText(const wchar_t* text, Json::Value& root);
// An object sets one member per key, an array appends per entry; false for a
// top level that is neither (members converted before a failure stay).
bool JsonToRecord(const Json::Value& json, Util::XData::Value& record);
// The reply text with the values of `names` (at any depth) masked, for logs.
std::wstring MaskedReply(const wchar_t* text, const std::vector<const char*>& names);
// Base URL and path with exactly one slash between them.
std::wstring JoinUrl(const std::wstring& base, const std::wstring& path);

} // namespace AccountApi
