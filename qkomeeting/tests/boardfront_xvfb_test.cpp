// The meeting timer keeping the board host's window in front: the tries and
// their count with a fake of the window calls, then a real window of
// another process on a real X server, covered and brought back by the room.
#include "boardwindowfront.h"
#include "meetingroomdialog.h"
#include "meetingroomdialogaccess.h"
#include "qglobalfunc.h"
#include "sharedesktopscreenframe.h"
#include "testenv.h"

#include <Slatehost/roomprotocol.h>
#include <platform/x11windows.h>
#include <testsupport/temphome.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testwindows.h"

namespace room = slatehost::room;

namespace {

// The same calls as the X server's, answering from a script.
struct FakeBoardWindow {
    static uintptr_t window;    // 0: no such window
    static bool foreground;
    static bool raiseWorks;
    static std::vector<std::string> titles;
    static std::vector<uintptr_t> raised;

    static uintptr_t FindTopLevelWindow(const std::string& title)
    {
        titles.push_back(title);
        return window;
    }
    static bool IsForegroundWindow(uintptr_t w) { return w != 0 && w == window && foreground; }
    static bool BringWindowToTop(uintptr_t w)
    {
        raised.push_back(w);
        return raiseWorks;
    }
    static bool GetWindowRect(uintptr_t w, int& left, int& top, int& right, int& bottom)
    {
        if (w == 0 || w != window)
            return false;
        left = 30;
        top = 20;
        right = 330;
        bottom = 420;
        return true;
    }
    static void Reset()
    {
        window = 0;
        foreground = false;
        raiseWorks = true;
        titles.clear();
        raised.clear();
    }
};
uintptr_t FakeBoardWindow::window = 0;
bool FakeBoardWindow::foreground = false;
bool FakeBoardWindow::raiseWorks = true;
std::vector<std::string> FakeBoardWindow::titles;
std::vector<uintptr_t> FakeBoardWindow::raised;

const BoardWindowFront::Calls kFakeCalls = {
    FakeBoardWindow::FindTopLevelWindow,
    FakeBoardWindow::IsForegroundWindow,
    FakeBoardWindow::BringWindowToTop,
    FakeBoardWindow::GetWindowRect,
};

// The room's log lines while it lives.
struct LogLines {
    static QStringList lines;
    static void Take(QtMsgType, const QMessageLogContext&, const QString& text) { lines << text; }
    LogLines()
    {
        lines.clear();
        previous = qInstallMessageHandler(Take);
    }
    ~LogLines() { qInstallMessageHandler(previous); }
    bool Has(const QString& text) const { return lines.contains(text); }
    QtMessageHandler previous;
};
QStringList LogLines::lines;

// The room logs the bottom in device pixels, above its share frame.
QString LoggedPlace(const MeetingRoomDialog& r, int x, int bottom)
{
    const ShareDesktopScreenFrame* shareFrame = MeetingRoomDialogTestAccess::Share(r).Frame();
    const int frame = shareFrame ? shareFrame->height() : 0;
    return QStringLiteral("[APP]whiteboard window at %1 %2")
        .arg(x)
        .arg(int(bottom * QGlobalFunc::GetScreenScale()) - frame);
}

// Through the slot, as the room's 500 ms timer calls it.
bool Tick(MeetingRoomDialog& r)
{
    return QMetaObject::invokeMethod(&r, "on_MeetingTimer", Qt::DirectConnection);
}

void ReportFloatingWindow(MeetingRoomDialog& r)
{
    r.Board().OnReceiveWhiteBoardMessage(room::WB2MT_MOVE_FLOAT, room::PackMoveFloat(40, 600));
}

// A room that sees the scripted window.
RoomSurroundings FakeWindow()
{
    RoomSurroundings s;
    s.board.windowCalls = kFakeCalls;
    return s;
}

// The process's count starts again as it does in use: a tick finds the
// window in front.
bool StartCountAgain()
{
    FakeBoardWindow::Reset();
    {
        MeetingRoomDialog r(nullptr, FakeWindow());
        ReportFloatingWindow(r);
        FakeBoardWindow::window = 0x2a00007;
        FakeBoardWindow::foreground = true;
        if (!Tick(r))
            return false;
    }
    FakeBoardWindow::Reset();
    return BoardWindowFront::Attempts() == 0;
}

class BoardFrontTest : public ::testing::Test, public ClientFixture {
protected:
    void SetUp() override { ASSERT_TRUE(StartCountAgain()); }
    void TearDown() override { EXPECT_TRUE(StartCountAgain()); }
};

// One tick as the window stands then.
struct WindowState {
    bool present;
    bool front;
};

TEST_F(BoardFrontTest, TicksTryAtMostTwelveTimesUntilTheWindowIsInFront)
{
    const WindowState none{false, false}, behind{true, false}, front{true, true};
    struct Case {
        const char* name;
        bool reported; // the host reported its floating window
        std::vector<WindowState> ticks;
        size_t raises;
        bool flagAfter;
        int countAfter;
    };
    const std::vector<Case> cases = {
        {"no report, nothing looked for", false, {behind, behind}, 0, false, 0},
        {"no window: the ticks wait", true, {none, none, none}, 0, true, 0},
        {"already in front", true, {front}, 0, false, 0},
        {"behind twice, then in front", true, {behind, behind, front}, 2, false, 0},
        {"window gone between tries keeps the count", true, {behind, none, behind}, 2, true, 2},
        {"eleven tries, one more to go", true, std::vector<WindowState>(11, behind), 11, true, 11},
        {"the twelfth try is the last", true, std::vector<WindowState>(12, behind), 12, false, 0},
        {"nothing after the last try", true, std::vector<WindowState>(15, behind), 12, false, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(StartCountAgain()) << c.name;
        MeetingRoomDialog r(nullptr, FakeWindow());
        if (c.reported)
            ReportFloatingWindow(r);
        for (const WindowState& t : c.ticks) {
            FakeBoardWindow::window = t.present ? 0x2a00007 : 0;
            FakeBoardWindow::foreground = t.front;
            ASSERT_TRUE(Tick(r));
        }
        EXPECT_EQ(FakeBoardWindow::raised.size(), c.raises) << c.name;
        for (uintptr_t w : FakeBoardWindow::raised)
            EXPECT_EQ(w, 0x2a00007u) << c.name;
        EXPECT_EQ(r.Board().IsWhiteboardFront(), c.flagAfter) << c.name;
        EXPECT_EQ(BoardWindowFront::Attempts(), c.countAfter) << c.name;
        for (const std::string& title : FakeBoardWindow::titles)
            EXPECT_EQ(title, "共享白板") << c.name;
        if (!c.reported) {
            EXPECT_TRUE(FakeBoardWindow::titles.empty()) << c.name;
        }
    }
}

TEST_F(BoardFrontTest, AFailedRaiseStillCounts)
{
    MeetingRoomDialog r(nullptr, FakeWindow());
    ReportFloatingWindow(r);
    FakeBoardWindow::window = 0x2a00007;
    FakeBoardWindow::raiseWorks = false;
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(Tick(r));
    EXPECT_EQ(FakeBoardWindow::raised.size(), 12u);
    EXPECT_FALSE(r.Board().IsWhiteboardFront());
}

TEST_F(BoardFrontTest, TheCountIsOneForTheWholeProcess)
{
    FakeBoardWindow::window = 0x2a00007;
    {
        MeetingRoomDialog first(nullptr, FakeWindow());
        ReportFloatingWindow(first);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(Tick(first));
        ASSERT_EQ(BoardWindowFront::Attempts(), 5);
    }
    MeetingRoomDialog second(nullptr, FakeWindow());
    ReportFloatingWindow(second);
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(Tick(second));
    // Five tries were already made: seven more reach the last one.
    EXPECT_EQ(FakeBoardWindow::raised.size(), 12u);
    EXPECT_FALSE(second.Board().IsWhiteboardFront());
    EXPECT_EQ(BoardWindowFront::Attempts(), 0);
}

// The stacking order the X server keeps, topmost viewable child of the root.
xcb_window_t TopmostViewable()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t top = 0;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
            const xcb_window_t* kids = xcb_query_tree_children(tree);
            for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && top == 0; --i) {
                xcb_get_window_attributes_reply_t* a =
                    xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
                if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && !a->override_redirect)
                    top = kids[i];
                std::free(a);
            }
            std::free(tree);
        }
    }
    xcb_disconnect(c);
    return top;
}

// Where the board window lies: the host's report, or the window itself once
// the server shows it.
TEST_F(BoardFrontTest, TheFloatingWindowsPlaceIsReadFromTheShownWindow)
{
    const struct {
        uintptr_t window;
        int x, bottom;
    } cases[] = {
        {0, 40, 600},  // not shown (yet): the host's report
        {77, 30, 420}, // shown: its own left and bottom
    };
    for (const auto& c : cases) {
        FakeBoardWindow::Reset();
        FakeBoardWindow::window = c.window;
        MeetingRoomDialog r(nullptr, FakeWindow());
        LogLines log;
        ReportFloatingWindow(r);
        const QString logged = LoggedPlace(r, c.x, c.bottom);
        EXPECT_TRUE(log.Has(logged)) << logged.toStdString() << "\n" << log.lines.join('\n').toStdString();
        EXPECT_TRUE(r.Board().IsWhiteboardFront());
    }
}

class BoardFrontXvfbTest : public ::testing::Test, public ClientFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windows.ok()) << "the tests run under Xvfb";
        ASSERT_TRUE(StartCountAgain());
    }
    void TearDown() override
    {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
        if (cover)
            windows.Destroy(cover);
        windows.Sync();
        EXPECT_TRUE(StartCountAgain());
    }
    km::test::TestWindows windows;
    xcb_window_t cover = 0;
    QProcess child;
};

TEST_F(BoardFrontXvfbTest, TheRoomBringsAnotherProcesssBoardWindowBackOnTop)
{
    child.start(QString::fromStdString(km::test::binDir() + "/KoMeeting_boardwindow"),
                {QStringLiteral("共享白板")});
    ASSERT_TRUE(child.waitForStarted(5000));
    uintptr_t board = 0;
    ASSERT_TRUE(SpinUntil([&] { return (board = platform::x11::FindTopLevelWindow("共享白板")) != 0; }, 10000));
    ASSERT_TRUE(SpinUntil([&] { return TopmostViewable() == board; }, 5000));

    // Another program's window comes over it.
    cover = windows.Make(50, 50, 600, 500, 0x208020, "会议室");
    windows.Sync();
    ASSERT_EQ(TopmostViewable(), cover);
    ASSERT_FALSE(platform::x11::IsForegroundWindow(board));

    MeetingRoomDialog r;
    {
        // The host's report says (40, 600); the window lies where its
        // program put it: left 100, bottom 100 + 240.
        LogLines log;
        ReportFloatingWindow(r);
        EXPECT_TRUE(log.Has(LoggedPlace(r, 100, 340))) << log.lines.join('\n').toStdString();
    }
    ASSERT_TRUE(Tick(r));
    EXPECT_EQ(TopmostViewable(), board);
    EXPECT_EQ(BoardWindowFront::Attempts(), 1);
    EXPECT_TRUE(r.Board().IsWhiteboardFront());
    // The next tick finds it in front and stops trying.
    ASSERT_TRUE(Tick(r));
    EXPECT_FALSE(r.Board().IsWhiteboardFront());
    EXPECT_EQ(BoardWindowFront::Attempts(), 0);
    EXPECT_EQ(TopmostViewable(), board);
}

} // namespace
