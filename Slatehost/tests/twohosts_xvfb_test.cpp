// Two hosts as two meeting rooms start them, the presenter and the audience,
// each with its own home and bus, through the local cloud on one virtual X
// server, over either channel: a stroke drawn on the presenter's board in the
// default black pen shows on both boards along its path. Screenshots of both
// boards are kept as test artifacts.

#include "hostfixture.h"
#include "xtestdrag.h"

#include <platform/x11grab.h>

#include <QDir>
#include <QImage>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <set>
#include <sys/stat.h>

#include <gtest/gtest.h>


using namespace hosttest;

namespace {

constexpr char kBoardTitle[] = "共享白板";

// Sets variables for the processes started meanwhile; restores them after.
class ScopedEnv {
public:
    void set(const char* name, const std::string& value)
    {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

struct Area {
    int x = 0, y = 0, w = 0, h = 0;
};

// The board window (top level, the board's title) of a process other than
// the ones given; 0 when none shows yet.
uintptr_t BoardWindowOf(platform::x11::Grabber& g, int64_t pid, const std::set<int64_t>& notThese = {})
{
    for (const auto& w : g.Windows()) {
        if (w.title != kBoardTitle || w.pid == 0)
            continue;
        if (pid != 0 ? w.pid == pid : !notThese.count(w.pid))
            return w.window;
    }
    return 0;
}

int64_t PidOf(platform::x11::Grabber& g, uintptr_t window)
{
    for (const auto& w : g.Windows())
        if (w.window == window)
            return w.pid;
    return 0;
}

// Drawn samples along a row of an area's picture, each within dy of the row.
int DarkAlong(const platform::x11::Image& shot, int fromX, int toX, int row, int& samples)
{
    int dark = 0;
    samples = 0;
    for (int x = fromX; x <= toX; x += 10, ++samples)
        for (int dy = -6; dy <= 6; ++dy)
            if (IsBlackish(shot, x, row + dy)) {
                ++dark;
                break;
            }
    return dark;
}

bool NotBlank(const platform::x11::Image& shot)
{
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < shot.bgra.size() && colours.size() < 3; i += 4 * 97)
        colours.insert(uint32_t(shot.bgra[i]) | uint32_t(shot.bgra[i + 1]) << 8 | uint32_t(shot.bgra[i + 2]) << 16);
    return colours.size() >= 2;
}

void Save(const platform::x11::Image& shot, const char* name)
{
    const QString out = QStringLiteral(SLATEHOST_TEST_OUTPUT_DIR);
    QDir().mkpath(out);
    QImage(shot.bgra.data(), shot.width, shot.height, shot.width * 4, QImage::Format_RGB32)
        .save(out + "/" + QString::fromLatin1(name));
}

// Value 20 of the command line: "1" the board websocket, "0" the IM group.
class TwoHostsTest : public HostProcessTest, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override
    {
        if (m_audienceHost > 0)
            ::kill(pid_t(m_audienceHost), SIGKILL);
        if (m_audienceRoom.valid() && waitExit(m_audienceRoom, 10000) == -1000)
            TerminateProcess(m_audienceRoom.handle(), 9);
        HostProcessTest::TearDown();
    }

    // The audience's room, in a home and runtime folder of its own, sharing
    // this test's cloud.
    bool startAudience()
    {
        const std::string home = m_audienceHome.path();
        const std::string runtime = home + "/run";
        ::mkdir(runtime.c_str(), 0700);
        const std::string exe = m_audienceBin.file(SLATEHOST_PROGRAM);
        std::filesystem::copy_file(km::test::binDir() + "/" SLATEHOST_PROGRAM, exe);
        auto values = roomValues();
        values[2] = "ROOM";
        values[6] = "0";     // not the initiator
        values[24] = "ROOM"; // an attendee's room names its window here
        std::vector<std::wstring> args = {L"90", W(exe)};
        for (const auto& v : values)
            args.push_back(W(v));
        ScopedEnv env;
        env.set("HOME", home);
        env.set("XDG_CONFIG_HOME", home + "/.config");
        env.set("XDG_DATA_HOME", home + "/.local/share");
        env.set("XDG_CACHE_HOME", home + "/.cache");
        env.set("XDG_STATE_HOME", home + "/.local/state");
        env.set("XDG_RUNTIME_DIR", runtime);
        env.set("KM_LOCALCLOUD_DIR", m_server.dataFolder());
        platform::ProcessOptions opt;
        opt.standardInput = std::string(kBoardKey) + "\n";
        m_audienceRoom = platform::StartProcess(W(km::test::binDir() + "/slatehost_test_room"), args, opt);
        return m_audienceRoom.valid();
    }

    // The audience host's log as plain text, for failure messages.
    std::string audienceLog()
    {
        const std::string bytes = ReadAll(m_audienceBin.path() + "/Log/WhiteBoard/" SLATEHOST_LOG);
        std::string text;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
        return text;
    }

    // What the room passes (value 21 "31"; value 25 "0" for the initiator).
    std::vector<std::string> roomValues()
    {
        auto values = roomLine();
        values[19] = GetParam();
        values[20] = "31";
        return values;
    }

    HWND CommWindowOf() const
    {
        for (const Report& r : m_reports)
            if (r.code == room::WB2MT_COMM_WND)
                return reinterpret_cast<HWND>(r.arg);
        return nullptr;
    }

    void DrawAndCheckBothBoards(bool attendeeFirst);

    km::test::TempDir m_audienceHome;
    km::test::TempDir m_audienceBin;
    platform::Process m_audienceRoom;
    int64_t m_audienceHost = 0;
};

} // namespace

// The attendee either joins a board already running, or is in the room (its
// IM group joined) before the presenter starts the board.
void TwoHostsTest::DrawAndCheckBothBoards(bool attendeeFirst)
{
    std::string error;
    auto grabber = platform::x11::Grabber::Open(nullptr, &error);
    ASSERT_TRUE(grabber) << error;

    const long long audienceSince = m_script->lastSeq();
    if (attendeeFirst) {
        hostCopy(); // also the library path both hosts load from
        ASSERT_TRUE(startAudience());
        ASSERT_TRUE(pumpUntil([&] { return !m_script->requests("", audienceSince).empty(); }, 20000));
        const auto joined = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
        pumpUntil([&] { return std::chrono::steady_clock::now() >= joined; });
    }
    // The presenter starts the room's board.
    platform::Process presenter = start(roomValues(), std::string(kBoardKey) + "\n");
    ASSERT_TRUE(presenter.valid());
    uintptr_t pWnd = 0;
    ASSERT_TRUE(pumpUntil([&] {
        pWnd = BoardWindowOf(*grabber, presenter.pid());
        return pWnd != 0 && grabber->IsViewable(pWnd) && !m_script->requests("board:room.board.start").empty();
    })) << hostLog();

    // The audience, from its own room.
    if (!attendeeFirst) {
        ASSERT_TRUE(startAudience());
    }
    uintptr_t aWnd = 0;
    ASSERT_TRUE(pumpUntil(
        [&] {
            aWnd = BoardWindowOf(*grabber, 0, {int64_t(presenter.pid())});
            return aWnd != 0 && grabber->IsViewable(aWnd) && m_script->requests("board:room.join").size() >= 2;
        },
        30000));
    m_audienceHost = PidOf(*grabber, aWnd);
    ASSERT_GT(m_audienceHost, 0);
    ASSERT_NE(m_audienceHost, int64_t(presenter.pid()));
    // The audience's board fetched its first page (the board start places
    // each board window itself); then its first frames.
    ASSERT_TRUE(pumpUntil([&] { return !m_script->requests("board:room.board.page.get", audienceSince).empty(); },
                          20000));
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    pumpUntil([&] { return std::chrono::steady_clock::now() >= settled; });
    // Side by side, alike in size: each board takes the whole screen at first.
    ASSERT_TRUE(PlaceTopLevel(pWnd, 0, 0, 900, 700));
    ASSERT_TRUE(PlaceTopLevel(aWnd, 960, 0, 900, 700));
    Area p, a;
    ASSERT_TRUE(pumpUntil([&] {
        return grabber->WindowArea(pWnd, p.x, p.y, p.w, p.h) && grabber->WindowArea(aWnd, a.x, a.y, a.w, a.h)
               && a.x >= p.x + p.w && p.w == 900 && a.w == 900;
    })) << p.x << "," << p.w << " / " << a.x << "," << a.w;
    ASSERT_GT(p.w, 400);
    ASSERT_GT(p.h, 300);
    ASSERT_EQ(a.w, p.w) << "both boards are laid out alike";
    ASSERT_EQ(a.h, p.h);
    const auto resized = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    pumpUntil([&] { return std::chrono::steady_clock::now() >= resized; });
    // The stroke, across the presenter's board.
    const int rowOff = p.h / 3;
    const int fromOff = p.w / 8;
    const int toOff = p.w / 2;
    std::vector<std::pair<int, int>> path;
    for (int x = fromOff; x <= toOff; x += 12)
        path.push_back({p.x + x, p.y + rowOff});
    const long long since = m_script->lastSeq();
    ASSERT_TRUE(FakeDrag(path));
    // The stroke goes out over the chosen channel.
    EXPECT_TRUE(pumpUntil([&] {
        for (const auto& r : m_script->requests("", since))
            if (r["body"].toStyledString().find("line\\\"") != std::string::npos) // a "line" record
                return true;
        return false;
    })) << hostLog();

    // Both screens show it along the path, and nothing black well away from it.
    platform::x11::Image pShot, aShot;
    int pDark = 0, aDark = 0, samples = 0, awayDark = 0;
    pumpUntil(
        [&] {
            if (!grabber->GrabArea(p.x, p.y, p.w, p.h, pShot) || !grabber->GrabArea(a.x, a.y, a.w, a.h, aShot))
                return false;
            pDark = DarkAlong(pShot, fromOff + 10, toOff - 10, rowOff, samples);
            aDark = DarkAlong(aShot, fromOff + 10, toOff - 10, rowOff, samples);
            int s2 = 0;
            awayDark = DarkAlong(aShot, fromOff + 10, toOff - 10, rowOff + 90, s2);
            return pDark >= samples * 9 / 10 && aDark >= samples * 9 / 10 && awayDark == 0;
        },
        10000);
    const std::string channel =
        std::string(GetParam()) == "1" ? (attendeeFirst ? "ws_attendee_first" : "ws") : (attendeeFirst ? "im_attendee_first" : "im");
    Save(pShot, ("twohosts_presenter_" + channel + ".png").c_str());
    Save(aShot, ("twohosts_audience_" + channel + ".png").c_str());
    EXPECT_TRUE(NotBlank(pShot));
    EXPECT_TRUE(NotBlank(aShot));
    EXPECT_GE(pDark, samples * 9 / 10) << pDark << " of " << samples << "\n" << hostLog();
    EXPECT_GE(aDark, samples * 9 / 10) << aDark << " of " << samples << " on the audience's board\n"
                                         << audienceLog();
    EXPECT_EQ(awayDark, 0) << "the audience's board is dark away from the stroke\n" << audienceLog();

    EXPECT_TRUE(PostMessageW(CommWindowOf(), room::kMsgMt2Wb, room::WP_REQ_STOP_WB, 0));
    EXPECT_TRUE(pumpUntil([&] { return reported(room::WB2MT_BOARD_CLOSED); })) << hostLog();
    EXPECT_EQ(waitExit(presenter, 10000), 0);
}

TEST_P(TwoHostsTest, StrokeOnThePresenterShowsOnBothBoards)
{
    DrawAndCheckBothBoards(false);
}

// The attendee's host up (and its IM group joined) before the board starts.
// On the IM group its board starts without a page request and has only the
// presenter's announcement of the page to go by; on the board websocket its
// start finds no page in the room, and the page the presenter switches to is
// its first.
class AttendeeFirstTest : public TwoHostsTest {};

TEST_P(AttendeeFirstTest, StrokeShowsOnBothBoards)
{
    DrawAndCheckBothBoards(true);
}

INSTANTIATE_TEST_SUITE_P(Channels, AttendeeFirstTest, ::testing::Values("1", "0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "1" ? std::string("WebsocketChannel")
                                                                    : std::string("ImGroup");
                         });

INSTANTIATE_TEST_SUITE_P(Channels, TwoHostsTest, ::testing::Values("1", "0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "1" ? std::string("WebsocketChannel")
                                                                    : std::string("ImGroup");
                         });
