// A meeting room of its own for the older host's tests, run with a home and
// runtime folder of its own (so its host is not the test's single host): a
// bus window, the client's lock, and one host started from it with the key
// on standard input. Ends with its host; after the given seconds it ends the
// host itself.
// Usage: slatehostv1_test_room <seconds> <host program> <values...>
//   a value "ROOM" becomes this room's window; the key is our first input line.
#include <platform/msgbus.h>
#include <platform/process.h>
#include <platform/sync.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const int seconds = std::atoi(argv[1]);
    std::string key;
    if (!std::getline(std::cin, key) || key.empty())
        return 3;
    HWND room = platform::RegisterMessageWindow(L"KoMeetingRoom", L"room",
                                                [](HWND, UINT, WPARAM, LPARAM) { return LRESULT(0); });
    if (!room)
        return 4;
    HANDLE client = CreateMutexW(nullptr, TRUE, L"KoMeeting");
    auto wide = [](const std::string& s) { return std::wstring(s.begin(), s.end()); };
    std::vector<std::wstring> args;
    for (int i = 3; i < argc; ++i) {
        const std::string v = argv[i];
        args.push_back(v == "ROOM" ? std::to_wstring(reinterpret_cast<uintptr_t>(room)) : wide(v));
    }
    platform::ProcessOptions opt;
    opt.standardInput = key + "\n";
    platform::Process host = platform::StartProcess(wide(argv[2]), args, opt);
    if (!host.valid())
        return 5;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (WaitForSingleObject(host.handle(), 0) == DWORD(WAIT_TIMEOUT)) {
        if (std::chrono::steady_clock::now() >= end) {
            TerminateProcess(host.handle(), 9);
            WaitForSingleObject(host.handle(), 5000);
            break;
        }
        platform::PumpMessages(20);
    }
    DWORD code = 0;
    GetExitCodeProcess(host.handle(), &code);
    if (client)
        CloseHandle(client);
    DestroyWindow(room);
    return int(code);
}
