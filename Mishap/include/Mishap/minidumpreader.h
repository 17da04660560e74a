#pragma once

#include "Mishap/minidumpformat.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace km::minidump {

struct StreamInfo {
    uint32_t type = 0;
    LocationDescriptor location{};
};

// Unpacked copies of the file's records, so every field is naturally aligned.
struct ExceptionInfo {
    uint32_t threadId = 0;
    uint32_t code = 0;   // the system's exception code (code:: values)
    uint32_t signal = 0; // the Linux signal the file's code field holds; 0: none
    uint32_t flags = 0;
    uint64_t address = 0;
    uint32_t numberParameters = 0;
    std::array<uint64_t, kMaxExceptionParameters> parameters{};
    LocationDescriptor context{}; // dataSize 0: none
};

struct ThreadInfo {
    uint32_t threadId = 0;
    uint64_t stackStart = 0;
    LocationDescriptor stack{};   // dataSize 0: none
    LocationDescriptor context{}; // dataSize 0: none
};

struct ModuleInfo {
    uint64_t base = 0;
    uint32_t size = 0;
    std::string name; // UTF-8
    std::vector<uint8_t> buildId; // from an ELF CodeView record; empty: none
};

struct MemoryRange {
    uint64_t start = 0;
    LocationDescriptor location{};
};

// Reads a minidump file of the layout in minidumpformat.h. Every offset and
// size is checked against the file, so a truncated or damaged dump is
// refused with an error text instead of being read out of bounds. Streams of
// other types are listed but not interpreted.
class MinidumpReader final {
public:
    bool load(const std::string& path);
    bool parse(std::vector<uint8_t> bytes);

    const std::string& error() const { return m_error; }
    const Header& header() const { return m_header; }
    WriterKind writer() const { return static_cast<WriterKind>(m_header.version >> 16); }
    const std::vector<StreamInfo>& streams() const { return m_streams; }

    const std::optional<ExceptionInfo>& exception() const { return m_exception; }
    const std::vector<ThreadInfo>& threads() const { return m_threads; }
    const std::vector<ModuleInfo>& modules() const { return m_modules; }
    const std::vector<MemoryRange>& memory() const { return m_memory; }
    const std::optional<SystemInfo>& systemInfo() const { return m_systemInfo; }
    const std::optional<MiscInfo>& miscInfo() const { return m_miscInfo; }

    // The bytes a location descriptor points at (checked at parse time).
    std::vector<uint8_t> bytes(const LocationDescriptor& location) const;
    // A 64-bit register out of an x86-64 context record; nullopt when the
    // context is missing or too short.
    std::optional<uint64_t> contextRegister(const LocationDescriptor& context, uint32_t offset) const;
    // Copies process memory that the dump holds (memory list or a thread's
    // stack); false when [address, address + size) is not all in one range.
    bool readMemory(uint64_t address, void* out, uint32_t size) const;

private:
    bool fail(const std::string& text);
    bool inFile(uint32_t rva, uint64_t size) const;
    bool readString(uint32_t rva, std::string& out) const;
    bool parseException(const LocationDescriptor& location);
    bool parseThreads(const LocationDescriptor& location);
    bool parseModules(const LocationDescriptor& location);
    bool parseMemory(const LocationDescriptor& location);

    std::vector<uint8_t> m_bytes;
    std::string m_error;
    Header m_header{};
    std::vector<StreamInfo> m_streams;
    std::optional<ExceptionInfo> m_exception;
    std::vector<ThreadInfo> m_threads;
    std::vector<ModuleInfo> m_modules;
    std::vector<MemoryRange> m_memory;
    std::optional<SystemInfo> m_systemInfo;
    std::optional<MiscInfo> m_miscInfo;
};

} // namespace km::minidump
