// The one check of received records: the authenticated sender against the
// operator a record names, and what that sender may make by the board's
// rights table.
#include "model/recordcheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// The ids differ so that RolesOf gives each at most one role. Three of them, kMember, kOther and
// kStranger, get none, so a different verdict between those three can only come from whose element
// the record touches, not from a role.
constexpr uint32_t kPresenter = 500;
constexpr uint32_t kMember = 600;    // the author of the element acted on
constexpr uint32_t kOther = 700;     // another plain member
constexpr uint32_t kAssistant = 800;
constexpr uint32_t kHost = 900;      // a host that does not hold the board
constexpr uint32_t kStranger = 1000; // in no role table at all

// Stands in for the board's role table. It compares the id with one constant per role and leaves
// the other flags at their defaults; 600, 700 and 1000 therefore yield the same roleless Sender.
// The author flag is not set here, because authorship depends on the record and not on the id
// alone.
boardrights::Sender RolesOf(uint32_t uid)
{
    boardrights::Sender s;
    s.presenter = uid == kPresenter;
    s.assistant = uid == kAssistant;
    s.host = uid == kHost;
    return s;
}

using Make = std::function<std::shared_ptr<IntermediateActionBase>(uint32_t sender)>;

// Carries the author in its id only and leaves op_uid unset, so the accepted rows can show that
// the check itself fills in the operator.
std::shared_ptr<IntermediateActionBase> StrokeOf(uint32_t author)
{
    auto s = std::make_shared<IntermediateActionStroke>(IntermediateObjectID(author, 1));
    s->path[10] = PointOpt(1.0f, 1.0f);
    return s;
}

// The id and op_uid are separate arguments because a clear names its operator apart from its id.
// In the rows, type 1 clears the sender's own elements and -1 clears everybody's.
std::shared_ptr<IntermediateActionBase> ClearBy(uint32_t by, uint32_t op, int32_t type)
{
    auto c = std::make_shared<IntermediateActionClear>(IntermediateObjectID(by, 2));
    c->clearType = type;
    c->op_uid = op;
    return c;
}

// Two ids with different roles: (by, 3) is the removal itself, (owner, 1) the element it takes
// away. The operator follows the remover, so passing the presenter as remover under a member's
// stamp gives a record that claims someone else.
std::shared_ptr<IntermediateActionBase> RemoveBy(uint32_t by, uint32_t owner)
{
    auto r = std::make_shared<IntermediateActionRemove>(IntermediateObjectID(by, 3), IntermediateObjectID(owner, 1));
    r->op_uid = by;
    return r;
}

// Unlike RemoveBy and ClearBy, this sets no op_uid, so a recover's verdict rests on the sender and
// on who took the target away. The target is (owner, 1), the id the takenBy lookup below knows for
// kMember. A forType of IT_CLEAR says that a clear is undone instead of a single removal.
std::shared_ptr<IntermediateActionBase> RecoverBy(uint32_t by, uint32_t owner, uint32_t forType)
{
    return std::make_shared<IntermediateActionRecover>(IntermediateObjectID(by, 4), IntermediateObjectID(owner, 1),
                                                       forType);
}

// A movie names its owner in a field besides its id, and both are set to the same member in the
// table so that the two cannot disagree about whose it is.
std::shared_ptr<IntermediateActionBase> MovieOf(uint32_t author, uint32_t owner)
{
    auto m = std::make_shared<IntermediateActionMoive>(IntermediateObjectID(author, 5));
    m->owner = owner;
    return m;
}

// Every kind a board receives, by each sender: the element acted on is the
// plain member kMember's. Expected verdicts in the order author, another
// member, presenter, assistant, host, stranger ('y' accepted, 'n' no right).
TEST(RecordCheck, EveryKindByEverySender)
{
    // Ignores the sender: the stroke stays kMember's whoever sends it, so the row asks who may
    // touch another's element. Factories that do use their argument build acts whose own id
    // belongs to the sender and which only point at kMember's element.
    const Make stroke = [](uint32_t) { return StrokeOf(kMember); };
    const struct {
        const char* what;
        Make make;
        const char* expected;
    } rows[] = {
        {"stroke", stroke, "ynyynn"},
        {"marker",
         [](uint32_t) { return std::make_shared<IntermediateActionMarker>(IntermediateObjectID(kMember, 1)); },
         "ynyynn"},
        {"text", [](uint32_t) { return std::make_shared<IntermediateActionText>(IntermediateObjectID(kMember, 1)); },
         "ynyynn"},
        {"shape",
         [](uint32_t) { return std::make_shared<IntermediateActionDiagram>(IntermediateObjectID(kMember, 1)); },
         "ynyynn"},
        {"picture",
         [](uint32_t) { return std::make_shared<IntermediateActionImage>(IntermediateObjectID(kMember, 1)); },
         "ynyynn"},
        {"eraser",
         [](uint32_t) { return std::make_shared<IntermediateActionEraser>(IntermediateObjectID(kMember, 1)); },
         "ynyynn"},
        {"cursor",
         [](uint32_t) { return std::make_shared<IntermediateActionCursor>(IntermediateObjectID(kMember, 1)); },
         "ynnnnn"},
        {"magnifier",
         [](uint32_t) { return std::make_shared<IntermediateActionMagnifier>(IntermediateObjectID(kMember, 1)); },
         "ynnnnn"},
        {"movie", [](uint32_t) { return MovieOf(kMember, kMember); }, "ynyynn"},
        {"media list",
         [](uint32_t) {
             auto l = std::make_shared<IntermediateActionMediaList>(IntermediateObjectID(kMember, 1));
             // The list also names an owner, set to the same member as its id, as MovieOf does.
             l->owner = kMember;
             return std::static_pointer_cast<IntermediateActionBase>(l);
         },
         "ynyynn"},
        {"move record",
         [](uint32_t) { return std::make_shared<IntermediateActionMove>(IntermediateObjectID(kMember, 1), IT_LINE); },
         "ynyynn"},
        {"moved stroke",
         [](uint32_t) {
             auto s = StrokeOf(kMember);
             // The same stroke flagged as moved must get the same verdicts as a fresh one, so
             // moving another's stroke takes the same right as drawing in that person's name.
             s->is_move = true;
             return s;
         },
         "ynyynn"},
        {"select",
         [](uint32_t sender) {
             auto s = std::make_shared<IntermediateActionSel>(IntermediateObjectID(sender, 6));
             // The selection itself is the sender's, (sender, 6), yet kOther is refused: what
             // counts is the owner of the selected element, not the author of the selection.
             s->selId = IntermediateObjectID(kMember, 1);
             return s;
         },
         "ynyynn"},
        {"remove", [](uint32_t sender) { return RemoveBy(sender, kMember); }, "ynyynn"},
        {"recover of an element", [](uint32_t sender) { return RecoverBy(sender, kMember, 0); }, "ynyynn"},
        {"recover of a clear", [](uint32_t sender) { return RecoverBy(sender, kMember, IT_CLEAR); }, "ynyynn"},
        {"clear of the sender's own", [](uint32_t sender) { return ClearBy(sender, sender, 1); }, "yyyyyy"},
        {"clear of all", [](uint32_t sender) { return ClearBy(sender, sender, -1); }, "nnyynn"},
    };
    // The order must match the letters of the expected strings. For "ynyynn", index 1 is kOther
    // with 'n' and index 3 is kAssistant with 'y'.
    const uint32_t senders[] = {kMember, kOther, kPresenter, kAssistant, kHost, kStranger};
    // What the recovers bring back the author itself took away.
    const TakenBy takenBy = [](const IntermediateObjectID& id) {
        // Answers 600 for the element (600, 1) and 0, meaning nobody, for other ids. So kMember
        // may recover it as the one who took it away, kOther may not, and presenter and assistant
        // pass by role.
        return id.uid == kMember && id.seq == 1 ? kMember : 0u;
    };
    for (const auto& row : rows) {
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(std::string(row.what) + " by sender " + std::to_string(senders[i]));
            // A new record for each sender, since an accepted check leaves the sender in op_uid; a
            // shared one would carry the previous sender into the next round and could look
            // forged.
            auto record = row.make(senders[i]);
            // Two letters map to two verdicts, so a record refused as forged or unstamped fails
            // its row even where 'n' is expected.
            const RecordVerdict expected = row.expected[i] == 'y' ? RecordVerdict::Accepted : RecordVerdict::NoRight;
            EXPECT_EQ(CheckReceivedRecord(senders[i], *record, RolesOf, takenBy), expected);
            if (expected == RecordVerdict::Accepted) {
                EXPECT_EQ(record->op_uid, senders[i]) << "the operator is the sender";
            }
        }
    }
}

// Records that claim someone else, or nobody, are refused whatever they do.
TEST(RecordCheck, ForgedAndUnstampedRecordsAreRefused)
{
    // The stamp is the authenticated sender, and 0 means there is none. Zero is refused as
    // Unstamped before rights matter, even for the presenter's own clear. With a stamp of 600 and
    // an operator of 500 the verdict is ForgedSender, while a recover under the presenter's id
    // yields NoRight.
    const struct {
        const char* what;
        uint32_t stamp;
        std::shared_ptr<IntermediateActionBase> record;
        RecordVerdict verdict;
    } cases[] = {
        {"a clear-all naming the presenter from a member", kMember, ClearBy(kPresenter, kPresenter, -1),
         RecordVerdict::ForgedSender},
        {"a removal naming the presenter from a member", kMember, RemoveBy(kPresenter, kPresenter),
         RecordVerdict::ForgedSender},
        // The presenter's removal of its own stroke undone by a member.
        {"a member's recover of the presenter's stroke", kMember, RecoverBy(kMember, kPresenter, 0),
         RecordVerdict::NoRight},
        {"a member's recover of the presenter's clear", kMember, RecoverBy(kMember, kPresenter, IT_CLEAR),
         RecordVerdict::NoRight},
        {"a recover under the presenter's id from a member", kMember, RecoverBy(kPresenter, kPresenter, 0),
         RecordVerdict::NoRight},
        {"an unstamped clear-all of the presenter", 0, ClearBy(kPresenter, kPresenter, -1),
         RecordVerdict::Unstamped},
        {"an unstamped stroke", 0, StrokeOf(kMember), RecordVerdict::Unstamped},
        {"an unstamped recover", 0, RecoverBy(kPresenter, kPresenter, 0), RecordVerdict::Unstamped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No TakenBy is passed, so nobody is known to have taken the elements away and a plain
        // member has no claim to recover them.
        EXPECT_EQ(CheckReceivedRecord(c.stamp, *c.record, RolesOf), c.verdict);
    }
}

// Snapshot objects are judged by the author in their id against the stamp: 600 may bring (600, 1)
// but not (700, 1), unless the sender is presenter or assistant. Being host gives no such right.
TEST(RecordCheck, SnapshotObjectsOfOthersNeedTheRight)
{
    const IntermediateObjectStroke own(IntermediateObjectID(kMember, 1));
    const IntermediateObjectStroke others(IntermediateObjectID(kOther, 1));
    const struct {
        const char* what;
        uint32_t stamp;
        // Points at the two strokes above, which must outlive the loop over the cases.
        const IntermediateObjectBase* object;
        RecordVerdict verdict;
    } cases[] = {
        {"a member's own", kMember, &own, RecordVerdict::Accepted},
        {"another's from a member", kMember, &others, RecordVerdict::NoRight},
        {"another's from the presenter", kPresenter, &others, RecordVerdict::Accepted},
        {"another's from the assistant", kAssistant, &others, RecordVerdict::Accepted},
        {"another's from a host", kHost, &others, RecordVerdict::NoRight},
        {"another's from a stranger", kStranger, &others, RecordVerdict::NoRight},
        {"an unstamped object", 0, &others, RecordVerdict::Unstamped},
        {"an unstamped own object", 0, &own, RecordVerdict::Unstamped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckReceivedObject(c.stamp, *c.object, RolesOf), c.verdict);
    }
}

// The rows without a record of their own: they are decided where the
// switch, the snapshot or the command arrives, from the same table.
TEST(BoardRights, PageSwitchSnapshotAndLeadRows)
{
    using boardrights::Act;
    // PageSwitch, Snapshot and ClearAll go to presenter and assistant. Lead is the odd one:
    // assistant and host hold it, the presenter does not.
    const struct {
        Act act;
        const char* expected; // member, presenter, assistant, host, sharer, stranger
    } rows[] = {
        {Act::PageSwitch, "nyynnn"},
        {Act::Snapshot, "nyynnn"},
        {Act::ClearAll, "nyynnn"},
        {Act::Lead, "nnnyyn"},
    };
    // Member and stranger are both default Senders, so the first and last letter of each row have
    // to agree. The sharer has no right in these rows.
    boardrights::Sender member;
    boardrights::Sender presenter;
    presenter.presenter = true;
    boardrights::Sender assistant;
    assistant.assistant = true;
    boardrights::Sender host;
    host.host = true;
    boardrights::Sender sharer;
    sharer.sharer = true;
    const boardrights::Sender stranger;
    const boardrights::Sender senders[] = {member, presenter, assistant, host, sharer, stranger};
    for (const auto& row : rows)
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(boardrights::May(row.act, senders[i]), row.expected[i] == 'y')
                << boardrights::ActName(row.act) << " by sender " << i;
    // An author right never stands in for a role where the row names none.
    boardrights::Sender author;
    // Only the author flag is set, which would be enough for acts on one's own element but must
    // not open these four.
    author.author = true;
    for (Act act : {Act::PageSwitch, Act::Snapshot, Act::ClearAll, Act::Lead})
        EXPECT_FALSE(boardrights::May(act, author)) << boardrights::ActName(act);
}

TEST(BoardRights, WireTypesAndKindNumbersNameTheSameActs)
{
    using boardrights::Act;
    // The clear type matters only for clears: 1 gives ClearOwn, while 0 and -1 both give ClearAll.
    // Several kinds may share one act, as line and markerPen do with Stroke, so an act cannot be
    // mapped back to a single kind.
    const struct {
        const char* type;
        uint32_t kind;
        int clearType;
        Act act;
    } rows[] = {
        {"cursor", IT_CURSOR, 0, Act::Cursor},       {"text", IT_TEXT, 0, Act::Text},
        {"line", IT_LINE, 0, Act::Stroke},           {"eraser", IT_ERASER, 0, Act::Eraser},
        {"image", IT_IMAGE, 0, Act::Picture},        {"media", IT_MEDIA, 0, Act::Media},
        {"clear", IT_CLEAR, 1, Act::ClearOwn},       {"clear", IT_CLEAR, -1, Act::ClearAll},
        {"clear", IT_CLEAR, 0, Act::ClearAll},       {"remove", IT_REMOVE, 0, Act::Remove},
        {"switchPage", IT_SWITCHPAGE, 0, Act::PageSwitch}, {"markerPen", IT_MARKERPEN, 0, Act::Stroke},
        {"magnifier", IT_MAGNIFIER, 0, Act::Cursor}, {"diagram", IT_DIAGRAM, 0, Act::Shape},
        {"mediaList", IT_MEDIALIST, 0, Act::MediaList}, {"recover", IT_RECOVER, 0, Act::Recover},
        {"move", IT_MOVE, 0, Act::Move},             {"sel", IT_SEL, 0, Act::Select},
    };
    for (const auto& r : rows) {
        // Both lookups are held to the same expected act, so a type added to one map but not the
        // other shows up once it has a row.
        EXPECT_EQ(boardrights::ActOfWireType(r.type, r.clearType), r.act) << r.type;
        EXPECT_EQ(boardrights::ActOfKind(r.kind, r.clearType), r.act) << r.kind;
    }
    EXPECT_EQ(boardrights::ActOfWireType("Line", 0), Act::Stroke) << "names match in any case, as the boards read them";
    // The whole name has to match: "lines" begins with a known type and still gets no act. Unknown
    // names and numbers return an empty optional instead of falling back to some act.
    EXPECT_FALSE(boardrights::ActOfWireType("lines", 0).has_value());
    EXPECT_FALSE(boardrights::ActOfKind(0, 0).has_value());
    EXPECT_FALSE(boardrights::ActOfKind(9, 0).has_value());
}

} // namespace
