// Dump kinds, dump names, the registration message layout, the service's
// socket name and the exception codes given to signals.

#include "Mishap/crashdumpname.h"
#include "Mishap/crashservicemessage.h"
#include "crashsignals.h"

#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace km::crash;

// Pins down, mostly with tables of input and expected result, the values that the crash code has
// to keep stable: dump flags, file names, message bytes, socket paths and exception codes. The
// tests share no state. A DumpPathBuilder must be given its folder and time through set before it
// can name or create a file, and the socket tests set up a temporary home before they ask for a
// path. Expected values are written out as literals, so a change of format shows up here even if
// writer and reader change together.
TEST(CrashDumpKind, TypeTable)
{
    const struct {
        int32_t type;
        uint32_t flags;
    } cases[] = {
        {0, 0x120}, {1, 0x160}, {2, 0x126}, {-1, 0x126}, {INT32_MIN, 0x126}, {INT32_MAX, 0x126},
    };
    // Only types 0 and 1 have flags of their own in this table. Type 2, negative numbers and both
    // ends of the range all give 0x126.
    for (const auto& c : cases)
        EXPECT_EQ(CrashDumpKindFromType(c.type), c.flags) << c.type;
}

TEST(DumpPathBuilder, NamePattern)
{
    std::tm time{};
    // std::tm counts years from 1900, so 2026 is stored as 126, and months from 0.
    time.tm_year = 2026 - 1900;
    time.tm_mon = 0; // January
    time.tm_mday = 2;
    time.tm_hour = 3;
    time.tm_min = 4;
    time.tm_sec = 5;
    DumpPathBuilder builder;
    EXPECT_FALSE(builder.isSet());
    ASSERT_TRUE(builder.set("/home/u/My Logs/log", time));
    char path[DumpPathBuilder::kMaxPath];
    const struct {
        uint32_t suffix;
        const char* expected;
    } cases[] = {
        {0x00abcdef, "/home/u/My Logs/log/KoMeeting20260102030405-00abcdef.dmp"},
        {0, "/home/u/My Logs/log/KoMeeting20260102030405-00000000.dmp"},
        {0xffffffff, "/home/u/My Logs/log/KoMeeting20260102030405-ffffffff.dmp"},
    };
    for (const auto& c : cases) {
        // The suffix is printed as eight lower-case hex digits with leading zeros, so 0 becomes
        // 00000000 and the name length stays constant.
        builder.makePath(c.suffix, path);
        EXPECT_STREQ(path, c.expected);
    }

    time.tm_mon = 11;
    time.tm_mday = 31;
    time.tm_hour = 23;
    time.tm_min = 59;
    time.tm_sec = 58;
    // Calling set again replaces both folder and time. A relative folder is taken as it stands.
    ASSERT_TRUE(builder.set("d", time));
    builder.makePath(0x12345678, path);
    EXPECT_STREQ(path, "d/KoMeeting20261231235958-12345678.dmp");
}

TEST(DumpPathBuilder, TakenNameGetsAFreshSuffix)
{
    km::test::TempDir dir;
    std::tm time{};
    time.tm_year = 126;
    // The month stays 0, which is January, so the time part of the name is 20260101000000.
    time.tm_mday = 1;
    DumpPathBuilder builder;
    ASSERT_TRUE(builder.set(dir.path().c_str(), time));
    char first[DumpPathBuilder::kMaxPath];
    builder.makePath(0xabcdef01, first);
    // Occupies the exact name that suffix 0xabcdef01 leads to, which forces createDumpFile to
    // choose another.
    km::test::writeFile(first, "an earlier dump");

    uint32_t random = 12345;
    char path[DumpPathBuilder::kMaxPath];
    const int fd = builder.createDumpFile(0xabcdef01, random, path);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_STRNE(path, first);
    // The 25 characters after the folder are the slash (1), KoMeeting (9), the time (14) and the
    // dash (1). Only the suffix may differ from the first name.
    EXPECT_EQ(std::string(path).substr(0, dir.path().size() + 25), dir.path() + "/KoMeeting20260101000000-");
    EXPECT_EQ(km::test::readFile(first), "an earlier dump") << "never overwritten";
    struct stat st {};
    ASSERT_EQ(stat(path, &st), 0);
    // Dumps hold process memory, so only the owner may read or write them.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    DumpPathBuilder missing;
    // set does not need the folder to exist; the failure appears only when the file is created.
    ASSERT_TRUE(missing.set((dir.path() + "/no such folder").c_str(), time));
    EXPECT_LT(missing.createDumpFile(1, random, path), 0);
    EXPECT_LT(DumpPathBuilder().createDumpFile(1, random, path), 0) << "not set";
}

TEST(DumpPathBuilder, RefusesAFolderThatCannotFit)
{
    // Leaves 20 characters, but slash, name, suffix and extension take 1 + 9 + 14 + 1 + 8 + 4 =
    // 37, plus the terminating zero.
    const std::string folder(DumpPathBuilder::kMaxPath - 20, 'x');
    DumpPathBuilder builder;
    EXPECT_FALSE(builder.set(folder.c_str(), std::tm{}));
    EXPECT_FALSE(builder.isSet());
}

TEST(CrashServiceMessage, ByteLayout)
{
    // The address fields use a different value for every byte, so a swapped order or a shifted
    // field cannot go unnoticed.
    CrashServiceMessage m;
    m.tag = kRegistrationRequest;
    m.processId = 0x01020304;
    m.dumpKind = 0x160;
    m.threadIdAddress = 0x1112131415161718ull;
    m.exceptionPointersAddress = 0x2122232425262728ull;
    m.assertionAddress = 0x3132333435363738ull;
    m.dumpRequestHandle = 0x41;
    m.dumpDoneHandle = 0x51;
    m.serverAliveHandle = 0x61;
    const auto b = encodeMessage(m);
    ASSERT_EQ(b.size(), 80u);
    // Numbers are stored lowest byte first: 0x01020304 becomes 4, 3, 2, 1. The four zero bytes at
    // offset 12 bring the first 64-bit address to offset 16, a multiple of eight.
    const struct {
        size_t offset;
        std::vector<uint8_t> bytes;
    } fields[] = {
        {0, {1, 0, 0, 0}},
        {4, {4, 3, 2, 1}},
        {8, {0x60, 0x01, 0, 0}},
        {12, {0, 0, 0, 0}},
        {16, {0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11}},
        {24, {0x28, 0x27, 0x26, 0x25, 0x24, 0x23, 0x22, 0x21}},
        {32, {0x38, 0x37, 0x36, 0x35, 0x34, 0x33, 0x32, 0x31}},
        {40, {0, 0, 0, 0, 0, 0, 0, 0}},
        {48, {0, 0, 0, 0, 0, 0, 0, 0}},
        {56, {0x41, 0, 0, 0, 0, 0, 0, 0}},
        {64, {0x51, 0, 0, 0, 0, 0, 0, 0}},
        {72, {0x61, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& f : fields)
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + static_cast<long>(f.offset),
                                       b.begin() + static_cast<long>(f.offset + f.bytes.size())),
                  f.bytes)
            << "offset " << f.offset;

    // Decoding is checked separately, since the byte table above covers only encoding.
    const CrashServiceMessage back = decodeMessage(b);
    EXPECT_EQ(back.tag, m.tag);
    EXPECT_EQ(back.processId, m.processId);
    EXPECT_EQ(back.dumpKind, m.dumpKind);
    EXPECT_EQ(back.threadIdAddress, m.threadIdAddress);
    EXPECT_EQ(back.exceptionPointersAddress, m.exceptionPointersAddress);
    EXPECT_EQ(back.assertionAddress, m.assertionAddress);
    EXPECT_EQ(back.dumpRequestHandle, m.dumpRequestHandle);
    EXPECT_EQ(back.dumpDoneHandle, m.dumpDoneHandle);
    EXPECT_EQ(back.serverAliveHandle, m.serverAliveHandle);
}

TEST(CrashServiceSocket, NameInTheRuntimeFolder)
{
    km::test::TempHome home;
    // Read after the temporary home is made, so that the expected paths and the function under
    // test see the same environment.
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    const struct {
        const char* app;
        const char* leaf;
    } cases[] = {
        {"QKoMeeting", "KoRTCCrashServicesQKoMeeting"},
        {"slatehost", "KoRTCCrashServicesslatehost"},
        {"../../etc/x", "KoRTCCrashServices.._.._etc_x"},
        {"a b\"c", "KoRTCCrashServicesa_b_c"},
        {"会议", "KoRTCCrashServices______"},
    };
    // Slashes, spaces, quotes and non-ASCII bytes turn into underscores while dots stay, so an app
    // name cannot lead out of the runtime folder. Replacement goes byte by byte: two Chinese
    // characters are six bytes in UTF-8 and give six underscores.
    for (const auto& c : cases) {
        const auto path = crashServiceSocketPath(c.app);
        ASSERT_TRUE(path) << c.app;
        EXPECT_EQ(*path, runtime + "/" + c.leaf);
    }
    // sun_path holds 108 bytes on Linux, so a name of 200 characters gives no path rather than a
    // shortened one, which could collide with another app's.
    EXPECT_FALSE(crashServiceSocketPath(std::string(200, 'a'))) << "longer than a socket address";
}

TEST(CrashServiceSocket, PrivateFolderWithoutRuntimeDir)
{
    km::test::TempHome home;
    // Must come after the temporary home is set up, so that the variable is really absent when
    // runtimeFolder looks for it.
    unsetenv("XDG_RUNTIME_DIR");
    const auto folder = runtimeFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, "/tmp/km-runtime-" + std::to_string(getuid()));
    struct stat st {};
    ASSERT_EQ(stat(folder->c_str(), &st), 0);
    // The fallback lies in /tmp, which all users share, so the folder must be closed to everyone
    // but its owner.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(CrashSignals, ExceptionCodeTable)
{
    namespace c = km::minidump::code;
    // The signal alone does not decide the result: SIGBUS and SIGFPE map to different exceptions
    // by their si_code, while both SIGSEGV codes listed here give an access violation.
    const struct {
        int signal;
        int code;
        uint32_t expected;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, c::kAccessViolation},
        {SIGSEGV, SEGV_ACCERR, c::kAccessViolation},
        {SIGBUS, BUS_ADRALN, c::kDatatypeMisalignment},
        {SIGBUS, BUS_ADRERR, c::kInPageError},
        {SIGILL, ILL_ILLOPC, c::kIllegalInstruction},
        {SIGILL, ILL_PRVOPC, c::kPrivilegedInstruction},
        {SIGFPE, FPE_INTDIV, c::kIntegerDivideByZero},
        {SIGFPE, FPE_INTOVF, c::kIntegerOverflow},
        {SIGFPE, FPE_FLTDIV, c::kFloatDivideByZero},
        {SIGFPE, FPE_FLTOVF, c::kFloatOverflow},
        {SIGFPE, FPE_FLTUND, c::kFloatUnderflow},
        {SIGFPE, FPE_FLTRES, c::kFloatInexactResult},
        {SIGFPE, FPE_FLTINV, c::kFloatInvalidOperation},
        {SIGFPE, FPE_FLTSUB, c::kArrayBoundsExceeded},
        {SIGABRT, SI_TKILL, c::kFatalAppExit},
    };
    for (const auto& t : cases)
        EXPECT_EQ(exceptionCodeForSignal(t.signal, t.code), t.expected) << t.signal << "/" << t.code;
}
