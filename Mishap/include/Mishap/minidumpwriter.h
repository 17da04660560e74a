#pragma once

#include "Mishap/minidumpformat.h"

#include <cstdint>
#include <sys/types.h>

namespace km::minidump {

// What is known about the crash when the dump is written.
struct CrashDescription {
    uint32_t threadId = 0;                     // the crashing thread (0: none known)
    const ExceptionRecord* exception = nullptr; // null: no exception stream
    const uint8_t* context = nullptr;           // amd64::kContextSize bytes, or null
    uint64_t dumpKind = 0;                      // the kind asked for (header flags)
};

// Writes a minidump of a process: exception, thread list (the crashing
// thread with its context and a window of its stack), module list (one entry
// per mapped ELF image, with a CodeView record of its GNU build id), a memory
// list (the stack window and the code bytes around the faulting
// instruction), system information (x86-64, Linux) and process information
// (id and times). The header's flags are the asked kind's, less the memory
// kinds never written (kind::kWithheld).
//
// Safe inside a signal handler: no allocation, no locks, only system calls;
// all working storage is inside the object, so keep one in static storage.
// The process's memory is read with process_vm_readv, so a range that cannot
// be read is left out instead of faulting.
class MinidumpWriter final {
public:
    static constexpr uint32_t kMaxModules = 1024;
    static constexpr uint32_t kMaxThreads = 2048;
    static constexpr uint32_t kStackAbove = 32 * 1024; // bytes kept above the stack pointer
    static constexpr uint32_t kRedZone = 128;          // bytes below it (x86-64 red zone)
    static constexpr uint32_t kCodeWindow = 128;       // bytes on each side of the instruction
    static constexpr uint32_t kOverflowReach = 64 * 1024; // a stack pointer this far below a mapping overflowed it

    MinidumpWriter() = default;
    MinidumpWriter(const MinidumpWriter&) = delete;
    MinidumpWriter& operator=(const MinidumpWriter&) = delete;

    // Writes the dump of process `pid` to `fd` (at its start; the file should
    // be empty). `timeStamp` is seconds since 1970. False on any write error.
    bool write(int fd, pid_t pid, const CrashDescription& crash, WriterKind writer,
               uint32_t timeStamp);

private:
    struct ModuleEntry {
        uint64_t pathHash;
        uint64_t base;
        uint64_t end;
        uint32_t nameRva;
        LocationDescriptor cvRecord;
        uint32_t buildIdSize;
        uint8_t buildId[kMaxBuildIdSize];
    };
    struct Range {
        uint64_t start = 0;
        uint64_t end = 0;
    };

    // Buffered sequential output that remembers the file offset.
    bool append(const void* data, uint32_t size);
    bool align4();
    bool flush();

    bool readMaps(pid_t pid, uint64_t sp, uint64_t ip, Range& spRegion, Range& ipRegion);
    bool handleMapsLine(const char* line, uint32_t length, uint64_t sp, uint64_t ip,
                        Range& spRegion, Range& ipRegion);
    bool writeString(const char* utf8, uint32_t length, uint32_t& rva);
    // Copies [start, end) of the process into the file; `copied` gets what
    // could be read (a prefix).
    bool copyMemory(pid_t pid, uint64_t start, uint64_t end, uint32_t& rva, uint32_t& copied);
    uint32_t listThreads(pid_t pid);
    // Reads process memory into `out`; false unless all `size` bytes came.
    bool readProcess(pid_t pid, uint64_t address, void* out, size_t size);
    // The GNU build id of the ELF image mapped at `base`, from its notes.
    void readBuildId(pid_t pid, ModuleEntry& module);
    bool writeSystemInfo(pid_t pid, uint32_t& rva);
    bool writeMiscInfo(pid_t pid, uint32_t& rva);

    int m_fd = -1;
    uint32_t m_offset = 0; // file offset of the next appended byte
    bool m_failed = false;
    uint32_t m_used = 0;
    uint8_t m_buffer[8192];

    Range m_spAbove; // the nearest mapping above an unmapped stack pointer

    ModuleEntry m_modules[kMaxModules];
    uint32_t m_moduleCount = 0;
    uint32_t m_threads[kMaxThreads];
    uint32_t m_threadCount = 0;

    char m_line[4352];      // one line of the maps file
    char m_readChunk[4096]; // raw reads of the maps file and directory entries
    uint16_t m_utf16[4200];
    uint8_t m_copy[4096];
    uint8_t m_notes[2048];
    pid_t m_pid = 0;
};

} // namespace km::minidump
