// The room's link to a real whiteboard host process (a small test host that
// speaks the room protocol): the key on standard input, the host's codes and
// records, outsiders, a hung host, a killed host, and two rooms' hosts side by
// side. Then the room itself starting, watching and ending its host.
#include "boardhosttestplace.h"
#include "meetingroomdialogaccess.h"
#include "hextext.h"
#include "koboardhelper.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "recordingrtc.h"
#include "testenv.h"
#include "toolbarwidget.h"
#include "whiteboardhostlink.h"
#include "whiteboardlaunch.h"
#include "dlgwhiteboardannotationauth.h"

#include <Slatehost/roomprotocol.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>
#include <platform/msgbus.h>
#include <platform/process.h>
#include <platform/qt/qtmessagepump.h>
#include <testsupport/temphome.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

namespace room = slatehost::room;

namespace {

// Tests look for this text as a plain substring of the host's command line, its environment and
// the room's log, so it has to be something that would not turn up there by chance.
constexpr char kKey[] = "5e1f0c2d3b4a6978-board-key";

// A file that does not exist gives an empty string, not an error. That lets callers poll for a
// report before the host has written one, and lets UnusableKeyStartsNothing read the empty text as
// "no report".
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Signal 0 delivers nothing and only asks whether the pid exists. A killed child that has not been
// reaped still answers it, so the state letter behind the ")" in /proc's stat is looked at too,
// and Z counts as dead. Pid 0 is refused first because kill would take it as the caller's own
// process group.
bool ProcessAlive(DWORD pid)
{
    return pid != 0 && ::kill(pid_t(pid), 0) == 0 &&
           ReadFile("/proc/" + std::to_string(pid) + "/stat").find(") Z") == std::string::npos;
}

// One sigBoardMessage as it arrived. The value is signed because packed positions may hold
// negative coordinates, such as the -20 in the record test.
struct BoardMessage {
    quint64 code;
    qint64 lParam;
};

class WhiteboardHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host's messages arrive through a window message queue while the test waits, so the
        // pump has to be in place before a host is started.
        ASSERT_TRUE(platform::InstallQtMessagePump());
        // The blank in the folder name is deliberate: the path is handed to the host as an
        // argument, and a start that split arguments at blanks would be caught by the "arg 1"
        // check.
        m_folder = m_tmp.path() + "/save folder";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_folder)));
        m_program = QString::fromStdString(km::test::binDir() + "/KoMeeting_testboardhost");
        link.SetSnapshotFolder(QString::fromStdString(m_folder));
        QObject::connect(&link, &WhiteboardHostLink::sigBoardMessage,
                         [this](quint64 code, qint64 l) { messages.push_back({code, l}); });
        QObject::connect(&link, &WhiteboardHostLink::sigToastText, [this](const QString& t) { toasts << t; });
        QObject::connect(&link, &WhiteboardHostLink::sigSnapshotRequest,
                         [this](int option, const QString& path, const std::vector<uint64_t>& windows) {
                             snapshots << QStringLiteral("%1 %2 %3").arg(option).arg(path).arg(windows.size());
                         });
        QObject::connect(&link, &WhiteboardHostLink::sigHostEnded, [this](int code) { ended.push_back(code); });
        // The room window must exist before a start, since Args writes its handle as a number into
        // the host's arguments.
        ASSERT_NE(link.RoomWindow(), nullptr);
    }
    // The script lives in this process's environment, which child processes inherit, so it is
    // taken out again before another test starts a host.
    void TearDown() override { unsetenv("KM_TESTHOST_SCRIPT"); }

    // Builds the arguments without the key, which goes to Start separately. Fields not set here
    // keep their defaults.
    std::vector<std::string> Args(const WhiteboardHostLink& l) const
    {
        WhiteboardStartValues v;
        v.saveFolder = QString::fromStdString(m_folder);
        v.roomWindow = uint64_t(reinterpret_cast<uintptr_t>(l.RoomWindow()));
        v.nickname = "ab";
        v.boardVersion = "v2";
        return BuildWhiteboardArguments(v);
    }
    std::string Report() const { return ReadFile(m_folder + "/host-report.txt"); }
    // Reads the whole report again on each poll and looks for a substring, not a full line. Gives
    // false when the time runs out, so callers wrap it in an assertion.
    bool WaitReport(const std::string& text, int ms = 5000) const
    {
        return SpinUntil([&] { return Report().find(text) != std::string::npos; }, ms);
    }
    // Starts a host and waits for its code 1.
    void StartHost(const char* script)
    {
        // A restart uses the same folder, so the first host's report goes first. Otherwise its old
        // "ready" would end the wait below before the new host is up.
        QFile::remove(QString::fromStdString(m_folder + "/host-report.txt"));
        // The announcements so far are counted, because after a restart the list already holds a
        // code 1 from the host before. Only a count above this one belongs to the new host.
        const size_t announced = CountCode(room::WB2MT_COMM_WND);
        // Must come before Start, as the host gets its copy of the environment when it is created.
        // The last argument 1 replaces a script set earlier.
        setenv("KM_TESTHOST_SCRIPT", script, 1);
        ASSERT_EQ(link.Start(m_program, Args(link), kKey), WhiteboardHostLink::StartResult::Started);
        ASSERT_TRUE(WaitReport("ready")) << Report();
        // "ready" comes through the report file and code 1 through the message queue, so one does
        // not prove the other. Tests go on to use the host window, which code 1 brings.
        ASSERT_TRUE(SpinUntil([&] { return CountCode(room::WB2MT_COMM_WND) > announced; }));
    }
    size_t CountCode(quint64 code) const
    {
        size_t n = 0;
        for (const BoardMessage& m : messages)
            n += m.code == code ? 1 : 0;
        return n;
    }

    km::test::TempDir m_tmp;
    std::string m_folder;
    QString m_program;
    WhiteboardHostLink link;
    std::vector<BoardMessage> messages;
    QStringList toasts;
    QStringList snapshots;
    std::vector<int> ended;
};

TEST_F(WhiteboardHostTest, KeyArrivesOnStandardInputOnly)
{
    StartHost("");
    const std::string report = Report();
    // The report holds the key as hex digits, so the comparison covers each byte, and the line end
    // after it shows that nothing was added to the key.
    EXPECT_NE(report.find("key " + HexText(kKey) + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("arg 1 " + m_folder + "\n"), std::string::npos) << "a value with a blank arrives whole";
    EXPECT_NE(report.find("arg 6 -\n"), std::string::npos);
    EXPECT_NE(report.find("arg 3 " + std::to_string(uint64_t(reinterpret_cast<uintptr_t>(link.RoomWindow())))),
              std::string::npos);
    // On Linux these two /proc files hold the arguments and the starting environment of the
    // process. Both are separated by NUL bytes, which the search passes over because the text is a
    // std::string with its own length.
    const std::string proc = "/proc/" + std::to_string(link.HostPid());
    EXPECT_EQ(ReadFile(proc + "/cmdline").find(kKey), std::string::npos);
    EXPECT_EQ(ReadFile(proc + "/environ").find(kKey), std::string::npos);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].code, quint64(room::WB2MT_COMM_WND));
    // The value sent with code 1 is the host's window handle, and the link has to have kept that
    // same handle as its host window.
    EXPECT_EQ(messages[0].lParam, qint64(reinterpret_cast<uintptr_t>(link.HostWindow())));
}

TEST_F(WhiteboardHostTest, UnusableKeyStartsNothing)
{
    // One key for each reason to refuse: empty, a control character, a tab, and 1025 plain letters
    // that fail by length alone. The second literal is split because "\x01b" would be read as the
    // single character 0x1B.
    const std::string keys[] = {"", "a\x01" "b", "tab\there", std::string(1025, 'k')};
    for (const std::string& key : keys) {
        EXPECT_EQ(link.Start(m_program, Args(link), key), WhiteboardHostLink::StartResult::KeyRefused)
            << key.size();
        EXPECT_FALSE(link.IsRunning());
    }
    EXPECT_EQ(Report(), "") << "no host ever ran";
}

TEST_F(WhiteboardHostTest, HostCodesAndRecordsReachTheRoomInOrder)
{
    // Script entries are separated by commas and run in order. A number pair is a code and its
    // value, toast carries a text, and snap carries a path and a number of windows. Code 2 stands
    // among them without stopping the rest, since the link by itself just passes it on.
    const std::string script = "6:4660,7:4661,5:4662,8:4663,3:0,4:" + std::to_string(room::PackMoveFloat(-20, 700)) +
                               ",9:1,2:0,toast:hello,snap:" + m_folder + "/shot.png:2";
    StartHost(script.c_str());
    ASSERT_TRUE(WaitReport("script done"));
    // Nine messages are the code 1 from the start plus the eight number pairs of the script. The
    // toast needs no condition of its own, as it stands before the snapshot in the script.
    ASSERT_TRUE(SpinUntil([&] { return messages.size() >= 9 && !snapshots.isEmpty(); }));
    const quint64 codes[] = {1, 6, 7, 5, 8, 3, 4, 9, 2};
    ASSERT_EQ(messages.size(), sizeof codes / sizeof codes[0]);
    for (size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(messages[i].code, codes[i]) << i;
    EXPECT_EQ(messages[1].lParam, 4660);
    int x = 0;
    int y = 0;
    // Index 6 is code 4, the packed position. The negative x checks that the sign survives
    // packing, the trip between the processes and unpacking.
    room::UnpackMoveFloat(messages[6].lParam, x, y);
    EXPECT_EQ(x, -20);
    EXPECT_EQ(y, 700);
    EXPECT_EQ(toasts, QStringList{"hello"});
    // The 2 at the end is the number of windows from the script, and the 7 in front is the option
    // delivered with the signal.
    EXPECT_EQ(snapshots, QStringList{QStringLiteral("7 %1/shot.png 2").arg(QString::fromStdString(m_folder))});
}

TEST_F(WhiteboardHostTest, RoomCommandsAndRecordsReachTheHost)
{
    StartHost("");
    EXPECT_TRUE(link.Post(room::WP_REQ_SHOW_WB, 1));
    EXPECT_TRUE(link.Post(room::WP_REQ_FOLD_TOOLBAR, 0));
    EXPECT_TRUE(link.SendForeground());
    // The room code is longer than its field on purpose. The record is 144 bytes: 16 for the four
    // rectangle values, which leaves 128 for the code. The host reads back 127 letters of the 130,
    // as the last byte of the field ends the text.
    EXPECT_TRUE(link.SendRecord(room::CPDATA_CONTINUE_SIGNAL,
                                room::EncodeContinueSignal(std::string(130, 'r'), room::ShareRect{1, 2, 3, 4})));
    EXPECT_TRUE(link.SendRecord(room::CPDATA_MOVE_WB, room::EncodeMoveRecord(room::ShareRect{0, 0, 0, 0})));
    // One character of three UTF-8 bytes, a blank and an x make 5 bytes. The length in the report
    // therefore counts bytes, not characters.
    const std::string nick = "\xE5\xBC\xA0 x";
    EXPECT_TRUE(link.SendRecord(room::CPDATA_UPDATE_NICKNAME, std::vector<uint8_t>(nick.begin(), nick.end())));
    ASSERT_TRUE(WaitReport("copydata 3"));
    // This is searched for as one unbroken run, so it also proves that posted messages and sent
    // records reach the host in the order of the calls, with nothing in between. SendForeground
    // appears as "mt2wb 3 0".
    const std::string want = "mt2wb 4 1\nmt2wb 7 0\nmt2wb 3 0\ncopydata 1 144 " + std::string(127, 'r') +
                             " 1 2 3 4\ncopydata 2 16\ncopydata 3 " + std::to_string(nick.size()) + " " + nick + "\n";
    const std::string report = Report();
    EXPECT_NE(report.find(want), std::string::npos) << report;
}

TEST_F(WhiteboardHostTest, MessagesFromOtherProcessesAreDropped)
{
    StartHost("");
    // Taken after the start, so the host's own code 1 is already counted and any further message
    // shows up as growth.
    const size_t before = messages.size();
    // This process is not the host either.
    ASSERT_TRUE(PostMessageW(link.RoomWindow(), room::kMsgWb2Mt, room::WB2MT_BOARD_CLOSED, 0));
    const std::wstring handle = std::to_wstring(uint64_t(reinterpret_cast<uintptr_t>(link.RoomWindow())));
    // Posts a "board closed", code 2 with value 0, from a third process. If the link went by the
    // message number alone and not by the sender, the room would take this as its host closing the
    // board.
    platform::Process poster =
        platform::StartProcess(QString::fromStdString(km::test::binDir() + "/slatehost_test_poster").toStdWString(),
                               {handle, std::to_wstring(room::kMsgWb2Mt), L"2", L"0"});
    ASSERT_TRUE(poster.valid());
    // GetExitCodeProcess succeeds with STILL_ACTIVE while the process runs, so the loop needs both
    // a successful call and a different code.
    DWORD code = STILL_ACTIVE;
    ASSERT_TRUE(SpinUntil([&] { return GetExitCodeProcess(poster.handle(), &code) && code != STILL_ACTIVE; }));
    // Without this check the test could pass merely because the post failed and there was nothing
    // to drop.
    EXPECT_EQ(code, 0u) << "the outsider's post was queued";
    // A post of the host itself afterwards shows the queue was handled.
    EXPECT_TRUE(link.Post(room::WP_REQ_SHOW_WB, 0));
    ASSERT_TRUE(WaitReport("mt2wb 4 0"));
    // A condition that stays false makes this a plain wait of 200 ms with the events still
    // handled, so a message that slipped through would be recorded before the count is compared.
    SpinUntil([] { return false; }, 200);
    EXPECT_EQ(messages.size(), before);
    EXPECT_TRUE(link.IsRunning());
}

TEST_F(WhiteboardHostTest, OutsideSnapshotRequestsAreDropped)
{
    // Four requests that must be dropped, then one that must pass. The first path begins with the
    // save folder's own text and leaves it through "..", so comparing beginnings is not enough. 65
    // windows are too many and 64 are accepted. The good request comes last: once it has arrived,
    // the earlier ones have been handled.
    const std::string script = "snap:" + m_folder + "/../x.png:0,snap:/etc/x.png:0,badsnap:1,snap:" + m_folder +
                               "/in.png:65,snap:" + m_folder + "/ok.png:64";
    StartHost(script.c_str());
    ASSERT_TRUE(WaitReport("script done"));
    ASSERT_TRUE(SpinUntil([&] { return !snapshots.isEmpty(); }));
    EXPECT_EQ(snapshots, QStringList{QStringLiteral("7 %1/ok.png 64").arg(QString::fromStdString(m_folder))});
}

TEST_F(WhiteboardHostTest, HungHostTimesOut)
{
    StartHost("hang");
    // The sends below must meet a host that has already stopped answering, so the test waits for
    // the host to say so in its report.
    ASSERT_TRUE(WaitReport("hanging"));
    // Two sends at 300 ms each should take about 600 ms. The limit of 3000 leaves room for a slow
    // machine and still catches a send that waits without end.
    link.SetSendTimeoutMs(300);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(link.SendForeground());
    EXPECT_FALSE(link.SendRecord(room::CPDATA_MOVE_WB, room::EncodeMoveRecord(room::ShareRect{1, 1, 2, 2})));
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_TRUE(link.Terminate());
    EXPECT_TRUE(ended.empty()) << "an end the room asked for is no self-close";
}

TEST_F(WhiteboardHostTest, KilledHostIsFoundByTheWatch)
{
    StartHost("");
    const DWORD pid = link.HostPid();
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(SpinUntil([&] { return !ended.empty(); }, 3000));
    // An end by a signal is reported as 128 plus the signal number, so SIGKILL, which is 9,
    // arrives as 137.
    EXPECT_EQ(ended, std::vector<int>{128 + SIGKILL});
    EXPECT_FALSE(link.IsRunning());
}

TEST_F(WhiteboardHostTest, HostEndingWithACodeIsReported)
{
    // This host too reports "ready" and announces its window before it leaves, since StartHost
    // asks for both. The code it ends with arrives unchanged, without the 128 added for signals.
    StartHost("exit:5");
    ASSERT_TRUE(SpinUntil([&] { return !ended.empty(); }, 3000));
    EXPECT_EQ(ended, std::vector<int>{5});
}

TEST_F(WhiteboardHostTest, AnotherRoomsHostSurvivesARestartAndAStop)
{
    // The second host gets a folder of its own so that the two reports do not mix. The folder is
    // declared before the link and therefore outlives it.
    km::test::TempDir otherTmp;
    WhiteboardHostLink other;
    WhiteboardStartValues v;
    v.saveFolder = QString::fromStdString(otherTmp.path());
    v.roomWindow = uint64_t(reinterpret_cast<uintptr_t>(other.RoomWindow()));
    setenv("KM_TESTHOST_SCRIPT", "", 1);
    ASSERT_EQ(other.Start(m_program, BuildWhiteboardArguments(v), kKey), WhiteboardHostLink::StartResult::Started);
    const DWORD otherPid = other.HostPid();

    StartHost("");
    const DWORD first = link.HostPid();
    // Started again without a Terminate in between: Start itself has to end the room's earlier
    // host. It must do so by that host's own process and not by program name, because the other
    // room runs the same program.
    StartHost("");
    const DWORD second = link.HostPid();
    EXPECT_NE(first, second);
    EXPECT_TRUE(SpinUntil([&] { return !ProcessAlive(first); }, 3000)) << "the room's first host was ended";
    // The replaced host ended at the link's own wish, so it must not appear as an end the host
    // made by itself.
    EXPECT_TRUE(ended.empty());
    EXPECT_TRUE(link.Terminate());
    EXPECT_TRUE(SpinUntil([&] { return !ProcessAlive(second); }, 3000));
    EXPECT_TRUE(ProcessAlive(otherPid));
    EXPECT_TRUE(other.IsRunning());
}

TEST_F(WhiteboardHostTest, MissingProgramFailsTheStart)
{
    // The key is a usable one, so the refusal can come only from the program that does not exist
    // and is told apart from KeyRefused.
    EXPECT_EQ(link.Start(m_program + QStringLiteral("-missing"), Args(link), kKey),
              WhiteboardHostLink::StartResult::StartFailed);
    EXPECT_FALSE(link.IsRunning());
    EXPECT_FALSE(link.Post(room::WP_REQ_SHOW_WB, 1)) << "no host window known";
}

} // namespace

namespace {

// The room itself: its start of the host from the middle layer's values,
// the watch's clean-up, the annotation's continue signal, and the host's
// window reports.
class RoomWhiteboardTest : public ::testing::Test, public ClientFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::InstallQtMessagePump());
        const QString bin = QString::fromStdString(km::test::binDir() + "/KoMeeting_testboardhost");
        const QString folder = QString::fromStdString(m_programs.path());
        // Both program names lead to the same test host, so it starts whichever of the two the
        // room picks.
        ASSERT_TRUE(QFile::link(bin, folder + QStringLiteral("/Slatehost")));
        ASSERT_TRUE(QFile::link(bin, folder + QStringLiteral("/SlatehostV1")));
        RoomBoardBridge::ClearWhiteboardSaveFolderName();
        // A store of this test's own: rooms of parallel tests name the same
        // folder within one second.
        CGlobal::Instance().SetStoreDirectory(QString::fromStdString(m_store.path()));
        SetKey(kKey);
        setenv("KM_TESTHOST_SCRIPT", "", 1);
    }
    // The check for an empty name matters: QDir of an empty string is the current directory, and
    // removing that recursively would delete the directory the tests run in.
    void TearDown() override
    {
        // Two starts within one second share a folder name.
        if (!RoomBoardBridge::WhiteboardSaveFolderName().isEmpty())
            QDir(RoomBoardBridge::WhiteboardSaveFolderName()).removeRecursively();
        // Cleared after the removal above, which still needs the name.
        RoomBoardBridge::ClearWhiteboardSaveFolderName();
        ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
        CKoSignalHelper::GetInstance().SetCommentRoomCode(std::string());
        SetKey("");
        unsetenv("KM_TESTHOST_SCRIPT");
        CKoBoardHelper::GetInstance().SetIsAnnotate(false);
        BoardHostTestPlace::SetWhiteboardWnd(nullptr);
    }
    // The whole field is zeroed first so that a shorter key leaves no rest of a longer one.
    // Copying at most size minus one keeps the final zero byte. An empty key makes the room's next
    // start fail, which some tests use.
    static void SetKey(const char* key)
    {
        char* field = CKoSignalHelper::GetInstance().m_requestMeetingInfo.board_service_key;
        std::memset(field, 0, sizeof CKoSignalHelper::GetInstance().m_requestMeetingInfo.board_service_key);
        std::strncpy(field, key, sizeof CKoSignalHelper::GetInstance().m_requestMeetingInfo.board_service_key - 1);
    }
    // A room that starts the test host from this test's program folder and
    // sends the continue signal soon.
    RoomSurroundings TestHost() const
    {
        RoomSurroundings s;
        s.board.programFolder = QString::fromStdString(m_programs.path());
        // The tests that expect no signal, or no second one, wait 300 ms, which is six times this
        // delay.
        s.board.settleDelayMs = 50;
        return s;
    }
    std::string Report() const
    {
        // The folder name is asked for on each call because it comes into being with the room's
        // start and was cleared in SetUp.
        return ReadFile(RoomBoardBridge::WhiteboardSaveFolderName().toStdString() + "/host-report.txt");
    }
    bool WaitReport(const std::string& text) const
    {
        return SpinUntil([&] { return Report().find(text) != std::string::npos; });
    }

    km::test::TempDir m_programs;
    km::test::TempDir m_store;
};

// Qt takes a plain function as its message handler, which cannot carry a pointer to the test's
// list, so the list is reached through this global. Null means that lines are dropped.
QStringList* g_logLines = nullptr;

void CaptureLog(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (g_logLines != nullptr)
        g_logLines->append(text);
}

TEST_F(RoomWhiteboardTest, BoardShareHostEndingByItselfEndsTheShare)
{
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWhiteboard);
    QStringList logLines;
    g_logLines = &logLines;
    const QtMessageHandler previous = qInstallMessageHandler(CaptureLog);
    MeetingRoomDialog room(nullptr, TestHost());
    // A count and not a flag, so that a second report of the same end would be noticed.
    int endedShares = 0;
    QObject::connect(&room.Board(), &RoomBoardBridge::sigWhiteboardShareEnded, [&] { ++endedShares; });
    room.Board().StartupWhiteBoard(false);
    ASSERT_TRUE(room.Board().IsWhiteboardRunning());
    ASSERT_TRUE(WaitReport("ready")) << Report();
    const std::string report = Report();
    EXPECT_NE(report.find("arg 7 1\n"), std::string::npos) << "an own board share is the initiator";
    EXPECT_NE(report.find("arg 12 0\n"), std::string::npos);
    EXPECT_NE(report.find("arg 25 0\n"), std::string::npos);
    EXPECT_NE(report.find("key " + HexText(kKey)), std::string::npos);
    EXPECT_TRUE(RoomBoardBridge::WhiteboardSaveFolderName().contains(QStringLiteral("/whiteboard/")));
    // The earlier handler goes back first and the pointer is cleared after it, so no line is
    // caught for a list that is about to go out of use.
    qInstallMessageHandler(previous);
    g_logLines = nullptr;
    EXPECT_TRUE(logLines.filter(QStringLiteral("Start whiteboard: isInitiator=")).size() == 1) << "the log was captured";
    EXPECT_TRUE(logLines.filter(QString::fromLatin1(kKey)).isEmpty()) << "the key is in no log line";

    // The host gets no chance to say goodbye, so the end can be noticed only by the watch on the
    // process. From there the room has to stop counting the host as running, report the ended
    // share once and set the share status back.
    ASSERT_EQ(::kill(pid_t(room.Board().Link()->HostPid()), SIGKILL), 0);
    ASSERT_TRUE(SpinUntil([&] { return endedShares == 1; }, 3000));
    EXPECT_FALSE(room.Board().IsWhiteboardRunning());
    EXPECT_TRUE(ShareManager::GetInstance().IsShareStatus(ShareManager::NoShare));
}

// Two rooms, each with a host of its own, side by side: the board helper
// names the window of the host that reported last, each room's link keeps
// its own, and a host that ends takes its window with it everywhere.
TEST_F(RoomWhiteboardTest, TwoHostsSideBySideKeepOneWindowEach)
{
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWhiteboard);
    CKoBoardHelper& board = CKoBoardHelper::GetInstance();
    MeetingRoomDialog first(nullptr, TestHost());
    first.Board().StartupWhiteBoard(false);
    ASSERT_TRUE(first.Board().IsWhiteboardRunning());
    ASSERT_TRUE(SpinUntil([&] { return first.Board().Link()->HostWindow() != nullptr; }, 10000));
    EXPECT_EQ(board.GetWhiteboardWnd(), first.Board().Link()->HostWindow());

    MeetingRoomDialog second(nullptr, TestHost());
    second.Board().StartupWhiteBoard(false);
    ASSERT_TRUE(second.Board().IsWhiteboardRunning());
    ASSERT_TRUE(SpinUntil([&] { return second.Board().Link()->HostWindow() != nullptr; }, 10000));
    // Guards the rest of the test: with one shared host, killing the second would take the first
    // with it and the later checks would mean nothing.
    ASSERT_NE(second.Board().Link()->HostPid(), first.Board().Link()->HostPid());
    EXPECT_NE(second.Board().Link()->HostWindow(), first.Board().Link()->HostWindow());
    EXPECT_EQ(board.GetWhiteboardWnd(), second.Board().Link()->HostWindow()) << "the one that reported last";

    // The second host dies: its window is nobody's any more.
    ASSERT_EQ(::kill(pid_t(second.Board().Link()->HostPid()), SIGKILL), 0);
    ASSERT_TRUE(SpinUntil([&] { return !second.Board().IsWhiteboardRunning(); }, 3000));
    EXPECT_EQ(second.Board().Link()->HostWindow(), nullptr);
    // The helper does not fall back to the first host's window, although that host is still there.
    EXPECT_EQ(board.GetWhiteboardWnd(), nullptr) << "no request goes to a host that is gone";
    EXPECT_NE(first.Board().Link()->HostWindow(), nullptr) << "the first room's host still runs";
    first.Board().TerminateProcessShareBoard();
    EXPECT_EQ(first.Board().Link()->HostWindow(), nullptr);
}

TEST_F(RoomWhiteboardTest, AnnotationGetsItsContinueSignalAndEndsQuietly)
{
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    CKoSignalHelper::GetInstance().SetCommentRoomCode("cr-55");
    MeetingRoomDialog room(nullptr, TestHost());
    int endedShares = 0;
    QObject::connect(&room.Board(), &RoomBoardBridge::sigWhiteboardShareEnded, [&] { ++endedShares; });
    room.Board().StartupWhiteBoard(true);
    ASSERT_TRUE(room.Board().IsWhiteboardRunning());
    EXPECT_TRUE(room.Board().IsBoardAnnotate());
    // The same 144-byte record as in the link's test, now sent by the room itself. The blank after
    // the code shows that the short room code ends there and its padding is not read as text.
    ASSERT_TRUE(WaitReport("copydata 1 144 cr-55 ")) << Report();
    EXPECT_EQ(CKoBoardHelper::GetInstance().GetWhiteboardWnd(), room.Board().Link()->HostWindow());
    EXPECT_FALSE(room.Board().UnshareWhiteboardWndList().empty()) << "the host's window is kept out of the capture";
    EXPECT_NE(Report().find("arg 4 no_room_code\n"), std::string::npos);
    // Argument 12 is 1 for this annotation start and 0 in the test of a board share.
    EXPECT_NE(Report().find("arg 12 1\n"), std::string::npos);

    // A restart ends the first host before the second starts; the first
    // end is no self-close.
    const DWORD first = room.Board().Link()->HostPid();
    room.Board().StartupWhiteBoard(true);
    EXPECT_NE(room.Board().Link()->HostPid(), first);
    EXPECT_TRUE(SpinUntil([&] { return !ProcessAlive(first); }, 3000));

    room.Board().TerminateProcessShareBoard();
    EXPECT_FALSE(room.Board().IsWhiteboardRunning());
    // Leaves time for a late report from the watch about either host, which the count below would
    // show.
    SpinUntil([] { return false; }, 300);
    EXPECT_EQ(endedShares, 0);
    EXPECT_TRUE(ShareManager::GetInstance().IsShareStatus(ShareManager::ShareScreen));
}

TEST_F(RoomWhiteboardTest, BoardShareGetsNoContinueSignal)
{
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWhiteboard);
    // A room code is set although none should be sent. With an empty one, a missing signal would
    // not show that the kind of share decided it.
    CKoSignalHelper::GetInstance().SetCommentRoomCode("cr-55");
    MeetingRoomDialog room(nullptr, TestHost());
    room.Board().StartupWhiteBoard(false);
    ASSERT_TRUE(WaitReport("ready"));
    SpinUntil([] { return false; }, 300);
    EXPECT_EQ(Report().find("copydata"), std::string::npos);
}

TEST_F(RoomWhiteboardTest, UnusableKeyGivesTheStartFailureToast)
{
    // The second literal is split because c and d are hex digits and would otherwise be read as
    // part of the escape.
    const char* keys[] = {"", "ab\x02" "cd"};
    for (const char* key : keys) {
        SetKey(key);
        MeetingRoomDialog room(nullptr, TestHost());
        // The list of tips keeps growing over the loop, so each round compares with the length it
        // found.
        const int before = TipTexts().size();
        room.Board().StartupWhiteBoard(false);
        EXPECT_FALSE(room.Board().IsWhiteboardRunning());
        const QStringList tips = TipTexts();
        ASSERT_EQ(tips.size(), before + 1);
        EXPECT_EQ(tips.last(), QStringLiteral("白板功能启动失败"));
    }
}

// Each room's bridge keeps the windows its own host named; the helper's
// requests about them reach only the room whose host reported last.
TEST_F(RoomWhiteboardTest, EachRoomKeepsItsOwnHostsWindows)
{
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWhiteboard);
    // The handles are compared as bare numbers. 77 or 91 need not be real windows, since the room
    // just has to store what the host named.
    const auto named = [](const RoomBoardBridge& b) {
        return std::vector<quint64>{quint64(uintptr_t(b.CanvasWnd())), quint64(uintptr_t(b.MenuBarWnd())),
                                    quint64(uintptr_t(b.TrayBtnWnd()))};
    };
    const std::vector<quint64> none{0, 0, 0};
    MeetingRoomDialog first(nullptr, TestHost());
    // The second room exists before the first host starts, so it would be there to pick up that
    // host's windows by mistake.
    MeetingRoomDialog second(nullptr, TestHost());
    setenv("KM_TESTHOST_SCRIPT", "6:77,7:78,8:79", 1);
    first.Board().StartupWhiteBoard(false);
    ASSERT_TRUE(first.Board().IsWhiteboardRunning());
    // Code 8 is the last entry of the script, so once the tray button's window is known the other
    // two have arrived as well.
    ASSERT_TRUE(SpinUntil([&] { return first.Board().TrayBtnWnd() != nullptr; }, 10000)) << Report();
    EXPECT_EQ(named(first.Board()), (std::vector<quint64>{77, 78, 79}));
    EXPECT_EQ(named(second.Board()), none) << "another room's host named nothing to this room";

    setenv("KM_TESTHOST_SCRIPT", "6:91,7:92,8:93", 1);
    second.Board().StartupWhiteBoard(false);
    ASSERT_TRUE(second.Board().IsWhiteboardRunning());
    ASSERT_TRUE(SpinUntil([&] { return second.Board().TrayBtnWnd() != nullptr; }, 10000)) << Report();
    EXPECT_EQ(named(second.Board()), (std::vector<quint64>{91, 92, 93}));
    EXPECT_EQ(named(first.Board()), (std::vector<quint64>{77, 78, 79})) << "the second host took nothing of the first's";

    // Called on the shared helper, this reaches the second room, whose host started later. The
    // first room is cleared through its own bridge below.
    CKoBoardHelper::GetInstance().ClearBoardWnds();
    EXPECT_EQ(named(second.Board()), none) << "the room whose host reported last forgets its windows";
    EXPECT_EQ(named(first.Board()), (std::vector<quint64>{77, 78, 79}));
    first.Board().ClearBoardWnds();
    EXPECT_EQ(named(first.Board()), none);
    EXPECT_NE(first.Board().Link()->HostWindow(), nullptr) << "the communication window stays with its host";

    first.Board().TerminateProcessShareBoard();
    second.Board().TerminateProcessShareBoard();
}

TEST_F(RoomWhiteboardTest, WindowReportsFillTheExcludedListAndHandles)
{
    MeetingRoomDialog room(nullptr, TestHost());
    // Windows are kept out of the capture only for an annotation layer.
    CKoBoardHelper::GetInstance().SetIsAnnotate(true);
    // A report and what must hold after it. The steps run on one room and build on each other, so
    // the list of excluded windows is the sum of all rows so far and the order of the rows
    // matters.
    struct Step {
        quint64 code;
        qint64 lParam;
        quint64 canvas;
        std::vector<quint64> excluded;
    };
    const Step steps[] = {
        {room::WB2MT_CANVAS_WND, 77, 77, {77}},
        {room::WB2MT_CANVAS_WND, 0, 0, {77}}, // clears the copy only
        {room::WB2MT_UNSHARE_WND, 0, 0, {77}},
        {room::WB2MT_UNSHARE_WND, 81, 0, {77, 81}},
        {room::WB2MT_MENUBAR_WND, 82, 0, {77, 81, 82}},
        {room::WB2MT_TRAYBTN_WND, 83, 0, {77, 81, 82, 83}},
        {room::WB2MT_TRAYBTN_WND, 83, 0, {77, 81, 82, 83}},
        {0x100000004ull, room::PackMoveFloat(10, 20), 0, {77, 81, 82, 83}}, // low 32 bits: code 4
        {42, 99, 0, {77, 81, 82, 83}},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        // Handed straight to the bridge with no host running, so the link's check of the sender
        // plays no part here. A handle of 0 and a repeated 83 must add nothing, and the unknown
        // code 42 must change nothing.
        room.Board().OnReceiveWhiteBoardMessage(steps[i].code, steps[i].lParam);
        EXPECT_EQ(room.Board().BoardCanvasWnd(), steps[i].canvas) << i;
        EXPECT_EQ(room.Board().UnshareWhiteboardWndList(), steps[i].excluded) << i;
    }
    // The one code 4 in the table has bit 32 set as well: 0x100000004 is 4 once it is cut to 32
    // bits. A bridge that compared all 64 bits would miss it.
    EXPECT_TRUE(room.Board().IsWhiteboardFront());
}

} // namespace

namespace {

// Code 9 turns the shared picture's pointer on or off only for an
// annotation layer this client started as the sharer.
TEST_F(RoomWhiteboardTest, CaptureCursorOnlyForAnAnnotatingInitiator)
{
    // Declared before the room so that it outlives it and the room's calls have somewhere to go
    // until the end.
    RecordingRtc media;
    SetKey(""); // the start fails, but the initiator value is taken
    struct Case {
        bool sharing;
        bool annotate;
        qint64 folded;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {true, true, 1, {"SetCaptureCursor(1)"}},
        {true, true, 0, {"SetCaptureCursor(0)"}},
        {true, false, 1, {}},
        {false, true, 1, {}},
        {false, false, 0, {}},
    };
    MeetingRoomDialog room(nullptr, TestHost());
    for (const Case& c : cases) {
        // The share status is set before the start because the start works out from it whether
        // this client is the initiator. One room serves all cases, so each round has to set every
        // value it depends on.
        ShareManager::GetInstance().SetShareStatus(c.sharing ? ShareManager::ShareScreen : ShareManager::NoShare);
        room.Board().StartupWhiteBoard(c.annotate);
        ASSERT_FALSE(room.Board().IsWhiteboardRunning());
        // Set directly, so that the case does not rest on what the failed start left in the
        // helper.
        CKoBoardHelper::GetInstance().SetIsAnnotate(c.annotate);
        // Calls made during the start are thrown away, so what remains was caused by code 9.
        media.engine->ClearCalls();
        room.Board().OnReceiveWhiteBoardMessage(room::WB2MT_CAPTURE_CURSOR, c.folded);
        EXPECT_EQ(media.engine->CallsStartingWith("SetCaptureCursor"), c.calls)
            << c.sharing << c.annotate << c.folded;
    }
}

} // namespace

namespace {

// The host's "board closed" ends the host and the board share once; the
// watch does not report the end the room made.
TEST_F(RoomWhiteboardTest, BoardClosedByTheHostEndsHostAndShare)
{
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWhiteboard);
    // Two windows are named before the board closes. Without them the checks for null at the end
    // would pass with nothing ever cleared.
    setenv("KM_TESTHOST_SCRIPT", "6:501,7:502,2:0", 1);
    MeetingRoomDialog room(nullptr, TestHost());
    int endedShares = 0;
    QObject::connect(&room.Board(), &RoomBoardBridge::sigWhiteboardShareEnded, [&] { ++endedShares; });
    room.Board().StartupWhiteBoard(false);
    ASSERT_TRUE(room.Board().IsWhiteboardRunning());
    // Taken now, because after the end the link can no longer be relied on to name this process.
    const DWORD pid = room.Board().Link()->HostPid();
    ASSERT_TRUE(SpinUntil([&] { return endedShares > 0; }, 3000)) << Report();
    EXPECT_FALSE(room.Board().IsWhiteboardRunning());
    EXPECT_TRUE(SpinUntil([&] { return !ProcessAlive(pid); }, 3000));
    // The wait above stops at the first report. These 400 ms let the watch come round, so that a
    // second report of the same end would raise the count.
    SpinUntil([] { return false; }, 400);
    EXPECT_EQ(endedShares, 1);
    EXPECT_EQ(room.Board().CanvasWnd(), nullptr);
    EXPECT_EQ(room.Board().MenuBarWnd(), nullptr);
    EXPECT_TRUE(room.Board().UnshareWhiteboardWndList().empty()) << "a whiteboard share keeps no window out of the capture";
    EXPECT_TRUE(ShareManager::GetInstance().IsShareStatus(ShareManager::NoShare));
}

} // namespace

namespace {

// The board left in a host over another participant's share resets the
// room's share state too: the tool bar leaves its floating place over the
// share for its row below the video.
TEST_F(RoomWhiteboardTest, BoardClosedOverAnothersShareResetsTheShareState)
{
    const struct {
        const char* name;
        bool annotate;
        bool otherScreen;
        bool otherBoard;
    } cases[] = {
        {"a layer over another's screen share", true, true, false},
        {"another's board share", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGlobal::Instance().SetOtherShareScreen(c.otherScreen);
        CGlobal::Instance().SetOtherShareBoard(c.otherBoard);
        setenv("KM_TESTHOST_SCRIPT", "2:0", 1);
        MeetingRoomDialog room(nullptr, TestHost());
        // Puts the tool bar into its floating place first, and the next line makes sure of it.
        // Otherwise the check after the close could pass without any reset.
        room.LayoutForShareState(true);
        ASSERT_TRUE(MeetingRoomDialogTestAccess::form(room).toolbarWidget->IsFloatStyle());
        room.Board().StartupWhiteBoard(c.annotate);
        ASSERT_TRUE(room.Board().IsWhiteboardRunning());
        ASSERT_TRUE(SpinUntil([&] { return !room.Board().IsWhiteboardRunning(); }, 3000)) << Report();
        // The host may count as ended while queued work is still outstanding, so the queue is run
        // once before the tool bar is looked at.
        QCoreApplication::processEvents();
        EXPECT_FALSE(MeetingRoomDialogTestAccess::form(room).toolbarWidget->IsFloatStyle()) << "the share state was not reset";
        EXPECT_FALSE(CGlobal::Instance().IsOtherShareBoard());
        EXPECT_EQ(room.Board().CanvasWnd(), nullptr);
    }
    // The fixture's TearDown does not touch these two flags, so the test puts them back itself.
    CGlobal::Instance().SetOtherShareScreen(false);
    CGlobal::Instance().SetOtherShareBoard(false);
}

} // namespace

namespace {

// Every code the host and its library send, through a real host process:
// each reaches the room and does its part.
TEST_F(RoomWhiteboardTest, EveryHostCodeReachesTheRoom)
{
    RecordingRtc media;
    // An annotation layer over the own screen share: this client initiates it.
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    // Codes 6 and 5 come twice, first with a window and then with 0, to show that 0 neither
    // forgets the canvas nor adds an entry. Code 4 stands last, so when the board is reported in
    // front, all the others have been handled.
    const std::string script =
        "6:77,6:0,7:82,8:83,5:81,5:0,3:0,9:1,4:" + std::to_string(room::PackMoveFloat(40, 600));
    setenv("KM_TESTHOST_SCRIPT", script.c_str(), 1);
    MeetingRoomDialog room(nullptr, TestHost());
    room.InitChildDlg(); // the rights dialog among them
    room.Board().StartupWhiteBoard(true);
    ASSERT_TRUE(room.Board().IsWhiteboardRunning());
    ASSERT_TRUE(SpinUntil([&] { return room.Board().IsWhiteboardFront(); }, 5000)) << "code 4 never came: " << Report();
    QCoreApplication::processEvents();
    CKoBoardHelper& board = CKoBoardHelper::GetInstance();
    const quint64 host = quint64(uintptr_t(room.Board().Link()->HostWindow()));
    EXPECT_NE(host, 0u) << "code 1";
    EXPECT_EQ(board.GetWhiteboardWnd(), room.Board().Link()->HostWindow());
    EXPECT_EQ(room.Board().BoardCanvasWnd(), 0u) << "code 6 with 0 clears the room's copy";
    EXPECT_EQ(quint64(uintptr_t(room.Board().CanvasWnd())), 77u) << "and keeps the canvas the library named";
    EXPECT_EQ(quint64(uintptr_t(room.Board().MenuBarWnd())), 82u) << "code 7";
    EXPECT_EQ(quint64(uintptr_t(room.Board().TrayBtnWnd())), 83u) << "code 8";
    const std::vector<quint64> excluded = room.Board().UnshareWhiteboardWndList();
    // The host's own window from code 1 belongs to the list too, next to the four that the script
    // names.
    for (quint64 w : {host, quint64(77), quint64(81), quint64(82), quint64(83)})
        EXPECT_NE(std::find(excluded.begin(), excluded.end(), w), excluded.end()) << w << " kept out of the capture";
    EXPECT_EQ(std::count(excluded.begin(), excluded.end(), quint64(0)), 0) << "code 5 with 0 adds nothing";
    ASSERT_NE(MeetingRoomDialogTestAccess::Annotation(room).AuthDialog(), nullptr);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::Annotation(room).AuthDialog()->isVisible()) << "code 3 shows the rights dialog";
    EXPECT_EQ(media.engine->CallsStartingWith("SetCaptureCursor"), std::vector<std::string>{"SetCaptureCursor(1)"})
        << "code 9";

    // Code 2 from a host of its own: the annotation layer ends, the screen
    // share goes on and the server hears of no end.
    setenv("KM_TESTHOST_SCRIPT", "2:0", 1);
    int endedShares = 0;
    QObject::connect(&room.Board(), &RoomBoardBridge::sigWhiteboardShareEnded, [&] { ++endedShares; });
    // This start also replaces the first host, which is still running. Neither that end nor the
    // "board closed" of the new host may count as an ended share, because the screen share under
    // the annotation goes on.
    room.Board().StartupWhiteBoard(true);
    ASSERT_TRUE(room.Board().IsWhiteboardRunning());
    ASSERT_TRUE(SpinUntil([&] { return !room.Board().IsWhiteboardRunning(); }, 3000)) << Report();
    EXPECT_EQ(room.Board().MenuBarWnd(), nullptr);
    EXPECT_EQ(room.Board().CanvasWnd(), nullptr);
    EXPECT_EQ(endedShares, 0);
    EXPECT_TRUE(ShareManager::GetInstance().IsShareStatus(ShareManager::ShareScreen));
}

} // namespace
