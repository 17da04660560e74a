// Three users meet and their cloud crashes under them: each on a display of
// its own with a window manager, whole clients, real X input. The cloud is
// ended with SIGKILL; the clients start it again by themselves and all three
// are back in the same meeting, each room showing everybody's tile. What is
// checked is read from the X servers and the cloud. Pictures go to
// build/e2e-artifacts/ as "restart-<step>-<client>-room.png".

#include "a11ytree.h"
#include "e2efixture.h"
#include "pictures.h"
#include "xinput.h"

#include <csignal>
#include <fstream>

using namespace e2e;

namespace {

struct Account {
    std::string phone;
    std::string password;
    std::string nickname;
};

const Account kAccounts[] = {
    {"13800000021", "Ab123456", "孙丽"},
    {"13800000022", "Cd654321", "周明"},
    {"13800000023", "Ef112233", "吴婷"},
};

std::string Digits(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

std::string RoomTitle(const std::string& number) { return "会议号：" + number; }

// The port and pid the cloud folder's port file names (0 when none).
std::pair<int, int> PortFileOf(const std::string& folder)
{
    std::ifstream in(folder + "/localcloud.port");
    int port = 0;
    int pid = 0;
    in >> port >> pid;
    return {port, pid};
}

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
    QImage screen() const { return display->grab(); }
    // Where a widget is on the screen: a window manager may have placed its
    // window elsewhere than the program believes, the X server's place wins.
    QRect place(const A11yNode& node) const
    {
        const QRect e = node.extents();
        std::optional<A11yNode> root = app();
        if (!root || e.isEmpty())
            return e;
        std::optional<QRect> best;
        for (const A11yNode& w : TopWindows(*root)) {
            const QRect r = w.extents();
            if (r.contains(e) && (!best || r.width() * r.height() < best->width() * best->height()))
                best = r;
        }
        if (!best)
            return e;
        std::optional<QPoint> shift;
        for (const VirtualDisplay::Window& x : display->windowsOf(client->pid()))
            if (x.rect.size() == best->size()) {
                const QPoint d = x.rect.topLeft() - best->topLeft();
                if (!shift || d.manhattanLength() < shift->manhattanLength())
                    shift = d;
            }
        return shift ? e.translated(*shift) : e;
    }
    // The room shows its title and a tile of each of `accounts`.
    bool roomShowsEverybody(const std::string& number, const std::vector<Account>& accounts) const
    {
        std::optional<A11yNode> room = windowWith(RoleAndName("label", RoomTitle(number)));
        if (!room)
            return false;
        for (const Account& a : accounts)
            if (!FindFirst(*room, RoleAndName("filler", a.nickname)))
                return false;
        return true;
    }
};

class CloudRestartTest : public EndToEndFixture {
protected:
    std::vector<std::string> Labels() const override { return {"A", "B", "C"}; }
    bool WithWindowManager() const override { return true; }

    void SetUp() override
    {
        EndToEndFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_seats.resize(m_clients.size());
        for (size_t i = 0; i < m_clients.size(); ++i) {
            m_seats[i].client = m_clients[i].get();
            m_seats[i].display = m_displays[i].get();
            m_seats[i].input = std::make_unique<XInput>(m_displays[i]->name());
            ASSERT_TRUE(m_seats[i].input->ok());
            m_seats[i].account = kAccounts[i];
            ASSERT_FALSE(script().createAccount(kAccounts[i].phone, kAccounts[i].password, kAccounts[i].nickname)
                             .isNull());
        }
        m_firstCloudPid = PortFileOf(m_cloudFolder).second;
    }

    void TearDown() override
    {
        for (Seat& seat : m_seats)
            seat.input.reset();
        EndToEndFixture::TearDown();
        // The cloud the clients started again is no child of ours: it goes by its pid.
        const int pid = PortFileOf(m_cloudFolder).second;
        if (pid > 0 && pid != m_firstCloudPid && ::kill(pid, SIGTERM) == 0 &&
            !km::test::waitUntil([&] { return ::kill(pid, 0) != 0; }, std::chrono::seconds(10)))
            ::kill(pid, SIGKILL);
    }

    void KeepEvidence() override
    {
        EndToEndFixture::KeepEvidence();
        for (const Seat& seat : m_seats)
            if (seat.client && m_accessible) {
                std::optional<A11yNode> root = seat.app();
                km::test::writeFile(ArtifactFolder() + "/failure/restart-tree-" + seat.client->label() + ".txt",
                                    root ? root->dump() : std::string("(none)\n"));
            }
    }

    bool Press(Seat& seat, const std::function<bool(const A11yNode&)>& match)
    {
        std::optional<A11yNode> node;
        if (!Eventually([&] { return (node = seat.find(match)) && !node->extents().isEmpty(); }))
            return false;
        return seat.input->click(seat.place(*node));
    }
    bool PressButton(Seat& seat, const std::string& name) { return Press(seat, RoleAndName("push button", name)); }
    // The text goes in once the pressed field has the keyboard (a window
    // manager gives it a moment after the click).
    bool TypeInto(Seat& seat, const std::function<bool(const A11yNode&)>& field, const std::string& text)
    {
        if (!Press(seat, field))
            return false;
        if (!Eventually([&] {
                auto now = seat.find(field);
                return now && now->focused();
            }))
            return false;
        return seat.input->type(text);
    }
    bool Tick(Seat& seat, const std::function<bool(const A11yNode&)>& box)
    {
        std::optional<A11yNode> node;
        if (!Eventually([&] { return (node = seat.find(box)).has_value(); }))
            return false;
        if (!node->checked() && !seat.input->click(seat.place(*node)))
            return false;
        return Eventually([&] {
            auto now = seat.find(box);
            return now && now->checked();
        });
    }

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

    // Every client signs in; A starts a meeting, B and C join it by its number.
    void LogInAndMeet()
    {
        StartClients();
        if (HasFatalFailure())
            return;
        for (Seat& seat : m_seats) {
            SCOPED_TRACE("sign-in of " + seat.client->label());
            ASSERT_TRUE(PressButton(seat, "同意"));
            ASSERT_TRUE(PressButton(seat, "登录/注册"));
            ASSERT_TRUE(PressButton(seat, "账号登录"));
            ASSERT_TRUE(TypeInto(seat, RoleAndName("text", "请输入账号"), seat.account.phone));
            ASSERT_TRUE(TypeInto(seat, RoleAndName("password text", "请输入密码"), seat.account.password));
            ASSERT_TRUE(Tick(seat, RoleAndName("check box", "我已阅读并同意服务协议和隐私政策")));
            ASSERT_TRUE(PressButton(seat, "登录"));
        }
        for (Seat& seat : m_seats)
            ASSERT_TRUE(Eventually([&] { return seat.windowWith(RoleAndName("label", "发起会议")).has_value(); }))
                << seat.client->label() << " shows no main window";
        Seat& host = m_seats.front();
        ASSERT_TRUE(Press(host, RoleAndName("label", "发起会议")));
        ASSERT_TRUE(Eventually([&] {
            auto label = host.find(NameContains("（会议号："));
            m_number = label ? Digits(label->name()) : std::string();
            return !m_number.empty();
        }));
        ASSERT_TRUE(PressButton(host, "发起会议"));
        ASSERT_TRUE(Eventually([&] { return host.windowWith(RoleAndName("label", RoomTitle(m_number))).has_value(); }));
        for (size_t i = 1; i < m_seats.size(); ++i) {
            Seat& seat = m_seats[i];
            ASSERT_TRUE(Press(seat, RoleAndName("label", "加入会议")));
            ASSERT_TRUE(TypeInto(seat, RoleAndName("text", "请输入会议号"), m_number));
            ASSERT_TRUE(PressButton(seat, "加入会议"));
        }
    }

    std::vector<Account> Everybody() const
    {
        std::vector<Account> all;
        for (const Seat& seat : m_seats)
            all.push_back(seat.account);
        return all;
    }

    void Keep(Seat& seat, const std::string& step)
    {
        SavePicture(seat.screen(), ArtifactFolder(), "restart-" + step, seat.client->label(), "room");
    }

    std::vector<Seat> m_seats;
    std::string m_number;
    bool m_accessible = false;
    int m_firstCloudPid = 0;
};

TEST_F(CloudRestartTest, ThreeClientsAreBackInTheirMeetingWithTheirTilesAfterTheCloudCrashed)
{
    LogInAndMeet();
    if (HasFatalFailure())
        return;
    for (Seat& seat : m_seats) {
        ASSERT_TRUE(Eventually([&] { return seat.roomShowsEverybody(m_number, Everybody()); }))
            << seat.client->label() << "'s room does not show all three";
        Keep(seat, "01");
    }
    const auto meeting = script().get("meeting", m_number);
    ASSERT_TRUE(meeting.has_value());
    const std::string gid = (*meeting)["global_meeting_id"].asString();
    ASSERT_EQ(script().members(gid).size(), 3u);

    // The cloud crashes. Nobody but the clients starts it again.
    m_script.reset();
    const auto before = PortFileOf(m_cloudFolder);
    ASSERT_EQ(before.second, m_cloud->pid());
    m_cloud->kill(SIGKILL);
    m_cloud->wait(5000);
    const auto crashed = std::chrono::steady_clock::now();
    const auto restarted = [&] {
        const auto now = PortFileOf(m_cloudFolder);
        return now.second > 0 && now.second != before.second && ::kill(now.second, 0) == 0;
    };
    ASSERT_TRUE(Eventually(restarted, std::chrono::seconds(20))) << "no cloud came back";
    // Within 20 s all three are in the meeting again, as the cloud has it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(20) - (std::chrono::steady_clock::now() - crashed));
    ASSERT_TRUE(Eventually([&] { return script().members(gid).size() == 3u; }, left))
        << "the cloud has " << script().members(gid).size() << " of three back";
    EXPECT_EQ((*script().get("meeting", m_number))["global_meeting_id"].asString(), gid) << "the same meeting";
    EXPECT_NE(PortFileOf(m_cloudFolder).first, before.first) << "the new instance listens elsewhere";
    for (Seat& seat : m_seats) {
        SCOPED_TRACE("room of " + seat.client->label());
        EXPECT_TRUE(Eventually([&] { return seat.roomShowsEverybody(m_number, Everybody()); }))
            << "the room does not show all three again";
        EXPECT_FALSE(seat.windowWith(NameContains("网络异常，请检查网络")).has_value()) << "the room gave up";
        EXPECT_TRUE(NotBlank(seat.screen()));
        Keep(seat, "02");
    }
}

} // namespace
