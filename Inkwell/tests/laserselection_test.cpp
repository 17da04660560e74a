/*
 * Drives the laser pointer and selection objects with hand-made records and checks what they send,
 * remove and show. The fixture puts recorders in place of the host's work, window and table, and
 * each test runs its main body between their installation and removal. Time moves only when a test
 * advances the clock, so a send that is held back appears after the clock has moved and the pool
 * is dispatched, or after an explicit flush.
 */
#include "modelfixture.h"

#include "model/laserpointer.h"
#include "model/selobj.h"

#include <Common/path.h>

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

const wid_t kSid{2, 3};

// Keeps each removal as an (object, user) pair in call order; page lookups yield null and the
// active element calls do nothing.
class RecordingTable final : public ISketchpadTable {
public:
    std::shared_ptr<ISketchpadPage> GetPageByObj(const IntermediateObjectID&) override { return nullptr; }
    int32_t RemoveElem(const IntermediateObjectID& ioi, const uint32_t& uid) override
    {
        removed.emplace_back(ioi, uid);
        return 1;
    }
    int GetActiveElem(ElemActiveDesc&, int32_t*) override { return 0; }
    void SetActiveElem(const ElemActiveDesc&, const int32_t&) override {}
    std::vector<std::pair<IntermediateObjectID, uint32_t>> removed;
};

// Begin and end ticks are equal, so one number dates the whole record. The path is keyed by each
// point's own tick; a repeated tick would keep only the last point.
IntermediateObjectCursor CursorRecord(int64_t tick, uint32_t state, std::vector<std::pair<int64_t, Point3D>> points)
{
    IntermediateObjectCursor r(IntermediateObjectID(200, 4));
    r.begin_tick = r.end_tick = tick;
    r.state = state;
    for (const auto& p : points)
        r.path[p.first] = PointOpt(p.second);
    return r;
}

class LaserSelTest : public testing::Test {
protected:
    template <typename Fn>
    void Run(Fn body)
    {
        AsSketchpadThread([&] {
            // Lives inside the lambda so that it outlasts the body: objects the body creates are
            // destroyed while the recorders are still installed.
            InstalledSeams seams(&work, &wnd, &table);
            body();
        });
    }
    RecordingHostWork work;
    RecordingHostWnd wnd;
    RecordingTable table;
};

} // namespace

TEST_F(LaserSelTest, ThePointerFollowsNewerRecordsAndLeavesOnRelease)
{
    // Set before the release so that the removal can be checked against a known user, 100.
    Util::Path::SetCurrentUIDInt(100);
    Run([&] {
        CLaserPointer laser(kSid, IntermediateObjectID(200, 4), nullptr);
        EXPECT_FALSE(laser.IsEnabled());
        // This record, passed with 2, does not show up among the sends counted below; the two that
        // do were passed with 1.
        laser.SetAttr(CursorRecord(10, 1, {}), 2);
        EXPECT_TRUE(laser.IsEnabled()) << "an empty path enables without moving";
        EXPECT_EQ(wnd.tips.size(), 1u);
        laser.SetAttr(CursorRecord(20, 1, {{20, Point3D(3, 4, 0)}}), 1);
        EXPECT_FLOAT_EQ((laser.GetBox().left + laser.GetBox().right) / 2, 3);
        EXPECT_FLOAT_EQ((laser.GetBox().top + laser.GetBox().bottom) / 2, 4);
        laser.SetAttr(CursorRecord(20, 2, {{20, Point3D(9, 9, 0)}}), 1);
        EXPECT_TRUE(table.removed.empty()) << "the same time stamp changes nothing, end 2 included";
        // Only 10 ms pass after the first send, so the release record is still held back when it
        // arrives.
        Clock().advance(10);
        // Of the two points the later one, tick 30, places the pointer: the box centre moves to x
        // = 7, not 5.
        laser.SetAttr(CursorRecord(30, 2, {{25, Point3D(5, 6, 0)}, {30, Point3D(7, 8, 0)}}), 1);
        EXPECT_FLOAT_EQ((laser.GetBox().left + laser.GetBox().right) / 2, 7);
        ASSERT_EQ(table.removed.size(), 1u);
        EXPECT_TRUE(table.removed[0].first == IntermediateObjectID(200, 4));
        EXPECT_EQ(table.removed[0].second, 100u) << "removed in the current user's name";
        // Pushes out the held release record without waiting for the clock, making it the second
        // call.
        laser.FlushActions();
        ASSERT_EQ(work.calls.size(), 2u);
        const auto& merged = static_cast<const IntermediateActionCursor&>(*work.calls[1].second.front());
        EXPECT_EQ(merged.path.size(), 2u) << "the release record, merged with nothing before it";
        EXPECT_EQ(merged.state, 2u);
        EXPECT_EQ(static_cast<const IntermediateActionCursor&>(*work.calls[0].second.front()).path.size(), 1u);
    });
}

TEST_F(LaserSelTest, CursorRecordsWithin400msAreMerged)
{
    Run([&] {
        CLaserPointer laser(kSid, IntermediateObjectID(200, 4), nullptr);
        for (int i = 0; i < 4; ++i) {
            // Records arrive at 0, 50, 100 and 150 ms. The first goes out alone; the points at
            // ticks 11, 12 and 13 wait and leave together, hence two calls and three points in the
            // second.
            laser.SetAttr(CursorRecord(10 + i, 1, {{10 + i, Point3D(static_cast<float>(i), 0, 0)}}), 1);
            Clock().advance(50);
        }
        Clock().advance(400);
        // Advancing the clock alone is not relied on to send; the dispatch runs the work that has
        // come due.
        ThreadPoolV4::DispatchInternal(nullptr);
        ASSERT_EQ(work.calls.size(), 2u);
        EXPECT_EQ(static_cast<const IntermediateActionCursor&>(*work.calls[1].second.front()).path.size(), 3u);
        EXPECT_NE(laser.GetFilePath().find(L"/meeting/shot.png"), std::wstring::npos);
    });
    _WhiteboardSettings_ settings = CMeetingHub::GetWhiteboardSettings();
    settings.bIs4KScreen = true;
    CMeetingHub::SetWhiteboardSettings(settings);
    CLaserPointer sharp(kSid, IntermediateObjectID(200, 5), nullptr);
    EXPECT_NE(sharp.GetFilePath().find(L"/meeting/shot4k.png"), std::wstring::npos);
    // The setting is shared beyond this test, so it is put back to false for whatever runs next.
    settings.bIs4KScreen = false;
    CMeetingHub::SetWhiteboardSettings(settings);
}

TEST_F(LaserSelTest, OwnSelectionsAreRelayedOthersAreNot)
{
    Run([&] {
        {
            CSelObj sel(kSid, IntermediateObjectID(100, 8), nullptr);
            IntermediateObjectSel record(IntermediateObjectID(100, 8));
            record.selId = IntermediateObjectID(200, 1);
            record.begin_tick = record.end_tick = 5;
            sel.ApplySelRecord(record, 2);
            EXPECT_TRUE(work.calls.empty()) << "another participant's selection sends nothing";
            for (int i = 0; i < 3; ++i) {
                // End ticks 10, 11 and 12 arrive 100 ms apart. The first is sent at once, and the
                // merged send carries the newest, 12.
                record.end_tick = 10 + i;
                sel.ApplySelRecord(record, 1);
                Clock().advance(100);
            }
            EXPECT_EQ(work.calls.size(), 1u) << "the first leaves at once";
            Clock().advance(300);
            ThreadPoolV4::DispatchInternal(nullptr);
            ASSERT_EQ(work.calls.size(), 2u) << "the next two leave as one";
            EXPECT_EQ(work.calls[1].second.front()->end_tick, 12);
            std::wstring dump;
            sel.Dump(dump);
            EXPECT_NE(dump.find(L"\t\t\t CSelObj ioi: 100_8\n"), std::wstring::npos);
        }
    });
}
