// The client's side of the report queue, read by the upload program's own
// reader (in this process and as the real program).

#include "queuereader.h"

#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace reportqueue;

// A raw view of the mapping, as a third party sees it.
struct RawQueue {
    HANDLE mapping = nullptr;
    unsigned char* view = nullptr;
    RawQueue()
    {
        mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, platform::Utf8ToWide(kMappingName).c_str());
        if (mapping)
            view = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kViewSize));
    }
    ~RawQueue()
    {
        if (view)
            UnmapViewOfFile(view);
        if (mapping)
            CloseHandle(mapping);
    }
    IPCQueueHeader header() const
    {
        IPCQueueHeader h {};
        std::memcpy(&h, view, sizeof h);
        return h;
    }
};

std::vector<komeetingsvc::IPCReportItem> ReadAll(komeetingsvc::IPCHelper& reader)
{
    return ReadAllReports(reader);
}

TEST(ReportQueueWriter, GoldenBytesOfOneItem)
{
    km::test::TempHome home;
    IPCHelper writer;
    const std::string t4095(4095, 'x');
    ASSERT_TRUE(writer.WriteItem(REPORT_BAD, "types", "desc", t4095, "", "five")) << writer.GetLastError();
    EXPECT_EQ(writer.GetLastError(), "");
    RawQueue raw;
    ASSERT_NE(raw.view, nullptr);
    const IPCQueueHeader h = raw.header();
    EXPECT_EQ(h.count, 1);
    EXPECT_EQ(h.readIndex, 0);
    EXPECT_EQ(h.writeIndex, 1);
    const unsigned char* item = raw.view + 12;
    int32_t code = 0;
    std::memcpy(&code, item, 4);
    EXPECT_EQ(code, 3);
    for (size_t i = 4; i < 4096; ++i)
        ASSERT_EQ(item[i], 0) << i;
    EXPECT_EQ(std::memcmp(item + 4096, "types\0", 6), 0);
    EXPECT_EQ(std::memcmp(item + 8192, "desc\0", 5), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(item + 12288), 4095), t4095);
    EXPECT_EQ(item[12288 + 4095], 0);
    EXPECT_EQ(item[16384], 0);
    EXPECT_EQ(std::memcmp(item + 20480, "five\0", 5), 0);
    // The next slot starts one stride later and is untouched.
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ(raw.view[12 + 24576 + i], 0);
}

TEST(ReportQueueWriter, LongTextIsCutOnAWholeCharacter)
{
    const struct {
        std::string in;
        size_t kept;
    } cases[] = {
        {std::string(4095, 'a'), 4095},
        {std::string(4096, 'a'), 4095},
        // "中" is 3 bytes: 1365 of them are 4095 bytes, one more would split.
        {[] { std::string s; for (int i = 0; i < 1366; ++i) s += "中"; return s; }(), 4095},
        {"a" + [] { std::string s; for (int i = 0; i < 1366; ++i) s += "中"; return s; }(), 4093},
        {"", 0},
    };
    for (const auto& c : cases) {
        const std::string out = IPCHelper::FitText(c.in);
        EXPECT_EQ(out.size(), c.kept) << c.in.size();
        EXPECT_EQ(out, c.in.substr(0, c.kept));
    }
}

TEST(ReportQueueWriter, WrapsFillsAtElevenAndTheReaderTakesItemsInOrder)
{
    km::test::TempHome home;
    IPCHelper writer;
    komeetingsvc::IPCHelper reader;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(writer.WriteItem(REPORT_MEETING_LOG, std::to_string(round * 10 + i))) << writer.GetLastError();
        EXPECT_FALSE(writer.WriteItem(REPORT_GOOD, "eleventh"));
        EXPECT_EQ(writer.GetLastError(), "IPCHelper: data full!");
        const auto items = ReadAll(reader);
        ASSERT_EQ(items.size(), 10u);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(items[i].code, REPORT_MEETING_LOG);
            EXPECT_EQ(items[i].text[0], std::to_string(round * 10 + i));
        }
        RawQueue raw;
        const IPCQueueHeader h = raw.header();
        EXPECT_EQ(h.count, 0);
        EXPECT_EQ(h.readIndex, 0);
        EXPECT_EQ(h.writeIndex, 0);
    }
}

TEST(ReportQueueWriter, OpeningAgainKeepsItemsTheReaderHasNotTaken)
{
    km::test::TempHome home;
    komeetingsvc::IPCHelper reader;
    {
        IPCHelper first;
        ASSERT_TRUE(first.WriteItem(REPORT_START_APP));
        ASSERT_TRUE(reader.Open(false)); // the reader keeps the queue alive
        first.Close();
    }
    IPCHelper second;
    ASSERT_TRUE(second.WriteItem(REPORT_GOOD));
    const auto items = ReadAll(reader);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].code, REPORT_START_APP);
    EXPECT_EQ(items[1].code, REPORT_GOOD);
}

TEST(ReportQueueWriter, BusyLockFailsAtOnceWithTheTimeoutResult)
{
    km::test::TempHome home;
    IPCHelper writer;
    ASSERT_TRUE(writer.WriteItem(REPORT_START_APP));
    komeetingsvc::IPCHelper reader;
    ASSERT_TRUE(reader.Open(false));
    // The lock belongs to its owning thread, as a mutex of another process would.
    ASSERT_TRUE(reader.GetLock(0));
    bool written = true;
    std::string error;
    std::thread other([&] {
        written = writer.WriteItem(REPORT_GOOD);
        error = writer.GetLastError();
    });
    other.join();
    reader.ReleaseLock();
    EXPECT_FALSE(written);
    EXPECT_EQ(error.rfind("IPCHelper: GetLock fail, ret=258, code=", 0), 0u) << error;
    EXPECT_EQ(ReadAll(reader).size(), 1u);
}

} // namespace
