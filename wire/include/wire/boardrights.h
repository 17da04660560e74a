#pragma once
// Who may make what on a board: one table that the cloud's relay and every
// board's record check decide from, so the two never disagree. Plain C++
// without the board's record classes, so that the cloud links it alone.

#include <cstdint>
#include <optional>
#include <string>

namespace boardrights {

// What a sender does. An element record that changes or moves an element
// under its id is the element's kind; "author" below is, for each act:
//  - Stroke, Text, Shape, Picture, Eraser, Cursor: the element's author
//    (the author part of the record's id);
//  - Media, MediaList: the record's author, and its owner where it names one;
//  - Move, Select: the author of the element moved or selected;
//  - Remove: the author of the element removed;
//  - Recover: who made the removal or clear it undoes (not the author of
//    what it brings back), so that an undo needs the right of the act it
//    reverts;
//  - ClearOwn: always the sender (it clears only the sender's elements);
//  - ClearAll, Snapshot, PageSwitch, Lead: nobody (no author may).
enum class Act : uint8_t {
    Stroke,
    Text,
    Shape,
    Picture,
    Eraser,
    Cursor,
    Media,
    MediaList,
    Move,
    Select,
    Remove,
    Recover,
    ClearOwn,
    ClearAll,
    Snapshot,
    PageSwitch,
    Lead, // board start, stop, lock, unlock, preview and edit changes, share end
    Count,
};

// What the sender is, as the side deciding knows it.
enum Who : uint8_t {
    kAuthor = 1,
    kPresenter = 2, // who holds the board
    kAssistant = 4,
    kHost = 8,      // host or co-host; the room's owner where no meeting runs
    kSharer = 16,   // who shares what the board belongs to
};

struct Sender {
    bool author = false;
    bool presenter = false;
    bool assistant = false;
    bool host = false;
    bool sharer = false;
};

// The senders that may make `act`, as Who bits.
uint8_t WhoMay(Act act);
bool May(Act act, const Sender& sender);
const char* ActName(Act act);

// The act of a record as the wire names its type ("line", "clear", …, in
// any case of its letters, as the boards' reader takes it);
// `clearType` counts only for a clear (1 clears the sender's own, any other
// value everyone's). Empty for a type no board reads.
std::optional<Act> ActOfWireType(const std::string& type, int clearType);
// Whether a record's "type" text names the type `name`, matched as the
// boards' reader matches it (ASCII letters in any case).
bool SameTypeName(const std::string& type, const char* name);
// The act of a record kind number (the board's record type numbers).
std::optional<Act> ActOfKind(uint32_t kind, int clearType);

} // namespace boardrights
