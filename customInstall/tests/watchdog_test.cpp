// The watchdog program with real processes.

#include "instfixture.h"
#include "instwatchdog.h"

#include "testsupport/childprocess.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace insttest;
namespace fs = std::filesystem;

namespace {

class WatchdogTest : public ::testing::Test {
protected:
    // 5000 ms / 50: a pass every 100 ms.
    void SetUp() override { setenv(instsvc::kTimeDivisorVariable, "50", 1); }
    km::test::TempDir dir;
};

TEST_F(WatchdogTest, FrontEndEndsThenSetupIsEnded)
{
    auto frontEnd = StartSleeperNamed(dir.path(), "KmFrontEnd");
    auto setup = StartSleeperNamed(dir.path(), "KmSetup");
    std::string err;
    std::thread watchdog([&] {
        EXPECT_EQ(RunCapturingStderr(Program("KoMeetingInstSvc"),
                                     {std::to_string(frontEnd->pid()), std::to_string(setup->pid())}, err),
                  0);
    });
    EXPECT_EQ(setup->wait(400), -1) << "nothing happens while the front end runs";
    frontEnd->kill(SIGKILL);
    frontEnd->wait();
    EXPECT_EQ(setup->wait(5000), 128 + SIGKILL);
    watchdog.join();
    EXPECT_NE(err.find("KoMeetingInst.exe: pid=" + std::to_string(frontEnd->pid())), std::string::npos) << err;
    EXPECT_NE(err.find("KoMeetingInst.exe(pid=" + std::to_string(frontEnd->pid()) + ") is finished, exit"),
              std::string::npos);
    EXPECT_NE(err.find("Kill Installer(pid=" + std::to_string(setup->pid()) + ") ok"), std::string::npos);
}

TEST_F(WatchdogTest, WithoutFrontEndIdItLooksForTheFrontEndByName)
{
    auto frontEnd = StartSleeperNamed(dir.path(), "KoMeetingInst");
    auto setup = StartSleeperNamed(dir.path(), "KmSetup");
    std::string err;
    std::thread watchdog([&] {
        EXPECT_EQ(RunCapturingStderr(Program("KoMeetingInstSvc"), {"0", std::to_string(setup->pid())}, err), 0);
    });
    EXPECT_EQ(setup->wait(400), -1);
    frontEnd->kill(SIGKILL);
    frontEnd->wait();
    // Another suite's front end may run meanwhile; the watchdog then waits for it too.
    EXPECT_EQ(setup->wait(30000), 128 + SIGKILL);
    watchdog.join();
    EXPECT_NE(err.find("KoMeetingInst.exe: pid=0\nKoMeetingInst.exe: pid unknow\n"), std::string::npos) << err;
    EXPECT_NE(err.find("KoMeetingInst.exe is finished, exit"), std::string::npos);
}

TEST_F(WatchdogTest, SetupAlreadyGoneWritesTheFailureAndExitsZero)
{
    km::test::ChildProcess gone(km::test::testChildPath(), {"exit", "0"});
    ASSERT_EQ(gone.wait(), 0);
    const std::string id = std::to_string(gone.pid());
    std::string err;
    EXPECT_EQ(RunCapturingStderr(Program("KoMeetingInstSvc"), {id, id}, err), 0);
    EXPECT_NE(err.find("Kill Installer(pid=" + id + ") fail with "), std::string::npos) << err;
}

TEST_F(WatchdogTest, NoArgumentsEndNothing)
{
    instsvc::WatchdogOptions o;
    std::vector<std::string> lines;
    o.debugOutput = [&](const std::string& l) { lines.push_back(l); };
    int sleeps = 0;
    o.sleep = [&](int ms) {
        EXPECT_EQ(ms, 7);
        ++sleeps;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    o.intervalMs = 7;
    EXPECT_EQ(instsvc::RunWatchdog(o), 0);
    EXPECT_GE(sleeps, 1);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "KoMeetingInst.exe: pid unknow");
    EXPECT_EQ(lines[1], "Installer: pid unknow");
    EXPECT_EQ(lines.back(), "KoMeetingInst.exe is finished, exit");
}

TEST(WatchdogArgumentsTest, ReadLikeAtol)
{
    struct Case {
        const char* text;
        long value;
    } cases[] = {{"123", 123}, {"12ab", 12}, {"ab", 0}, {"", 0}, {"-4", -4}, {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(instsvc::ReadPid(c.text), c.value) << (c.text ? c.text : "null");
    setenv(instsvc::kTimeDivisorVariable, "0", 1);
    EXPECT_EQ(instsvc::IntervalFromEnvironment(), 5000);
    setenv(instsvc::kTimeDivisorVariable, "1000000", 1);
    EXPECT_EQ(instsvc::IntervalFromEnvironment(), 1);
}

} // namespace
