// Named kernel objects between this process and real child processes.

#include "platform/named.h"
#include "platform/text.h"

#include "testsupport/childprocess.h"
#include "testsupport/fakeclock.h"
#include "testsupport/otheruser.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string childPath() { return km::test::binDir() + "/km_platform_child"; }

// Names unique to this test process, so parallel tests never share objects.
std::wstring uniqueName(const char* base)
{
    return platform::Utf8ToWide(std::string(base) + "-" + std::to_string(getpid()));
}

TEST(NamedMutex, ChildHolderMakesItExistUntilKilled)
{
    km::test::TempHome home;
    const std::wstring name = L"Global\\" + uniqueName("km-single");
    km::test::ChildProcess child(childPath(), {"mutex", platform::WideToUtf8(name)});
    std::string line;
    ASSERT_TRUE(child.readLine(line)) << "child did not report";
    EXPECT_EQ(line, "owned 0 0"); // it created it, and owns it recursively

    // The single-instance pattern: asking for initial ownership of an
    // existing mutex reports it and grants nothing.
    HANDLE mine = CreateMutexW(nullptr, TRUE, name.c_str());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(ReleaseMutex(mine));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    EXPECT_EQ(WaitForSingleObject(mine, 20), WAIT_TIMEOUT); // the child owns it
    HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    ASSERT_NE(opened, nullptr);
    CloseHandle(opened);
    CloseHandle(mine);

    child.kill(SIGKILL);
    child.wait();
    // The holder is gone: the name is free again, nothing stale remains.
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    HANDLE again = CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The dead child owned it: the first wait reports it abandoned.
    EXPECT_EQ(WaitForSingleObject(again, 5000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(again));
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(again));
    CloseHandle(again);
}

// Processes released at once to create one name: exactly one creates it,
// every other one joins the finished object (never a failure, never a
// half-made one). A few rounds, since a lost race shows only now and then.
TEST(NamedObjects, ProcessesRacingToCreateAgreeOnOneCreator)
{
    struct Case {
        const char* kind;
        const char* creator; // "made <error> <check>" of the one that created it
        const char* joiner;
        int rounds; // the mutex's window is the narrowest
    };
    const Case cases[] = {
        // The creator owns the mutex; the others see it exist and wait in vain.
        {"mutex", "made 0 0", "made 183 258", 30},
        {"event", "made 0 258", "made 183 258", 8},
        // Every one maps the whole size the creator gave it.
        {"mapping", "made 0 1", "made 183 1", 8},
    };
    constexpr int kProcesses = 8;
    km::test::TempHome home;
    km::test::ChildProcess::Options options;
    options.pipeInput = true;
    for (const Case& c : cases) {
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE(std::string(c.kind) + " round " + std::to_string(round));
            const std::string name =
                platform::WideToUtf8(uniqueName("km-race")) + "-" + c.kind + "-" + std::to_string(round);
            std::vector<std::unique_ptr<km::test::ChildProcess>> children;
            for (int i = 0; i < kProcesses; ++i) {
                children.push_back(std::make_unique<km::test::ChildProcess>(
                    childPath(), std::vector<std::string>{"race", c.kind, name}, options));
                std::string line;
                ASSERT_TRUE(children.back()->readLine(line));
                ASSERT_EQ(line, "ready");
            }
            for (auto& child : children)
                child->writeLine("go");
            int creators = 0, joiners = 0;
            for (auto& child : children) {
                std::string line;
                ASSERT_TRUE(child->readLine(line));
                if (line == c.creator)
                    ++creators;
                else if (line == c.joiner)
                    ++joiners;
                else
                    ADD_FAILURE() << line;
            }
            EXPECT_EQ(creators, 1);
            EXPECT_EQ(joiners, kProcesses - 1);
        }
    }
}

TEST(NamedMutex, SecondHandleInOneProcessSeesItExisting)
{
    km::test::TempHome home;
    const std::wstring name = uniqueName("km-local");
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
    HANDLE a = CreateMutexW(nullptr, TRUE, name.c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE b = CreateMutexW(nullptr, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Another thread waits and gets it once released.
    DWORD waited = 0;
    std::thread other([&] {
        waited = WaitForSingleObject(b, 30000);
        ReleaseMutex(b);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(ReleaseMutex(a));
    other.join();
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    CloseHandle(a);
    CloseHandle(b);
    // Every handle closed: the name no longer exists.
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
}

TEST(NamedEvent, SetInOneProcessWakesTheOther)
{
    km::test::TempHome home;
    const std::wstring name = uniqueName("km-event");
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    // Child waits, we set.
    km::test::ChildProcess waiter(childPath(), {"event-wait", platform::WideToUtf8(name), "20000"});
    std::string line;
    ASSERT_TRUE(waiter.readLine(line));
    EXPECT_EQ(line, "waiting");
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(waiter.wait(), 0);

    // We wait, the child sets.
    ResetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    km::test::ChildProcess setter(childPath(), {"event-set", platform::WideToUtf8(name)});
    EXPECT_EQ(WaitForSingleObject(e, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(setter.wait(), 0);

    // A child cannot open an event nobody holds.
    km::test::ChildProcess missing(childPath(), {"event-wait", platform::WideToUtf8(uniqueName("nobody")), "10"});
    EXPECT_EQ(missing.wait(), 2);
    CloseHandle(e);
}

TEST(NamedEvent, AutoResetAndTimedWaitWithinOneProcess)
{
    km::test::TempHome home;
    const std::wstring name = uniqueName("km-auto");
    HANDLE a = CreateEventW(nullptr, FALSE, TRUE, name.c_str());
    HANDLE b = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(a, 20), WAIT_TIMEOUT); // consumed through b
    HANDLE local = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE both[] = {local, a};
    SetEvent(a);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 5000), WAIT_OBJECT_0 + 1);
    CloseHandle(local);
    CloseHandle(a);
    CloseHandle(b);
}

TEST(NamedSemaphore, SharesItsCount)
{
    km::test::TempHome home;
    const std::wstring name = uniqueName("km-sem");
    HANDLE a = CreateSemaphoreW(nullptr, 0, 2, name.c_str());
    HANDLE b = OpenSemaphoreW(SYNCHRONIZE, FALSE, name.c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseSemaphore(a, 2, nullptr));
    EXPECT_FALSE(ReleaseSemaphore(a, 1, nullptr));
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    CloseHandle(a);
    CloseHandle(b);
}

TEST(FileMapping, SharedMemoryAndEventsBetweenTwoProcesses)
{
    km::test::TempHome home;
    const std::wstring mapName = L"Local\\" + uniqueName("km-map");
    const std::wstring goName = uniqueName("km-go");
    const std::wstring doneName = uniqueName("km-done");
    const DWORD size = 64 * 1024;
    HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, mapName.c_str());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    auto* mem = static_cast<char*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(mem[size - 1], 0); // new memory is zeroed
    HANDLE go = CreateEventW(nullptr, FALSE, FALSE, goName.c_str());
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, doneName.c_str());

    km::test::ChildProcess child(childPath(), {"shm", platform::WideToUtf8(mapName), platform::WideToUtf8(goName),
                                               platform::WideToUtf8(doneName)});
    std::string line;
    ASSERT_TRUE(child.readLine(line));
    ASSERT_EQ(line, "ready");
    std::strcpy(mem, "hello \xE4\xB8\xAD");
    SetEvent(go);
    ASSERT_EQ(WaitForSingleObject(done, 20000), WAIT_OBJECT_0);
    EXPECT_STREQ(mem + 4096, "child:hello \xE4\xB8\xAD");
    EXPECT_EQ(child.wait(), 0);

    // A second mapping of the same name sees the same bytes and keeps the
    // first size.
    HANDLE again = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, mapName.c_str());
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    auto* view2 = static_cast<char*>(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view2, nullptr);
    EXPECT_STREQ(view2, "hello \xE4\xB8\xAD");
    EXPECT_TRUE(UnmapViewOfFile(view2));
    EXPECT_TRUE(UnmapViewOfFile(mem));
    EXPECT_FALSE(UnmapViewOfFile(mem));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    for (HANDLE h : {map, again, go, done})
        CloseHandle(h);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, mapName.c_str()), nullptr);
}

TEST(FileMapping, NamesShareTheScopeOfNamedMutexes)
{
    // Two runtime folders are two sessions: the same name must not meet the
    // other's memory, just as it does not meet the other's mutex.
    const std::wstring name = uniqueName("km-scoped");
    km::test::TempHome first;
    HANDLE a = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
    ASSERT_NE(a, nullptr);
    auto* memA = static_cast<char*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(memA, nullptr);
    std::strcpy(memA, "first");
    {
        km::test::TempHome second;
        HANDLE b = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        auto* memB = static_cast<char*>(MapViewOfFile(b, FILE_MAP_READ, 0, 0, 0));
        ASSERT_NE(memB, nullptr);
        EXPECT_EQ(memB[0], 0);
        EXPECT_TRUE(UnmapViewOfFile(memB));
        CloseHandle(b);
    }
    HANDLE again = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    ASSERT_NE(again, nullptr);
    auto* view = static_cast<char*>(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view, "first");
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(UnmapViewOfFile(memA));
    CloseHandle(again);
    CloseHandle(a);
}

TEST(FileMapping, RefusesWhatCannotWork)
{
    km::test::TempHome home;
    HANDLE fake = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x12345));
    EXPECT_EQ(CreateFileMappingW(fake, nullptr, PAGE_READWRITE, 0, 16, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    HANDLE ro = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, nullptr);
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(MapViewOfFile(ro, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(MapViewOfFile(ro, FILE_MAP_READ, 0, 100, 0), nullptr); // misaligned offset
    EXPECT_EQ(MapViewOfFile(ro, FILE_MAP_READ, 0, 0, 8192), nullptr); // past the end
    void* v = MapViewOfFile(ro, FILE_MAP_READ, 0, 0, 0);
    EXPECT_NE(v, nullptr);
    CloseHandle(ro);
    // The view outlives the handle, as on Windows.
    EXPECT_EQ(static_cast<const char*>(v)[4095], 0);
    EXPECT_TRUE(UnmapViewOfFile(v));
}

// The file holding a named object's memory in the user's object folder.
std::string MemoryFile(const char* kind, const std::wstring& name)
{
    return platform::RuntimeFolder() + "/km-objects/" + kind + "-" + platform::SafeObjectName(name) + ".mem";
}

// Every entry of the system-wide shared memory folder, which anyone may list.
std::vector<std::string> SharedMemoryNames()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(NamedObjects, NothingOfTheirNamesShowsOutsideTheUsersFolder)
{
    km::test::TempHome home;
    const std::wstring mapName = uniqueName("km-hidden-map");
    const std::wstring eventName = uniqueName("km-hidden-event");
    HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, mapName.c_str());
    ASSERT_NE(map, nullptr);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(event, nullptr);
    for (const std::string& entry : SharedMemoryNames()) {
        EXPECT_EQ(entry.find(platform::SafeObjectName(mapName)), std::string::npos) << entry;
        EXPECT_EQ(entry.find(platform::SafeObjectName(eventName)), std::string::npos) << entry;
    }
    // Their memory is in the user's folder, closed to everyone else.
    struct stat st{};
    for (const std::string& file : {MemoryFile("map", mapName), MemoryFile("event", eventName)}) {
        ASSERT_EQ(lstat(file.c_str(), &st), 0) << file;
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
    ASSERT_EQ(stat((platform::RuntimeFolder() + "/km-objects").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    CloseHandle(event);
    CloseHandle(map);
    // The last holder takes the memory with it.
    EXPECT_NE(access(MemoryFile("map", mapName).c_str(), F_OK), 0);
    EXPECT_NE(access(MemoryFile("event", eventName).c_str(), F_OK), 0);
}

// Creates an event, a mapping and a mutex under `tag`; ERROR_SUCCESS when all
// three were made, else the first failure's error.
DWORD MakeEachKind(const std::string& tag)
{
    const std::wstring base = uniqueName(tag.c_str());
    HANDLE handles[3] = {
        CreateEventW(nullptr, TRUE, FALSE, (base + L"-e").c_str()),
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, (base + L"-m").c_str()),
        CreateMutexW(nullptr, FALSE, (base + L"-x").c_str()),
    };
    DWORD error = ERROR_SUCCESS;
    for (HANDLE h : handles) {
        if (!h && error == ERROR_SUCCESS)
            error = GetLastError();
        if (!h && error == ERROR_SUCCESS)
            error = ERROR_GEN_FAILURE; // a failure must name its reason
    }
    for (HANDLE h : handles)
        if (h)
            CloseHandle(h);
    return error;
}

TEST(RuntimeFolder, OnlyARealFolderOfTheUsersOwnIsUsed)
{
    km::test::TempHome home;
    const std::string own = home.file("own");
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    struct Case {
        const char* what;
        std::string folder;
        std::function<void()> prepare;
        bool used;
    };
    const Case cases[] = {
        {"missing: made private", home.file("fresh/run"), [&] { mkdir(home.file("fresh").c_str(), 0755); }, true},
        {"ours but open to others: closed", home.file("loose"),
         [&] {
             mkdir(home.file("loose").c_str(), 0700);
             chmod(home.file("loose").c_str(), 0777);
         },
         true},
        {"a link to a folder of ours", home.file("link"), [&] { symlink(own.c_str(), home.file("link").c_str()); },
         false},
        {"not a folder", home.file("plain"), [&] { km::test::writeFile(home.file("plain"), "x"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        setenv("XDG_RUNTIME_DIR", c.folder.c_str(), 1);
        if (c.used) {
            EXPECT_EQ(platform::RuntimeFolder(), c.folder);
            EXPECT_EQ(MakeEachKind("km-folder"), static_cast<DWORD>(ERROR_SUCCESS));
            struct stat st{};
            ASSERT_EQ(lstat(c.folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        } else {
            EXPECT_EQ(platform::RuntimeFolder(), "");
            EXPECT_EQ(MakeEachKind("km-folder"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(own + "/km-objects")); // never reached through the link
}

// A second user of the machine (nobody) can neither read the user's named
// objects nor make one of their names first, and a runtime folder it made
// before the user is reported, not shared.
TEST(NamedObjects, ASecondUserCannotReadOrSquatThem)
{
    const std::string why = km::test::whyNoSecondUser();
    if (!why.empty())
        GTEST_SKIP() << why;
    km::test::TempHome home;
    km::test::letOthersPass(home.path()); // only the runtime folder's rights stand in the way

    const std::wstring mapName = uniqueName("km-private-map");
    const std::wstring nextName = uniqueName("km-private-next");
    HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, mapName.c_str());
    ASSERT_NE(map, nullptr);
    auto* view = static_cast<char*>(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    std::strcpy(view, "the owner's bytes");
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, uniqueName("km-private-event").c_str());
    ASSERT_NE(event, nullptr);

    const std::string objects = platform::RuntimeFolder() + "/km-objects";
    EXPECT_NE(km::test::runAsSecondUser("/bin/cat", {MemoryFile("map", mapName)}).exitCode, 0);
    EXPECT_NE(km::test::runAsSecondUser("/bin/ls", {objects}).exitCode, 0);
    EXPECT_NE(km::test::runAsSecondUser("/usr/bin/touch", {MemoryFile("map", nextName)}).exitCode, 0);
    const auto listing = km::test::runAsSecondUser("/bin/ls", {"-a", "/dev/shm"});
    ASSERT_EQ(listing.exitCode, 0);
    EXPECT_EQ(listing.output.find(platform::SafeObjectName(mapName)), std::string::npos) << listing.output;

    // The owner's objects still work: the next name is made and shares its
    // bytes between handles, the first still holds the owner's.
    HANDLE next = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nextName.c_str());
    ASSERT_NE(next, nullptr) << GetLastError();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE nextAgain = OpenFileMappingW(FILE_MAP_READ, FALSE, nextName.c_str());
    ASSERT_NE(nextAgain, nullptr);
    auto* written = static_cast<char*>(MapViewOfFile(next, FILE_MAP_WRITE, 0, 0, 0));
    auto* read = static_cast<char*>(MapViewOfFile(nextAgain, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(written, nullptr);
    ASSERT_NE(read, nullptr);
    std::strcpy(written, "next");
    EXPECT_STREQ(read, "next");
    EXPECT_STREQ(view, "the owner's bytes");
    UnmapViewOfFile(written);
    UnmapViewOfFile(read);
    CloseHandle(nextAgain);
    CloseHandle(next);
    CloseHandle(event);
    EXPECT_TRUE(UnmapViewOfFile(view));
    CloseHandle(map);

    // A runtime folder the second user made first, even one open to all,
    // is an error for every kind of object, and nothing of ours goes there.
    const std::string shared = home.file("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string squatted = shared + "/run";
    ASSERT_EQ(km::test::runAsSecondUser("/bin/mkdir", {"-m", "0777", squatted}).exitCode, 0);
    setenv("XDG_RUNTIME_DIR", squatted.c_str(), 1);
    EXPECT_EQ(platform::RuntimeFolder(), "");
    EXPECT_EQ(MakeEachKind("km-squatted"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(squatted, ec)) << ec.message();
}

TEST(SafeObjectName, ReducesNamesToSafeFileNames)
{
    struct Case {
        std::wstring name;
        std::string safe;
    };
    const Case cases[] = {
        {L"Global\\KoMeeting", "KoMeeting"},
        {L"Local\\a/b\\c", "a_b_c"},
        {L"../..", ".._.."},
        {L"x y", "x%20y"},
        {L"\u4E2D", "%E4%B8%AD"},
        {L"", "%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SafeObjectName(c.name), c.safe) << platform::WideToUtf8(c.name);
    const std::string longName = platform::SafeObjectName(std::wstring(500, L'a'));
    EXPECT_LE(longName.size(), 160u);
    EXPECT_NE(longName, platform::SafeObjectName(std::wstring(499, L'a') + L"b"));
}

} // namespace
