/*
 * Translates a Linux signal into the exception record and, on x86-64, the amd64 register context
 * that a minidump holds. describeSignal gets the code from exceptionCodeForSignal, fills the
 * parameters, then copies registers out of the kernel's ucontext, partly through put64. It keeps
 * no state and writes only to the two outputs it is handed, so the caller owns both buffers.
 */
#include "crashsignals.h"

#include <cstring>
#include <ucontext.h>

namespace km::crash {

namespace {

void put64(uint8_t* context, uint32_t offset, uint64_t value)
{
    std::memcpy(context + offset, &value, sizeof value);
}

} // namespace

// The sub-code matters just for SIGBUS, SIGILL and SIGFPE; one without a case of its own falls to
// that signal's general code, so SIGFPE with FPE_FLTINV gives kFloatInvalidOperation.
uint32_t exceptionCodeForSignal(int signal, int signalCode)
{
    namespace c = minidump::code;
    switch (signal) {
    case SIGSEGV:
        return c::kAccessViolation;
    case SIGBUS:
        return signalCode == BUS_ADRALN ? c::kDatatypeMisalignment : c::kInPageError;
    case SIGILL:
        return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? c::kPrivilegedInstruction
                                                                    : c::kIllegalInstruction;
    case SIGFPE:
        switch (signalCode) {
        case FPE_INTDIV:
            return c::kIntegerDivideByZero;
        case FPE_INTOVF:
            return c::kIntegerOverflow;
        case FPE_FLTDIV:
            return c::kFloatDivideByZero;
        case FPE_FLTOVF:
            return c::kFloatOverflow;
        case FPE_FLTUND:
            return c::kFloatUnderflow;
        case FPE_FLTRES:
            return c::kFloatInexactResult;
        case FPE_FLTSUB:
            return c::kArrayBoundsExceeded;
        default:
            return c::kFloatInvalidOperation;
        }
    case SIGABRT:
        return c::kFatalAppExit;
    case SIGTRAP:
        return c::kBreakpoint;
    default:
        return c::kNoncontinuable;
    }
}

void describeSignal(int signal, const siginfo_t* info, const void* ucontext,
                    minidump::ExceptionRecord& record, uint8_t* context)
{
    namespace p = minidump::param;
    // Fields not set below, such as the address when there is no ucontext, read as zero.
    std::memset(&record, 0, sizeof record);
    const int signalCode = info ? info->si_code : 0;
    record.exceptionCode = exceptionCodeForSignal(signal, signalCode);
    record.numberParameters = p::kCount;
    const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
    // si_addr shares storage with other members of siginfo_t, and for a signal such as SIGABRT
    // those bytes hold the sender's details, not an address.
    if (info && fault)
        record.exceptionInformation[p::kFaultAddress] = reinterpret_cast<uint64_t>(info->si_addr);
    record.exceptionInformation[p::kSignal] = static_cast<uint64_t>(signal);
    // Widening through int64_t keeps the sign: SI_TKILL, -6, is stored as 0xFFFFFFFFFFFFFFFA.
    record.exceptionInformation[p::kSignalCode] = static_cast<uint64_t>(static_cast<int64_t>(signalCode));

#if defined(__x86_64__)
    const auto* uc = static_cast<const ucontext_t*>(ucontext);
    if (!uc)
        return;
    const greg_t* g = uc->uc_mcontext.gregs;
    record.exceptionAddress = static_cast<uint64_t>(g[REG_RIP]);
    if (signal == SIGSEGV) {
        // Page-fault error code: bit 1 a write, bit 4 an instruction fetch.
        const auto err = static_cast<uint64_t>(g[REG_ERR]);
        // The fetch bit is tested first, so 0x14 gives 8, 0x6 gives 1 and 0x4, a plain read, gives
        // 0.
        record.exceptionInformation[p::kAccessKind] = (err & 0x10) ? 8 : (err & 0x2) ? 1 : 0;
    }
    if (!context)
        return;
    namespace a = minidump::amd64;
    std::memset(context, 0, a::kContextSize);
    const uint32_t flags = a::kContextAll;
    std::memcpy(context + a::kContextFlagsOffset, &flags, 4);
    // Register order of the amd64 context, which differs from the numbering of gregs; REG_RSP is
    // entry 4 and so lands at kRaxOffset + 32.
    static constexpr int kOrder[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP,
                                       REG_RSI, REG_RDI, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                       REG_R12, REG_R13, REG_R14, REG_R15};
    for (int i = 0; i < 16; ++i)
        put64(context, a::kRaxOffset + 8 * static_cast<uint32_t>(i), static_cast<uint64_t>(g[kOrder[i]]));
    put64(context, a::kRipOffset, static_cast<uint64_t>(g[REG_RIP]));
    const auto eflags = static_cast<uint32_t>(g[REG_EFL]);
    std::memcpy(context + a::kEFlagsOffset, &eflags, 4);
    const auto segments = static_cast<uint64_t>(g[REG_CSGSFS]); // cs, gs, fs in 16-bit slots
    // With 0x002b000000000033 cs is 0x33, while gs and fs are 0.
    const auto cs = static_cast<uint16_t>(segments);
    const auto gs = static_cast<uint16_t>(segments >> 16);
    const auto fs = static_cast<uint16_t>(segments >> 32);
    std::memcpy(context + a::kSegCsOffset, &cs, 2);
    std::memcpy(context + a::kSegGsOffset, &gs, 2);
    std::memcpy(context + a::kSegFsOffset, &fs, 2);
    // fpregs can be null, and the floating-point area then stays zero.
    if (uc->uc_mcontext.fpregs) {
        static_assert(sizeof(*uc->uc_mcontext.fpregs) == a::kFloatSaveSize);
        std::memcpy(context + a::kFloatSaveOffset, uc->uc_mcontext.fpregs, a::kFloatSaveSize);
        const uint32_t mxcsr = uc->uc_mcontext.fpregs->mxcsr;
        std::memcpy(context + a::kMxCsrOffset, &mxcsr, 4);
    }
#else
    (void)ucontext;
    (void)context; // no context layout for this processor yet: the dump has none
#endif
}

} // namespace km::crash
