// The side panel on its own: a plain top-level widget for the room with the
// form's column, tabs and panel made bare, and a host that records what the
// panel asks of the room.
#include "roomsidepanels.h"

#include "roompaneldropmenu.h"
#include "sidepanelwidgets.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs RoomSidePanels against a real but plain room widget and a recording host, then checks the
// room's geometry, the style of each tab and the calls the host received. A test sets the room's
// situation in a HostState, drives the panels through calls such as ShowTab, PopOutCurrent or
// Order, and reads the results from the widgets and from the same HostState. The panels own the
// host object, so the state lives apart from it and is shared by reference. Tab 0 is the attendees
// and tab 1 the chat. The first members are answers given to the panels, the later ones record
// what the panels asked for.
struct HostState {
    int minWidth = 600;
    bool maximized = false;
    bool fullScreen = false;
    bool sharing = false;
    bool otherBoard = false;
    bool sideWnd = false;
    bool locked = false;
    int role = 3;
    QWidget* caption = nullptr;
    // Serves as both the available and the desktop rectangle, so the room for widening does not
    // depend on the machine's screen. The fixture's room spans x 100 to 1100, and 319 more pixels
    // still fit within 1900.
    QRect available{0, 0, 1900, 1000};

    bool toolBarAttendee = false;
    bool toolBarChat = false;
    int attendeeUnchecks = 0;
    QList<int> pagesShown;
    int refreshes = 0;
    int widenings = 0;
    // One entry per ChatPlaced call, true for floating and false for docked; tests read the last
    // one.
    QList<bool> chatPlaced;
    QList<bool> captionRequests;
};

class RecordingHost : public RoomSidePanelsHost {
public:
    // Keeps a reference, so a flag the test changes later is seen at the panels' next question.
    explicit RecordingHost(HostState& state) : s(state) {}
    int MinRoomWidth() const override { return s.minWidth; }
    bool RoomMaximized() const override { return s.maximized; }
    bool RoomFullScreen() const override { return s.fullScreen; }
    bool ShareRunning() const override { return s.sharing; }
    bool OtherShareBoard() const override { return s.otherBoard; }
    QRect AvailableRect() const override { return s.available; }
    QRect DesktopRect() const override { return s.available; }
    int LocalRole() const override { return s.role; }
    bool ChatAppMeeting() const override { return false; }
    int AttendeeCount() const override { return 7; }
    bool MeetingLocked() const override { return s.locked; }
    QWidget* CaptionPanel() const override { return s.caption; }
    void ShowCaptionPanel(bool show) override { s.captionRequests << show; }
    bool SideWndShown() const override { return s.sideWnd; }
    // The empty overrides satisfy the interface; no test here depends on these calls.
    void TabChanging(QWidget*, bool) override {}
    void RoomWidening() override { ++s.widenings; }
    void SetToolBarChecks(bool attendee, bool chat) override
    {
        s.toolBarAttendee = attendee;
        s.toolBarChat = chat;
    }
    void ToolBarAttendeeUnchecked() override { ++s.attendeeUnchecks; }
    void HideInviteTip() override {}
    void UpdateToolBarAttendeeCount() override {}
    void HideToolTip() override {}
    void AttendeePageShown(int page) override { s.pagesShown << page; }
    void RefreshRequests() override {}
    void RestartAttendeeRefresh() override { ++s.refreshes; }
    void ChatPlaced(bool floating) override { s.chatPlaced << floating; }
    void ChatFollowsPanel(QWidget*) override {}
    void RefreshChatTargets() override {}
    void RestorePopupAfterShare(QWidget*) override {}

private:
    HostState& s;
};

// Builds a fresh room, widgets and panels for each test. The host state must outlive the panels,
// because the host they own writes into it.
class RoomSidePanelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        room.setGeometry(100, 100, 1000, 700);
        w = BareSidePanel(&room);
        // An explicit hide before room.show(), since showing a parent also shows every child that
        // was not hidden explicitly.
        w.column->hide();
        w.attendeeTab->setText(QStringLiteral("参会者"));
        w.chatTab->setText(QStringLiteral("聊天"));
        w.attendeeTab->setGeometry(0, 0, 120, 40);
        w.chatTab->setGeometry(120, 0, 120, 40);
        // Qt ignores setChecked(false) on the checked button of an auto-exclusive set, so leaving
        // both tabs unchecked takes more than a plain uncheck.
        for (QPushButton* b : {w.attendeeTab, w.chatTab}) {
            b->setCheckable(true);
            b->setAutoExclusive(true);
        }
        w.dropButton->setGeometry(0, 10, 20, 20);
        for (int i = 0; i < 3; ++i)
            w.attendeePages->addWidget(new QWidget(w.attendeePages));
        // The room must be on screen, because isVisible() on a child is true only when its
        // ancestors are visible too.
        room.show();
        panels = std::make_unique<RoomSidePanels>(nullptr, std::make_unique<RecordingHost>(host), w);
    }
    void TearDown() override
    {
        // Ends the panels while the room's widgets and the host state still exist.
        panels.reset();
    }

    QWidget room;
    RoomSidePanels::Widgets w;
    HostState host;
    std::unique_ptr<RoomSidePanels> panels;
};

// The docked column adds 319 pixels: the room goes from 1000 to 1319 wide and its minimum from 600
// to 919, and both return when the last docked tab closes.
TEST_F(RoomSidePanelsTest, OneDockedTabAtATimeWidensTheRoomOnceAndClosingNarrowsIt)
{
    const QRect before = room.geometry();
    panels->ShowTab(0, true);
    EXPECT_EQ(panels->AttendeeStyle(), RoomSidePanels::kDocked);
    EXPECT_TRUE(panels->IsWidened());
    EXPECT_EQ(room.geometry(), QRect(before.topLeft(), QSize(before.width() + 319, before.height())));
    EXPECT_EQ(room.minimumWidth(), host.minWidth + 319);
    EXPECT_EQ(w.videoFrame->width(), 1000) << "the video keeps its width, only the column is added";
    EXPECT_TRUE(host.toolBarAttendee);
    EXPECT_FALSE(host.toolBarChat);
    EXPECT_EQ(host.pagesShown, QList<int>{0}) << "the open attendee page with its search";
    EXPECT_FALSE(w.panel->isWindow());
    EXPECT_TRUE(w.column->isVisible());

    // The chat takes the attendees' place in the same column.
    panels->ShowTab(1, true);
    EXPECT_EQ(panels->AttendeeStyle(), RoomSidePanels::kHidden);
    EXPECT_EQ(panels->ChatStyle(), RoomSidePanels::kDocked);
    // Still 1319 and not 1638: swapping tabs reuses the column instead of adding a second one.
    EXPECT_EQ(room.width(), before.width() + 319);
    EXPECT_TRUE(w.chatTab->isChecked());
    EXPECT_FALSE(w.attendeeTab->isChecked());
    EXPECT_EQ(host.chatPlaced.back(), false);

    // Closing the attendee tab, which is not open, leaves the chat's column.
    panels->ShowTab(0, false);
    EXPECT_EQ(room.width(), before.width() + 319);
    EXPECT_EQ(panels->ChatStyle(), RoomSidePanels::kDocked);

    panels->ShowTab(1, false);
    EXPECT_FALSE(panels->IsWidened());
    EXPECT_EQ(room.geometry(), before);
    EXPECT_EQ(room.minimumWidth(), host.minWidth);
    EXPECT_FALSE(host.toolBarChat);
    // A lower bound, because closing may report the uncheck more than once.
    EXPECT_GE(host.attendeeUnchecks, 1);
    EXPECT_TRUE(w.column->isHidden());
    EXPECT_FALSE(w.chatTab->isChecked()) << "the exclusive tab buttons can all be unchecked";
}

// Each row gives one reason not to widen. The expected size depends on the tab and the role: chat
// is 520x580, attendees are 400x460 for role 3 and 520x500 for roles 1 and 2.
TEST_F(RoomSidePanelsTest, WhereTheRoomCannotWidenTheTabFloatsInItsOwnForm)
{
    const struct {
        const char* name;
        bool maximized, fullScreen, sharing, otherBoard;
        int role;
        int tab;
        QSize size;
    } cases[] = {
        {"maximised, attendee", true, false, false, false, 3, 0, QSize(400, 460)},
        {"full screen, host", false, true, false, false, 1, 0, QSize(520, 500)},
        {"sharing, chat", false, false, true, false, 3, 1, QSize(520, 580)},
        {"another's whiteboard", false, false, false, true, 2, 0, QSize(520, 500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All flags are set in every round, so nothing from the previous row remains; the panels
        // themselves are shared by the rows, so each round has to end with both tabs hidden.
        host.maximized = c.maximized;
        host.fullScreen = c.fullScreen;
        host.sharing = c.sharing;
        host.otherBoard = c.otherBoard;
        host.role = c.role;
        const QRect before = room.geometry();
        panels->ShowTab(c.tab, true);
        EXPECT_EQ(c.tab == 0 ? panels->AttendeeStyle() : panels->ChatStyle(), RoomSidePanels::kFloating);
        EXPECT_FALSE(panels->IsWidened());
        EXPECT_EQ(room.geometry(), before);
        EXPECT_TRUE(w.panel->isWindow());
        EXPECT_TRUE(w.panel->isVisible());
        EXPECT_EQ(w.panel->size(), c.size);

        // The bar's button only raises a floating tab; the panel's close hides it.
        panels->ShowTab(c.tab, false);
        EXPECT_TRUE(w.panel->isVisible());
        // CloseCurrent acts on the current tab, so the row's tab is selected first.
        w.tabs->setCurrentIndex(c.tab);
        panels->CloseCurrent();
        EXPECT_EQ(panels->AttendeeStyle(), RoomSidePanels::kHidden);
        EXPECT_EQ(panels->ChatStyle(), RoomSidePanels::kHidden);
        EXPECT_FALSE(w.panel->isVisible());
    }
}

// The tab still docks, but the column takes its space from the existing width, leaving the room at
// 1000.
TEST_F(RoomSidePanelsTest, BesideTheCaptionSideWindowTheRoomKeepsItsWidth)
{
    host.sideWnd = true;
    const QRect before = room.geometry();
    panels->ShowTab(0, true);
    EXPECT_EQ(panels->AttendeeStyle(), RoomSidePanels::kDocked);
    EXPECT_EQ(room.geometry(), before);
}

TEST_F(RoomSidePanelsTest, PoppingOutADockedTabNarrowsTheRoomBack)
{
    const QRect before = room.geometry();
    panels->ShowTab(1, true);
    // Without a widened room here, finding the old geometry afterwards would prove nothing.
    ASSERT_TRUE(panels->IsWidened());
    panels->PopOutCurrent();
    EXPECT_EQ(panels->ChatStyle(), RoomSidePanels::kFloating);
    EXPECT_FALSE(panels->IsWidened());
    EXPECT_EQ(room.geometry(), before);
    EXPECT_TRUE(w.panel->isWindow());
    EXPECT_EQ(host.chatPlaced.back(), true);

    // The floating attendee frame's own buttons: float, then hide.
    panels->ShowTab(0, true);
    panels->HideAttendee();
    EXPECT_EQ(panels->AttendeeStyle(), RoomSidePanels::kHidden);
    EXPECT_FALSE(w.panel->isVisible());
}

TEST_F(RoomSidePanelsTest, TheDropMenuEntriesActOnTheCurrentTab)
{
    const QRect before = room.geometry();
    panels->ShowTab(1, true);
    QWidget* menu = panels->DropMenu()->Window();
    // Finds a menu button by its exact caption and gives null when there is none, so both captions
    // are asserted before anything is clicked.
    const auto entry = [menu](const char* text) -> QPushButton* {
        for (QPushButton* b : menu->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(text))
                return b;
        return nullptr;
    };
    ASSERT_NE(entry("弹出"), nullptr);
    ASSERT_NE(entry("关闭"), nullptr);

    // The room is a top-level widget, so its geometry, and this centre point, are in screen
    // coordinates.
    panels->ToggleDropMenu(room.geometry().center());
    ASSERT_TRUE(menu->isVisible());
    entry("弹出")->click();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(panels->ChatStyle(), RoomSidePanels::kFloating);
    EXPECT_EQ(room.geometry(), before) << "the docked column went with the tab";

    // The chat is floating by now; opening the attendees makes them the current tab, which the
    // close entry then hides.
    panels->ShowTab(0, true);
    panels->ToggleDropMenu(room.geometry().center());
    entry("关闭")->click();
    EXPECT_EQ(panels->AttendeeStyle(), RoomSidePanels::kHidden);
    EXPECT_FALSE(w.panel->isVisible());
}

TEST_F(RoomSidePanelsTest, TheFloatingPanelFollowsTheDragAndKeepsItsSize)
{
    // The cursor's screen position. The local position stays (5, 5) in every event, so the drag
    // distance can come only from the screen position.
    const QPoint start(300, 300);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), start, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    EXPECT_FALSE(panels->DragFloating(&press)) << "a docked or hidden panel is not dragged";

    // No tab has been opened yet; popping out floats the current one, the attendees.
    panels->PopOutCurrent();
    ASSERT_EQ(panels->AttendeeStyle(), RoomSidePanels::kFloating);
    w.panel->move(200, 150);
    const QPoint origin = w.panel->pos();
    EXPECT_TRUE(panels->DragFloating(&press));
    // A move event names no button of its own; the held left button is in the second argument. The
    // cursor goes 40 right and 25 up, taking a panel at (200, 150) to (240, 125).
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), start + QPoint(40, -25), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    EXPECT_TRUE(panels->DragFloating(&move));
    EXPECT_EQ(w.panel->pos(), origin + QPoint(40, -25));
    EXPECT_EQ(w.panel->size(), QSize(400, 460));
    QMouseEvent hover(QEvent::MouseMove, QPointF(5, 5), start + QPoint(90, 90), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    panels->DragFloating(&hover);
    EXPECT_EQ(w.panel->pos(), origin + QPoint(40, -25)) << "no button, no move";
}

TEST_F(RoomSidePanelsTest, WindowStateChangesCloseOrDockThePanelsAndMoveTheCaptionColumn)
{
    // Entering full screen closes both tabs.
    panels->ShowTab(0, true);
    panels->Order(1, 1, 0, false);
    EXPECT_EQ(panels->AttendeeStyle(), RoomSidePanels::kHidden);
    EXPECT_TRUE(w.panel->isHidden());

    // The caption column hides and comes back without the panel.
    QWidget caption(&room);
    // A child created after its parent was shown stays hidden until it is shown itself.
    caption.show();
    host.caption = &caption;
    // The column is shown by hand so that the next order has something to hide.
    w.column->show();
    panels->Order(1, 3, 0, false);
    EXPECT_TRUE(caption.isHidden());
    EXPECT_TRUE(w.column->isHidden());
    panels->Order(1, 4, 0, false);
    EXPECT_FALSE(caption.isHidden());
    EXPECT_FALSE(w.column->isHidden());
    EXPECT_TRUE(w.panel->isHidden());

    panels->Order(2, 0, 3, false);
    panels->Order(2, 0, 6, false);
    // The exact list also shows that the earlier orders made no caption request: 3 asks for the
    // caption panel and 6 asks for it to go.
    EXPECT_EQ(host.captionRequests, (QList<bool>{true, false}));
}

TEST_F(RoomSidePanelsTest, TheLockMarksShowOnlyInALockedMeeting)
{
    panels->CreateLockIcons();
    ASSERT_NE(panels->TitleLockIcon(), nullptr);
    ASSERT_NE(panels->TabLockIcon(), nullptr);
    EXPECT_EQ(panels->TabLockIcon()->parentWidget(), w.attendeeTab);

    panels->UpdateLockIcons();
    // isHidden() reads the mark's own flag, so a hidden ancestor cannot make the check pass.
    EXPECT_TRUE(panels->TabLockIcon()->isHidden());
    EXPECT_TRUE(panels->TitleLockIcon()->isHidden());

    host.locked = true;
    // UpdateLockIcons is not called after locking; opening a tab, and popping it out below, must
    // refresh the marks by themselves.
    panels->ShowTab(0, true);
    EXPECT_FALSE(panels->TabLockIcon()->isHidden());
    EXPECT_TRUE(panels->TitleLockIcon()->isHidden()) << "the title mark is the floating title's";

    panels->PopOutCurrent();
    EXPECT_FALSE(panels->TitleLockIcon()->isHidden());
    EXPECT_GT(panels->TitleLockIcon()->x(), w.floatingTitle->x()) << "right of the title's text";
}

} // namespace
