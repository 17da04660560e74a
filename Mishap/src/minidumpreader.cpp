/*
 * Reads a minidump into memory and turns its streams into lists of threads, modules and memory
 * ranges plus an exception, system and process record. load fills a buffer and hands it to parse,
 * which checks the header and the whole stream directory before it runs the per-stream parsers.
 * Later queries (bytes, contextRegister, readMemory) copy straight from the kept m_bytes, so
 * stored locations are offsets into that buffer. Offsets taken from the file pass inFile before
 * data is read through them.
 */
#include "Mishap/minidumpreader.h"

#include <platform/text.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace km::minidump {

namespace {

constexpr uint32_t kMaxStreams = 4096;
// Caps the allocation in readString: 64 KiB is 32768 UTF-16 units.
constexpr uint32_t kMaxNameBytes = 64 * 1024;

// Copies with memcpy because records may lie at unaligned offsets. It checks no bounds: the caller
// must have made sure that offset + sizeof(T) lies inside the buffer.
template <typename T>
T at(const std::vector<uint8_t>& bytes, uint64_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

} // namespace

bool MinidumpReader::load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        m_error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse(std::move(bytes));
}

// Returns false so that a parser can end with return fail(...). Clearing the lists keeps half-read
// results from showing after an error; parse also uses it to empty them at the start.
bool MinidumpReader::fail(const std::string& text)
{
    m_error = text;
    m_streams.clear();
    m_exception.reset();
    m_threads.clear();
    m_modules.clear();
    m_memory.clear();
    return false;
}

bool MinidumpReader::inFile(uint32_t rva, uint64_t size) const
{
    // Added in 64 bits: rva 0xFFFFFFF0 with size 0x20 gives 0x100000010, where 32 bits would wrap
    // to 0x10 and pass.
    return static_cast<uint64_t>(rva) + size <= m_bytes.size();
}

bool MinidumpReader::parse(std::vector<uint8_t> bytes)
{
    m_bytes = std::move(bytes);
    m_error.clear();
    m_header = {};
    fail(std::string());

    if (m_bytes.size() < sizeof(Header))
        return fail("file shorter than the header");
    m_header = at<Header>(m_bytes, 0);
    if (m_header.signature != kSignature)
        return fail("bad signature");
    // Only the low half is the format version; MinidumpWriter puts its WriterKind in the high
    // half.
    if ((m_header.version & 0xFFFF) != kFormatVersion)
        return fail("unknown format version");
    if (m_header.numberOfStreams > kMaxStreams)
        return fail("too many streams");
    if (!inFile(m_header.streamDirectoryRva, uint64_t{m_header.numberOfStreams} * sizeof(Directory)))
        return fail("stream directory outside the file");

    // First pass: each directory location is checked before a parser runs, so the parsers need
    // only compare their record sizes with dataSize. Unknown types are kept in m_streams too.
    for (uint32_t i = 0; i < m_header.numberOfStreams; ++i) {
        const auto entry = at<Directory>(m_bytes, m_header.streamDirectoryRva + uint64_t{i} * sizeof(Directory));
        if (!inFile(entry.location.rva, entry.location.dataSize))
            return fail("stream " + std::to_string(i) + " outside the file");
        m_streams.push_back({entry.streamType, entry.location});
    }
    for (const StreamInfo& stream : m_streams) {
        bool ok = true;
        switch (stream.type) {
        case kExceptionStream:
            ok = parseException(stream.location);
            break;
        case kThreadListStream:
            ok = parseThreads(stream.location);
            break;
        case kModuleListStream:
            ok = parseModules(stream.location);
            break;
        case kMemoryListStream:
            ok = parseMemory(stream.location);
            break;
        case kSystemInfoStream:
            // A second such stream is refused, as is a short one; a longer one is accepted and its
            // extra bytes are ignored.
            if (m_systemInfo || stream.location.dataSize < sizeof(SystemInfo))
                return fail("system information damaged");
            m_systemInfo = at<SystemInfo>(m_bytes, stream.location.rva);
            break;
        case kMiscInfoStream:
            if (m_miscInfo || stream.location.dataSize < sizeof(MiscInfo))
                return fail("process information damaged");
            m_miscInfo = at<MiscInfo>(m_bytes, stream.location.rva);
            break;
        default:
            break;
        }
        // The parser has already called fail, which emptied the m_streams this loop is walking, so
        // the loop must end here.
        if (!ok)
            return false;
    }
    return true;
}

bool MinidumpReader::parseException(const LocationDescriptor& location)
{
    if (m_exception)
        return fail("two exception streams");
    if (location.dataSize < sizeof(ExceptionStream))
        return fail("exception stream too short");
    const auto stream = at<ExceptionStream>(m_bytes, location.rva);
    if (stream.exceptionRecord.numberParameters > kMaxExceptionParameters)
        return fail("exception record with too many parameters");
    if (!inFile(stream.threadContext.rva, stream.threadContext.dataSize))
        return fail("exception context outside the file");
    ExceptionInfo info;
    info.threadId = stream.threadId;
    info.code = stream.exceptionRecord.exceptionCode;
    info.flags = stream.exceptionRecord.exceptionFlags;
    info.address = stream.exceptionRecord.exceptionAddress;
    info.numberParameters = stream.exceptionRecord.numberParameters;
    for (uint32_t i = 0; i < kMaxExceptionParameters; ++i)
        info.parameters[i] = stream.exceptionRecord.exceptionInformation[i];
    // Our Linux dumps carry the signal as the code and the system's own code
    // as a parameter; `code` is always the latter.
    if (info.numberParameters > param::kSystemCode && info.code == info.parameters[param::kSignal]) {
        // Undoes the swap made by MinidumpWriter::write: a dump with code 11 (SIGSEGV) and
        // kAccessViolation in kSystemCode yields signal 11 and code kAccessViolation. The signal
        // is saved first because code is overwritten next.
        info.signal = info.code;
        info.code = static_cast<uint32_t>(info.parameters[param::kSystemCode]);
    }
    info.context = stream.threadContext;
    m_exception = info;
    return true;
}

bool MinidumpReader::parseThreads(const LocationDescriptor& location)
{
    if (location.dataSize < 4)
        return fail("thread list too short");
    const auto count = at<uint32_t>(m_bytes, location.rva);
    // The 64-bit product cannot wrap, so a count of 0xFFFFFFFF is refused rather than passing as a
    // small size.
    if (4 + uint64_t{count} * sizeof(Thread) > location.dataSize)
        return fail("thread list longer than its stream");
    for (uint32_t i = 0; i < count; ++i) {
        const auto thread = at<Thread>(m_bytes, location.rva + 4 + uint64_t{i} * sizeof(Thread));
        if (!inFile(thread.stack.memory.rva, thread.stack.memory.dataSize))
            return fail("thread stack outside the file");
        if (!inFile(thread.threadContext.rva, thread.threadContext.dataSize))
            return fail("thread context outside the file");
        m_threads.push_back({thread.threadId, thread.stack.startOfMemoryRange, thread.stack.memory,
                             thread.threadContext});
    }
    return true;
}

// Leaves out untouched on failure and sets no error text; the caller does that through fail.
bool MinidumpReader::readString(uint32_t rva, std::string& out) const
{
    if (!inFile(rva, 4))
        return false;
    const auto length = at<uint32_t>(m_bytes, rva);
    // length counts bytes without the terminator, so it must be even; "ab" is stored as length 4.
    if (length % 2 || length > kMaxNameBytes || !inFile(rva, 4 + uint64_t{length}))
        return false;
    const uint32_t units = length / 2;
    std::u16string text(units, u'\0');
    for (uint32_t i = 0; i < units; ++i)
        text[i] = at<uint16_t>(m_bytes, rva + 4 + uint64_t{i} * 2);
    out = platform::Utf16ToUtf8(text); // lone surrogates become U+FFFD
    return true;
}

bool MinidumpReader::parseModules(const LocationDescriptor& location)
{
    if (location.dataSize < 4)
        return fail("module list too short");
    const auto count = at<uint32_t>(m_bytes, location.rva);
    if (4 + uint64_t{count} * sizeof(Module) > location.dataSize)
        return fail("module list longer than its stream");
    for (uint32_t i = 0; i < count; ++i) {
        const auto module = at<Module>(m_bytes, location.rva + 4 + uint64_t{i} * sizeof(Module));
        ModuleInfo info;
        info.base = module.baseOfImage;
        info.size = module.sizeOfImage;
        if (!readString(module.moduleNameRva, info.name))
            return fail("module name " + std::to_string(i) + " damaged");
        // A zero size means the module carries no record, which is no error; buildId then stays
        // empty, as it does for a record with another signature.
        if (module.cvRecord.dataSize) {
            if (!inFile(module.cvRecord.rva, module.cvRecord.dataSize) || module.cvRecord.dataSize < 4)
                return fail("module record " + std::to_string(i) + " damaged");
            // A 24-byte record is a 4-byte signature and a 20-byte build id.
            if (at<uint32_t>(m_bytes, module.cvRecord.rva) == kCvSignatureElfBuildId)
                info.buildId.assign(m_bytes.begin() + module.cvRecord.rva + 4,
                                    m_bytes.begin() + module.cvRecord.rva + module.cvRecord.dataSize);
        }
        m_modules.push_back(std::move(info));
    }
    return true;
}

bool MinidumpReader::parseMemory(const LocationDescriptor& location)
{
    if (location.dataSize < 4)
        return fail("memory list too short");
    const auto count = at<uint32_t>(m_bytes, location.rva);
    if (4 + uint64_t{count} * sizeof(MemoryDescriptor) > location.dataSize)
        return fail("memory list longer than its stream");
    for (uint32_t i = 0; i < count; ++i) {
        const auto range = at<MemoryDescriptor>(m_bytes, location.rva + 4 + uint64_t{i} * sizeof(MemoryDescriptor));
        if (!inFile(range.memory.rva, range.memory.dataSize))
            return fail("memory range outside the file");
        m_memory.push_back({range.startOfMemoryRange, range.memory});
    }
    return true;
}

std::vector<uint8_t> MinidumpReader::bytes(const LocationDescriptor& location) const
{
    if (!inFile(location.rva, location.dataSize))
        return {};
    const auto begin = m_bytes.begin() + location.rva;
    return std::vector<uint8_t>(begin, begin + location.dataSize);
}

std::optional<uint64_t> MinidumpReader::contextRegister(const LocationDescriptor& context, uint32_t offset) const
{
    // offset counts bytes from the start of the context, such as amd64::kRipOffset. A context
    // shorter than the amd64 layout gives no value.
    if (context.dataSize < amd64::kContextSize || offset + 8 > context.dataSize
        || !inFile(context.rva, context.dataSize))
        return std::nullopt;
    return at<uint64_t>(m_bytes, uint64_t{context.rva} + offset);
}

bool MinidumpReader::readMemory(uint64_t address, void* out, uint32_t size) const
{
    auto tryRange = [&](uint64_t start, const LocationDescriptor& location) {
        // Comparing differences avoids overflow near the top of the address space. With start
        // 0x1000 and 0x100 bytes, a read of 8 at 0x10F8 fits exactly and one of 9 fails.
        if (address < start || address - start > location.dataSize
            || size > location.dataSize - (address - start))
            return false;
        std::memcpy(out, m_bytes.data() + location.rva + (address - start), size);
        return true;
    };
    // A request must fit in one range; parts are never joined across two. The thread stacks are a
    // fallback for addresses the memory list does not hold.
    for (const MemoryRange& range : m_memory) {
        if (tryRange(range.start, range.location))
            return true;
    }
    for (const ThreadInfo& thread : m_threads) {
        if (thread.stack.dataSize && tryRange(thread.stackStart, thread.stack))
            return true;
    }
    return false;
}

} // namespace km::minidump
