#pragma once
// The JSON form of the whiteboard records, written into the caller's RapidJSON
// writer and read from the caller's RapidJSON values.

#include <Common/xdata/records.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

using IntermediateJsonWriter =
    rapidjson::Writer<rapidjson::GenericStringBuffer<rapidjson::UTF8<>, rapidjson::CrtAllocator>, rapidjson::UTF8<>,
                      rapidjson::UTF8<>, rapidjson::CrtAllocator, rapidjson::kWriteDefaultFlags>;
using IntermediateJsonValue = rapidjson::GenericValue<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>>;

// One JSON array of the records; 1 when all were written. Sets the writer's
// decimal places (4 for actions, 5 for objects), which stays set.
int Action2Json(const IntermediateActionList& actions, IntermediateJsonWriter& writer);
int Object2Json(const IntermediateObjectList& objects, IntermediateJsonWriter& writer);

// Appends the records of a JSON array; 1 when no element failed.
int Json2Action(const IntermediateJsonValue& value, IntermediateActionList& actions);
int Json2Object(const IntermediateJsonValue& value, IntermediateObjectList& objects);
// The "ID" member of a record object; the zero id when it cannot be read.
IntermediateObjectID ParseObjID(const IntermediateJsonValue& value);

// "%u_%llu", or "%s_%llu" with uid_text, cut to 63 characters.
std::string IntermediateIdText(const IntermediateObjectID& id);
// The user number of a user text ("system" → 677).
uint32_t IntermediateUserNumber(const std::string& text);
