#pragma once
// Two hosts as two meeting rooms start them, the presenter and the audience,
// each with its own home and bus, through the local cloud on one virtual X
// server: a stroke dragged across the presenter's board shows on both boards
// along its path, and nowhere well away from it. The newer and the older
// host run the same check, each with its own room program and pen.

#include "boardscreen.h"
#include "hostfixture.h"

#include <testsupport/scopedenv.h>

#include <QDir>
#include <QImage>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace hosttest {

inline void Save(const platform::x11::Image& shot, const std::string& name)
{
    const QString out = QStringLiteral(SLATEHOST_TEST_OUTPUT_DIR);
    QDir().mkpath(out);
    QImage(shot.bgra.data(), shot.width, shot.height, shot.width * 4, QImage::Format_RGB32)
        .save(out + "/" + QString::fromStdString(name));
}

class TwoHostsFixture : public HostProcessTest {
protected:
    // How one run goes: the values both rooms pass, which comes first, the
    // pen, and the names its screenshots are kept under.
    struct Run {
        std::vector<std::string> values;
        // The audience's room names its own window at this value, if any.
        int audienceWindowValue = -1;
        bool attendeeFirst = false;
        PenPixel pen;
        std::string penColour; // the stroke record's colour; empty: any
        std::string pictureSuffix;
        // Run once the stroke shows on both boards; both must still show it
        // after the audience next asked the store.
        std::function<void()> attack;
    };

    explicit TwoHostsFixture(const char* roomProgram) : m_roomProgram(roomProgram) {}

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
    bool startAudience(const Run& run)
    {
        const std::string exe = m_audienceBin.file(SLATEHOST_PROGRAM);
        std::filesystem::copy_file(km::test::binDir() + "/" SLATEHOST_PROGRAM, exe);
        auto values = run.values;
        values[2] = "ROOM";
        values[6] = "0"; // not the initiator
        if (run.audienceWindowValue >= 0)
            values[size_t(run.audienceWindowValue)] = "ROOM";
        std::vector<std::wstring> args = {L"90", W(exe)};
        for (const auto& v : values)
            args.push_back(W(v));
        km::test::ScopedEnv env;
        env.setHome(m_audienceHome.path());
        env.set("KM_LOCALCLOUD_DIR", m_server.dataFolder());
        platform::ProcessOptions opt;
        opt.standardInput = std::string(kBoardKey) + "\n";
        m_audienceRoom = platform::StartProcess(W(km::test::binDir() + "/" + m_roomProgram), args, opt);
        return m_audienceRoom.valid();
    }

    // The audience host's log as plain text, for failure messages.
    // What the cloud heard on the IM group and the board's page requests
    // since `since`: the host's log is written out only now and then.
    std::string cloudRecord(long long since)
    {
        std::string text;
        for (const auto& r : m_script->requests("", since)) {
            const std::string path = r["path"].asString();
            if (path.rfind("im:", 0) == 0 || path.rfind("board:room.", 0) == 0)
                text += path + " from " + r["body"].get("sender", "").asString() + "\n";
        }
        return text;
    }
    std::string audienceLog()
    {
        const std::string bytes = ReadAll(m_audienceBin.path() + "/Log/WhiteBoard/" SLATEHOST_LOG);
        std::string text;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
        return text;
    }

    HWND CommWindowOf() const
    {
        for (const Report& r : m_reports)
            if (r.code == room::WB2MT_COMM_WND)
                return reinterpret_cast<HWND>(r.arg);
        return nullptr;
    }

    // Lets the hosts go on for a while (frames, joins) before the next step.
    void settle(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        pumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
    }

    // The attendee either joins a board already running, or is in the room
    // (its IM group joined) before the presenter starts the board.
    void DrawAndCheckBothBoards(const Run& run)
    {
        std::string error;
        auto grabber = platform::x11::Grabber::Open(nullptr, &error);
        ASSERT_TRUE(grabber) << error;

        const long long audienceSince = m_script->lastSeq();
        if (run.attendeeFirst) {
            hostCopy(); // also the library path both hosts load from
            ASSERT_TRUE(startAudience(run));
            ASSERT_TRUE(pumpUntil([&] { return !m_script->requests("", audienceSince).empty(); }, 20000));
            settle(2500);
        }
        // The presenter starts the room's board.
        platform::Process presenter = start(run.values, std::string(kBoardKey) + "\n");
        ASSERT_TRUE(presenter.valid());
        uintptr_t pWnd = 0;
        ASSERT_TRUE(pumpUntil([&] {
            pWnd = BoardWindowOf(*grabber, presenter.pid());
            return pWnd != 0 && grabber->IsViewable(pWnd) && !m_script->requests("board:room.board.start").empty();
        })) << hostLog();

        // The audience, from its own room.
        if (!run.attendeeFirst) {
            ASSERT_TRUE(startAudience(run));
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
        // each board window itself); then its first frames. Its own fetch:
        // it comes after its IM group join, and a stroke drawn before that
        // reaches it only through the store, seconds later.
        if (run.attendeeFirst) {
            ASSERT_TRUE(pumpUntil(
                [&] { return !m_script->requests("board:room.board.page.get", audienceSince).empty(); }, 20000));
        } else {
            const auto audienceFetched = [&] {
                std::string presenterUser;
                for (const auto& r : m_script->requests("board:room.board.start", audienceSince))
                    presenterUser = r["body"]["sender"].asString();
                for (const auto& r : m_script->requests("board:room.board.page.get", audienceSince)) {
                    const std::string sender = r["body"]["sender"].asString();
                    if (!presenterUser.empty() && !sender.empty() && sender != presenterUser)
                        return true;
                }
                return false;
            };
            ASSERT_TRUE(pumpUntil(audienceFetched, 20000)) << cloudRecord(audienceSince) << audienceLog();
        }
        settle(800);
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
        settle(800);
        // As a user waits for the pen: a press while the presenter's board
        // still fetches the page it switched to draws nothing.
        ASSERT_TRUE(pumpUntil([&] { return BoardTakesInput(hostLog()); }, 30000)) << hostLog();
        // The stroke, across the presenter's board.
        const int rowOff = p.h / 3;
        const int fromOff = p.w / 8;
        const int toOff = p.w / 2;
        std::vector<std::pair<int, int>> path;
        for (int x = fromOff; x <= toOff; x += 12)
            path.push_back({p.x + x, p.y + rowOff});
        const long long since = m_script->lastSeq();
        ASSERT_TRUE(FakeDrag(path));
        // The stroke goes out as a "line" record, in the pen's colour.
        std::string stroke;
        EXPECT_TRUE(pumpUntil([&] {
            for (const auto& r : m_script->requests("", since)) {
                const std::string body = r["body"].toStyledString();
                if (body.find("line\\\"") != std::string::npos) {
                    stroke = body;
                    return true;
                }
            }
            return false;
        })) << hostLog();
        if (!run.penColour.empty()) {
            EXPECT_NE(stroke.find(run.penColour), std::string::npos) << stroke;
        }

        // Both screens show it along the path, and nothing well away from it.
        StrokeOnBoards seen;
        pumpUntil(
            [&] {
                return LookAtStroke(*grabber, p, a, run.pen, fromOff + 10, toOff - 10, rowOff, seen) && seen.shown();
            },
            10000);
        Save(seen.presenterShot, "twohosts_presenter" + run.pictureSuffix + ".png");
        Save(seen.audienceShot, "twohosts_audience" + run.pictureSuffix + ".png");
        EXPECT_TRUE(NotBlank(seen.presenterShot));
        EXPECT_TRUE(NotBlank(seen.audienceShot));
        EXPECT_GE(seen.presenterDark, seen.samples * 9 / 10)
            << seen.presenterDark << " of " << seen.samples << "\n" << hostLog();
        EXPECT_GE(seen.audienceDark, seen.samples * 9 / 10)
            << seen.audienceDark << " of " << seen.samples << " on the audience's board\n" << audienceLog();
        EXPECT_EQ(seen.awayDark, 0) << "the audience's board is dark away from the stroke\n" << audienceLog();

        if (run.attack) {
            std::string presenterUser;
            for (const auto& r : m_script->requests("board:room.board.start", audienceSince))
                presenterUser = r["body"]["sender"].asString();
            const long long attacked = m_script->lastSeq();
            run.attack();
            // The audience's next look at the store, after the attack.
            EXPECT_TRUE(pumpUntil(
                [&] {
                    for (const auto& r : m_script->requests("board:room.board.", attacked)) {
                        const std::string path = r["path"].asString();
                        const std::string sender = r["body"]["sender"].asString();
                        if ((path == "board:room.board.vector.get" || path == "board:room.board.page.get") &&
                            !sender.empty() && sender != presenterUser)
                            return true;
                    }
                    return false;
                },
                15000));
            settle(300);
            ASSERT_TRUE(LookAtStroke(*grabber, p, a, run.pen, fromOff + 10, toOff - 10, rowOff, seen));
            EXPECT_GE(seen.presenterDark, seen.samples * 9 / 10) << "the presenter's board lost the stroke\n" << hostLog();
            EXPECT_GE(seen.audienceDark, seen.samples * 9 / 10)
                << "the audience's board lost the stroke\n" << audienceLog();
        }

        EXPECT_TRUE(PostMessageW(CommWindowOf(), room::kMsgMt2Wb, room::WP_REQ_STOP_WB, 0));
        EXPECT_TRUE(pumpUntil([&] { return reported(room::WB2MT_BOARD_CLOSED); })) << hostLog();
        EXPECT_EQ(waitExit(presenter, 10000), 0);
    }

    km::test::TempDir m_audienceHome;
    km::test::TempDir m_audienceBin;
    platform::Process m_audienceRoom;
    int64_t m_audienceHost = 0;

private:
    std::string m_roomProgram;
};

} // namespace hosttest
