// The scenario's fixture with its real neighbours: virtual X servers picked
// by the servers themselves, a private session bus that takes what it
// started with it, and whole clients that each run in a home, a program
// folder, a runtime folder and on a display of their own, end on the
// session's end and leave nothing behind. Pictures go to
// build/e2e-artifacts/.

#include "e2efixture.h"
#include "pictures.h"
#include "probewindow.h"
#include "xinput.h"

#include <QVector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <filesystem>

namespace fs = std::filesystem;
using namespace e2e;

TEST(VirtualDisplayTest, EachServerPicksItsOwnDisplayAndEndsWithItsObject)
{
    km::test::TempDir logs;
    pid_t firstServer = -1;
    {
        VirtualDisplay first(logs.file("first.txt"));
        VirtualDisplay second(logs.file("second.txt"));
        ASSERT_TRUE(first.ok());
        ASSERT_TRUE(second.ok());
        EXPECT_NE(first.name(), second.name());
        const QImage screen = first.grab();
        ASSERT_EQ(screen.size(), QSize(VirtualDisplay::kWidth, VirtualDisplay::kHeight));
        // An empty server shows one colour: the not-blank check refuses it.
        EXPECT_FALSE(NotBlank(screen));
        EXPECT_TRUE(first.windowsOf(::getpid()).empty());
        const std::vector<pid_t> servers = ChildrenNamed(::getpid(), "Xvfb");
        ASSERT_EQ(servers.size(), 2u);
        firstServer = servers.front();
    }
    EXPECT_FALSE(IsRunning(firstServer)) << "the server outlived its object";
    EXPECT_TRUE(ChildrenNamed(::getpid(), "Xvfb").empty());
}

// What a click at a point reaches is the topmost program window there: a
// window of this process (by its _NET_WM_PID), the one stacked over it where
// they overlap, nothing on the bare desktop. The cursor the server shows is
// the one of the window under the pointer.
TEST(VirtualDisplayTest, AClickReachesTheTopmostWindowAndTheCursorFollowsThePointer)
{
    km::test::TempDir logs;
    VirtualDisplay display(logs.file("xvfb.txt"));
    ASSERT_TRUE(display.ok());
    ProbeWindow below(display.name(), QRect(100, 100, 400, 300), 0x2850d0, "Below");
    ASSERT_TRUE(below.ok());
    ProbeWindow above(display.name(), QRect(300, 200, 400, 300), 0xd02828, "Above");
    ASSERT_TRUE(above.ok());
    unsigned long belowId = 0, aboveId = 0;
    ASSERT_TRUE(Eventually([&] {
        for (const VirtualDisplay::Window& w : display.windowsOf(::getpid()))
            (w.title == "Below" ? belowId : aboveId) = w.id;
        return belowId != 0 && aboveId != 0;
    }));
    const VirtualDisplay::Hit onBelow = display.windowAt(QPoint(150, 150));
    EXPECT_EQ(onBelow.id, belowId);
    EXPECT_EQ(onBelow.pid, ::getpid());
    EXPECT_EQ(display.windowAt(QPoint(400, 250)).id, aboveId) << "where both lie, the upper one takes the click";
    EXPECT_EQ(display.windowAt(QPoint(1500, 900)).id, 0u) << "the bare desktop is no program's window";
    below.raise();
    EXPECT_TRUE(Eventually([&] { return display.windowAt(QPoint(400, 250)).id == belowId; }))
        << "a window raised above the other takes the click";

    // The lower window gets a cross for its cursor: over it the server shows
    // that one, over the desktop the server's default. Over the upper one,
    // given an arrow, the cursor points from its corner; the cross does not.
    {
        Display* x = XOpenDisplay(display.name().c_str());
        ASSERT_NE(x, nullptr);
        XDefineCursor(x, ::Window(belowId), XCreateFontCursor(x, 34 /* XC_crosshair */));
        XDefineCursor(x, ::Window(aboveId), XCreateFontCursor(x, 68 /* XC_left_ptr */));
        XSync(x, False);
        XCloseDisplay(x);
    }
    XInput input(display.name());
    ASSERT_TRUE(input.ok());
    ASSERT_TRUE(input.move(QPoint(1500, 900)));
    const QImage plain = display.cursor();
    ASSERT_FALSE(plain.isNull());
    ASSERT_TRUE(input.move(QPoint(150, 150)));
    QImage cross;
    QPoint crossHot;
    EXPECT_TRUE(Eventually([&] { return (cross = display.cursor(&crossHot)) != plain; }))
        << "the window's own cursor does not show";
    EXPECT_FALSE(PointsFromItsCorner(cross, crossHot))
        << "the cross points from its corner (hot spot " << crossHot.x() << ", " << crossHot.y() << ")";
    ASSERT_TRUE(input.move(QPoint(650, 450)));
    QImage arrow;
    QPoint arrowHot;
    EXPECT_TRUE(Eventually([&] { return (arrow = display.cursor(&arrowHot)) != cross && arrow != plain; }))
        << "the upper window's arrow does not show";
    EXPECT_TRUE(PointsFromItsCorner(arrow, arrowHot))
        << "the arrow does not point from its corner (hot spot " << arrowHot.x() << ", " << arrowHot.y() << " of "
        << arrow.width() << " x " << arrow.height() << ")";
    ASSERT_TRUE(input.move(QPoint(1500, 900)));
    EXPECT_TRUE(Eventually([&] { return display.cursor() == plain; }));
}

// A plain X window that records the input it receives.
class InputWindow {
public:
    explicit InputWindow(const std::string& display)
        : m_display(XOpenDisplay(display.c_str()))
    {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 100, 100, 400, 300, 0, 0, 0xFFFFFF);
        XSelectInput(m_display, m_window, ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
        m_shown = Eventually([&] {
            XWindowAttributes a {};
            return XGetWindowAttributes(m_display, m_window, &a) && a.map_state == IsViewable;
        });
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }
    ~InputWindow()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ok() const { return m_display && m_shown; }
    // Reads what arrived: typed text, pointer motions, presses and releases.
    void drain()
    {
        while (XPending(m_display)) {
            XEvent e;
            XNextEvent(m_display, &e);
            if (e.type == MappingNotify) {
                XRefreshKeyboardMapping(&e.xmapping);
            } else if (e.type == KeyPress) {
                // The key's symbol under the map in force when it is read:
                // Latin-1 symbols are their characters, the others
                // 0x01000000 + the code point.
                const KeySym sym = XLookupKeysym(&e.xkey, 0);
                const uint c = sym >= 0x01000100 ? uint(sym - 0x01000000) : uint(sym);
                if (sym != NoSymbol && (sym < 0x100 || sym >= 0x01000100))
                    text += QString::fromUcs4(&c, 1).toStdString();
            } else if (e.type == MotionNotify) {
                motions += (e.xmotion.state & Button1Mask) ? 1 : 0;
            } else if (e.type == ButtonPress) {
                press = QPoint(e.xbutton.x_root, e.xbutton.y_root);
            } else if (e.type == ButtonRelease) {
                release = QPoint(e.xbutton.x_root, e.xbutton.y_root);
            }
        }
    }
    std::string text;
    int motions = 0;
    QPoint press {-1, -1};
    QPoint release {-1, -1};

private:
    Display* m_display = nullptr;
    ::Window m_window = 0;
    bool m_shown = false;
};

// Clicks, drags and typing arrive as a user's would: the drag as a press,
// every intermediate move with the button held and a release where it ends;
// text, Chinese and mixed case included, in its order with nothing lost.
TEST(XInputTest, DragsAndTypingReachTheWindowUnderThePointer)
{
    km::test::TempDir logs;
    VirtualDisplay display(logs.file("xvfb.txt"));
    ASSERT_TRUE(display.ok());
    InputWindow window(display.name());
    ASSERT_TRUE(window.ok());
    XInput input(display.name());
    ASSERT_TRUE(input.ok());

    ASSERT_TRUE(input.drag(QPoint(150, 160), QPoint(430, 340)));
    ASSERT_TRUE(Eventually([&] {
        window.drain();
        return window.release != QPoint(-1, -1);
    }));
    EXPECT_EQ(window.press, QPoint(150, 160));
    EXPECT_EQ(window.release, QPoint(430, 340));
    EXPECT_GE(window.motions, 20);

    for (const std::string text : {"你好，白板见", "Ab123456", "13800000001"}) {
        window.text.clear();
        // The window reads its keys while they come, as a program does: the
        // characters' keys are mapped only while the text is typed.
        std::atomic<bool> typed {false};
        bool ok = false;
        std::thread typist([&] {
            ok = input.type(text);
            typed = true;
        });
        while (!typed) {
            window.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        typist.join();
        window.drain();
        EXPECT_TRUE(ok);
        EXPECT_EQ(window.text, text);
    }
}

using ClientFixtureTest = EndToEndFixture;

// Both clients start at once and each asks its user for the first-start
// consent on its own display: the second is not taken for a second start of
// the first (each has its own single-instance port and named mutexes). The
// session's end closes both with exit code 0, and nothing that carries
// either home is left running.
TEST_F(ClientFixtureTest, TwoClientsStartSideBySideAndLeaveNothingBehind)
{
    for (const auto& client : m_clients)
        ASSERT_TRUE(client->start()) << client->label();

    for (size_t i = 0; i < m_clients.size(); ++i) {
        ClientProcess& client = *m_clients[i];
        VirtualDisplay& own = *m_displays[i];
        VirtualDisplay& other = *m_displays[1 - i];
        std::vector<VirtualDisplay::Window> windows;
        ASSERT_TRUE(Eventually([&] { return !(windows = own.windowsOf(client.pid())).empty(); }))
            << "client " << client.label() << " showed no window on its display";
        EXPECT_TRUE(other.windowsOf(client.pid()).empty()) << client.label() << " drew on the other display";
        // The first-start consent is the client's one window: it asks under
        // the product's name.
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows.front().title, "Kolo会议");
        QImage shot;
        ASSERT_TRUE(Eventually([&] {
            shot = own.grab().copy(windows.front().rect);
            return NotBlank(shot);
        })) << client.label() << "'s window stays one colour";
        EXPECT_FALSE(SavePicture(shot, ArtifactFolder(), "00", client.label(), "consent").empty());
    }
    for (const auto& client : m_clients)
        EXPECT_TRUE(client->running()) << client->label() << " ended: taken for a second start?";

    // Each keeps its own day log beside its own program.
    for (const auto& client : m_clients)
        EXPECT_FALSE(FilesUnder(client->programFolder() + "/log", ".txt").empty()) << client->label();

    for (const auto& client : m_clients)
        client->terminate();
    // Before the consent is answered the client has not yet taken over the
    // end signals: it ends by their default action then, later through its
    // own exit path.
    for (const auto& client : m_clients) {
        const int code = client->waitExit(20000);
        EXPECT_TRUE(code == 0 || code == 128 + SIGTERM) << client->label() << " on the session's end: " << code;
    }

    for (const auto& client : m_clients) {
        const std::string home = "HOME=" + client->home();
        EXPECT_TRUE(Eventually([&] { return ProcessesWithEnvironment(home).empty(); }))
            << "processes of " << client->label() << "'s home are left";
        EXPECT_TRUE(FilesUnder(client->home(), ".dmp").empty()) << client->label() << " left a crash dump";
    }
}

// The bus ends what it started: the accessibility bus launcher and its own
// bus and registry, asked for while a client runs on it.
TEST_F(ClientFixtureTest, TheSessionBusTakesWhatItStartedWithIt)
{
    ASSERT_TRUE(m_clients.front()->start());
    const std::string address = m_bus->accessibilityAddress();
    EXPECT_NE(address.find(m_run.file("bus-runtime")), std::string::npos)
        << address << ": the accessibility bus is not in the run's own runtime folder";
    // The launcher, then its own bus and registry.
    std::vector<pid_t> started;
    const std::string starter = "DBUS_STARTER_ADDRESS=" + m_bus->address();
    ASSERT_TRUE(Eventually([&] { return (started = ProcessesWithEnvironment(starter)).size() >= 2; }))
        << "the accessibility bus did not start";
    bool launcher = false;
    for (pid_t pid : started) {
        const std::vector<std::string> args = ProcessArguments(pid);
        launcher = launcher || (!args.empty() && fs::path(args.front()).filename() == "at-spi-bus-launcher");
    }
    EXPECT_TRUE(launcher);
    m_clients.clear();
    m_bus.reset();
    for (pid_t pid : started)
        EXPECT_TRUE(Eventually([&] { return !IsRunning(pid); }))
            << "process " << pid << " of the bus is left";
}
