// The message bus within one process and between this process and a real
// child process (km_platform_child, role "window").

#include "platform/msgbus.h"
#include "platform/named.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/time.h"
#include <platform/overrides.h>

#include "testsupport/pidreuse.h"

#include "testsupport/childprocess.h"
#include "testsupport/fakeclock.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <atomic>
#include <memory>
#include <mutex>
#include <chrono>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The child's message ids (see platform_child.cpp).
constexpr UINT kPosted = WM_USER + 1;
constexpr UINT kReport = WM_USER + 2;
constexpr UINT kDouble = WM_USER + 3;
constexpr UINT kBlock = WM_USER + 4;
constexpr UINT kDestroy = WM_USER + 5;
constexpr UINT kCallBack = WM_USER + 6;
constexpr UINT kLastData = WM_USER + 8;
constexpr UINT kSender = WM_USER + 9;
constexpr UINT kRetitle = WM_USER + 10;
constexpr UINT kPostTo = WM_USER + 11;

std::string unique(const char* base) { return std::string(base) + "-" + std::to_string(getpid()); }

// Starts the child's message window and returns its handle.
class ChildWindow {
public:
    ChildWindow(const std::string& cls, const std::string& title)
        : process(km::test::binDir() + "/km_platform_child", {"window", cls, title})
    {
        std::string line;
        if (process.readLine(line) && line.rfind("hwnd ", 0) == 0)
            hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(line.substr(5))));
    }
    // Asks the child to quit; its exit code, -2 when the request could not
    // be posted.
    int close() { return PostMessageW(hwnd, WM_CLOSE, 0, 0) ? process.wait() : -2; }
    km::test::ChildProcess process;
    HWND hwnd = nullptr;
};

// Lets the child's kBlock handler return; true when the child's event was
// there to set (it is named after the window title).
bool releaseBlocked(const std::string& title)
{
    HANDLE release = CreateEventW(nullptr, FALSE, FALSE, platform::Utf8ToWide(title + "-release").c_str());
    if (!release)
        return false;
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    SetEvent(release);
    CloseHandle(release); // the child's own handle keeps the event and its signal
    return existed;
}

// Waits until the child's pumping thread is held (a quick send goes
// unanswered).
bool waitUntilHeld(HWND child)
{
    DWORD_PTR ignored = 0;
    return km::test::waitUntil([&] { return !SendMessageTimeoutW(child, kDouble, 1, 0, SMTO_NORMAL, 20, &ignored); });
}

uint32_t fnvFolded(const std::string& bytes)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 16777619u;
    }
    return (h ^ (h >> 16)) & 0xFFFF;
}

TEST(MessageBusLocal, PostedInOrderSentAnsweredDestroyedFails)
{
    km::test::TempHome home;
    std::vector<std::pair<UINT, WPARAM>> got;
    HWND hwnd = platform::RegisterMessageWindow(L"LocalClass", L"Local title", [&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        got.emplace_back(msg, wp);
        return msg == WM_USER + 9 ? static_cast<LRESULT>(wp + lp) : 0;
    });
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(FindWindowW(L"localclass", L"Local title"), hwnd);
    EXPECT_EQ(FindWindowW(L"LocalClass", nullptr), hwnd);
    EXPECT_EQ(FindWindowW(nullptr, L"local title"), nullptr); // titles match exactly
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    EXPECT_EQ(pid, static_cast<DWORD>(getpid()));

    platform::SetMessagePumpThread();
    for (WPARAM i = 0; i < 5; ++i)
        EXPECT_TRUE(PostMessageW(hwnd, WM_USER + 1, i, 0));
    EXPECT_TRUE(got.empty()); // nothing runs before the pump
    // The pumping thread's own send runs at once.
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 9, 40, 2), 42);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(platform::PumpMessages(0), 5);
    ASSERT_EQ(got.size(), 6u);
    for (WPARAM i = 0; i < 5; ++i)
        EXPECT_EQ(got[i + 1], std::make_pair(WM_USER + 1, i));

    // Another thread's send waits for the pump.
    LRESULT fromThread = 0;
    std::thread sender([&] { fromThread = SendMessageW(hwnd, WM_USER + 9, 1, 2); });
    ASSERT_TRUE(km::test::waitUntil([&] { return platform::PumpMessages(10) > 0; }));
    sender.join();
    EXPECT_EQ(fromThread, 3);

    // Sends from another thread time out while nobody pumps.
    DWORD_PTR result = 0;
    BOOL timedOut = TRUE;
    DWORD error = 0;
    std::thread late([&] {
        timedOut = static_cast<BOOL>(SendMessageTimeoutW(hwnd, WM_USER + 9, 1, 1, SMTO_NORMAL, 30, &result));
        error = GetLastError();
    });
    late.join();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(error, ERROR_TIMEOUT);
    platform::PumpMessages(0); // the late one is handled, its reply dropped

    got.clear();
    EXPECT_TRUE(PostMessageW(hwnd, WM_USER + 1, 99, 0));
    EXPECT_TRUE(DestroyWindow(hwnd));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, WM_DESTROY);
    EXPECT_EQ(platform::PumpMessages(0), 0); // the queued post went with the window
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER + 1, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 9, 1, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(DestroyWindow(hwnd));
    EXPECT_EQ(FindWindowW(L"LocalClass", nullptr), nullptr);
}

// A window's queue holds 10,000 posted messages, as on Windows; more fail
// with ERROR_NOT_ENOUGH_QUOTA instead of growing the process, and once the
// pump has taken them posting works again.
// The descriptor the Qt glue watches is readable exactly while messages
// wait: a lost announcement would leave them waiting, a stale one would
// wake the event loop for nothing again and again.
TEST(MessageBusLocal, NotifyDescriptorIsReadableWhileMessagesWait)
{
    km::test::TempHome home;
    constexpr UINT kPostAgain = WM_USER + 20, kPlain = WM_USER + 21;
    int handled = 0;
    HWND hwnd = nullptr;
    hwnd = platform::RegisterMessageWindow(L"KmNotify", L"notify", [&](HWND h, UINT msg, WPARAM, LPARAM) -> LRESULT {
        ++handled;
        if (msg == kPostAgain)
            PostMessageW(h, kPlain, 0, 0); // waits for the next turn
        return 0;
    });
    ASSERT_NE(hwnd, nullptr);
    platform::SetMessagePumpThread();
    const int fd = platform::MessageQueueNotifyFd();
    ASSERT_GE(fd, 0);
    auto readable = [&] {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    };
    while (platform::PumpMessages(0) > 0) {
    }
    EXPECT_FALSE(readable());

    std::thread([&] {
        for (int i = 0; i < 3; ++i)
            PostMessageW(hwnd, kPlain, 0, 0);
    }).join();
    EXPECT_TRUE(readable());
    EXPECT_EQ(platform::PumpMessages(0), 3);
    EXPECT_FALSE(readable());

    ASSERT_TRUE(PostMessageW(hwnd, kPostAgain, 0, 0));
    EXPECT_TRUE(readable());
    EXPECT_EQ(platform::PumpMessages(0), 1);
    EXPECT_TRUE(readable()) << "the message posted by the handler waits unannounced";
    EXPECT_EQ(platform::PumpMessages(0), 1);
    EXPECT_FALSE(readable());
    EXPECT_EQ(handled, 5);

    // A message taken by a pump that waits: nothing is left announced.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessageW(hwnd, kPlain, 0, 0);
    });
    int got = 0;
    for (int i = 0; i < 50 && got == 0; ++i)
        got = platform::PumpMessages(1000);
    later.join();
    EXPECT_EQ(got, 1);
    EXPECT_FALSE(readable());
    DestroyWindow(hwnd);
}

TEST(MessageBusLocal, PostedQueueIsBounded)
{
    km::test::TempHome home;
    size_t handled = 0;
    HWND full = platform::RegisterMessageWindow(L"KmFull", L"full", [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        handled += msg == WM_USER + 1;
        return 0;
    });
    HWND other = platform::RegisterMessageWindow(L"KmOther", L"other", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ASSERT_NE(full, nullptr);
    ASSERT_NE(other, nullptr);
    platform::SetMessagePumpThread();
    size_t accepted = 0, refused = 0;
    for (int i = 0; i < 20000; ++i) {
        SetLastError(0);
        if (PostMessageW(full, WM_USER + 1, static_cast<WPARAM>(i), 0)) {
            ++accepted;
        } else {
            ++refused;
            EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
        }
    }
    EXPECT_EQ(accepted, 10000u);
    EXPECT_EQ(refused, 10000u);
    EXPECT_TRUE(PostMessageW(other, WM_USER + 1, 0, 0)) << "the bound is per window";
    EXPECT_EQ(platform::PumpMessages(0), 10001);
    EXPECT_EQ(handled, 10000u);
    EXPECT_TRUE(PostMessageW(full, WM_USER + 1, 0, 0)) << "room again once pumped";
    platform::PumpMessages(0);
    DestroyWindow(full);
    DestroyWindow(other);
}

// SMTO_ABORTIFHUNG: a pumping thread that has left messages waiting for
// five seconds is hung; the send fails at once and never runs.
TEST(MessageBusLocal, AbortIfHungFailsAtOnceAndNeverRuns)
{
    km::test::TempHome home;
    km::test::FakeClock clock(100000);
    platform::OverrideTickSource([&] { return clock.now(); });
    std::vector<UINT> seen;
    std::mutex seenLock;
    HWND hwnd = platform::RegisterMessageWindow(L"KmHung", L"hung", [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        std::lock_guard<std::mutex> lk(seenLock);
        seen.push_back(msg);
        return 7;
    });
    ASSERT_NE(hwnd, nullptr);
    std::atomic<bool> pump{false}, stop{false}, adopted{false};
    std::thread pumper([&] {
        platform::SetMessagePumpThread();
        adopted = true;
        while (!stop) {
            if (pump)
                platform::PumpMessages(5);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_TRUE(km::test::waitUntil([&] { return adopted.load(); }));
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 1, 0, 0)); // waits; nobody takes it
    clock.advance(5001);
    DWORD_PTR result = 0;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutW(hwnd, WM_USER + 2, 0, 0, SMTO_ABORTIFHUNG, 60000, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);

    pump = true; // no longer hung once it takes the waiting message
    ASSERT_TRUE(km::test::waitUntil([&] {
        std::lock_guard<std::mutex> lk(seenLock);
        return !seen.empty();
    }));
    EXPECT_NE(SendMessageTimeoutW(hwnd, WM_USER + 3, 0, 0, SMTO_ABORTIFHUNG, 60000, &result), 0);
    EXPECT_EQ(result, 7u);
    stop = true;
    pumper.join();
    platform::OverrideTickSource(nullptr);
    platform::SetMessagePumpThread();
    {
        std::lock_guard<std::mutex> lk(seenLock);
        EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 3})) << "the aborted send never ran";
    }
    DestroyWindow(hwnd);
}

TEST(MessageBusLocal, CopyDataMustBeSent)
{
    km::test::TempHome home;
    HWND hwnd = platform::RegisterMessageWindow(L"C", L"T", [](HWND, UINT msg, WPARAM, LPARAM lp) -> LRESULT {
        if (msg != WM_COPYDATA)
            return 0;
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        return static_cast<LRESULT>(cds->cbData + cds->dwData);
    });
    COPYDATASTRUCT cds{5, 3, const_cast<char*>("abc")};
    EXPECT_FALSE(PostMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
    EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
    platform::SetMessagePumpThread();
    EXPECT_EQ(SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 8);
    DestroyWindow(hwnd);
}

TEST(MessageBusLocal, TimersTickAndCoalesce)
{
    km::test::TempHome home;
    int ticks = 0;
    HWND hwnd = platform::RegisterMessageWindow(L"Timer", L"", [&](HWND, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
        if (msg == WM_TIMER && wp == 7)
            ++ticks;
        return 0;
    });
    EXPECT_EQ(SetTimer(hwnd, 7, 10, nullptr), 7u);
    ASSERT_TRUE(km::test::waitUntil([&] {
        platform::PumpMessages(20);
        return ticks >= 3;
    }));
    // Unpumped for many periods, the timer leaves one WM_TIMER waiting, not
    // a pile (repeated until a loaded machine let the timer fire at all).
    bool sawOne = false;
    for (int round = 0; round < 100 && !sawOne; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        const int before = ticks;
        platform::PumpMessages(0);
        EXPECT_LE(ticks - before, 1);
        sawOne = ticks - before == 1;
    }
    EXPECT_TRUE(sawOne);
    EXPECT_TRUE(KillTimer(hwnd, 7));
    EXPECT_FALSE(KillTimer(hwnd, 7));
    platform::PumpMessages(0);
    const int after = ticks;
    platform::PumpMessages(40);
    EXPECT_EQ(ticks, after);
    EXPECT_EQ(SetTimer(nullptr, 0, 10, nullptr), 0u); // nowhere to deliver
    DestroyWindow(hwnd);
}

TEST(MessageBusLocal, RegisteredMessagesAgreeAcrossNames)
{
    const UINT a = RegisterWindowMessageW(L"KoMeeting_Raise");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageW(L"komeeting_raise"), a);
    EXPECT_NE(RegisterWindowMessageW(L"Other"), a);
    EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
}

TEST(MessageBusProcesses, PostedOrderSendReplyAndFindWindow)
{
    km::test::TempHome home;
    const std::string cls = unique("KmTestWnd"), title = unique("Child \xE4\xB8\xAD");
    ChildWindow child(cls, title);
    ASSERT_NE(child.hwnd, nullptr);
    EXPECT_EQ(FindWindowW(platform::Utf8ToWide(cls).c_str(), platform::Utf8ToWide(title).c_str()), child.hwnd);
    EXPECT_EQ(FindWindowW(platform::Utf8ToWide(cls).c_str(), L"other title"), nullptr);
    EXPECT_TRUE(IsWindow(child.hwnd));
    wchar_t text[64];
    EXPECT_EQ(GetWindowTextW(child.hwnd, text, 64), static_cast<int>(platform::Utf8ToWide(title).size()));
    EXPECT_EQ(platform::WideToUtf8(text), title);
    DWORD pid = 0;
    GetWindowThreadProcessId(child.hwnd, &pid);
    EXPECT_EQ(pid, static_cast<DWORD>(child.process.pid()));

    constexpr WPARAM kCount = 2000;
    for (WPARAM i = 0; i < kCount; ++i)
        ASSERT_TRUE(PostMessageW(child.hwnd, kPosted, i, 0));
    // All posts arrived, in order, before the send that follows them.
    EXPECT_EQ(SendMessageW(child.hwnd, kReport, 0, 0), static_cast<LRESULT>(kCount * 2 + 1));
    EXPECT_EQ(SendMessageW(child.hwnd, kDouble, 21, 0), 42);
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutW(child.hwnd, kDouble, 1000, 0, SMTO_ABORTIFHUNG, 20000, &result), 0);
    EXPECT_EQ(result, 2000u);

    EXPECT_EQ(child.close(), 0);
    // A clean exit takes its window entry and socket along.
    const std::string folder = platform::RuntimeFolder() + "/km-bus";
    EXPECT_FALSE(std::filesystem::exists(folder + "/p-" + std::to_string(child.process.pid()) + ".sock"));
    char entry[40];
    std::snprintf(entry, sizeof entry, "/w-%016llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(child.hwnd)));
    EXPECT_FALSE(std::filesystem::exists(folder + entry));
    EXPECT_FALSE(IsWindow(child.hwnd));
}

TEST(MessageBusProcesses, CopyDataBytesArriveIntact)
{
    km::test::TempHome home;
    ChildWindow child(unique("KmCopy"), unique("copy"));
    ASSERT_NE(child.hwnd, nullptr);
    std::mt19937 rng(12345);
    std::string big(64 * 1024, '\0');
    for (auto& c : big)
        c = static_cast<char>(rng());
    std::string withNulls("a\0b\0\0c", 6);
    const std::string cases[] = {std::string(), std::string("x"), withNulls, big, big + big + big + big};
    ULONG_PTR tag = 1000;
    for (const auto& bytes : cases) {
        COPYDATASTRUCT cds;
        cds.dwData = ++tag;
        cds.cbData = static_cast<DWORD>(bytes.size());
        cds.lpData = bytes.empty() ? nullptr : const_cast<char*>(bytes.data());
        const LRESULT expected = static_cast<LRESULT>(bytes.size()) * 1000003 + fnvFolded(bytes);
        EXPECT_EQ(SendMessageW(child.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), expected)
            << bytes.size() << " bytes";
        EXPECT_EQ(SendMessageW(child.hwnd, kLastData, 0, 0), static_cast<LRESULT>(tag));
    }
    EXPECT_EQ(child.close(), 0);
}

TEST(MessageBusProcesses, SendTimesOutAndLateReplyIsDropped)
{
    km::test::TempHome home;
    const std::string title = unique("blocker");
    ChildWindow child(unique("KmBlock"), title);
    ASSERT_NE(child.hwnd, nullptr);
    DWORD_PTR result = 77;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutW(child.hwnd, kBlock, 0, 0, SMTO_NORMAL, 50, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(result, 77u);
    // Let the child finish the blocked message; its late reply must not be
    // taken for the answer to the next send.
    ASSERT_TRUE(releaseBlocked(title));
    EXPECT_EQ(SendMessageW(child.hwnd, kDouble, 5, 0), 10);
    EXPECT_EQ(child.close(), 0);
}

TEST(MessageBusProcesses, DestroyedWindowAndDeadProcessFailCleanly)
{
    km::test::TempHome home;
    const std::string cls = unique("KmGone");
    ChildWindow child(cls, "gone");
    ASSERT_NE(child.hwnd, nullptr);
    EXPECT_TRUE(PostMessageW(child.hwnd, kDestroy, 0, 0));
    std::string line;
    ASSERT_TRUE(child.process.readLine(line));
    EXPECT_EQ(line, "destroyed");
    EXPECT_FALSE(IsWindow(child.hwnd));
    EXPECT_FALSE(PostMessageW(child.hwnd, kPosted, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageW(child.hwnd, kDouble, 1, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(FindWindowW(platform::Utf8ToWide(cls).c_str(), nullptr), nullptr);

    ChildWindow second(cls, "alive");
    ASSERT_NE(second.hwnd, nullptr);
    EXPECT_EQ(SendMessageW(second.hwnd, kDouble, 4, 0), 8);
    second.process.kill(SIGKILL);
    second.process.wait();
    EXPECT_FALSE(IsWindow(second.hwnd));
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutW(second.hwnd, kDouble, 1, 0, SMTO_NORMAL, 20000, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessageW(second.hwnd, kPosted, 0, 0));
    EXPECT_EQ(FindWindowW(platform::Utf8ToWide(cls).c_str(), nullptr), nullptr);
    child.process.kill(SIGKILL);
}

// A new title rewrites the window's entry file; a poster that holds a route
// to the old file still reaches the window, with no post refused or lost,
// whether the title changed between posts (a send) or while they flowed (a
// post). Once destroyed, the window refuses posts.
TEST(MessageBusProcesses, RetitledWindowKeepsItsPosts)
{
    km::test::TempHome home;
    const std::string cls = unique("KmRetitled"), title = unique("retitled");
    ChildWindow child(cls, title);
    ASSERT_NE(child.hwnd, nullptr);
    WPARAM posted = 0;
    constexpr WPARAM kRounds = 20;
    for (WPARAM round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(PostMessageW(child.hwnd, kPosted, posted++, 0)) << "round " << round << ": " << GetLastError();
        if (round % 2 == 0) {
            ASSERT_EQ(SendMessageW(child.hwnd, kRetitle, round, 0), 1);
        } else {
            ASSERT_TRUE(PostMessageW(child.hwnd, kRetitle, round, 0));
        }
    }
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(PostMessageW(child.hwnd, kPosted, posted++, 0)) << GetLastError();
    EXPECT_EQ(SendMessageW(child.hwnd, kReport, 0, 0), static_cast<LRESULT>(posted * 2 + 1));
    const std::string last = title + "-" + std::to_string(kRounds - 1);
    wchar_t text[128];
    ASSERT_GT(GetWindowTextW(child.hwnd, text, 128), 0);
    EXPECT_EQ(platform::WideToUtf8(text), last);
    EXPECT_EQ(FindWindowW(platform::Utf8ToWide(cls).c_str(), platform::Utf8ToWide(last).c_str()), child.hwnd);
    EXPECT_EQ(FindWindowW(platform::Utf8ToWide(cls).c_str(), platform::Utf8ToWide(title).c_str()), nullptr);

    EXPECT_TRUE(PostMessageW(child.hwnd, kDestroy, 0, 0));
    std::string line;
    ASSERT_TRUE(child.process.readLine(line));
    EXPECT_EQ(line, "destroyed");
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(child.hwnd, kPosted, posted, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    child.process.kill(SIGKILL);
}

// Another process posting to two of our windows: destroying one makes its
// posts fail there at once, while the other, retitled or not, still takes
// them.
TEST(MessageBusProcesses, PostsFailForTheDestroyedWindowOnly)
{
    km::test::TempHome home;
    std::atomic<int> toFirst{0}, toSecond{0};
    auto counting = [](std::atomic<int>& n) {
        return [&n](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == WM_USER + 7)
                ++n;
            return 0;
        };
    };
    HWND first = platform::RegisterMessageWindow(L"KmTwoWindows", L"first", counting(toFirst));
    HWND second = platform::RegisterMessageWindow(L"KmTwoWindows", L"second", counting(toSecond));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    platform::SetMessagePumpThread();
    ChildWindow child(unique("KmPoster"), "poster");
    ASSERT_NE(child.hwnd, nullptr);
    auto childPosts = [&](HWND to) {
        return SendMessageW(child.hwnd, kPostTo, reinterpret_cast<WPARAM>(to), 0);
    };
    auto arrive = [&](std::atomic<int>& n, int count) {
        return km::test::waitUntil([&] {
            platform::PumpMessages(10);
            return n == count;
        });
    };
    // The child's routes to both are made while both live.
    EXPECT_EQ(childPosts(first), 1);
    EXPECT_EQ(childPosts(second), 1);
    EXPECT_TRUE(arrive(toFirst, 1));
    EXPECT_TRUE(arrive(toSecond, 1));

    ASSERT_TRUE(DestroyWindow(first));
    EXPECT_EQ(childPosts(first), -static_cast<LRESULT>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(childPosts(second), 1);
    EXPECT_TRUE(arrive(toSecond, 2));
    ASSERT_TRUE(SetWindowTextW(second, L"second, retitled"));
    EXPECT_EQ(childPosts(second), 1);
    EXPECT_TRUE(arrive(toSecond, 3));
    EXPECT_EQ(childPosts(first), -static_cast<LRESULT>(ERROR_INVALID_WINDOW_HANDLE));
    platform::PumpMessages(0);
    EXPECT_EQ(toFirst, 1);

    ASSERT_TRUE(DestroyWindow(second));
    EXPECT_EQ(childPosts(second), -static_cast<LRESULT>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(child.close(), 0);
}

TEST(MessageBusProcesses, ProcessDyingBeforeItAnswersFailsTheSend)
{
    km::test::TempHome home;
    ChildWindow child(unique("KmDies"), unique("dies"));
    ASSERT_NE(child.hwnd, nullptr);
    std::atomic<int> outcome{-1};
    std::atomic<DWORD> error{0};
    std::thread sender([&] {
        DWORD_PTR result = 0;
        // The child blocks on this one; it is killed instead of answering.
        outcome = static_cast<int>(SendMessageTimeoutW(child.hwnd, kBlock, 0, 0, SMTO_NORMAL, 60000, &result));
        error = GetLastError();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    child.process.kill(SIGKILL);
    child.process.wait();
    sender.join(); // long before the 60 s time-out
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(error, ERROR_INVALID_WINDOW_HANDLE);
}

// A send without a time-out reads its answer from the socket itself: the
// receiver dying instead of answering ends the wait with a failure.
TEST(MessageBusProcesses, ReceiverDyingFailsASendWithoutTimeOut)
{
    km::test::TempHome home;
    ChildWindow child(unique("KmDiesUntimed"), unique("dies-untimed"));
    ASSERT_NE(child.hwnd, nullptr);
    std::atomic<bool> done{false};
    std::atomic<LRESULT> outcome{-1};
    std::atomic<DWORD> error{0};
    std::thread sender([&] {
        SetLastError(0);
        outcome = SendMessageW(child.hwnd, kBlock, 0, 0); // the child blocks on it
        error = GetLastError();
        done = true;
    });
    ASSERT_TRUE(waitUntilHeld(child.hwnd));
    EXPECT_FALSE(done);
    child.process.kill(SIGKILL);
    child.process.wait();
    const bool ended = km::test::waitUntil([&] { return done.load(); }, std::chrono::seconds(20));
    if (!ended) {
        sender.detach(); // a hung send: the test fails below rather than hanging
        FAIL() << "the send did not end when its receiver died";
    }
    sender.join();
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(error, ERROR_INVALID_WINDOW_HANDLE);
}

// Another process's message reaches a pumping thread that waits for one,
// and, once it waits no longer, reaches it through the queue's descriptor
// (as an event loop watching it sees): the I/O thread takes the
// connections back. The child's connection to us is made during the first
// wait.
TEST(MessageBusProcesses, MessagesFromOtherProcessesReachAWaitingAndAnIdlePump)
{
    km::test::TempHome home;
    std::atomic<int> handled{0};
    HWND mine = platform::RegisterMessageWindow(L"KmPumpWays", L"pump-ways", [&](HWND, UINT msg, WPARAM, LPARAM lp) -> LRESULT {
        if (msg != WM_USER + 7)
            return 0;
        ++handled;
        return lp * 10;
    });
    ASSERT_NE(mine, nullptr);
    platform::SetMessagePumpThread();
    ChildWindow child(unique("KmPumpWays"), "pump-ways-child");
    ASSERT_NE(child.hwnd, nullptr);
    struct Case {
        const char* what;
        bool waiting; // the pumping thread waits in PumpMessages; else on the descriptor
    };
    const Case cases[] = {{"waiting pump", true}, {"idle pump", false}, {"waiting again", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = handled;
        if (!c.waiting) {
            EXPECT_EQ(platform::PumpMessages(20), 0); // waits a moment, then leaves
        }
        std::atomic<LRESULT> answer{0};
        // The child sends to our window while it answers this.
        std::thread asker([&] {
            DWORD_PTR r = 0; // bounded, so a lost message fails the test rather than hanging it
            if (SendMessageTimeoutW(child.hwnd, kCallBack, reinterpret_cast<WPARAM>(mine), 4, SMTO_NORMAL, 30000, &r))
                answer = static_cast<LRESULT>(r);
        });
        if (c.waiting) {
            for (int i = 0; i < 20 && handled == before; ++i)
                platform::PumpMessages(1000);
        } else {
            pollfd fd{platform::MessageQueueNotifyFd(), POLLIN, 0};
            const bool announced = poll(&fd, 1, 20000) == 1;
            EXPECT_TRUE(announced) << "no message announced";
            if (announced) {
                EXPECT_EQ(platform::PumpMessages(0), 1);
            }
            for (int i = 0; i < 20 && handled == before; ++i)
                platform::PumpMessages(1000); // so the asker ends either way
        }
        asker.join();
        EXPECT_EQ(handled, before + 1);
        EXPECT_EQ(answer, 41);
    }
    EXPECT_EQ(child.close(), 0);
    DestroyWindow(mine);
}

TEST(MessageBusProcesses, NestedSendsBetweenTwoProcessesDoNotDeadlock)
{
    km::test::TempHome home;
    HWND mine = platform::RegisterMessageWindow(L"KmParent", L"parent", [](HWND, UINT msg, WPARAM, LPARAM lp) -> LRESULT {
        return msg == WM_USER + 7 ? lp * 10 : 0;
    });
    ASSERT_NE(mine, nullptr);
    platform::SetMessagePumpThread();
    ChildWindow child(unique("KmNested"), "nested");
    ASSERT_NE(child.hwnd, nullptr);
    // The child, while answering us, sends to our window; we answer that
    // while waiting.
    EXPECT_EQ(SendMessageW(child.hwnd, kCallBack, reinterpret_cast<WPARAM>(mine), 5), 51);
    EXPECT_EQ(child.close(), 0);
    DestroyWindow(mine);
}

// A sender that read its answer itself leaves the connection for the next
// one; whichever thread sends next, and however it waits, is answered, and
// the posts between the sends arrive all and in order.
TEST(MessageBusProcesses, EverySenderIsAnsweredWhoeverSentBefore)
{
    km::test::TempHome home;
    HWND mine = platform::RegisterMessageWindow(L"KmTurns", L"turns", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ASSERT_NE(mine, nullptr);
    platform::SetMessagePumpThread();
    ChildWindow child(unique("KmTurns"), "turns-child");
    ASSERT_NE(child.hwnd, nullptr);
    struct Case {
        const char* what;
        bool pumpingThread; // else another thread, which waits without bound
        UINT flags;
    };
    const Case cases[] = {
        {"another thread", false, SMTO_NORMAL},
        {"the pumping thread right after it", true, SMTO_NORMAL},
        {"the pumping thread, blocking", true, SMTO_BLOCK},
        {"the pumping thread again", true, SMTO_NORMAL},
        {"another thread again", false, SMTO_NORMAL},
    };
    WPARAM posted = 0;
    WPARAM n = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // More than one batch of taken reports comes back between sends.
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(PostMessageW(child.hwnd, kPosted, posted++, 0));
        ++n;
        LRESULT got = 0;
        if (c.pumpingThread) {
            DWORD_PTR r = 0; // bounded: a lost answer fails rather than hangs
            ASSERT_NE(SendMessageTimeoutW(child.hwnd, kDouble, n, 0, c.flags, 30000, &r), 0);
            got = static_cast<LRESULT>(r);
        } else {
            std::thread([&] { got = SendMessageW(child.hwnd, kDouble, n, 0); }).join();
        }
        EXPECT_EQ(got, static_cast<LRESULT>(n * 2));
    }
    EXPECT_EQ(SendMessageW(child.hwnd, kReport, 0, 0), static_cast<LRESULT>(posted * 2 + 1));
    EXPECT_EQ(child.close(), 0);
    DestroyWindow(mine);
}

// A handler learns which process sent what it handles: a window can take
// commands from its owner only.
TEST(MessageBusProcesses, HandlersSeeTheSendingProcess)
{
    km::test::TempHome home;
    std::vector<DWORD> senders;
    HWND mine = platform::RegisterMessageWindow(L"KmSenderSeen", L"mine", [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_USER + 7 || msg == WM_USER + 10)
            senders.push_back(platform::MessageSenderProcessId());
        return 0;
    });
    ASSERT_NE(mine, nullptr);
    platform::SetMessagePumpThread();
    EXPECT_EQ(platform::MessageSenderProcessId(), 0u) << "outside a handler";

    // Our own post and send.
    ASSERT_TRUE(PostMessageW(mine, WM_USER + 10, 0, 0));
    platform::PumpMessages(0);
    SendMessageW(mine, WM_USER + 10, 0, 0);
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(senders[0], static_cast<DWORD>(getpid()));
    EXPECT_EQ(senders[1], static_cast<DWORD>(getpid()));

    // Across processes, both ways: the child sees us; we see the child in a
    // send it makes while answering ours, and the outer sender is back after.
    ChildWindow child(unique("KmSender"), "sender");
    ASSERT_NE(child.hwnd, nullptr);
    EXPECT_EQ(SendMessageW(child.hwnd, kSender, 0, 0), static_cast<LRESULT>(getpid()));
    senders.clear();
    SendMessageW(child.hwnd, kCallBack, reinterpret_cast<WPARAM>(mine), 1);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], static_cast<DWORD>(child.process.pid()));
    EXPECT_EQ(platform::MessageSenderProcessId(), 0u);
    EXPECT_EQ(child.close(), 0);
    DestroyWindow(mine);
}

// A pumping thread that sends with SMTO_BLOCK does not handle what is sent
// to it meanwhile: the child's nested send waits, our send times out, and
// the nested send is handled by the next pump.
TEST(MessageBusProcesses, BlockingSendDoesNotHandleNestedSends)
{
    km::test::TempHome home;
    int calls = 0;
    HWND mine = platform::RegisterMessageWindow(L"KmBlocking", L"blocking", [&](HWND, UINT msg, WPARAM, LPARAM lp) -> LRESULT {
        ++calls;
        return msg == WM_USER + 7 ? lp * 10 : 0;
    });
    ASSERT_NE(mine, nullptr);
    platform::SetMessagePumpThread();
    ChildWindow child(unique("KmBlockingChild"), "blocking child");
    ASSERT_NE(child.hwnd, nullptr);
    DWORD_PTR result = 0;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutW(child.hwnd, kCallBack, reinterpret_cast<WPARAM>(mine), 5, SMTO_BLOCK, 300, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(km::test::waitUntil([&] {
        platform::PumpMessages(10);
        return calls == 1;
    }));
    // Without the flag the same exchange completes inside the send.
    EXPECT_EQ(SendMessageTimeoutW(child.hwnd, kCallBack, reinterpret_cast<WPARAM>(mine), 6, SMTO_NORMAL, 20000, &result), 1);
    EXPECT_EQ(result, 61u);
    EXPECT_EQ(child.close(), 0);
    DestroyWindow(mine);
}

// SMTO_ABORTIFHUNG against another process whose pumping thread has left
// messages waiting for 5 s (the child's tick count runs a thousand times
// fast): the send fails at once instead of waiting for the handler.
TEST(MessageBusProcesses, AbortIfHungFailsAtOnceAgainstAHungProcess)
{
    km::test::TempHome home;
    const std::string title = unique("hung");
    setenv("KM_CHILD_FAST_TICKS", "1", 1);
    ChildWindow child(unique("KmHungChild"), title);
    unsetenv("KM_CHILD_FAST_TICKS");
    ASSERT_NE(child.hwnd, nullptr);
    std::atomic<bool> released{false};
    std::thread blocker([&] {
        SendMessageW(child.hwnd, kBlock, 0, 0); // holds the child's pump
        released = true;
    });
    ASSERT_TRUE(waitUntilHeld(child.hwnd));
    ASSERT_TRUE(PostMessageW(child.hwnd, kPosted, 0, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // 20 s of the child's ticks
    DWORD_PTR result = 0;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutW(child.hwnd, kDouble, 2, 0, SMTO_ABORTIFHUNG, 60000, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_FALSE(released) << "it did not wait for the held pump";
    ASSERT_TRUE(releaseBlocked(title));
    blocker.join();
    EXPECT_EQ(SendMessageW(child.hwnd, kDouble, 4, 0), 8); // the queue is drained
    EXPECT_EQ(SendMessageTimeoutW(child.hwnd, kDouble, 3, 0, SMTO_ABORTIFHUNG, 60000, &result), 1);
    EXPECT_EQ(result, 6u);
    EXPECT_EQ(child.close(), 0);
}

// Another process's queue is bounded as ours: with its pumping thread held
// in a handler, 10,000 posts are taken and the next one fails at the poster.
TEST(MessageBusProcesses, PostsToAStalledProcessAreBounded)
{
    km::test::TempHome home;
    const std::string title = unique("stalled");
    ChildWindow child(unique("KmStalled"), title);
    ASSERT_NE(child.hwnd, nullptr);
    std::thread blocker([&] { SendMessageW(child.hwnd, kBlock, 0, 0); }); // holds the child's pump
    ASSERT_TRUE(waitUntilHeld(child.hwnd));
    for (WPARAM i = 0; i < 10000; ++i)
        ASSERT_TRUE(PostMessageW(child.hwnd, kPosted, i, 0)) << i;
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(child.hwnd, kPosted, 10000, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    ASSERT_TRUE(releaseBlocked(title));
    blocker.join();
    EXPECT_EQ(SendMessageW(child.hwnd, kReport, 0, 0), static_cast<LRESULT>(10000 * 2 + 1));
    // The posts taken are counted off by the time a later send returns: the
    // whole bound is there again.
    for (WPARAM i = 0; i < 10000; ++i)
        ASSERT_TRUE(PostMessageW(child.hwnd, kPosted, i, 0)) << i;
    EXPECT_EQ(child.close(), 0);
}

// A send that read its answer itself leaves the connection out of the I/O
// thread's watch for a while; the receiver's reports of posts it took, which
// come on that connection, are still read without another send, so a poster
// the receiver keeps up with gets past the bound of posts outstanding.
TEST(MessageBusProcesses, TakenPostsAreCountedOffWithoutAnotherSend)
{
    km::test::TempHome home;
    ChildWindow child(unique("KmCountedOff"), unique("counted-off"));
    ASSERT_NE(child.hwnd, nullptr);
    LRESULT doubled = 0;
    std::thread([&] { doubled = SendMessageW(child.hwnd, kDouble, 21, 0); }).join(); // not a pumping thread
    EXPECT_EQ(doubled, 42);
    constexpr WPARAM kPosts = 3 * 10000;
    for (WPARAM i = 0; i < kPosts; ++i) {
        bool posted = false;
        DWORD error = 0;
        km::test::waitUntil([&] {
            posted = PostMessageW(child.hwnd, kPosted, i, 0) != FALSE;
            error = posted ? 0 : GetLastError();
            return posted || error != ERROR_NOT_ENOUGH_QUOTA; // held at the bound until reports come
        });
        ASSERT_TRUE(posted) << "post " << i << ": error " << error;
    }
    EXPECT_EQ(SendMessageW(child.hwnd, kReport, 0, 0), static_cast<LRESULT>(kPosts * 2 + 1));
    EXPECT_EQ(child.close(), 0);
}

// Copy data too large for one frame is refused by the sender; the
// connection every thread shares stays up, so another thread's sends go on.
TEST(MessageBusProcesses, OversizeCopyDataFailsAtTheSenderOnly)
{
    km::test::TempHome home;
    ChildWindow child(unique("KmOversize"), unique("oversize"));
    ASSERT_NE(child.hwnd, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0}, wrong{0};
    std::thread other([&] {
        for (WPARAM i = 1; !stop || answered < 20; ++i) {
            if (SendMessageW(child.hwnd, kDouble, i, 0) == static_cast<LRESULT>(i * 2))
                ++answered;
            else
                ++wrong;
        }
    });
    std::vector<char> bytes(64u * 1024 * 1024 + 1, 'x');
    COPYDATASTRUCT cds{1, static_cast<DWORD>(bytes.size()), bytes.data()};
    SetLastError(0);
    EXPECT_EQ(SendMessageW(child.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The largest that fits goes through whole.
    cds.cbData = 64u * 1024 * 1024 - 50; // the frame's 64 MiB less its 50 bytes of header
    const std::string fits(bytes.data(), cds.cbData);
    EXPECT_EQ(SendMessageW(child.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)),
              static_cast<LRESULT>(cds.cbData) * 1000003 + fnvFolded(fits));
    cds.cbData += 1;
    EXPECT_EQ(SendMessageW(child.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    stop = true;
    other.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(IsWindow(child.hwnd));
    EXPECT_EQ(child.close(), 0);
}

// A handle of a dead process must not reach a later process that got the
// same pid. The pid is forced in a pid namespace of the test's own (needs
// root; skipped elsewhere).
TEST(MessageBusProcesses, HandleOfADeadProcessFailsAfterItsPidIsReused)
{
    km::test::TempDir nsDir;
    bool inside = false;
    km::test::RunInsideOwnPidNamespace(nsDir.path(), inside);
    if (!inside)
        return;
    km::test::TempHome home;
    const std::string cls = unique("KmReused");
    ChildWindow first(cls, "first");
    ASSERT_NE(first.hwnd, nullptr);
    const pid_t pid = first.process.pid();
    const HWND old = first.hwnd;
    first.process.kill(SIGKILL);
    first.process.wait();

    std::unique_ptr<ChildWindow> second;
    const auto reuse = km::test::StartWithPid(
        pid,
        [&] {
            second = std::make_unique<ChildWindow>(cls, "second");
            return second->process.pid();
        },
        [&] { second.reset(); });
    if (reuse != km::test::PidReuse::Done)
        GTEST_SKIP() << km::test::SkipReason(reuse);
    ASSERT_NE(second->hwnd, nullptr);
    EXPECT_NE(second->hwnd, old) << "the later process has handles of its own";
    EXPECT_FALSE(IsWindow(old));
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(old, kPosted, 1, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageW(old, kDouble, 2, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    wchar_t text[16];
    EXPECT_EQ(GetWindowTextW(old, text, 16), 0);
    // The new window works and saw nothing meant for the old one.
    EXPECT_EQ(SendMessageW(second->hwnd, kReport, 0, 0), 1);
    EXPECT_EQ(second->close(), 0);
}

TEST(MessageBusProcesses, OtherUsersAreRefused)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    km::test::TempHome home;
    int seen = 0;
    HWND mine = platform::RegisterMessageWindow(L"KmGuarded", L"guarded", [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_USER + 99)
            ++seen;
        return 0;
    });
    ASSERT_NE(mine, nullptr);
    // Open the folder and socket to everyone, so only the credential check
    // stands between another user and our window.
    const std::string folder = platform::RuntimeFolder() + "/km-bus";
    const std::string socketPath = folder + "/p-" + std::to_string(getpid()) + ".sock";
    ASSERT_EQ(chmod(platform::RuntimeFolder().c_str(), 0755), 0);
    ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(socketPath.c_str(), 0777), 0);

    // A post frame for our window, as the bus writes it.
    std::string frame;
    auto put = [&](auto v) { frame.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(uint32_t(0));
    put(uint8_t(1));
    put(uint64_t(0));
    put(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(mine)));
    put(uint32_t(WM_USER + 99));
    put(uint64_t(0));
    put(int64_t(0));
    put(uint8_t(0));
    put(uint64_t(0));
    put(uint32_t(0));
    const auto length = static_cast<uint32_t>(frame.size() - 4);
    std::memcpy(frame.data(), &length, 4);

    const pid_t pid = fork();
    if (pid == 0) {
        // Child: become "nobody", connect, send, and see the door close.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            _exit(11);
        (void)!send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        char c;
        _exit(read(fd, &c, 1) <= 0 ? 0 : 12); // closed or reset by the server
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0); // connected, then cut off
    platform::PumpMessages(50);
    EXPECT_EQ(seen, 0);
    // The same frame from our own user is delivered.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    EXPECT_TRUE(km::test::waitUntil([&] {
        platform::PumpMessages(10);
        return seen == 1;
    }));
    close(fd);
    DestroyWindow(mine);
}

} // namespace
