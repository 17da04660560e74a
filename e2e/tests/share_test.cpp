// Sharing as users on a desktop with a window manager meet it: one window
// shared from the source dialog (its thumbnail, its live content at the
// watcher, a second opening of the dialog), and a watcher's annotation over
// a screen share (what the sharer and the other watchers then see). Whole
// clients, one local cloud, real X input; what is checked is read from the
// X servers. Pictures go to build/e2e-artifacts/ as "share-<step>-...png".

#include "meetingfixture.h"
#include "probewindow.h"

#include <set>

using namespace e2e;

namespace {

constexpr uint32_t kRed = 0xd02828, kBlue = 0x2850d0, kGreen = 0x28b040;

class ShareFixture : public MeetingFixture {
protected:
    std::vector<Account> Accounts() const override
    {
        return {{"13800000011", "Ab123456", "王芳"}, {"13800000012", "Cd654321", "赵强"}, {"13800000013", "Ef112233", "陈静"}};
    }
    std::string EvidencePrefix() const override { return "share"; }

    QImage Keep(Seat& seat, const std::string& step, const std::string& what)
    {
        const QImage shot = seat.screen();
        SavePicture(shot, ArtifactFolder(), "share-" + step, seat.client->label(), what);
        return shot;
    }
};

class WindowShareTest : public ShareFixture {
protected:
    // With `reopen`, after the share's end B's view of it goes and a second
    // opening of the dialog is looked at too.
    void ShareOneWindow(bool reopen);
};

// A shares one window of another program: the source dialog's thumbnail
// shows it and none of A's own windows is offered; B's room shows the
// window as it is now, also after it changed and while it is covered.
TEST_F(WindowShareTest, OneWindowIsSharedWithItsCurrentContent)
{
    ShareOneWindow(false);
}

// After the end B shows the window no more, and a second opening of the
// dialog keeps the room, the dialog and its thumbnails in place (a share
// that started while the dialog was open left it minimised with the room,
// and it came back minimised, taking the room along).
TEST_F(WindowShareTest, AfterTheEndTheWatcherStopsAndASecondOpeningKeepsTheRoom)
{
    ShareOneWindow(true);
}

void WindowShareTest::ShareOneWindow(bool reopen)
{
    LogInAndMeet();
    if (HasFatalFailure())
        return;
    Seat& a = m_seats[0];
    Seat& b = m_seats[1];
    const QRect probePlace(1300, 560, 480, 360);
    ProbeWindow probe(a.display->name(), probePlace, kRed, "Colour probe");
    ASSERT_TRUE(probe.ok());

    ASSERT_TRUE(PressToolBar(a, "共享屏幕", RoleAndName("push button", "Colour probe")));
    std::optional<A11yNode> item = a.find(RoleAndName("push button", "Colour probe"));
    ASSERT_TRUE(item.has_value());
    // The thumbnail shows the window: red within the item, whatever covers
    // the window on the desktop.
    EXPECT_TRUE(Eventually([&] { return ColourShare(a.screen().copy(a.place(*item)), kRed) > 0.2; }))
        << "the thumbnail does not show the window";
    Keep(a, "01", "picker");
    // None of A's own windows is offered.
    std::optional<A11yNode> picker = a.windowWith(NameIs("选择共享内容"));
    ASSERT_TRUE(picker.has_value());
    std::set<std::string> own;
    for (const VirtualDisplay::Window& w : a.display->windowsOf(a.client->pid()))
        if (!w.title.empty())
            own.insert(w.title);
    EXPECT_FALSE(own.empty());
    for (const A11yNode& offered : FindAll(*picker, [](const A11yNode& n) { return n.role() == "push button"; }))
        EXPECT_EQ(own.count(offered.name()), 0u) << "A's own window \"" << offered.name() << "\" is offered";

    ASSERT_TRUE(Press(a, RoleAndName("push button", "Colour probe")));
    ASSERT_TRUE(PressButton(a, "确定"));
    // B sees the window's red, and then its blue.
    // On B the shared window shows in the room; B's other windows show people.
    const auto onB = [&](uint32_t rgb) { return ColourShare(b.screen(), rgb, b.windowsButRoom()); };
    EXPECT_TRUE(Eventually([&] { return onB(kRed) > 0.05; })) << "B does not show the window";
    Keep(b, "02", "red");
    probe.paint(kBlue);
    EXPECT_TRUE(Eventually([&] {
        return onB(kBlue) > 0.05 && onB(kRed) < 0.005;
    })) << "B does not show the window as it is now";
    Keep(b, "03", "blue");
    const double whole = onB(kBlue);
    // Covered by another window, the window is still what goes out, all of it.
    const QRect shared = probe.place();
    ProbeWindow cover(a.display->name(), QRect(shared.x() + shared.width() / 4, shared.y() + shared.height() / 4,
                                               shared.width() / 2, shared.height() / 2),
                      0x202020, "Cover");
    ASSERT_TRUE(cover.ok());
    ASSERT_TRUE(Eventually([&] { return ColourShare(a.screen().copy(shared), 0x202020) > 0.15; }))
        << "the cover does not lie over the shared window";
    probe.paint(kGreen);
    EXPECT_TRUE(Eventually([&] { return onB(kGreen) > 0.9 * whole; }))
        << "B does not show the covered window's new colour whole (" << whole << " of the screen before)";
    Keep(b, "04", "green");

    ASSERT_TRUE(EndOwnShare(a));
    if (!reopen)
        return;
    // After the end B's room shows people, whose camera pictures may hold
    // any colour: the share's tile is gone (A keeps one tile, her camera's)
    // and nothing beside the people's tiles keeps the window's colour.
    int tilesOfA = 0;
    const auto shareGoneOnB = [&] {
        std::optional<A11yNode> root = b.app();
        if (!root)
            return false;
        std::vector<QRect> people = b.windowsButRoom();
        tilesOfA = 0;
        for (const Seat& seat : m_seats)
            for (const A11yNode& tile : FindAll(*root, RoleAndName("filler", seat.account.nickname))) {
                if (tile.extents().isEmpty())
                    continue;
                people.push_back(b.place(tile));
                tilesOfA += seat.client == a.client;
            }
        return tilesOfA <= 1 && ColourShare(b.screen(), kGreen, people) < 0.005;
    };
    EXPECT_TRUE(Eventually(shareGoneOnB)) << "B still shows the window (" << tilesOfA << " tiles of A)";
    Keep(b, "05", "ended");

    // The second opening: the room stays, the dialog shows, and the
    // thumbnails lie within the dialog.
    ASSERT_TRUE(Eventually([&] {
        return (a.room = a.windowWith(RoleAndName("label", RoomTitle(m_number)))).has_value();
    }));
    probe.paint(kRed);
    ASSERT_TRUE(PressToolBar(a, "共享屏幕", RoleAndName("push button", "Colour probe")));
    ASSERT_TRUE((picker = a.windowWith(NameIs("选择共享内容"))).has_value());
    item = a.find(RoleAndName("push button", "Colour probe"));
    ASSERT_TRUE(item.has_value());
    EXPECT_TRUE(Eventually([&] { return ColourShare(a.screen().copy(a.place(*item)), kRed) > 0.2; }))
        << "the second opening's thumbnail does not show the window";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const QImage again = Keep(a, "06", "picker-again");
    const QRect pickerPlace = a.place(*picker);
    EXPECT_TRUE(a.showsWindowAt(a.place(*a.room))) << "the room went away when the dialog opened";
    EXPECT_TRUE(a.showsWindowAt(pickerPlace)) << "the dialog is not shown";
    EXPECT_TRUE(NotBlank(again.copy(pickerPlace)));
    // The room's tiles show people in any colour: what counts lies beside it.
    EXPECT_LT(ColourShare(again, kRed, {pickerPlace, probe.place(), a.place(*a.room)}), 0.001)
        << "thumbnails lie outside the dialog";
    ASSERT_TRUE(PressButton(a, "取消"));
}

class AnnotationTest : public ShareFixture {
protected:
    std::vector<std::string> Labels() const override { return {"A", "B", "C"}; }
    // The annotation layer is a translucent window over the share.
    bool WithCompositor() const override { return true; }
    // With `draw`, C also draws over the share and the stroke is looked for
    // on every screen.
    void AnnotateOverTheShare(bool draw);
};

// A shares the desktop (a grey field); C presses 批注. C's layer lies over
// the shared picture, clear where nothing is drawn: every screen still shows
// the field where the share is (no blank, black or board-grey cover, no
// plain full-screen board); when A ends the share, A's room and both
// watchers agree that nothing is shared and the layers go.
TEST_F(AnnotationTest, AWatchersAnnotationLayerLeavesTheShareInSight)
{
    AnnotateOverTheShare(false);
}

// The same road as above, with C drawing across the middle of its view of
// the share: C's own layer, the sharer's desktop and the other watcher's
// view show the pen's stroke (C's host takes strokes only with the board's
// edit right, which the meeting's join answer carries).
TEST_F(AnnotationTest, AWatchersAnnotationReachesTheSharerAndTheOtherWatcher)
{
    AnnotateOverTheShare(true);
}

void AnnotationTest::AnnotateOverTheShare(bool draw)
{
    LogInAndMeet();
    if (HasFatalFailure())
        return;
    Seat& a = m_seats[0];
    Seat& b = m_seats[1];
    Seat& c = m_seats[2];
    // Something to share: a grey field on A's desktop under the room.
    constexpr uint32_t kField = 0xb0b0b0;
    ProbeWindow field(a.display->name(), QRect(0, 0, VirtualDisplay::kWidth, VirtualDisplay::kHeight), kField,
                      "Grey field");
    ASSERT_TRUE(field.ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(a.activateRoom());

    ASSERT_TRUE(PressToolBar(a, "共享屏幕", RoleAndName("push button", "确定")));
    ASSERT_TRUE(Press(a, [](const A11yNode& n) { return n.role() == "push button" && n.name().rfind("桌面", 0) == 0; }));
    ASSERT_TRUE(PressButton(a, "确定"));
    for (Seat* watcher : {&b, &c})
        ASSERT_TRUE(Eventually([&] { return watcher->find(NameContains("您正在观看")).has_value(); }))
            << watcher->client->label() << " does not watch A's share";
    std::optional<A11yNode> bar = c.find(NameContains("您正在观看"));
    ASSERT_TRUE(bar.has_value());
    // 批注 is the bar's right end.
    const QRect barPlace = c.place(*bar);
    ASSERT_TRUE(ClickPlaceWhenReady(c, QRect(barPlace.right() - 40, barPlace.top(), 30, barPlace.height())));

    // C's board: a host of C's shows its layer over the share.
    ASSERT_TRUE(Eventually([&] { return !c.hostWindows().empty(); })) << "C's room shows no annotation board";
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Keep(c, "10", "annotating");
    for (Seat* seat : {&a, &b, &c}) {
        for (const VirtualDisplay::Window& w : seat->hostWindows())
            EXPECT_FALSE(w.title == "共享白板" && w.rect.width() >= VirtualDisplay::kWidth - 20)
                << seat->client->label() << " shows a plain full-screen board";
        EXPECT_TRUE(NotBlank(seat->screen())) << seat->client->label() << "'s screen is blank";
    }
    const QRect cRoom = c.place(*c.room);
    const QPoint from = cRoom.topLeft() + QPoint(cRoom.width() * 35 / 100, cRoom.height() * 45 / 100);
    const QPoint to = cRoom.topLeft() + QPoint(cRoom.width() * 65 / 100, cRoom.height() * 55 / 100);
    const QRect middle(VirtualDisplay::kWidth / 4, VirtualDisplay::kHeight / 4, VirtualDisplay::kWidth / 2,
                       VirtualDisplay::kHeight / 2);
    // Where B shows the same place of the share.
    const auto bPath = [&](QPoint p) { return b.place(*b.room).topLeft() + (p - cRoom.topLeft()); };
    // The field shows through every layer: on the sharer's desktop and in
    // both watchers' views of the share (a board's light grey or a black
    // cover is no field colour).
    EXPECT_GT(ColourShare(a.screen().copy(middle), kField), 0.8) << "A's desktop is covered";
    EXPECT_GT(ColourShare(c.screen().copy(QRect(from, to)), kField), 0.8) << "C's view of the share is covered";
    EXPECT_GT(ColourShare(b.screen().copy(QRect(bPath(from), bPath(to))), kField), 0.8)
        << "B's view of the share is covered";
    if (draw) {
        const long inkBefore = InkCount(a.screen().copy(middle));
        EXPECT_LT(InkAlongPath(c.screen(), from, to, 5), 0.3) << "C's share shows ink before the stroke";
        EXPECT_LT(InkAlongPath(b.screen(), bPath(from), bPath(to), 12), 0.3) << "B's share shows ink before the stroke";
        ASSERT_TRUE(LayerArmedAt(c, cRoom, from)) << "C's layer keeps the arrow cursor: its pen never takes a stroke";
        ASSERT_TRUE(c.input->drag(from, to));
        EXPECT_TRUE(Eventually([&] { return InkAlongPath(c.screen(), from, to, 5) > 0.6; }))
            << "C's stroke is not shown";
        Keep(c, "11", "stroke");
        // The sharer's desktop shows the stroke over its middle.
        EXPECT_TRUE(Eventually([&] { return InkCount(a.screen().copy(middle)) > inkBefore + 50; }))
            << "A does not show C's stroke";
        Keep(a, "11", "stroke");
        EXPECT_TRUE(Eventually([&] { return InkAlongPath(b.screen(), bPath(from), bPath(to), 12) > 0.5; }))
            << "B does not show C's stroke";
        Keep(b, "11", "stroke");
        for (Seat* seat : {&a, &b, &c})
            EXPECT_TRUE(NotBlank(seat->screen())) << seat->client->label() << "'s screen is blank";
    }

    // A ends the share: A's room and both watchers agree nothing is shared.
    ASSERT_TRUE(EndOwnShare(a));
    for (Seat* watcher : {&b, &c})
        EXPECT_TRUE(Eventually([&] { return !watcher->find(NameContains("您正在观看")).has_value(); }))
            << watcher->client->label() << " still watches";
    for (Seat* seat : {&a, &b, &c})
        EXPECT_TRUE(Eventually([&] { return seat->hostWindows().empty(); }))
            << seat->client->label() << "'s annotation board stays";
}

} // namespace
