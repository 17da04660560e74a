// The watchdog program with real processes.

#include "instfixture.h"
#include "instwatchdog.h"

#include "testsupport/childprocess.h"
#include "testsupport/pidreuse.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace insttest;
using km::test::RunInsideOwnPidNamespace;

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

// A child of this program that waits for a signal.
pid_t StartPausedChild()
{
    const pid_t pid = fork();
    if (pid == 0) {
        pause();
        _exit(0);
    }
    return pid;
}

void EndChild(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Hands the id of a child that has ended and been reaped to a new paused
// child (only this program makes processes in its PID namespace, but a
// thread of it may take the id first: a few tries). The new child, or -1.
pid_t GiveIdToNewChild(pid_t id, const char* lastPid)
{
    pid_t taken = -1;
    for (int i = 0; i < 50 && taken != id; ++i) {
        if (taken > 0)
            EndChild(taken);
        km::test::writeFile(lastPid, std::to_string(id - 1));
        taken = StartPausedChild();
    }
    // A last try that missed the id ends here: left waiting, it would hold
    // the run's output open.
    if (taken > 0 && taken != id) {
        EndChild(taken);
        return -1;
    }
    return taken;
}

// The setup program's id is held from the watchdog's start: once the setup
// has ended and its id went to another process, that process is left alone.
TEST_F(WatchdogTest, AnotherProcessGivenTheSetupsIdMeanwhileIsNotEnded)
{
    bool inside = false;
    RunInsideOwnPidNamespace(dir.path(), inside);
    if (!inside)
        return;
    const char* lastPid = "/proc/sys/kernel/ns_last_pid";
    if (::access(lastPid, W_OK) != 0)
        GTEST_SKIP() << "process ids cannot be chosen here (needs root)";
    auto sleeper = [] {
        const pid_t pid = fork();
        if (pid == 0) {
            pause();
            _exit(0);
        }
        return pid;
    };
    const pid_t setup = sleeper();
    ASSERT_GT(setup, 0);
    auto frontEnd = StartSleeperNamed(dir.path(), "KmFrontEnd");
    pid_t impostor = -1;
    instsvc::WatchdogOptions o;
    o.frontEndPid = frontEnd->pid();
    o.setupPid = setup;
    o.intervalMs = 1;
    std::vector<std::string> lines;
    o.debugOutput = [&](const std::string& line) { lines.push_back(line); };
    bool swapped = false;
    o.sleep = [&](int) {
        if (swapped)
            return;
        swapped = true;
        // The setup ends; its id is handed out again (only this program
        // makes processes here, but a thread of it may take the id first:
        // a few tries).
        ::kill(setup, SIGKILL);
        ::waitpid(setup, nullptr, 0);
        for (int i = 0; i < 50 && impostor != setup; ++i) {
            if (impostor > 0) {
                ::kill(impostor, SIGKILL);
                ::waitpid(impostor, nullptr, 0);
            }
            km::test::writeFile(lastPid, std::to_string(setup - 1));
            impostor = sleeper();
        }
        // A last try that missed the id ends here: left waiting, it would
        // hold the run's output open.
        if (impostor > 0 && impostor != setup) {
            ::kill(impostor, SIGKILL);
            ::waitpid(impostor, nullptr, 0);
        }
        frontEnd->kill(SIGKILL);
        frontEnd->wait();
    };
    EXPECT_EQ(instsvc::RunWatchdog(o), 0);
    ASSERT_EQ(impostor, setup) << "the id was not given out again";
    int status = 0;
    EXPECT_EQ(::waitpid(impostor, &status, WNOHANG), 0) << "the process now holding the id still runs";
    ::kill(impostor, SIGKILL);
    ::waitpid(impostor, nullptr, 0);
    bool failed = false;
    for (const std::string& line : lines)
        failed = failed || line.rfind("Kill Installer(pid=" + std::to_string(setup) + ") fail with ", 0) == 0;
    EXPECT_TRUE(failed);
}

// The front end is held from the watchdog's start: once it has ended and its
// id went to another process, the watchdog ends the setup at its next pass
// instead of waiting for that process.
TEST_F(WatchdogTest, AnotherProcessGivenTheFrontEndsIdMeanwhileDoesNotKeepItWaiting)
{
    bool inside = false;
    RunInsideOwnPidNamespace(dir.path(), inside);
    if (!inside)
        return;
    const char* lastPid = "/proc/sys/kernel/ns_last_pid";
    if (::access(lastPid, W_OK) != 0)
        GTEST_SKIP() << "process ids cannot be chosen here (needs root)";
    const pid_t frontEnd = StartPausedChild();
    ASSERT_GT(frontEnd, 0);
    auto setup = StartSleeperNamed(dir.path(), "KmSetup");
    pid_t impostor = -1;
    instsvc::WatchdogOptions o;
    o.frontEndPid = frontEnd;
    o.setupPid = setup->pid();
    o.intervalMs = 1;
    std::vector<std::string> lines;
    o.debugOutput = [&](const std::string& line) { lines.push_back(line); };
    // Passes beyond the first mean the watchdog still waits; after a few the
    // impostor goes too, so a watchdog that waits for it still ends.
    constexpr int kPatience = 20;
    int passes = 0;
    o.sleep = [&](int) {
        ++passes;
        if (passes == 1) {
            EndChild(frontEnd);
            impostor = GiveIdToNewChild(frontEnd, lastPid);
        } else if (passes == kPatience && impostor > 0) {
            EndChild(impostor);
        }
    };
    EXPECT_EQ(instsvc::RunWatchdog(o), 0);
    ASSERT_EQ(impostor, frontEnd) << "the id was not given out again";
    EXPECT_EQ(passes, 1) << "the watchdog waited for the process that took the front end's id";
    if (passes < kPatience) {
        int status = 0;
        EXPECT_EQ(::waitpid(impostor, &status, WNOHANG), 0) << "the process now holding the id was left alone";
        EndChild(impostor);
    }
    EXPECT_EQ(setup->wait(5000), 128 + SIGKILL);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "KoMeetingInst.exe(pid=" + std::to_string(frontEnd) + ") is finished, exit"),
              lines.end());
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
