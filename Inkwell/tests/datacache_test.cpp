/*
 * Builds small action records by hand, feeds them to a page cache as downloaded or real-time
 * batches, and checks what the page holds afterwards. Downloaded batches go through AppendVec and
 * live ones through AppendReal, which also checks the sender's rights; Append records the current
 * user's own steps for undo. Most tests then read the page back and compare its element table, its
 * held removals and clears, or the list of changes the last batch reported. Table-driven cases
 * build a new cache per row, so that no row inherits elements from the one before.
 */
#include "model/datacache.h"
#include "model/datadump.h"
#include "model/elementbase.h"

#include <Common/path.h>
#include <Common/overrides.h>
#include <platform/text.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace {

const wid_t kSid{9, 1};
// SetUp makes this the current user, so records with uid 100 count as the user's own, while 200,
// 300 and the rest are other people.
constexpr uint32_t kMe = 100;

using ActionPtr = std::shared_ptr<IntermediateActionBase>;

// One segment of a stroke. The path is keyed by tick, so Stroke(200, 1, 30, 40, 5) holds (5,5) at
// 30 and (6,6) at 40, and a segment with equal ticks keeps a single point. Calls that share uid
// and seq add segments to the same element.
ActionPtr Stroke(uint32_t uid, uint64_t seq, int64_t begin, int64_t end, float x = 1)
{
    auto a = std::make_shared<IntermediateActionStroke>(IntermediateObjectID(uid, seq));
    a->begin_tick = begin;
    a->end_tick = end;
    a->path[begin] = PointOpt(x, x, 0);
    a->path[end] = PointOpt(x + 1, x + 1, 0);
    a->color = "#112233";
    a->pixel_width = PixelRational(2, 1000);
    a->state = 1;
    return a;
}
// The removal has an id of its own, apart from its target's, because a later recover or a repeated
// delivery has to refer to the act and not to the element.
ActionPtr Remove(uint32_t uid, uint64_t seq, const IntermediateObjectID& target, int64_t tick)
{
    auto a = std::make_shared<IntermediateActionRemove>(IntermediateObjectID(uid, seq), target);
    a->begin_tick = a->end_tick = tick;
    return a;
}
ActionPtr Recover(uint32_t uid, uint64_t seq, const IntermediateObjectID& target, int64_t tick)
{
    auto a = std::make_shared<IntermediateActionRecover>(IntermediateObjectID(uid, seq), target, 0);
    a->begin_tick = a->end_tick = tick;
    return a;
}
// The type chooses whose elements go: 1 takes those of op_uid, 2 takes those of everyone else, and
// 0 or -1 takes both. The rule compares owners with op_uid, so it must be set here.
ActionPtr Clear(uint32_t uid, uint64_t seq, int32_t type, int64_t tick)
{
    auto a = std::make_shared<IntermediateActionClear>(IntermediateObjectID(uid, seq));
    a->clearType = type;
    a->op_uid = uid;
    a->begin_tick = a->end_tick = tick;
    return a;
}
ActionPtr Move(uint32_t uid, uint64_t seq, const IntermediateObjectID& target, int64_t tick, float dx)
{
    auto a = std::make_shared<IntermediateActionMove>(target, IT_LINE);
    // The constructor takes the target, so the record's own id has to be set afterwards. Without
    // it, two moves of one element could not be told apart by id.
    a->ioi = IntermediateObjectID(uid, seq);
    a->offset = PointOpt(dx, 0, 0);
    a->offset_old = PointOpt(-dx, 0, 0);
    a->begin_tick = a->end_tick = tick;
    return a;
}
// A pointer sample with one point. State 1 keeps the pointer on the page, and state 2 ends it and
// takes it out of the table.
ActionPtr Cursor(uint32_t uid, uint64_t seq, int64_t tick, uint32_t state)
{
    auto a = std::make_shared<IntermediateActionCursor>(IntermediateObjectID(uid, seq));
    a->begin_tick = a->end_tick = tick;
    a->state = state;
    a->path[tick] = PointOpt(1, 1, 0);
    return a;
}

// Keeps the table's own iteration order, so comparing the result with an expected list checks the
// order as well as the members.
std::vector<IntermediateObjectID> Ids(const ObjectTable& table)
{
    std::vector<IntermediateObjectID> ids;
    for (const auto& e : table)
        ids.push_back(e.first);
    return ids;
}

// Flattens a table into one string, so that two states of a page can be compared by full content.
// Ids alone would miss a changed path or offset.
std::wstring TableText(const ObjectTable& table)
{
    std::wstring t;
    for (const auto& e : table)
        t += DumpObjectText(*e.second) + FormatSid(wid_t{0, 0}); // a separator
    return t;
}

class DataCacheTest : public testing::Test {
protected:
    // Local picture paths lie under the program folder: a private one.
    void SetUp() override
    {
        // The current user must be set before a test delivers records, since undo history and the
        // handling of clears depend on who the user is.
        Util::Path::SetCurrentUIDInt(kMe);
        Util::Path::OverrideModuleFolder(platform::Utf8ToWide(program.path()));
    }
    // Runs before the fixture's members are destroyed, so the override is gone before the
    // temporary folder object is.
    void TearDown() override { Util::Path::OverrideModuleFolder(L""); }
    // Looks the page up again on each call and gives null for a page that does not exist yet, so a
    // test must deliver something before it dereferences the result.
    std::shared_ptr<sketchpad_page_data> Page() { return cache.GetSketchpadData(kSid); }
    // One batch per action, as downloads and real-time traffic arrive.
    IntermediateObjectList Deliver(std::initializer_list<ActionPtr> actions)
    {
        IntermediateObjectList inc;
        for (const auto& a : actions)
            cache.AppendVec(0, kSid, {a}, &inc);
        return inc;
    }

    km::test::TempDir program;
    std::shared_ptr<CCacheUrlAccess> urls = std::make_shared<CCacheUrlAccess>();
    // Built from urls, so it has to stay declared after it: members are initialised in declaration
    // order.
    CCacheDataAccess cache{urls};
};

} // namespace

// Plays short sequences of records, one batch per record, to show that repeated, late or reordered
// delivery ends in the same page as a single orderly one.
TEST_F(DataCacheTest, ExactlyOnceCases)
{
    // A and B are drawn by the cases, while X is drawn by none of them and so serves as a target
    // that is absent.
    const IntermediateObjectID A(200, 1), B(300, 2), X(400, 9);
    const struct {
        const char* what;
        std::vector<ActionPtr> actions;
        std::vector<IntermediateObjectID> table;
        // Empty means the last batch changed nothing visible: a duplicate, a segment held for a
        // removed element, or a move without a target.
        std::vector<uint32_t> last_inc; // record types the last batch reported
        std::function<void(sketchpad_page_data&)> check;
    } cases[] = {
        {"a segment delivered twice",
         {Stroke(200, 1, 10, 20), Stroke(200, 1, 10, 20)},
         {A},
         {},
         [](sketchpad_page_data& p) { EXPECT_EQ(static_cast<IntermediateObjectStroke&>(*p.overlying_snap.begin()->second).path.size(), 2u); }},
        {"two segments in either order",
         {Stroke(200, 1, 30, 40, 5), Stroke(200, 1, 10, 20)},
         {A},
         {IT_LINE},
         [](sketchpad_page_data& p) { EXPECT_EQ(static_cast<IntermediateObjectStroke&>(*p.overlying_snap.begin()->second).path.size(), 4u); }},
        {"remove, then a late segment is held",
         {Stroke(200, 1, 10, 20), Remove(200, 5, IntermediateObjectID(200, 1), 25), Stroke(200, 1, 30, 40, 5)},
         {},
         {},
         [](sketchpad_page_data& p) { EXPECT_EQ(p.del_objs.size(), 1u); }},
        {"a recover brings the late segment back",
         {Stroke(200, 1, 10, 20), Remove(200, 5, IntermediateObjectID(200, 1), 25), Stroke(200, 1, 30, 40, 5),
          Recover(200, 6, IntermediateObjectID(200, 1), 50)},
         {A},
         {IT_RECOVER, IT_LINE},
         [](sketchpad_page_data& p) {
             // Two segments of two points, at ticks 10, 20, 30 and 40. The second arrived while
             // the element was removed, so four points prove that it was kept aside and merged on
             // recovery, not discarded.
             EXPECT_EQ(static_cast<IntermediateObjectStroke&>(*p.overlying_snap.begin()->second).path.size(), 4u);
             EXPECT_TRUE(p.del_objs.empty());
         }},
        {"recover from a clear group",
         {Stroke(200, 1, 10, 20), Stroke(300, 2, 10, 20), Clear(200, 7, 1, 30), Recover(200, 8, IntermediateObjectID(200, 7), 40)},
         {A, B},
         {IT_RECOVER},
         [](sketchpad_page_data& p) { EXPECT_TRUE(p.clear_objs.empty()); }},
        {"a partial clear takes only the clearer's elements",
         {Stroke(200, 1, 10, 20), Stroke(300, 2, 10, 20), Clear(200, 7, 1, 30)},
         {B},
         {IT_CLEAR},
         [](sketchpad_page_data& p) { EXPECT_EQ(p.clear_objs.at(IntermediateObjectID(200, 7)).size(), 1u); }},
        {"clear all, then a late segment",
         {Stroke(200, 1, 10, 20), Stroke(300, 2, 10, 20), Clear(200, 7, -1, 30), Stroke(300, 2, 40, 50)},
         {},
         {},
         [](sketchpad_page_data& p) { EXPECT_EQ(p.del_objs.size(), 2u); }},
        {"a move of an absent target",
         {Stroke(200, 1, 10, 20), Move(200, 3, X, 30, 1)},
         {A},
         {},
         nullptr},
        {"a move of a present target",
         {Stroke(200, 1, 10, 20), Move(200, 3, A, 30, 2)},
         {A},
         {IT_MOVE},
         [](sketchpad_page_data& p) { EXPECT_EQ(p.overlying_snap.begin()->second->offset.x, 2.0f); }},
        {"a pointer that ends leaves",
         {Cursor(200, 4, 10, 1), Cursor(200, 4, 20, 2)},
         {},
         {IT_CURSOR},
         nullptr},
        {"an eraser changes nothing",
         {Stroke(200, 1, 10, 20), [] { auto e = std::make_shared<IntermediateActionEraser>(IntermediateObjectID(200, 1)); e->begin_tick = 30; return ActionPtr(e); }()},
         {A},
         {},
         [](sketchpad_page_data& p) { EXPECT_EQ(p.im_objs.size(), 2u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new cache per row, because the rows reuse the same ids and a leftover element would
        // make a first delivery look like a repeat.
        CCacheDataAccess fresh(urls);
        // One list serves all batches of a row. The expected values hold only if AppendVec
        // replaces its content: after stroke, remove and late segment it must be empty, although
        // the first two batches reported changes.
        IntermediateObjectList inc;
        for (const auto& a : c.actions)
            fresh.AppendVec(0, kSid, {a}, &inc);
        auto page = fresh.GetSketchpadData(kSid);
        ASSERT_TRUE(page);
        EXPECT_EQ(Ids(page->overlying_snap), c.table);
        std::vector<uint32_t> kinds;
        for (const auto& o : inc)
            kinds.push_back(o->iot);
        EXPECT_EQ(kinds, c.last_inc);
        if (c.check)
            c.check(*page);
    }
}

// Applies about two hundred random actions, then delivers the same ones again in another order.
// The replay must report nothing and leave the table's text and the number of held removals as
// they were.
TEST_F(DataCacheTest, DeliveringAnyActionASecondTimeChangesNothing)
{
    // The fixed seed makes a failing run repeatable with the same build.
    std::mt19937 rng(20261218);
    std::vector<ActionPtr> actions;
    int64_t tick = 10;
    for (int i = 0; i < 200; ++i) {
        // Three users with five sequence numbers give at most 15 elements, so strokes often extend
        // an existing element and the random targets below often hit one.
        const uint32_t uid = 200 + rng() % 3;
        const uint64_t seq = 1 + rng() % 5;
        const IntermediateObjectID target(200 + rng() % 3, 1 + rng() % 5);
        // Grows by 1 to 5, so two actions never begin at the same tick and their age order is
        // unambiguous.
        tick += 1 + rng() % 5;
        // Half of the draws are strokes and one in eight goes to each other kind. Their numbers
        // start at 100, 300, 500 and 700 and i stays below 200, so the ranges cannot meet each
        // other or the strokes' 1 to 8.
        switch (rng() % 8) {
        case 0: actions.push_back(Remove(uid, 100 + i, target, tick)); break;
        case 1: actions.push_back(Recover(uid, 300 + i, target, tick)); break;
        case 2: actions.push_back(Move(uid, 500 + i, target, tick, 1)); break;
        case 3: actions.push_back(Clear(uid, 700 + i, static_cast<int32_t>(1 + rng() % 2), tick)); break;
        // The length is 0 to 19 ticks, so single-point segments and segments that overlap in time
        // both occur. The value i gives each stroke its own coordinates, which makes a wrong merge
        // show up in the dump.
        default: actions.push_back(Stroke(uid, seq, tick, tick + static_cast<int64_t>(rng() % 20), static_cast<float>(i))); break;
        }
    }
    // Three strokes later than every random action, with numbers 6 to 8 that no random target can
    // name. They guarantee a table that is not empty, as an empty one would make the comparison
    // below prove nothing.
    for (uint64_t seq = 6; seq <= 8; ++seq)
        actions.push_back(Stroke(201, seq, tick + 1, tick + 2));
    for (const auto& a : actions)
        cache.AppendVec(0, kSid, {a}, nullptr);
    const std::wstring once = TableText(Page()->overlying_snap);
    const size_t deleted = Page()->del_objs.size();
    ASSERT_FALSE(Page()->overlying_snap.empty());
    // The replay order differs from the first one, so an old clear or recover may now come after
    // strokes it once preceded and still must have no effect.
    std::shuffle(actions.begin(), actions.end(), rng);
    for (const auto& a : actions) {
        IntermediateObjectList inc;
        cache.AppendVec(0, kSid, {a}, &inc);
        EXPECT_TRUE(inc.empty());
    }
    EXPECT_EQ(TableText(Page()->overlying_snap), once);
    EXPECT_EQ(Page()->del_objs.size(), deleted);
}

// Follows the page state while downloaded and real-time records meet. State 2 means the gap
// between them is still open, and 3 means the page is in step. A real-time stroke of 300 to 500
// settles at once after a download that ends at 200, but after one that ends at 450 it waits until
// the download of 600 to 700.
TEST_F(DataCacheTest, PageStateFollowsTheGap)
{
    struct Case {
        const char* what;
        std::vector<ActionPtr> downloaded;
        std::vector<std::pair<bool, ActionPtr>> appends; // true: real-time
        // Calls ForceMerge after the appends, for the case where no further record will come to
        // close the gap.
        bool force;
        uint32_t state;
    };
    const Case cases[] = {
        {"a late real-time action closes the gap", {Stroke(200, 1, 150, 200)}, {{true, Stroke(200, 2, 300, 500)}}, false, 3},
        {"an earlier download end keeps it open", {Stroke(200, 1, 400, 450)}, {{true, Stroke(200, 2, 300, 500)}}, false, 2},
        {"a later download closes it",
         {Stroke(200, 1, 400, 450)},
         {{true, Stroke(200, 2, 300, 500)}, {false, Stroke(200, 3, 600, 700)}},
         false,
         3},
        {"no waiting action stays open while downloads apply", {Stroke(200, 1, 150, 200)}, {{false, Stroke(200, 3, 600, 700)}}, false, 2},
        {"no waiting action is in step once settled", {Stroke(200, 1, 150, 200)}, {}, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCacheDataAccess fresh(urls);
        sketchpad_meta meta;
        ASSERT_EQ(fresh.SetMeta(kSid, meta), 1);
        // An empty snapshot taken at tick 100, followed by downloaded actions that begin later.
        // Both this and the meta come before the appends, which are judged against them.
        ASSERT_EQ(fresh.ReplaceOriginSnapVec(kSid, 100, {}, c.downloaded, nullptr), 1);
        for (const auto& a : c.appends) {
            if (a.first)
                fresh.AppendReal(0, kSid, {a.second}, nullptr);
            else
                fresh.AppendVec(0, kSid, {a.second}, nullptr);
        }
        if (c.force) {
            EXPECT_EQ(fresh.ForceMerge(kSid, nullptr), 1);
        }
        // Starts at a value that no case expects, so a call that left it untouched would fail the
        // comparison.
        uint32_t state = 0;
        fresh.GetStateByPage(kSid, state);
        EXPECT_EQ(state, c.state);
        // Once in step, nothing may still be waiting: records left in either list would mean that
        // the merge stopped halfway.
        if (state == 3) {
            EXPECT_TRUE(fresh.GetSketchpadData(kSid)->vec_list.empty());
            EXPECT_TRUE(fresh.GetSketchpadData(kSid)->gap_real.empty());
        }
    }
    // This cache has no meta, snapshot or action for the page, so there is nothing to merge and
    // the call reports 0.
    CCacheDataAccess fresh(urls);
    EXPECT_EQ(fresh.ForceMerge(kSid, nullptr), 0) << "state 1 has nothing to force";
}

// Walks two pages through the upload cycle: lock at 2000 counted actions, keep accepting actions
// while frozen, then unlock with success or failure.
TEST_F(DataCacheTest, SnapshotUploadLockAfter2000Actions)
{
    auto fill = [&](const wid_t& sid, int n) {
        cache.MarkPageSynced(sid);
        IntermediateActionList list;
        // The sequence number cycles through 1 to 7, so however many actions are sent, the page
        // ends with seven elements. The counter follows actions and not elements.
        for (int i = 0; i < n; ++i)
            list.push_back(Stroke(200, 1 + i % 7, 10 + i, 11 + i));
        cache.AppendVec(0, sid, list, nullptr);
    };
    const wid_t p1{9, 1}, p2{9, 2};
    // One action short of the limit, so that a single further action can show below that exactly
    // 2000 is enough.
    fill(p1, 1999);
    fill(p2, 1500);
    wid_t sid;
    int64_t ts = 0;
    IntermediateObjectList objects;
    EXPECT_EQ(cache.LockOverlyingSnap(sid, ts, objects), 0) << "below 2000 nothing is uploaded";
    // Repeats the first thousand strokes of this page, yet the count still rises, to 1500 + 1000 =
    // 2500. Repeated actions therefore count towards the limit although they add no points.
    fill(p2, 1000);
    ASSERT_EQ(cache.LockOverlyingSnap(sid, ts, objects), 1);
    EXPECT_TRUE(sid == p2);
    EXPECT_EQ(objects.size(), 7u);
    EXPECT_NE(objects[0], cache.GetSketchpadData(p2)->overlying_snap.begin()->second) << "copies for the upload";
    EXPECT_EQ(cache.LockOverlyingSnap(sid, ts, objects), 0) << "a frozen page is not offered again";
    // Arrives while the page is frozen. These 300 are not part of the copies already handed out,
    // so they must remain counted after a successful unlock.
    fill(p2, 300);
    ASSERT_EQ(cache.UnlockOverlyingSnap(p2), 1);
    EXPECT_EQ(cache.GetSketchpadData(p2)->modify_counter, 300);
    // A successful upload becomes the page's new origin, so its time moves to the one that the
    // lock returned.
    EXPECT_EQ(cache.GetSketchpadData(p2)->origin_ts, ts);
    // The page is no longer locked, so a second unlock has nothing to release.
    EXPECT_EQ(cache.UnlockOverlyingSnap(p2), 0);

    fill(p1, 1);
    ASSERT_EQ(cache.LockOverlyingSnap(sid, ts, objects), 1);
    EXPECT_TRUE(sid == p1);
    ASSERT_EQ(cache.UnlockOverlyingSnap(p1, false), 1) << "a failed upload releases the page";
    // After a failure the count goes back to 1999 + 1 = 2000, which is what lets the next lock
    // offer the page again.
    EXPECT_EQ(cache.GetSketchpadData(p1)->modify_counter, 2000);
    ASSERT_EQ(cache.LockOverlyingSnap(sid, ts, objects), 1) << "and it can be uploaded again";
    EXPECT_TRUE(sid == p1);
}

// Real-time records are judged by who sent them on the channel, not by the user named inside the
// record.
TEST_F(DataCacheTest, RealTimeSendersAreTheOperatorsAndNeedRights)
{
    const uint32_t sender = 300, presenter = 999;
    cache.SetSenderRoles([&](uint32_t uid) {
        boardrights::Sender s;
        s.presenter = uid == presenter;
        return s;
    });
    IntermediateObjectList inc;
    // Sets up elements of two users through the download path, so that the sender rules do not
    // come into play yet.
    cache.AppendVec(0, kSid, {Stroke(200, 1, 10, 20), Stroke(300, 2, 10, 20)}, nullptr);
    auto claimed = Stroke(300, 3, 30, 40);
    claimed->op_uid = 200;
    cache.AppendReal(sender, kSid, {claimed}, &inc);
    // Read through the pointer that was passed in: AppendReal rewrites the caller's record in
    // place, so a record that is to be delivered again must be copied first.
    EXPECT_EQ(claimed->op_uid, sender) << "the claimed operator is replaced";
    cache.AppendReal(sender, kSid, {Clear(200, 8, 0, 50)}, &inc);
    cache.AppendReal(sender, kSid, {Clear(200, 9, -1, 51)}, &inc);
    cache.AppendReal(sender, kSid, {Remove(300, 10, IntermediateObjectID(200, 1), 52)}, &inc);
    // The three are 200/1 and 300/2 from the download and 300/3 from the live stroke. Both clears
    // and the removal of 200/1 must have been refused.
    EXPECT_EQ(Page()->overlying_snap.size(), 3u) << "no clear-all and no removing others' elements";
    cache.AppendReal(sender, kSid, {Remove(300, 11, IntermediateObjectID(300, 2), 53)}, &inc);
    EXPECT_EQ(Page()->overlying_snap.size(), 2u) << "the sender's own element";
    struct MoveCase {
        uint32_t by;
        IntermediateObjectID moved;
        bool kept;
    };
    for (const MoveCase& c : {MoveCase{sender, IntermediateObjectID(200, 1), false},
                              MoveCase{sender, IntermediateObjectID(300, 3), true},
                              MoveCase{presenter, IntermediateObjectID(200, 1), true}}) {
        auto move = std::make_shared<IntermediateActionMove>(c.moved, IT_LINE);
        // Adding the target's number gives 71 and 73 for the sender's two moves. With equal ids
        // the second could be taken for a repeat of the first.
        move->ioi = IntermediateObjectID(c.by, 70 + c.moved.seq);
        move->begin_tick = move->end_tick = 54;
        // The move's zero tick span and unset offset leave little to see in the table, so growth
        // of this list is the sign that the record was accepted.
        const size_t before = Page()->vec_list.size();
        cache.AppendReal(c.by, kSid, {move}, &inc);
        EXPECT_EQ(Page()->vec_list.size() > before, c.kept) << "move of " << c.moved.uid << " by " << c.by;
    }
    cache.AppendReal(presenter, kSid, {Clear(999, 12, -1, 60)}, &inc);
    EXPECT_TRUE(Page()->overlying_snap.empty()) << "the presenter may clear all";
}

// The live path answers as the rights table does: a record that changes
// what another user made needs the presenter's or the assistant's right,
// whichever act it is, and an undo needs the right of the act it reverts.
TEST_F(DataCacheTest, RealTimeRecordsFollowTheRightsTable)
{
    constexpr uint32_t member = 300, other = 200, presenter = 999, assistant = 777;
    // The first is the presenter's own stroke, which the presenter then removes. Recovering it
    // reverts the presenter's act, and so needs the right to that act.
    const IntermediateObjectID removed(presenter, 4), othersStroke(other, 1);
    const auto roles = [&](uint32_t uid) {
        boardrights::Sender s;
        s.presenter = uid == presenter;
        s.assistant = uid == assistant;
        return s;
    };
    // A selection names its target apart from its own id, so the sender can own the record and
    // still act on another user's element.
    const auto sel = [](uint32_t uid, const IntermediateObjectID& target) {
        auto a = std::make_shared<IntermediateActionSel>(IntermediateObjectID(uid, 60));
        a->selId = target;
        a->begin_tick = a->end_tick = 60;
        return ActionPtr(a);
    };
    const auto mediaList = [](uint32_t uid, uint32_t owner) {
        auto a = std::make_shared<IntermediateActionMediaList>(IntermediateObjectID(uid, 61));
        a->owner = owner;
        a->begin_tick = a->end_tick = 61;
        return ActionPtr(a);
    };
    const struct {
        const char* what;
        // The user the channel reports, which in several rows differs from the uid inside the
        // record. Those rows show that a borrowed id is refused, even for the presenter's pointer.
        uint32_t by;
        ActionPtr record;
        bool applied;
    } cases[] = {
        // Answers that were already the table's.
        {"member's own stroke", member, Stroke(member, 7, 50, 51), true},
        {"member clears its own", member, Clear(member, 8, 1, 52), true},
        {"member removes another's", member, Remove(member, 9, othersStroke, 53), false},
        {"presenter removes another's", presenter, Remove(presenter, 9, othersStroke, 53), true},
        {"member clears all", member, Clear(member, 10, 0, 54), false},
        {"assistant clears all", assistant, Clear(assistant, 10, 0, 54), true},
        // Answers the table changes.
        {"member recovers the presenter's removal", member, Recover(member, 11, removed, 55), false},
        {"member recovers another member's element", member, Recover(member, 11, othersStroke, 55), false},
        {"presenter recovers its removal", presenter, Recover(presenter, 11, removed, 55), true},
        {"member draws under another's id", member, Stroke(other, 12, 56, 57), false},
        {"member selects another's element", member, sel(member, othersStroke), false},
        {"assistant selects another's element", assistant, sel(assistant, othersStroke), true},
        {"member clears own under another's id", member, Clear(other, 13, 1, 58), false},
        {"member sets another's play list", member, mediaList(member, other), false},
        {"presenter sets another's play list", presenter, mediaList(presenter, other), true},
        {"presenter points with another's pointer", presenter, Cursor(other, 14, 59, 1), false},
        {"member's own pointer", member, Cursor(member, 14, 59, 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCacheDataAccess fresh(urls);
        fresh.SetSenderRoles(roles);
        fresh.AppendVec(0, kSid, {Stroke(other, 1, 10, 11), Stroke(presenter, 4, 12, 13)}, nullptr);
        // Sent as a second batch, after the strokes, so that the page holds a finished removal for
        // the recover rows to act on.
        fresh.AppendVec(0, kSid, {Remove(presenter, 5, removed, 20)}, nullptr);
        auto page = fresh.GetSketchpadData(kSid);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->overlying_snap.count(removed), 0u);
        // Measured before and after on the same page object. The table alone would not do: a
        // recover of an element still on the page changes nothing there, whether accepted or
        // refused.
        const size_t before = page->vec_list.size();
        IntermediateObjectList inc;
        fresh.AppendReal(c.by, kSid, {c.record}, &inc);
        EXPECT_EQ(page->vec_list.size() > before, c.applied);
        if (!c.applied) {
            EXPECT_TRUE(inc.empty());
            EXPECT_EQ(page->overlying_snap.count(removed), 0u) << "a refused record brings nothing back";
            EXPECT_EQ(page->overlying_snap.count(othersStroke), 1u) << "nor takes anything away";
        }
    }
}

// The owner's play of a movie, and the stop its player's error makes at
// once: the live channel may carry the two folded into one record (known by
// the stop's tick) while the room's store keeps them apart, so the owner's
// own catch-up brings the play again after the folded record. Whatever the
// order the three come in, the page keeps the stop.
TEST_F(DataCacheTest, AMovieKeepsItsLatestPlayStateWhateverOrderItsRecordsComeIn)
{
    const IntermediateObjectID movie(kMe, 5);
    // The records share the movie's id and differ in tick and play state, so the tick is what
    // decides which of them is newer.
    auto record = [&](int64_t tick, uint32_t status, int64_t manual) {
        auto a = std::make_shared<IntermediateActionMoive>(movie);
        a->begin_tick = a->end_tick = tick;
        a->url = "http://127.0.0.1/files/clip.mp4";
        a->owner = a->op_uid = kMe;
        a->kind = 2;
        a->duration = 20000;
        a->status = status;
        a->manualPlayTs = manual;
        a->autoPlayTs = -1;
        return a;
    };
    struct Delivery {
        const char* name;
        bool live;
        std::shared_ptr<IntermediateActionMoive> action;
    };
    const std::vector<Delivery> deliveries = {
        {"stored play", false, record(40, 3, 5000)},
        {"stored stop", false, record(50, 1, 0)},
        {"live play and stop folded", true, record(50, 1, 0)},
    };
    // Must start sorted, because next_permutation stops after the last arrangement. From 0, 1, 2
    // the loop goes through all six orders.
    std::vector<size_t> order = {0, 1, 2};
    do {
        std::string names;
        CCacheDataAccess fresh(urls);
        fresh.AppendVec(0, kSid, {record(10, 1, 0)}, nullptr); // the movie as added
        for (size_t i : order) {
            names += std::string(deliveries[i].name) + ", ";
            // A copy per delivery, since AppendReal writes to the record it receives and the
            // originals are used again in the next order.
            const ActionPtr copy = std::make_shared<IntermediateActionMoive>(*deliveries[i].action);
            if (deliveries[i].live)
                fresh.AppendReal(kMe, kSid, {copy}, nullptr);
            else
                fresh.AppendVec(0, kSid, {copy}, nullptr);
        }
        SCOPED_TRACE(names);
        auto page = fresh.GetSketchpadData(kSid);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->overlying_snap.count(movie), 1u);
        const auto& held = static_cast<const IntermediateObjectMoive&>(*page->overlying_snap.at(movie));
        // When the stored play at tick 40 arrives last, it must lose to the stop at tick 50
        // already held. Taking the latest arrival instead would bring back status 3 and a manual
        // time of 5000.
        EXPECT_EQ(held.status, 1u);
        EXPECT_EQ(held.manualPlayTs, 0);
        EXPECT_EQ(held.end_tick, 50);
    } while (std::next_permutation(order.begin(), order.end()));
}

// Adding a picture registers its URL with the shared URL store, and removing the element releases
// it through the callback.
TEST_F(DataCacheTest, PicturesTakeAndDropUrlReferences)
{
    std::vector<std::wstring> dropped;
    urls->SetCallback([&](const wid_t&, uint64_t, int32_t, const std::wstring& url) { dropped.push_back(url); });
    auto picture = std::make_shared<IntermediateActionImage>(IntermediateObjectID(200, 1));
    picture->begin_tick = picture->end_tick = 10;
    picture->url = "https://example.invalid/a/Photo.PNG";
    cache.AppendVec(0, kSid, {picture}, nullptr);
    ASSERT_EQ(urls->Pictures().size(), 1u);
    // Looks the URL up in another spelling, with the letter case of path and extension swapped.
    // The callback below still reports the spelling that was delivered.
    EXPECT_EQ(urls->Pictures().count(L"HTTPS://EXAMPLE.INVALID/A/PHOTO.png"), 1u) << "case-insensitive";
    cache.AppendVec(0, kSid, {Remove(200, 2, IntermediateObjectID(200, 1), 20)}, nullptr);
    EXPECT_EQ(dropped, std::vector<std::wstring>{L"https://example.invalid/a/Photo.PNG"});
}

// The local name is derived from the complete URL, so equal last components do not collide and the
// same URL gives the same file again.
TEST_F(DataCacheTest, TheWholeUrlNamesThePictureFile)
{
    const std::wstring a = LocalPictureFilePath(L"https://one.invalid/x/cat.png");
    const std::wstring b = LocalPictureFilePath(L"https://two.invalid/y/cat.png");
    // Neither the parent steps nor the last component may reach the local path, or a URL could
    // choose where its file is written.
    const std::wstring c = LocalPictureFilePath(L"https://one.invalid/x/../../../etc/passwd");
    const std::wstring d = LocalPictureFilePath(L"https://one.invalid/movie.MP4?sig=1");
    EXPECT_NE(a, b) << "same last component, two files";
    EXPECT_EQ(a, LocalPictureFilePath(L"https://one.invalid/x/cat.png"));
    EXPECT_EQ(a.substr(a.size() - 4), L".png");
    EXPECT_EQ(c.find(L".."), std::wstring::npos);
    EXPECT_EQ(c.find(L"passwd"), std::wstring::npos);
    // The extension is taken from before the query and lowered: .MP4?sig=1 becomes .mp4.
    EXPECT_EQ(d.substr(d.size() - 4), L".mp4");
    const size_t slash = a.find_last_of(L'/');
    EXPECT_EQ(a.size() - slash - 1, 32u + 4u) << "32 hex digits and the extension";
}

// Dumps a page twice to one file, then checks the raw encoding, the text of the first block
// against a stored file, and that the second block was appended.
TEST_F(DataCacheTest, DumpIsUtf16WithoutAMark)
{
    km::test::TempDir dir;
    sketchpad_meta meta;
    meta.tpl = 5;
    meta.total_idx = 2;
    meta.url = L"https://example.invalid/p.pdf";
    meta.clip_width = 800.5f;
    meta.clip_height = 600;
    cache.SetMeta(kSid, meta);
    auto text = std::make_shared<IntermediateObjectText>(IntermediateObjectID(200, 1));
    text->begin_tick = 5;
    text->end_tick = 6;
    text->op_uid = 200;
    text->xy = PointOpt(0.5f, 0.25f, 0);
    text->font_name = "微软雅黑";
    // Gives the dump both a snapshot object and a later action. The removal's target is not on the
    // page, so the text element stays in the table.
    cache.ReplaceOriginSnapVec(kSid, 100, {text}, {Remove(200, 2, IntermediateObjectID(7, 7), 150)}, nullptr);
    const std::string base = dir.file("board");
    cache.DumpCache(L"环境 1", platform::Utf8ToWide(base).c_str());
    cache.DumpCache(L"again", platform::Utf8ToWide(base).c_str());

    std::ifstream in(base + "_data.txt", std::ios::binary);
    ASSERT_TRUE(in);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // UTF-16 units take two bytes, and the decoding loop below reads bytes in pairs, so an odd
    // count must stop the test here.
    ASSERT_EQ(bytes.size() % 2, 0u);
    ASSERT_EQ(bytes[0], '#') << "no byte-order mark";
    EXPECT_EQ(bytes[1], '\0') << "little-endian";
    std::u16string units;
    // Low byte first: the header's '#' is stored as 23 00 and gives 0x23. Without the casts to
    // unsigned char, a byte above 7F could be sign-extended and spoil the upper half of the unit.
    for (size_t i = 0; i < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    const std::string all = platform::Utf16ToUtf8(units);
    std::ifstream expected_file(INKWELL_TEST_DATA_DIR "/datadump_expected.txt", std::ios::binary);
    ASSERT_TRUE(expected_file);
    const std::string expected((std::istreambuf_iterator<char>(expected_file)), std::istreambuf_iterator<char>());
    // Two blocks, each after its own time header.
    const size_t second = all.find("##########", 1);
    // The search starts at 1 to pass over the header at position 0, so a match is the header of
    // the second dump.
    ASSERT_NE(second, std::string::npos);
    // Leaves out the header line, whose time differs from run to run. With its line end at 30 and
    // the second header at 500, this takes 469 characters, from 31 to 499.
    const std::string first_block = all.substr(all.find('\n') + 1, second - all.find('\n') - 1);
    EXPECT_EQ(first_block, expected);
    EXPECT_NE(all.find("env_text: again\n", second), std::string::npos);
}

// Checks the rule that decides whether a clear takes an element: the owner must match the type,
// and where the element's ticks are known the clear must not be older than its end.
TEST_F(DataCacheTest, ClearRuleByTickAndOwner)
{
    auto shared = std::make_shared<CCacheDataAccess>(urls);
    // Registers the cache globally for the elements to look up. The local pointer must stay alive
    // during the checks, and the registration is reset below so that it does not reach other
    // tests.
    SetBoardDataCache(shared);
    const IntermediateObjectID mine(kMe, 1), theirs(200, 1), unknown(300, 1);
    // Spans ticks 10 to 20. A clear at 19 falls inside the stroke but before its end, and so
    // leaves it alone.
    shared->Append(kSid, {Stroke(kMe, 1, 10, 20)});
    const struct {
        IntermediateObjectID id;
        uint32_t op_uid;
        int32_t type;
        int64_t tick;
        bool clears;
    } cases[] = {
        {mine, kMe, 0, 19, false}, // the clear is older than the element
        {mine, kMe, 0, 20, true},  // an equal tick clears
        {mine, kMe, 1, 30, true},  {mine, kMe, 2, 30, false},    {theirs, kMe, 1, 30, false},
        {theirs, kMe, 2, 30, true}, {theirs, 200, 1, 30, true},  {unknown, 200, 1, 30, false},
        {unknown, 200, 2, 30, true}, {unknown, 200, 0, 1, true}, // no ticks known: the owner rule alone
    };
    for (const auto& c : cases) {
        CElementBase probe(ObjTypeKey(0, c.id), nullptr);
        EXPECT_EQ(probe.shouldClearObj(kSid, c.op_uid, c.type, c.tick), c.clears)
            << c.id.uid << " op " << c.op_uid << " type " << c.type << " tick " << c.tick;
    }
    SetBoardDataCache(std::weak_ptr<CCacheDataAccess>());
    // The same question as the first row, with the opposite answer: without the registered cache
    // the tick of 19 has nothing to be compared with, and type 0 matches any owner.
    CElementBase probe(ObjTypeKey(0, mine), nullptr);
    EXPECT_TRUE(probe.shouldClearObj(kSid, kMe, 0, 19)) << "without a cache no ticks are known";
}

// Another user's clear of everything ends the current user's undo history, while the user's own
// clear keeps the elements for a later recover.
TEST_F(DataCacheTest, AnotherUsersClearAllForgetsTheHistory)
{
    cache.Append(kSid, {Stroke(kMe, 1, 10, 20)});
    // Append above recorded the step, and this delivers the same stroke to the page together with
    // another user's. Both calls are needed to have a history and elements.
    cache.AppendVec(0, kSid, {Stroke(kMe, 1, 10, 20), Stroke(200, 2, 10, 20)}, nullptr);
    EXPECT_EQ(cache.GetActionCmdFlags(kSid), 1u);
    cache.AppendVec(0, kSid, {Clear(200, 9, 0, 30)}, nullptr);
    EXPECT_EQ(cache.GetActionCmdFlags(kSid), 0u);
    EXPECT_TRUE(Page()->overlying_snap.empty());
    // The clear itself stays on record although its group is empty, so the page still knows the
    // act by its id.
    ASSERT_EQ(Page()->clear_objs.count(IntermediateObjectID(200, 9)), 1u);
    EXPECT_TRUE(Page()->clear_objs.at(IntermediateObjectID(200, 9)).empty()) << "nothing kept for an undo";

    // These come through AppendVec without a matching Append, so they change the page but add no
    // step, which is why the flags stay 0 below.
    cache.AppendVec(0, kSid, {Stroke(kMe, 3, 40, 50), Clear(kMe, 10, 0, 60)}, nullptr);
    EXPECT_EQ(Page()->clear_objs.at(IntermediateObjectID(kMe, 10)).size(), 1u) << "my own clear keeps what it took";
    EXPECT_EQ(cache.GetActionCmdFlags(kSid), 0u) << "a page without a record of mine has no steps";
    EXPECT_EQ(cache.GetRestoreFlag(wid_t{5, 5}), 0u);
    EXPECT_FALSE(cache.GetSketchpadData(wid_t{5, 5})) << "non-creating queries create nothing";
}

// Steps in the undo list can go out of date when others change the page. An add is stale once its
// element is gone, and a redo is stale while its element is present.
TEST_F(DataCacheTest, StaleStepsAreDroppedAgainstThePage)
{
    // Three own elements drawn; the third was removed by someone else.
    cache.Append(kSid, {Stroke(kMe, 1, 10, 11), Stroke(kMe, 2, 20, 21), Stroke(kMe, 3, 30, 31)});
    cache.AppendVec(0, kSid, {Stroke(kMe, 1, 10, 11), Stroke(kMe, 2, 20, 21), Stroke(kMe, 3, 30, 31)}, nullptr);
    cache.AppendVec(0, kSid, {Remove(200, 9, IntermediateObjectID(kMe, 3), 40)}, nullptr);
    auto page = Page();
    // One Append call with three strokes makes three separate steps, which can be dropped or
    // undone one by one.
    ASSERT_EQ(page->cmd_list.GetItemCount(), 3u);
    EXPECT_EQ(page->cmd_list.DropStaleDoneItems(page), 1);
    EXPECT_EQ(page->cmd_list.GetItemCount(), 2u) << "the add of the removed element is gone";
    IntermediateObjectList out;
    // With the third step dropped, the newest one left is the add of element 2, and undoing an add
    // yields a removal of that element. The result is not applied to the page, so element 2
    // remains there.
    ASSERT_EQ(cache.Undo(kSid, out), 1);
    EXPECT_TRUE(static_cast<IntermediateObjectRemove&>(*out.front()).rmId == IntermediateObjectID(kMe, 2));

    // Element 2 is undone in the list but came back on the page: its redo is stale.
    EXPECT_EQ(page->cmd_list.DropStaleRedoItems(page), 1);
    // The step for element 1 is left and can still be undone.
    EXPECT_EQ(page->cmd_list.GetItemCount(), 1u);
    EXPECT_EQ(cache.GetActionCmdFlags(kSid), 1u);
}

// Replacing an id must reach the steps already recorded, and a clone must get a new id while
// keeping its content.
TEST_F(DataCacheTest, ElementIdsCanBeReplacedAndCloned)
{
    CActionCmdList list;
    list.Append(nullptr, {Stroke(kMe, 1, 10, 11)});
    // The new id comes first and the old one second. Swapped, the call would look for 50, which no
    // step contains.
    list.ReplaceElementId(IntermediateObjectID(kMe, 50), IntermediateObjectID(kMe, 1));
    IntermediateObjectList out;
    ASSERT_EQ(list.Undo(nullptr, out), 1);
    // The undo names its target by the replaced id. Had the step kept 1, the removal would point
    // at an id no longer in use.
    EXPECT_TRUE(static_cast<IntermediateObjectRemove&>(*out.front()).rmId == IntermediateObjectID(kMe, 50));

    auto text = std::make_shared<IntermediateObjectText>(IntermediateObjectID(kMe, 1));
    text->text = StringOpt(1, "hello");
    auto clone = list.CloneElementWithNewId(text);
    ASSERT_TRUE(clone);
    EXPECT_FALSE(clone->ioi == text->ioi);
    EXPECT_EQ(static_cast<IntermediateObjectText&>(*clone).text.value, "hello");
    // A clear is an act and not an element with content, so there is nothing to clone and the
    // result is null.
    EXPECT_FALSE(list.CloneElementWithNewId(std::make_shared<IntermediateObjectClear>()));
}
