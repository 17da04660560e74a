#pragma once

#include "Mishap/minidumpformat.h"

#include <csignal>
#include <cstdint>

namespace km::crash {

// Signals that end a process and are turned into a dump. SIGTRAP (a
// breakpoint or single step) is left alone, as debuggers expect.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// The exception code a dump records for a signal and its si_code.
uint32_t exceptionCodeForSignal(int signal, int signalCode);

// Fills an exception record and, on x86-64, a context record
// (minidump::amd64::kContextSize bytes) from a signal. `context` may be null.
// Safe inside a signal handler.
void describeSignal(int signal, const siginfo_t* info, const void* ucontext,
                    minidump::ExceptionRecord& record, uint8_t* context);

} // namespace km::crash

namespace km::crash {
#if defined(__x86_64__)
constexpr bool kContextSupported = true;
#else
constexpr bool kContextSupported = false;
#endif
} // namespace km::crash
