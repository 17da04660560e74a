#pragma once

// XData trees on the wire: JSON objects (integers as 64-bit, texts as
// UTF-8). The receiver reads numbers with converting reads.

#include <Common/xdata/ixdata.h>
#include <json/json.h>

namespace zed {

// JSON of the tree; null when a member has no JSON form.
Json::Value TreeToJson(IXData* tree);
// A new tree (one reference for the caller) from a JSON object; null for
// anything else.
IXData* JsonToTree(const Json::Value& object);

} // namespace zed
