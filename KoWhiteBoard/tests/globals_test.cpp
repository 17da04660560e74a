// The library's process-wide records, the window reports to the meeting room
// over the message bus and the IM event channels.

#include "globals.h"

#include <Slatehost/roomprotocol.h>

#include <platform/msgbus.h>
#include <platform/qt/qtmessagepump.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Report {
    WPARAM code;
    LPARAM window;
};

// A stand-in meeting room: a bus window recording what reaches it.
class RoomWindow {
public:
    RoomWindow()
    {
        // The callback holds this, so the object must not be copied or moved while the window
        // exists. Registering in the constructor body means that both members are initialised
        // before a message can arrive.
        m_hwnd = platform::RegisterMessageWindow(L"KmTestRoom", L"room", [this](HWND, UINT msg, WPARAM w, LPARAM l) {
            if (msg == slatehost::room::kMsgWb2Mt)
                reports.push_back({w, l});
            return LRESULT(0);
        });
    }
    ~RoomWindow() { DestroyWindow(m_hwnd); }
    HWND hwnd() const { return m_hwnd; }
    // Posted messages are dispatched by the pump; drain what is queued.
    void drain()
    {
        for (int i = 0; i < 5; ++i)
            platform::PumpMessages(10);
    }
    std::vector<Report> reports;

private:
    HWND m_hwnd = nullptr;
};

// The reset before a test removes what earlier code left. The one after it drops the handle of a
// room window that was destroyed with the test body.
class GlobalsTest : public ::testing::Test {
protected:
    void SetUp() override { Globals::SetStartParam(KoBoardStartParm()); }
    void TearDown() override { Globals::SetStartParam(KoBoardStartParm()); }
};

} // namespace

TEST_F(GlobalsTest, UnShareWindowReportsByAnnotationAndCode)
{
    RoomWindow room;
    ASSERT_NE(room.hwnd(), nullptr);
    KoBoardStartParm p;
    p.hwndRoom = room.hwnd();
    p.isAnnotate = 0;
    Globals::SetStartParam(p);
    // A whiteboard keeps its pop-ups to itself but reports its main windows.
    for (int code = 5; code <= 8; ++code)
        Globals::UnShareWindow(0x1000 + code, L"w", code);
    room.drain();
    // Codes 5 to 8 went out with windows 0x1005 to 0x1008. Code 5 is held back outside an
    // annotation, so three arrive in posting order: index 0 is code 6 with 0x1006 and index 2 is
    // code 8.
    ASSERT_EQ(room.reports.size(), 3u);
    EXPECT_EQ(room.reports[0].code, 6u);
    EXPECT_EQ(room.reports[0].window, 0x1006);
    EXPECT_EQ(room.reports[2].code, 8u);

    // Emptied so that the next size counts only the new report. With isAnnotate 1, code 5 is no
    // longer held back.
    room.reports.clear();
    p.isAnnotate = 1;
    Globals::SetStartParam(p);
    Globals::UnShareWindow(0x7777, L"QToast", 5);
    room.drain();
    ASSERT_EQ(room.reports.size(), 1u);
    EXPECT_EQ(room.reports[0].code, 5u);
    EXPECT_EQ(room.reports[0].window, 0x7777);
}

TEST_F(GlobalsTest, NoMeetingWindowPostsNothing)
{
    // The room exists, but its handle is not put into the start parameters. isAnnotate 1 lets code
    // 5 through, so the silence comes from the missing handle.
    RoomWindow room;
    KoBoardStartParm p;
    p.isAnnotate = 1;
    Globals::SetStartParam(p);
    for (int code = 5; code <= 8; ++code)
        Globals::UnShareWindow(0x42, L"MsgBox", code);
    // Without this drain the check for emptiness would pass even if something had been posted.
    room.drain();
    EXPECT_TRUE(room.reports.empty());
}

TEST_F(GlobalsTest, SettingsAlwaysReachTheEngine)
{
    _WhiteboardSettings_ s{};
    s.bIsLayer = true;
    s.bIs4KScreen = true;
    s.nToolbarPos = 321;
    Globals::SetSettings(s);
    _WhiteboardSettings_ back;
    // Filled with 0xAB so that bytes GetSettings fails to write show up in the comparison. memcmp
    // looks at padding too, so the settings have to be copied byte for byte.
    std::memset(static_cast<void*>(&back), 0xAB, sizeof back);
    Globals::GetSettings(&back);
    EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
    EXPECT_EQ(CMeetingHub::GetWhiteboardSettings().nToolbarPos, 321);
    EXPECT_TRUE(Globals::IsTVVersion());
    // The same bytes again still reach the engine.
    _WhiteboardSettings_ other = s;
    other.nToolbarPos = 7;
    // Changes the engine's copy without going through Globals. If SetSettings skipped values it
    // already holds, the engine would stay at 7 instead of returning to 321.
    CMeetingHub::SetWhiteboardSettings(other);
    Globals::SetSettings(s);
    EXPECT_EQ(CMeetingHub::GetWhiteboardSettings().nToolbarPos, 321);
    // The fixture resets only the start parameters, so the test has to clear the settings itself.
    Globals::SetSettings(_WhiteboardSettings_{});
    EXPECT_FALSE(Globals::IsTVVersion());
}

TEST_F(GlobalsTest, UnderlayWindowOrDesktop)
{
    RoomWindow underlay;
    KoBoardStartParm p;
    p.hwndUnderlay = underlay.hwnd();
    Globals::SetStartParam(p);
    // The layer flag comes first: without it both answers are false, even with an underlay handle
    // set. With it, a handle means a window and null means the desktop.
    _WhiteboardSettings_ s{};
    Globals::SetSettings(s);
    EXPECT_FALSE(Globals::HasUnderlayWindow());
    EXPECT_FALSE(Globals::HasUnderlayDesktop());
    s.bIsLayer = true;
    Globals::SetSettings(s);
    EXPECT_TRUE(Globals::HasUnderlayWindow());
    EXPECT_FALSE(Globals::HasUnderlayDesktop());
    p.hwndUnderlay = nullptr;
    Globals::SetStartParam(p);
    EXPECT_FALSE(Globals::HasUnderlayWindow());
    EXPECT_TRUE(Globals::HasUnderlayDesktop());
    Globals::SetSettings(_WhiteboardSettings_{});
}

TEST_F(GlobalsTest, ScreensByNumberAndWindow)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    // One screen here: every number gives the primary.
    for (int n : {0, 1, 2, 7})
        EXPECT_EQ(Globals::GetScreenByNo(n), primary);
    EXPECT_EQ(Globals::GetScreenByWindow(0), primary);
    EXPECT_EQ(Globals::GetScreenByWindow(0xDEAD), primary);
    QWidget w;
    w.setGeometry(100, 100, 200, 100);
    w.show();
    EXPECT_EQ(Globals::GetScreenByWindow(static_cast<uint64_t>(w.winId())), primary);
    // Centre outside every screen: the primary still.
    w.move(-50000, -50000);
    EXPECT_EQ(Globals::GetScreenByWindow(static_cast<uint64_t>(w.winId())), primary);
}

namespace {
// Records what it is called with. If other is set, onJoin also disconnects that listener in the
// middle of the emit, when the channel may still have it ahead in its round.
struct Listener {
    std::vector<int> joins;
    std::vector<std::string> groups;
    Listener* other = nullptr;
    void onJoin(int code)
    {
        joins.push_back(code);
        if (other)
            Globals::ImJoinEvent().disconnect(other);
    }
    void onMessage(const char*, const char*, const char*, const char* group, const char*, int64_t, const char*)
    {
        groups.push_back(group);
    }
};
} // namespace

TEST_F(GlobalsTest, EventChannelsCallInOrderAndSkipRemovedListeners)
{
    Listener a, b;
    a.other = &b; // a removes b while the channel is emitting
    Globals::ImJoinEvent().connect(&a, &Listener::onJoin);
    Globals::ImJoinEvent().connect(&b, &Listener::onJoin);
    // a was connected first and so runs first. It records the 2 and removes b, which is then
    // skipped although it was connected when the emit began.
    Globals::ImJoinEvent().emit(2);
    EXPECT_EQ(a.joins, std::vector<int>{2});
    EXPECT_TRUE(b.joins.empty());
    Globals::ImJoinEvent().disconnect(&a);

    Globals::ImMessageEvent().connect(&a, &Listener::onMessage);
    // Emits from a second thread. The join comes before groups is read, so the two threads don't
    // touch the vector at once, and the listener has to be reached without this thread pumping
    // events.
    std::thread t([] { Globals::ImMessageEvent().emit("1", "2", "3", "group-9", "5", 6, "7"); });
    t.join();
    EXPECT_EQ(a.groups, std::vector<std::string>{"group-9"});
    Globals::ImMessageEvent().disconnect(&a);
}
