/*
 * Runs child processes through platform::StartProcess and checks what the Win32-style calls say
 * about them: captured output, standard input, exit codes, termination, sessions, process lists
 * and handles opened by pid. A role given as first argument tells km_platform_child how to behave,
 * and its end is awaited on the handle before a final exit code is read. Two tests have a dead
 * child's pid taken by another process, in a private pid namespace, and check that the old handle
 * does not reach it. The SIGCHLD action is shared by the whole process, so the tests that change
 * it save the old one.
 */
#include "platform/process.h"
#include "platform/folders.h"
#include "platform/text.h"

#include "testsupport/pidreuse.h"

#include "testsupport/temphome.h"

#include "handles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <thread>

#include <csignal>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::wstring childPath() { return platform::Utf8ToWide(km::test::binDir() + "/km_platform_child"); }

TEST(Process, StartsWithArgumentVectorAndWorkingFolder)
{
    km::test::TempDir dir;
    platform::ProcessOptions options;
    options.captureOutput = true;
    options.workingFolder = platform::Utf8ToWide(dir.path());
    // Shell characters stay plain arguments: no shell ever sees them.
    platform::Process p = platform::StartProcess(
        childPath(), {L"echo", L"two words", L"$(touch pwned); `x` | ;", L"\u4E2D"}, options);
    ASSERT_TRUE(p.valid()) << p.error();
    std::string out;
    ASSERT_TRUE(p.readOutput(out, 20000));
    // getcwd in the child gives a path with symbolic links resolved, so the temporary folder is
    // made canonical before the comparison. The last argument goes in as the wide character U+4E2D
    // and must come out as its three UTF-8 bytes.
    EXPECT_EQ(out, "cwd " + std::filesystem::canonical(dir.path()).string() +
                       "\narg two words\narg $(touch pwned); `x` | ;\narg \xE4\xB8\xAD\n");
    EXPECT_EQ(WaitForSingleObject(p.handle(), 20000), WAIT_OBJECT_0);
    // Starts at 1 so that a call which leaves it untouched cannot pass for exit code 0.
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeProcess(p.handle(), &code));
    EXPECT_EQ(code, 0u);
    // A shell would have run the substitution in the working folder, which is this one, and left
    // the file here.
    EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")));
}

// Rebuilds the line that the child's "stdin" role prints, so the count and the 32-bit FNV-1a loop
// must stay the same in both programs. Empty input skips the loop and gives "stdin 0 2166136261".
// Going through unsigned char keeps bytes above 0x7F from being sign-extended.
std::string stdinReport(const std::string& bytes)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 16777619u;
    }
    return "stdin " + std::to_string(bytes.size()) + " " + std::to_string(h) + "\n";
}

// Standard input handed over through a pipe: the bytes and then the end,
// whether the child is detached or not; too much is refused up front.
TEST(Process, StandardInputHoldsTheGivenBytesThenEnds)
{
    std::string full(platform::ProcessOptions::kMaxStandardInput, '\0');
    // 131 is odd, so each run of 256 bytes holds every byte value once, zero and newline included;
    // it begins 7, 138, 13. Lost, doubled or translated bytes then show in the count or the hash.
    for (size_t i = 0; i < full.size(); ++i)
        full[i] = static_cast<char>(i * 131 + 7);
    struct Case {
        std::string bytes;
        bool detached;
    };
    // The child reports only after read has returned the end of input. The empty case therefore
    // shows that the pipe is closed even when there is nothing to write; otherwise the child would
    // go on waiting.
    for (const Case& c : {Case{"key-\x01\xE4\xB8\xAD\n", false}, Case{"", false}, Case{"line\n", true},
                          Case{full, false}}) {
        platform::ProcessOptions options;
        options.captureOutput = true;
        options.detached = c.detached;
        options.standardInput = c.bytes;
        platform::Process p = platform::StartProcess(childPath(), {L"stdin"}, options);
        ASSERT_TRUE(p.valid()) << p.error();
        std::string out;
        ASSERT_TRUE(p.readOutput(out, 20000));
        EXPECT_EQ(out, stdinReport(c.bytes)) << c.bytes.size() << " bytes, detached " << c.detached;
        EXPECT_EQ(WaitForSingleObject(p.handle(), 20000), WAIT_OBJECT_0);
    }

    platform::ProcessOptions tooMuch;
    // One byte over the limit. Together with the full case above, this pins the boundary on both
    // sides.
    tooMuch.standardInput = std::string(platform::ProcessOptions::kMaxStandardInput + 1, 'x');
    platform::Process refused = platform::StartProcess(childPath(), {L"stdin"}, tooMuch);
    EXPECT_FALSE(refused.valid());
    EXPECT_EQ(refused.error(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Process, ExitCodesAndTermination)
{
    struct Case {
        std::vector<std::wstring> args;
        DWORD code;
    };
    // An exit status keeps eight bits, so 255 is the largest that can come back. The unknown role
    // ends at the usage message in the child's main, which returns 64.
    const Case cases[] = {{{L"exit", L"0"}, 0}, {{L"exit", L"3"}, 3}, {{L"exit", L"255"}, 255}, {{L"bad-role"}, 64}};
    for (const auto& c : cases) {
        platform::Process p = platform::StartProcess(childPath(), c.args);
        ASSERT_TRUE(p.valid());
        EXPECT_EQ(WaitForSingleObject(p.handle(), 20000), WAIT_OBJECT_0);
        DWORD code = 999;
        EXPECT_TRUE(GetExitCodeProcess(p.handle(), &code));
        EXPECT_EQ(code, c.code);
    }

    platform::Process sleeper = platform::StartProcess(childPath(), {L"sleep"});
    ASSERT_TRUE(sleeper.valid());
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(sleeper.handle(), &code));
    // STILL_ACTIVE is 259, outside the range of an eight-bit exit status, so it cannot be mistaken
    // for a child's own code.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(sleeper.handle(), 10), WAIT_TIMEOUT);
    // The sleeping child has no exit of its own, so a code of 17 can only come from this call.
    EXPECT_TRUE(TerminateProcess(sleeper.handle(), 17));
    EXPECT_EQ(WaitForSingleObject(sleeper.handle(), 20000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(sleeper.handle(), &code));
    EXPECT_EQ(code, 17u);
    EXPECT_FALSE(TerminateProcess(sleeper.handle(), 1)); // already gone
}

TEST(Process, DetachedChildGetsItsOwnSession)
{
    platform::ProcessOptions options;
    options.detached = true;
    platform::Process p = platform::StartProcess(childPath(), {L"sleep"}, options);
    ASSERT_TRUE(p.valid());
    // Field 6 of /proc/<pid>/stat is the session id; a detached child leads
    // its own. Wait until the child has run setsid.
    std::string session;
    // Up to 2000 tries with 5 ms between them, about ten seconds. The start may return before
    // setsid has run, so the first reads can still show the old session.
    for (int i = 0; i < 2000 && session != std::to_string(p.pid()); ++i) {
        std::ifstream in("/proc/" + std::to_string(p.pid()) + "/stat");
        std::string all;
        std::getline(in, all);
        // The second field is the program name in parentheses and may itself hold spaces or a
        // closing parenthesis, so counting starts after the last one. From "12 (a b) S 7 12 12"
        // this leaves "S 7 12 12": state, parent, process group, session.
        std::istringstream fields(all.substr(all.rfind(')') + 2));
        std::string state, ppid, pgrp;
        fields >> state >> ppid >> pgrp >> session;
        if (session != std::to_string(p.pid()))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(session, std::to_string(p.pid()));
    EXPECT_NE(session, std::to_string(getsid(0)));
    EXPECT_TRUE(TerminateProcess(p.handle(), 0));
    EXPECT_EQ(WaitForSingleObject(p.handle(), 20000), WAIT_OBJECT_0);
}

TEST(Process, ChildrenReapedBySomeoneElseStillEnd)
{
    // With SIGCHLD ignored the kernel reaps children itself; waits must still
    // end, and the lost exit code is reported as unknown, not made up.
    struct sigaction ignore{}, old{};
    ignore.sa_handler = SIG_IGN;
    // Must be in force before the child ends. A child that ended under the default action would
    // stay a zombie, with its exit status still there to be collected.
    sigaction(SIGCHLD, &ignore, &old);
    platform::Process p = platform::StartProcess(childPath(), {L"exit", L"5"});
    ASSERT_TRUE(p.valid());
    EXPECT_EQ(WaitForSingleObject(p.handle(), 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeProcess(p.handle(), &code));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    sigaction(SIGCHLD, &old, nullptr);
}

// Takes a given pid for a process that is not ours: a helper child forks the
// holder, so the holder is our grandchild (as an unrelated process would be),
// and it ends with the helper.
class PidThief {
public:
    // One pipe carries one-byte requests to the helper, the other brings back pid_t replies. If a
    // pipe or the fork fails, m_helper is -1 and requests answer -1 instead of blocking.
    PidThief()
    {
        // Close-on-exec keeps these ends out of programs started later; the helper, which only
        // forks, still inherits them.
        if (pipe2(m_ask, O_CLOEXEC) != 0 || pipe2(m_answer, O_CLOEXEC) != 0)
            return;
        const pid_t self = getpid();
        m_helper = fork();
        // serve does not return, so the forked copy cannot leave this constructor and run the rest
        // of the test a second time.
        if (m_helper == 0)
            serve(m_ask[0], m_answer[1], self);
    }
    ~PidThief()
    {
        if (m_helper > 0) {
            // The helper inherited its own copy of the asking end, so closing ours would not end
            // its read loop; it has to be killed. Its death then takes the holder along through
            // the parent-death signal.
            kill(m_helper, SIGKILL);
            waitpid(m_helper, nullptr, 0);
        }
        for (int fd : {m_ask[0], m_ask[1], m_answer[0], m_answer[1]})
            if (fd >= 0)
                close(fd);
    }
    // The holder's pid, or -1.
    pid_t holdNext() { return ask('h'); }
    // Ends the current holder.
    void drop() { ask('d'); }
    // A holder that has ended (0) and a request that failed (-1) both count as not alive.
    bool holderAlive() { return ask('a') == 1; }

private:
    // Sends one request and blocks until its reply is there, which keeps requests and replies
    // paired. 'h' answers the new pid, 'd' answers 0 and 'a' answers 1 or 0; -1 stands for
    // failure, including a 'd' with no holder.
    pid_t ask(char what)
    {
        pid_t got = -1;
        if (m_helper <= 0 || write(m_ask[1], &what, 1) != 1 || read(m_answer[0], &got, sizeof got) != sizeof got)
            return -1;
        return got;
    }
    [[noreturn]] static void serve(int in, int out, pid_t parent)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that ends after the prctl call. If the parent was
        // already gone, getppid gives another pid and the helper leaves by itself.
        if (getppid() != parent)
            _exit(0);
        // Only the latest holder is remembered, so a 'd' belongs between two 'h' requests.
        pid_t holder = -1;
        char what = 0;
        while (read(in, &what, 1) == 1) {
            pid_t reply = -1;
            if (what == 'h') {
                const pid_t self = getpid();
                holder = fork();
                if (holder == 0) {
                    // A forked child does not inherit the parent-death setting, so the holder asks
                    // for it again.
                    prctl(PR_SET_PDEATHSIG, SIGKILL);
                    if (getppid() != self)
                        _exit(0); // the helper ended before we could ask
                    for (;;)
                        pause();
                }
                reply = holder;
            } else if (what == 'd' && holder > 0) {
                kill(holder, SIGKILL);
                // Killing is not enough: until it is waited for, the zombie still occupies its
                // pid.
                waitpid(holder, nullptr, 0);
                holder = -1;
                reply = 0;
            } else if (what == 'a') {
                // With WNOHANG, waitpid gives 0 while the holder runs and its pid once it has
                // ended.
                reply = holder > 0 && waitpid(holder, nullptr, WNOHANG) == 0 ? 1 : 0;
            }
            if (write(out, &reply, sizeof reply) != sizeof reply)
                break;
        }
        // Leaves without the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or be written twice.
        _exit(0);
    }
    int m_ask[2] = {-1, -1};
    int m_answer[2] = {-1, -1};
    pid_t m_helper = -1;
};

// The pid the child left in the file, once it is there (0 on time-out).
pid_t readPidFile(const std::string& file)
{
    // The child writes under a temporary name and renames, so a file that opens holds the whole
    // number. While it is missing the extraction fails and the loop tries again, for about ten
    // seconds.
    for (int i = 0; i < 2000; ++i) {
        std::ifstream in(file);
        pid_t pid = 0;
        if (in >> pid)
            return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

// Our child ends and is reaped by someone else (the kernel, with SIGCHLD
// ignored, or a foreign waitpid), and its pid goes to an unrelated process
// before the platform looks at it again; held off here through its lock.
// The wait must still end, the exit code be reported unknown and the later
// process be left alone.
TEST(Process, ChildReapedAndItsPidReusedStillEnds)
{
    km::test::TempDir nsDir;
    bool inside = false;
    km::test::RunInsideOwnPidNamespace(nsDir.path(), inside);
    if (!inside)
        return;
    struct Case {
        const char* name;
        bool ignoreChildSignal;
    };
    for (const Case& c : {Case{"SIGCHLD ignored", true}, Case{"foreign waitpid", false}}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
            km::test::TempDir dir;
            const std::string pidFile = dir.file("pid");
            PidThief thief;
            struct sigaction wanted{}, old{};
            // The default action is set explicitly for the second case: it keeps the ended child
            // as a zombie until the waitpid below collects it.
            wanted.sa_handler = c.ignoreChildSignal ? SIG_IGN : SIG_DFL;
            sigaction(SIGCHLD, &wanted, &old);

            platform::Process p;
            // Taken before the start, which runs on a thread of its own because it can block on
            // this lock. Meanwhile this thread waits for the pid file, sees the child reaped and
            // has its pid given away.
            std::unique_lock<std::mutex> hold(platform::detail::syncLock());
            std::thread starter(
                [&] { p = platform::StartProcess(childPath(), {L"pid-exit", platform::Utf8ToWide(pidFile), L"5"}); });
            const pid_t pid = readPidFile(pidFile);
            if (pid > 0 && !c.ignoreChildSignal)
                waitpid(pid, nullptr, 0);
            // Signal 0 sends nothing and only asks whether the pid exists. A zombie still counts,
            // so the loop ends once the pid is really free to be reused.
            for (int i = 0; pid > 0 && i < 2000 && kill(pid, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto reuse = pid > 0 ? km::test::StartWithPid(
                                             pid, [&] { return thief.holdNext(); }, [&] { thief.drop(); })
                                       : km::test::PidReuse::Missed;
            // The lock goes first, since the starter may be waiting for it. The join comes before
            // any assertion that can return, because destroying a joinable std::thread terminates
            // the program.
            hold.unlock();
            starter.join();
            if (reuse == km::test::PidReuse::Refused) {
                WaitForSingleObject(p.handle(), 20000);
                sigaction(SIGCHLD, &old, nullptr);
                GTEST_SKIP() << km::test::SkipReason(reuse);
            }
            // Missed: some other process took the pid first, which is the
            // same case without a process of ours to check afterwards.
            ASSERT_GT(pid, 0) << "the child never left its pid";
            ASSERT_TRUE(p.valid());
            EXPECT_EQ(WaitForSingleObject(p.handle(), 10000), WAIT_OBJECT_0);
            DWORD code = 0;
            EXPECT_FALSE(GetExitCodeProcess(p.handle(), &code));
            EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
            // A signal sent by bare pid would hit whichever process has the number now, so the
            // call must fail; holderAlive then confirms that the holder survived.
            EXPECT_FALSE(TerminateProcess(p.handle(), 1));
            if (reuse == km::test::PidReuse::Done) {
                EXPECT_TRUE(thief.holderAlive()) << "the later process with its pid still runs";
            }
            sigaction(SIGCHLD, &old, nullptr);
        }
    }
}

TEST(Process, MissingProgramFailsWithReason)
{
    platform::Process p = platform::StartProcess(L"/nonexistent/program", {});
    EXPECT_FALSE(p.valid());
    EXPECT_EQ(p.error(), ERROR_FILE_NOT_FOUND);
    platform::Process q = platform::StartProcess(L"", {});
    EXPECT_FALSE(q.valid());
}

TEST(Process, ListAndKillByImageNameOnlyMatchTheName)
{
    // A copy under a name no other test uses, so parallel tests are safe.
    km::test::TempDir dir;
    const std::string image = "kmimg" + std::to_string(getpid());
    const std::string copy = dir.file(image);
    std::filesystem::copy_file(km::test::binDir() + "/km_platform_child", copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);

    platform::Process a = platform::StartProcess(platform::Utf8ToWide(copy), {L"sleep"});
    platform::Process b = platform::StartProcess(platform::Utf8ToWide(copy), {L"sleep"});
    platform::Process other = platform::StartProcess(childPath(), {L"sleep"});
    ASSERT_TRUE(a.valid() && b.valid() && other.valid());

    // The file on disk has no suffix: ".exe" is optional in the name asked for, in either case.
    for (const std::wstring& name : {platform::Utf8ToWide(image), platform::Utf8ToWide(image + ".exe"),
                                     platform::Utf8ToWide(image + ".EXE")}) {
        const auto found = platform::ListProcessesByImageName(name);
        ASSERT_EQ(found.size(), 2u) << platform::WideToUtf8(name);
        EXPECT_TRUE((found[0].pid == a.pid() && found[1].pid == b.pid()) ||
                    (found[0].pid == b.pid() && found[1].pid == a.pid()));
        EXPECT_EQ(platform::WideToUtf8(found[0].imagePath), copy);
    }
    // Drops the first letter, so "kmimg12" becomes "mimg12": the end of a name must not match,
    // only the whole of it.
    EXPECT_TRUE(platform::ListProcessesByImageName(platform::Utf8ToWide(image.substr(1))).empty());

    EXPECT_EQ(platform::KillProcessesByImageName(platform::Utf8ToWide(image + ".exe")), 2);
    // Both must have ended before the list is read again below, or a dying process could still
    // show up.
    EXPECT_EQ(WaitForSingleObject(a.handle(), 20000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b.handle(), 20000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(other.handle(), 0), WAIT_TIMEOUT); // untouched
    EXPECT_TRUE(platform::ListProcessesByImageName(platform::Utf8ToWide(image)).empty());
    TerminateProcess(other.handle(), 0);
}

TEST(Process, ToolhelpSnapshotWalksOurUsersProcesses)
{
    platform::Process child = platform::StartProcess(childPath(), {L"sleep"});
    ASSERT_TRUE(child.valid());
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snap, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W entry{};
    EXPECT_FALSE(Process32FirstW(snap, &entry)); // dwSize not set
    EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
    entry.dwSize = sizeof entry;
    bool sawSelf = false, sawChild = false;
    int count = 0;
    for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry)) {
        ++count;
        if (entry.th32ProcessID == static_cast<DWORD>(getpid())) {
            sawSelf = true;
            // This name has 16 characters and km_platform_child has 17, while the kernel's short
            // command name keeps 15. Both checks therefore need the untruncated name.
            EXPECT_STREQ(entry.szExeFile, L"KmPlatform_tests");
            EXPECT_EQ(entry.th32ParentProcessID, static_cast<DWORD>(getppid()));
            EXPECT_GE(entry.cntThreads, 1u);
        }
        if (entry.th32ProcessID == child.pid()) {
            sawChild = true;
            EXPECT_STREQ(entry.szExeFile, L"km_platform_child");
            EXPECT_EQ(entry.th32ParentProcessID, static_cast<DWORD>(getpid()));
        }
    }
    // Set by the Process32NextW call that ended the loop, so it is read before any other call can
    // replace it.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(sawSelf);
    EXPECT_TRUE(sawChild);
    EXPECT_GE(count, 2);
    // First starts the walk again.
    EXPECT_TRUE(Process32FirstW(snap, &entry));
    EXPECT_TRUE(CloseHandle(snap));
    EXPECT_FALSE(Process32NextW(snap, &entry));
    EXPECT_EQ(CreateToolhelp32Snapshot(0x8 /* modules */, 0), INVALID_HANDLE_VALUE);
    TerminateProcess(child.handle(), 0);
}

TEST(Process, OpenProcessWaitsForOneWeDidNotStartTheHandleOf)
{
    platform::Process p = platform::StartProcess(childPath(), {L"sleep"});
    ASSERT_TRUE(p.valid());
    HANDLE opened = OpenProcess(SYNCHRONIZE, FALSE, p.pid());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(GetProcessId(opened), p.pid());
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_TIMEOUT);
    // The handle was opened with SYNCHRONIZE alone, and terminating through it is still expected
    // to work here.
    EXPECT_TRUE(TerminateProcess(opened, 9));
    EXPECT_EQ(WaitForSingleObject(opened, 20000), WAIT_OBJECT_0);
    CloseHandle(opened);
    // This is 2147483632, far above the largest pid Linux hands out, so no process can have it.
    EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0x7FFFFFF0u), nullptr);
    // Another user's process cannot be opened.
    struct stat st{};
    // Skipped when pid 1 runs under our own user, as for root or in some containers, where opening
    // it would be allowed.
    if (stat("/proc/1", &st) == 0 && st.st_uid != getuid()) {
        EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 1), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
}

// A handle from OpenProcess keeps naming its process after that process is
// gone and its pid is reused: TerminateProcess must not reach the later
// one. The pid is forced in a pid namespace of the test's own (skipped where
// that is refused).
TEST(Process, TerminateNeverReachesALaterProcessWithTheSamePid)
{
    km::test::TempDir nsDir;
    bool inside = false;
    km::test::RunInsideOwnPidNamespace(nsDir.path(), inside);
    if (!inside)
        return;
    // Forks directly rather than through StartProcess, so the platform is not told of these
    // children. The child stays inside the lambda; only the parent returns from it.
    auto sleeper = [] {
        const pid_t pid = fork();
        if (pid == 0) {
            pause();
            _exit(0);
        }
        return pid;
    };
    const pid_t first = sleeper();
    ASSERT_GT(first, 0);
    HANDLE opened = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(first));
    ASSERT_NE(opened, nullptr);
    kill(first, SIGKILL);
    // Frees the pid for reuse; the handle was opened before this, while the first process still
    // ran.
    waitpid(first, nullptr, 0);

    pid_t second = -1;
    // The first callback starts a candidate and notes its pid in second; the other ends and reaps
    // that candidate, so that its pid is free again.
    const auto reuse = km::test::StartWithPid(
        first, [&] { return second = sleeper(); },
        [&] {
            kill(second, SIGKILL);
            waitpid(second, nullptr, 0);
        });
    if (reuse != km::test::PidReuse::Done) {
        CloseHandle(opened);
        GTEST_SKIP() << km::test::SkipReason(reuse);
    }
    EXPECT_FALSE(TerminateProcess(opened, 9));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // 0 means that the child exists and has not changed state; had the call above killed it, its
    // pid could come back here.
    EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0) << "the later process still runs";
    kill(second, SIGKILL);
    waitpid(second, nullptr, 0);
    CloseHandle(opened);
}

TEST(Process, CurrentImageAndProgramFolder)
{
    const std::string image = platform::WideToUtf8(platform::CurrentImagePath());
    EXPECT_EQ(std::filesystem::path(image).filename(), "KmPlatform_tests");
    EXPECT_EQ(platform::WideToUtf8(platform::ProgramFolder()), std::filesystem::path(image).parent_path().string());
    wchar_t buf[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    EXPECT_EQ(platform::WideToUtf8(std::wstring(buf, n)), image);
    wchar_t tiny[4];
    // A path that does not fit is cut to three characters and a terminator, and the return value
    // is the buffer size, not a length.
    EXPECT_EQ(GetModuleFileNameW(nullptr, tiny, 4), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(tiny[3], 0);
}

} // namespace
