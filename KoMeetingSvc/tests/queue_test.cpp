// The reading side of the report queue against a writer that behaves as the
// client does.

#include "ipchelper.h"
#include "queuewriter.h"
#include "svcfixture.h"
#include "uploadfiles.h"

#include <testsupport/childprocess.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace komeetingsvc {
namespace {

using test::QueueWriter;

// Collects items until ReadItem returns false. A failed lock or mapping ends the loop just as an
// empty queue does, so a caller that must tell them apart looks at the reader's GetLastError
// afterwards.
std::vector<IPCReportItem> readAll(IPCHelper& reader)
{
    std::vector<IPCReportItem> items;
    std::vector<unsigned char> buffer(queue::kItemSize);
    while (reader.ReadItem(buffer.data()))
        items.push_back(ParseReportItem(buffer.data()));
    return items;
}

// Copies the header out of the shared view without taking the lock, so call it only while nothing
// else is using the queue. The writer must have opened the mapping first, because its view is null
// until then.
IPCQueueHeader headerOf(QueueWriter& writer)
{
    IPCQueueHeader h {};
    std::memcpy(&h, writer.view(), sizeof h);
    return h;
}

TEST(ReportQueue, LayoutMatchesTheClient)
{
    // The numbers are spelled out instead of computed from the constants, so a changed constant
    // fails here. The client is a separate program that relies on the same byte positions.
    EXPECT_EQ(queue::kMappingSize, 299008u);
    EXPECT_EQ(sizeof(IPCQueueHeader), 12u);
    // The five text fields follow each other at 4096-byte steps, and the item's first 4096 bytes
    // are left to the code.
    const size_t offsets[] = {4096, 8192, 12288, 16384, 20480};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(queue::kTextOffset[i], offsets[i]);
}

// Fills the ring exactly to its capacity, then drains it. The codes 100 to 109 and the numbered
// texts show both the order and that each text stayed with its own code.
TEST(ReportQueue, TenItemsComeOutOldestFirstAndTheEleventhIsRefused)
{
    km::test::TempHome home;
    QueueWriter writer;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(writer.WriteItem(100 + i, "issue " + std::to_string(i))) << writer.lastError();
    // With count at 10 the writer gives up before it touches a slot, so item 111 overwrites
    // nothing and the ten waiting items can still be read below.
    EXPECT_FALSE(writer.WriteItem(111));
    EXPECT_EQ(writer.lastError(), "IPCHelper: data full!");

    IPCHelper reader;
    const auto items = readAll(reader);
    ASSERT_EQ(items.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(items[i].code, 100 + i);
        EXPECT_EQ(items[i].text[0], "issue " + std::to_string(i));
    }
    // Shows that readAll stopped because the queue ran dry and not because the lock or the mapping
    // failed.
    EXPECT_EQ(reader.GetLastError(), "IPCHelper: data empty!");
    const IPCQueueHeader h = headerOf(writer);
    EXPECT_EQ(h.count, 0);
    EXPECT_EQ(h.readIndex, 0); // ten in, ten out: both indexes wrapped
    EXPECT_EQ(h.writeIndex, 0);
}

// Anyone in the session can create the mapping's name first. A mapping too
// short for the header and ten slots is refused before any index is used.
TEST(ReportQueue, MappingShorterThanTenSlotsIsRefused)
{
    km::test::TempHome home;
    // The first size has room for the 12-byte header but not for the slots; the second is a single
    // byte short of what is needed, which pins the limit exactly.
    const size_t sizes[] = {4096, queue::kViewSize - 1};
    for (size_t size : sizes) {
        // Takes the queue's name before the reader looks for it, so the reader opens this short
        // mapping.
        HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            static_cast<DWORD>(size), queue::kMappingName);
        ASSERT_NE(mapping, nullptr);
        auto* view = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        ASSERT_NE(view, nullptr);
        // Fields are count, readIndex, writeIndex. The values obey the ring's rules, so the header
        // check alone would let them pass and only the size check can refuse. Slot 9 is also the
        // one farthest from the start of the mapping.
        const IPCQueueHeader header {1, 9, 0}; // one item, in the last slot
        std::memcpy(view, &header, sizeof header);
        // The lock has to exist, or the reader could fail for want of it and the size check would
        // go untested.
        HANDLE mutex = CreateMutexA(nullptr, FALSE, queue::kMutexName);
        ASSERT_NE(mutex, nullptr);

        IPCHelper reader;
        std::vector<unsigned char> buffer(queue::kItemSize, 0xAB);
        EXPECT_FALSE(reader.ReadItem(buffer.data())) << size;
        // rfind with position 0 tests for a prefix, which leaves the rest of the message free to
        // vary.
        EXPECT_EQ(reader.GetLastError().rfind("IPCHelper: MapViewOfFile fail", 0), 0u) << reader.GetLastError();
        EXPECT_EQ(buffer[0], 0xAB); // nothing copied
        IPCQueueHeader after {};
        std::memcpy(&after, view, sizeof after);
        EXPECT_EQ(after.count, 1); // and the header left alone
        EXPECT_EQ(after.readIndex, 9);

        // The name must be free before the next round. While a handle is open, CreateFileMappingA
        // returns the existing object with its old size, and the next size would not be tested.
        CloseHandle(mutex);
        UnmapViewOfFile(view);
        CloseHandle(mapping);
    }
    // A mapping of the client's size is read.
    QueueWriter writer;
    ASSERT_TRUE(writer.WriteItem(7, "full size")) << writer.lastError();
    IPCHelper reader;
    const auto items = readAll(reader);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text[0], "full size");
}

// The header after each round, as count, read index, write index: 2, 5, 7, then 0, 5, 5, then 5,
// 9, 4, then 0, 9, 9. The ring is completely full in the second and fourth rounds, and 29 items
// pass through in all.
TEST(ReportQueue, OrderHoldsWhenTheIndexesWrap)
{
    km::test::TempHome home;
    QueueWriter writer;
    IPCHelper reader;
    std::vector<unsigned char> buffer(queue::kItemSize);
    // Both counters run on across the rounds: next is the code to write, expected the code that
    // must come out. A lost, doubled or swapped item makes them disagree.
    int next = 0;
    int expected = 0;
    // Rounds of writes and reads that move the indexes across slot 9 several
    // times, with items left waiting between rounds.
    for (const auto& [writes, reads] : std::vector<std::pair<int, int>>{{7, 5}, {8, 10}, {9, 4}, {5, 10}}) {
        for (int i = 0; i < writes; ++i)
            ASSERT_TRUE(writer.WriteItem(next++)) << writer.lastError();
        for (int i = 0; i < reads; ++i) {
            ASSERT_TRUE(reader.ReadItem(buffer.data())) << reader.GetLastError();
            EXPECT_EQ(ParseReportItem(buffer.data()).code, expected++);
        }
    }
    EXPECT_EQ(expected, next);
    EXPECT_FALSE(reader.ReadItem(buffer.data()));
}

TEST(ReportQueue, TextsEndAtTheirFirstZeroOrTheirField)
{
    // The item is built by hand, without a queue, because the parser works on a plain buffer of
    // kItemSize bytes.
    std::vector<unsigned char> item(queue::kItemSize, 0);
    const int32_t code = 3;
    std::memcpy(item.data(), &code, 4);
    // A parser that looked only for a zero would run on into the second field and add "desc" to
    // this text.
    std::memset(item.data() + 4096, 'a', 4096);            // text 1 fills its field, no zero
    // The length 11 is given explicitly (4 letters, the zero, 6 letters), so the bytes behind the
    // zero really are in the field.
    std::memcpy(item.data() + 8192, "desc\0hidden", 11);  // text 2 ends at its zero
    std::memcpy(item.data() + 16384, "text four", 9);     // not read
    const IPCReportItem parsed = ParseReportItem(item.data());
    EXPECT_EQ(parsed.code, 3);
    EXPECT_EQ(parsed.text[0], std::string(4096, 'a'));
    EXPECT_EQ(parsed.text[1], "desc");
    EXPECT_EQ(parsed.text[2], "");
}

// The same reader object is used before and after the mapping appears, so a failed open must not
// be remembered: the next ReadItem has to try again.
TEST(ReportQueue, ReaderWaitsForTheClientsMapping)
{
    km::test::TempHome home;
    IPCHelper reader;
    std::vector<unsigned char> buffer(queue::kItemSize);
    EXPECT_FALSE(reader.ReadItem(buffer.data()));
    EXPECT_EQ(reader.GetLastError().rfind("IPCHelper: OpenFileMapping fail, code=", 0), 0u) << reader.GetLastError();

    QueueWriter writer;
    ASSERT_TRUE(writer.WriteItem(REPORT_GOOD));
    ASSERT_TRUE(reader.ReadItem(buffer.data())) << reader.GetLastError();
    EXPECT_EQ(ParseReportItem(buffer.data()).code, REPORT_GOOD);
}

TEST(ReportQueue, BusyLockLeavesTheItemQueued)
{
    km::test::TempHome home;
    QueueWriter writer;
    ASSERT_TRUE(writer.WriteItem(REPORT_START_APP));
    IPCHelper reader;
    std::vector<unsigned char> buffer(queue::kItemSize);

    // The client holds the lock (on another thread, as another process would).
    HANDLE clientLock = CreateMutexA(nullptr, FALSE, queue::kMutexName);
    ASSERT_NE(clientLock, nullptr);
    // A handshake between the threads: 1 means the lock is held, 2 asks for its release. It makes
    // the read fall inside the locked period without relying on timing.
    std::atomic<int> phase {0};
    // A Windows mutex belongs to a thread and can be taken again by its owner. Held on the test's
    // own thread, it would not stop the reader. The holder must also be the one to release it.
    std::thread holder([&] {
        WaitForSingleObject(clientLock, INFINITE);
        phase = 1;
        while (phase != 2)
            std::this_thread::yield();
        ReleaseMutex(clientLock);
    });
    while (phase != 1)
        std::this_thread::yield();
    EXPECT_FALSE(reader.ReadItem(buffer.data()));
    // 258 is WAIT_TIMEOUT: the lock exists but was not obtained.
    EXPECT_EQ(reader.GetLastError().rfind("IPCHelper: GetLock fail, ret=258, code=", 0), 0u) << reader.GetLastError();
    phase = 2;
    // Joining first ensures the lock is released before the next read tries it.
    holder.join();
    CloseHandle(clientLock);

    ASSERT_TRUE(reader.ReadItem(buffer.data())) << reader.GetLastError();
    EXPECT_EQ(ParseReportItem(buffer.data()).code, REPORT_START_APP);
}

TEST(ReportQueue, BrokenHeaderIsResetInsteadOfRead)
{
    // Each header is laid over a queue that holds one good item. Valid counts are 0 to 10 and
    // valid indexes 0 to 9. The last case breaks only the write index, which shows that the reader
    // checks that one too.
    struct Case {
        const char* what;
        IPCQueueHeader header;
    };
    const Case cases[] = {
        {"count above capacity", {11, 0, 1}},
        {"negative count", {-1, 0, 0}},
        {"read index past the ring", {1, 10, 0}},
        {"negative write index", {1, 0, -3}},
    };
    for (const auto& c : cases) {
        km::test::TempHome home;
        QueueWriter writer;
        ASSERT_TRUE(writer.WriteItem(REPORT_GOOD));
        std::memcpy(writer.view(), &c.header, sizeof c.header);
        IPCHelper reader;
        std::vector<unsigned char> buffer(queue::kItemSize);
        EXPECT_FALSE(reader.ReadItem(buffer.data())) << c.what;
        const IPCQueueHeader h = headerOf(writer);
        // These zeros come from the reader. The writer clears the header only when it first opens
        // its view, not on later writes.
        EXPECT_EQ(h.count, 0) << c.what;
        EXPECT_EQ(h.readIndex, 0) << c.what;
        EXPECT_EQ(h.writeIndex, 0) << c.what;
        // The queue is usable again.
        ASSERT_TRUE(writer.WriteItem(REPORT_MEETING_LOG)) << c.what;
        ASSERT_TRUE(reader.ReadItem(buffer.data())) << c.what;
        EXPECT_EQ(ParseReportItem(buffer.data()).code, REPORT_MEETING_LOG) << c.what;
    }
}

TEST(ReportQueue, LockLeftByACrashedClientIsTakenOver)
{
    km::test::TempHome home;
    const std::string signal = home.file("lock-now");
    // Queues two items in the other process: code 1 without texts, then code 3 with three texts.
    km::test::ChildProcess client(km::test::binDir() + "/KoMeetingSvc_queueclient",
                                  {"write", signal, "1", "3:issues:text:ref"});
    std::string line;
    ASSERT_TRUE(client.readLine(line, 20000));
    ASSERT_EQ(line, "written");

    IPCHelper reader;
    std::vector<unsigned char> buffer(queue::kItemSize);
    // This read must come before the signal. It makes the reader open the mapping while the client
    // is alive; after the client's exit nobody else would keep the shared memory and the second
    // item.
    ASSERT_TRUE(reader.ReadItem(buffer.data())) << reader.GetLastError();
    EXPECT_EQ(ParseReportItem(buffer.data()).code, 1);

    // The client takes the lock and dies holding it.
    km::test::writeFile(signal, "");
    ASSERT_TRUE(client.readLine(line, 20000));
    EXPECT_EQ(line, "locked 0");
    // The exit has to be complete, because the mutex counts as abandoned only once its owner has
    // ended.
    EXPECT_EQ(client.wait(20000), 0);

    // The wait now reports an abandoned mutex, which still gives ownership to the waiter. A reader
    // that took this for a failure would leave item 3 queued.
    ASSERT_TRUE(reader.ReadItem(buffer.data())) << reader.GetLastError();
    const IPCReportItem item = ParseReportItem(buffer.data());
    EXPECT_EQ(item.code, 3);
    EXPECT_EQ(item.text[0], "issues");
    EXPECT_EQ(item.text[2], "ref");
    // The lock is free again afterwards.
    EXPECT_FALSE(reader.ReadItem(buffer.data()));
    EXPECT_EQ(reader.GetLastError(), "IPCHelper: data empty!");
    QueueWriter writer;
    EXPECT_TRUE(writer.WriteItem(REPORT_GOOD)) << writer.lastError();
}

TEST(ReportQueue, DrainReportsEachItemAndDropsRefusedCodes)
{
    test::SvcFixture fx;
    fx.writeReportKey("deviceid", "dev-1");
    QueueWriter writer;
    ASSERT_TRUE(writer.WriteItem(REPORT_START_APP));
    ASSERT_TRUE(writer.WriteItem(REPORT_DUMP));
    ASSERT_TRUE(writer.WriteItem(REPORT_GOOD));
    ASSERT_TRUE(writer.WriteItem(77));
    ASSERT_TRUE(writer.WriteItem(REPORT_BAD, "audio;video", "no sound", "log-ref-1"));

    UploadFiles uploads(fx.settings);
    // The result counts items taken from the queue, not reports stored: REPORT_DUMP and 77 are
    // among the five but produce no report. The second call returning 0 shows that refused items
    // do not stay behind.
    EXPECT_EQ(uploads.DrainReportQueue(), 5);
    EXPECT_EQ(uploads.DrainReportQueue(), 0);

    const auto reports = test::ReadStoredReports(fx.dataFile("user_data/klogfile.db"));
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].eventCode, "200000");
    EXPECT_EQ(reports[1].eventCode, "208000");
    // Good and bad feedback share one event code; the feedbackresult field checked below marks the
    // bad one.
    EXPECT_EQ(reports[2].eventCode, "208000");
    const auto& bad = reports[2].fields;
    // The item's first three texts become the issues, content and log fields, in that order.
    EXPECT_NE(std::find(bad.begin(), bad.end(), "feedbackissues=audio;video"), bad.end());
    EXPECT_NE(std::find(bad.begin(), bad.end(), "feedbackcontent=no sound"), bad.end());
    EXPECT_NE(std::find(bad.begin(), bad.end(), "feedbacklog=log-ref-1"), bad.end());
    EXPECT_NE(std::find(bad.begin(), bad.end(), "feedbackresult=2"), bad.end());
}

} // namespace
} // namespace komeetingsvc
