// The scenario: two whole clients log in to one local cloud, meet, see each
// other's pictures and chat, driven as a user drives them: widgets found
// through the accessibility tree, clicks and typing as real X input. Each
// step is checked in the windows and in the cloud, and pictures of every
// step are kept in build/e2e-artifacts/ as "<step>-<client>-<window>.png".

#include "a11ytree.h"
#include "e2efixture.h"
#include "pictures.h"
#include "xinput.h"

#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <filesystem>

namespace fs = std::filesystem;
using namespace e2e;

namespace {

struct Account {
    std::string phone;
    std::string password;
    std::string nickname;
};

const Account kAccounts[] = {
    {"13800000001", "Ab123456", "张晓明"},
    {"13800000002", "Cd654321", "李华"},
};

// A tool bar button by its caption: a push button, or a check box where
// the button stays down while its panel is open.
std::function<bool(const A11yNode&)> ToolBarButton(const std::string& caption)
{
    return [caption](const A11yNode& n) {
        if (n.name() != caption)
            return false;
        const std::string role = n.role();
        return role == "push button" || role == "check box";
    };
}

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

// The digits of a text, in order ("（会议号：910000001）" → "910000001").
std::string Digits(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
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

// One client with what drives it.
struct Seat {
    ClientProcess* client = nullptr;
    VirtualDisplay* display = nullptr;
    std::unique_ptr<XInput> input;
    Account account;

    std::optional<A11yNode> app() const { return client->application(); }
    std::optional<A11yNode> find(const std::function<bool(const A11yNode&)>& match) const
    {
        std::optional<A11yNode> root = app();
        return root ? FindFirst(*root, match) : std::nullopt;
    }
    // The showing top-level window holding a widget `match` accepts.
    std::optional<A11yNode> windowWith(const std::function<bool(const A11yNode&)>& match) const
    {
        std::optional<A11yNode> root = app();
        if (!root)
            return std::nullopt;
        for (const A11yNode& w : TopWindows(*root))
            if (FindFirst(w, match))
                return w;
        return std::nullopt;
    }
    std::string dump() const
    {
        std::optional<A11yNode> root = app();
        return root ? root->dump() : std::string("(no accessible application)\n");
    }
};

class KoMeetingScenario : public EndToEndFixture {
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (size_t i = 0; i < 2; ++i) {
            m_seats[i].client = m_clients[i].get();
            m_seats[i].display = m_displays[i].get();
            m_seats[i].input = std::make_unique<XInput>(m_displays[i]->name());
            ASSERT_TRUE(m_seats[i].input->ok());
            m_seats[i].account = kAccounts[i];
            const Json::Value created =
                script().createAccount(kAccounts[i].phone, kAccounts[i].password, kAccounts[i].nickname);
            ASSERT_FALSE(created.isNull());
        }
    }

    void TearDown() override
    {
        // Input connections go before their servers do (a lost server ends
        // the process through Xlib's I/O error handler).
        for (Seat& seat : m_seats)
            seat.input.reset();
        EndToEndFixture::TearDown();
    }

    void KeepEvidence() override
    {
        EndToEndFixture::KeepEvidence();
        for (const Seat& seat : m_seats)
            if (seat.client && m_accessible)
                km::test::writeFile(ArtifactFolder() + "/failure/tree-" + seat.client->label() + ".txt", seat.dump());
    }

    // Starts both clients, then the accessibility bus (see InitAccessibility).
    void StartClients()
    {
        for (Seat& seat : m_seats)
            ASSERT_TRUE(seat.client->start()) << seat.client->label();
        for (Seat& seat : m_seats)
            ASSERT_TRUE(Eventually([&] { return !seat.display->windowsOf(seat.client->pid()).empty(); }))
                << seat.client->label() << " showed no window";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().c_str(), 1);
        ::unsetenv("AT_SPI_BUS_ADDRESS");
        ASSERT_TRUE(InitAccessibility());
        m_accessible = true;
        for (Seat& seat : m_seats)
            ASSERT_TRUE(Eventually([&] { return seat.app().has_value(); }))
                << seat.client->label() << " never registered for accessibility";
    }

    // Presses the showing widget `match` finds (at the centre of its extents).
    bool Press(Seat& seat, const std::function<bool(const A11yNode&)>& match)
    {
        std::optional<A11yNode> node;
        if (!Eventually([&] { return (node = seat.find(match)) && !node->extents().isEmpty(); }))
            return false;
        return seat.input->click(node->extents());
    }
    bool PressButton(Seat& seat, const std::string& name) { return Press(seat, RoleAndName("push button", name)); }
    bool TypeInto(Seat& seat, const std::function<bool(const A11yNode&)>& field, const std::string& text)
    {
        return Press(seat, field) && seat.input->type(text);
    }
    // The room's tool bar hides while the pointer rests: a user moves the
    // mouse over the room to bring it back.
    bool WakeToolBar(Seat& seat, const A11yNode& room, const std::string& button)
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
        });
    }
    // Ticks a check box unless it is ticked already.
    bool Tick(Seat& seat, const std::function<bool(const A11yNode&)>& box)
    {
        std::optional<A11yNode> node;
        if (!Eventually([&] { return (node = seat.find(box)).has_value(); }))
            return false;
        if (!node->checked() && !seat.input->click(node->extents()))
            return false;
        return Eventually([&] {
            auto now = seat.find(box);
            return now && now->checked();
        });
    }
    bool Shows(Seat& seat, const std::function<bool(const A11yNode&)>& match)
    {
        return Eventually([&] { return seat.find(match).has_value(); });
    }

    // Grabs the client's display, keeps the window's part as a picture and
    // checks that it shows something.
    QImage Picture(Seat& seat, const std::string& step, const std::string& windowName, const A11yNode& window)
    {
        const QRect r = window.extents().intersected(QRect(0, 0, VirtualDisplay::kWidth, VirtualDisplay::kHeight));
        const QImage shot = seat.display->grab().copy(r);
        const std::string path = SavePicture(shot, ArtifactFolder(), step, seat.client->label(), windowName);
        EXPECT_FALSE(path.empty()) << "picture " << step << " of " << seat.client->label();
        EXPECT_TRUE(NotBlank(shot)) << path << ": one colour covers " << LargestColourShare(shot) * 100 << " %";
        return shot;
    }

    Seat m_seats[2];
    bool m_accessible = false;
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
    const std::string gid = (*meeting)["global_meeting_id"].asString();
    ASSERT_TRUE(Eventually([&] { return script().members(gid).size() == 2; }));
    std::set<std::string> names;
    for (const Json::Value& m : script().members(gid))
        names.insert(m["userName"].asString());
    EXPECT_EQ(names, (std::set<std::string>{a.account.nickname, b.account.nickname}));
    std::optional<A11yNode> rooms[2];
    for (int i = 0; i < 2; ++i) {
        Seat& seat = m_seats[i];
        SCOPED_TRACE("step 2, client " + seat.client->label());
        ASSERT_TRUE(Eventually([&] { return (rooms[i] = seat.windowWith(RoleAndName("label", number))).has_value(); }))
            << "no room showing " << number;
        // Two attendees: a tile for each.
        EXPECT_TRUE(Shows(seat, RoleAndName("filler", a.account.nickname)));
        EXPECT_TRUE(Shows(seat, RoleAndName("filler", b.account.nickname)));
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
    ASSERT_TRUE(WakeToolBar(b, *rooms[1], "聊天"));
    ASSERT_TRUE(Press(b, ToolBarButton("聊天")));
    ASSERT_TRUE(TypeInto(b, NameIs("请输入消息..."), text));
    ASSERT_TRUE(PressButton(b, "发送"));
    ASSERT_TRUE(WakeToolBar(a, *rooms[0], "聊天"));
    ASSERT_TRUE(Press(a, ToolBarButton("聊天")));
    EXPECT_TRUE(Shows(a, RoleAndName("list item", b.account.nickname + "：" + text)))
        << "A's chat does not show B's message under B's name";
    EXPECT_TRUE(Eventually([&] {
        int sent = 0;
        for (const Json::Value& r : script().requests("media:message", before))
            sent += r["body"].get("message", "").asString().empty() ? 0 : 1;
        return sent == 1;
    })) << "the cloud did not carry the message exactly once";
    Picture(a, "04", "room", *rooms[0]);

    // The room's leave boxes are not built yet (its leave button only logs),
    // so leaving, returning and ending by hand cannot run yet: the session's
    // end closes both clients, which end through their own exit path.
    const std::string boardKey = (*script().get("meeting", number))["meeting_key"].asString();
    for (Seat& seat : m_seats)
        seat.client->terminate();
    for (Seat& seat : m_seats)
        EXPECT_EQ(seat.client->waitExit(30000), 0) << seat.client->label() << " on the session's end";

    // 9. Afterwards: nothing of either home runs, no crash dump, and no log
    //    holds a password, a token or the board service key.
    std::vector<std::string> secrets = CloudTokens(m_cloudFolder + "/localcloud.db");
    EXPECT_FALSE(secrets.empty()) << "the cloud handed out no tokens";
    for (const Account& account : kAccounts)
        secrets.push_back(account.password);
    if (!boardKey.empty())
        secrets.push_back(boardKey);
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
