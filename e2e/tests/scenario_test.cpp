// The scenario: two whole clients log in to one local cloud, meet, see each
// other's pictures and chat, driven as a user drives them: widgets found
// through the accessibility tree, clicks and typing as real X input. Each
// step is checked in the windows and in the cloud, and pictures of every
// step are kept in build/e2e-artifacts/ as "<step>-<client>-<window>.png".

#include "wire/jsonread.h"
#include "meetingfixture.h"

#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <filesystem>

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// Every access and refresh token the cloud's store holds.
std::vector<std::string> CloudTokens(const std::string& database)
{
    std::vector<std::string> tokens;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT id FROM docs WHERE kind IN ('token', 'refresh')", -1, &query, nullptr)
            == SQLITE_OK) {
            while (sqlite3_step(query) == SQLITE_ROW)
                tokens.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return tokens;
}

// Requests of `path` whose body member `key` is `value`.
int CountRequests(localcloud::LocalCloudScript& script, const std::string& path, const std::string& key,
                  const std::string& value)
{
    int n = 0;
    for (const Json::Value& r : script.requests(path))
        n += r["path"].asString() == path && r["body"].get(key, "").asString() == value;
    return n;
}

// A point at a fraction of a rectangle's width and height.
QPoint At(const QRect& r, double fx, double fy)
{
    return QPoint(r.x() + int(r.width() * fx), r.y() + int(r.height() * fy));
}

// Share (0..1) of a grid of sample points where the picture is dark.
double DarkShare(const QImage& image)
{
    if (image.isNull())
        return 1.0;
    int dark = 0, samples = 0;
    for (int y = image.height() / 40; y < image.height(); y += std::max(1, image.height() / 20))
        for (int x = image.width() / 40; x < image.width(); x += std::max(1, image.width() / 20), ++samples) {
            const QRgb p = image.pixel(x, y);
            dark += qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80;
        }
    return samples ? double(dark) / samples : 1.0;
}

// A record of a board stroke the cloud received: what carried it (the IM
// group's "im:send" or the board socket's "room.board.operation"), the board
// user that sent it (IM only) and its text.
struct StrokeRecord {
    std::string path;
    std::string sender;
    std::string text;
};

std::vector<StrokeRecord> StrokeRecords(localcloud::LocalCloudScript& script, long long since)
{
    std::vector<StrokeRecord> found;
    std::vector<Json::Value> carried = script.requests("im:send", since);
    for (const Json::Value& r : script.requests("board:room.board.operation", since))
        carried.push_back(r);
    for (const Json::Value& r : carried) {
        const std::string path = r["path"].asString();
        if (path != "im:send" && path != "board:room.board.operation")
            continue;
        const std::string text = Json::FastWriter().write(r["body"]);
        // A pen stroke is a "line" record inside the carried text.
        if (text.find("line\\\"") == std::string::npos)
            continue;
        found.push_back({path, r["body"].get("sender", "").asString(), text});
    }
    return found;
}

class KoMeetingScenario : public MeetingFixture {
protected:
    // Without a window manager: what a user does where one is missing is
    // said where the test does it.
    bool WithWindowManager() const override { return false; }
    std::vector<Account> Accounts() const override
    {
        return {{"13800000001", "Ab123456", "张晓明"}, {"13800000002", "Cd654321", "李华"}};
    }
    std::string EvidencePrefix() const override { return "scenario"; }

    // The room's tool bar hides while the pointer rests: a user moves the
    // mouse over the room to bring it back.
    bool WakeToolBar(Seat& seat, const A11yNode& room, const std::string& button,
                     std::chrono::milliseconds limit = kStepLimit)
    {
        const QRect r = room.extents();
        // The room looks at the cursor twice a second: each place is held
        // long enough for one look.
        constexpr auto kHold = std::chrono::milliseconds(600);
        return Eventually([&] {
            seat.input->move(r.center());
            std::this_thread::sleep_for(kHold);
            seat.input->move(r.center() + QPoint(40, 40));
            std::this_thread::sleep_for(kHold);
            return seat.find(ToolBarButton(button)).has_value();
        }, limit);
    }
    // Presses a tool bar button of `room` (the room the test holds now),
    // bringing the bar back first.
    bool PressToolBar(Seat& seat, const A11yNode& room, const std::string& caption,
                      const std::function<bool(const A11yNode&)>& opened)
    {
        seat.room = room;
        return MeetingFixture::PressToolBar(seat, caption, opened);
    }
    bool Shows(Seat& seat, const std::function<bool(const A11yNode&)>& match)
    {
        return Eventually([&] { return seat.find(match).has_value(); });
    }

    // Grabs the client's display, keeps the window's part as a picture and
    // checks that it shows something.
    QImage Picture(Seat& seat, const std::string& step, const std::string& windowName, const A11yNode& window)
    {
        return Picture(seat, step, windowName, window.extents());
    }
    // A board is one colour but for its strokes: its pictures are checked
    // along the strokes instead (`blankAllowed`).
    QImage Picture(Seat& seat, const std::string& step, const std::string& windowName, const QRect& place,
                   bool blankAllowed = false)
    {
        const QRect r = place.intersected(QRect(0, 0, VirtualDisplay::kWidth, VirtualDisplay::kHeight));
        const QImage shot = seat.display->grab().copy(r);
        const std::string path = SavePicture(shot, ArtifactFolder(), step, seat.client->label(), windowName);
        EXPECT_FALSE(path.empty()) << "picture " << step << " of " << seat.client->label();
        if (!blankAllowed) {
            EXPECT_TRUE(NotBlank(shot)) << path << ": one colour covers " << LargestColourShare(shot) * 100 << " %";
        }
        return shot;
    }
    // The room hides behind a board (it minimises itself, which without a
    // window manager leaves it under the board): a user brings it back from
    // the task bar, which the test does as a window manager would.
    bool BringRoomForward(Seat& seat, const std::string& number, std::optional<A11yNode>& room)
    {
        return Eventually([&] {
            room = seat.windowWith(RoleAndName("label", RoomTitle(number)));
            return room && seat.display->raise(seat.client->pid(), room->extents());
        });
    }

};

TEST_F(KoMeetingScenario, TwoClientsLogInMeetAndChat)
{
    StartClients();
    if (HasFatalFailure())
        return;
    Seat& a = m_seats[0];
    Seat& b = m_seats[1];

    // 1. Log in: consent, the login page, account and password, the consent
    //    box; the main window offers to start a meeting.
    for (Seat* seat : {&a, &b}) {
        SCOPED_TRACE("step 1, client " + seat->client->label());
        ASSERT_TRUE(PressButton(*seat, "同意"));
        ASSERT_TRUE(PressButton(*seat, "登录/注册"));
        ASSERT_TRUE(PressButton(*seat, "账号登录"));
        ASSERT_TRUE(TypeInto(*seat, RoleAndName("text", "请输入账号"), seat->account.phone));
        ASSERT_TRUE(TypeInto(*seat, RoleAndName("password text", "请输入密码"), seat->account.password));
        ASSERT_TRUE(Press(*seat, RoleAndName("check box", "我已阅读并同意服务协议和隐私政策")));
        ASSERT_TRUE(Eventually([&] {
            auto box = seat->find(RoleAndName("check box", "我已阅读并同意服务协议和隐私政策"));
            return box && box->checked();
        }));
        ASSERT_TRUE(PressButton(*seat, "登录"));
    }
    for (Seat* seat : {&a, &b}) {
        SCOPED_TRACE("step 1, client " + seat->client->label());
        std::optional<A11yNode> main;
        ASSERT_TRUE(Eventually([&] { return (main = seat->windowWith(RoleAndName("label", "发起会议"))).has_value(); }))
            << "no main window";
        EXPECT_EQ(CountRequests(script(), "/account/signin", "user", seat->account.phone), 1);
        Picture(*seat, "01", "main", *main);
    }

    // 2. Meet: A starts with its camera, B joins by the number A's start
    //    page shows; both rooms show that number and two attendees.
    ASSERT_TRUE(Press(a, RoleAndName("label", "发起会议")));
    std::string number;
    ASSERT_TRUE(Eventually([&] {
        auto label = a.find(NameContains("（会议号："));
        number = label ? Digits(label->name()) : std::string();
        return !number.empty();
    }));
    ASSERT_TRUE(Tick(a, RoleAndName("check box", "摄像头")));
    ASSERT_TRUE(PressButton(a, "发起会议"));
    ASSERT_TRUE(Press(b, RoleAndName("label", "加入会议")));
    ASSERT_TRUE(TypeInto(b, RoleAndName("text", "请输入会议号"), number));
    ASSERT_TRUE(Tick(b, RoleAndName("check box", "摄像头")));
    ASSERT_TRUE(PressButton(b, "加入会议"));
    std::optional<Json::Value> meeting;
    ASSERT_TRUE(Eventually([&] { return (meeting = script().get("meeting", number)).has_value(); }));
    const std::string gid = localcloud::jsonread::Text(*meeting, "global_meeting_id");
    ASSERT_TRUE(Eventually([&] { return script().members(gid).size() == 2; }));
    std::set<std::string> names;
    for (const Json::Value& m : script().members(gid))
        names.insert(m["userName"].asString());
    EXPECT_EQ(names, (std::set<std::string>{a.account.nickname, b.account.nickname}));
    std::optional<A11yNode> rooms[2];
    for (int i = 0; i < 2; ++i) {
        Seat& seat = m_seats[i];
        SCOPED_TRACE("step 2, client " + seat.client->label());
        ASSERT_TRUE(Eventually([&] { return (rooms[i] = seat.windowWith(RoleAndName("label", RoomTitle(number)))).has_value(); }))
            << "no room showing " << number;
        // Two attendees: a tile for each, and the tool bar counts two.
        EXPECT_TRUE(Shows(seat, RoleAndName("filler", a.account.nickname)));
        EXPECT_TRUE(Shows(seat, RoleAndName("filler", b.account.nickname)));
        EXPECT_TRUE(WakeToolBar(seat, *rooms[i], "参会者(2)")) << "the room does not count two attendees";
    }

    // 3. Tiles: each room shows the other's tile, which is not one colour
    //    and moves (the engine stand-in's moving test pattern).
    for (int i = 0; i < 2; ++i) {
        Seat& seat = m_seats[i];
        const std::string other = m_seats[1 - i].account.nickname;
        SCOPED_TRACE("step 3, client " + seat.client->label());
        std::optional<A11yNode> tile;
        ASSERT_TRUE(Eventually([&] { return (tile = seat.find(NameIs(other))) && !tile->extents().isEmpty(); }))
            << "no tile of " << other;
        const QRect r = tile->extents();
        QImage first;
        ASSERT_TRUE(Eventually([&] { return NotBlank(first = seat.display->grab().copy(r)); }))
            << "the tile of " << other << " stays one colour";
        EXPECT_TRUE(Eventually([&] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            return ChangedShare(first, seat.display->grab().copy(r)) > 0.01;
        })) << "the tile of " << other << " does not move";
        Picture(seat, "03", "room", *rooms[i]);
    }

    // 4. Chat: B writes to everyone; A's chat shows it under B's name and
    //    the cloud carried it once.
    const std::string text = "你好，白板见";
    const long long before = script().lastSeq();
    ASSERT_TRUE(PressToolBar(b, *rooms[1], "聊天", NameIs("请输入消息...")));
    ASSERT_TRUE(TypeInto(b, NameIs("请输入消息..."), text));
    ASSERT_TRUE(PressButton(b, "发送"));
    ASSERT_TRUE(PressToolBar(a, *rooms[0], "聊天", NameIs("请输入消息...")));
    EXPECT_TRUE(Shows(a, RoleAndName("list item", b.account.nickname + "：" + text)))
        << "A's chat does not show B's message under B's name";
    EXPECT_TRUE(Eventually([&] {
        int sent = 0;
        for (const Json::Value& r : script().requests("media:message", before))
            sent += r["body"].get("message", "").asString().empty() ? 0 : 1;
        return sent == 1;
    })) << "the cloud did not carry the message exactly once";
    Picture(a, "04", "room", *rooms[0]);

    // 5. Board: A shares the whiteboard; each client starts one host of
    //    its own, the board key never on a command line; A draws, both
    //    boards show the stroke and the cloud carried it from A's host.
    // Each attendee's own board keys, and the meeting's key beside them.
    std::vector<std::string> boardKeys;
    {
        const Json::Value stored = script().get("meeting", number).value_or(Json::Value());
        const Json::Value& seats = localcloud::jsonread::Object(stored, "seats");
        for (const std::string& who : seats.getMemberNames())
            for (const Json::Value& k : localcloud::jsonread::Array(localcloud::jsonread::Member(seats, who), "board"))
                if (k.isString())
                    boardKeys.push_back(k.asString());
        ASSERT_FALSE(boardKeys.empty()) << "the meeting has no board service keys";
        const std::string meetingKey = localcloud::jsonread::Text(stored, "meeting_key");
        if (!meetingKey.empty())
            boardKeys.push_back(meetingKey);
    }
    long long since = script().lastSeq();
    ASSERT_TRUE(PressToolBar(a, *rooms[0], "共享屏幕", RoleAndName("push button", "白板")));
    ASSERT_TRUE(PressButton(a, "白板"));
    ASSERT_TRUE(PressButton(a, "确定"));
    pid_t hosts[2] = {-1, -1};
    QRect boards[2];
    for (int i = 0; i < 2; ++i) {
        Seat& seat = m_seats[i];
        SCOPED_TRACE("step 5, client " + seat.client->label());
        ASSERT_TRUE(Eventually([&] { return !seat.hosts().empty(); })) << "no whiteboard host started";
        const std::vector<pid_t> started = seat.hosts();
        ASSERT_EQ(started.size(), 1u);
        hosts[i] = started.front();
        const std::vector<std::string> args = ProcessArguments(hosts[i]);
        ASSERT_GT(args.size(), 6u);
        EXPECT_EQ(args[6], "-") << "value 6 of the host's command line";
        for (const std::string& arg : args)
            for (const std::string& key : boardKeys)
                EXPECT_EQ(arg.find(key), std::string::npos) << "a board key is on the host's command line";
        std::optional<QRect> board;
        ASSERT_TRUE(Eventually([&] { return (board = seat.board(hosts[i])).has_value(); }))
            << "no \"共享白板\" window";
        boards[i] = *board;
    }
    // Both boards have joined the board's group, show a page (a board still
    // being set up is black all over) and stand still before the drag.
    ASSERT_TRUE(Eventually([&] { return script().requests("im:join", since).size() >= 2; }))
        << "the hosts did not both join the board's group";
    for (int i = 0; i < 2; ++i) {
        Seat& seat = m_seats[i];
        QImage last;
        ASSERT_TRUE(Eventually([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            if (std::optional<QRect> now = seat.board(hosts[i]))
                boards[i] = *now;
            // Only the strokes' part counts: the sharer's picture-in-picture
            // video lies over its board's top right corner and moves.
            const QRect part(At(boards[i], 0.2, 0.3), At(boards[i], 0.8, 0.8));
            QImage shot = seat.display->grab().copy(part);
            const bool still = DarkShare(shot) < 0.5 && ChangedShare(last, shot) == 0.0;
            last = shot;
            return still;
        })) << seat.client->label() << "'s board does not settle";
    }
    // The strokes, in each board's own place (the boards have one size).
    const double strokes[2][4] = {{0.30, 0.40, 0.70, 0.60}, {0.30, 0.70, 0.70, 0.70}};
    auto strokeFrom = [&](int board, int n) {
        return At(QRect(QPoint(0, 0), boards[board].size()), strokes[n][0], strokes[n][1]);
    };
    auto strokeTo = [&](int board, int n) {
        return At(QRect(QPoint(0, 0), boards[board].size()), strokes[n][2], strokes[n][3]);
    };
    auto boardShows = [&](int board, int n) {
        const QImage shot = m_seats[board].display->grab().copy(boards[board]);
        return DarkAlongPath(shot, strokeFrom(board, n), strokeTo(board, n), 5) >= 0.9;
    };
    for (int i = 0; i < 2; ++i)
        for (int n = 0; n < 2; ++n)
            ASSERT_FALSE(boardShows(i, n)) << "board " << i << " shows stroke " << n << " before it was drawn";
    since = script().lastSeq();
    ASSERT_TRUE(a.input->drag(boards[0].topLeft() + strokeFrom(0, 0), boards[0].topLeft() + strokeTo(0, 0)));
    // Both boards show the stroke: A's as drawn, B's as its host received it.
    EXPECT_TRUE(Eventually([&] { return boardShows(0, 0); })) << "A's board does not show the stroke";
    EXPECT_TRUE(Eventually([&] { return boardShows(1, 0); })) << "B's board does not show A's stroke";
    std::vector<StrokeRecord> carried;
    ASSERT_TRUE(Eventually([&] { return !(carried = StrokeRecords(script(), since)).empty(); }))
        << "the cloud carried no stroke";
    // Every record of the stroke that the group carried came from one board
    // user: A's host (the board socket's log names no sender).
    std::string boardUserA;
    for (const StrokeRecord& r : carried)
        if (r.path == "im:send" && boardUserA.empty())
            boardUserA = r.sender;
    for (const StrokeRecord& r : carried) {
        if (r.path == "im:send") {
            EXPECT_EQ(r.sender, boardUserA);
        }
    }
    ASSERT_FALSE(boardUserA.empty()) << "the stroke's records name no board user";
    // B's host is the group's other member: the group relays A's records to it.
    std::set<std::string> members;
    for (const Json::Value& r : script().requests("im:join"))
        members.insert(r["body"].get("sender", "").asString());
    EXPECT_EQ(members.size(), 2u);
    EXPECT_EQ(members.count(boardUserA), 1u);
    for (int i = 0; i < 2; ++i)
        Picture(m_seats[i], "05", "board", boards[i], true);

    // 6. Drop: the cloud drops A's host's board socket; A draws a second
    //    stroke; after the host reconnected both boards show it, and its
    //    records went through the cloud once each.
    since = script().lastSeq();
    ASSERT_EQ(script().disconnectBoard(boardUserA, false), 1) << "A's host had not one board socket";
    ASSERT_TRUE(a.input->drag(boards[0].topLeft() + strokeFrom(0, 1), boards[0].topLeft() + strokeTo(0, 1)));
    // B's socket stayed: a new board socket after the drop is A's host's.
    // A socket dropped without a close frame is noticed by the host's ping,
    // every 20 s, so the reconnect may take longer than a step.
    EXPECT_TRUE(Eventually([&] {
        return !script().requests("connect:board", since).empty()
            && !script().requests("board:reconnect", since).empty();
    }, 2 * kStepLimit)) << "A's host did not reconnect its board socket";
    EXPECT_TRUE(Eventually([&] { return boardShows(0, 1); })) << "A's board does not show the second stroke";
    EXPECT_TRUE(boardShows(0, 0)) << "A's board lost the first stroke";
    EXPECT_TRUE(Eventually([&] { return boardShows(1, 1); })) << "B's board does not show the second stroke";
    EXPECT_TRUE(boardShows(1, 0)) << "B's board lost the first stroke";
    ASSERT_TRUE(Eventually([&] { return !(carried = StrokeRecords(script(), since)).empty(); }))
        << "the cloud carried no second stroke";
    std::set<std::string> distinct;
    // What the group relays to B's host went once each. (The board socket's
    // page store may take a batch again after the reconnect.)
    for (const StrokeRecord& r : carried) {
        if (r.path != "im:send")
            continue;
        EXPECT_EQ(r.sender, boardUserA);
        EXPECT_TRUE(distinct.insert(r.text).second) << "a record of the second stroke went twice: " << r.text;
    }
    EXPECT_FALSE(distinct.empty()) << "the group carried nothing of the second stroke";
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(IsRunning(hosts[i])) << m_seats[i].client->label() << "'s host ended over the drop";

    // 7. Leave and return: B leaves; A's room keeps one attendee and no
    //    tile of B; B's host ends and B's main window is back. B joins
    //    again.
    ASSERT_TRUE(BringRoomForward(b, number, rooms[1]));
    ASSERT_TRUE(PressToolBar(b, *rooms[1], "结束会议", NameIs("确认离开此次会议？")));
    ASSERT_TRUE(PressInWindowWith(b, NameIs("确认离开此次会议？"), "确认"));
    EXPECT_TRUE(Eventually([&] { return script().members(gid).size() == 1; })) << "the cloud still lists B";
    EXPECT_TRUE(Eventually([&] { return !IsRunning(hosts[1]); })) << "B's host did not end";
    std::optional<A11yNode> mainB;
    ASSERT_TRUE(Eventually([&] { return (mainB = b.windowWith(RoleAndName("label", "发起会议"))).has_value(); }))
        << "B's main window did not come back";
    EXPECT_TRUE(Eventually([&] { return !a.find(RoleAndName("filler", b.account.nickname)).has_value(); }))
        << "A's room still shows B's tile";
    ASSERT_TRUE(BringRoomForward(a, number, rooms[0]));
    // A's room counts one attendee (while the board is shared the room shows
    // no tiles, so its own count is what tells).
    EXPECT_TRUE(WakeToolBar(a, *rooms[0], "参会者(1)")) << "A's room does not count one attendee";
    Picture(a, "07", "room", *rooms[0]);

    // The main window asks how the meeting was; B closes the question.
    ASSERT_TRUE(PressInWindowWith(b, NameIs("您的会议体验如何？"), "关闭"));
    ASSERT_TRUE(Eventually([&] { return !b.find(NameIs("您的会议体验如何？")).has_value(); }));
    ASSERT_TRUE(Press(b, RoleAndName("label", "加入会议")));
    std::optional<A11yNode> numberField;
    ASSERT_TRUE(Eventually([&] { return (numberField = b.find(RoleAndName("text", "请输入会议号"))).has_value(); }));
    if (numberField->text() != number) {
        ASSERT_TRUE(TypeInto(b, RoleAndName("text", "请输入会议号"), number));
    }
    ASSERT_TRUE(PressButton(b, "加入会议"));
    ASSERT_TRUE(Eventually([&] { return script().members(gid).size() == 2; })) << "B did not join again";
    ASSERT_TRUE(Eventually([&] { return b.windowWith(RoleAndName("label", RoomTitle(number))).has_value(); }))
        << "B's room did not open again";
    // B's room learns of A's running board at the join and starts a host of
    // its own again, whose board catches up on both strokes.
    ASSERT_TRUE(Eventually([&] {
        const std::vector<pid_t> now = b.hosts();
        return now.size() == 1 && now.front() != hosts[1];
    })) << "B's room started no new whiteboard host";
    hosts[1] = b.hosts().front();
    {
        std::optional<QRect> board;
        ASSERT_TRUE(Eventually([&] { return (board = b.board(hosts[1])).has_value(); }))
            << "B's new host shows no \"共享白板\" window";
        boards[1] = *board;
    }
    // A board that opens over its room is on top; one the room came up over
    // is brought forward as from the task bar. A board still being set up is
    // black all over, so it counts only once it shows its page.
    EXPECT_TRUE(Eventually([&] {
        if (std::optional<QRect> now = b.board(hosts[1]))
            boards[1] = *now;
        b.display->raise(hosts[1], boards[1]);
        const QImage part = b.display->grab().copy(QRect(At(boards[1], 0.2, 0.3), At(boards[1], 0.8, 0.8)));
        return DarkShare(part) < 0.5 && boardShows(1, 0) && boardShows(1, 1);
    })) << "B's new board does not show both strokes";
    Picture(b, "07", "board", boards[1], true);

    // 8. End: A ends the meeting for all; B's room closes, both hosts end,
    //    both main windows are back and both clients quit through them.
    ASSERT_TRUE(BringRoomForward(a, number, rooms[0]));
    ASSERT_TRUE(PressToolBar(a, *rooms[0], "结束会议", NameIs("如果您不想中断会议，请在离开前指定一个主持人")));
    ASSERT_TRUE(PressInWindowWith(a, NameIs("如果您不想中断会议，请在离开前指定一个主持人"), "结束会议"));
    for (int i = 0; i < 2; ++i) {
        Seat& seat = m_seats[i];
        SCOPED_TRACE("step 8, client " + seat.client->label());
        EXPECT_TRUE(Eventually([&] { return !seat.windowWith(RoleAndName("label", RoomTitle(number))).has_value(); }))
            << "the room stays";
        EXPECT_TRUE(Eventually([&] { return !IsRunning(hosts[i]) && seat.hosts().empty(); })) << "a host is left";
        EXPECT_TRUE(Eventually([&] { return seat.display->windowsOf(hosts[i]).empty(); })) << "a board stays";
        ASSERT_TRUE(Eventually([&] { return seat.windowWith(RoleAndName("label", "发起会议")).has_value(); }))
            << "no main window";
    }
    EXPECT_TRUE(Eventually([&] { return script().members(gid).empty(); })) << "the cloud still lists attendees";
    for (Seat& seat : m_seats) {
        SCOPED_TRACE("step 8, client " + seat.client->label());
        ASSERT_TRUE(PressInWindowWith(seat, RoleAndName("label", "发起会议"), "关闭")) << "the main window's close button";
        ASSERT_TRUE(PressInWindowWith(seat, NameIs("您确定要退出Kolo会议吗？"), "退出程序"));
    }
    for (Seat& seat : m_seats)
        EXPECT_EQ(seat.client->waitExit(30000), 0) << seat.client->label() << " on quitting";

    // 9. Afterwards: nothing of either home runs, no crash dump, and no log
    //    holds a password, a token or the board service key.
    std::vector<std::string> secrets = CloudTokens(m_cloudFolder + "/localcloud.db");
    EXPECT_FALSE(secrets.empty()) << "the cloud handed out no tokens";
    for (const Account& account : Accounts())
        secrets.push_back(account.password);
    secrets.insert(secrets.end(), boardKeys.begin(), boardKeys.end());
    for (Seat& seat : m_seats) {
        SCOPED_TRACE("step 9, client " + seat.client->label());
        const std::string home = "HOME=" + seat.client->home();
        EXPECT_TRUE(Eventually([&] { return ProcessesWithEnvironment(home).empty(); }))
            << "processes of the home are left";
        EXPECT_TRUE(FilesUnder(seat.client->home(), ".dmp").empty());
        const std::vector<std::string> logs = seat.client->logFiles();
        EXPECT_FALSE(logs.empty());
        for (const std::string& log : logs) {
            const std::string text = km::test::readFile(log);
            for (const std::string& secret : secrets)
                EXPECT_EQ(text.find(secret), std::string::npos) << log << " holds a secret";
        }
    }
}

} // namespace
