// The scenario's fixture with its real neighbours: virtual X servers picked
// by the servers themselves, a private session bus that takes what it
// started with it, and whole clients that each run in a home, a program
// folder, a runtime folder and on a display of their own, end on the
// session's end and leave nothing behind. Pictures go to
// build/e2e-artifacts/.

#include "e2efixture.h"
#include "pictures.h"

#include <csignal>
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
