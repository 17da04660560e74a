// The video area's corner overlays: placement rules as tables, and the
// tags floating on the primary display while this client shares.
#include "controllerfixture.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "meetingroomscreentimetag.h"
#include "qglobaldata.h"
#include "roomsmallbuttons.h"

#include <gtest/gtest.h>

namespace {

// In an area 1000 wide, the button (40) lands at 948, the time tag (183) at 755 and the sign (198)
// at 547. When the time is not counted, the sign moves up to 740, beside the button, while the
// time tag still gets its usual place.
TEST(MeetingRoomRulesTest, CornerOverlaysStandRightToLeftWithTenPixelGaps)
{
    const struct {
        int top;
        bool counted;
        QPoint button, time, sign;
    } cases[] = {
        {12, true, {1000 - 40 - 12, 12}, {948 - 183 - 10, 12}, {755 - 198 - 10, 12}},
        {12, false, {948, 12}, {755, 12}, {948 - 198 - 10, 12}},
        {12 + 40, true, {948, 52}, {755, 52}, {547, 52}},
    };
    for (const auto& c : cases) {
        const ScreenTagPlaces p = ScreenTagPlacesInArea(1000, c.top, 40, 183, 198, c.counted);
        EXPECT_EQ(p.button, c.button) << c.top << c.counted;
        EXPECT_EQ(p.time, c.time) << c.top << c.counted;
        EXPECT_EQ(p.sign, c.sign) << c.top << c.counted;
    }
    // On a 1920-wide primary display: right() is 1919.
    const ScreenTagPlaces shared = ScreenTagPlacesOnDisplay(QRect(0, 0, 1920, 1080), 183, 198, true);
    // No button stands on the display, so the time tag comes first from the right at 1726 and the
    // sign follows at 1518. Without a counted time the sign starts at 1711.
    EXPECT_EQ(shared.time, QPoint(1919 - 183 - 10, 12));
    EXPECT_EQ(shared.sign, QPoint(1919 - 183 - 10 - 198 - 10, 12));
    EXPECT_EQ(ScreenTagPlacesOnDisplay(QRect(0, 0, 1920, 1080), 183, 198, false).sign, QPoint(1919 - 198 - 10, 12));
}

class RoomTagsTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        GiveAnonymousSession();
        room = std::make_unique<MeetingRoomDialog>();
        room->show();
        room->InitRoom(SignalEventRecord(), false);
    }
    void TearDown() override
    {
        // The share flag lives in the process-wide hub, so it is cleared here even when a test
        // stops halfway. The room goes before the base fixture takes down what it set up.
        QGlobalData::Instance()->SetMySelfShare(false);
        room.reset();
        ControllerTest::TearDown();
    }
    std::unique_ptr<MeetingRoomDialog> room;
};

TEST_F(RoomTagsTest, TheTagsFloatWhileSharingAndComeBackAfterwards)
{
    QWidget sign;
    sign.resize(198, 32);
    room->SetSignInTag(&sign);
    ASSERT_NE(room->FullScreenButton(), nullptr);
    room->UpdateFullScreenButtonPos();
    const QWidget* area = room->form().widgetAttendeeVideoLayout;
    EXPECT_EQ(room->FullScreenButton()->pos(), QPoint(area->width() - room->FullScreenButton()->width() - 12, 12));
    EXPECT_FALSE(room->ScreenTimeTag()->isWindow());
    EXPECT_EQ(sign.x(), room->FullScreenButton()->x() - 198 - 10) << "no meeting time: next to the button";

    QGlobalData::Instance()->SetMySelfShare(true);
    // The same call serves both directions and follows the share flag, so the flag has to be set
    // first: true makes the tags windows of their own, false makes them children of the video area
    // again.
    room->ShowScreenTagForLocalShare();
    EXPECT_TRUE(room->ScreenTimeTag()->isWindow());
    EXPECT_TRUE(sign.isWindow());
    EXPECT_EQ(room->ScreenTimeTag()->pos().y(), 12);

    QGlobalData::Instance()->SetMySelfShare(false);
    room->ShowScreenTagForLocalShare();
    EXPECT_FALSE(room->ScreenTimeTag()->isWindow());
    EXPECT_FALSE(sign.isWindow());
    EXPECT_EQ(sign.parentWidget(), area);
    // The sign is a local object and the room outlives it until TearDown. The room must forget the
    // pointer, and the sign must leave its parent, because a Qt parent deletes its children.
    room->SetSignInTag(nullptr);
    sign.setParent(nullptr);
}

} // namespace
