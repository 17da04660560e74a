// A second process for the platform tests. The first argument picks a role;
// it reports on stdout, one line per step, and otherwise waits to be killed
// or told to leave through the object under test.

#include "platform/time.h"
#include <platform/overrides.h>
#include "platform/win32.h"

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::wstring wide(const char* s) { return platform::Utf8ToWide(s); }

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

[[noreturn]] void waitForEver()
{
    for (;;)
        pause();
}

// mutex <name>: own the named mutex, report, hold it until killed.
int holdMutex(const char* name)
{
    HANDLE m = CreateMutexW(nullptr, TRUE, wide(name).c_str());
    const DWORD err = GetLastError();
    if (!m) {
        say("failed " + std::to_string(err));
        return 2;
    }
    const DWORD w = WaitForSingleObject(m, 0); // recursive: already ours
    say("owned " + std::to_string(err) + " " + std::to_string(w));
    waitForEver();
}

// shm <mapping> <go-event> <done-event>: wait for go, read the parent's text
// at offset 0, write "child:" + text at offset 4096, set done.
int sharedMemory(const char* mapping, const char* go, const char* done)
{
    HANDLE map = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, wide(mapping).c_str());
    HANDLE goEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, wide(go).c_str());
    HANDLE doneEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, wide(done).c_str());
    if (!map || !goEvent || !doneEvent) {
        say("open failed " + std::to_string(GetLastError()));
        return 2;
    }
    auto* mem = static_cast<char*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!mem) {
        say("map failed");
        return 2;
    }
    say("ready");
    if (WaitForSingleObject(goEvent, 20000) != WAIT_OBJECT_0) {
        say("no go");
        return 3;
    }
    const std::string text(mem);
    std::string reply = "child:" + text;
    std::memcpy(mem + 4096, reply.c_str(), reply.size() + 1);
    UnmapViewOfFile(mem);
    SetEvent(doneEvent);
    say("done");
    return 0;
}

// event-wait <name> <ms>: 0 when signalled, 1 on time-out, 2 when missing.
int eventWait(const char* name, const char* ms)
{
    HANDLE e = OpenEventW(SYNCHRONIZE, FALSE, wide(name).c_str());
    if (!e)
        return 2;
    say("waiting");
    return WaitForSingleObject(e, static_cast<DWORD>(std::atoi(ms))) == WAIT_OBJECT_0 ? 0 : 1;
}

// event-set <name>
int eventSet(const char* name)
{
    HANDLE e = OpenEventW(EVENT_MODIFY_STATE, FALSE, wide(name).c_str());
    if (!e)
        return 2;
    return SetEvent(e) ? 0 : 1;
}

// pid-exit <file> <code>: leaves its pid in the file (whole or not at all),
// then ends with the code.
int pidExit(const char* file, const char* code)
{
    const std::string tmp = std::string(file) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f)
        return 2;
    std::fprintf(f, "%d\n", static_cast<int>(getpid()));
    std::fclose(f);
    if (std::rename(tmp.c_str(), file) != 0)
        return 2;
    return std::atoi(code);
}

// race <kind> <name>: says "ready", waits for a line on its input, then
// creates the named mutex (asking for ownership), event or file mapping and
// says "made <error> <check>"; check is the wait result for a mutex or
// event, and for a mapping 1 when a full view of it maps. Holds it until
// killed.
int race(const std::string& kind, const char* name)
{
    say("ready");
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 3;
    HANDLE h = nullptr;
    DWORD err = 0;
    unsigned long check = 0;
    if (kind == "mutex") {
        h = CreateMutexW(nullptr, TRUE, wide(name).c_str());
        err = GetLastError();
        if (h)
            check = WaitForSingleObject(h, 0);
    } else if (kind == "event") {
        h = CreateEventW(nullptr, TRUE, FALSE, wide(name).c_str());
        err = GetLastError();
        if (h)
            check = WaitForSingleObject(h, 0);
    } else if (kind == "mapping") {
        h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, wide(name).c_str());
        err = GetLastError();
        void* view = h ? MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 65536) : nullptr;
        check = view ? 1 : 0;
    }
    if (!h) {
        say("failed " + std::to_string(err));
        return 2;
    }
    say("made " + std::to_string(err) + " " + std::to_string(check));
    waitForEver();
}

// Message ids of the window role.
constexpr UINT kPosted = WM_USER + 1;    // wParam: sequence number, recorded
constexpr UINT kReport = WM_USER + 2;    // sent: count * 2 + (1 when in order)
constexpr UINT kDouble = WM_USER + 3;    // sent: wParam * 2
constexpr UINT kBlock = WM_USER + 4;     // sent: waits for the named event in the title + "-release"
constexpr UINT kDestroy = WM_USER + 5;   // posted: destroys the window
constexpr UINT kCallBack = WM_USER + 6;  // sent: SendMessage(wParam as HWND, WM_USER + 7, lParam) + 1
constexpr UINT kLastData = WM_USER + 8;  // sent: dwData of the last WM_COPYDATA
constexpr UINT kSender = WM_USER + 9;    // sent: the sender's process id as the handler sees it
constexpr UINT kRetitle = WM_USER + 10;  // posted or sent: the title becomes "<title>-<wParam>"
constexpr UINT kPostTo = WM_USER + 11;   // sent: PostMessage(wParam as HWND, WM_USER + 7, 0, lParam):
                                         // 1, or minus the last error

// window <class> <title>: a message window answering the ids above; a
// WM_COPYDATA returns cbData * 1000003 + FNV-1a of the bytes folded to 16 bits.
int messageWindow(const char* cls, const char* title)
{
    std::vector<WPARAM> seen;
    ULONG_PTR lastData = 0;
    HWND self = nullptr;
    bool quit = false;
    const std::string releaseName = std::string(title) + "-release";
    HANDLE release = CreateEventW(nullptr, FALSE, FALSE, wide(releaseName.c_str()).c_str());
    self = platform::RegisterMessageWindow(wide(cls), wide(title), [&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        switch (msg) {
        case kPosted:
            seen.push_back(wp);
            return 0;
        case kReport: {
            bool ordered = true;
            for (size_t i = 1; i < seen.size(); ++i)
                ordered = ordered && seen[i] == seen[i - 1] + 1;
            return static_cast<LRESULT>(seen.size() * 2 + (ordered ? 1 : 0));
        }
        case kDouble:
            return static_cast<LRESULT>(wp * 2);
        case kBlock:
            return WaitForSingleObject(release, 20000) == WAIT_OBJECT_0 ? 1 : 0;
        case kDestroy:
            DestroyWindow(h);
            say("destroyed");
            return 0;
        case kCallBack:
            return SendMessageW(reinterpret_cast<HWND>(wp), WM_USER + 7, 0, lp) + 1;
        case kLastData:
            return static_cast<LRESULT>(lastData);
        case kSender:
            return static_cast<LRESULT>(platform::MessageSenderProcessId());
        case kPostTo:
            return PostMessageW(reinterpret_cast<HWND>(wp), WM_USER + 7, 0, lp) ? 1
                                                                                : -static_cast<LRESULT>(GetLastError());
        case kRetitle:
            return SetWindowTextW(h, wide((std::string(title) + "-" + std::to_string(wp)).c_str()).c_str()) ? 1 : 0;
        case WM_COPYDATA: {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            lastData = cds->dwData;
            uint32_t h32 = 2166136261u;
            for (DWORD i = 0; i < cds->cbData; ++i) {
                h32 ^= static_cast<const unsigned char*>(cds->lpData)[i];
                h32 *= 16777619u;
            }
            return static_cast<LRESULT>(cds->cbData) * 1000003 + static_cast<LRESULT>((h32 ^ (h32 >> 16)) & 0xFFFF);
        }
        case WM_CLOSE:
            quit = true;
            return 0;
        default:
            return 0;
        }
    });
    if (!self) {
        say("register failed " + std::to_string(GetLastError()));
        return 2;
    }
    say("hwnd " + std::to_string(reinterpret_cast<uintptr_t>(self)));
    while (!quit)
        platform::PumpMessages(1000);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string role = argc > 1 ? argv[1] : "";
    // The tick count runs a thousand times fast, so a test sees this child's
    // pumping thread count as hung after 5 ms instead of 5 s.
    if (std::getenv("KM_CHILD_FAST_TICKS")) {
        platform::OverrideTickSource([] {
            return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
        });
    }
    if (role == "mutex" && argc == 3)
        return holdMutex(argv[2]);
    if (role == "shm" && argc == 5)
        return sharedMemory(argv[2], argv[3], argv[4]);
    if (role == "event-wait" && argc == 4)
        return eventWait(argv[2], argv[3]);
    if (role == "event-set" && argc == 3)
        return eventSet(argv[2]);
    if (role == "window" && argc == 4)
        return messageWindow(argv[2], argv[3]);
    if (role == "exit" && argc == 3)
        return std::atoi(argv[2]);
    if (role == "pid-exit" && argc == 4)
        return pidExit(argv[2], argv[3]);
    if (role == "race" && argc == 4)
        return race(argv[2], argv[3]);
    if (role == "sleep")
        waitForEver();
    if (role == "stdin") {
        // Reads standard input to its end: the byte count and an FNV-1a of them.
        std::string bytes;
        char buf[4096];
        for (;;) {
            const ssize_t n = read(0, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            bytes.append(buf, static_cast<size_t>(n));
        }
        uint32_t h = 2166136261u;
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 16777619u;
        }
        say("stdin " + std::to_string(bytes.size()) + " " + std::to_string(h));
        return 0;
    }
    if (role == "echo") {
        char cwd[4096];
        say(std::string("cwd ") + (getcwd(cwd, sizeof cwd) ? cwd : "?"));
        for (int i = 2; i < argc; ++i)
            say(std::string("arg ") + argv[i]);
        return 0;
    }
    std::fprintf(stderr, "usage: km_platform_child <role> ...\n");
    return 64;
}
