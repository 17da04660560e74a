// Real processes that install the crash handler and then crash: the dump is
// found in the dump folder, written by the crash service when it is beside
// the program, else by the handler itself.

#include "Mishap/minidumpreader.h"

#include "testsupport/childprocess.h"
#include "testsupport/fakeclock.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace km::minidump;

namespace {

constexpr int kLimitMs = 30000; // safety net only

std::vector<std::string> dumpsIn(const std::string& folder)
{
    // Everything in the folder counts, not just names ending in ".dmp", so a stray file there also
    // upsets the tests that expect one dump or none.
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that is missing or cannot be opened gives an empty list
    // instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    return names;
}

// "KoMeeting<YYYYMMDDhhmmss>-<8 lower-case hex digits>.dmp"; fills the time.
bool parseDumpName(const std::string& name, std::tm& time)
{
    // The length test comes first because the fixed offsets below rely on it. With the 9-character
    // prefix a name has 9 + 14 + 1 + 8 + 4 = 36 characters: digits at 9 to 22, the dash at 23, hex
    // digits at 24 to 31 and the extension from 32.
    const std::string prefix = "KoMeeting";
    if (name.size() != prefix.size() + 14 + 1 + 8 + 4 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string digits = name.substr(prefix.size(), 14);
    const std::string hex = name.substr(prefix.size() + 15, 8);
    if (digits.find_first_not_of("0123456789") != std::string::npos || name[prefix.size() + 14] != '-'
        || hex.find_first_not_of("0123456789abcdef") != std::string::npos
        || name.compare(name.size() - 4, 4, ".dmp") != 0)
        return false;
    // Only digits are left at this point, so std::stoi cannot throw. "20240305140709" becomes
    // tm_year 124, tm_mon 2, tm_mday 5 and 14:07:09, since tm counts years from 1900 and months
    // from 0. Ranges are not checked: month 13 would pass here and be normalised by mktime.
    time = std::tm{};
    time.tm_year = std::stoi(digits.substr(0, 4)) - 1900;
    time.tm_mon = std::stoi(digits.substr(4, 2)) - 1;
    time.tm_mday = std::stoi(digits.substr(6, 2));
    time.tm_hour = std::stoi(digits.substr(8, 2));
    time.tm_min = std::stoi(digits.substr(10, 2));
    time.tm_sec = std::stoi(digits.substr(12, 2));
    // A negative value lets mktime work out whether daylight saving time applied. With 0, a summer
    // time could come out an hour off and miss the window checked in onlyDump.
    time.tm_isdst = -1;
    return true;
}

// Ids of processes whose program is `program` (the crash service copies).
std::vector<pid_t> processesOf(const std::string& program)
{
    std::vector<pid_t> pids;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        // Folders in /proc whose names are all digits are processes; the other entries are
        // skipped, which also keeps std::stoi below from throwing.
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // The link cannot be read for a process that has just ended or that we may not inspect.
        // Such a process is passed over rather than failing the scan.
        std::error_code ec;
        const auto exe = fs::read_symlink(entry.path() / "exe", ec);
        // The full path is compared, so only services started from this test's own program folder
        // match, not those of another test running at the same time.
        if (!ec && exe.string() == program)
            pids.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return pids;
}

// Whether process `pid` is stopped (state "T" in /proc/<pid>/stat).
bool isStopped(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself hold blanks or a ')', so the search
    // runs from the end. In "123 (name) T 1" the state is two characters after the last ')'. If
    // the process is gone the text is empty and the result is false.
    const size_t nameEnd = stat.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < stat.size() && stat[nameEnd + 2] == 'T';
}

// A program folder of its own for each test: the child and the library, and
// the crash service only when the test wants it beside the program.
class CrashChildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Under the sanitizers the children leave fatal signals to us, so
        // that "the previous handler" is the default action, as in use.
        if (const char* asan = getenv("ASAN_OPTIONS"))
            savedAsanOptions = asan;
        // Our settings are appended because the sanitizer lets a later value override an earlier
        // one; other options the caller has set stay in force.
        setenv("ASAN_OPTIONS", (savedAsanOptions + ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0").c_str(), 1);
        programFolder = root.file("program dir");
        dumpFolder = root.file("dumps with blanks");
        fs::create_directories(programFolder);
        fs::create_directories(dumpFolder);
        const std::string bin = km::test::binDir();
        // The child is copied because InitCrashHandler looks for the service in the folder of the
        // running executable. Running it from here lets each test decide whether a service is
        // found.
        for (const char* file : {"mishap_crash_child", "libMishap.so"})
            fs::copy_file(bin + "/" + file, programFolder + "/" + file);
        child = programFolder + "/mishap_crash_child";
    }

    void TearDown() override
    {
        setenv("ASAN_OPTIONS", savedAsanOptions.c_str(), 1);
        // A service left behind by a failed test is ended here.
        for (pid_t pid : processesOf(programFolder + "/crash_service"))
            kill(pid, SIGKILL);
    }

    void addService()
    {
        // Without overwrite options copy_file throws if the target exists, so a test may do this
        // only once. The loops over {false, true} call it in their second round alone.
        fs::copy_file(km::test::binDir() + "/crash_service", programFolder + "/crash_service");
    }

    // The defaults mean "not seen": exit -1 until the child has been waited for, and thread 0 if
    // no "ready" line arrived.
    struct Outcome {
        int exit = -1;
        int readyThread = 0;
        std::vector<std::string> lines;
    };

    Outcome runChild(const std::vector<std::string>& args)
    {
        Outcome outcome;
        km::test::ChildProcess process(child, args);
        EXPECT_TRUE(process.started());
        std::string line;
        // Output is read until there is no more, and only then is the exit status collected. The
        // "ready " line carries the id of the thread that printed it; in segv-thread mode that is
        // the worker about to crash, so the tests can compare it with the dump.
        while (process.readLine(line, kLimitMs)) {
            outcome.lines.push_back(line);
            if (line.rfind("ready ", 0) == 0)
                outcome.readyThread = std::stoi(line.substr(6));
        }
        outcome.exit = process.wait(kLimitMs);
        return outcome;
    }

    // The one dump in `folder`, parsed; checks the name pattern.
    MinidumpReader onlyDump(const std::string& folder)
    {
        MinidumpReader reader;
        const auto names = dumpsIn(folder);
        EXPECT_EQ(names.size(), 1u) << folder;
        // A non-void function cannot use ASSERT, so after a failed count it returns a reader that
        // has loaded nothing. That also keeps names[0] from being read out of an empty list.
        if (names.size() != 1)
            return reader;
        std::tm t{};
        EXPECT_TRUE(parseDumpName(names[0], t)) << names[0];
        // The time in the name is local time between the test's start and now.
        const time_t named = mktime(&t);
        // The name holds whole seconds, so a second of slack is left on both sides. `started` is
        // set once per test, not per child, so in a loop the window reaches back to the start of
        // the test.
        EXPECT_GE(named, started - 1);
        EXPECT_LE(named, time(nullptr) + 1);
        struct stat st {};
        EXPECT_EQ(stat((folder + "/" + names[0]).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "dumps hold process memory: owner only";
        EXPECT_TRUE(reader.load(folder + "/" + names[0])) << reader.error();
        return reader;
    }

    // A failing ASSERT in here leaves only this helper, and the calling test carries on. Callers
    // that go on to use the exception record therefore check it again.
    void expectDescribes(const MinidumpReader& reader, int thread, uint32_t code)
    {
        ASSERT_TRUE(reader.exception());
        EXPECT_EQ(reader.exception()->code, code);
        EXPECT_NE(reader.exception()->signal, 0u) << "the file's code field holds the signal";
        EXPECT_EQ(reader.exception()->threadId, static_cast<uint32_t>(thread));
        bool listed = false;
        for (const ThreadInfo& t : reader.threads()) {
            if (t.threadId != static_cast<uint32_t>(thread))
                continue;
            listed = true;
#if defined(__x86_64__)
            // The registers stored for the crashing thread must be those at the fault, not those
            // of the handler running later, so its instruction pointer has to equal the exception
            // address.
            const auto rip = reader.contextRegister(t.context, amd64::kRipOffset);
            ASSERT_TRUE(rip);
            EXPECT_EQ(*rip, reader.exception()->address);
            EXPECT_GT(t.stack.dataSize, 0u);
#endif
        }
        EXPECT_TRUE(listed) << "crashing thread in the thread list";
        bool sawProgram = false;
        bool sawLibrary = false;
        for (const ModuleInfo& m : reader.modules()) {
            // Modules are matched by full path, so it must be the copies in this test's program
            // folder that were mapped.
            sawProgram = sawProgram || m.name == child;
            sawLibrary = sawLibrary || m.name == programFolder + "/libMishap.so";
        }
        EXPECT_TRUE(sawProgram);
        EXPECT_TRUE(sawLibrary);
    }

    km::test::TempHome home; // private runtime folder: a service per test
    km::test::TempDir root;
    std::string programFolder;
    std::string dumpFolder;
    std::string child;
    // Taken when the fixture is built, before any child runs; the earliest time a dump name may
    // carry.
    time_t started = time(nullptr);
    std::string savedAsanOptions;
};

// One way for the child to die: the mode passed to it, the signal that must end it and the
// exception code the dump must hold.
struct CrashCase {
    const char* mode;
    int signal;
    uint32_t code;
};

const CrashCase kCrashCases[] = {
    {"segv", SIGSEGV, code::kAccessViolation},
    {"segv-thread", SIGSEGV, code::kAccessViolation},
    {"abort", SIGABRT, code::kFatalAppExit},
    {"fpe", SIGFPE, code::kIntegerDivideByZero},
    {"purecall", SIGABRT, code::kFatalAppExit}, // the runtime aborts
};

} // namespace

TEST_F(CrashChildTest, WithoutServiceTheHandlerWritesTheDump)
{
    for (const CrashCase& c : kCrashCases) {
        SCOPED_TRACE(c.mode);
        // The arguments after the mode are the app name, dump folder and dump type that the child
        // hands to InitCrashHandler. As no service lies beside the program, spawning it fails, the
        // handler gets no socket path and it writes the dump itself.
        const Outcome outcome = runChild({c.mode, "QKoMeeting", dumpFolder, "1"});
        EXPECT_EQ(outcome.exit, 128 + c.signal) << "ends by its signal after the dump";
        const MinidumpReader reader = onlyDump(dumpFolder);
        EXPECT_EQ(reader.writer(), WriterKind::InProcess);
        expectDescribes(reader, outcome.readyThread, c.code);
        // Matches the modes that begin with "segv". Both write an int to address 0x18 in the
        // child, hence the fault address and the write access expected here.
        if (std::string(c.mode).rfind("segv", 0) == 0) {
            ASSERT_TRUE(reader.exception());
            EXPECT_EQ(reader.exception()->parameters[param::kFaultAddress], 0x18u);
            EXPECT_EQ(reader.exception()->parameters[param::kAccessKind], 1u) << "a write";
            EXPECT_EQ(reader.exception()->parameters[param::kSignal],
                      static_cast<uint64_t>(SIGSEGV));
        }
        // The folder is shared by all rounds, and onlyDump in the next one accepts just a single
        // file.
        for (const auto& name : dumpsIn(dumpFolder))
            fs::remove(dumpFolder + "/" + name);
    }
}

TEST_F(CrashChildTest, WithServiceTheServiceWritesTheDump)
{
    addService();
    for (const CrashCase& c : kCrashCases) {
        SCOPED_TRACE(c.mode);
        const Outcome outcome = runChild({c.mode, "QKoMeeting", dumpFolder, "1"});
        EXPECT_EQ(outcome.exit, 128 + c.signal);
        const MinidumpReader reader = onlyDump(dumpFolder);
        EXPECT_EQ(reader.writer(), WriterKind::CrashService);
        expectDescribes(reader, outcome.readyThread, c.code);
        for (const auto& name : dumpsIn(dumpFolder))
            fs::remove(dumpFolder + "/" + name);
        // With its only client gone, the service ends by itself.
        EXPECT_TRUE(km::test::waitUntil([&] { return processesOf(programFolder + "/crash_service").empty(); },
                                        std::chrono::milliseconds(kLimitMs)));
    }
}

// A standard debugger opens the dump with the program beside it: the stop
// reason is the signal, and the crashing thread's frames name the functions.
TEST_F(CrashChildTest, DebuggerOpensTheDumpAndNamesTheCrashingFunction)
{
    // The test needs a real debugger at this path and is skipped, not failed, where there is none.
    const std::string lldb = "/usr/bin/lldb";
    if (!fs::exists(lldb))
        GTEST_SKIP() << "lldb not installed";
    struct Case {
        const char* mode;
        bool service;
        const char* stopReason;
        const char* crashingFrame; // text of frame #0
        const char* callerFrame;   // text of a frame further up
    };
    // In fpe mode the fault lies in the child's separate divide function, so frame #0 is
    // recognised by its source file and crash( is expected among its callers.
    const Case cases[] = {
        {"segv", false, "stop reason = signal SIGSEGV", "crash(", "main"},
        {"segv", true, "stop reason = signal SIGSEGV", "crash(", "main"},
        {"fpe", false, "stop reason = signal SIGFPE", "crash_child.cpp", "crash("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.service ? " (service)" : " (in-process)"));
        if (c.service && !fs::exists(programFolder + "/crash_service"))
            addService();
        runChild({c.mode, "QKoMeeting", dumpFolder, "1"});
        const auto names = dumpsIn(dumpFolder);
        ASSERT_EQ(names.size(), 1u);
        const std::string dump = dumpFolder + "/" + names[0];
        // "-x" keeps the user's own lldb settings out, and "--batch" makes it quit after the "bt"
        // command, so that the read loop comes to an end.
        km::test::ChildProcess debugger(lldb, {"-x", "--batch", "-c", dump, child, "-o", "bt"});
        ASSERT_TRUE(debugger.started());
        std::vector<std::string> frames;
        std::string stop;
        std::string line;
        while (debugger.readLine(line, 60000)) {
            if (line.find("stop reason") != std::string::npos)
                stop = line;
            if (line.find("frame #") != std::string::npos)
                frames.push_back(line);
        }
        EXPECT_EQ(debugger.wait(60000), 0);
        EXPECT_NE(stop.find(c.stopReason), std::string::npos) << stop;
        ASSERT_GE(frames.size(), 2u);
        EXPECT_NE(frames[0].find("mishap_crash_child`"), std::string::npos) << frames[0];
        EXPECT_NE(frames[0].find(c.crashingFrame), std::string::npos) << frames[0];
        bool callerNamed = false;
        for (size_t i = 1; i < frames.size(); ++i)
            callerNamed = callerNamed || frames[i].find(c.callerFrame) != std::string::npos;
        EXPECT_TRUE(callerNamed) << c.callerFrame;
        fs::remove(dump);
    }
}

TEST_F(CrashChildTest, StackOverflowOnTheCallingThreadIsDumped)
{
    // The child overflows the stack of its main thread, the one that called InitCrashHandler and
    // was given an alternate signal stack there. Without that stack the kernel could not run the
    // handler, and the process would die with no dump.
    const Outcome outcome = runChild({"overflow", "QKoMeeting", dumpFolder, "1"});
    EXPECT_EQ(outcome.exit, 128 + SIGSEGV);
    const MinidumpReader reader = onlyDump(dumpFolder);
    expectDescribes(reader, outcome.readyThread, code::kAccessViolation);
}

TEST_F(CrashChildTest, ConcurrentCrashesGiveOneDumpEach)
{
    for (bool service : {false, true}) {
        SCOPED_TRACE(service ? "service" : "in-process");
        if (service)
            addService();
        const Outcome outcome = runChild({"segv-two-threads", "QKoMeeting", dumpFolder, "1"});
        EXPECT_EQ(outcome.exit, 128 + SIGSEGV);
        // The first crash's dump ends the process while the second waits.
        const MinidumpReader reader = onlyDump(dumpFolder);
        ASSERT_TRUE(reader.exception());
        // The child prints "ready" from its main thread before it starts the two workers, so here
        // the id must differ from the one in the dump.
        EXPECT_NE(reader.exception()->threadId, static_cast<uint32_t>(outcome.readyThread))
            << "a worker thread crashed, not the main one";
        // At least the main thread, waiting in join, and the worker that crashed; the other worker
        // may not have started yet.
        EXPECT_GE(reader.threads().size(), 2u);
        for (const auto& name : dumpsIn(dumpFolder))
            fs::remove(dumpFolder + "/" + name);
    }
}

TEST_F(CrashChildTest, FailedDumpHandsTheCrashToThePreviousHandler)
{
    // The child installs its own SIGSEGV handler before ours; that handler prints a line and exits
    // with 42. The "missing" folder is not created, so the dump cannot be written and the crash
    // must be passed on to it.
    const struct {
        const char* what;
        std::string folder;
        int exit;
        size_t dumps;
    } cases[] = {
        {"dump written: the process ends by its signal", dumpFolder, 128 + SIGSEGV, 1},
        {"dump failed: the program's own handler runs", root.file("missing"), 42, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = runChild({"prev-segv", "QKoMeeting", c.folder, "1"});
        EXPECT_EQ(outcome.exit, c.exit);
        const bool ran = std::find(outcome.lines.begin(), outcome.lines.end(), "previous handler") != outcome.lines.end();
        EXPECT_EQ(ran, c.exit == 42);
        EXPECT_EQ(dumpsIn(dumpFolder).size(), c.dumps);
        for (const auto& name : dumpsIn(dumpFolder))
            fs::remove(dumpFolder + "/" + name);
    }
}

TEST_F(CrashChildTest, ServiceEndsWithItsLastClient)
{
    addService();
    // The child leaves without crashing, so the service has to notice by itself that its client is
    // gone.
    const Outcome outcome = runChild({"exit", "QKoMeeting", dumpFolder, "1"});
    EXPECT_EQ(outcome.exit, 0);
    EXPECT_TRUE(dumpsIn(dumpFolder).empty());
    EXPECT_TRUE(km::test::waitUntil([&] { return processesOf(programFolder + "/crash_service").empty(); },
                                    std::chrono::milliseconds(kLimitMs)));
}

TEST_F(CrashChildTest, BreakpointLeavesNoDump)
{
    for (bool service : {false, true}) {
        if (service)
            addService();
        // SIGTRAP is not treated as a crash: with or without the service, the signal's default
        // action ends the child, giving 128 + 5 = 133.
        const Outcome outcome = runChild({"trap", "QKoMeeting", dumpFolder, "1"});
        EXPECT_EQ(outcome.exit, 128 + SIGTRAP) << "service " << service;
        EXPECT_TRUE(dumpsIn(dumpFolder).empty()) << "service " << service;
    }
}

TEST_F(CrashChildTest, OnlyTheFirstCallWithANameCounts)
{
    const std::string other = root.file("other");
    // This folder really exists, so a dump sent to it by mistake would be written and counted
    // rather than fail unnoticed.
    fs::create_directories(other);
    // Each group of three arguments after the mode is one InitCrashHandler call. A null or empty
    // name returns before the done flag is set, so the next call still counts; a valid name sets
    // it, and later calls do nothing.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string expectedFolder;
    } cases[] = {
        {"second call ignored", {"segv", "QKoMeeting", dumpFolder, "1", "slatehost", other, "0"}, dumpFolder},
        {"empty name leaves the next call free", {"segv", "", other, "1", "QKoMeeting", dumpFolder, "1"}, dumpFolder},
        {"null name leaves the next call free", {"segv", "@null", other, "1", "QKoMeeting", dumpFolder, "1"}, dumpFolder},
        {"null folder: the program's log folder", {"segv", "QKoMeeting", "@null", "1"}, programFolder + "/log"},
        {"empty folder: the program's log folder", {"segv", "QKoMeeting", "", "0"}, programFolder + "/log"},
    };
    fs::create_directories(programFolder + "/log");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = runChild(c.args);
        EXPECT_EQ(outcome.exit, 128 + SIGSEGV);
        // All three folders are checked, so a dump in the wrong place fails the test just as a
        // missing one does.
        for (const std::string& folder : {dumpFolder, other, programFolder + "/log"}) {
            const size_t expected = folder == c.expectedFolder ? 1u : 0u;
            EXPECT_EQ(dumpsIn(folder).size(), expected) << folder;
            for (const auto& name : dumpsIn(folder))
                fs::remove(folder + "/" + name);
        }
    }
}

TEST_F(CrashChildTest, WithoutAnyNameNothingIsInstalled)
{
    // With no usable name in either call the child does not wait for a handler; it crashes at once
    // under the default action.
    const Outcome outcome = runChild({"segv", "", dumpFolder, "1", "@null", dumpFolder, "1"});
    EXPECT_EQ(outcome.exit, 128 + SIGSEGV);
    EXPECT_TRUE(dumpsIn(dumpFolder).empty());
}

TEST_F(CrashChildTest, ServiceGoneAfterRegistrationMeansNoDump)
{
    addService();
    // The child waits for us once the handler is in force: it stops itself.
    km::test::ChildProcess process(child, {"stop-then-segv", "QKoMeeting", dumpFolder, "1"});
    std::string line;
    ASSERT_TRUE(process.readLine(line, kLimitMs));
    ASSERT_EQ(line.rfind("ready", 0), 0u) << line;
    // "ready" comes before the stop: a SIGCONT sent before it would be lost.
    ASSERT_TRUE(km::test::waitUntil([&] { return isStopped(process.pid()); }, std::chrono::milliseconds(kLimitMs)));
    std::vector<pid_t> services;
    ASSERT_TRUE(km::test::waitUntil(
        [&] {
            // Filled through the reference on each poll, so the loop below kills the processes
            // found by the last one.
            services = processesOf(programFolder + "/crash_service");
            return !services.empty();
        },
        std::chrono::milliseconds(kLimitMs)));
    for (pid_t pid : services)
        kill(pid, SIGKILL);
    // The child may go on only when the service is really gone; otherwise its crash could still
    // reach a service that is about to die.
    ASSERT_TRUE(km::test::waitUntil([&] { return processesOf(programFolder + "/crash_service").empty(); },
                                    std::chrono::milliseconds(kLimitMs)));
    process.kill(SIGCONT);
    EXPECT_EQ(process.wait(kLimitMs), 128 + SIGSEGV) << "falls back to the default action";
    EXPECT_TRUE(dumpsIn(dumpFolder).empty()) << "no in-process dump once the service mode is set";
}
