#pragma once

// The subset of the minidump file layout that our writer produces and our
// reader understands. All fields are little-endian; records are packed to
// 4 bytes, as the format lays them out. See Mishap/README.md for the table.

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the dump layout is written as host structs");

namespace km::minidump {

constexpr uint32_t kSignature = 0x504d444d; // "MDMP"
constexpr uint16_t kFormatVersion = 0xa793;  // low word of the header's version

// High word of the header's version (left to the implementation by the
// format): who wrote the dump.
enum class WriterKind : uint16_t {
    Unknown = 0,
    InProcess = 1,    // the crash handler inside the crashed process
    CrashService = 2, // the crash service program
};

enum StreamType : uint32_t {
    kThreadListStream = 3,
    kModuleListStream = 4,
    kMemoryListStream = 5,
    kExceptionStream = 6,
    kSystemInfoStream = 7,
    kMiscInfoStream = 15,
};

// System information values for this platform.
constexpr uint16_t kProcessorAmd64 = 9;
constexpr uint32_t kPlatformLinux = 0x8201; // the value crash tools use for Linux
// Signature of a CodeView record that carries an ELF image's GNU build id
// ("BpEL" in the file), followed by the id's bytes.
constexpr uint32_t kCvSignatureElfBuildId = 0x4270454c;
constexpr uint32_t kMaxBuildIdSize = 64;

// Dump kind flags (the header's `flags`).
namespace kind {
constexpr uint64_t kWithFullMemory = 0x2;
constexpr uint64_t kWithIndirectlyReferencedMemory = 0x40;
// Process memory beyond the stack and code windows is never written (it would
// carry passwords and tokens into uploaded files): these bits are never set.
constexpr uint64_t kWithheld = kWithFullMemory | kWithIndirectlyReferencedMemory;
} // namespace kind

// MiscInfo flags.
constexpr uint32_t kMiscProcessId = 0x1;
constexpr uint32_t kMiscProcessTimes = 0x2;

constexpr uint32_t kMaxExceptionParameters = 15;

#pragma pack(push, 4)

struct LocationDescriptor {
    uint32_t dataSize;
    uint32_t rva; // offset from the start of the file
};

struct Header {
    uint32_t signature;
    uint32_t version; // kFormatVersion | writer kind << 16
    uint32_t numberOfStreams;
    uint32_t streamDirectoryRva;
    uint32_t checkSum;      // 0: not computed
    uint32_t timeDateStamp; // seconds since 1970 (UTC)
    uint64_t flags;         // dump kind flags the content was written with
};

struct Directory {
    uint32_t streamType;
    LocationDescriptor location;
};

struct MemoryDescriptor {
    uint64_t startOfMemoryRange;
    LocationDescriptor memory;
};

struct Thread {
    uint32_t threadId;
    uint32_t suspendCount;
    uint32_t priorityClass;
    uint32_t priority;
    uint64_t teb;
    MemoryDescriptor stack;
    LocationDescriptor threadContext;
};

// Version block of a module; we leave it zero (no version resources here).
struct FixedFileInfo {
    uint32_t fields[13];
};

struct Module {
    uint64_t baseOfImage;
    uint32_t sizeOfImage;
    uint32_t checkSum;
    uint32_t timeDateStamp;
    uint32_t moduleNameRva; // a String record
    FixedFileInfo versionInfo;
    LocationDescriptor cvRecord;
    LocationDescriptor miscRecord;
    uint64_t reserved0;
    uint64_t reserved1;
};

// The in-memory exception record. The crash handler keeps one of these for
// the crash service to read, so it is also the record on the pipe's side.
struct ExceptionRecord {
    uint32_t exceptionCode;
    uint32_t exceptionFlags;
    uint64_t exceptionRecord; // chained record: always 0 here
    uint64_t exceptionAddress;
    uint32_t numberParameters;
    uint32_t unusedAlignment;
    uint64_t exceptionInformation[kMaxExceptionParameters];
};

struct ExceptionStream {
    uint32_t threadId;
    uint32_t alignment;
    ExceptionRecord exceptionRecord;
    LocationDescriptor threadContext;
};

// x86 processor information inside the system information record.
struct CpuInformation {
    uint32_t vendorId[3];       // cpuid 0: ebx, edx, ecx
    uint32_t versionInformation; // cpuid 1: eax
    uint32_t featureInformation; // cpuid 1: edx
    uint32_t amdExtendedCpuFeatures; // cpuid 0x80000001: ecx
};

struct SystemInfo {
    uint16_t processorArchitecture;
    uint16_t processorLevel;
    uint16_t processorRevision;
    uint8_t numberOfProcessors;
    uint8_t productType;
    uint32_t majorVersion; // kernel release, "6.1.0" -> 6, 1, 0
    uint32_t minorVersion;
    uint32_t buildNumber;
    uint32_t platformId;
    uint32_t csdVersionRva; // a String record: the kernel's uname text
    uint16_t suiteMask;
    uint16_t reserved2;
    CpuInformation cpu;
};

struct MiscInfo {
    uint32_t sizeOfInfo; // 24
    uint32_t flags1;
    uint32_t processId;
    uint32_t processCreateTime; // seconds since 1970
    uint32_t processUserTime;   // seconds
    uint32_t processKernelTime; // seconds
};

#pragma pack(pop)

static_assert(sizeof(CpuInformation) == 24);
static_assert(sizeof(SystemInfo) == 56);
static_assert(offsetof(SystemInfo, platformId) == 20);
static_assert(offsetof(SystemInfo, cpu) == 32);
static_assert(sizeof(MiscInfo) == 24);

static_assert(sizeof(LocationDescriptor) == 8);
static_assert(sizeof(Header) == 32);
static_assert(offsetof(Header, flags) == 24);
static_assert(sizeof(Directory) == 12);
static_assert(sizeof(MemoryDescriptor) == 16);
static_assert(sizeof(Thread) == 48);
static_assert(offsetof(Thread, stack) == 24);
static_assert(offsetof(Thread, threadContext) == 40);
static_assert(sizeof(FixedFileInfo) == 52);
static_assert(sizeof(Module) == 108);
static_assert(offsetof(Module, moduleNameRva) == 20);
static_assert(offsetof(Module, cvRecord) == 76);
static_assert(sizeof(ExceptionRecord) == 152);
static_assert(offsetof(ExceptionRecord, exceptionAddress) == 16);
static_assert(offsetof(ExceptionRecord, exceptionInformation) == 32);
static_assert(sizeof(ExceptionStream) == 168);
static_assert(offsetof(ExceptionStream, threadContext) == 160);

// x86-64 thread context record (1232 bytes). Only the offsets we fill or read.
namespace amd64 {
constexpr uint32_t kContextSize = 0x4d0;
constexpr uint32_t kContextFlagsOffset = 0x30;
constexpr uint32_t kMxCsrOffset = 0x34;
constexpr uint32_t kSegCsOffset = 0x38; // then ds, es, fs, gs, ss (16 bits each)
constexpr uint32_t kSegFsOffset = 0x3e;
constexpr uint32_t kSegGsOffset = 0x40;
constexpr uint32_t kEFlagsOffset = 0x44;
// 64-bit integer registers in this order from 0x78: rax rcx rdx rbx rsp rbp
// rsi rdi r8..r15, then rip at 0xf8.
constexpr uint32_t kRaxOffset = 0x78;
constexpr uint32_t kRspOffset = 0x98;
constexpr uint32_t kRbpOffset = 0xa0;
constexpr uint32_t kRipOffset = 0xf8;
constexpr uint32_t kFloatSaveOffset = 0x100; // 512-byte FXSAVE area
constexpr uint32_t kFloatSaveSize = 512;
// Context kind | control | integer | segments | floating point.
constexpr uint32_t kContextAll = 0x00100000 | 0x1 | 0x2 | 0x4 | 0x8;
} // namespace amd64

// Exception codes used for the signals the crash handler catches; the values
// are the ones crash tools know from the format's home platform.
namespace code {
constexpr uint32_t kAccessViolation = 0xC0000005;
constexpr uint32_t kInPageError = 0xC0000006;
constexpr uint32_t kDatatypeMisalignment = 0x80000002;
constexpr uint32_t kIllegalInstruction = 0xC000001D;
constexpr uint32_t kPrivilegedInstruction = 0xC0000096;
constexpr uint32_t kIntegerDivideByZero = 0xC0000094;
constexpr uint32_t kIntegerOverflow = 0xC0000095;
constexpr uint32_t kFloatDivideByZero = 0xC000008E;
constexpr uint32_t kFloatInexactResult = 0xC000008F;
constexpr uint32_t kFloatInvalidOperation = 0xC0000090;
constexpr uint32_t kFloatOverflow = 0xC0000091;
constexpr uint32_t kFloatUnderflow = 0xC0000093;
constexpr uint32_t kArrayBoundsExceeded = 0xC000008C;
constexpr uint32_t kFatalAppExit = 0x40000015; // abort()
constexpr uint32_t kNoncontinuable = 0xC0000025;
constexpr uint32_t kBreakpoint = 0x80000003;
constexpr uint32_t kSingleStep = 0x80000004;
} // namespace code

// Layout of the parameters our exception records carry.
namespace param {
constexpr uint32_t kAccessKind = 0;   // 0 read, 1 write, 8 execute (access faults only)
constexpr uint32_t kFaultAddress = 1; // the address the signal reports
constexpr uint32_t kSignal = 2;       // Linux signal number
constexpr uint32_t kSignalCode = 3;   // the signal's si_code
constexpr uint32_t kCount = 4;        // parameters of the in-memory record
// In the dump file the exception code is the signal number, as readers of
// Linux dumps take it; the code above (the system's own, for crash texts)
// follows as one more parameter.
constexpr uint32_t kSystemCode = 4;
} // namespace param

} // namespace km::minidump
