// The room's frame on its own: a plain widget with the room's two layouts
// and a video area, and a host that records what the frame asks of it.
#include "roomframe.h"
#include "roomframehosts.h"

#include "meetingroommindialog.h"
#include "meetingroomscreentimetag.h"
#include "qglobaldata.h"
#include "roomsmallbuttons.h"
#include "testenv.h"

#include <testsupport/temphome.h>

#include <QPointer>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives a RoomFrame through its public calls and compares what it reports, and where its overlays
// stand, with positions worked out in each test. HostRecord is the state both sides share: a test
// writes signInTag and titleHeight, the frame reads them through RecordingHost, and the host
// counts the requests that come back. The host only refers to the record, so a test can still
// change the answers after the frame has taken the host over. The frame pointer has to be filled
// in before the first toggle, because ToggleFullScreen works through it.
struct HostRecord {
    QWidget* signInTag = nullptr;
    int titleHeight = 0;
    int tipBarPlacings = 0;
    int toggles = 0;
    RoomFrame* frame = nullptr;
};

class RecordingHost : public RoomFrameHost {
public:
    explicit RecordingHost(HostRecord& record) : r(record) {}
    QWidget* SignInTag() const override { return r.signInTag; }
    int ShownTitleBarHeight() const override { return r.titleHeight; }
    void PlaceOtherTipBar() override { ++r.tipBarPlacings; }
    // The room's own toggle flips the state the frame keeps.
    void ToggleFullScreen() override
    {
        ++r.toggles;
        RoomWindowState& w = r.frame->Window();
        // The wanted state is read before BackToNormal, so the flip does not depend on what that
        // call leaves behind.
        const bool full = !w.IsFullScreen();
        w.BackToNormal();
        w.SetFullScreen(full);
    }

private:
    HostRecord& r;
};

class RoomFrameTest : public PlainRoomTest {
protected:
    void SetUp() override
    {
        PlainRoomTest::SetUp();
        column = new QVBoxLayout;
        outer->addLayout(column);
        area = new QWidget(room.get());
        column->addWidget(area);
        // This spacer is the row RowHeight() reads back: it starts at 0, and without any spacer in
        // the column the reading would be -1.
        column->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
        room->resize(1000, 700);
        room->show();
        mini = new MeetingRoomMinDialog();
        frame = MakeFrame(column, area, mini, std::make_unique<RecordingHost>(host));
        // The host is built before the frame exists, so the pointer can only be set here.
        host.frame = frame;
    }
    int RowHeight() const { return ReservedRowHeight(column); }

    HostRecord host;
    QVBoxLayout* column = nullptr;
    QWidget* area = nullptr;
    // A QPointer turns null when the dialog is destroyed, which lets the tests see the deletion
    // without touching a dead object.
    QPointer<MeetingRoomMinDialog> mini;
    RoomFrame* frame = nullptr;
};

TEST_F(RoomFrameTest, TheMarginsTheToolBarRowAndTheMinimisedWindowAreTheFrames)
{
    frame->SetNormalMargins();
    EXPECT_EQ(frame->Margins(), QMargins(8, 8, 8, 8));
    frame->ClearMargins();
    EXPECT_EQ(frame->Margins(), QMargins(0, 0, 0, 0));

    frame->ReserveToolBarRow(76);
    EXPECT_EQ(RowHeight(), 76);
    frame->ReserveToolBarRow(0);
    EXPECT_EQ(RowHeight(), 0);

    frame->SetMinimumSize(1100, 654);
    EXPECT_EQ(frame->MinWidth(), 1100);
    EXPECT_EQ(frame->MinHeight(), 654);

    EXPECT_EQ(frame->MinDialog(), mini.data());
    frame->DeleteMinDialog();
    EXPECT_TRUE(mini.isNull());
    EXPECT_EQ(frame->MinDialog(), nullptr);
    frame->DeleteMinDialog(); // twice is harmless
}

TEST_F(RoomFrameTest, TheMinimisedWindowGoesWithTheFrame)
{
    ASSERT_FALSE(mini.isNull());
    // The frame stands in the room, so destroying the room takes the frame and its dialog along.
    // TearDown resets the same unique_ptr again, which does nothing once it is empty.
    room.reset();
    EXPECT_TRUE(mini.isNull());
}

TEST_F(RoomFrameTest, TheCornerOverlaysStandRightToLeftBelowAFullScreenTitle)
{
    QWidget sign(area);
    sign.resize(198, 32);
    host.signInTag = &sign;
    EXPECT_EQ(frame->FullScreenButton(), nullptr);
    frame->CreateScreenTags();
    WidgetFullScreenButton* button = frame->FullScreenButton();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(frame->TimeTag(), nullptr);
    frame->CreateScreenTags();
    EXPECT_EQ(frame->FullScreenButton(), button) << "made once";
    EXPECT_EQ(button->parentWidget(), area);
    EXPECT_EQ(frame->TimeTag()->parentWidget(), area);

    area->resize(900, 500); // the area's resize lays them out
    // The gap is 12 pixels from the right and the top, so the button's x is 888 minus its own
    // width.
    EXPECT_EQ(button->pos(), QPoint(900 - button->width() - 12, 12));
    EXPECT_GE(host.tipBarPlacings, 1);
    EXPECT_FALSE(frame->IsMeetingTimeCounted());
    EXPECT_EQ(sign.x(), button->x() - 198 - 10) << "no meeting time: next to the button";

    emit QGlobalData::Instance()->sigMeetingTimeStart();
    ASSERT_TRUE(frame->IsMeetingTimeCounted());
    frame->PlaceFullScreenButton();
    // Each overlay is placed from its right-hand neighbour with a gap of 10, so the sign-in tag
    // ends up 198 + 10 = 208 pixels left of the time tag.
    const int timeX = button->x() - frame->TimeTag()->width() - 10;
    EXPECT_EQ(frame->TimeTag()->pos(), QPoint(timeX, 12));
    EXPECT_EQ(sign.pos(), QPoint(timeX - 198 - 10, 12)) << "left of the time tag";

    // In full screen the title bar lies over the video: below it while shown.
    host.titleHeight = 35;
    EXPECT_EQ(frame->TagTop(), 12) << "outside full screen the title has its own row";
    frame->Window().SetFullScreen(true);
    // The 35 pixels of the shown title plus the usual gap of 12 make 47.
    EXPECT_EQ(frame->TagTop(), 47);
    frame->PlaceFullScreenButton();
    EXPECT_EQ(button->y(), 47);
    EXPECT_EQ(sign.y(), 47);
    host.titleHeight = 0;
    EXPECT_EQ(frame->TagTop(), 12) << "title hidden";
    // The tag is a local that dies with this test while the frame lives on until TearDown, so the
    // host must stop handing it out.
    host.signInTag = nullptr;
}

TEST_F(RoomFrameTest, WhileSharingOnOneDisplayTheTagsFloatOnThePrimaryDisplay)
{
    QWidget sign;
    sign.resize(198, 32);
    sign.setParent(area);
    host.signInTag = &sign;
    frame->CreateScreenTags();
    // The hub's share flag alone moves them.
    QGlobalData::Instance()->SetMySelfShare(true);
    EXPECT_TRUE(frame->TimeTag()->isWindow());
    EXPECT_TRUE(sign.isWindow());
    EXPECT_EQ(frame->TimeTag()->pos().y(), 12);
    frame->LayOutTags();
    EXPECT_TRUE(frame->TimeTag()->isWindow()) << "a layout while sharing keeps them floating";

    QGlobalData::Instance()->SetMySelfShare(false);
    EXPECT_FALSE(frame->TimeTag()->isWindow());
    EXPECT_FALSE(sign.isWindow());
    EXPECT_EQ(sign.parentWidget(), area);
    host.signInTag = nullptr;
    sign.setParent(nullptr);
}

TEST_F(RoomFrameTest, TheFullScreenButtonTogglesTheRoomAndShowsItsNewState)
{
    frame->CreateScreenTags();
    WidgetFullScreenButton* button = frame->FullScreenButton();
    frame->PlaceFullScreenButton();
    const QPoint placed = button->pos();

    frame->OnFullScreenButton();
    EXPECT_EQ(host.toggles, 1);
    EXPECT_TRUE(button->IsFullScreen());
    EXPECT_EQ(button->pos(), placed) << "from the normal room it stays";
    frame->OnFullScreenButton();
    EXPECT_FALSE(button->IsFullScreen());

    // Two toggles have brought the room back to normal, so the maximised flag is the only
    // difference from the first click. The step of 30 is measured from the position placed at the
    // start.
    frame->Window().SetMaximized(true);
    frame->OnFullScreenButton();
    EXPECT_EQ(button->pos(), placed + QPoint(0, 30)) << "from the maximised room it steps down first";
    EXPECT_TRUE(button->IsFullScreen());
}

} // namespace
