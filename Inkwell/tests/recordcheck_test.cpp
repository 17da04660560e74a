// The one check of received records: the authenticated sender against the
// operator a record names, and what that sender may make.
#include "model/recordcheck.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr uint32_t kPresenter = 500;
constexpr uint32_t kMember = 600;
constexpr uint32_t kOther = 700;

std::shared_ptr<IntermediateActionBase> StrokeOf(uint32_t author)
{
    auto s = std::make_shared<IntermediateActionStroke>(IntermediateObjectID(author, 1));
    s->path[10] = PointOpt(1.0f, 1.0f);
    return s;
}

std::shared_ptr<IntermediateActionBase> ClearBy(uint32_t by, uint32_t op, int32_t type)
{
    auto c = std::make_shared<IntermediateActionClear>(IntermediateObjectID(by, 2));
    c->clearType = type;
    c->op_uid = op;
    return c;
}

std::shared_ptr<IntermediateActionBase> RemoveBy(uint32_t by, uint32_t owner)
{
    auto r = std::make_shared<IntermediateActionRemove>(IntermediateObjectID(by, 3), IntermediateObjectID(owner, 1));
    r->op_uid = by;
    return r;
}

std::shared_ptr<IntermediateActionBase> CursorOf(uint32_t owner)
{
    return std::make_shared<IntermediateActionCursor>(IntermediateObjectID(owner, 4));
}

std::shared_ptr<IntermediateActionBase> MovieOf(uint32_t author, uint32_t owner)
{
    auto m = std::make_shared<IntermediateActionMoive>(IntermediateObjectID(author, 5));
    m->owner = owner;
    return m;
}

TEST(RecordCheck, SenderAndRightsTable)
{
    const RecordPrivilege privileged = [](uint32_t uid) { return uid == kPresenter; };
    const struct {
        const char* what;
        uint32_t stamp;
        std::shared_ptr<IntermediateActionBase> record;
        RecordVerdict verdict;
    } cases[] = {
        {"own stroke", kMember, StrokeOf(kMember), RecordVerdict::Accepted},
        {"another's stroke from a member", kMember, StrokeOf(kOther), RecordVerdict::NoRight},
        {"another's stroke from the presenter", kPresenter, StrokeOf(kOther), RecordVerdict::Accepted},
        {"a member's clear-all", kMember, ClearBy(kMember, kMember, -1), RecordVerdict::NoRight},
        {"a member's clear of its own", kMember, ClearBy(kMember, kMember, 1), RecordVerdict::Accepted},
        {"a clear-all naming the presenter from a member", kMember, ClearBy(kPresenter, kPresenter, -1),
         RecordVerdict::ForgedSender},
        {"the presenter's clear-all", kPresenter, ClearBy(kPresenter, kPresenter, -1), RecordVerdict::Accepted},
        {"an unstamped clear-all of a member", 0, ClearBy(kMember, kMember, -1), RecordVerdict::NoRight},
        {"an unstamped clear-all of the presenter", 0, ClearBy(kPresenter, kPresenter, -1), RecordVerdict::Accepted},
        {"a member removing another's element", kMember, RemoveBy(kMember, kOther), RecordVerdict::NoRight},
        {"a member removing its own", kMember, RemoveBy(kMember, kMember), RecordVerdict::Accepted},
        {"the presenter removing another's", kPresenter, RemoveBy(kPresenter, kOther), RecordVerdict::Accepted},
        {"another's cursor, even from the presenter", kPresenter, CursorOf(kOther), RecordVerdict::NoRight},
        {"own cursor", kOther, CursorOf(kOther), RecordVerdict::Accepted},
        {"a movie owned by someone else", kMember, MovieOf(kMember, kOther), RecordVerdict::NoRight},
        {"own movie", kMember, MovieOf(kMember, kMember), RecordVerdict::Accepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckReceivedRecord(c.stamp, *c.record, privileged), c.verdict);
        if (c.verdict == RecordVerdict::Accepted)
            EXPECT_EQ(c.record->op_uid, RecordSender(c.stamp, *c.record));
    }
}

TEST(RecordCheck, SnapshotObjectsOfOthersNeedTheRight)
{
    const RecordPrivilege privileged = [](uint32_t uid) { return uid == kPresenter; };
    const IntermediateObjectStroke own(IntermediateObjectID(kMember, 1));
    const IntermediateObjectStroke others(IntermediateObjectID(kOther, 1));
    EXPECT_EQ(CheckReceivedObject(kMember, own, privileged), RecordVerdict::Accepted);
    EXPECT_EQ(CheckReceivedObject(kMember, others, privileged), RecordVerdict::NoRight);
    EXPECT_EQ(CheckReceivedObject(kPresenter, others, privileged), RecordVerdict::Accepted);
    EXPECT_EQ(CheckReceivedObject(0, others, privileged), RecordVerdict::Accepted);
}

} // namespace
