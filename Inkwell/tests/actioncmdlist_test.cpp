/*
 * Checks the undo list by appending small made-up actions and comparing the records that Undo and
 * Redo hand back. The tests cover how the cursor moves, which actions become steps, when
 * successive moves fold into one step, and what survives Reset. Folding depends on a global button
 * flag as well as on the list, so the fixture puts both into a known state before each test.
 * Element ids pair a user with a sequence number, and the user part decides whether an added
 * element counts as the current user's own.
 */
#include "model/actioncmdlist.h"

#include <Common/path.h>

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kMe = 100;
constexpr uint32_t kOther = 200;

std::shared_ptr<IntermediateActionBase> Add(uint32_t uid, uint64_t seq, uint32_t type = IT_DIAGRAM)
{
    std::shared_ptr<IntermediateActionBase> a;
    if (type == IT_LINE)
        a = std::make_shared<IntermediateActionStroke>(IntermediateObjectID(uid, seq));
    else if (type == IT_TEXT)
        a = std::make_shared<IntermediateActionText>(IntermediateObjectID(uid, seq));
    else
        a = std::make_shared<IntermediateActionDiagram>(IntermediateObjectID(uid, seq));
    // Ticks follow from the sequence number, so a test can predict them: sequence 5 gives 50 and
    // 51.
    a->begin_tick = static_cast<int64_t>(seq) * 10;
    a->end_tick = a->begin_tick + 1;
    return a;
}

std::shared_ptr<IntermediateActionBase> Move(uint32_t uid, uint64_t seq, float dx, uint32_t type = IT_DIAGRAM)
{
    auto a = Add(uid, seq, type);
    a->is_move = true;
    a->offset = PointOpt(dx, 0, 0);
    // The way back is the exact opposite of the way there, so an undone move should report -dx.
    a->offset_old = PointOpt(-dx, 0, 0);
    return a;
}

class UndoList : public testing::Test {
protected:
    void SetUp() override
    {
        Util::Path::SetCurrentUIDInt(kMe);
        // Lowered before the insert below, so that the insert stores the released state.
        UpdateGlobalFlag(false);
        // A previous insert may have left the stored button state set.
        list.InsertItem(ActionCmdItem(IntermediateObjectID(1, 1), OET_MOVE));
        // Drops the helper step again, so each test starts with no steps.
        list.Reset();
    }
    void Append(std::initializer_list<std::shared_ptr<IntermediateActionBase>> actions)
    {
        list.Append(nullptr, IntermediateActionList(actions));
    }
    std::shared_ptr<IntermediateObjectBase> UndoOne()
    {
        IntermediateObjectList out;
        EXPECT_EQ(list.Undo(nullptr, out), 1);
        // Null unless exactly one record came out; callers assert on the result before they read
        // it.
        return out.size() == 1 ? out.front() : nullptr;
    }
    std::shared_ptr<IntermediateObjectBase> RedoOne()
    {
        IntermediateObjectList out;
        EXPECT_EQ(list.Redo(nullptr, out), 1);
        return out.size() == 1 ? out.front() : nullptr;
    }

    CActionCmdList list;
};

} // namespace

TEST_F(UndoList, EmptyListHasNothingToDo)
{
    EXPECT_EQ(list.GetAvailable(), 0u);
    // One record is put in beforehand, so that clearing the output would show up as a changed
    // size.
    IntermediateObjectList out{std::make_shared<IntermediateObjectClear>()};
    EXPECT_EQ(list.Undo(nullptr, out), 0);
    EXPECT_EQ(out.size(), 1u) << "the output stays untouched";
    EXPECT_EQ(list.Redo(nullptr, out), 0);
    EXPECT_EQ(out.size(), 1u);
}

TEST_F(UndoList, CursorWalksBackAndForth)
{
    Append({Add(kMe, 1), Add(kMe, 2), Add(kMe, 3)});
    // Availability is a bit mask: 1 for undo, 2 for redo. It is 1 after the appends, 3 in the
    // middle of the list and 2 once everything is undone.
    EXPECT_EQ(list.GetAvailable(), 1u);
    auto r = UndoOne();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->iot, static_cast<uint32_t>(IT_REMOVE));
    EXPECT_TRUE(static_cast<IntermediateObjectRemove&>(*r).rmId == IntermediateObjectID(kMe, 3));
    EXPECT_TRUE(r->is_undoredo);
    EXPECT_EQ(r->op_uid, kMe);
    EXPECT_EQ(r->begin_tick, r->end_tick);
    EXPECT_EQ(list.GetAvailable(), 3u);
    UndoOne();
    UndoOne();
    // -1 means that no step is left to undo; the next redo then starts with the oldest step,
    // element 1.
    EXPECT_EQ(list.GetCursor(), -1);
    EXPECT_EQ(list.GetAvailable(), 2u);
    r = RedoOne();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->iot, static_cast<uint32_t>(IT_RECOVER));
    const auto& recover = static_cast<IntermediateObjectRecover&>(*r);
    EXPECT_TRUE(recover.redoId == IntermediateObjectID(kMe, 1));
    // 0 marks the recovery of a single element; undoing a clear puts IT_CLEAR here instead.
    EXPECT_EQ(recover.doFor, 0u);
    EXPECT_FALSE(r->ioi == IntermediateObjectID(kMe, 1)) << "a fresh id of its own";
}

TEST_F(UndoList, ANewStepDropsTheRedoSteps)
{
    Append({Add(kMe, 1), Add(kMe, 2)});
    UndoOne();
    UndoOne();
    Append({Add(kMe, 3)});
    // Both undone steps are gone and only element 3 remains, so there is nothing to redo.
    EXPECT_EQ(list.GetItemCount(), 1u);
    EXPECT_EQ(list.GetAvailable(), 1u);
    IntermediateObjectList out;
    EXPECT_EQ(list.Redo(nullptr, out), 0);
}

TEST_F(UndoList, ADuplicateAddIsIgnoredAndKeepsTheRedoSteps)
{
    Append({Add(kMe, 1, IT_TEXT), Add(kMe, 2)});
    UndoOne(); // element 2 becomes redoable
    Append({Add(kMe, 1, IT_TEXT)});
    EXPECT_EQ(list.GetItemCount(), 2u);
    // Still 3, undo and redo together: the repeated add of element 1 neither made a step nor cut
    // off the undone element 2.
    EXPECT_EQ(list.GetAvailable(), 3u);
    auto r = RedoOne();
    ASSERT_TRUE(r);
    EXPECT_TRUE(static_cast<IntermediateObjectRecover&>(*r).redoId == IntermediateObjectID(kMe, 2));
}

TEST_F(UndoList, StepsThatAreNotMine)
{
    // A remove carries two ids, its own first and then the removed element's. The user in the
    // first one decides whether it becomes a step, while a clear counts whoever made it.
    const struct {
        const char* what;
        std::shared_ptr<IntermediateActionBase> action;
        size_t steps;
    } cases[] = {
        {"another user's element", Add(kOther, 1), 0},
        {"a move of another user's element", Move(kOther, 1, 1.0f), 1},
        {"an undo-marked action", [] { auto a = Add(kMe, 1); a->is_undoredo = true; return a; }(), 0},
        {"another user's remove",
         std::make_shared<IntermediateActionRemove>(IntermediateObjectID(kOther, 9), IntermediateObjectID(kMe, 1)), 0},
        {"my remove", std::make_shared<IntermediateActionRemove>(IntermediateObjectID(kMe, 9), IntermediateObjectID(kOther, 1)), 1},
        {"anybody's clear", std::make_shared<IntermediateActionClear>(IntermediateObjectID(kOther, 9)), 1},
        {"a cursor", std::make_shared<IntermediateActionCursor>(IntermediateObjectID(kMe, 9)), 0},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty list, so the count belongs to that action alone.
        list.Reset();
        Append({c.action});
        EXPECT_EQ(list.GetItemCount(), c.steps) << c.what;
    }
    // The remove step names the removed element; undoing it recovers that one.
    list.Reset();
    // Index 4 is "my remove" in the table above, so a case inserted before it would shift this
    // index.
    Append({cases[4].action});
    auto r = UndoOne();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->iot, static_cast<uint32_t>(IT_RECOVER));
    EXPECT_TRUE(static_cast<IntermediateObjectRecover&>(*r).redoId == IntermediateObjectID(kOther, 1));
}

TEST_F(UndoList, MovesFoldWhileTheButtonIsDown)
{
    // The list remembers the button state from the previous insert. The third move arrives with
    // the flag down but the remembered state still up from the drag, so it joins the first step;
    // by the fourth both say released and a new step starts.
    UpdateGlobalFlag(true);
    Append({Move(kMe, 1, 1.0f)});
    Append({Move(kMe, 1, 2.0f)});
    UpdateGlobalFlag(false);
    Append({Move(kMe, 1, 4.0f)}); // reported after the release: still folded
    Append({Move(kMe, 1, 8.0f)}); // the next drag
    ASSERT_EQ(list.GetItemCount(), 2u);
    // The latest step comes back first: 8 stands alone, then the folded 1 + 2 + 4 = 7.
    auto second = UndoOne();
    auto first = UndoOne();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->offset.x, -7.0f);
    EXPECT_EQ(second->offset.x, -8.0f);
}

TEST_F(UndoList, FoldedMoveSumsOrKeepsTheLastOffset)
{
    // The same three moves run for both kinds, because folding treats their offsets differently: a
    // diagram adds them up, 1 + 2 + 4 = 7, while a line's newer offset replaces the older one.
    for (const uint32_t type : {IT_DIAGRAM, IT_LINE}) {
        list.Reset();
        UpdateGlobalFlag(true);
        Append({Move(kMe, 1, 1.0f, type)});
        Append({Move(kMe, 1, 2.0f, type)});
        Append({Move(kMe, 1, 4.0f, type)});
        UpdateGlobalFlag(false);
        ASSERT_EQ(list.GetItemCount(), 1u);
        auto undo = UndoOne();
        ASSERT_TRUE(undo);
        EXPECT_EQ(undo->iot, static_cast<uint32_t>(IT_MOVE));
        EXPECT_EQ(undo->op_uid, 0u) << "move records carry no operator";
        EXPECT_TRUE(undo->is_move && undo->is_undoredo);
        // The record names the kind of element moved, since its own type is just IT_MOVE.
        EXPECT_EQ(static_cast<IntermediateObjectMove&>(*undo).moveFor, type);
        auto redo = RedoOne();
        ASSERT_TRUE(redo);
        if (type == IT_LINE) {
            EXPECT_EQ(redo->offset.x, 4.0f) << "a line keeps its last offset";
            EXPECT_EQ(undo->offset.x, -1.0f) << "and its first way back";
        } else {
            EXPECT_EQ(redo->offset.x, 7.0f);
            EXPECT_EQ(undo->offset.x, -7.0f);
        }
    }
}

TEST_F(UndoList, AnotherElementBetweenStopsTheFolding)
{
    UpdateGlobalFlag(true);
    Append({Move(kMe, 1, 1.0f)});
    Append({Move(kMe, 2, 1.0f)});
    // Only the last step can take in a move. Element 2 now sits between, so this move of element 1
    // becomes a third step even though the button is still down.
    Append({Move(kMe, 1, 1.0f)});
    UpdateGlobalFlag(false);
    EXPECT_EQ(list.GetItemCount(), 3u);
}

TEST_F(UndoList, ARedoneClearKeepsItsId)
{
    auto clear = std::make_shared<IntermediateActionClear>(IntermediateObjectID(kOther, 42));
    clear->clearType = 1;
    clear->clearPage = 3;
    Append({clear});
    auto undo = UndoOne();
    ASSERT_TRUE(undo);
    ASSERT_EQ(undo->iot, static_cast<uint32_t>(IT_RECOVER));
    // The recover record points at the clear action by its own id, 42, and not at the elements it
    // wiped.
    EXPECT_EQ(static_cast<IntermediateObjectRecover&>(*undo).doFor, static_cast<uint32_t>(IT_CLEAR));
    EXPECT_TRUE(static_cast<IntermediateObjectRecover&>(*undo).redoId == IntermediateObjectID(kOther, 42));
    auto redo = RedoOne();
    ASSERT_TRUE(redo);
    ASSERT_EQ(redo->iot, static_cast<uint32_t>(IT_CLEAR));
    // Unlike a recover record, which gets a fresh id, the redone clear returns under its original
    // one, so a later undo can name it again. The operator becomes the current user although the
    // id belongs to another.
    EXPECT_TRUE(redo->ioi == IntermediateObjectID(kOther, 42));
    EXPECT_EQ(static_cast<IntermediateObjectClear&>(*redo).clearType, 1);
    EXPECT_EQ(static_cast<IntermediateObjectClear&>(*redo).clearPage, 3);
    EXPECT_EQ(redo->op_uid, kMe);
}

TEST_F(UndoList, FirstTicksOfEachElementSurviveReset)
{
    Append({Add(kMe, 5)});
    UpdateGlobalFlag(true);
    Append({Move(kMe, 5, 1.0f)});
    UpdateGlobalFlag(false);
    // Reset drops the steps but not the ticks noted for each element, so element 5 still answers
    // 50 and 51.
    list.Reset();
    std::pair<int64_t, int64_t> ticks;
    ASSERT_EQ(list.GetObjTicks(IntermediateObjectID(kMe, 5), ticks), 1);
    EXPECT_EQ(ticks.first, 50);
    EXPECT_EQ(ticks.second, 51);
    // Element 6 was never appended, so the lookup reports 0.
    EXPECT_EQ(list.GetObjTicks(IntermediateObjectID(kMe, 6), ticks), 0);
}
