// The host as the meeting room sees it: a real Slatehost process, started
// with the room's command line and the key on standard input, against a
// bus window playing the room and the local cloud serving the board.

#include "hostprocesscases.h"

#include <platform/sync.h>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace hostcases;

TEST_F(HostProcessTest, RefusedStartsEndBeforeTheBoard)
{
    const std::string k1025(1025, 'k');
    const std::string key = std::string(kBoardKey) + "\n";
    expectRefused({
        {"key on the command line", 6, kBoardKey, 25, key, 3},
        {"empty pipe", 0, "", 25, std::string(), 3},
        {"no newline", 0, "", 25, std::string(kBoardKey), 3},
        {"1025 bytes", 0, "", 25, k1025 + "\n", 3},
        {"control byte", 0, "", 25, std::string("ab\x02" "cd\n"), 3},
        {"empty line", 0, "", 25, std::string("\n"), 3},
        {"seven values", 0, "", 7, key, 2},
        {"ten values", 0, "", 10, key, 2},
        {"24 values", 0, "", 24, key, 2},
        {"room abc", 3, "abc", 25, key, 2},
        {"room dead", 3, "4242", 25, key, 2},
        {"number not read", 12, "x", 25, key, 2},
    });
}

TEST_F(HostProcessTest, KeyOnStandardInputStartsAndOnlyTheRoomSteers)
{
    platform::Process host = start(roomLine(), std::string(kBoardKey) + "\n");
    ASSERT_TRUE(host.valid());
    HWND comm = awaitCommWindow(host);
    ASSERT_NE(comm, nullptr);

    // The key is in no place another process could read.
    expectKeyOutOfReach(host);
    const std::string proc = "/proc/" + std::to_string(host.pid());
    char target[256] = {};
    ASSERT_GT(::readlink((proc + "/fd/0").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/dev/null");

    // Records and commands from the room.
    std::vector<uint8_t> signal = room::EncodeContinueSignal(kMeeting, {0, 0, 640, 480});
    COPYDATASTRUCT cds{room::CPDATA_CONTINUE_SIGNAL, DWORD(signal.size()), signal.data()};
    SendMessageW(comm, WM_COPYDATA, 0, LPARAM(&cds));
    for (int code : {room::WP_REQ_UPDATE_WB_COMMENT, room::WP_REQ_SHOW_WB, room::WP_REQ_SHOW_NICK,
                     room::WP_REQ_MOVE_TOOLBAR, room::WP_REQ_FOLD_TOOLBAR})
        EXPECT_TRUE(PostMessageW(comm, room::kMsgMt2Wb, WPARAM(code), 1)) << code;
    SendMessageW(comm, room::kMsgMt2Wb, room::WP_REQ_FG_WB, 0);

    // An outsider's stop is dropped and logged.
    expectOutsiderStopDropped(comm);
    // The room's own messages were taken, in order, before it.
    for (const char* line : {"CPDATA_CONTINUE_SIGNAL: shareRect=(0, 0, 640, 480), rectValid=1, roomcode=725001",
                             "MSG_MT2WB, wp=WP_REQ_UPDATE_WB_COMMENT, lp=00000001", "show=1",
                             "MSG_MT2WB, wp=WP_REQ_SHOW_NICK, lp=00000001",
                             "MSG_MT2WB, wp=WP_REQ_MOVE_TOOLBAR, lp=00000001",
                             "MSG_MT2WB, wp=WP_REQ_FOLD_TOOLBAR, lp=00000001", "MSG_MT2WB, wp=WP_REQ_FG_WB, lp=00000000"})
        EXPECT_TRUE(LogHolds(m_bin.path(), line)) << line;

    // The room's own stop ends the joined board, which says so; with the
    // client gone and no board held the host then ends at once.
    ASSERT_TRUE(pumpUntil([&] { return !m_script->requests("board:room.join", 0).empty(); }));
    EXPECT_TRUE(PostMessageW(comm, room::kMsgMt2Wb, room::WP_REQ_STOP_WB, 0));
    EXPECT_TRUE(pumpUntil([&] { return reported(room::WB2MT_BOARD_CLOSED); })) << hostLog();
    CloseHandle(m_client);
    m_client = nullptr;
    EXPECT_EQ(waitExit(host, 2500), 0);
    EXPECT_TRUE(LogHolds(m_bin.path(), "argv[6]=***"));
    EXPECT_TRUE(FilesHolding(m_home.path(), kBoardKey).empty());
    EXPECT_TRUE(FilesHolding(m_bin.path(), kBoardKey).empty());
}

TEST_F(HostProcessTest, SecondHostEndsWithMinusOne)
{
    // The first start waits in the room join, so its board is up long enough.
    platform::Process first = startHeldHost(4000);
    ASSERT_TRUE(first.valid());
    ASSERT_NE(awaitCommWindow(first), nullptr);
    EXPECT_EQ(runAnotherHost(hostCopy()), 255); // -1 as a process status
    EXPECT_EQ(WaitForSingleObject(first.handle(), 0), DWORD(WAIT_TIMEOUT));

    // The client goes while no board is held: the host ends on its own.
    CloseHandle(m_client);
    m_client = nullptr;
    EXPECT_EQ(waitExit(first, 5000), 0);
}

TEST_F(HostProcessTest, SixValuesOrFewerRunTheTestWindow)
{
    for (size_t count : {size_t(0), size_t(6)})
        expectTestWindow(count);
}

TEST_F(HostProcessTest, AnUnreadableProfileStoreEndsTheStartAsAFailedStart)
{
    // A store file that does not open: the board cannot log in.
    const std::string store = m_home.path() + "/.local/share/KoMeeting/Store";
    std::filesystem::create_directories(store);
    km::test::writeFile(store + "/login.store", "not a sealed store");
    platform::Process host = start(roomLine(), std::string(kBoardKey) + "\n");
    ASSERT_TRUE(host.valid());
    ASSERT_NE(awaitCommWindow(host), nullptr) << hostLog();
    // The room hears the board closed and the host ends, the client still there.
    EXPECT_TRUE(pumpUntil([&] { return reported(room::WB2MT_BOARD_CLOSED); }, 10000)) << hostLog();
    EXPECT_EQ(waitExit(host, 10000), 0) << hostLog();
    EXPECT_TRUE(LogHolds(m_bin.path(), "Reg2FS_PreLogin Failed."));
    EXPECT_TRUE(m_script->requests("board:room.join", 0).empty());
}

// The host's own folders and files are the user's alone, whatever the umask
// it was started with and whatever an earlier version left (a settings file
// of device ids 0644 in 0755 folders).
TEST_F(HostProcessTest, ItsFilesAreTheUsersAlone)
{
    namespace fs = std::filesystem;
    const std::string data = m_bin.path() + "/user_data/WhiteBoard", logs = m_bin.path() + "/Log/WhiteBoard";
    fs::create_directories(data);
    fs::create_directories(logs);
    for (const std::string& folder : {m_bin.path() + "/user_data", data, m_bin.path() + "/Log", logs})
        ::chmod(folder.c_str(), 0755);
    const std::string old = data + "/GloabConfig.ini";
    std::ofstream(old) << "[Log]\nLevel=2\n";
    ::chmod(old.c_str(), 0644);
    const mode_t before = ::umask(022);
    platform::Process host = start(roomLine(), std::string(kBoardKey) + "\n");
    ::umask(before);
    ASSERT_TRUE(host.valid());
    ASSERT_NE(awaitCommWindow(host), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !m_script->requests("board:room.join", 0).empty(); }));
    EXPECT_TRUE(PostMessageW(awaitCommWindow(host), room::kMsgMt2Wb, room::WP_REQ_STOP_WB, 0));
    EXPECT_TRUE(pumpUntil([&] { return reported(room::WB2MT_BOARD_CLOSED); })) << hostLog();
    CloseHandle(m_client);
    m_client = nullptr;
    EXPECT_EQ(waitExit(host, 2500), 0);

    int files = 0;
    for (const std::string& top : {data, m_bin.path() + "/Log"}) {
        struct stat st{};
        ASSERT_EQ(::lstat(top.c_str(), &st), 0) << top;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << top;
        for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
            const std::string p = it->path().string();
            ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
            if (S_ISDIR(st.st_mode)) {
                EXPECT_EQ(st.st_mode & 07777, 0700u) << p;
            } else if (S_ISREG(st.st_mode)) {
                ++files;
                EXPECT_EQ(st.st_mode & 077, 0u) << p << " is open to others";
            }
        }
    }
    EXPECT_GE(files, 2) << "the settings file and the host's log";
}
