// The scenario's fixture with its real neighbours: virtual X servers picked
// by the servers themselves, a private session bus that takes what it
// started with it, and whole clients that each run in a home, a program
// folder, a runtime folder and on a display of their own, end on the
// session's end and leave nothing behind. Pictures go to
// build/e2e-artifacts/.

#include "clientprocess.h"
#include "pictures.h"
#include "sessionbus.h"
#include "virtualdisplay.h"

#include <testsupport/childprocess.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using namespace e2e;

namespace {

constexpr auto kStepLimit = std::chrono::seconds(30);

std::string ArtifactFolder() { return km::test::binDir() + "/../e2e-artifacts"; }

template <typename Pred>
bool Eventually(Pred done, std::chrono::milliseconds limit = kStepLimit)
{
    return km::test::waitUntil(
        [&] {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return false;
        },
        limit);
}

std::vector<std::string> FilesUnder(const std::string& root, const std::string& extension)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->path().extension() == extension)
            files.push_back(it->path().string());
    }
    return files;
}

} // namespace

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

class ClientFixtureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_logs = m_run.file("logs");
        fs::create_directories(m_logs);
        m_bus = std::make_unique<SessionBus>(m_run.file("bus-runtime"), m_logs + "/session-bus.txt");
        ASSERT_TRUE(m_bus->ok());
        m_cloudFolder = m_run.file("cloud");
        fs::create_directories(m_cloudFolder);
        km::test::ChildProcess::Options cloudOptions;
        cloudOptions.errorFile = m_logs + "/localcloud.txt";
        m_cloud = std::make_unique<km::test::ChildProcess>(
            km::test::binDir() + "/localcloud", std::vector<std::string>{"--data", m_cloudFolder}, cloudOptions);
        std::string line;
        ASSERT_TRUE(m_cloud->readLine(line, 20000)) << "the local cloud did not start";
        const char* source = std::getenv("KM_TEST_DATA_DIR");
        for (const char* label : {"A", "B"}) {
            m_displays.push_back(std::make_unique<VirtualDisplay>(m_logs + "/xvfb-" + label + ".txt"));
            ASSERT_TRUE(m_displays.back()->ok());
            ClientSetup setup;
            setup.label = label;
            setup.binFolder = km::test::binDir();
            setup.display = m_displays.back()->name();
            setup.busAddress = m_bus->address();
            setup.cloudFolder = m_cloudFolder;
            setup.logFolder = m_logs;
            setup.fontConfig = std::string(source ? source : ".") + "/qkomeeting/fonts/komeeting-fonts.conf";
            m_clients.push_back(std::make_unique<ClientProcess>(setup));
        }
    }

    void TearDown() override
    {
        if (HasFailure())
            KeepLogs();
        m_clients.clear();
        if (m_cloud) {
            m_cloud->kill(SIGTERM);
            if (m_cloud->wait(10000) < 0)
                m_cloud->kill(SIGKILL);
        }
        m_displays.clear();
        m_bus.reset();
    }

    void KeepLogs()
    {
        const std::string folder = ArtifactFolder() + "/failure";
        fs::create_directories(folder);
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_logs, ec))
            fs::copy_file(entry.path(), folder + "/" + entry.path().filename().string(),
                          fs::copy_options::overwrite_existing, ec);
        for (const auto& client : m_clients)
            for (const std::string& file : client->logFiles())
                fs::copy_file(file, folder + "/" + client->label() + "-" + fs::path(file).filename().string(),
                              fs::copy_options::overwrite_existing, ec);
    }

    km::test::TempDir m_run;
    std::string m_logs;
    std::string m_cloudFolder;
    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<km::test::ChildProcess> m_cloud;
    std::vector<std::unique_ptr<VirtualDisplay>> m_displays;
    std::vector<std::unique_ptr<ClientProcess>> m_clients;
};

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
