// The older elements: a shape takes no record that is not newer than its
// last one, even while live actions are applied; a clear removes everything
// but the laser cursor, whoever cleared.
#include "boardfixture.h"

#include "model/boundshapes.h"
#include "sketchpad/sketchpadpage.h"

#include <Common/clockmeter.h>
#include <Common/path.h>

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

constexpr uint32_t kMe = 7;
const wid_t kSid{4, 1};

// One tick serves as both begin and end, so a record's age is that single number. The size, width
// and colour are the same for each record; only x and y move the shape, which is what the test
// looks at.
IntermediateObjectDiagram Record(int64_t tick, float x, float y)
{
    IntermediateObjectDiagram r(IntermediateObjectID(200, 1));
    r.begin_tick = r.end_tick = tick;
    r.xy = PointOpt(x, y, 0);
    r.wh = SizeOpt(10, 10, 0);
    r.pixel_width = PixelRational(4, 1000);
    r.color = "#FF0000FF";
    return r;
}

class ElementsV1 : public BoardFixture {
protected:
    void SetUp() override
    {
        Util::Path::SetCurrentUIDInt(kMe);
        // The engine's own ids come from the server clock, far beyond the
        // test's ids.
        UtilClockMeter::ServerTimeMeter::Reset(1700000000000);
        BoardFixture::SetUp();
    }
    // The live-actions flag is not a member of the fixture and outlives it, so it is put back here
    // for a test that stopped halfway with the flag still on.
    void TearDown() override
    {
        SetApplyingRealActions(false);
        BoardFixture::TearDown();
    }
};

} // namespace

TEST_F(ElementsV1, AShapeTakesOnlyNewerRecordsEvenFromLiveActions)
{
    CRhombusDiagram shape(kSid, IntermediateObjectID(100, 1), nullptr);
    shape.SetAttr(Record(10, 0, 0), 2);
    // The baseline from tick 10, with x at 0. Each case compares against it and not against the
    // case before, which works because the one record that is taken comes last; a case added after
    // it would need a baseline of its own.
    const Rect3D before = shape.GetRawRect();
    const struct {
        const char* what;
        bool live;
        int64_t tick;
        bool taken;
    } cases[] = {
        {"an older record", false, 5, false},
        {"an older live record", true, 5, false},
        {"the same tick, live", true, 10, false},
        {"a newer live record", true, 11, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetApplyingRealActions(c.live);
        shape.SetAttr(Record(c.tick, 50, 50), 2);
        SetApplyingRealActions(false);
        EXPECT_EQ(shape.GetRawRect().left != before.left, c.taken);
    }
    EXPECT_EQ(shape.GetLastTick(), 11);
}

TEST_F(ElementsV1, AClearKeepsTheLaserCursor)
{
    auto border = std::make_shared<CThickBorder>(IntermediateObjectID(kMe, 900000));
    CSketchpadPage page(kSid, border, nullptr);
    const Rect3D r(0, 0, 5, 5);
    // These must be in the page first, or the null lookups after the clear would pass without
    // proving anything.
    ASSERT_EQ(page.AddElementHelper(std::make_shared<RectElem>(ELEM_LINE, IntermediateObjectID(kMe, 1), r)), 1);
    ASSERT_EQ(page.AddElementHelper(std::make_shared<RectElem>(ELEM_TEXT, IntermediateObjectID(99, 2), r)), 1);
    ASSERT_EQ(page.AddElementHelper(std::make_shared<RectElem>(ELEM_LASER, IntermediateObjectID(99, 3), r)), 1);
    auto clear = std::make_shared<IntermediateObjectClear>();
    clear->ioi = IntermediateObjectID();
    // User 99 clears, yet the line belongs to kMe and the text to 99: both go, so ownership plays
    // no part. The laser cursor belongs to 99 as well and still stays.
    clear->op_uid = 99;
    clear->end_tick = 1000;
    page.ClearContent(clear);
    EXPECT_EQ(page.FindElem(IntermediateObjectID(kMe, 1)), nullptr);
    EXPECT_EQ(page.FindElem(IntermediateObjectID(99, 2)), nullptr);
    EXPECT_NE(page.FindElem(IntermediateObjectID(99, 3)), nullptr) << "the laser cursor stays";
}
