/*
 * Decides which participants of a board may perform which action. A record's numeric kind or its
 * type text is first turned into an act, the text by way of the same kind numbers; the act then
 * picks a row of a constant table, whose bit mask is compared with the sender's roles. The table
 * is checked at build time, and nothing here changes after start-up, so calls need no lock.
 */
#include "wire/boardrights.h"

#include <wire/recordtypename.h>

#include <cstring>

namespace boardrights {

namespace {

struct Row {
    Act act;
    const char* name;
    uint8_t who;
};

// Changing what others own is the presenter's and the assistant's; leading
// the board is the hosts' and the sharer's.
constexpr uint8_t kEdit = kAuthor | kPresenter | kAssistant;
// The lookups below use the act's number as the index into this table, so a new act needs its row
// at the matching place.
constexpr Row kTable[] = {
    {Act::Stroke, "stroke", kEdit},
    {Act::Text, "text", kEdit},
    {Act::Shape, "shape", kEdit},
    {Act::Picture, "picture", kEdit},
    {Act::Eraser, "eraser", kEdit},
    // A pointer shows where its own user points, nobody else's.
    {Act::Cursor, "cursor", kAuthor},
    {Act::Media, "media", kEdit},
    {Act::MediaList, "media list", kEdit},
    {Act::Move, "move", kEdit},
    {Act::Select, "select", kEdit},
    {Act::Remove, "remove", kEdit},
    {Act::Recover, "recover", kEdit},
    {Act::ClearOwn, "clear own", kEdit},
    {Act::ClearAll, "clear all", kPresenter | kAssistant},
    {Act::Snapshot, "snapshot", kPresenter | kAssistant},
    {Act::PageSwitch, "page switch", kPresenter | kAssistant},
    {Act::Lead, "lead", kHost | kSharer},
};
static_assert(sizeof kTable / sizeof kTable[0] == static_cast<size_t>(Act::Count), "one row per act");

// Run by the compiler: a row out of place stops the build. Otherwise an act would silently be
// judged by the mask of another.
constexpr bool InOrder()
{
    for (size_t i = 0; i < sizeof kTable / sizeof kTable[0]; ++i)
        if (static_cast<size_t>(kTable[i].act) != i)
            return false;
    return true;
}
static_assert(InOrder(), "rows in the order of the acts");

// Only 1 counts as clearing one's own. Any other value, unknown ones included, is judged as
// clearing everything, which asks for the presenter or the assistant.
Act ClearAct(int clearType)
{
    return clearType == 1 ? Act::ClearOwn : Act::ClearAll;
}

} // namespace

// A number outside the table gives the empty mask, with which May() refuses every sender.
uint8_t WhoMay(Act act)
{
    const size_t i = static_cast<size_t>(act);
    return i < static_cast<size_t>(Act::Count) ? kTable[i].who : 0;
}

// One matching role is enough. A sender who is only the author may draw a stroke, but not clear
// all, because that row lacks the author bit.
bool May(Act act, const Sender& sender)
{
    const uint8_t who = WhoMay(act);
    return ((who & kAuthor) && sender.author) || ((who & kPresenter) && sender.presenter) ||
           ((who & kAssistant) && sender.assistant) || ((who & kHost) && sender.host) ||
           ((who & kSharer) && sender.sharer);
}

const char* ActName(Act act)
{
    const size_t i = static_cast<size_t>(act);
    return i < static_cast<size_t>(Act::Count) ? kTable[i].name : "";
}

// The clear type matters for kind 10 alone. An unlisted kind gives no act, so the caller has to
// handle that case before asking May().
std::optional<Act> ActOfKind(uint32_t kind, int clearType)
{
    switch (kind) {
    case 1: return Act::Cursor;     // cursor
    case 2: return Act::Text;       // text
    case 3: return Act::Stroke;     // line
    case 4: return Act::Eraser;     // eraser
    case 5: return Act::Picture;    // image
    case 8: return Act::Media;      // media
    case 10: return ClearAct(clearType);
    case 11: return Act::Remove;
    case 12: return Act::PageSwitch; // switchPage
    case 13: return Act::Stroke;    // markerPen
    case 14: return Act::Cursor;    // magnifier: its user's own, as the pointer
    case 15: return Act::Shape;     // diagram
    case 16: return Act::MediaList;
    case 17: return Act::Recover;
    case 18: return Act::Move;
    case 19: return Act::Select;
    default: return std::nullopt;
    }
}

bool SameTypeName(const std::string& type, const char* name)
{
    return SameRecordTypeName(type, name);
}

std::optional<Act> ActOfWireType(const std::string& type, int clearType)
{
    // Names lead to kind numbers rather than to acts, so text and numeric records share one set of
    // rules: "CLEAR" with clear type 1 gives kind 10 and then ClearOwn.
    static const struct {
        const char* name;
        uint32_t kind;
    } names[] = {
        {"cursor", 1},     {"text", 2},       {"line", 3},      {"eraser", 4},     {"image", 5},
        {"media", 8},      {"clear", 10},     {"remove", 11},   {"switchPage", 12}, {"markerPen", 13},
        {"magnifier", 14}, {"diagram", 15},   {"mediaList", 16}, {"recover", 17},   {"move", 18},
        {"sel", 19},
    };
    for (const auto& n : names)
        if (SameRecordTypeName(type, n.name))
            return ActOfKind(n.kind, clearType);
    return std::nullopt;
}

} // namespace boardrights
