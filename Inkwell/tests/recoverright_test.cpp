// A recover is judged by the removal or clear it undoes: who took the
// element away may bring it back (and the presenter and assistant, who may
// change anyone's), not the author of what comes back.

#include "model/datacache.h"
#include "model/recordcheck.h"

#include <Common/path.h>
#include <Common/overrides.h>
#include <platform/text.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr uint32_t kPresenter = 500;
constexpr uint32_t kMember = 600;
constexpr uint32_t kOther = 700;
constexpr uint32_t kAssistant = 800;
const wid_t kSid{9, 1};

boardrights::Sender RolesOf(uint32_t uid)
{
    boardrights::Sender s;
    s.presenter = uid == kPresenter;
    s.assistant = uid == kAssistant;
    return s;
}

using ActionPtr = std::shared_ptr<IntermediateActionBase>;

ActionPtr Stroke(uint32_t author, uint64_t seq, int64_t tick)
{
    auto a = std::make_shared<IntermediateActionStroke>(IntermediateObjectID(author, seq));
    a->begin_tick = tick;
    a->end_tick = tick + 1;
    a->path[tick] = PointOpt(1, 1, 0);
    a->path[tick + 1] = PointOpt(2, 2, 0);
    a->state = 1;
    a->op_uid = author;
    return a;
}
ActionPtr Remove(uint32_t by, uint64_t seq, const IntermediateObjectID& target, int64_t tick)
{
    auto a = std::make_shared<IntermediateActionRemove>(IntermediateObjectID(by, seq), target);
    a->begin_tick = a->end_tick = tick;
    a->op_uid = by;
    return a;
}
ActionPtr Clear(uint32_t by, uint64_t seq, int32_t type, int64_t tick)
{
    auto a = std::make_shared<IntermediateActionClear>(IntermediateObjectID(by, seq));
    a->clearType = type;
    a->op_uid = by;
    a->begin_tick = a->end_tick = tick;
    return a;
}
ActionPtr Recover(uint32_t by, uint64_t seq, const IntermediateObjectID& target, uint32_t forType, int64_t tick)
{
    auto a = std::make_shared<IntermediateActionRecover>(IntermediateObjectID(by, seq), target, forType);
    a->begin_tick = a->end_tick = tick;
    return a;
}

// The page: the member's strokes 1 and 2 and the other's stroke 3; the
// presenter removed stroke 1, the member its own stroke 2, the member
// cleared its own elements as group (600, 9), the presenter cleared all.
TEST(RecoverRight, FollowsTheActItUndoes)
{
    TakenAwayLog log;
    for (const ActionPtr& a : {Stroke(kMember, 1, 1), Stroke(kMember, 2, 2), Remove(kPresenter, 5, {kMember, 1}, 3),
                               Remove(kMember, 6, {kMember, 2}, 4), Clear(kMember, 9, 1, 5)})
        log.Apply(*a, a->op_uid);
    TakenAwayLog cleared = log;
    cleared.Apply(*Stroke(kOther, 3, 6), kOther);
    cleared.Apply(*Clear(kPresenter, 10, -1, 7), kPresenter);
    const TakenBy takenBy = [&](const IntermediateObjectID& id) { return log.By(id); };
    const TakenBy afterClearAll = [&](const IntermediateObjectID& id) { return cleared.By(id); };
    const struct {
        const char* what;
        const TakenBy* taken;
        IntermediateObjectID target;
        uint32_t forType;
        const char* expected; // member, other, presenter, assistant
    } rows[] = {
        {"the member's stroke the presenter removed", &takenBy, {kMember, 1}, IT_LINE, "nnyy"},
        {"the member's stroke it removed itself", &takenBy, {kMember, 2}, IT_LINE, "ynyy"},
        {"the member's clear of its own", &takenBy, {kMember, 9}, IT_CLEAR, "ynyy"},
        {"a stroke nobody removed", &takenBy, {kOther, 3}, IT_LINE, "nnyy"},
        {"the other's stroke the presenter cleared", &afterClearAll, {kOther, 3}, IT_LINE, "nnyy"},
    };
    const uint32_t senders[] = {kMember, kOther, kPresenter, kAssistant};
    for (const auto& r : rows)
        for (size_t i = 0; i < 4; ++i) {
            auto recover = Recover(senders[i], 20 + i, r.target, r.forType, 8);
            const RecordVerdict expected = r.expected[i] == 'y' ? RecordVerdict::Accepted : RecordVerdict::NoRight;
            EXPECT_EQ(CheckReceivedRecord(senders[i], *recover, RolesOf, *r.taken), expected)
                << r.what << " recovered by " << senders[i];
        }
    // Without a page to ask, only who may change anyone's elements recovers.
    EXPECT_EQ(CheckReceivedRecord(kMember, *Recover(kMember, 30, {kMember, 2}, IT_LINE, 9), RolesOf),
              RecordVerdict::NoRight);
    // Once back, the element is no longer taken: a second recover is nobody's own.
    log.Apply(*Recover(kMember, 31, {kMember, 2}, IT_LINE, 9), kMember);
    EXPECT_EQ(log.By({kMember, 2}), 0u);
    log.Apply(*Remove(kPresenter, 32, {kMember, 2}, 10), kPresenter);
    EXPECT_EQ(log.By({kMember, 2}), kPresenter) << "removed again, by the presenter this time";
}

// The page cache applies a member's live recover only where the member took
// the element away itself.
TEST(RecoverRight, TheCacheKeepsAnElementThePresenterRemoved)
{
    km::test::TempDir program;
    Util::Path::SetCurrentUIDInt(100);
    Util::Path::OverrideModuleFolder(platform::Utf8ToWide(program.path()));
    {
        CCacheDataAccess cache(std::make_shared<CCacheUrlAccess>());
        cache.SetSenderRoles(RolesOf);
        cache.AppendVec(0, kSid, {Stroke(kMember, 1, 10), Stroke(kMember, 2, 11)}, nullptr);
        cache.AppendReal(kPresenter, kSid, {Remove(kPresenter, 5, {kMember, 1}, 20)}, nullptr);
        cache.AppendReal(kMember, kSid, {Remove(kMember, 6, {kMember, 2}, 21)}, nullptr);
        auto page = cache.GetSketchpadData(kSid);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->overlying_snap.size(), 0u);
        cache.AppendReal(kMember, kSid, {Recover(kMember, 7, {kMember, 1}, IT_LINE, 30)}, nullptr);
        EXPECT_EQ(page->overlying_snap.count({kMember, 1}), 0u) << "the presenter's removal was undone by a member";
        cache.AppendReal(kMember, kSid, {Recover(kMember, 8, {kMember, 2}, IT_LINE, 31)}, nullptr);
        EXPECT_EQ(page->overlying_snap.count({kMember, 2}), 1u) << "the member's own undo";
        cache.AppendReal(kPresenter, kSid, {Recover(kPresenter, 9, {kMember, 1}, IT_LINE, 32)}, nullptr);
        EXPECT_EQ(page->overlying_snap.count({kMember, 1}), 1u) << "the presenter's undo of its own removal";
    }
    Util::Path::OverrideModuleFolder(L"");
}

} // namespace
