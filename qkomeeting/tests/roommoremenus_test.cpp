// The room's two more menus on their own: a plain widget for the room and a
// host that records which menus it was asked to wire.
#include "roommoremenus.h"

#include "moremenuwidget.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "toolbarmorewidget.h"
#include "toolbarwidget.h"

#include <komeetingdll/cglobal.h>
#include <testsupport/temphome.h>

#include <QAbstractButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Kept outside the host, which is moved into the menus, so the test can still read it. The
// pointers are not owned, and the number of entries tells how often a widget was handed over for
// wiring.
struct HostRecord {
    std::vector<ToolBarMoreWidget*> panels;
    std::vector<MoreMenuWidget*> menus;
};

class RecordingHost : public RoomMoreMenusHost {
public:
    explicit RecordingHost(HostRecord& record) : r(record) {}
    void WirePanel(ToolBarMoreWidget* panel) override { r.panels.push_back(panel); }
    void WireMenu(MoreMenuWidget* menu) override { r.menus.push_back(menu); }

private:
    HostRecord& r;
};

class RoomMoreMenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QGlobalData::Instance()->CreateMyVideoCtrl();
        room = std::make_unique<QWidget>();
        room->setGeometry(100, 100, 900, 600);
        // A child widget counts as visible only while its parent is shown, so the checks on
        // isVisible() need the room on screen.
        room->show();
        // The fixture never deletes this pointer. TearDown drops only the room it was built on, so
        // it must not be used after that.
        menus = new RoomMoreMenus(room.get(), std::make_unique<RecordingHost>(host));
    }
    void TearDown() override { room.reset(); }

    // Members are built in this order and destroyed in reverse, so the home directory is there
    // before the client and outlasts it, and the record outlasts the room.
    km::test::TempHome home;
    ClientFixture client;
    HostRecord host;
    std::unique_ptr<QWidget> room;
    RoomMoreMenus* menus = nullptr;
};

TEST_F(RoomMoreMenusTest, ThePanelIsMadeOnceWiredOnceAndHiddenOnlyWhenShown)
{
    EXPECT_EQ(menus->ExistingPanel(), nullptr);
    EXPECT_FALSE(menus->HidePanel()) << "no panel yet";
    ToolBarMoreWidget* panel = menus->Panel(1);
    // An assertion that stops the test, since the lines below dereference the panel.
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), room.get());
    EXPECT_EQ(menus->Panel(3), panel) << "a later role finds the same panel";
    EXPECT_EQ(menus->ExistingPanel(), panel);
    ASSERT_EQ(host.panels.size(), 1u);
    EXPECT_EQ(host.panels.front(), panel);

    // HidePanel() returns true only if it hid a visible panel. It gives false before the panel is
    // made, false while it is made but hidden, true once after show(), then false again.
    EXPECT_FALSE(menus->HidePanel()) << "made, not shown";
    panel->show();
    EXPECT_TRUE(menus->HidePanel());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(menus->HidePanel());

    // A panel deleted elsewhere is made again, and wired again.
    delete panel;
    // The deletion happened behind the menus' back, so they must notice it and report no panel
    // instead of handing out a dangling pointer.
    EXPECT_EQ(menus->ExistingPanel(), nullptr);
    ToolBarMoreWidget* again = menus->Panel(1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(host.panels.size(), 2u);
    EXPECT_EQ(host.panels.back(), again);
}

TEST_F(RoomMoreMenusTest, ThePanelOpensOverTheToolBarsMoreButtonAndItsHidingUnchecksIt)
{
    menus->ShowPanelOverToolBar(nullptr, 1);
    EXPECT_EQ(menus->ExistingPanel(), nullptr) << "without a tool bar nothing is made";

    auto* bar = new ToolBarWidget(room.get());
    // The bar lies inside the 900 by 600 room, from 500 to 576, so its global origin differs from
    // the room's.
    bar->setGeometry(0, 500, 900, 76);
    bar->show();
    menus->ShowPanelOverToolBar(bar, 1);
    ToolBarMoreWidget* panel = menus->ExistingPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // The expected place comes from the same static function, so this checks what is fed into it:
    // the bar's global origin, the button's position within the bar and the panel's size once
    // shown.
    EXPECT_EQ(panel->pos(), ToolBarMoreWidget::PositionOverToolBar(bar->mapToGlobal(QPoint(0, 0)),
                                                                   bar->GetMoreMenuPos(), panel->size(),
                                                                   CGlobal::Instance().IsWin7()));
    EXPECT_EQ(host.panels.size(), 1u);

    // Found by its object name and checked by hand, so that the unchecking below can be seen.
    auto* more = bar->findChild<QAbstractButton*>(QStringLiteral("toolButtonMore"));
    ASSERT_NE(more, nullptr);
    more->setChecked(true);
    menus->HidePanelOf(bar);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(more->isChecked());
    // A hidden panel leaves the button as it is.
    more->setChecked(true);
    // The panel is already hidden, so this call must not touch the button. The null bar after it
    // only has to be survived.
    menus->HidePanelOf(bar);
    EXPECT_TRUE(more->isChecked());
    menus->HidePanelOf(nullptr);
}

TEST_F(RoomMoreMenusTest, TheMenuStaysOnTheRoomsScreenNearTheCursor)
{
    const QRect desk(0, 0, 1920, 1080); // right() 1919, bottom() 1079
    const QSize size(180, 300);
    struct Case {
        QPoint cursor;
        QPoint at;
        const char* what;
    };
    // The menu starts 16 px left of the cursor and flips once it would pass the last pixel. At x
    // 1755 it starts at 1739 and 1739 + 180 = 1919 still fits; at 1756 the sum is 1920, so it
    // moves to 1756 - 180 + 15 = 1591. Downwards 779 + 300 = 1079 fits, while 780 gives 1080 and
    // moves the menu up to 480. Each axis is decided on its own.
    const Case cases[] = {
        {{500, 400}, {484, 400}, "room enough: 16 px left of the cursor, at its height"},
        {{1800, 400}, {1800 - 180 + 15, 400}, "right edge: to the cursor's left"},
        {{1755, 400}, {1739, 400}, "ends exactly on right(): stays"},
        {{1756, 400}, {1756 - 180 + 15, 400}, "one past right(): flips"},
        {{500, 900}, {484, 600}, "bottom edge: above the cursor"},
        {{500, 779}, {484, 779}, "ends exactly on bottom(): stays"},
        {{500, 780}, {484, 480}, "one past bottom(): flips"},
        {{1900, 1000}, {1735, 700}, "corner: both"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoomMoreMenus::MenuPosition(c.cursor, size, desk), c.at) << c.what;
}

TEST_F(RoomMoreMenusTest, TheMenuIsMadeOnceAndShowsTheParticipantAtTheCursor)
{
    EXPECT_EQ(menus->Menu(), nullptr);
    MORE_MENU_CONTACT_INFO info;
    info.strUserId = "u-7";
    const QRect desk(0, 0, 1920, 1080);
    const QPoint cursor(400, 300);
    menus->ShowMenu(info, true, cursor, desk);
    MoreMenuWidget* menu = menus->Menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(host.menus.size(), 1u);
    EXPECT_EQ(host.menus.front(), menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->ContactInfo().strUserId, "u-7");
    // The menu's size is read after it was shown, so the expected place uses the size it has then.
    const QPoint at = RoomMoreMenus::MenuPosition(cursor, menu->size(), desk);
    // A top-level widget reports its position in global coordinates, a child in those of its
    // parent, so the expected point is converted for a child.
    EXPECT_EQ(menu->pos(), menu->isWindow() ? at : room->mapFromGlobal(at));

    info.strUserId = "u-8";
    // Another participant, the other flag and a cursor near the corner: the same menu must take
    // over the new contact and move, without a second wiring.
    menus->ShowMenu(info, false, QPoint(1900, 1000), desk);
    EXPECT_EQ(menus->Menu(), menu) << "one menu per room";
    EXPECT_EQ(host.menus.size(), 1u) << "wired once";
    EXPECT_EQ(menu->ContactInfo().strUserId, "u-8");
    const QPoint flipped = RoomMoreMenus::MenuPosition(QPoint(1900, 1000), menu->size(), desk);
    EXPECT_EQ(menu->pos(), menu->isWindow() ? flipped : room->mapFromGlobal(flipped));
}

} // namespace
