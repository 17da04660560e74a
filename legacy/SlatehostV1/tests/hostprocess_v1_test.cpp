// The older host as the meeting room sees it: a real SlatehostV1 process
// started with the room's 25 values and the key on standard input, a bus
// window playing the room and the local cloud serving the older board.

#include "hostprocesscases.h"

#include <platform/sync.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace hostcases;

TEST_F(HostProcessTest, RefusedStartsEndBeforeTheBoard)
{
    const std::string key = std::string(kBoardKey) + "\n";
    expectRefused({
        {"key on the command line", 6, kBoardKey, 25, key, 3},
        {"empty pipe", 0, "", 25, std::string(), 3},
        {"control byte", 0, "", 25, std::string("ab\x02" "cd\n"), 3},
        {"room dead", 3, "4242", 25, key, 2},
        {"number not read", 12, "x", 25, key, 2},
    });
}

TEST_F(HostProcessTest, OnlyStopCommentAndForegroundFromTheRoomAndNothingElse)
{
    platform::Process host = start(roomLine(), std::string(kBoardKey) + "\n");
    ASSERT_TRUE(host.valid());
    HWND comm = awaitCommWindow(host);
    ASSERT_NE(comm, nullptr) << hostLog();
    expectKeyOutOfReach(host);

    // The room's records are not taken: a continue signal changes nothing.
    std::vector<uint8_t> signal = room::EncodeContinueSignal("999888777", {0, 0, 640, 480});
    COPYDATASTRUCT cds{room::CPDATA_CONTINUE_SIGNAL, DWORD(signal.size()), signal.data()};
    SendMessageW(comm, WM_COPYDATA, 0, LPARAM(&cds));
    // The newer commands are ignored, the older three taken; none is logged.
    for (int code : {room::WP_REQ_SHOW_WB, room::WP_REQ_SHOW_NICK, room::WP_REQ_MOVE_TOOLBAR,
                     room::WP_REQ_FOLD_TOOLBAR, room::WP_REQ_SNAPSHOT_RESULT, room::WP_REQ_UPDATE_WB_COMMENT})
        EXPECT_TRUE(PostMessageW(comm, room::kMsgMt2Wb, WPARAM(code), 1)) << code;
    SendMessageW(comm, room::kMsgMt2Wb, room::WP_REQ_FG_WB, 0);

    // An outsider's stop is dropped (and said so in the log).
    expectOutsiderStopDropped(comm);
    EXPECT_TRUE(WaitForSingleObject(host.handle(), 0) == DWORD(WAIT_TIMEOUT)) << hostLog();

    // The board joined the room of the command line, not the signal's.
    ASSERT_TRUE(pumpUntil([&] { return !m_script->requests("board:room.join", 0).empty(); })) << hostLog();
    const auto joins = m_script->requests("board:room.join", 0);
    EXPECT_EQ(joins[0]["body"]["RoomCode"].asString(), kMeeting);
    const std::string log = hostLog();
    EXPECT_EQ(log.find("CPDATA_CONTINUE_SIGNAL"), std::string::npos);
    EXPECT_EQ(log.find("MSG_MT2WB"), std::string::npos) << "no command is logged";
    EXPECT_EQ(log.find("show="), std::string::npos);
    EXPECT_EQ(log.find("bIsShow"), std::string::npos);
    EXPECT_NE(log.find("Enter KoWhiteBoard::update"), std::string::npos) << "the comment right was taken";
    EXPECT_EQ(log.find("argv[6]"), std::string::npos) << "the key's place is not logged at all";
    EXPECT_NE(log.find("argv[18]=KoMeeting"), std::string::npos);

    // The crash handler's folder beside the program.
    EXPECT_TRUE(std::filesystem::is_directory(m_bin.path() + "/log"));

    // The room's own stop ends the board, which says so (once it shows a page).
    ASSERT_TRUE(pumpUntil([&] { return LogHolds(m_bin.path(), "setCurPageNo: 1"); })) << hostLog();
    EXPECT_TRUE(PostMessageW(comm, room::kMsgMt2Wb, room::WP_REQ_STOP_WB, 0));
    EXPECT_TRUE(pumpUntil([&] { return reported(room::WB2MT_BOARD_CLOSED); })) << hostLog();
    EXPECT_EQ(waitExit(host, 10000), 0) << hostLog();
    EXPECT_TRUE(FilesHolding(m_home.path(), kBoardKey).empty());
    EXPECT_TRUE(FilesHolding(m_bin.path(), kBoardKey).empty());
}

TEST_F(HostProcessTest, OneHostOfEitherBuild)
{
    platform::Process first = startHeldHost(6000);
    ASSERT_TRUE(first.valid());
    HWND comm = awaitCommWindow(first);
    ASSERT_NE(comm, nullptr) << hostLog();

    // A second older host, then a newer one (its own copy), each end at once.
    EXPECT_EQ(runAnotherHost(hostCopy()), 255); // -1 as a process status
    const std::string newer = m_bin.file("Slatehost");
    std::filesystem::copy_file(km::test::binDir() + "/Slatehost", newer);
    EXPECT_EQ(runAnotherHost(newer), 255);
    EXPECT_EQ(WaitForSingleObject(first.handle(), 0), DWORD(WAIT_TIMEOUT));

    EXPECT_TRUE(PostMessageW(comm, room::kMsgMt2Wb, room::WP_REQ_STOP_WB, 0));
    TerminateProcess(first.handle(), 9);
    EXPECT_EQ(waitExit(first), 9);
}

TEST_F(HostProcessTest, ClientGoneEndsTheBoardAndTheHostEndsItself)
{
    platform::Process host = start(roomLine(), std::string(kBoardKey) + "\n");
    ASSERT_TRUE(host.valid());
    ASSERT_NE(awaitCommWindow(host), nullptr) << hostLog();
    // The board is up and its controller watches the client.
    ASSERT_TRUE(pumpUntil([&] { return LogHolds(m_bin.path(), "setCurPageNo: 1"); })) << hostLog();
    EXPECT_EQ(WaitForSingleObject(host.handle(), 0), DWORD(WAIT_TIMEOUT));

    CloseHandle(m_client);
    m_client = nullptr;
    // The library finishes its exit after the delay and tells the host,
    // which tells the room and ends with 0, the loop having run out.
    EXPECT_TRUE(pumpUntil([&] { return reported(room::WB2MT_BOARD_CLOSED); })) << hostLog();
    EXPECT_EQ(waitExit(host, 10000), 0) << hostLog();
    const std::string log = hostLog();
    const size_t gone = log.find("The app is exit, will exit whiteboard.");
    const size_t finished = log.find("Enter CMainControl::finishRequestedExit");
    ASSERT_NE(gone, std::string::npos) << log;
    ASSERT_NE(finished, std::string::npos) << log;
    EXPECT_LT(gone, finished);
    EXPECT_NE(log.find("will call SendLeaveRoomRequest", gone), std::string::npos) << "the room was left first";
    // The single-instance lock went with the host.
    HANDLE lock = OpenMutexW(SYNCHRONIZE, FALSE, L"{62D68356-7BF3-4E0D-BDBA-A5FBB3F6CDCE}");
    EXPECT_EQ(lock, nullptr);
    if (lock)
        CloseHandle(lock);
}

TEST_F(HostProcessTest, SevenValuesOrFewerRunTheTestWindow)
{
    for (size_t count : {size_t(0), size_t(7)})
        expectTestWindow(count);
    // The older host starts its log for a board only: the test window writes none.
    EXPECT_FALSE(std::filesystem::exists(m_bin.path() + "/Log/WhiteBoard/" SLATEHOST_LOG)) << hostLog();
}
