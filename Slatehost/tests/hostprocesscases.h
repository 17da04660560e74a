#pragma once
// What both hosts' process tests check alike: starts refused before any
// board, the key out of other processes' reach, a third process's command
// dropped, and the test window of a short command line.

#include "hostfixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hostcases {

using hosttest::FilesHolding;
using hosttest::kBoardKey;
using hosttest::kMeeting;
using hosttest::LogHolds;
using hosttest::ReadAll;
using hosttest::Report;
using hosttest::W;
namespace room = slatehost::room;

// A start that must end before the board: one value changed (1-based, 0 for
// none), the values kept, what standard input carries, the exit code.
struct RefusedStart {
    const char* name;
    size_t pos;
    std::string value;
    size_t count;
    std::optional<std::string> input;
    int exitCode;
};

class HostProcessTest : public hosttest::HostProcessTest {
protected:
    void expectRefused(const std::vector<RefusedStart>& cases)
    {
        for (const RefusedStart& tc : cases) {
            SCOPED_TRACE(tc.name);
            auto values = roomLine();
            if (tc.pos)
                values[tc.pos - 1] = tc.value;
            values.resize(tc.count);
            m_reports.clear();
            platform::Process p = start(values, tc.input);
            ASSERT_TRUE(p.valid());
            EXPECT_EQ(waitExit(p), tc.exitCode);
            platform::PumpMessages(0);
            EXPECT_TRUE(m_reports.empty()) << "the board must not start";
        }
        // The reasons are logged, the key never.
        EXPECT_TRUE(FilesHolding(m_home.path(), kBoardKey).empty());
        EXPECT_TRUE(FilesHolding(m_bin.path(), kBoardKey).empty());
        EXPECT_TRUE(LogHolds(m_bin.path(), "board key refused: control byte"));
    }

    // The communication window the host reported, owned by the host; null
    // when none came.
    HWND awaitCommWindow(const platform::Process& host)
    {
        if (!pumpUntil([&] { return reported(room::WB2MT_COMM_WND); }))
            return nullptr;
        HWND comm = nullptr;
        for (const Report& r : m_reports)
            if (r.code == room::WB2MT_COMM_WND)
                comm = reinterpret_cast<HWND>(r.arg);
        DWORD owner = 0;
        GetWindowThreadProcessId(comm, &owner);
        EXPECT_EQ(owner, host.pid());
        return IsWindow(comm) ? comm : nullptr;
    }

    // Neither the command line nor the environment of the host holds the key.
    static void expectKeyOutOfReach(const platform::Process& host)
    {
        const std::string proc = "/proc/" + std::to_string(host.pid());
        EXPECT_EQ(ReadAll(proc + "/cmdline").find(kBoardKey), std::string::npos);
        EXPECT_EQ(ReadAll(proc + "/environ").find(kBoardKey), std::string::npos);
    }

    // A third process posts the stop: the host drops it and says so.
    void expectOutsiderStopDropped(HWND comm)
    {
        platform::Process outsider = platform::StartProcess(
            W(km::test::binDir() + "/slatehost_test_poster"),
            {W(std::to_string(reinterpret_cast<uintptr_t>(comm))), W(std::to_string(room::kMsgMt2Wb)),
             W(std::to_string(int(room::WP_REQ_STOP_WB))), L"0"});
        ASSERT_TRUE(outsider.valid());
        EXPECT_EQ(waitExit(outsider), 0);
        const std::string dropped = "from process " + std::to_string(outsider.pid()) + " dropped";
        ASSERT_TRUE(pumpUntil([&] { return LogHolds(m_bin.path(), dropped); })) << hostLog();
        EXPECT_FALSE(reported(room::WB2MT_BOARD_CLOSED));
    }

    // A first host whose room join the cloud holds for `holdMs`, so that its
    // board stays up while others try to start.
    platform::Process startHeldHost(int holdMs)
    {
        Json::Value hold;
        hold["path"] = "board:room.join";
        hold["code"] = 0;
        hold["delayMs"] = holdMs;
        EXPECT_TRUE(m_script->inject(hold));
        return start(roomLine(), std::string(kBoardKey) + "\n");
    }

    // Another host started as the room starts it (the program file given),
    // run to its end: its exit status, 255 for -1.
    int runAnotherHost(const std::string& program)
    {
        std::vector<std::wstring> args;
        for (const auto& v : roomLine())
            args.push_back(W(v));
        platform::ProcessOptions opt;
        opt.standardInput = std::string(kBoardKey) + "\n";
        platform::Process other = platform::StartProcess(W(program), args, opt);
        EXPECT_TRUE(other.valid());
        return other.valid() ? waitExit(other) : -1000;
    }

    // With this few values the host runs its test window and no board.
    void expectTestWindow(size_t count)
    {
        SCOPED_TRACE(count);
        auto values = roomLine();
        values.resize(count);
        platform::Process host = start(values, std::nullopt);
        ASSERT_TRUE(host.valid());
        // Running: it holds the single-instance lock and waits for its window.
        ASSERT_TRUE(km::test::waitUntil([] {
            HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, L"{62D68356-7BF3-4E0D-BDBA-A5FBB3F6CDCE}");
            if (h)
                CloseHandle(h);
            return h != nullptr;
        }));
        EXPECT_EQ(WaitForSingleObject(host.handle(), 0), DWORD(WAIT_TIMEOUT));
        platform::PumpMessages(0);
        EXPECT_TRUE(m_reports.empty()) << "no board starts";
        TerminateProcess(host.handle(), 9);
        EXPECT_EQ(waitExit(host), 9);
    }
};

} // namespace hostcases
