// The byte cursor, the member-name table, the file wrapper and the growth rule.
#include <Common/xdata/basefile.h>
#include <Common/xdata/byteios.h>
#include <Common/xdata/xnametable.h>

#include "../src/xdata/xthunk.h"

#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

TEST(ByteStream, ReadPastTheEndFailsAndStaysFailedUntilReset)
{
    unsigned char buf[7] = {1, 2, 3, 4, 5, 6, 7};
    byteios bs(7, buf);
    uint32_t v = 0;
    ASSERT_TRUE(bs.read_u32(v).good());
    EXPECT_EQ(v, 0x04030201u);
    uint32_t target = 0xAAAAAAAA;
    bs.read_u32(target); // 3 bytes left
    EXPECT_FALSE(bs.good());
    EXPECT_EQ(bs.rpos(), 4u) << "cursor stays";
    EXPECT_EQ(target, 0xAAAAAAAAu) << "target untouched";
    uint8_t b = 0;
    bs.read_u8(b);
    EXPECT_EQ(b, 0) << "nothing moves while the flag is down";
    const uint8_t one = 9;
    bs.write_u8(one);
    EXPECT_EQ(bs.wpos(), 0u);
    bs.reset();
    EXPECT_TRUE(bs.good());
    EXPECT_EQ(bs.rpos(), 0u);
}

TEST(ByteStream, WritesUpToTheLengthAndRefusesWrappingCounts)
{
    unsigned char buf[8] = {};
    byteios bs(8, buf);
    const uint64_t v = 0x1122334455667788ull;
    ASSERT_TRUE(bs.write_u64(v).good());
    EXPECT_EQ(bs.space(), 0u);
    EXPECT_EQ(buf[0], 0x88);
    EXPECT_EQ(buf[7], 0x11);

    byteios r(8, buf);
    r.rpos(10);
    unsigned char out[4];
    r.read(0xFFFFFFFFu, out);
    EXPECT_FALSE(r.good()) << "cursor + n must not wrap";
}

TEST(ByteStream, SkipPastTheEndStopsInsideTheBuffer)
{
    unsigned char buf[5] = {};
    byteios bs(5, buf);
    bs.read(6);
    EXPECT_FALSE(bs.good());
    EXPECT_EQ(bs.rpos(), 4u);

    byteios empty(0, buf);
    empty.read(1);
    EXPECT_FALSE(empty.good());
    EXPECT_EQ(empty.rpos(), 0u) << "a failed empty stream stays at its start";
    EXPECT_EQ(empty.available(), 0u);

    byteios none;
    uint8_t b = 0;
    EXPECT_FALSE(none.read_u8(b).good()) << "no buffer: first access fails";
}

TEST(ByteStream, CopiesShareTheBufferAndTheFlag)
{
    unsigned char buf[4] = {};
    byteios a(4, buf);
    a.read(5);
    byteios b(a);
    EXPECT_FALSE(b.good());
    EXPECT_EQ(b.data(), buf);
    b.set(4, buf);
    EXPECT_TRUE(b.good());
    const uint16_t w = 0xBEEF;
    b.write_u16(w);
    EXPECT_EQ(buf[0], 0xEF);
}

TEST(NameTable, HashesUtf16UnitsWithRotation)
{
    struct Case {
        const wchar_t* name;
        uint32_t hash;
    } cases[] = {{L"abc", 0x031018A3u}, {L"a", 0x61u}, {L"", 0u}};
    for (const auto& c : cases)
        EXPECT_EQ(CXNameTable::Hash(c.name), c.hash) << c.hash;
    // A character beyond the BMP counts as its two surrogate units.
    size_t units = 0;
    CXNameTable::Hash(L"\U0001F600", &units);
    EXPECT_EQ(units, 2u);
}

TEST(NameTable, ReturnsOneStablePointerPerText)
{
    CXNameTable& t = CXNameTable::GetInstance();
    EXPECT_EQ(t.FindOrAdd(L"never-added-name-x", 0), nullptr);
    const wchar_t* a = t.FindOrAdd(L"names-test-a", 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(t.FindOrAdd(L"names-test-a", 1), a);
    EXPECT_EQ(t.FindOrAdd(L"names-test-a", 0), a);
    std::wstring copy = L"names-test-a";
    EXPECT_EQ(t.FindOrAdd(copy.c_str(), 0), a);
    EXPECT_NE(t.FindOrAdd(L"names-test-A", 1), a) << "case-sensitive";
    EXPECT_NE(t.FindOrAdd(L"", 1), nullptr) << "the empty name is a name";
    // Many additions move buckets around; earlier pointers stay valid.
    for (int i = 0; i < 2000; ++i)
        t.FindOrAdd((L"bulk" + std::to_wstring(i)).c_str(), 1);
    EXPECT_STREQ(a, L"names-test-a");
    EXPECT_EQ(t.FindOrAdd(L"names-test-a", 0), a);
    for (int i = 0; i < 2000; i += 97)
        EXPECT_NE(t.FindOrAdd((L"bulk" + std::to_wstring(i)).c_str(), 0), nullptr) << i;
}

TEST(NameTable, KeepsNamesThatShareAHash)
{
    // rotr(0x2000, 13) = 1, so {0x2000, 0x40} hashes to 0x41 like "A".
    const wchar_t single[] = {L'A', 0};
    const wchar_t pair[] = {static_cast<wchar_t>(0x2000), static_cast<wchar_t>(0x40), 0};
    ASSERT_EQ(CXNameTable::Hash(single), CXNameTable::Hash(pair));
    CXNameTable& t = CXNameTable::GetInstance();
    const wchar_t* p1 = t.FindOrAdd(single, 1);
    const wchar_t* p2 = t.FindOrAdd(pair, 1);
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    EXPECT_NE(p1, p2);
    EXPECT_EQ(t.FindOrAdd(single, 0), p1);
    EXPECT_EQ(t.FindOrAdd(pair, 0), p2);
    EXPECT_STREQ(p2, pair);
    const wchar_t head[] = {static_cast<wchar_t>(0x2000), 0};
    EXPECT_EQ(t.FindOrAdd(head, 0), nullptr) << "a prefix of a stored name is not that name";
}

TEST(GrowthPolicy, FollowsTheQuarterStepTable)
{
    struct Case {
        uint32_t from, to;
    } cases[] = {{0, 8}, {8, 16}, {16, 24}, {24, 32}, {32, 40}, {40, 50}, {50, 63}, {63, 79},
                 {79, 99}, {99, 124}, {4294967288u, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CXAllocPolicy::Grow(c.from), c.to) << c.from;
    const CXAllocPolicy first, second;
    EXPECT_LT(first.Serial(), second.Serial()) << "serials increase";
}

TEST(BaseFile, OpensReadsWritesAndSeeks)
{
    km::test::TempDir dir;
    const std::string path = dir.file("f.bin");
    const std::wstring wpath(path.begin(), path.end());
    CBaseFile f;
    unsigned int written = 77;
    unsigned char data[] = "hello world";
    EXPECT_EQ(f.WriteFileContent(data, 5, written), 0);
    EXPECT_EQ(written, 77u) << "untouched without a file";
    EXPECT_EQ(f.GetFileLen(), 0u);
    EXPECT_EQ(f.OpenFile(wpath.c_str(), CBaseFile::kGenericRead, 0, CBaseFile::kOpenExisting), 0);

    ASSERT_EQ(f.OpenFile(wpath.c_str(), CBaseFile::kGenericRead | CBaseFile::kGenericWrite, 0,
                         CBaseFile::kCreateAlways),
              1);
    EXPECT_NE(f.WriteFileContent(data, 11, written), 0);
    EXPECT_EQ(written, 11u);
    EXPECT_EQ(f.GetFileLen(), 11u);
    ASSERT_EQ(f.SetFilePoint(static_cast<uint64_t>(-5), CBaseFile::kFileEnd), 1) << "a negative distance";
    unsigned char out[16] = {};
    EXPECT_EQ(f.GetFileContent(out, 16), 5u);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "world");
    f.CloseFile();
    EXPECT_EQ(f.GetFileContent(out, 4), 0u);
}

TEST(BaseFile, SizesAndMovesAreSixtyFourBit)
{
    km::test::TempDir dir;
    const std::string path = dir.file("sparse.bin");
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // A sparse file of 4 GiB + 10 bytes takes no disk space.
    ASSERT_EQ(::ftruncate(fd, (off_t(1) << 32) + 10), 0);
    ::close(fd);
    const std::wstring wpath(path.begin(), path.end());
    CBaseFile f;
    ASSERT_EQ(f.OpenFile(wpath.c_str(), CBaseFile::kGenericRead, 0, CBaseFile::kOpenExisting), 1);
    EXPECT_EQ(f.GetFileLen(), (uint64_t(1) << 32) + 10);
    // A move past 4 GiB lands there, not at its low 32 bits.
    ASSERT_EQ(f.SetFilePoint((uint64_t(1) << 32) + 4, CBaseFile::kFileBegin), 1);
    unsigned char out[16] = {};
    EXPECT_EQ(f.GetFileContent(out, 16), 6u);
    ASSERT_EQ(f.SetFilePoint(static_cast<uint64_t>(-(int64_t(1) << 32)), CBaseFile::kFileEnd), 1);
    EXPECT_EQ(f.GetFileContent(out, 16), 16u);
    EXPECT_EQ(f.SetFilePoint(static_cast<uint64_t>(-(int64_t(1) << 33)), CBaseFile::kFileCurrent), 0)
        << "before the start fails";
}

} // namespace
