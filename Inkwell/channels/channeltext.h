#pragma once
// Small text helpers shared by the board channels.

#include <Common/xdata/recordjson.h>
#include <Inkwell/meetinghub.h>

#include <platform/boundedjson.h>
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace channeltext {

using JsonDocument = rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>>;
using JsonWriterBuffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, rapidjson::CrtAllocator>;

// The largest texts the sockets bring: an IM text, a board service frame.
constexpr size_t kImTextMaxBytes = 4u << 20;
constexpr size_t kBoardTextMaxBytes = 16u << 20;

// Outside text into doc, refused (false, doc null) when longer than maxBytes,
// nested deeper than the bounded reader reads, or not one JSON value.
inline bool ParseText(JsonDocument& doc, const std::string& text, size_t maxBytes)
{
    return platform::boundedjson::Parse(doc, text, maxBytes) == platform::boundedjson::Result::Parsed;
}

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);
// Cuts spaces, tabs, carriage returns and line feeds from both ends.
std::string Trim(const std::string& text);
// "%llu_%lu" of a page.
std::wstring SidText(const wid_t& sid);
// A JSON text or unsigned 64-bit integer read as an unsigned number; false
// for any other kind (value left alone).
bool ReadU64(const IntermediateJsonValue& v, uint64_t& out);
// Any JSON number as float; false for other kinds.
bool ReadFloat(const IntermediateJsonValue& v, float& out);
// true/false, or any number (non-zero: 1); false for other kinds.
bool ReadFlag(const IntermediateJsonValue& v, int32_t& out);
// The look of a described page, each member taken only when present and of
// its kind: "w" and "h" (numbers), "imageMode" (flag), "url" (text).
void ReadPageLook(const IntermediateJsonValue& obj, float& w, float& h, int32_t& image_mode, std::wstring& url);
// The member of an object, or null when absent (or when obj is no object).
const IntermediateJsonValue* Member(const IntermediateJsonValue& obj, const char* name);

} // namespace channeltext
