// Sharing as users on a desktop with a window manager meet it: one window
// shared from the source dialog (its thumbnail, its live content at the
// watcher, a second opening of the dialog), and a watcher's annotation over
// a screen share (what the sharer and the other watchers then see). Whole
// clients, one local cloud, real X input; what is checked is read from the
// X servers. Pictures go to build/e2e-artifacts/ as "share-<step>-...png".

#include "meetingfixture.h"
#include "probewindow.h"

#include <X11/extensions/shape.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

using namespace e2e;

namespace {

constexpr uint32_t kRed = 0xd02828, kBlue = 0x2850d0, kGreen = 0x28b040;

// The box of the largest patch of pixels near `rgb` within `area` of the
// picture, beside the rectangles `outside` leaves out (people's tiles, whose
// stripes may hold the colour); empty when the patch is under `minimum`
// pixels.
QRect ColourBox(const QImage& shot, uint32_t rgb, const QRect& area, const std::vector<QRect>& outside = {},
                int minimum = 400)
{
    const QRect within = area.intersected(shot.rect());
    const int w = within.width(), h = within.height();
    if (w <= 0 || h <= 0)
        return {};
    std::vector<char> near(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QPoint p = within.topLeft() + QPoint(x, y);
            if (std::none_of(outside.begin(), outside.end(), [&](const QRect& r) { return r.contains(p); }))
                near[size_t(y) * w + x] = Near(shot.pixel(p), rgb, 40);
        }
    QRect best;
    int bestCount = 0;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (near[size_t(start)] != 1)
            continue;
        int count = 0, left = w, top = h, right = -1, bottom = -1;
        stack.assign(1, start);
        near[size_t(start)] = 2;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % w, y = i / w;
            ++count;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            for (const auto& [dx, dy] : {std::pair<int, int>{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < w && ny < h && near[size_t(ny) * w + nx] == 1) {
                    near[size_t(ny) * w + nx] = 2;
                    stack.push_back(ny * w + nx);
                }
            }
        }
        if (count > bestCount) {
            bestCount = count;
            best = QRect(QPoint(left, top), QPoint(right, bottom)).translated(within.topLeft());
        }
    }
    return bestCount >= minimum ? best : QRect();
}

// Takes the window off the screen by an empty bounding shape, or gives it
// its whole shape again: the test looks under a layer that way.
bool ShapeAway(const std::string& display, unsigned long window, bool away)
{
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    if (away) {
        XRectangle none{};
        XShapeCombineRectangles(d, window, ShapeBounding, 0, 0, &none, 0, ShapeSet, Unsorted);
    } else {
        XShapeCombineMask(d, window, ShapeBounding, 0, 0, None, ShapeSet);
    }
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

// The place within a box at the given shares of its width and height.
QPoint At(const QRect& box, double x, double y)
{
    return box.topLeft() + QPoint(int(box.width() * x + 0.5), int(box.height() * y + 0.5));
}

// Whether the picture shows ink within `radius` of the point.
bool InkNear(const QImage& shot, QPoint p, int radius)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (shot.rect().contains(p + QPoint(dx, dy)) && Ink(shot.pixel(p + QPoint(dx, dy))))
                return true;
    return false;
}

// Ink pixels within `area` farther than `band` from the segment; `outside`
// leaves rectangles out (people's tiles, whose pictures may be red).
long InkOffPath(const QImage& shot, const QRect& area, QPointF from, QPointF to, double band,
                const std::vector<QRect>& outside)
{
    const QPointF d = to - from;
    const double length2 = QPointF::dotProduct(d, d);
    long off = 0;
    const QRect within = area.intersected(shot.rect());
    for (int y = within.top(); y <= within.bottom(); y += 2)
        for (int x = within.left(); x <= within.right(); x += 2) {
            if (!Ink(shot.pixel(x, y)) ||
                std::any_of(outside.begin(), outside.end(), [&](const QRect& r) { return r.contains(x, y); }))
                continue;
            const QPointF p(x, y);
            const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - from, d) / length2, 0.0, 1.0) : 0.0;
            const QPointF q = from + d * t - p;
            off += std::sqrt(QPointF::dotProduct(q, q)) > band;
        }
    return off;
}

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
    // A sees the border marks round the shared window as it moves (its
    // frame's corners under the window manager), not round the screen; B's
    // view of the window holds none of them.
    constexpr uint32_t kMarks = 0x5998ff;
    const auto marksAtCorner = [&](const QImage& shot) {
        const QRect w = probe.place();
        return ColourShare(shot.copy(QRect(w.right() - 40, w.bottom() - 40, 52, 52)), kMarks);
    };
    double marked = 0;
    EXPECT_TRUE(Eventually([&] { return (marked = marksAtCorner(a.screen())) > 0.05; }))
        << "A shows no border mark at the shared window's corner (" << marked << ")";
    const QImage markedA = Keep(a, "02", "marks");
    EXPECT_LT(ColourShare(markedA.copy(QRect(VirtualDisplay::kWidth - 60, VirtualDisplay::kHeight - 60, 60, 60)), kMarks),
              0.01)
        << "A shows a border mark at the screen's corner";
    // The brackets' places in B's view: its corners (the room's own blue
    // buttons and tips lie elsewhere over it).
    QRect viewOnB;
    QImage shotB;
    EXPECT_TRUE(Eventually([&] {
        shotB = b.screen();
        return !(viewOnB = ColourBox(shotB, kRed, b.roomPlace(), b.windowsButRoom())).isEmpty();
    }));
    if (viewOnB.isEmpty())
        Keep(b, "02", "no-view");
    ASSERT_FALSE(viewOnB.isEmpty()) << "B's view of the window is not found in the room at "
                                    << Describe(b.roomPlace()) << " (red on B's screen: " << onB(kRed) << ")";
    for (const QPoint& corner : {viewOnB.topLeft(), viewOnB.bottomLeft(), viewOnB.bottomRight()}) {
        const QRect patch(corner - QPoint(12, 12), QSize(24, 24));
        std::vector<QRect> others;
        for (const QRect& r : b.windowsButRoom())
            others.push_back(r.translated(-patch.topLeft()));
        EXPECT_LT(ColourShare(shotB.copy(patch), kMarks, others), 0.01)
            << "B's view of the window holds a border mark at " << corner.x() << ", " << corner.y();
    }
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
    // A shares the desktop, on which a blue block lies; B (its attendee
    // panel open when told) draws across its view of the block, and the ink
    // is looked for over the block on A's desktop and in C's view.
    void StrokeOverTheBlock(bool panelOpen);
    // Presses 批注 at the right end of the seat's watching bar.
    bool PressAnnotate(Seat& seat);
    // Something for A to share: a grey field the size of the screen, a
    // window of another program, once A's screen shows it beside A's own
    // windows.
    std::unique_ptr<ProbeWindow> ShowField();
    // A brings its room forward over the desktop, shares the desktop from
    // the source dialog, and every watcher watches it.
    void ShareTheDesktop();

    static constexpr uint32_t kField = 0xb0b0b0;
};

std::unique_ptr<ProbeWindow> AnnotationTest::ShowField()
{
    Seat& a = m_seats[0];
    auto field = std::make_unique<ProbeWindow>(
        a.display->name(), QRect(0, 0, VirtualDisplay::kWidth, VirtualDisplay::kHeight), kField, "Grey field");
    if (!field->ok())
        return nullptr;
    double shown = 0;
    const auto beside = [&] {
        std::vector<QRect> own;
        for (const VirtualDisplay::Window& w : a.display->windowsOf(a.client->pid()))
            own.push_back(w.rect);
        return own;
    };
    if (!Eventually([&] { return (shown = ColourShare(a.screen(), kField, beside())) > 0.9; })) {
        ADD_FAILURE() << "the field does not show on A's desktop (" << shown << " of it beside A's windows)\n"
                      << a.display->stacking();
        return nullptr;
    }
    return field;
}

void AnnotationTest::ShareTheDesktop()
{
    Seat& a = m_seats[0];
    // The room over the field where the window manager put it: a press on
    // its tool bar before then reached the field.
    ASSERT_TRUE(a.activateRoom());
    ASSERT_TRUE(Eventually([&] { return a.display->windowAt(a.place(*a.room).center()).id == a.roomWindow; }))
        << "A's room does not come forward over the field: " << a.at(a.place(*a.room)) << "\n"
        << a.display->stacking();
    ASSERT_TRUE(PressToolBar(a, "共享屏幕", RoleAndName("push button", "确定")));
    ASSERT_TRUE(Press(a, [](const A11yNode& n) { return n.role() == "push button" && n.name().rfind("桌面", 0) == 0; }));
    ASSERT_TRUE(PressButton(a, "确定"));
    for (size_t i = 1; i < m_seats.size(); ++i)
        ASSERT_TRUE(Eventually([&] { return m_seats[i].find(NameContains("您正在观看")).has_value(); }))
            << m_seats[i].client->label() << " does not watch A's share";
}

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

// Without a compositing manager the layers are shaped to what they draw:
// the sharer's desktop and the watchers' views of the share stay in sight,
// and a stroke still reaches every screen.
class AnnotationWithoutCompositorTest : public AnnotationTest {
protected:
    bool WithCompositor() const override { return false; }
};

TEST_F(AnnotationWithoutCompositorTest, AWatchersAnnotationLayerLeavesTheShareInSight)
{
    AnnotateOverTheShare(false);
}

TEST_F(AnnotationWithoutCompositorTest, AWatchersAnnotationReachesTheSharerAndTheOtherWatcher)
{
    AnnotateOverTheShare(true);
}

// B draws across its view of a block on A's desktop: the ink lies over the
// block on A's desktop, start, middle and end within a few pixels, and over
// the block in C's view of the share (and nowhere else there).
TEST_F(AnnotationTest, AWatchersStrokeLandsOnTheSameContentForEveryone)
{
    StrokeOverTheBlock(false);
}

// The same while B's attendee panel is open: B's view of the share is
// narrower and elsewhere, and its layer and its strokes follow it.
TEST_F(AnnotationTest, WithTheAttendeePanelOpenTheStrokeStillLandsOnTheSameContent)
{
    StrokeOverTheBlock(true);
}

// B's room fills the screen when B presses 批注: the board's tool bar,
// whose place is the screen's foot unless the room gives one, stands clear
// of the room's tool bar there, and a press on 参会者 opens the attendee
// panel (it selected the board's 激光笔 under it).
TEST_F(AnnotationTest, InAFullScreenRoomTheBoardsToolBarLeavesTheRoomsToolBarFree)
{
    LogInAndMeet();
    if (HasFatalFailure())
        return;
    Seat& a = m_seats[0];
    Seat& b = m_seats[1];
    const std::unique_ptr<ProbeWindow> field = ShowField();
    ASSERT_TRUE(field);
    ShareTheDesktop();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(b.display->maximise(b.roomWindow));
    ASSERT_TRUE(Eventually([&] { return b.place(*b.room).width() > VirtualDisplay::kWidth - 40; }))
        << "B's room is not maximised";
    ASSERT_TRUE(Eventually([&] { return b.find(NameContains("您正在观看")).has_value(); }));
    ASSERT_TRUE(PressAnnotate(b));
    // The board's tool bar: the widest of the host's windows below the
    // screen's middle (the layer lies over the share's view, above it).
    const auto boardBar = [&]() -> QRect {
        QRect best;
        for (const VirtualDisplay::Window& w : b.hostWindows())
            if (w.title != "LayerSketchpadWnd" && w.rect.top() > VirtualDisplay::kHeight / 2 && w.rect.height() < 200 &&
                w.rect.width() > best.width())
                best = w.rect;
        return best;
    };
    // The room's tool bar shows while the pointer moves over the room.
    const auto roomBar = [&]() -> QRect {
        std::optional<A11yNode> attendees = b.find(ToolBarButton("参会者(3)"));
        return attendees && !attendees->extents().isEmpty() ? b.place(*attendees) : QRect();
    };
    QRect board, attendees;
    std::optional<MovingHand> hand;
    hand.emplace(b.display->name(), b.place(*b.room).center());
    const bool clear = Eventually([&] {
        board = boardBar();
        attendees = roomBar();
        return !board.isEmpty() && !attendees.isEmpty() && !board.intersects(attendees) &&
               board.bottom() < attendees.top();
    });
    hand.reset();
    Keep(b, "30", "full-screen");
    EXPECT_TRUE(clear) << "the board's tool bar (" << board.x() << ", " << board.y() << ", " << board.width() << " x "
                       << board.height() << ") is not above the room's 参会者 (" << attendees.x() << ", "
                       << attendees.y() << ", " << attendees.width() << " x " << attendees.height() << ")";
    EXPECT_TRUE(PressToolBar(b, "参会者(3)", [](const A11yNode& n) {
        return n.role() == "push button" && (n.name() == "全体静音" || n.name() == "申请发言");
    })) << "a press on 参会者 does not open B's attendee panel: " << b.at(attendees);
    Keep(b, "31", "panel");
    ASSERT_TRUE(EndOwnShare(a));
}

bool AnnotationTest::PressAnnotate(Seat& seat)
{
    std::optional<A11yNode> bar = seat.find(NameContains("您正在观看"));
    if (!bar)
        return false;
    const QRect barPlace = seat.place(*bar);
    // Once the room's window holds the place: a click sent earlier went to
    // whatever lay there and no layer ever opened.
    return ClickPlaceWhenReady(seat, QRect(barPlace.right() - 40, barPlace.top(), 30, barPlace.height()));
}

void AnnotationTest::StrokeOverTheBlock(bool panelOpen)
{
    LogInAndMeet();
    if (HasFatalFailure())
        return;
    Seat& a = m_seats[0];
    Seat& b = m_seats[1];
    Seat& c = m_seats[2];
    constexpr uint32_t kBlock = 0x2020b0;
    const std::unique_ptr<ProbeWindow> field = ShowField();
    ASSERT_TRUE(field);
    // Clear of A's floating video window (top right) and the share bars.
    ProbeWindow block(a.display->name(), QRect(1000, 600, 480, 280), kBlock, "Blue block");
    ASSERT_TRUE(block.ok());
    ASSERT_TRUE(Eventually([&] { return ColourShare(a.screen().copy(block.place()), kBlock) > 0.95; }))
        << "the block does not show on A's desktop";
    ShareTheDesktop();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(PressAnnotate(b));
    ASSERT_TRUE(Eventually([&] { return !b.hostWindows().empty(); })) << "B's room shows no annotation board";

    // Where a watcher shows the block, once its layer lies over its view of
    // the share (the block within the layer where it lies on A's desktop),
    // not over its whole desktop.
    const QRect blockOnA = block.place();
    const QRectF blockShares(double(blockOnA.x()) / VirtualDisplay::kWidth, double(blockOnA.y()) / VirtualDisplay::kHeight,
                             double(blockOnA.width()) / VirtualDisplay::kWidth,
                             double(blockOnA.height()) / VirtualDisplay::kHeight);
    std::map<Seat*, QRect> seen, rooms;
    const auto layerOverView = [&](Seat* watcher) {
        QRect room, box, layer;
        const bool placed = Eventually([&] {
            // Read again each time: a loaded client may answer one look at
            // its widgets late, and that look gives no place at all.
            room = watcher->place(*watcher->room);
            box = ColourBox(watcher->screen(), kBlock, room, watcher->windowsButRoom());
            if (box.width() < 40 || box.height() < 20)
                return false;
            layer = QRect();
            for (const VirtualDisplay::Window& w : watcher->hostWindows())
                if (w.title == "LayerSketchpadWnd")
                    layer = w.rect;
            if (layer.isEmpty() || !room.contains(layer))
                return false;
            const QRectF within(double(box.x() - layer.x()) / layer.width(), double(box.y() - layer.y()) / layer.height(),
                                double(box.width()) / layer.width(), double(box.height()) / layer.height());
            constexpr double kSlack = 0.008;
            return std::abs(within.left() - blockShares.left()) < kSlack &&
                   std::abs(within.top() - blockShares.top()) < kSlack &&
                   std::abs(within.right() - blockShares.right()) < kSlack &&
                   std::abs(within.bottom() - blockShares.bottom()) < kSlack;
        });
        EXPECT_TRUE(placed) << watcher->client->label() << "'s layer (" << layer.x() << ", " << layer.y() << ", "
                            << layer.width() << " x " << layer.height() << ") does not lie over its view of the block ("
                            << box.x() << ", " << box.y() << ", " << box.width() << " x " << box.height()
                            << ") in its room " << Describe(room);
        seen[watcher] = box;
        rooms[watcher] = room;
    };
    layerOverView(&b);
    if (panelOpen) {
        // While B annotates, its attendee panel opens and its room then
        // fills the screen: B's view of the share moves and changes size,
        // narrower than the room by the panel, and B's layer follows it.
        // (Maximised first, the board's tool bar would lie over the room's.)
        const QRect before = seen[&b];
        ASSERT_TRUE(PressToolBar(b, "参会者(3)", [](const A11yNode& n) {
            return n.role() == "push button" && (n.name() == "全体静音" || n.name() == "申请发言");
        })) << "B's attendee panel does not open";
        ASSERT_TRUE(b.display->maximise(b.roomWindow));
        ASSERT_TRUE(Eventually([&] { return b.place(*b.room).width() > VirtualDisplay::kWidth - 40; }))
            << "B's room is not maximised";
        ASSERT_TRUE(Eventually([&] {
            const QRect now = ColourBox(b.screen(), kBlock, b.place(*b.room), b.windowsButRoom());
            return !now.isEmpty() && (std::abs(now.x() - before.x()) > 10 || std::abs(now.width() - before.width()) > 10);
        })) << "B's view of the share stays as it was";
        EXPECT_TRUE(b.find([](const A11yNode& n) {
            return n.role() == "push button" && (n.name() == "全体静音" || n.name() == "申请发言");
        }).has_value()) << "B's attendee panel is not open any more";
        Keep(b, "20", "panel");
        layerOverView(&b);
    }
    layerOverView(&c);
    if (HasFailure()) {
        Keep(b, "20", "placed");
        Keep(c, "20", "placed");
        return;
    }
    // Across the block from its upper left to its lower right.
    constexpr double kFrom[2] = {0.15, 0.3}, kTo[2] = {0.85, 0.7};
    const auto path = [&](const QRect& box, double t) {
        return At(box, kFrom[0] + (kTo[0] - kFrom[0]) * t, kFrom[1] + (kTo[1] - kFrom[1]) * t);
    };
    EXPECT_EQ(InkCount(a.screen().copy(block.place())), 0) << "A shows ink over the block before the stroke";
    // As a user waits for the pen: a press before the board has its page
    // and pen draws nothing.
    ASSERT_TRUE(LayerArmedAt(b, rooms[&b], path(seen[&b], 0)))
        << "B's layer keeps the arrow cursor: its pen never takes a stroke";
    ASSERT_TRUE(b.input->drag(path(seen[&b], 0), path(seen[&b], 1)));
    EXPECT_TRUE(Eventually([&] { return InkAlongPath(b.screen(), path(seen[&b], 0), path(seen[&b], 1), 5) > 0.8; }))
        << "B's stroke is not shown where B drew";
    Keep(b, "21", "stroke");

    // A few pixels on the sharer's desktop: the watcher's view is about half
    // its size, and the block's edges in a watcher's picture are a pixel or
    // two soft.
    constexpr int kFew = 8;
    const QRect onA = block.place();
    std::string missing;
    const bool landedOnA = Eventually([&] {
        const QImage shot = a.screen();
        missing.clear();
        for (const auto& [t, name] : {std::pair<double, const char*>{0.0, "start"}, {0.5, "middle"}, {1.0, "end"}})
            if (!InkNear(shot, path(onA, t), kFew))
                missing += std::string(missing.empty() ? "" : ", ") + name;
        return missing.empty() && InkAlongPath(shot, path(onA, 0), path(onA, 1), kFew) > 0.9;
    });
    const QImage shotA = Keep(a, "21", "stroke");
    EXPECT_TRUE(landedOnA) << "A does not show B's stroke over the block where B drew it (missing: " << missing << ")";
    EXPECT_LT(InkOffPath(shotA, QRect(0, 0, VirtualDisplay::kWidth, VirtualDisplay::kHeight), path(onA, 0),
                         path(onA, 1), 3 * kFew, a.windowsButRoom()),
              40)
        << "A shows ink away from the stroke's place";

    // C shows it over its own view of the block, and nowhere else in its
    // room but the people's tiles (its layer drew it there, not at A's
    // desktop places).
    const QRect onC = seen[&c];
    const QRect cRoom = rooms[&c];
    bool landedOnC = false;
    long offC = 0;
    Eventually([&] {
        const QImage shot = c.screen();
        landedOnC = InkAlongPath(shot, path(onC, 0), path(onC, 1), 5) > 0.9 && InkNear(shot, path(onC, 0), 5) &&
                    InkNear(shot, path(onC, 1), 5);
        // The tool bar at the room's foot holds red of its own.
        offC = InkOffPath(shot, cRoom.adjusted(0, 0, 0, -80), path(onC, 0), path(onC, 1), 16, c.windowsButRoom());
        return landedOnC && offC < 40;
    });
    Keep(c, "21", "stroke");
    EXPECT_TRUE(landedOnC) << "C does not show B's stroke over its view of the block";
    EXPECT_LT(offC, 40) << "C shows ink away from its view of the block";

    // Under C's layer the shared picture holds no ink: the sharer's layer
    // stays out of it, so C shows the stroke once, its own layer's copy
    // (a second copy lay under it, off by the share's lag and scale).
    unsigned long cLayer = 0;
    for (const VirtualDisplay::Window& w : c.hostWindows())
        if (w.title == "LayerSketchpadWnd")
            cLayer = w.id;
    ASSERT_NE(cLayer, 0ul);
    ASSERT_TRUE(ShapeAway(c.display->name(), cLayer, true));
    long underC = 0;
    const bool clearUnder = Eventually([&] {
        const QImage shot = c.screen();
        underC = InkCount(shot.copy(onC.adjusted(-8, -8, 8, 8)));
        return underC == 0 && !InkNear(shot, path(onC, 0.5), 5) && ColourShare(shot.copy(onC), kBlock) > 0.8;
    });
    Keep(c, "22", "under-layer");
    EXPECT_TRUE(clearUnder) << "the shared picture holds the sharer's copy of the stroke (" << underC
                            << " ink pixels over C's view of the block under its layer)";
    ASSERT_TRUE(ShapeAway(c.display->name(), cLayer, false));
    EXPECT_TRUE(Eventually([&] { return InkAlongPath(c.screen(), path(onC, 0), path(onC, 1), 5) > 0.9; }))
        << "C's layer does not show the stroke again";

    ASSERT_TRUE(EndOwnShare(a));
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
    const std::unique_ptr<ProbeWindow> field = ShowField();
    ASSERT_TRUE(field);
    ShareTheDesktop();
    if (HasFatalFailure())
        return;
    // How much of a watcher's view of the share shows the field, in bands
    // left and right of the room's middle: the notices of the room, of the
    // press and of the sharer (inside the shared picture, later by the
    // share's lag) all stand centred and fade; the board's tool bar lies
    // lower. The watcher's own other windows are left out.
    const auto fieldInView = [&](const Seat& watcher) {
        const QRect room = watcher.roomPlace();
        const std::vector<QRect> own = watcher.windowsButRoom();
        const QImage shot = watcher.screen();
        double least = 1;
        for (double left : {0.1, 0.7}) {
            const QRect band(At(room, left, 0.3), At(room, left + 0.2, 0.7));
            std::vector<QRect> outside;
            for (const QRect& r : own)
                outside.push_back(r.translated(-band.topLeft()));
            least = std::min(least, ColourShare(shot.copy(band), kField, outside));
        }
        return least;
    };
    // Both watchers show the shared field before C annotates, as a user
    // sees the share before pressing 批注 (the first pictures come a while
    // after the watching bar).
    for (Seat* watcher : {&b, &c})
        ASSERT_TRUE(Eventually([&] { return fieldInView(*watcher) > 0.9; }))
            << watcher->client->label() << " does not show the shared field (" << fieldInView(*watcher) << ")";
    // The sharer sees the border marks at its screen's corners; no
    // watcher's view of the share holds them (nor a black cover there).
    // The marks are windows of their own, which the compositing manager of
    // a loaded machine may show a while after the watchers' first pictures.
    constexpr uint32_t kMarks = 0x5998ff;
    const std::vector<QPoint> lowerCorners{QPoint(0, VirtualDisplay::kHeight - 40),
                                           QPoint(VirtualDisplay::kWidth - 40, VirtualDisplay::kHeight - 40)};
    QImage markedA;
    const auto marksAt = [&](const QPoint& corner) {
        return ColourShare(markedA.copy(QRect(corner, QSize(40, 40))), kMarks);
    };
    Eventually([&] {
        markedA = a.screen();
        return std::all_of(lowerCorners.begin(), lowerCorners.end(), [&](const QPoint& c) { return marksAt(c) > 0.05; });
    });
    for (const QPoint& corner : lowerCorners)
        EXPECT_GT(marksAt(corner), 0.05) << "A shows no border mark at " << corner.x() << ", " << corner.y();
    for (Seat* watcher : {&b, &c}) {
        QImage shot;
        QRect view;
        EXPECT_TRUE(Eventually([&] {
            shot = watcher->screen();
            return !(view = ColourBox(shot, kField, watcher->roomPlace(), watcher->windowsButRoom())).isEmpty();
        }));
        ASSERT_FALSE(view.isEmpty()) << watcher->client->label() << "'s view of the share is not found in the room at "
                                     << Describe(watcher->roomPlace());
        for (const QPoint& corner : {view.topLeft(), view.topRight(), view.bottomLeft(), view.bottomRight()}) {
            const QRect patch(corner - QPoint(8, 8), QSize(16, 16));
            std::vector<QRect> others;
            for (const QRect& r : watcher->windowsButRoom())
                others.push_back(r.translated(-patch.topLeft()));
            EXPECT_LT(ColourShare(shot.copy(patch), kMarks, others), 0.01)
                << watcher->client->label() << "'s view of the share holds a border mark at " << corner.x() << ", "
                << corner.y();
        }
    }
    std::optional<A11yNode> bar = c.find(NameContains("您正在观看"));
    ASSERT_TRUE(bar.has_value());
    // 批注 is the bar's right end.
    const QRect barPlace = c.place(*bar);
    ASSERT_TRUE(ClickPlaceWhenReady(c, QRect(barPlace.right() - 40, barPlace.top(), 30, barPlace.height())));

    // C's board: a host of C's shows its layer over C's view of the share.
    const QRect cRoom = c.roomPlace();
    ASSERT_FALSE(cRoom.isEmpty()) << "C's room gives no place";
    ASSERT_TRUE(Eventually([&] {
        const std::vector<VirtualDisplay::Window> windows = c.hostWindows();
        return std::any_of(windows.begin(), windows.end(), [&](const VirtualDisplay::Window& w) {
            return w.title == "LayerSketchpadWnd" && cRoom.contains(w.rect);
        });
    })) << "C's room shows no annotation layer over the share";
    const QRect middle(VirtualDisplay::kWidth / 4, VirtualDisplay::kHeight / 4, VirtualDisplay::kWidth / 2,
                       VirtualDisplay::kHeight / 2);
    // From then on the field shows through every layer, look after look
    // while the notices of the press fade: on the sharer's desktop and in
    // both watchers' views of the share (a board's light grey, a black or a
    // blank cover is no field colour, not even for a moment).
    double onA = 0, onB = 0, onC = 0;
    bool inSight = true;
    const auto watchUntil = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    do {
        onC = fieldInView(c);
        onB = fieldInView(b);
        onA = ColourShare(a.screen().copy(middle), kField);
        inSight = onC > 0.9 && onB > 0.9 && onA > 0.8;
        if (inSight)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (inSight && std::chrono::steady_clock::now() < watchUntil);
    Keep(c, "10", "annotating");
    if (!inSight) {
        Keep(a, "10", "annotating");
        Keep(b, "10", "annotating");
    }
    EXPECT_GT(onA, 0.8) << "A's desktop is covered";
    EXPECT_GT(onC, 0.9) << "C's view of the share is covered";
    EXPECT_GT(onB, 0.9) << "B's view of the share is covered";
    for (Seat* seat : {&a, &b, &c}) {
        for (const VirtualDisplay::Window& w : seat->hostWindows())
            EXPECT_FALSE(w.title == "共享白板" && w.rect.width() >= VirtualDisplay::kWidth - 20)
                << seat->client->label() << " shows a plain full-screen board";
        EXPECT_TRUE(NotBlank(seat->screen())) << seat->client->label() << "'s screen is blank";
    }
    const QPoint from = cRoom.topLeft() + QPoint(cRoom.width() * 35 / 100, cRoom.height() * 45 / 100);
    const QPoint to = cRoom.topLeft() + QPoint(cRoom.width() * 65 / 100, cRoom.height() * 55 / 100);
    // Where B shows the same place of the share.
    const QRect bRoom = b.roomPlace();
    const auto bPath = [&](QPoint p) { return bRoom.topLeft() + (p - cRoom.topLeft()); };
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
