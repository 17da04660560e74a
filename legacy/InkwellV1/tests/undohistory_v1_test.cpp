// The older undo history on one page: the local user's creations and
// removals only, emptied by anybody's clear, removed objects re-created
// under new ids with the history re-keyed. The page is played by hand: each
// emitted record is applied to its tables the way the data cache does.
#include "model/actioncmdlist.h"
#include "model/pagedata.h"

#include <Common/clockmeter.h>
#include <Common/path.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr uint32_t kMe = 7;
constexpr uint32_t kPeer = 9;

class UndoHistoryV1 : public ::testing::Test {
public:
    void SetUp() override
    {
        Util::Path::SetCurrentUIDInt(kMe);
        // New ids come from the server clock, far beyond the test's own.
        UtilClockMeter::ServerTimeMeter::Reset(1700000000000);
        page = std::make_shared<sketchpad_page_data>();
    }

    // Draws a stroke of `uid` onto the page and records it.
    IntermediateObjectID Draw(uint32_t uid, uint64_t seq)
    {
        const IntermediateObjectID id(uid, seq);
        auto action = std::make_shared<IntermediateActionStroke>(id);
        action->path[0] = PointOpt(1.0f, 2.0f, 0.0f);
        action->path[1] = PointOpt(float(seq), 4.0f, 0.0f);
        auto object = std::make_shared<IntermediateObjectStroke>(id);
        object->path = action->path;
        page->overlying_snap[id] = object;
        list().Append(page, {action});
        return id;
    }

    // Removes an element as `uid` does, and records it.
    void Remove(uint32_t uid, const IntermediateObjectID& target)
    {
        Take(target);
        list().Append(page, {std::make_shared<IntermediateActionRemove>(IntermediateObjectID(uid, 900), target)});
    }

    void Take(const IntermediateObjectID& target)
    {
        page->del_objs[target] = page->overlying_snap[target];
        page->overlying_snap.erase(target);
    }

    // Applies what an undo or redo made, as the page would.
    void Apply(const IntermediateObjectList& records)
    {
        for (const auto& r : records) {
            if (r->iot == IT_REMOVE)
                Take(static_cast<const IntermediateObjectRemove&>(*r).rmId);
            else
                page->overlying_snap[r->ioi] = r;
        }
    }

    // The removed object an undo names, after checking the record's form.
    IntermediateObjectID Removed(const IntermediateObjectList& out)
    {
        EXPECT_EQ(out.size(), 1u);
        if (out.size() != 1 || out[0]->iot != IT_REMOVE)
            return {};
        EXPECT_EQ(out[0]->ioi.uid, kMe) << "a fresh id of the local user";
        EXPECT_EQ(out[0]->op_uid, kMe);
        EXPECT_EQ(out[0]->begin_tick, out[0]->end_tick);
        EXPECT_TRUE(out[0]->is_undoredo);
        return static_cast<const IntermediateObjectRemove&>(*out[0]).rmId;
    }

    CActionCmdList& list() { return page->cmd_list; }

    std::shared_ptr<sketchpad_page_data> page;
};

} // namespace

TEST_F(UndoHistoryV1, CreateTwoUndoTwiceRedoOnce)
{
    const auto a = Draw(kMe, 1);
    const auto b = Draw(kMe, 2);
    EXPECT_EQ(list().GetItemCount(), 2u);
    EXPECT_EQ(list().GetAvailable(), 1u);

    IntermediateObjectList out;
    ASSERT_EQ(list().Undo(page, out), 1);
    EXPECT_EQ(Removed(out), b) << "the first undo takes the newest creation back";
    EXPECT_NE(out[0]->ioi, b);
    Apply(out);
    EXPECT_EQ(list().GetAvailable(), 3u);

    ASSERT_EQ(list().Undo(page, out), 1);
    EXPECT_EQ(Removed(out), a);
    Apply(out);
    EXPECT_EQ(list().GetCursor(), -1);
    EXPECT_EQ(list().GetAvailable(), 2u);
    EXPECT_EQ(list().Undo(page, out), 0) << "nothing before the first entry";

    ASSERT_EQ(list().Redo(page, out), 1);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0]->iot, IT_LINE) << "a creation is redone by re-creating the object";
    const IntermediateObjectID again = out[0]->ioi;
    EXPECT_NE(again, a);
    EXPECT_EQ(again.uid, kMe);
    EXPECT_EQ(static_cast<const IntermediateObjectStroke&>(*out[0]).path.size(), 2u) << "the copied fields";
    Apply(out);
    EXPECT_EQ(list().GetItemCount(), 2u);
    EXPECT_EQ(list().GetAvailable(), 3u);

    // A's entry now carries the new id: undoing it removes the new object.
    ASSERT_EQ(list().Undo(page, out), 1);
    EXPECT_EQ(Removed(out), again);
}

TEST_F(UndoHistoryV1, UndoingARemovalReCreatesTheObjectAndReKeysItsEntries)
{
    const auto a = Draw(kMe, 1);
    Remove(kMe, a);
    EXPECT_EQ(list().GetItemCount(), 2u);
    IntermediateObjectList out;
    ASSERT_EQ(list().Undo(page, out), 1);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0]->iot, IT_LINE);
    const IntermediateObjectID back = out[0]->ioi;
    EXPECT_NE(back, a);
    Apply(out);
    // Both entries (creation and removal) now name the new object.
    ASSERT_EQ(list().Undo(page, out), 1);
    EXPECT_EQ(Removed(out), back);
}

TEST_F(UndoHistoryV1, EntriesOthersMadeVoidAreDropped)
{
    const auto a = Draw(kMe, 1);
    const auto b = Draw(kMe, 2);
    Remove(kPeer, b); // another participant removes B: not recorded here
    EXPECT_EQ(list().GetItemCount(), 2u);
    IntermediateObjectList out;
    ASSERT_EQ(list().Undo(page, out), 1);
    EXPECT_EQ(Removed(out), a) << "B's entry no longer applies";
    EXPECT_EQ(list().GetItemCount(), 1u);
}

TEST_F(UndoHistoryV1, WhatIsRecorded)
{
    const struct {
        const char* what;
        std::function<void(UndoHistoryV1&)> steps;
        size_t entries;
        uint32_t flags;
    } cases[] = {
        {"another user's stroke", [](UndoHistoryV1& t) { t.Draw(kPeer, 1); }, 0, 0},
        {"the same creation twice",
         [](UndoHistoryV1& t) {
             t.Draw(kMe, 1);
             t.Draw(kMe, 1);
         },
         1, 1},
        {"a clear by anybody empties the history",
         [](UndoHistoryV1& t) {
             t.Draw(kMe, 1);
             t.Draw(kMe, 2);
             t.list().Append(t.page, {std::make_shared<IntermediateActionClear>(IntermediateObjectID(kPeer, 5))});
         },
         0, 0},
        {"a new creation drops the redo tail",
         [](UndoHistoryV1& t) {
             t.Draw(kMe, 1);
             IntermediateObjectList out;
             t.list().Undo(t.page, out);
             t.Apply(out);
             t.Draw(kMe, 2);
         },
         1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.steps(*this);
        EXPECT_EQ(list().GetItemCount(), c.entries);
        EXPECT_EQ(list().GetAvailable(), c.flags);
    }
}

TEST_F(UndoHistoryV1, AMediaObjectCannotBeReCreated)
{
    const IntermediateObjectID movie(kMe, 3);
    page->overlying_snap[movie] = std::make_shared<IntermediateObjectMoive>(movie);
    list().Append(page, {std::make_shared<IntermediateActionMoive>(movie)});
    Remove(kMe, movie);
    IntermediateObjectList out;
    EXPECT_EQ(list().Undo(page, out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(list().GetAvailable(), 1u) << "the entry stays for a later try";
}
