#include "KLogReport/klogreport.h"

#include <testsupport/temphome.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct StoredReport {
    long long id = 0;
    std::string eventCode, version, product, subType, appId, deviceId;
    int realtime = 0, reportType = 0, priority = 0;
    long long createTime = 0;
    Fields fields;
};

std::string column(sqlite3_stmt* s, int i)
{
    const auto* t = sqlite3_column_text(s, i);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// Reads the reports back the way a test of a caller would.
std::vector<StoredReport> readReports(const std::string& path)
{
    std::vector<StoredReport> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, eventcode, dictversion, product, subtype, realtime, reporttype, priority,"
                       " appid, deviceid, createtime FROM reports ORDER BY id",
                       -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        StoredReport r;
        r.id = sqlite3_column_int64(s, 0);
        r.eventCode = column(s, 1);
        r.version = column(s, 2);
        r.product = column(s, 3);
        r.subType = column(s, 4);
        r.realtime = sqlite3_column_int(s, 5);
        r.reportType = sqlite3_column_int(s, 6);
        r.priority = sqlite3_column_int(s, 7);
        r.appId = column(s, 8);
        r.deviceId = column(s, 9);
        r.createTime = sqlite3_column_int64(s, 10);
        out.push_back(r);
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "SELECT key, value FROM fields WHERE reportid = ? ORDER BY seq", -1, &s, nullptr);
    for (StoredReport& r : out) {
        sqlite3_bind_int64(s, 1, r.id);
        while (sqlite3_step(s) == SQLITE_ROW)
            r.fields.emplace_back(column(s, 0), column(s, 1));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

class RecordingWriter final : public KlogLogWriter {
public:
    void WriteLine(const char* tag, unsigned int level, unsigned int, const char* text) override
    {
        ++calls;
        {
            std::lock_guard<std::mutex> guard(lock);
            lines.push_back(std::string(tag) + "|" + std::to_string(level) + "|" + text);
        }
        if (onLine)
            onLine();
    }
    bool IsLevelEnabled(int level) override
    {
        return level >= minLevel && KlogLogWriter::IsLevelEnabled(level);
    }
    bool saw(const std::string& part)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::mutex lock;
    std::vector<std::string> lines;
    std::atomic<int> calls{0};
    int minLevel = 1;
    std::function<void()> onLine;
};

// Assembles and sends one report the way the callers do.
int sendReport(void* ctx, const char* event, const Fields& fields)
{
    void* dict = Klog_AcquireDictContainer(event, "2.0", "141", nullptr, true);
    if (!dict)
        return 99;
    for (const auto& f : fields)
        Klog_Add2DictContainer(dict, f.first.c_str(), f.second.c_str());
    const int rc = Klog_Report_ext(ctx, 0, dict, 1);
    Klog_ReleaseDictContainer(dict);
    return rc;
}

class KLogReportTest : public ::testing::Test {
protected:
    km::test::TempDir dir;
    std::string dbPath = dir.file("klogfile.db");
    RecordingWriter writer;
};

TEST_F(KLogReportTest, ReportIsStoredWithEveryFieldInOrder)
{
    void* ctx = Klog_Initialize(&writer, dbPath.c_str(), "DEV-1", "5302617430", 0);
    ASSERT_NE(ctx, nullptr);

    void* dict = Klog_AcquireDictContainer("200000", "2.0", "141", "sub", true);
    ASSERT_NE(dict, nullptr);
    Klog_Add2DictContainer(dict, "distributeid", "windows_meetingmgr");
    Klog_Add2DictContainer(dict, "devicemsg", "Linux 6.1");
    Klog_Add2DictContainer(dict, "devicemsg", "MeetingManager_Win"); // both are kept
    Klog_Add2DictContainer(dict, "quote", "it's \"x\"; DROP TABLE reports;--");
    Klog_Add2DictContainer(dict, "chinese", "\xe4\xbc\x9a\xe8\xae\xae");
    Klog_Add2DictContainer(dict, "nothing", nullptr);
    Klog_Add2DictContainer(dict, nullptr, "ignored");
    EXPECT_EQ(Klog_Report_ext(ctx, 3, dict, 2), KLOG_OK);
    Klog_ReleaseDictContainer(dict);
    Klog_Destory(ctx);

    const auto reports = readReports(dbPath);
    ASSERT_EQ(reports.size(), 1u);
    const StoredReport& r = reports[0];
    EXPECT_EQ(r.eventCode, "200000");
    EXPECT_EQ(r.version, "2.0");
    EXPECT_EQ(r.product, "141");
    EXPECT_EQ(r.subType, "sub");
    EXPECT_EQ(r.realtime, 1);
    EXPECT_EQ(r.reportType, 3);
    EXPECT_EQ(r.priority, 2);
    EXPECT_EQ(r.appId, "5302617430");
    EXPECT_EQ(r.deviceId, "DEV-1");
    EXPECT_GT(r.createTime, 1600000000000LL); // ms since 1970
    const Fields expected = {
        {"distributeid", "windows_meetingmgr"},
        {"devicemsg", "Linux 6.1"},
        {"devicemsg", "MeetingManager_Win"},
        {"quote", "it's \"x\"; DROP TABLE reports;--"},
        {"chinese", "\xe4\xbc\x9a\xe8\xae\xae"},
        {"nothing", ""},
    };
    EXPECT_EQ(r.fields, expected);
    EXPECT_TRUE(writer.saw("KLogReport|"));
    EXPECT_TRUE(writer.saw("not uploaded"));
}

TEST_F(KLogReportTest, ReportsAccumulateAcrossContextsAndRestarts)
{
    void* a = Klog_Initialize(nullptr, dbPath.c_str(), "A", "1", 0);
    void* b = Klog_Initialize(nullptr, dbPath.c_str(), "B", "1", 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(sendReport(a, "200000", {{"n", "1"}}), KLOG_OK);
    EXPECT_EQ(sendReport(b, "208000", {{"n", "2"}}), KLOG_OK);
    Klog_Destory(a);
    Klog_Destory(b);
    void* c = Klog_Initialize(nullptr, dbPath.c_str(), "C", "1", 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(sendReport(c, "099999", {{"n", "3"}}), KLOG_OK);
    Klog_Destory(c);

    const auto reports = readReports(dbPath);
    ASSERT_EQ(reports.size(), 3u);
    const char* events[] = {"200000", "208000", "099999"};
    const char* devices[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i].eventCode, events[i]);
        EXPECT_EQ(reports[i].deviceId, devices[i]);
        EXPECT_EQ(reports[i].fields, (Fields{{"n", std::to_string(i + 1)}}));
    }
}

TEST_F(KLogReportTest, InitializeFailsHonestly)
{
    struct Case {
        const char* name;
        const char* path;
    };
    const std::string missing = dir.file("no/such/folder/klogfile.db");
    const std::string folder = dir.path(); // a folder is no database
    const Case cases[] = {
        {"null path", nullptr},
        {"empty path", ""},
        {"missing folder", missing.c_str()},
        {"a folder", folder.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWriter w;
        EXPECT_EQ(Klog_Initialize(&w, c.path, "D", "1", 0), nullptr);
        EXPECT_TRUE(w.saw("|4|Klog_Initialize")); // an error line says why
    }
}

TEST_F(KLogReportTest, BadHandlesAreRefused)
{
    void* ctx = Klog_Initialize(nullptr, dbPath.c_str(), "D", "1", 0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(Klog_AcquireDictContainer(nullptr, "2.0", "141", nullptr, true), nullptr);
    EXPECT_EQ(Klog_AcquireDictContainer("", "2.0", "141", nullptr, true), nullptr);

    void* dict = Klog_AcquireDictContainer("200000", nullptr, nullptr, nullptr, false);
    ASSERT_NE(dict, nullptr);
    int notADict = 0;
    EXPECT_EQ(Klog_Report_ext(nullptr, 0, dict, 1), KLOG_E_INVALIDARG);
    EXPECT_EQ(Klog_Report_ext(&notADict, 0, dict, 1), KLOG_E_INVALIDARG);
    EXPECT_EQ(Klog_Report_ext(ctx, 0, nullptr, 1), KLOG_E_INVALIDARG);
    EXPECT_EQ(Klog_Report_ext(ctx, 0, &notADict, 1), KLOG_E_INVALIDARG);
    Klog_Add2DictContainer(nullptr, "k", "v");
    Klog_Add2DictContainer(&notADict, "k", "v");
    Klog_ReleaseDictContainer(dict);
    Klog_ReleaseDictContainer(dict); // twice: ignored
    EXPECT_EQ(Klog_Report_ext(ctx, 0, dict, 1), KLOG_E_INVALIDARG);
    Klog_ReleaseDictContainer(nullptr);
    Klog_Destory(ctx);
    Klog_Destory(ctx); // twice: ignored
    Klog_Destory(nullptr);

    void* late = Klog_AcquireDictContainer("200000", "2.0", "141", nullptr, true);
    EXPECT_EQ(Klog_Report_ext(ctx, 0, late, 1), KLOG_E_INVALIDARG); // after destroy
    Klog_ReleaseDictContainer(late);
    EXPECT_TRUE(readReports(dbPath).empty());
}

TEST_F(KLogReportTest, StoreFailureIsReportedNotHidden)
{
    void* ctx = Klog_Initialize(&writer, dbPath.c_str(), "D", "1", 0);
    ASSERT_NE(ctx, nullptr);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "DROP TABLE fields", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    EXPECT_EQ(sendReport(ctx, "208000", {{"k", "v"}}), KLOG_E_STORE);
    EXPECT_TRUE(writer.saw("not stored"));
    Klog_Destory(ctx);
}

TEST_F(KLogReportTest, WriterLevelsAreAsked)
{
    writer.minLevel = KLOG_LEVEL_ERROR; // only errors
    void* ctx = Klog_Initialize(&writer, dbPath.c_str(), "D", "1", 0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(sendReport(ctx, "200000", {}), KLOG_OK);
    Klog_Destory(ctx);
    EXPECT_EQ(writer.calls, 0);
    ASSERT_EQ(readReports(dbPath).size(), 1u);
}

// The writer may call back into the library, on the same context, even to
// destroy it.
TEST_F(KLogReportTest, CallsBackFromTheWriterAreAccepted)
{
    void* ctx = Klog_Initialize(&writer, dbPath.c_str(), "D", "1", 0);
    ASSERT_NE(ctx, nullptr);
    std::atomic<int> nested{0};
    writer.onLine = [&] {
        if (nested++ == 0) {
            EXPECT_EQ(sendReport(ctx, "099999", {{"from", "writer"}}), KLOG_OK);
        }
    };
    EXPECT_EQ(sendReport(ctx, "200000", {{"from", "caller"}}), KLOG_OK);
    const auto reports = readReports(dbPath);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].eventCode, "200000");
    EXPECT_EQ(reports[1].eventCode, "099999");

    writer.onLine = [&] { Klog_Destory(ctx); };
    EXPECT_EQ(sendReport(ctx, "208000", {}), KLOG_OK); // stored, then destroyed in the log line
    EXPECT_EQ(sendReport(ctx, "208000", {}), KLOG_E_INVALIDARG);
    EXPECT_EQ(readReports(dbPath).size(), 3u);
}

TEST_F(KLogReportTest, ManyThreadsReportAtOnce)
{
    void* ctx = Klog_Initialize(&writer, dbPath.c_str(), "D", "1", 0);
    void* second = Klog_Initialize(nullptr, dbPath.c_str(), "E", "1", 0);
    ASSERT_NE(ctx, nullptr);
    ASSERT_NE(second, nullptr);
    constexpr int kThreads = 8;
    constexpr int kEach = 10;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string v = std::to_string(t) + "-" + std::to_string(i);
                if (sendReport(t % 2 ? second : ctx, "208000", {{"a", v}, {"b", v}, {"c", v}}) != KLOG_OK)
                    ++failures;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    Klog_Destory(ctx);
    Klog_Destory(second);
    EXPECT_EQ(failures, 0);
    const auto reports = readReports(dbPath);
    ASSERT_EQ(reports.size(), static_cast<size_t>(kThreads * kEach));
    for (const StoredReport& r : reports) {
        ASSERT_EQ(r.fields.size(), 3u);
        // A report's fields never mix with another's.
        EXPECT_EQ(r.fields[0].second, r.fields[1].second);
        EXPECT_EQ(r.fields[1].second, r.fields[2].second);
    }
}

// A disk that takes its time: the default file system of this process,
// whose opening of a rollback journal waits while `hold` is set (a report
// is then inside its transaction), and whose sleeps between tries of a
// busy database return at once (so the busy wait runs out in no time).
class SlowDisk {
public:
    SlowDisk()
    {
        s_self = this;
        m_real = sqlite3_vfs_find(nullptr);
        m_vfs = *m_real;
        m_vfs.zName = "klogreport-test-slow";
        m_vfs.xOpen = [](sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
            s_self->atOpen(flags);
            return s_self->m_real->xOpen(s_self->m_real, name, file, flags, outFlags);
        };
        m_vfs.xSleep = [](sqlite3_vfs*, int) {
            ++s_self->sleeps;
            return 0;
        };
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~SlowDisk()
    {
        release();
        sqlite3_vfs_unregister(&m_vfs);
        s_self = nullptr;
    }
    void holdNextJournal()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_hold = true;
    }
    bool waitUntilHeld()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(30), [&] { return m_held; });
    }
    void release()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_hold = false;
        m_changed.notify_all();
    }
    std::atomic<int> sleeps{0};

private:
    void atOpen(int flags)
    {
        if (!(flags & SQLITE_OPEN_MAIN_JOURNAL))
            return;
        std::unique_lock<std::mutex> guard(m_lock);
        if (!m_hold)
            return;
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(guard, [&] { return !m_hold; });
    }

    static SlowDisk* s_self;
    sqlite3_vfs* m_real = nullptr;
    sqlite3_vfs m_vfs{};
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_hold = false;
    bool m_held = false;
};
SlowDisk* SlowDisk::s_self = nullptr;

// Two contexts of one database in one process: a report on one waits for
// the other's transaction however long the disk takes, instead of giving
// up after the wait for a busy database that another program would get.
TEST_F(KLogReportTest, AReportWaitsForAnotherContextsSlowTransaction)
{
    std::vector<StoredReport> reports;
    {
        SlowDisk disk;
        void* first = Klog_Initialize(&writer, dbPath.c_str(), "D", "1", 0);
        void* second = Klog_Initialize(&writer, dbPath.c_str(), "E", "1", 0);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        disk.holdNextJournal();
        std::atomic<int> firstRc{-1}, secondRc{-1};
        std::thread slow([&] { firstRc = sendReport(first, "208000", {{"a", "first"}}); });
        if (!disk.waitUntilHeld()) {
            disk.release();
            slow.join();
            FAIL() << "the first report opened no journal";
        }
        std::mutex doneLock;
        std::condition_variable doneChanged;
        bool secondDone = false;
        std::thread waiting([&] {
            secondRc = sendReport(second, "208000", {{"a", "second"}});
            std::lock_guard<std::mutex> guard(doneLock);
            secondDone = true;
            doneChanged.notify_all();
        });
        // Given up, it would be back at once; waiting, it stays.
        {
            std::unique_lock<std::mutex> guard(doneLock);
            doneChanged.wait_for(guard, std::chrono::seconds(1), [&] { return secondDone; });
        }
        disk.release();
        slow.join();
        waiting.join();
        EXPECT_EQ(firstRc, KLOG_OK);
        EXPECT_EQ(secondRc, KLOG_OK) << "gave up after " << disk.sleeps << " tries";
        EXPECT_FALSE(writer.saw("not stored"));
        Klog_Destory(first);
        Klog_Destory(second);
    }
    reports = readReports(dbPath);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].fields.at(0).second, "first");
    EXPECT_EQ(reports[1].fields.at(0).second, "second");
}

// Destroying a context while other threads report: each report is either
// stored or refused, and the writer hears nothing after destroy returns.
TEST_F(KLogReportTest, DestroyWhileReportsAreInFlight)
{
    void* ctx = Klog_Initialize(&writer, dbPath.c_str(), "D", "1", 0);
    ASSERT_NE(ctx, nullptr);
    std::atomic<int> stored{0};
    std::atomic<int> refused{0};
    std::atomic<int> other{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            // Reports until the library refuses, which it must once destroyed.
            for (;;) {
                const int rc = sendReport(ctx, "200000", {{"k", "v"}});
                if (rc == KLOG_OK) {
                    ++stored;
                    continue;
                }
                (rc == KLOG_E_INVALIDARG ? refused : other)++;
                break;
            }
        });
    }
    go = true;
    while (stored < 5)
        std::this_thread::yield();
    Klog_Destory(ctx);
    const int callsAtDestroy = writer.calls;
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(writer.calls, callsAtDestroy);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(refused, 4);
    EXPECT_EQ(readReports(dbPath).size(), static_cast<size_t>(stored));
}

TEST(KLogReportSettings, ProxyAndResolverAreAcceptedBeforeInitialisation)
{
    // Kept only; nothing is uploaded, so the resolver is never called.
    static std::atomic<int> resolverCalls{0};
    auto resolver = [](const char*, DNSInfo*, KlogDnsCompletion) -> int {
        ++resolverCalls;
        return 0;
    };
    Klog_SetNetworkProxy(nullptr);
    Klog_SetNetworkProxy("127.0.0.1:3128");
    Klog_SetHttpDNS(resolver);
    km::test::TempDir dir;
    void* ctx = Klog_Initialize(nullptr, dir.file("k.db").c_str(), "D", "1", 0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(sendReport(ctx, "200000", {}), KLOG_OK);
    Klog_Destory(ctx);
    Klog_SetHttpDNS(nullptr);
    EXPECT_EQ(resolverCalls, 0);
}

} // namespace
