// The folder of the user's named objects goes with its last object, and so
// does the runtime folder made in /tmp when the session names none.

#include "platform/ini.h"
#include "platform/named.h"
#include "platform/sync.h"
#include "platform/text.h"

#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::wstring uniqueName(const char* base)
{
    return platform::Utf8ToWide(std::string(base) + "-" + std::to_string(getpid()));
}

struct Kind {
    const char* name;
    std::function<HANDLE(const std::wstring&)> make;
};

const Kind kKinds[] = {
    {"event", [](const std::wstring& n) { return CreateEventW(nullptr, TRUE, FALSE, n.c_str()); }},
    {"semaphore", [](const std::wstring& n) { return CreateSemaphoreW(nullptr, 1, 4, n.c_str()); }},
    {"mutex", [](const std::wstring& n) { return CreateMutexW(nullptr, TRUE, n.c_str()); }},
    {"mapping",
     [](const std::wstring& n) { return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, n.c_str()); }},
};

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    return names;
}

// Two handles of one name and one object of another kind: the folder keeps
// what a handle still holds and goes with the last of them.
void CloseInTurns(const Kind& kind, const std::string& objects)
{
    SCOPED_TRACE(kind.name);
    const std::wstring name = uniqueName(kind.name);
    HANDLE first = kind.make(name);
    ASSERT_NE(first, nullptr) << GetLastError();
    HANDLE second = kind.make(name);
    ASSERT_NE(second, nullptr) << GetLastError();
    HANDLE other = CreateEventW(nullptr, FALSE, FALSE, uniqueName("km-other").c_str());
    ASSERT_NE(other, nullptr) << GetLastError();
    ASSERT_FALSE(Entries(objects).empty());
    CloseHandle(first);
    CloseHandle(other);
    EXPECT_FALSE(Entries(objects).empty()) << "the second handle still holds its object";
    // Still one object: another handle joins the one left.
    HANDLE third = kind.make(name);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(third);
    CloseHandle(second);
    const std::vector<std::string> left = Entries(objects);
    EXPECT_FALSE(fs::exists(objects)) << kind.name << " left " << (left.empty() ? "an empty folder" : left.front());
    // Made again by the next object.
    HANDLE again = kind.make(name);
    ASSERT_NE(again, nullptr) << GetLastError();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(fs::is_directory(objects));
    CloseHandle(again);
    EXPECT_FALSE(fs::exists(objects));
}

TEST(NamedObjectFolder, GoesWithTheLastObjectOfEachKind)
{
    km::test::TempHome home; // a runtime folder of the test's own
    const std::string objects = platform::RuntimeFolder() + "/km-objects";
    for (const Kind& kind : kKinds)
        CloseInTurns(kind, objects);
    // The runtime folder the session named stays.
    EXPECT_TRUE(fs::is_directory(platform::RuntimeFolder()));
}

// The lock that serialises writers of an INI file goes with its writer,
// also when writers of one file meet, and takes the folder with it.
TEST(NamedObjectFolder, AnIniWritersLockGoesWithIt)
{
    km::test::TempHome home;
    const std::string objects = platform::RuntimeFolder() + "/km-objects";
    const std::string file = home.file("settings.ini");
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 50; ++i) {
                const std::string key = "k" + std::to_string(w) + "-" + std::to_string(i);
                WritePrivateProfileStringA("s", key.c_str(), "v", file.c_str());
            }
        });
    for (std::thread& t : writers)
        t.join();
    // Every write landed: no writer lost another's while holding a lock of
    // its own on a removed file.
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 50; ++i) {
            const std::string key = "k" + std::to_string(w) + "-" + std::to_string(i);
            char value[8] = {};
            GetPrivateProfileStringA("s", key.c_str(), "", value, sizeof value, file.c_str());
            EXPECT_STREQ(value, "v") << key;
        }
    const std::vector<std::string> left = Entries(objects);
    EXPECT_FALSE(fs::exists(objects)) << (left.empty() ? "an empty folder" : left.front());
}

// Without a runtime folder named, the objects go to /tmp/km-runtime-<uid>,
// which goes with them. In a /tmp of its own (a mount namespace of a child
// process), so that no other process's objects can be in it.
TEST(NamedObjectFolder, TheRuntimeFolderMadeInTmpGoesWithTheLastObject)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a /tmp of its own";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes: 2 no namespace, 3 an object not made, 4 not in the
        // fallback folder, 5 something left, 0 all went.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0)
            _exit(2);
        unsetenv("XDG_RUNTIME_DIR");
        const std::string fallback = "/tmp/km-runtime-" + std::to_string(getuid());
        if (platform::RuntimeFolder() != fallback)
            _exit(4);
        std::vector<HANDLE> handles;
        for (const Kind& kind : kKinds) {
            HANDLE h = kind.make(uniqueName(kind.name));
            if (!h)
                _exit(3);
            handles.push_back(h);
        }
        if (!fs::is_directory(fallback + "/km-objects"))
            _exit(4);
        for (HANDLE h : handles)
            CloseHandle(h);
        _exit(fs::exists(fallback) ? 5 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2 no /tmp of its own, 3 an object not made, 4 not in /tmp, 5 a folder left";
}

} // namespace
