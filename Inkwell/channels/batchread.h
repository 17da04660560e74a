#pragma once
// The board service's action batches as the websocket channel reads them:
// a JSON array of batches, or a downloaded file of one batch a line. Each
// record carries the stamp of its sender; a record that fails ends its
// batch, and a text that is no JSON adds nothing.

#include "channels/channeltext.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace batchread {

// The sender of each record read, by the record's address.
using Stamps = std::unordered_map<const void*, uint32_t>;

// The "sender" the room's store put on a record: a number, or a user id
// text numbered as the login numbers board users; 0 for anything else.
uint32_t StampIn(const IntermediateJsonValue& record);
// Appends the action batches of a JSON array of batches; false when the
// text is no JSON array.
bool AppendBatchArray(const std::string& text, IntermediateActionList& out, Stamps& stamps);
// A downloaded file: one batch per line, blank lines between them.
void AppendFileBatches(const std::wstring& response, IntermediateActionList& out, Stamps& stamps);

} // namespace batchread
