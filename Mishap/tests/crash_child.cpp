// Test helper: calls InitCrashHandler as told, waits until the handler is in
// force, prints "ready <thread id>" and then ends the way the first argument
// says.
//
//   mishap_crash_child <mode> [<app name> <dump folder> <type>]...
//
// "@null" stands for a null pointer. Modes: segv, segv-thread, abort, fpe,
// prev-segv (with a handler of its own),
// segv-two-threads, overflow, purecall, trap, exit, stop-then-segv.

#include "Mishap/mishap.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" void __cxa_pure_virtual();

namespace {

std::wstring widen(const char* text)
{
    std::wstring out;
    std::mbstate_t state{};
    wchar_t wc;
    size_t left = std::strlen(text);
    while (left) {
        const size_t n = std::mbrtowc(&wc, text, left, &state);
        if (n == 0 || n > left)
            break;
        out += wc;
        text += n;
        left -= n;
    }
    return out;
}

bool handlerChanged(const struct sigaction& before)
{
    struct sigaction now {};
    sigaction(SIGABRT, nullptr, &now);
    return now.sa_sigaction != before.sa_sigaction || now.sa_handler != before.sa_handler;
}

void ready()
{
    std::printf("ready %d\n", static_cast<int>(gettid()));
    std::fflush(stdout);
}

volatile bool g_stopRecursion = false;

__attribute__((noinline)) int recurse(int depth)
{
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (g_stopRecursion)
        return pad[0];
    return recurse(depth + 1) + pad[0];
}

// A real hardware divide fault, also in sanitized builds.
__attribute__((no_sanitize_undefined, noinline)) int divide(int a, int b)
{
    return a / b;
}

[[noreturn]] void crash(const std::string& mode)
{
    if (mode == "stop-then-segv")
        raise(SIGSTOP); // the test changes the world around us meanwhile
    if (mode == "segv" || mode == "segv-thread" || mode == "stop-then-segv") {
        volatile uintptr_t where = 0x18; // an unmapped page; the dump shows this address
        *reinterpret_cast<volatile int*>(where) = 1;
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "fpe") {
        volatile int zero = 0;
        volatile int value = divide(7, zero);
        (void)value;
    } else if (mode == "overflow") {
        recurse(0);
    } else if (mode == "purecall") {
        // What a call through a pure virtual slot runs (the compiler is free
        // to drop such a call written out in C++, since it is undefined).
        __cxa_pure_virtual();
    } else if (mode == "trap") {
        raise(SIGTRAP);
    }
    std::_Exit(mode == "exit" ? 0 : 3);
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];

    // "prev-" modes: a handler of the program's own is in place before ours.
    std::string how = mode;
    if (how.rfind("prev-", 0) == 0) {
        how = how.substr(5);
        struct sigaction own {};
        own.sa_handler = [](int) {
            const char text[] = "previous handler\n";
            (void)!write(STDOUT_FILENO, text, sizeof text - 1);
            _exit(42);
        };
        sigemptyset(&own.sa_mask);
        sigaction(SIGSEGV, &own, nullptr);
    }

    struct sigaction before {};
    sigaction(SIGABRT, nullptr, &before);

    std::vector<std::wstring> keep;
    bool anyValid = false;
    for (int i = 2; i + 2 < argc; i += 3) {
        auto arg = [&](int k) -> const wchar_t* {
            if (std::strcmp(argv[k], "@null") == 0)
                return nullptr;
            keep.push_back(widen(argv[k]));
            return keep.back().c_str();
        };
        keep.reserve(keep.size() + 2);
        const wchar_t* app = arg(i);
        const wchar_t* folder = arg(i + 1);
        InitCrashHandler(app, folder, std::atoi(argv[i + 2]));
        anyValid = anyValid || (app && *app);
    }
    if (anyValid) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!handlerChanged(before)) {
            if (std::chrono::steady_clock::now() > end) {
                std::printf("not installed\n");
                return 4;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    if (how != mode) {
        ready();
        crash(how);
    }
    if (mode == "segv-two-threads") {
        // Both fault at about the same time; the dumps are made one after
        // another, and the first one ends the process.
        ready();
        std::thread a([] { crash("segv"); });
        std::thread b([] { crash("segv"); });
        a.join();
        b.join();
    }
    if (mode == "segv-thread") {
        std::thread([&] {
            ready();
            crash(mode);
        }).join();
    }
    ready();
    crash(mode);
}
