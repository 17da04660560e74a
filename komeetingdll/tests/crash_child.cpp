// Starts the middle layer in the program folder given as the first argument,
// waits until its crash handler is in force, prints "ready" and crashes.
#include <QString>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "komeetingdll/cglobal.h"
#include "testhooks.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    komeeting_test::SetProgramPath(QString::fromLocal8Bit(argv[1]));
    struct sigaction before {};
    sigaction(SIGSEGV, nullptr, &before);
    CGlobal::Instance();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        struct sigaction now {};
        sigaction(SIGSEGV, nullptr, &now);
        if (now.sa_sigaction != before.sa_sigaction || now.sa_handler != before.sa_handler)
            break;
        if (std::chrono::steady_clock::now() > limit)
            return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("ready\n");
    std::fflush(stdout);
    volatile uintptr_t where = 0x18; // an unmapped page
    *reinterpret_cast<volatile int*>(where) = 1;
    return 0;
}
