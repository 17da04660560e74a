#pragma once

// The exchange between the crash handler and the crash service program.
//
// The service listens on a Unix-domain socket (SOCK_SEQPACKET, so each
// message keeps its bounds) named "KoRTCCrashServices" + application name in
// the user's runtime folder. The client sends a registration request, the
// service answers with a response that carries three descriptors as
// SCM_RIGHTS data (dump-request event, dump-done event, server-alive
// handle, in that order), and the client acknowledges. Every message is the
// 80-byte record below, little-endian.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace km::crash {

enum MessageTag : uint32_t {
    kRegistrationRequest = 1,
    kRegistrationResponse = 2,
    kRegistrationAck = 3,
};

constexpr uint32_t kMessageSize = 80;

struct CrashServiceMessage {
    uint32_t tag = 0;
    uint32_t processId = 0;
    uint32_t dumpKind = 0;
    uint64_t threadIdAddress = 0;         // client's crashing-thread-id field (32 bits)
    uint64_t exceptionPointersAddress = 0; // client's pointer to an ExceptionPointers record
    uint64_t assertionAddress = 0;        // client's CrashAssertionRecord
    uint64_t customInfoAddress = 0;       // always 0
    uint64_t customInfoCount = 0;         // always 0
    uint64_t dumpRequestHandle = 0;
    uint64_t dumpDoneHandle = 0;
    uint64_t serverAliveHandle = 0;
};

std::array<uint8_t, kMessageSize> encodeMessage(const CrashServiceMessage& message);
CrashServiceMessage decodeMessage(const std::array<uint8_t, kMessageSize>& bytes);

// What the client's exception-pointers field points at: the addresses of an
// exception record (minidump ExceptionRecord layout) and of an x86-64
// context record (0 when there is none).
struct ExceptionPointers {
    uint64_t exceptionRecord;
    uint64_t contextRecord;
};
static_assert(sizeof(ExceptionPointers) == 16);

// Expression, function and file (128 UTF-16 units each), line, type.
struct CrashAssertionRecord {
    uint16_t expression[128];
    uint16_t function[128];
    uint16_t file[128];
    uint32_t line;
    uint32_t type;
};
static_assert(sizeof(CrashAssertionRecord) == 776);

// Values the done event carries: the service adds 1 when the dump is
// written, 2 when writing it failed.
constexpr uint64_t kDumpWritten = 1;
constexpr uint64_t kDumpFailed = 2;

// The user's runtime folder: $XDG_RUNTIME_DIR, else a private folder
// "/tmp/km-runtime-<uid>" (created 0700; refused when owned by someone else).
std::optional<std::string> runtimeFolder();

// The application name reduced to [A-Za-z0-9._-] (others become '_').
std::string safeApplicationName(const std::string& appName);

// "<runtime folder>/KoRTCCrashServices<safe app name>"; nullopt when there is
// no runtime folder or the path does not fit a socket address.
std::optional<std::string> crashServiceSocketPath(const std::string& appName);

} // namespace km::crash
