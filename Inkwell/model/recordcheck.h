#pragma once
// The one check every received board record passes before it is applied,
// whichever way it came (IM batch, page reply, catch-up vectors, snapshot):
// who sent it, as the channel or the room's store authenticated it, and
// whether that sender may make it.

#include <Common/xdata/records.h>

#include <cstdint>
#include <functional>

enum class RecordVerdict {
    Accepted,
    ForgedSender, // the record names an operator other than its sender
    NoRight,      // the sender may not make this record
};

// Whether a user may act on what others own (the presenter, the presenter
// or assistant role).
using RecordPrivilege = std::function<bool(uint32_t uid)>;

// stamp: the authenticated sender; 0 where the channel gives none, and then
// the record's own operator stands for it (still checked for its rights).
// An accepted record's operator is its sender.
RecordVerdict CheckReceivedRecord(uint32_t stamp, IntermediateActionBase& action, const RecordPrivilege& privileged);
// A stored snapshot's object: the sender's own, or any when the sender may
// act on what others own.
RecordVerdict CheckReceivedObject(uint32_t stamp, const IntermediateObjectBase& object,
                                  const RecordPrivilege& privileged);
// The sender a record is checked against.
uint32_t RecordSender(uint32_t stamp, const IntermediateActionBase& action);
// Kinds an author draws under its own id.
bool IsAuthoredRecordKind(uint32_t kind);
const wchar_t* RecordVerdictName(RecordVerdict verdict);
