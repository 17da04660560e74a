// Three users in one meeting, each on a display of its own with a window
// manager and a compositor, whole clients driven by real X input: a member
// who joins with the camera off, the host role handed over, one window
// shared, an annotation over a shared screen, the cloud crashing under the
// meeting, a removal that holds (no way back into the run), and the new
// host ending it. What is
// checked is read from the X servers and the cloud. Pictures go to
// build/e2e-artifacts/ as "three-<step>-<client>-screen.png".

// Before the X11 headers, which define Bool.
#include "wire/jsonread.h"

#include "meetingfixture.h"
#include "probewindow.h"

#include <testsupport/temphome.h>

#include <algorithm>
#include <iostream>
#include <set>

using namespace e2e;

namespace {

constexpr uint32_t kRed = 0xd02828, kBlue = 0x2850d0;
constexpr uint32_t kField = 0xb0b0b0; // a grey desktop to annotate on
// The host's menu of an attendee's tile: its microphone and camera rows,
// "发消息", "转让主持人", ...; "请出会议" last.
constexpr int kTransferItem = 3, kLastItem = -1;

class ThreeClientsTest : public MeetingFixture {
protected:
    std::vector<std::string> Labels() const override { return {"A", "B", "C"}; }
    std::vector<Account> Accounts() const override
    {
        return {{"13800000031", "Ab123456", "郑洁"}, {"13800000032", "Cd654321", "冯涛"}, {"13800000033", "Ef112233", "蒋悦"}};
    }
    std::string EvidencePrefix() const override { return "three"; }
    bool WithCompositor() const override { return true; }

    void Keep(Seat& seat, const std::string& step)
    {
        const QImage shot = seat.screen();
        SavePicture(shot, ArtifactFolder(), "three-" + step, seat.client->label(), "screen");
        EXPECT_TRUE(NotBlank(shot)) << seat.client->label() << "'s screen is blank at step " << step;
    }
    void KeepAll(const std::string& step)
    {
        for (Seat& seat : m_seats)
            Keep(seat, step);
    }

    // The tile of `account` in the seat's room, where the X server shows it.
    std::optional<QRect> TileOf(Seat& seat, const Account& account)
    {
        std::optional<A11yNode> tile;
        if (!Eventually([&] { return (tile = seat.find(RoleAndName("filler", account.nickname))) &&
                                     !tile->extents().isEmpty(); }))
            return std::nullopt;
        return seat.place(*tile);
    }
    // The member's id in the media room, as the cloud saw it enter.
    std::string MediaUserOf(const Account& account)
    {
        for (const Json::Value& r : script().requests("media:enter")) {
            const Json::Value& body = localcloud::jsonread::Object(r, "body");
            if (localcloud::jsonread::Text(body, "userName") == account.nickname)
                return localcloud::jsonread::Text(body, "userId");
        }
        return {};
    }
    // The seat's client took a picture of the member from its engine and
    // handed it to the member's tile: its log names the first one.
    bool RendersPictureOf(Seat& seat, const Account& account)
    {
        std::string mark;
        return Eventually([&] {
            if (mark.empty()) {
                const std::string user = MediaUserOf(account);
                if (user.empty())
                    return false;
                mark = "onRenderVideoFrame userID: " + user + " ,";
            }
            for (const std::string& file : seat.client->logFiles())
                if (km::test::readFile(file).find(mark) != std::string::npos)
                    return true;
            return false;
        });
    }
    // Whether the tile shows a moving picture: it changes within a few
    // looks a second apart. A newcomer's first picture of a member comes
    // after its subscription and a key frame, which a loaded machine
    // delays: the looks start once the client took that picture.
    bool TileMoves(Seat& seat, const Account& account)
    {
        if (!RendersPictureOf(seat, account)) {
            ADD_FAILURE() << seat.client->label() << " was handed no picture of " << account.nickname;
            return false;
        }
        std::optional<QRect> r = TileOf(seat, account);
        if (!r)
            return false;
        // The name strip at the tile's foot is left out: its microphone
        // shows the member's sound level, which moves while it speaks.
        r->setBottom(r->bottom() - r->height() / 6);
        const QImage first = seat.screen().copy(*r);
        return Eventually([&] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            return ChangedShare(first, seat.screen().copy(*r)) > 0.01;
        }, std::chrono::seconds(10));
    }
    // A still picture (an avatar): the tile is the same over three seconds
    // of looks at a place that held, while the room itself keeps drawing
    // (checked by the caller on a moving tile). A room that just took a
    // member in lays its tiles out again and draws the avatar once it has
    // it: the looks start again until that settled. A moving picture never
    // holds for three seconds, however often it is looked at.
    bool TileStill(Seat& seat, const Account& account)
    {
        return Eventually([&] {
            std::optional<QRect> r = TileOf(seat, account);
            if (!r)
                return false;
            const QRect place = *r;
            // The name strip at the tile's foot is left out: its microphone
            // shows the member's sound level, which moves while it speaks.
            r->setBottom(r->bottom() - r->height() / 6);
            const QImage first = seat.screen().copy(*r);
            if (!NotBlank(first))
                return false; // an avatar on its background, not an empty tile
            for (int look = 0; look < 6; ++look) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                if (ChangedShare(first, seat.screen().copy(*r)) > 0.002)
                    return false;
            }
            return TileOf(seat, account) == place;
        });
    }
    // The attendee count on the room's tool bar ("参会者(n)"). The bar hides
    // five seconds after the pointer last moved, and one walk through a
    // loaded client's tree can take longer: a hand keeps moving over the
    // room while the tree is read.
    bool CountsAttendees(Seat& seat, int n)
    {
        const std::string caption = "参会者(" + std::to_string(n) + ")";
        MovingHand hand(seat.display->name(), seat.place(*seat.room).center());
        return Eventually([&] {
            hand.aim(seat.place(*seat.room).center());
            return seat.find(ToolBarButton(caption)).has_value();
        });
    }
    // The host opens the more menu of `account`'s tile (its button at the
    // tile's bottom right) and presses its item `index` (from the top; -1
    // the last one).
    bool PressTileMenu(Seat& seat, const Account& account, int index)
    {
        std::optional<QRect> tile = TileOf(seat, account);
        if (!tile)
            return false;
        return PressPopupRow(
            seat, [&] { return ClickPlaceWhenReady(seat, QRect(tile->right() - 36, tile->bottom() - 28, 32, 24)); },
            index);
    }
    // The seat's attendee panel shows the host's buttons ("全体静音").
    bool ShowsHostButtons(Seat& seat)
    {
        return seat.find(RoleAndName("push button", "全体静音")).has_value();
    }
    // The panel is open once its search row's "取消" shows (a member whose
    // microphone is open has no button at the panel's foot).
    bool OpenAttendeePanel(Seat& seat)
    {
        return PressToolBar(seat, "参会者(" + std::to_string(m_inMeeting) + ")",
                            [](const A11yNode& n) { return n.role() == "push button" &&
                                                           (n.name() == "全体静音" || n.name() == "申请发言" ||
                                                            n.name() == "收回主持人" || n.name() == "取消"); });
    }

    int m_inMeeting = 0;
};

TEST_F(ThreeClientsTest, ThreeClientsMeetRemoveHandOverShareAnnotateSurviveACloudCrashAndEnd)
{
    Seat& a = m_seats[0];
    Seat& b = m_seats[1];
    Seat& c = m_seats[2];
    StartAndSignIn();
    if (HasFatalFailure())
        return;

    // 1. A starts with the camera on, B joins with it off and the
    //    microphone on (which publishes): A sees B's avatar, still, where
    //    B's own camera would move.
    StartMeeting(a, true);
    if (HasFatalFailure())
        return;
    Join(b, false, true);
    if (HasFatalFailure())
        return;
    std::optional<Json::Value> meeting;
    ASSERT_TRUE(Eventually([&] { return (meeting = script().get("meeting", m_number)).has_value(); }));
    const std::string gid = localcloud::jsonread::Text(*meeting, "global_meeting_id");
    ASSERT_TRUE(Eventually([&] { return script().members(gid).size() == 2u; }));
    FindRoom(a, {a.account, b.account});
    FindRoom(b, {a.account, b.account});
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(TileMoves(b, a.account)) << "B does not see A's camera";
    EXPECT_TRUE(TileStill(a, b.account)) << "A sees a moving picture of B, whose camera is off";
    KeepAll("01");

    // 2. C joins: it sees A's camera and B's avatar; every room has three.
    Join(c, true);
    if (HasFatalFailure())
        return;
    m_inMeeting = 3;
    for (Seat& seat : m_seats) {
        FindRoom(seat, Everybody());
        if (HasFatalFailure())
            return;
    }
    EXPECT_TRUE(TileMoves(c, a.account)) << "C does not see A's camera";
    EXPECT_TRUE(TileStill(c, b.account)) << "C sees a moving picture of B, whose camera is off";
    EXPECT_TRUE(CountsAttendees(a, 3));
    // No video packet of B reached the cloud, while A's reach it: the media
    // go through the SFU, which counts what it took in.
    {
        std::string room, bUser, aUser;
        for (const Json::Value& r : script().requests("media:enter")) {
            const Json::Value& body = r["body"];
            if (body["userName"].asString() == b.account.nickname)
                bUser = body["userId"].asString(), room = body["room"].asString();
            if (body["userName"].asString() == a.account.nickname)
                aUser = body["userId"].asString();
        }
        ASSERT_FALSE(bUser.empty()) << "B never entered the media room";
        ASSERT_FALSE(aUser.empty()) << "A never entered the media room";
        uint64_t ofA = 0, ofB = 0;
        // A's video reaches the cloud a moment after C entered.
        Json::Value sfu;
        EXPECT_TRUE(Eventually([&] {
            sfu = script().sfuStats(room);
            ofA = sfu[aUser]["video"].asUInt64();
            return ofA > 0;
        })) << "the cloud counted no video of A: " << sfu.toStyledString();
        ofB = sfu[bUser]["video"].asUInt64();
        EXPECT_EQ(ofB, 0u) << "video packets of B, whose camera is off, reached the cloud";
        std::cout << "[ MEDIA    ] the cloud took in " << ofA << " video packets of A, " << ofB << " of B" << std::endl;
    }
    KeepAll("02");

    // 3. A hands the host role to B: A's host buttons go, B's come.
    ASSERT_TRUE(OpenAttendeePanel(a));
    EXPECT_TRUE(Eventually([&] { return ShowsHostButtons(a); })) << "A, the host, has no host buttons";
    ASSERT_TRUE(OpenAttendeePanel(b));
    EXPECT_FALSE(ShowsHostButtons(b)) << "B has host buttons before the hand-over";
    ASSERT_TRUE(PressTileMenu(a, b.account, kTransferItem));
    EXPECT_TRUE(Eventually([&] { return ShowsHostButtons(b); })) << "B's host buttons do not come";
    EXPECT_TRUE(Eventually([&] { return !ShowsHostButtons(a); })) << "A keeps the host buttons";
    // A handed the role over: nobody took it back from A.
    EXPECT_FALSE(a.windowWith(NameIs("会议发起人收回主持人权限")).has_value())
        << "A is told the creator took the host role back";
    EXPECT_TRUE(Eventually([&] {
        for (const Json::Value& m : script().members(gid))
            if (m["userName"].asString() == b.account.nickname)
                return m["role"].asString() == "HOST" || m["role"].asInt() == 1;
        return false;
    })) << "the cloud does not have B as host";
    KeepAll("05");

    // 4. B shares one window of another program: A sees its colour as it is now.
    {
        ProbeWindow probe(b.display->name(), QRect(1300, 560, 480, 360), kRed, "Colour probe");
        ASSERT_TRUE(probe.ok());
        ASSERT_TRUE(b.activateRoom());
        ASSERT_TRUE(PressToolBar(b, "共享屏幕", RoleAndName("push button", "Colour probe")));
        ASSERT_TRUE(Press(b, RoleAndName("push button", "Colour probe")));
        ASSERT_TRUE(PressButton(b, "确定"));
        const auto onA = [&](uint32_t rgb) { return ColourShare(a.screen(), rgb, a.windowsButRoom()); };
        EXPECT_TRUE(Eventually([&] { return onA(kRed) > 0.05; })) << "A does not show B's window";
        probe.paint(kBlue);
        EXPECT_TRUE(Eventually([&] { return onA(kBlue) > 0.05 && onA(kRed) < 0.005; }))
            << "A does not show B's window as it is now";
        KeepAll("06");
        ASSERT_TRUE(EndOwnShare(b));
    }

    // 5. B shares its desktop (a grey background) and A annotates over it: B and
    //    C see A's stroke; nobody's screen is blank or a plain board.
    {
        DesktopBackground field(b.display->name(), kField);
        ASSERT_TRUE(field.ok());
        ASSERT_TRUE(Eventually([&] { return ColourShare(b.screen(), kField) > 0.3; }))
            << "the grey field does not show on B's desktop";
        ASSERT_TRUE(b.activateRoom());
        ASSERT_TRUE(PressToolBar(b, "共享屏幕", RoleAndName("push button", "确定")));
        ASSERT_TRUE(Press(b, [](const A11yNode& n) { return n.role() == "push button" && n.name().rfind("桌面", 0) == 0; }));
        ASSERT_TRUE(PressButton(b, "确定"));
        for (Seat* watcher : {&a, &c})
            ASSERT_TRUE(Eventually([&] { return watcher->find(NameContains("您正在观看")).has_value(); }))
                << watcher->client->label() << " does not watch B's share";
        // The bar is laid out again as the share's picture comes: its place
        // once it held over two looks.
        std::optional<QRect> barPlace, last;
        ASSERT_TRUE(Eventually([&] {
            last = barPlace;
            std::optional<A11yNode> bar = a.find(NameContains("您正在观看"));
            barPlace = bar ? std::optional<QRect>(a.place(*bar)) : std::nullopt;
            return barPlace && !barPlace->isEmpty() && barPlace == last;
        })) << "A's watching bar does not settle";
        ASSERT_TRUE(ClickPlaceWhenReady(a, QRect(barPlace->right() - 40, barPlace->top(), 30, barPlace->height())));
        ASSERT_TRUE(Eventually([&] { return !a.hostWindows().empty(); })) << "A's room shows no annotation board";
        const QRect aRoom = a.roomPlace();
        ASSERT_FALSE(aRoom.isEmpty()) << "A's room gives no place";
        const QPoint from = aRoom.topLeft() + QPoint(aRoom.width() * 35 / 100, aRoom.height() * 45 / 100);
        const QPoint to = aRoom.topLeft() + QPoint(aRoom.width() * 65 / 100, aRoom.height() * 55 / 100);
        // The share shows through A's layer before anything is drawn.
        EXPECT_TRUE(Eventually([&] { return ColourShare(a.screen().copy(QRect(from, to)), kField) > 0.8; }))
            << "A's view of the share is covered";
        const QRect middle(VirtualDisplay::kWidth / 4, VirtualDisplay::kHeight / 4, VirtualDisplay::kWidth / 2,
                           VirtualDisplay::kHeight / 2);
        const long inkOnB = InkCount(b.screen().copy(middle));
        const QRect cRoom = c.roomPlace();
        ASSERT_FALSE(cRoom.isEmpty()) << "C's room gives no place";
        const long inkOnC = InkCount(c.screen().copy(cRoom));
        // The drag reaches A's layer once the X server has a window of A's
        // host under both ends of the path.
        const auto layerAt = [&](QPoint p) {
            const pid_t owner = a.display->windowAt(p).pid;
            const std::vector<pid_t> hosts = a.hosts();
            return std::find(hosts.begin(), hosts.end(), owner) != hosts.end();
        };
        ASSERT_TRUE(Eventually([&] { return layerAt(from) && layerAt(to); }))
            << "A's annotation layer does not lie under the path: " << a.at(QRect(from, QSize(1, 1)));
        ASSERT_TRUE(LayerArmedAt(a, aRoom, from)) << "A's layer keeps the arrow cursor: its pen never takes a stroke";
        ASSERT_TRUE(a.input->drag(from, to));
        ASSERT_TRUE(Eventually([&] { return InkAlongPath(a.screen(), from, to, 5) > 0.6; }))
            << "A's stroke is not shown";
        EXPECT_TRUE(Eventually([&] { return InkCount(b.screen().copy(middle)) > inkOnB + 50; }))
            << "B, the sharer, does not show A's stroke";
        // C's view of the share shows it (where B's desktop has it).
        EXPECT_TRUE(Eventually([&] { return InkCount(c.screen().copy(cRoom)) > inkOnC + 50; }))
            << "C does not show A's stroke";
        for (Seat& seat : m_seats)
            for (const VirtualDisplay::Window& w : seat.hostWindows())
                EXPECT_FALSE(w.title == "共享白板" && w.rect.width() >= VirtualDisplay::kWidth - 20)
                    << seat.client->label() << " shows a plain full-screen board";
        KeepAll("07");
        ASSERT_TRUE(EndOwnShare(b));
        for (Seat* watcher : {&a, &c})
            EXPECT_TRUE(Eventually([&] { return !watcher->find(NameContains("您正在观看")).has_value(); }))
                << watcher->client->label() << " still watches";
        for (Seat& seat : m_seats)
            EXPECT_TRUE(Eventually([&] { return seat.hostWindows().empty(); }))
                << seat.client->label() << "'s annotation board stays";
    }

    // 6. The cloud crashes: within 20 s all three are in the meeting again,
    //    each room with everybody's tile.
    CrashCloudAndAwaitMembers(gid, 3, std::chrono::seconds(20));
    if (HasFatalFailure())
        return;
    for (Seat& seat : m_seats) {
        SCOPED_TRACE("room of " + seat.client->label());
        std::string lacks;
        EXPECT_TRUE(Eventually([&] { return (lacks = seat.roomLacks(m_number, Everybody())).empty(); }))
            << "the room does not show all three again: " << lacks;
        if (lacks.empty())
            std::cout << "[ CLOUD    ] " << seat.client->label() << "'s room shows all three " << SinceCrash()
                      << " s after the crash" << std::endl;
        EXPECT_FALSE(seat.windowWith(NameContains("网络异常，请检查网络")).has_value()) << "the room gave up";
    }
    KeepAll("08");

    // 7. B, the host now, removes C: C's room closes, the others drop C's
    //    tile and count two; C's way back into this run is closed (a
    //    removal holds for the meeting's run): its join finds no room.
    ASSERT_TRUE(b.activateRoom());
    ASSERT_TRUE(PressTileMenu(b, c.account, kLastItem));
    if (Eventually([&] { return b.windowWith(NameContains("请出会议")).has_value() &&
                                b.windowWith(RoleAndName("push button", "确定")).has_value(); },
                   std::chrono::seconds(3)))
        PressInWindowWith(b, NameContains("请出会议"), "确定");
    ASSERT_TRUE(Eventually([&] { return script().members(gid).size() == 2u; })) << "the cloud still lists C";
    EXPECT_TRUE(Eventually([&] { return !c.windowWith(RoleAndName("label", RoomTitle(m_number))).has_value(); }))
        << "C's room stays";
    m_inMeeting = 2;
    for (Seat* seat : {&a, &b})
        EXPECT_TRUE(Eventually([&] { return !seat->find(RoleAndName("filler", c.account.nickname)).has_value(); }))
            << seat->client->label() << "'s room keeps C's tile";
    EXPECT_TRUE(CountsAttendees(b, 2)) << "B's room does not count two";
    KeepAll("09");
    // C is back on its main window, which asks how the meeting was.
    ASSERT_TRUE(PressInWindowWith(c, NameIs("您的会议体验如何？"), "关闭"));
    ASSERT_TRUE(Eventually([&] { return !c.find(NameIs("您的会议体验如何？")).has_value(); }));
    Join(c, true);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(Eventually([&] { return c.windowWith(RoleAndName("label", RoomTitle(m_number))).has_value(); },
                            std::chrono::seconds(10)))
        << "the removed C came back into the same run";
    EXPECT_EQ(script().members(gid).size(), 2u) << "the cloud lists C again";
    KeepAll("10");

    // 8. B ends the meeting: every room closes and the cloud lists nobody.
    ASSERT_TRUE(b.activateRoom());
    const auto endBox = NameIs("如果您不想中断会议，请在离开前指定一个主持人");
    ASSERT_TRUE(PressToolBar(b, "结束会议", endBox));
    ASSERT_TRUE(PressInWindowWith(b, endBox, "结束会议"));
    for (Seat& seat : m_seats)
        EXPECT_TRUE(Eventually([&] { return !seat.windowWith(RoleAndName("label", RoomTitle(m_number))).has_value(); }))
            << seat.client->label() << "'s room stays";
    EXPECT_TRUE(Eventually([&] { return script().members(gid).empty(); })) << "the cloud still lists attendees";
    KeepAll("11");
}

} // namespace
