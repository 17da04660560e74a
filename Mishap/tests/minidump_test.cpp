// The minidump writer and reader: byte layout against the format's table,
// a round trip of a real process snapshot, and damaged input.

#include "Mishap/minidumpreader.h"
#include "Mishap/minidumpwriter.h"
#include "crashsignals.h"

#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <link.h>
#include <map>
#include <set>
#include <sys/mman.h>
#include <memory>
#include <random>
#include <string>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

using namespace km::minidump;

namespace {

// Tests the minidump writer and reader against each other and against fixed byte offsets. HandDump
// builds a tiny valid file without the writer, and the reader tests parse it whole, damaged in
// chosen places, cut short or randomly altered. The writer tests dump the running test process
// through writeOwnDump, then look at the raw bytes with u32 and u64 or load the file with
// MinidumpReader and compare it with the live process. The two integer helpers copy bytes because
// offsets in a dump need not be aligned; they check no bounds, so a caller has to know that the
// buffer is long enough.
uint32_t u32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Reads in host byte order, which matches the file's lowest-byte-first order on x86-64.
uint64_t u64(const std::vector<uint8_t>& b, size_t at)
{
    uint64_t v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

// Assembles a small dump by hand, offset by offset, from the format's table,
// so the reader is checked against the layout rather than against our writer.
struct HandDump {
    // The whole file image. Bytes that the constructor does not set stay zero, which the reader
    // sees as empty locations, for example for the thread's context.
    std::vector<uint8_t> b;

    // The vector never grows here, so at + 4 must not exceed its size.
    void put32(size_t at, uint32_t v)
    {
        std::memcpy(b.data() + at, &v, 4);
    }
    void put64(size_t at, uint64_t v)
    {
        std::memcpy(b.data() + at, &v, 8);
    }

    // Layout: header (0..32), exception stream (32..200), module list at 200
    // (4 + 108 bytes), module name at 312 ("/a/libx.so" = 10 units), thread
    // list at 340 (4 + 48), memory list at 392 (4 + 16), 8 bytes of memory at
    // 412, directory at 420 (4 entries of 12).
    static constexpr size_t kException = 32;
    // Each offset follows from the one before: 32 + 168 = 200, 200 + 4 + 108 = 312, 312 + 4 + 22 =
    // 338, rounded up to 340, 340 + 4 + 48 = 392, 392 + 4 + 16 = 412 and 412 + 8 = 420. Changing
    // the size of one part means moving all that follow.
    static constexpr size_t kModules = 200;
    static constexpr size_t kName = 312;
    static constexpr size_t kThreads = 340;
    static constexpr size_t kMemoryList = 392;
    static constexpr size_t kMemory = 412;
    static constexpr size_t kDirectory = 420;

    // The directory of four 12-byte entries comes last, so the file is 420 + 48 = 468 bytes long.
    // Damage cases and truncation tests rely on it ending exactly there.
    HandDump() : b(kDirectory + 4 * 12, 0)
    {
        // Stored lowest byte first, this value reads as the letters MDMP.
        put32(0, 0x504d444d);
        // The low half is the format version, which the reader insists on. The high half, 2, is
        // what it reports as WriterKind::CrashService.
        put32(4, 0xa793 | 2u << 16);
        put32(8, 4);
        put32(12, kDirectory);
        put32(20, 1700000000);
        put64(24, 0);
        // Exception stream.
        put32(kException + 0, 4242);                 // thread id
        put32(kException + 8, 0xC0000005);           // code
        put32(kException + 12, 0);                   // flags
        put64(kException + 24, 0x7f0000001234ull);   // address
        // The count of parameters that follow. The array starts at offset 40 and has room for 15
        // values of eight bytes, up to the context location at offset 160.
        put32(kException + 32, 2);                   // parameters
        put64(kException + 40, 1);                   // write
        put64(kException + 48, 0x18);                // fault address
        // Module list: one module.
        put32(kModules, 1);
        // The records start right behind the 4-byte count, so this 64-bit base sits at offset 204,
        // which is not a multiple of eight.
        put64(kModules + 4, 0x400000);
        put32(kModules + 4 + 8, 0x2000);
        put32(kModules + 4 + 20, kName);
        const char16_t name[] = u"/a/libx.so";
        // The length is in bytes and leaves out the terminator: 10 UTF-16 units make 20. The copy
        // below does include the terminator, 22 bytes in all.
        put32(kName, 20);
        std::memcpy(b.data() + kName + 4, name, sizeof name);
        // Thread list: one thread with an 8-byte stack at kMemory.
        put32(kThreads, 1);
        put32(kThreads + 4, 4242);
        put64(kThreads + 4 + 24, 0x7ffe00000000ull);
        put32(kThreads + 4 + 32, 8);
        // Thread list and memory list point at the same eight bytes, so stack contents are stored
        // once.
        put32(kThreads + 4 + 36, kMemory);
        // Memory list: the same 8 bytes.
        put32(kMemoryList, 1);
        put64(kMemoryList + 4, 0x7ffe00000000ull);
        put32(kMemoryList + 4 + 8, 8);
        put32(kMemoryList + 4 + 12, kMemory);
        // Lowest byte first, the upper half 0x01234567 lies at the start address plus 4, where the
        // read test looks for it.
        put64(kMemory, 0x0123456789abcdefull);
        // Directory.
        const uint32_t entries[4][3] = {{6, 168, kException},
                                        {4, 112, kModules},
                                        {3, 52, kThreads},
                                        {5, 20, kMemoryList}};
        // An entry is type, size and offset. The sizes include the leading count: 4 + 108 = 112
        // for modules, 4 + 48 = 52 for threads and 4 + 16 = 20 for memory.
        for (size_t i = 0; i < 4; ++i) {
            put32(kDirectory + 12 * i, entries[i][0]);
            put32(kDirectory + 12 * i + 4, entries[i][1]);
            put32(kDirectory + 12 * i + 8, entries[i][2]);
        }
    }
};

std::vector<uint8_t> readAll(const std::string& path)
{
    const std::string text = km::test::readFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Its address is known to lie in the test program's own image, which the round trip test uses to
// check that module's range.
void markerFunction() {}

} // namespace

TEST(MinidumpReader, ReadsAHandBuiltDump)
{
    HandDump dump;
    MinidumpReader reader;
    ASSERT_TRUE(reader.parse(dump.b)) << reader.error();

    EXPECT_EQ(reader.writer(), WriterKind::CrashService);
    EXPECT_EQ(reader.header().timeDateStamp, 1700000000u);
    ASSERT_EQ(reader.streams().size(), 4u);

    ASSERT_TRUE(reader.exception());
    EXPECT_EQ(reader.exception()->threadId, 4242u);
    EXPECT_EQ(reader.exception()->code, 0xC0000005u);
    EXPECT_EQ(reader.exception()->address, 0x7f0000001234ull);
    EXPECT_EQ(reader.exception()->numberParameters, 2u);
    EXPECT_EQ(reader.exception()->parameters[1], 0x18u);

    ASSERT_EQ(reader.modules().size(), 1u);
    EXPECT_EQ(reader.modules()[0].base, 0x400000u);
    EXPECT_EQ(reader.modules()[0].size, 0x2000u);
    EXPECT_EQ(reader.modules()[0].name, "/a/libx.so");

    ASSERT_EQ(reader.threads().size(), 1u);
    EXPECT_EQ(reader.threads()[0].threadId, 4242u);
    EXPECT_EQ(reader.threads()[0].stack.dataSize, 8u);

    uint32_t word = 0;
    // Starts inside the range, at offset 4, and ends exactly at its end, so the last four of the
    // eight bytes may be read.
    ASSERT_TRUE(reader.readMemory(0x7ffe00000004ull, &word, 4));
    EXPECT_EQ(word, 0x01234567u);
    // Offset 6 plus 4 bytes is 10, two more than the range holds; a partial read counts as a
    // failure.
    EXPECT_FALSE(reader.readMemory(0x7ffe00000006ull, &word, 4)) << "runs past the range";
    // These four bytes end just where the range begins, so not one of them is in the dump.
    EXPECT_FALSE(reader.readMemory(0x7ffdfffffffcull, &word, 4)) << "starts before the range";
}

TEST(MinidumpReader, RefusesDamagedDumps)
{
    using D = HandDump;
    // The lambdas capture nothing, so they convert to plain function pointers and the table needs
    // no std::function.
    struct Case {
        const char* what;
        void (*damage)(HandDump&);
    };
    // Several values are picked to overflow 32-bit sums. A module stream at 200 with size
    // 0xFFFFFFF0 would wrap to an end of 184, and 0x10000000 threads of 48 bytes would wrap to 0.
    // Others miss by little: five directory entries need 420 + 60 = 480 bytes of 468, and 16
    // parameters are one more than the record holds.
    const Case cases[] = {
        {"signature", [](D& d) { d.put32(0, 0x504d444e); }},
        {"format version", [](D& d) { d.put32(4, 0xa794); }},
        {"stream count past the file", [](D& d) { d.put32(8, 5); }},
        {"huge stream count", [](D& d) { d.put32(8, 0xFFFFFFFF); }},
        {"directory past the file", [](D& d) { d.put32(12, static_cast<uint32_t>(d.b.size()) - 8); }},
        {"stream past the file", [](D& d) { d.put32(D::kDirectory + 12 + 8, static_cast<uint32_t>(d.b.size())); }},
        {"stream size wraps", [](D& d) { d.put32(D::kDirectory + 12 + 4, 0xFFFFFFF0); }},
        {"exception stream short", [](D& d) { d.put32(D::kDirectory + 4, 100); }},
        {"sixteen parameters", [](D& d) { d.put32(D::kException + 32, 16); }},
        {"exception context past the file", [](D& d) { d.put32(D::kException + 160, 64); d.put32(D::kException + 164, 0xFFFFFF00); }},
        {"module count too big", [](D& d) { d.put32(D::kModules, 2); }},
        {"module name odd length", [](D& d) { d.put32(D::kName, 19); }},
        {"module name past the file", [](D& d) { d.put32(D::kName, 4000); }},
        {"module name rva past the file", [](D& d) { d.put32(D::kModules + 4 + 20, 0xFFFFFFFE); }},
        {"thread count too big", [](D& d) { d.put32(D::kThreads, 0x10000000); }},
        {"thread stack past the file", [](D& d) { d.put32(D::kThreads + 4 + 36, static_cast<uint32_t>(d.b.size()) - 4); }},
        {"memory range past the file", [](D& d) { d.put32(D::kMemoryList + 4 + 8, 0x7FFFFFFF); }},
        {"two exception streams", [](D& d) { d.put32(D::kDirectory + 12, 6); d.put32(D::kDirectory + 16, 168); d.put32(D::kDirectory + 20, D::kException); }},
    };
    for (const Case& c : cases) {
        // A new dump for each case, so that the damage does not add up.
        HandDump dump;
        c.damage(dump);
        MinidumpReader reader;
        EXPECT_FALSE(reader.parse(dump.b)) << c.what;
        EXPECT_FALSE(reader.error().empty()) << c.what;
        // A refused dump must leave nothing half read behind, even when the fault comes in a
        // stream after the exception was already parsed.
        EXPECT_FALSE(reader.exception()) << c.what;
        EXPECT_TRUE(reader.modules().empty()) << c.what;
    }
}

TEST(MinidumpReader, RefusesEveryTruncation)
{
    const HandDump dump;
    // The directory closes the file, so even a cut of one byte takes part of its last entry away.
    // The full length is left out because it is valid.
    for (size_t length = 0; length < dump.b.size(); ++length) {
        MinidumpReader reader;
        std::vector<uint8_t> cut(dump.b.begin(), dump.b.begin() + static_cast<long>(length));
        EXPECT_FALSE(reader.parse(cut)) << "length " << length;
    }
}

// Random damage, with a fixed seed: whatever the reader accepts only points
// inside the file; whatever it refuses comes with a reason.
TEST(MinidumpReader, RandomDamageNeverReadsOutside)
{
    const HandDump dump;
    // The standard fixes the output of mt19937 for a given seed, so a round number in a failure
    // message leads to the same bytes again.
    std::mt19937 random(20261217);
    for (int round = 0; round < 5000; ++round) {
        std::vector<uint8_t> bytes = dump.b;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            const size_t at = random() % bytes.size();
            // About one change in three writes 0xFF, which makes very large counts, sizes and
            // offsets likelier than even random bytes would.
            bytes[at] = static_cast<uint8_t>(random() % 3 == 0 ? 0xFF : random());
        }
        MinidumpReader reader;
        if (!reader.parse(bytes)) {
            EXPECT_FALSE(reader.error().empty()) << "round " << round;
            continue;
        }
        // The sum is formed in 64 bits, because offset and size are 32-bit values whose sum could
        // wrap to a small number and seem to fit. bytes must also hand back the full length and
        // not a shortened piece.
        auto inside = [&](const LocationDescriptor& l) {
            return uint64_t{l.rva} + l.dataSize <= bytes.size() && reader.bytes(l).size() == l.dataSize;
        };
        for (const StreamInfo& s : reader.streams())
            EXPECT_TRUE(inside(s.location)) << "round " << round;
        for (const ThreadInfo& t : reader.threads())
            EXPECT_TRUE(inside(t.stack) && inside(t.context)) << "round " << round;
        for (const MemoryRange& m : reader.memory())
            EXPECT_TRUE(inside(m.location)) << "round " << round;
        if (reader.exception()) {
            EXPECT_TRUE(inside(reader.exception()->context)) << "round " << round;
            // The parameter array has a fixed size, so a larger count would send its users past
            // the end.
            EXPECT_LE(reader.exception()->numberParameters, kMaxExceptionParameters);
        }
    }
}

TEST(MinidumpReader, MissingFileIsAnError)
{
    MinidumpReader reader;
    EXPECT_FALSE(reader.load("/nonexistent/folder/x.dmp"));
    EXPECT_NE(reader.error().find("cannot open"), std::string::npos);
}

class MinidumpWriterTest : public ::testing::Test {
protected:
    // Dumps this very process with a context taken here; the stack holds
    // `marker`, which the dump must give back.
    void writeOwnDump(WriterKind writer, uint64_t dumpKind = 0x120)
    {
        // volatile makes the compiler keep the value in memory, so it is really on the stack when
        // the dump is taken. The frame stays alive until the write below has finished.
        volatile uint64_t marker = 0x1122334455667788ull;
        markerAddress = reinterpret_cast<uint64_t>(&marker);
        ucontext_t uc;
        // Captures the registers of this running function, so the stack pointer belongs to a live
        // frame and the instruction pointer to mapped code.
        ASSERT_EQ(getcontext(&uc), 0);
        // No signal is raised; the fields are filled in as the kernel would for a read of unmapped
        // address 0x18.
        siginfo_t info{};
        info.si_signo = SIGSEGV;
        info.si_code = SEGV_MAPERR;
        info.si_addr = reinterpret_cast<void*>(0x18);
        km::crash::describeSignal(SIGSEGV, &info, &uc, record, context);

        path = dir.file("own.dmp");
        // O_EXCL makes this fail if own.dmp is already there, so a test that dumps twice has to
        // remove the file in between.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        CrashDescription crash;
        crash.threadId = static_cast<uint32_t>(gettid());
        crash.exception = &record;
        // Without context support for the platform the dump is written with no registers, and
        // tests skip their register checks on the same constant.
        crash.context = km::crash::kContextSupported ? context : nullptr;
        crash.dumpKind = dumpKind;
        auto writer2 = std::make_unique<MinidumpWriter>();
        // An ASSERT here returns from this helper only; the calling test goes on and then fails
        // when it loads the file.
        ASSERT_TRUE(writer2->write(fd, getpid(), crash, writer, 1234));
        close(fd);
        (void)marker;
    }

    km::test::TempDir dir;
    std::string path;
    ExceptionRecord record{};
    uint8_t context[amd64::kContextSize] = {};
    // Kept after the frame is gone, but only as an address to look up in the dump. It must not be
    // dereferenced, as the variable no longer exists by then.
    uint64_t markerAddress = 0;
};

TEST_F(MinidumpWriterTest, HeaderAndExceptionBytesFollowTheLayout)
{
    writeOwnDump(WriterKind::InProcess);
    const std::vector<uint8_t> b = readAll(path);
    // The header takes 32 bytes, and the reads below rely on that much being there.
    ASSERT_GE(b.size(), 32u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "MDMP");
    // The high half is 1 for a dump written in process, where the service's is 2.
    EXPECT_EQ(u32(b, 4), 0xa793u | 1u << 16);
    const uint32_t streams = u32(b, 8);
    const uint32_t directory = u32(b, 12);
    EXPECT_EQ(u32(b, 16), 0u);
    EXPECT_EQ(u32(b, 20), 1234u);
    EXPECT_EQ(u64(b, 24), 0x120u) << "the kind's flags";
    ASSERT_EQ(streams, 6u);
    // Six entries of 12 bytes make 72, all of which the loop below reads without further checks.
    ASSERT_LE(directory + 72u, b.size());

    std::vector<uint32_t> types;
    uint32_t exceptionRva = 0;
    uint32_t systemRva = 0;
    uint32_t miscRva = 0;
    // Collects the types in file order and remembers where the fixed-size streams lie. An offset
    // left at 0 means that the stream is absent, which the later asserts catch.
    for (uint32_t i = 0; i < streams; ++i) {
        types.push_back(u32(b, directory + 12 * i));
        const uint32_t size = u32(b, directory + 12 * i + 4);
        const uint32_t rva = u32(b, directory + 12 * i + 8);
        if (types.back() == 6) {
            EXPECT_EQ(size, 168u);
            exceptionRva = rva;
        } else if (types.back() == 7) {
            EXPECT_EQ(size, 56u);
            systemRva = rva;
        } else if (types.back() == 15) {
            EXPECT_EQ(size, 24u);
            miscRva = rva;
        }
    }
    // The order is part of the check: system information, process information, modules, threads,
    // memory and, last, the exception.
    EXPECT_EQ(types, (std::vector<uint32_t>{7, 15, 4, 3, 5, 6}));
    // System information: x86-64 on Linux, the kernel's release as version.
    ASSERT_NE(systemRva, 0u);
    EXPECT_EQ(u32(b, systemRva) & 0xFFFF, 9u);
    EXPECT_EQ(u32(b, systemRva + 20), 0x8201u);
    EXPECT_GE(b[systemRva + 6], 1u) << "processor count";
    // Process information: id and times.
    ASSERT_NE(miscRva, 0u);
    EXPECT_EQ(u32(b, miscRva), 24u);
    // Two flag bits are set, one for the process id and one for the times; a reader ignores fields
    // whose bit is clear.
    EXPECT_EQ(u32(b, miscRva + 4), 3u);
    EXPECT_EQ(u32(b, miscRva + 8), static_cast<uint32_t>(getpid()));
    ASSERT_NE(exceptionRva, 0u);
    EXPECT_EQ(u32(b, exceptionRva), static_cast<uint32_t>(gettid()));
    EXPECT_EQ(u32(b, exceptionRva + 8), static_cast<uint32_t>(SIGSEGV)) << "the signal, as Linux readers take it";
    // Parameters are eight bytes each from offset 40, so slot 1 is the fault address, slot 2 the
    // signal, slot 3 its si_code and slot 4, at 40 + 32, the exception code that the signal number
    // displaced from the code field.
    EXPECT_EQ(u32(b, exceptionRva + 32), 5u);          // parameters
    EXPECT_EQ(u64(b, exceptionRva + 40 + 32), 0xC0000005u) << "the system's code follows the signal's";
    EXPECT_EQ(u64(b, exceptionRva + 40 + 8), 0x18u);   // fault address
    EXPECT_EQ(u64(b, exceptionRva + 40 + 16), static_cast<uint64_t>(SIGSEGV));
    EXPECT_EQ(u64(b, exceptionRva + 40 + 24), static_cast<uint64_t>(SEGV_MAPERR));
    if (km::crash::kContextSupported) {
        const uint32_t contextSize = u32(b, exceptionRva + 160);
        const uint32_t contextRva = u32(b, exceptionRva + 164);
        ASSERT_EQ(contextSize, 1232u);
        EXPECT_EQ(u32(b, contextRva + 0x30), 0x0010000Fu);
        EXPECT_EQ(u64(b, contextRva + 0xf8), u64(b, exceptionRva + 24)) << "rip is the exception address";
    }
}

// The header carries the kind asked for, less the memory kinds that are
// never written.
TEST_F(MinidumpWriterTest, HeaderFlagsFollowTheDumpKind)
{
    struct Case {
        uint64_t kind;
        uint64_t flags;
    };
    // Bits 0x40 and 0x02 are the ones dropped: 0x160 becomes 0x120 and 0x126 becomes 0x124. A kind
    // without them passes unchanged, and 0 stays 0.
    const Case cases[] = {{0x120, 0x120}, {0x160, 0x120}, {0x126, 0x124}, {0, 0}};
    for (const Case& c : cases) {
        writeOwnDump(WriterKind::InProcess, c.kind);
        MinidumpReader reader;
        ASSERT_TRUE(reader.load(path)) << reader.error();
        EXPECT_EQ(reader.header().flags, c.flags) << std::hex << c.kind;
        // writeOwnDump refuses to write over an existing file, so the next kind needs the name
        // free.
        unlink(path.c_str());
    }
}

TEST_F(MinidumpWriterTest, RoundTripDescribesThisProcess)
{
    writeOwnDump(WriterKind::CrashService);
    MinidumpReader reader;
    ASSERT_TRUE(reader.load(path)) << reader.error();
    EXPECT_EQ(reader.writer(), WriterKind::CrashService);

    ASSERT_TRUE(reader.exception());
    const uint32_t self = static_cast<uint32_t>(gettid());
    EXPECT_EQ(reader.exception()->threadId, self);

    // Every thread of the process is listed; the crashing one has a context
    // and a stack holding our marker.
    bool found = false;
    for (const ThreadInfo& t : reader.threads()) {
        if (t.threadId != self)
            continue;
        found = true;
        if (!km::crash::kContextSupported)
            continue;
        EXPECT_EQ(t.context.dataSize, amd64::kContextSize);
        const auto rsp = reader.contextRegister(t.context, amd64::kRspOffset);
        ASSERT_TRUE(rsp);
        // The stack copy must cover the stack pointer: start included, end excluded. Everything
        // the function still uses lies from there upwards.
        EXPECT_LE(t.stackStart, *rsp);
        EXPECT_GT(t.stackStart + t.stack.dataSize, *rsp);
        uint64_t marker = 0;
        // Looks the marker up by its old address in the dumped memory, which proves that the bytes
        // and their addresses belong together.
        ASSERT_TRUE(reader.readMemory(markerAddress, &marker, sizeof marker));
        EXPECT_EQ(marker, 0x1122334455667788ull);
        // The code bytes around the faulting instruction are in the memory list.
        const auto rip = reader.contextRegister(t.context, amd64::kRipOffset);
        ASSERT_TRUE(rip);
        uint8_t code[16];
        ASSERT_TRUE(reader.readMemory(*rip, code, sizeof code));
        // Program code does not change while it runs, so the bytes in the dump can be compared
        // with those still in memory.
        EXPECT_EQ(std::memcmp(code, reinterpret_cast<const void*>(*rip), sizeof code), 0);
    }
    // Without this flag the loop would pass unnoticed if the crashing thread were not listed at
    // all.
    EXPECT_TRUE(found);

    // The test program and the C library are among the modules, and the
    // program's module spans one of its functions.
    char exe[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::string exePath(exe, static_cast<size_t>(n));
    bool sawExe = false;
    bool sawLibc = false;
    for (const ModuleInfo& m : reader.modules()) {
        if (m.name == exePath) {
            sawExe = true;
            // Module ranges include their base and exclude their end, which the two checks below
            // follow.
            const auto fn = reinterpret_cast<uint64_t>(&markerFunction);
            EXPECT_LE(m.base, fn);
            EXPECT_GT(m.base + m.size, fn);
        }
        sawLibc = sawLibc || m.name.find("/libc.so") != std::string::npos;
    }
    EXPECT_TRUE(sawExe) << exePath;
    EXPECT_TRUE(sawLibc);
}

// Only ELF images are modules, each once, with the build id its notes carry;
// mapped data files (locale archives, shared memory) are not listed.
TEST_F(MinidumpWriterTest, ModulesAreTheElfImagesWithTheirBuildIds)
{
    // A data file mapped twice, and a shared-memory object.
    const std::string data = dir.file("data.bin");
    km::test::writeFile(data, std::string(8192, 'x'));
    const int dataFd = open(data.c_str(), O_RDONLY);
    ASSERT_GE(dataFd, 0);
    void* first = mmap(nullptr, 8192, PROT_READ, MAP_PRIVATE, dataFd, 0);
    // The second view starts at offset 4096, the second page of the file, since a mapping offset
    // has to be a multiple of the page size. Two mappings of one file also show whether a listing
    // by mapping would repeat it.
    void* second = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, dataFd, 4096);
    ASSERT_NE(first, MAP_FAILED);
    ASSERT_NE(second, MAP_FAILED);
    // The process id keeps test programs that run at the same time from meeting on one name, which
    // O_EXCL would turn into a failure.
    const std::string shmName = "/km-mishap-test-" + std::to_string(getpid());
    const int shmFd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(shmFd, 0);
    // A new shared-memory object has size 0, and touching a page beyond its end would raise
    // SIGBUS.
    ASSERT_EQ(ftruncate(shmFd, 4096), 0);
    void* shared = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, shmFd, 0);
    ASSERT_NE(shared, MAP_FAILED);

    // The mappings must still be in place here, or the dump could not show that they are left out.
    writeOwnDump(WriterKind::InProcess);
    MinidumpReader reader;
    ASSERT_TRUE(reader.load(path)) << reader.error();

    munmap(first, 8192);
    munmap(second, 4096);
    munmap(shared, 4096);
    close(dataFd);
    close(shmFd);
    // A shared-memory object stays in the system after its descriptor is closed, until its name is
    // removed.
    shm_unlink(shmName.c_str());

    // The build ids of the loaded images, from their own program headers.
    std::map<uint64_t, std::vector<uint8_t>> loaded;
    // The callback is a plain C function pointer and cannot capture, so the map travels through
    // the last argument as a void pointer.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            // The kernel's vDSO is mapped from no file: no module of the dump.
            if (info->dlpi_name && std::strstr(info->dlpi_name, "vdso"))
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_NOTE)
                    continue;
                // Program headers give addresses relative to the image; adding the load bias gives
                // the place in this process.
                const auto* p = reinterpret_cast<const uint8_t*>(info->dlpi_addr + ph.p_vaddr);
                size_t at = 0;
                while (at + sizeof(ElfW(Nhdr)) <= ph.p_filesz) {
                    const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p + at);
                    // Name and description are each padded to a multiple of four. For the name GNU
                    // with its zero, 4 bytes, the description starts 12 + 4 = 16 bytes after the
                    // note header.
                    const size_t desc = at + sizeof *note + ((note->n_namesz + 3) & ~3u);
                    if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4
                        && std::memcmp(p + at + sizeof *note, "GNU", 4) == 0)
                        (*static_cast<std::map<uint64_t, std::vector<uint8_t>>*>(out))[info->dlpi_addr] =
                            std::vector<uint8_t>(p + desc, p + desc + note->n_descsz);
                    // Steps to the next note: a 20-byte id needs no padding, so it lies 16 + 20 =
                    // 36 bytes further on.
                    at = desc + ((note->n_descsz + 3) & ~3u);
                }
            }
            // Returning 0 asks for the next image; any other value would end the walk.
            return 0;
        },
        &loaded);

    std::set<std::string> names;
    size_t withBuildId = 0;
    for (const ModuleInfo& m : reader.modules()) {
        // insert reports false for a name already in the set, which is how a duplicate shows.
        EXPECT_TRUE(names.insert(m.name).second) << "listed twice: " << m.name;
        EXPECT_EQ(m.name.find(data), std::string::npos);
        EXPECT_EQ(m.name.find("/dev/shm/"), std::string::npos) << m.name;
        EXPECT_EQ(m.name.find("locale"), std::string::npos) << m.name;
        std::ifstream file(m.name, std::ios::binary);
        char magic[4] = {};
        file.read(magic, 4);
        // The literal is split because E is a hex digit and would otherwise be read as part of the
        // \x7f escape.
        EXPECT_EQ(std::string(magic, 4), "\x7f" "ELF") << m.name;
        if (!m.buildId.empty())
            ++withBuildId;
    }
    // Each image with a build id in its notes shows the same bytes in the dump.
    size_t matched = 0;
    for (const auto& [bias, id] : loaded) {
        for (const ModuleInfo& m : reader.modules()) {
            // The base in the dump may lie up to one page above the loader's bias, so the two are
            // compared as ranges, and the id must be equal as well.
            if (m.base <= bias + 0x1000 && bias < m.base + m.size && m.buildId == id)
                ++matched;
        }
    }
    EXPECT_GE(loaded.size(), 2u);
    EXPECT_EQ(matched, loaded.size());
    // Together with the match count this rules out modules carrying an id that the loaded images
    // do not have.
    EXPECT_EQ(withBuildId, loaded.size());
}

TEST_F(MinidumpWriterTest, TruncatedRealDumpIsRefused)
{
    writeOwnDump(WriterKind::InProcess);
    const std::vector<uint8_t> whole = readAll(path);
    // Covers an empty file, one byte less than the header, the header alone, a cut in the middle
    // and a single missing byte at the end.
    for (size_t length : {size_t{0}, size_t{31}, size_t{32}, whole.size() / 2, whole.size() - 1}) {
        MinidumpReader reader;
        EXPECT_FALSE(reader.parse(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(length))))
            << "length " << length;
    }
}

TEST(MinidumpWriter, UnreadableMemoryIsLeftOutNotFaultedOn)
{
    // A context whose stack and instruction pointers lie in no mapping: the
    // dump is written, without stack or code bytes.
    km::test::TempDir dir;
    ExceptionRecord record{};
    record.exceptionCode = 0xC0000005;
    uint8_t context[amd64::kContextSize] = {};
    // Address 0x10 is in the lowest page, which is normally not mapped, so reading there directly
    // would crash the writer.
    const uint64_t nowhere = 0x10;
    std::memcpy(context + amd64::kRspOffset, &nowhere, 8);
    std::memcpy(context + amd64::kRipOffset, &nowhere, 8);
    const std::string path = dir.file("nowhere.dmp");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    CrashDescription crash;
    crash.threadId = static_cast<uint32_t>(gettid());
    crash.exception = &record;
    crash.context = context;
    auto writer = std::make_unique<MinidumpWriter>();
    ASSERT_TRUE(writer->write(fd, getpid(), crash, WriterKind::InProcess, 1));
    close(fd);

    MinidumpReader reader;
    ASSERT_TRUE(reader.load(path)) << reader.error();
    // The memory list is empty rather than holding ranges without bytes, while the exception is
    // still complete.
    EXPECT_TRUE(reader.memory().empty());
    ASSERT_TRUE(reader.exception());
    EXPECT_EQ(reader.exception()->code, 0xC0000005u);
}

TEST(MinidumpWriter, FailedWriteIsReported)
{
    ExceptionRecord record{};
    CrashDescription crash;
    crash.exception = &record;
    auto writer = std::make_unique<MinidumpWriter>();
    // The descriptor is valid but open for reading only, so each write to it fails with EBADF, and
    // the writer has to pass that on as false.
    const int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(writer->write(fd, getpid(), crash, WriterKind::InProcess, 1));
    close(fd);
}
