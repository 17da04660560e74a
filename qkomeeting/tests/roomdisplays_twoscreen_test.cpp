// The room on an X server with two monitors when the primary display's
// scale changes: it leaves the screen and comes back centred on the second
// display, and the user is told once.
#include "dlgtormsgbox.h"
#include "meetingroomdialogaccess.h"
#include "dualscreensource.h"
#include "extendscreendlg.h"
#include "extendscreenmanager.h"
#include "qglobaldata.h"
#include "meetingroomdialog.h"
#include "testenv.h"
#include "tiphook.h"
#include "twomonitorsfixture.h"
#include "velmoraappmanager.h"
#include "videoctrl.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <komeetingdll/sharemanager.h>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The real screens, with a primary scale the test changes.
class RescaledDisplays : public DualScreenSource {
public:
    double scale = 1.0;
    // Set by a test ahead of the change; it stays unseen until the screen rectangles are read
    // again.
    double next = 1.0;
    QRect second;
    double PrimaryScaleFactor() const override { return scale; }
    QList<QRect> GetScreenQRects() override
    {
        // The new scale takes effect with this read. With next at 2.0, PrimaryScaleFactor still
        // gives 1.0 before the call and 2.0 after it, so code that compares the two sees a change.
        scale = next;
        return DualScreenSource::GetScreenQRects();
    }
    QRect GetSecondScreenRect() override { return second; }
};

class RoomTwoDisplaysTest : public TwoMonitorsControllerTest {
protected:
    void SetUp() override
    {
        TwoMonitorsControllerTest::SetUp();
        // A return inside the base SetUp leaves only that method, so a stopped setup has to be
        // asked for here. The wired pointer then stays null, which TearDown checks.
        if (SetUpStopped())
            return;
        TipHook::Clear();
        RoomSurroundings surroundings;
        surroundings.displays = {50, 100};
        room = std::make_unique<MeetingRoomDialog>(nullptr, surroundings);
        room->show();
        room->InitRoom(stMsgContent(), false);
        // Kept before the swap for two uses: the first test emits the screen change from this
        // source, while the values are read from the replacement, and TearDown puts it back.
        wired = DualScreenSource::Current();
        displays.second = second->availableGeometry();
        DualScreenSource::SetCurrent(&displays);
    }
    void TearDown() override
    {
        // The replacement is a member of the fixture and dies with it, so the static pointer must
        // not be left on it. A null here means SetUp stopped before the swap and there is nothing
        // to restore.
        if (wired)
            DualScreenSource::SetCurrent(wired == &displays ? nullptr : wired);
        DlgTORMsgBox::CloseAll();
        room.reset();
        TwoMonitorsControllerTest::TearDown();
    }
    // The room on the primary monitor, grown by the user: a fit would undo that.
    QSize GrowOnThePrimary()
    {
        const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
        room->move(primary.topLeft() + QPoint(20, 20));
        QCoreApplication::processEvents();
        room->resize(room->minimumWidth() + 120, room->minimumHeight() + 80);
        // An EXPECT, since the ASSERT macros return without a value and cannot be used in a method
        // that returns a size.
        EXPECT_TRUE(SpinUntil([&] { return room->width() == room->minimumWidth() + 120; }));
        QCoreApplication::processEvents();
        return room->size();
    }
    std::unique_ptr<MeetingRoomDialog> room;
    DualScreenSource* wired = nullptr;
    RescaledDisplays displays;
};

TEST_F(RoomTwoDisplaysTest, ANewPrimaryScaleMovesTheRoomToTheSecondDisplaysCentre)
{
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    // The client's main window, which does not move itself during a meeting.
    VelmoraAppManager app;
    app.velmoraInitialize();
    // The hub gets the address of a local object, so the pointer is set back to null at the end of
    // the test, before that object goes.
    QGlobalData::Instance()->m_pAppManager = &app;
    QWidget* main = app.GetMainWindow();
    ASSERT_NE(main, nullptr);
    const QString notice = QStringLiteral("主屏幕已切换，您可以重启Kolo会议获得更好的适配效果");
    displays.next = 2.0;
    emit wired->sgScreenChanged();
    // Read right after the emit, so the hiding has to happen within the signal; the return to the
    // screen may come later and is waited for.
    EXPECT_FALSE(room->isVisible()) << "the room leaves the screen first";
    ASSERT_TRUE(SpinUntil([&] { return room->isVisible(); }));
    // Computed once the room is back, from the size it has then. The position gets a wait of its
    // own, because the room may be visible before it has reached its place.
    const QPoint centre = RoomDisplayMoves::CentredOnDisplay(displays.second, room->size());
    ASSERT_TRUE(SpinUntil([&] { return room->pos() == centre; })) << "at " << room->pos().x() << "," << room->pos().y();
    EXPECT_EQ(QGuiApplication::screenAt(room->geometry().center()), second);
    EXPECT_EQ(main->pos(), RoomDisplayMoves::CentredOnDisplay(displays.second, main->size())) << "the main window goes along";
    ASSERT_TRUE(SpinUntil([&] { return TipHook::Texts().contains(notice); }));
    // The wait above ends at the first notice; the count also catches the same text shown twice.
    EXPECT_EQ(TipHook::Texts().count(notice), 1);
    QGlobalData::Instance()->m_pAppManager = nullptr;
}

TEST_F(RoomTwoDisplaysTest, TheMoreMenuKeepsToTheMonitorThatShowsTheRoom)
{
    // This test moves between the real monitors, so the real source replaces the rescaled one.
    DualScreenSource::SetCurrent(wired);
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    // The main window stays on the primary monitor.
    VelmoraAppManager app;
    app.velmoraInitialize();
    QGlobalData* hub = QGlobalData::Instance();
    hub->m_pAppManager = &app;
    room->move(second->availableGeometry().topLeft() + QPoint(20, 20));
    ASSERT_TRUE(SpinUntil([&] { return QGuiApplication::screenAt(room->geometry().center()) == second; }));
    hub->CreateMyVideoCtrl();
    // Well inside the room's monitor: the menu opens right of and below the cursor.
    const QPoint cursor = second->geometry().topLeft() + QPoint(100, 100);
    QCursor::setPos(cursor);
    // The new cursor position may not be reported at once, and the menu is placed by the cursor,
    // so the click waits for it.
    ASSERT_TRUE(SpinUntil([&] { return QCursor::pos() == cursor; }));
    room->slotClickAttendeeMore(hub->GetMyVideoCtrl());
    QWidget* menu = MeetingRoomDialogTestAccess::MoreMenu(*room);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    // For a window pos is already in screen coordinates; for a child it is relative to the parent
    // and has to be mapped before it is compared with the cursor.
    const QPoint at = menu->isWindow() ? menu->pos() : menu->mapToGlobal(QPoint(0, 0));
    // The menu starts 16 to the left of the cursor at the same height: a cursor 100, 100 into the
    // second monitor puts it at 84, 100 there.
    EXPECT_EQ(at, cursor + QPoint(-16, 0));
    menu->hide();
    hub->m_pAppManager = nullptr;
}

TEST_F(RoomTwoDisplaysTest, MovedOntoTheOtherMonitorTheRoomTakesThatMonitorsSize)
{
    DualScreenSource::SetCurrent(wired);
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    const QSize grown = GrowOnThePrimary();
    // Still on its monitor: a move keeps the size.
    room->move(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(40, 40));
    // Long enough for a fit to have run, had the move within one monitor set one off.
    SpinUntil([] { return false; }, 400);
    EXPECT_EQ(room->size(), grown);
    const QRect other = second->availableGeometry();
    room->move(other.topLeft() + QPoint(20, 20));
    ASSERT_TRUE(SpinUntil([&] { return QGuiApplication::screenAt(room->geometry().center()) == second; }));
    // A fit brings the room down to its minimum size, so the extra 120 by 80 given on the primary
    // monitor must be gone.
    EXPECT_TRUE(SpinUntil([&] { return room->size() == room->minimumSize(); }))
        << room->width() << "x" << room->height() << " min " << room->minimumWidth() << "x" << room->minimumHeight();
}

TEST_F(RoomTwoDisplaysTest, TheNextMeetingsRoomDoesNotTakeTheLastRoomsMonitorForItsOwn)
{
    DualScreenSource::SetCurrent(wired);
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    // This meeting's room ends on the second monitor.
    room->move(second->availableGeometry().topLeft() + QPoint(20, 20));
    ASSERT_TRUE(SpinUntil([&] { return QGuiApplication::screenAt(room->geometry().center()) == second; }));
    // Lets the move to the second monitor be followed through before the room is destroyed, so
    // that this monitor is the last one seen.
    SpinUntil([] { return false; }, 400);
    room.reset();

    // The next one opens on the primary monitor, grown by the user, and is
    // moved there: nothing to fit.
    room = std::make_unique<MeetingRoomDialog>();
    room->show();
    room->InitRoom(stMsgContent(), false);
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    const QSize grown = GrowOnThePrimary();
    // If the old room's monitor were still remembered, this move would pass for a crossing from
    // the second monitor to the first, and the fit would undo the grown size checked below.
    room->move(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(40, 40));
    SpinUntil([] { return false; }, 400);
    EXPECT_EQ(room->size(), grown);
}

TEST_F(RoomTwoDisplaysTest, AClickOnTheSecondScreenWindowInDualModeBringsTheRoomAndThatWindow)
{
    DualScreenSource::SetCurrent(wired);
    ExtendScreenManager* manager = ExtendScreenManager::GetInstance();
    CExtendScreenDlg* window = manager->GetExtendScreenDlg();
    ASSERT_NE(window, nullptr);
    // One click with its setting and outcome: the room returns whenever dual mode is on, the
    // second screen window only if no share runs as well.
    struct Case {
        const char* what;
        bool dual;
        ShareManager::ShareStatus share;
        bool roomBack;
        bool windowShown;
    };
    const Case cases[] = {{"not in dual mode", false, ShareManager::NoShare, false, false},
                          {"dual, no share", true, ShareManager::NoShare, true, true},
                          {"dual, a share runs", true, ShareManager::ShareScreen, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager->SetUserDualMode(c.dual);
        ShareManager::GetInstance().SetShareStatus(c.share);
        // Both are hidden before each click, so whatever is visible afterwards was brought back by
        // it.
        window->hide();
        room->hide();
        emit QGlobalData::Instance()->sigExtendWndClicked();
        EXPECT_EQ(room->isVisible(), c.roomBack);
        EXPECT_EQ(window->isVisible(), c.windowShown);
    }
    // The managers are singletons, so dual mode and the share status are put back for the tests
    // that follow.
    manager->SetUserDualMode(false);
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    window->hide();
}

} // namespace
