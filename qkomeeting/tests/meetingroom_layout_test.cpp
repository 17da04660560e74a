// The tool bar's two places (along the bottom of the content, floating over
// a full-screen room) in a real room, and the room's discussion role as its
// callers ask it.
#include "roompeoplefixture.h"
#include "meetingroomdialogaccess.h"

#include "meetingroomdialog_form.h"
#include "toolbarwidget.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/sharemanager.h>

#include "captionrightwgt.h"
#include "contactwgt.h"
#include "dualscreensource.h"
#include "meetingroommindialog.h"
#include "windowtitlewidget.h"

#include <QLayout>
#include <QAbstractButton>

#include <functional>

namespace {

// The width is 64 % of the area, at least 914 but never more than the area. For 1920 that is 1228,
// and x = (1920 - 1228) / 2 = 346. The top is the area's bottom() less 76; as QRect counts its
// last row inclusively, a height of 600 gives 599 - 76 = 523.
TEST(MeetingRoomRulesTest, TheFloatingToolBarIsCentredAtTheBottomOfTheArea)
{
    const struct {
        QRect area;
        QRect bar;
    } cases[] = {
        // Narrower than 914: the whole width.
        {QRect(0, 0, 800, 600), QRect(0, 523, 800, 76)},
        // 64 % below 914: raised to 914.
        {QRect(0, 0, 1280, 720), QRect(183, 643, 914, 76)},
        {QRect(0, 0, 1920, 1080), QRect(346, 1003, 1228, 76)},
        // A second display: centred by width alone, the bottom as given.
        {QRect(1920, 40, 1280, 1024), QRect(183, 987, 914, 76)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToolBarGeometry(c.area), c.bar) << c.area.width() << "x" << c.area.height();
}

// The left edge comes from the content and the width from the frame, so 900 wins over the
// content's 1000. The top is 75 px above the content's end: 8 + 600 - 75 = 533, and 718 - 75 =
// 643.
TEST(MeetingRoomRulesTest, TheBottomToolBarEndsWithTheContentAndTakesTheFrameWidth)
{
    EXPECT_EQ(BottomToolBarGeometry(QRect(8, 8, 1000, 600), 900), QRect(8, 533, 900, 76));
    EXPECT_EQ(BottomToolBarGeometry(QRect(0, 0, 1204, 718), 1204), QRect(0, 643, 1204, 76));
}

class RoomLayoutTest : public RoomPeopleTest {
protected:
    // The room is the application's meeting room, as in the client: where
    // the dual-screen manager exists (an earlier test made it), the layout
    // measures the application's room, not its own.
    void SetUp() override
    {
        // The base creates the room, so it has to run before the application is given the pointer.
        RoomPeopleTest::SetUp();
        app.SetMeetingRoomWidget(room.get());
        QGlobalData::Instance()->m_pAppManager = &app;
    }
    // Undone in reverse: the global pointer and the application's room are cleared while both
    // objects still exist, and only then does the base take its turn.
    void TearDown() override
    {
        QGlobalData::Instance()->m_pAppManager = nullptr;
        app.SetMeetingRoomWidget(nullptr);
        RoomPeopleTest::TearDown();
    }
    VelmoraAppManager app;
    const MeetingRoomDialog::Form& f() const { return MeetingRoomDialogTestAccess::form(*room); }
    ToolBarWidget* Bar() const { return MeetingRoomDialogTestAccess::form(*room).toolbarWidget; }
    // The expected place is worked out from the current geometry of content and frame, so it is
    // only meaningful after Settle().
    QRect Bottom() const
    {
        return BottomToolBarGeometry(f().widgetMeetingRoom->geometry(), f().MeetingRoomDialogFrame->width());
    }
    // Handling a resize or layout event can post further ones, so the queue is run through several
    // times before geometry is read.
    void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(RoomLayoutTest, TheBarFollowsTheContentBottomAndLeavesTheVideoUncovered)
{
    room->resize(1100, 700);
    Settle();
    // Being a direct child of the room makes the bar's geometry room coordinates, the ones
    // Bottom() and the mapped video rectangle are compared in.
    ASSERT_EQ(Bar()->parentWidget(), room.get());
    EXPECT_EQ(f().verticalLayout->indexOf(Bar()), -1) << "no layout item: the layout would undo its place";
    EXPECT_TRUE(Bar()->isVisible());
    EXPECT_FALSE(Bar()->IsFloatStyle());
    EXPECT_EQ(Bar()->geometry(), Bottom());
    // The frame sits deeper in the widget tree, so its corner is mapped to the room before it is
    // compared with the bar.
    const QRect video(f().MeetingRoomDialogFrame->mapTo(room.get(), QPoint(0, 0)), f().MeetingRoomDialogFrame->size());
    // bottom() is the last row inside the rectangle, so the video may reach the bar's first row
    // and go no further.
    EXPECT_LE(video.bottom(), Bar()->geometry().top()) << "the bar covers the video";

    // A resize of the video frame places the bar again.
    room->resize(1300, 760);
    Settle();
    EXPECT_EQ(Bar()->geometry(), Bottom());
    EXPECT_EQ(Bar()->width(), f().MeetingRoomDialogFrame->width());
}

TEST_F(RoomLayoutTest, FullScreenFloatsTheBarAndTheNormalRoomTakesItBack)
{
    room->resize(1100, 700);
    Settle();
    room->FullScreenUI(true);
    Settle();
    EXPECT_TRUE(Bar()->IsFloatStyle());
    EXPECT_TRUE(Bar()->isVisible());
    // In full screen the bar is measured against the available screen area, not the room's own
    // rectangle.
    EXPECT_EQ(Bar()->geometry(), FloatToolBarGeometry(QGlobalData::Instance()->GetCurAvailableRect(room.get())));
    // The video takes the bottom bar's row: no empty strip under a floating bar.
    EXPECT_EQ(f().MeetingRoomDialogFrame->geometry().bottom(), f().widgetMeetingRoom->height() - 1);
    // Without a share the room's own bottom row is not used in full screen.
    const QRect floating = Bar()->geometry();
    // The same call docks the bar in a normal room; during full screen it has to leave both the
    // style and the place alone.
    room->LayoutForShareState(false);
    EXPECT_TRUE(Bar()->IsFloatStyle());
    EXPECT_EQ(Bar()->geometry(), floating);

    room->FullScreenUI(false);
    Settle();
    EXPECT_FALSE(Bar()->IsFloatStyle());
    EXPECT_TRUE(Bar()->isVisible());
    EXPECT_EQ(Bar()->geometry(), Bottom());
    const QRect video(f().MeetingRoomDialogFrame->mapTo(room.get(), QPoint(0, 0)), f().MeetingRoomDialogFrame->size());
    EXPECT_LE(video.bottom(), Bar()->geometry().top()) << "the bar covers the video";
}

TEST_F(RoomLayoutTest, AFloatingBarStaysInsideANormalRoom)
{
    // Qt holds resize() to the minimum size, so the minimum is lowered first to let the room
    // become this small.
    room->setMinimumSize(400, 300);
    room->resize(600, 420);
    Settle();
    // The case only counts if the room doesn't cover the available screen area; otherwise a bar
    // placed by the screen could land inside it too.
    ASSERT_FALSE(room->geometry().contains(QGlobalData::Instance()->GetCurAvailableRect(room.get())));
    room->LayoutForShareState(true);
    EXPECT_TRUE(Bar()->IsFloatStyle());
    // At 600 x 420 the room is narrower than 914, so the bar takes the full width and starts at
    // 419 - 76 = 343.
    EXPECT_EQ(Bar()->geometry(), FloatToolBarGeometry(room->rect()));
    EXPECT_TRUE(room->rect().contains(Bar()->geometry())) << "the bar is out of reach";
}

TEST_F(RoomLayoutTest, DisplaySwitchesPutAFloatingBarBackAtTheBottom)
{
    room->InitRoom(stMsgContent(), false);
    room->resize(1100, 700);
    Settle();
    // Both signals come from the shared global object; the test never calls the room directly, so
    // the room has to be listening.
    const std::function<void()> switches[] = {
        [] { emit QGlobalData::Instance()->sigSwitchDualMode(false); },
        [] { emit QGlobalData::Instance()->sigSwitchPrimaryAndSecondScreen(); },
    };
    for (const auto& emitSwitch : switches) {
        room->LayoutForShareState(true);
        // The bar must really have left the bottom before each switch, or the checks after it
        // would pass with the signal ignored.
        ASSERT_TRUE(Bar()->IsFloatStyle());
        ASSERT_NE(Bar()->geometry(), Bottom());
        emitSwitch();
        Settle();
        EXPECT_FALSE(Bar()->IsFloatStyle());
        EXPECT_TRUE(Bar()->isVisible());
        EXPECT_EQ(Bar()->geometry(), Bottom());
    }
}

TEST_F(RoomLayoutTest, ABoardRunningAtTheJoinKeepsTheBarFloatingAndHidden)
{
    const struct {
        ShareManager::ShareStatus status;
        bool floating;
    } cases[] = {
        {ShareManager::ShareWhiteboard, true},
        {ShareManager::NoShare, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        // Each case needs a room that hasn't been initialised, because the share status is looked
        // at while joining.
        room = std::make_unique<MeetingRoomDialog>();
        room->show();
        // Set before InitRoom, as a board already running when the user joins would be.
        ShareManager::GetInstance().SetShareStatus(c.status);
        room->InitRoom(stMsgContent(), false);
        Settle();
        // Reset only after the events have run, and ahead of the checks so that the singleton is
        // clean for the next round.
        ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
        EXPECT_EQ(Bar()->IsFloatStyle(), c.floating);
        // isHidden() tells whether the bar itself was hidden, whatever the state of its parents,
        // so it suits both rows.
        EXPECT_EQ(Bar()->isHidden(), c.floating);
    }
}

TEST_F(RoomLayoutTest, TheDiscussionRoleComesFromTheDiscussionState)
{
    // Asked by name, as the tool bar asks it.
    auto asked = [this] {
        // A start value that is no role tells a call that returned nothing from one that returned
        // an empty role.
        QString auth = QStringLiteral("unset");
        // The name is looked up at run time, so renaming the method or making it uninvokable still
        // compiles and fails only here. The direct connection delivers the return value at once.
        EXPECT_TRUE(QMetaObject::invokeMethod(room.get(), "GetDiscussAuth", Qt::DirectConnection,
                                              Q_RETURN_ARG(QString, auth)));
        return auth;
    };
    EXPECT_TRUE(asked().isEmpty()) << "no role before the discussion state";
    const struct {
        const char* text;
        const char* auth;
    } cases[] = {
        {R"({"auth":"VIEWER","discuss_status":2})", "VIEWER"},
        {R"({"auth":"HOST","discuss_status":2})", "HOST"},
        {"not json", "HOST"},
    };
    for (const auto& c : cases) {
        room->OnGroupDiscussionAuth(QString::fromUtf8(c.text));
        EXPECT_EQ(asked(), QString::fromUtf8(c.auth)) << c.text;
        // The interface and the call by name have to give the same answer.
        EXPECT_EQ(static_cast<IMeetingRoom*>(room.get())->GetDiscussAuth(), QString::fromUtf8(c.auth)) << c.text;
    }
}

} // namespace

namespace {

// The display source's dual mode as the room asks it.
class DualModeSource : public DualScreenSource {
public:
    // Changed in place by a test, so the mode can flip without installing another source.
    bool dual = false;
    bool IsDualScreenMode() const override { return dual; }
};

// Adds to the layout fixture the clean-up of the global state that the full-screen tests change:
// the display source, the share status and the subtitle switch.
class RoomFullScreenTest : public RoomLayoutTest {
protected:
    void TearDown() override
    {
        // The source is a local of the test body and has ended by now, so the global pointer is
        // cleared before the room is taken down.
        DualScreenSource::SetCurrent(nullptr);
        ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
        CGlobal::Instance().m_bOpenSubtitles = false;
        RoomLayoutTest::TearDown();
    }
    WindowTitleWidget* Title() const { return f().windowTitleWidget; }
    QRect InRoom(QWidget* w) const { return QRect(w->mapTo(room.get(), QPoint(0, 0)), w->size()); }
};

TEST_F(RoomFullScreenTest, TheTitleBarLiesOverTheVideoInFullScreenAndGoesBackAboveItAfter)
{
    room->resize(1100, 700);
    Settle();
    // The starting place is pinned, since every exit from full screen has to bring the title back
    // to index 0.
    ASSERT_EQ(f().verticalLayoutMainAndSidebar->indexOf(Title()), 0);
    // Twice round, and a second exit, which must not add the bar again.
    const bool steps[] = {true, false, true, false, false};
    for (bool full : steps) {
        SCOPED_TRACE(full ? "full screen" : "normal");
        room->FullScreenUI(full);
        Settle();
        EXPECT_TRUE(Title()->isVisible());
        EXPECT_EQ(Title()->IsFullScreen(), full);
        EXPECT_EQ(Bar()->IsFloatStyle(), full);
        EXPECT_TRUE(Bar()->isVisible());
        // In full screen the title is out of the layout, which would otherwise reserve a row for
        // it and push the video down.
        EXPECT_EQ(f().verticalLayoutMainAndSidebar->indexOf(Title()), full ? -1 : 0);
        const QRect video = InRoom(f().MeetingRoomDialogFrame);
        if (full) {
            EXPECT_EQ(Title()->parentWidget(), room.get());
            EXPECT_EQ(Title()->geometry(), QRect(0, 0, room->width(), kTitleBarHeight));
            EXPECT_EQ(video, room->rect()) << "the video takes the whole room";
            EXPECT_EQ(f().widgetAttendeeVideoLayout->size(), room->size());
            EXPECT_FALSE(f().frameAttendeeAndChat->isVisible());
        } else {
            EXPECT_EQ(Title()->parentWidget(), f().widgetMeetingRoom);
            EXPECT_EQ(InRoom(Title()).topLeft(), f().widgetMeetingRoom->geometry().topLeft());
            EXPECT_EQ(Title()->width(), f().widgetMeetingRoom->width());
            // With an inclusive bottom(), the next free row is bottom() + 1: neither a gap nor an
            // overlap.
            EXPECT_EQ(video.top(), InRoom(Title()).bottom() + 1) << "the video starts under the title bar";
            EXPECT_LE(video.bottom(), Bar()->geometry().top()) << "the bar covers the video";
        }
    }
}

TEST_F(RoomFullScreenTest, FullScreenUnchecksTheAttendeeButton)
{
    room->resize(1100, 700);
    Settle();
    auto* attendee = Bar()->findChild<QAbstractButton*>(QStringLiteral("toolButtonAttendee"));
    ASSERT_NE(attendee, nullptr);
    // Only the button is set, no panel is opened, so full screen has to clear the mark even
    // without a panel to close.
    Bar()->SetAttendeeChecked(true);
    ASSERT_TRUE(attendee->isChecked());
    room->FullScreenUI(true);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::IsWidenedForSidePanel(*room));
    EXPECT_FALSE(attendee->isChecked());
}

TEST_F(RoomFullScreenTest, ReLayoutPutsTheBarBackOnlyWithoutAShareInANormalRoom)
{
    const struct {
        ShareManager::ShareStatus status;
        bool maximized;
        bool floating;
    } cases[] = {
        {ShareManager::NoShare, false, false},
        {ShareManager::ShareWhiteboard, false, true},
        // A maximised room takes the bar back whatever is shared.
        {ShareManager::ShareWhiteboard, true, false},
        {ShareManager::NoShare, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "share " << static_cast<int>(c.status) << " maximised " << c.maximized);
        // The rows share one room, so each sets its window state itself instead of relying on the
        // row before.
        if (c.maximized)
            room->slotShowMaximized();
        else
            MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
        Settle();
        // Every case starts from a floating bar; one that ends up docked was put back by reLayout
        // and by nothing else.
        room->LayoutForShareState(true);
        ASSERT_TRUE(Bar()->IsFloatStyle());
        ShareManager::GetInstance().SetShareStatus(c.status);
        room->reLayout(room->size());
        ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
        EXPECT_EQ(Bar()->IsFloatStyle(), c.floating);
        EXPECT_TRUE(Bar()->isVisible());
        if (!c.floating) {
            EXPECT_EQ(Bar()->geometry(), Bottom());
        }
    }
}

TEST_F(RoomFullScreenTest, ReLayoutInFullScreenHidesTheBarUnlessTheRoomIsInDualMode)
{
    DualModeSource displays;
    DualScreenSource::SetCurrent(&displays);
    room->resize(1100, 700);
    Settle();
    room->FullScreenUI(true);
    Settle();
    for (bool dual : {false, true}) {
        SCOPED_TRACE(dual ? "dual" : "single");
        displays.dual = dual;
        // Floats and places the bar again for the second round, after the single-display round has
        // hidden and moved it.
        room->LayoutForShareState(true);
        const QRect floating = Bar()->geometry();
        // A wrong width on purpose: reLayout has to stretch the title over the whole room again.
        Title()->resize(900, kTitleBarHeight);
        room->reLayout(room->size());
        EXPECT_EQ(Title()->geometry(), QRect(0, 0, room->width(), kTitleBarHeight));
        EXPECT_TRUE(Bar()->IsFloatStyle());
        if (dual) {
            EXPECT_TRUE(Bar()->isVisible());
            EXPECT_EQ(Bar()->geometry(), floating);
        } else {
            EXPECT_TRUE(Bar()->isHidden()) << "shown again by the mouse only";
            // Even while hidden the bar is centred, 20 px above the room's bottom edge, so it is
            // in place when it is shown. In dual mode reLayout leaves its place alone.
            EXPECT_EQ(Bar()->pos(), QPoint((room->width() - Bar()->width()) / 2,
                                           room->height() - Bar()->height() - 20));
        }
    }
}

TEST_F(RoomFullScreenTest, ReLayoutInFullScreenFillsTheSideColumnWithTheCaptions)
{
    // Turned on before the panel is asked for; TearDown turns it off again.
    CGlobal::Instance().m_bOpenSubtitles = true;
    room->resize(1100, 700);
    Settle();
    room->FullScreenUI(true);
    Settle();
    room->ShowCaptionPanel(true);
    ASSERT_NE(MeetingRoomDialogTestAccess::CaptionPanel(*room), nullptr);
    ASSERT_TRUE(MeetingRoomDialogTestAccess::CaptionPanel(*room)->isVisible());
    // Shown on purpose, so that finding it hidden afterwards proves that the captions took the
    // column over.
    f().WidgetAttendeeAndChat->show();
    room->reLayout(room->size());
    // The panel's geometry is relative to the column, so filling it means starting at 0, 0 with
    // the column's size.
    EXPECT_EQ(MeetingRoomDialogTestAccess::CaptionPanel(*room)->geometry(), QRect(QPoint(0, 0), f().frameAttendeeAndChat->size()));
    EXPECT_TRUE(f().frameAttendeeAndChat->isVisible());
    EXPECT_TRUE(f().WidgetAttendeeAndChat->isHidden());

    // With the captions hidden and the attendee part already hidden above, nothing is left to show
    // in the column.
    MeetingRoomDialogTestAccess::CaptionPanel(*room)->hide();
    room->reLayout(room->size());
    EXPECT_TRUE(f().frameAttendeeAndChat->isHidden()) << "an empty column stays closed";
}

TEST_F(RoomFullScreenTest, ReLayoutKeepsTheRaiseHandBubbleOverTheAttendeeButton)
{
    room->resize(1100, 700);
    Settle();
    room->ShowRaiseHandTip();
    ASSERT_NE(MeetingRoomDialogTestAccess::RaiseHandTip(*room), nullptr);
    ASSERT_TRUE(MeetingRoomDialogTestAccess::RaiseHandTip(*room)->isVisible());
    // The bar is floated first so that reLayout has to move it back down. The bubble must be
    // placed from the bar's final position, not from the one it had before.
    room->LayoutForShareState(true);
    room->reLayout(room->size());
    // The bubble stands 7 px right of the button's left edge and 7 px above the bar. With the bar
    // at 0, 643, the button at 500 and a bubble 40 high, that gives 507, 596.
    EXPECT_EQ(MeetingRoomDialogTestAccess::RaiseHandTip(*room)->pos(),
              QPoint(Bar()->x() + Bar()->GetAttendeeButtonX() + 7, Bar()->y() - MeetingRoomDialogTestAccess::RaiseHandTip(*room)->height() - 7));
    EXPECT_EQ(Bar()->geometry(), Bottom());
}

} // namespace
