#pragma once
// The one check every received board record passes before it is applied,
// whichever way it came (IM batch, page reply, catch-up vectors, snapshot):
// who sent it, as the channel or the room's store authenticated it, and
// whether that sender may make it by the board's rights table.

#include "wire/boardrights.h"
#include "model/takenaway.h"

#include <Common/xdata/records.h>

#include <cstdint>
#include <functional>

enum class RecordVerdict {
    Accepted,
    ForgedSender, // the record names an operator other than its sender
    NoRight,      // the sender may not make this record
    Unstamped,    // nobody authenticated a sender for it
};

// What a user is on this board (its author bit is set per record).
using RecordRoles = std::function<boardrights::Sender(uint32_t uid)>;

// stamp: the authenticated sender (the tunnel's sender, or the sender the
// room's store names). A record without one is refused: every way a record
// reaches a board names its sender. An accepted record's operator is its
// sender.
RecordVerdict CheckReceivedRecord(uint32_t stamp, IntermediateActionBase& action, const RecordRoles& roles,
                                  const TakenBy& takenBy = {});
// Whether `sender` may make `action` by the rights table, the record's
// operator aside; a record of a kind the table has no row for is refused. A
// recover counts as the sender's own only where `takenBy` names the sender.
bool RecordAllowed(uint32_t sender, const IntermediateActionBase& action, const RecordRoles& roles,
                   const TakenBy& takenBy = {});
// A stored snapshot's object: any object from a sender that may store the
// page's snapshot, else only the sender's own.
RecordVerdict CheckReceivedObject(uint32_t stamp, const IntermediateObjectBase& object, const RecordRoles& roles);
// The table's act for a record (a moved element counts as a move).
std::optional<boardrights::Act> RecordAct(const IntermediateActionBase& action);
// The author of what a record acts on: the element it removes, brings back,
// moves or selects, else the record's own author (for a recover this is not
// who may make it: see TakenBy).
uint32_t RecordTargetAuthor(const IntermediateActionBase& action);
// The sender a refused record is logged under.
uint32_t RecordSender(uint32_t stamp, const IntermediateActionBase& action);
// Kinds an author draws under its own id.
bool IsAuthoredRecordKind(uint32_t kind);
const wchar_t* RecordVerdictName(RecordVerdict verdict);
