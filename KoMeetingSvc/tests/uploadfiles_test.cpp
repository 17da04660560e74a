// The dump watcher, the retry thread with its back-off and expiry, and the
// exit rule, with a sleep that returns at once.

#include "logpacker.h"
#include "reportkeys.h"
#include "svcfixture.h"
#include "uploadfiles.h"
#include "uploadlogfiledb.h"

#include <KoMeetingApi/KoMeetingApi.h>
#include <localcloud/localcloudscript.h>
#include <localcloud/localcloudserver.h>
#include <platform/win32.h>
#include <testsupport/fakeclock.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace komeetingsvc {
namespace {

// Grows a file in place, as a program still writing its dump would; only the size matters to the
// tests.
void appendTo(const std::string& path, size_t n)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << std::string(n, 'd');
}

// What one call of the reporter received, with the number of settle sleeps that had happened by
// then.
struct DumpReport {
    std::vector<FoundFile> dumps;
    std::string text;
    int settleLooksBefore = 0;
};

// Runs the watcher loop on the test's own thread, with the sleep hook as the only place to act
// while it runs. A report ends the loop through requestStop; a test that expects no report must
// stop it from the hook, or DumpWatcherThread would not return.
class WatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uploads = std::make_unique<UploadFiles>(fx.settings);
        uploads->SetDumpReporter([this](const std::vector<FoundFile>& dumps, const std::string& text) {
            reports.push_back({dumps, text, settleLooks});
            uploads->requestStop();
        });
    }
    // Sleeps of the watcher: turns and settle looks told apart by length.
    void countSleeps(std::function<void(int ms)> extra)
    {
        // The counters are updated before the extra callback runs, so during the first settle
        // sleep it already sees settleLooks at 1. Any sleep that is not exactly settleMs long
        // counts as a turn.
        fx.onSleep([this, extra](int, int ms) {
            if (ms == fx.settings.timing.settleMs)
                ++settleLooks;
            else
                ++turns;
            if (extra)
                extra(ms);
        });
    }

    test::SvcFixture fx;
    std::unique_ptr<UploadFiles> uploads;
    std::vector<DumpReport> reports;
    int settleLooks = 0;
    int turns = 0;
};

// The dump starts with 4 bytes and gains 1000 in each of the first three settle sleeps, which
// gives 3004. The fourth look finds the size unchanged and the report follows.
TEST_F(WatcherTest, GrowingDumpIsReportedOnlyOnceItSettles)
{
    const std::string dump = fx.dataFile("log/KoMeeting20270115-0a0b0c0d.dmp");
    km::test::writeFile(dump, "MDMP");
    km::test::writeFile(fx.dataFile("log/empty.dmp"), "");
    // The crash service keeps writing during the first three looks.
    countSleeps([&](int ms) {
        if (ms == fx.settings.timing.settleMs && settleLooks <= 3)
            appendTo(dump, 1000);
        if (turns > 50)
            uploads->requestStop(); // safety net
    });
    uploads->DumpWatcherThread();

    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].settleLooksBefore, 4); // three changed looks, then one unchanged
    ASSERT_EQ(reports[0].dumps.size(), 2u);      // the empty dump goes along
    EXPECT_EQ(reports[0].dumps[0].name, "KoMeeting20270115-0a0b0c0d.dmp");
    EXPECT_EQ(reports[0].dumps[0].size, 3004u);
    EXPECT_EQ(reports[0].dumps[1].size, 0u);
    // One entry for each dump, in list order. The bytes are no real minidump, so the entry holds
    // the read failure and the size in place of crash details.
    EXPECT_EQ(reports[0].text,
              "KoMeeting20270115-0a0b0c0d.dmp: ReadDumpStream fail;size=3004; empty.dmp: ReadDumpStream fail;size=0; ");
    // The exit rule waits for an idle watcher, so the busy mark must be cleared when the thread
    // ends.
    EXPECT_FALSE(uploads->watcherBusy());
}

TEST_F(WatcherTest, NothingIsReportedWithoutDataOrInDebugMode)
{
    struct Case {
        const char* what;
        bool debugMode;
        const char* dumpBytes;
    };
    // Neither case may get as far as a settle look: a dump without bytes does not start one by
    // itself, and debug mode holds back a dump that has data.
    const Case cases[] = {{"only an empty dump", false, ""}, {"debug mode", true, "MDMP"}};
    for (const auto& c : cases) {
        // A fresh fixture for each case keeps the dump and the debug key of one out of the other.
        test::SvcFixture local;
        if (c.debugMode)
            local.writeReportKey("debug_mode", "1");
        km::test::writeFile(local.dataFile("log/a.dmp"), c.dumpBytes);
        UploadFiles watcher(local.settings);
        int turnCount = 0;
        int looks = 0;
        local.onSleep([&](int, int ms) {
            if (ms == local.settings.timing.settleMs)
                ++looks;
            else if (++turnCount == 20)
                watcher.requestStop();
        });
        watcher.SetDumpReporter([&](const std::vector<FoundFile>&, const std::string&) { ADD_FAILURE() << c.what; });
        watcher.DumpWatcherThread();
        EXPECT_EQ(looks, 0) << c.what;
        // Exactly 20 shows that the loop kept turning normally and ended without another sleep
        // once the stop was requested.
        EXPECT_EQ(turnCount, 20) << c.what;
    }
}

// The dump is removed during the first settle sleep, so the look after it finds no file. The
// watcher must drop the whole look and go back to its turns; settleLooks staying at 1 shows that
// it did not go on waiting for the lost file.
TEST_F(WatcherTest, VanishedDumpAbandonsTheLook)
{
    const std::string dump = fx.dataFile("log/gone.dmp");
    km::test::writeFile(dump, "MDMP");
    countSleeps([&](int ms) {
        if (ms == fx.settings.timing.settleMs)
            fs::remove(dump);
        if (turns == 5)
            uploads->requestStop();
    });
    uploads->DumpWatcherThread();
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(settleLooks, 1);
}

TEST(IsFileModified, ComparesEachSizeWithTheLastLook)
{
    km::test::TempDir dir;
    km::test::writeFile(dir.file("a.dmp"), "1234");
    km::test::writeFile(dir.file("b.dmp"), "12");
    std::vector<FoundFile> files = {{dir.file("a.dmp"), "a.dmp", 0, 4}, {dir.file("b.dmp"), "b.dmp", 0, 2}};
    // Starts as true to show that the call clears the flag itself.
    bool vanished = true;
    EXPECT_FALSE(UploadFiles::IsFileModified(files, vanished));
    EXPECT_FALSE(vanished);

    km::test::writeFile(dir.file("b.dmp"), "12345");
    EXPECT_TRUE(UploadFiles::IsFileModified(files, vanished));
    // The new size is written back into the list, so the next call compares with it and reports no
    // change. This is what lets a growing dump settle.
    EXPECT_EQ(files[1].size, 5u);
    EXPECT_FALSE(UploadFiles::IsFileModified(files, vanished));

    fs::remove(dir.file("a.dmp"));
    // A missing file returns false, the same as an unchanged one. Callers must look at the flag
    // before they take false to mean settled.
    EXPECT_FALSE(UploadFiles::IsFileModified(files, vanished));
    EXPECT_TRUE(vanished);
}

// Both texts are split at "|" and matched by position; what the longer list has in excess is
// ignored. An empty text still counts as one empty segment, so two empty texts give one pair with
// an empty path, not none.
TEST(UploadFilePairs, PairUpToTheShorterList)
{
    struct Case {
        std::wstring segments, oks;
        std::vector<std::pair<std::wstring, bool>> pairs;
    };
    const Case cases[] = {
        {L"/a|/b", L"0|1", {{L"/a", false}, {L"/b", true}}},
        {L"/a|/b|/c", L"0", {{L"/a", false}}},
        {L"", L"", {{L"", false}}},
        {L"/a|", L"0|0", {{L"/a", false}, {L"", false}}},
    };
    for (const auto& c : cases) {
        const auto pairs = MakeUploadFilePairs(c.segments, c.oks);
        ASSERT_EQ(pairs.size(), c.pairs.size()) << platform::WideToUtf8(c.segments);
        for (size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(pairs[i].path, c.pairs[i].first);
            EXPECT_EQ(pairs[i].uploaded, c.pairs[i].second);
        }
    }
}

// Retry passes against a private local cloud.
class RetryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to be running before the script object is made and checked.
        ASSERT_TRUE(server.start());
        script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(script->ok());
        uploads = std::make_unique<UploadFiles>(fx.settings);
        fs::create_directories(fx.settings.uploadFolder());
    }
    std::string volume(const std::string& name, const std::string& bytes)
    {
        const std::string path = fx.settings.uploadFolder() + "/" + name;
        km::test::writeFile(path, bytes);
        return path;
    }
    // Builds a row as the packer's result would be stored: paths joined by "|" and a "0" for each
    // at the same position, meaning not yet uploaded. Two paths a and b give "a|b" and "0|0".
    void addRow(const std::vector<std::string>& paths, int64_t begintime)
    {
        UploadRecord r;
        // The start time is kept as 32-bit seconds; the fixture's 1800000000 still fits below
        // 2147483647.
        r.begintime = static_cast<int32_t>(begintime);
        for (size_t i = 0; i < paths.size(); ++i) {
            r.segments += (i ? L"|" : L"") + platform::Utf8ToWide(paths[i]);
            r.oks += i ? L"|0" : L"0";
        }
        ASSERT_TRUE(uploads->db().Insert(r));
    }
    std::vector<UploadRecord> rows()
    {
        std::vector<UploadRecord> all;
        uploads->db().SelectAll(all);
        return all;
    }
    std::string uploaded(const std::string& name) const
    {
        // The machine's own uploader has no session: its packages are "local".
        return km::test::readFile(server.dataFolder() + "/uploads/local/" + name);
    }
    // Sleeps asked for by the back-off (whole seconds of the retry interval).
    std::vector<int> backoffSeconds() const
    {
        // Converts every recorded sleep, whatever asked for it. The list is purely back-offs only
        // when a test calls RetryPass directly; under RetryThread the ticks are in it too.
        std::vector<int> seconds;
        for (int ms : fx.sleeps())
            seconds.push_back(ms / fx.settings.timing.backoffSecondMs);
        return seconds;
    }

    test::SvcFixture fx;
    localcloud::LocalCloudServer server;
    std::unique_ptr<localcloud::LocalCloudScript> script;
    std::unique_ptr<UploadFiles> uploads;
};

// Follows one dump through the whole chain: the watcher packs it, records a row and stores a crash
// report, then a retry pass uploads the volume and removes both row and file.
TEST_F(RetryTest, PackedDumpIsUploadedAndItsRowRemoved)
{
    fx.writeReportKey("deviceid", "dev-5");
    km::test::writeFile(fx.dataFile("log/KoMeeting.log"), "client log\n");
    km::test::writeFile(fx.dataFile("log/KoMeeting20270115-00000001.dmp"), "MDMP crash");
    if (fx.settings.sevenZipPath.empty())
        GTEST_SKIP() << "no 7-Zip command line installed";

    // The watcher hands the settled dump to the real crash report.
    fx.onSleep([&](int index, int) {
        if (index > 50)
            uploads->requestStop(); // safety net
    });
    // Packing runs a real external program and takes time, so the watcher gets its own thread
    // while the test polls the table for the new row.
    std::thread watcher([&] { uploads->DumpWatcherThread(); });
    ASSERT_TRUE(km::test::waitUntil([&] { return rows().size() == 1; }, std::chrono::seconds(120)));
    uploads->requestStop();
    watcher.join();

    const auto recorded = rows();
    ASSERT_EQ(recorded.size(), 1u);
    // The dump is small enough for one volume, so the segments text is a single path and can be
    // used as it is.
    const std::string volumePath = platform::WideToUtf8(recorded[0].segments);
    EXPECT_EQ(recorded[0].oks, L"0");
    ASSERT_TRUE(fs::exists(volumePath));
    // The dump is gone once it is packed, so the watcher cannot find and report it again.
    EXPECT_FALSE(fs::exists(fx.dataFile("log/KoMeeting20270115-00000001.dmp")));
    const auto crash = test::ReadStoredReports(fx.dataFile("user_data/klogfile.db"));
    ASSERT_EQ(crash.size(), 1u);
    EXPECT_EQ(crash[0].eventCode, "099999");
    const std::string volumeName = volumePath.substr(volumePath.rfind('/') + 1);
    // Only the last four fields are compared; those before them are left out of this check.
    const std::vector<std::string> tail(crash[0].fields.end() - 4, crash[0].fields.end());
    std::tm local {};
    const std::time_t now = static_cast<std::time_t>(fx.nowSeconds);
    // The export path contains the local date, so the expected text is made from the same fixed
    // clock in the same time zone.
    localtime_r(&now, &local);
    // The size of 10 is the length of "MDMP crash".
    const std::vector<std::string> expected = {
        "operationname=1", "exceptionname=Crash",
        "exceptioninfo=http://localhost/exportfiles/" + DateText(local) + "/" + volumeName + "\n  ",
        "extramessage=KoMeeting20270115-00000001.dmp: ReadDumpStream fail;size=10; "};
    EXPECT_EQ(tail, expected);

    // Read before the pass, because a successful upload deletes the volume.
    const std::string bytes = km::test::readFile(volumePath);
    ASSERT_TRUE(uploads->RetryPass());
    EXPECT_EQ(uploaded(volumeName), bytes);
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(fs::exists(volumePath));
    // The result tells whether there were rows to work on, not whether uploads succeeded: the
    // passes with failures below also return true.
    EXPECT_FALSE(uploads->RetryPass()); // nothing left
}

TEST_F(RetryTest, FailedUploadsBackOffAndRetry)
{
    const auto a = volume("p.7z.001", "first");
    const auto b = volume("p.7z.002", "second");
    addRow({a, b}, fx.nowSeconds);
    // Three failures cover both volumes in pass 1 and the first volume in pass 2; every later
    // request succeeds.
    ASSERT_TRUE(script->injectCode("/meeting/uploadLogFile", 1000, 0, 3));

    // Pass 1: both volumes fail, pausing 3 s then 6 s.
    ASSERT_TRUE(uploads->RetryPass());
    EXPECT_EQ(backoffSeconds(), (std::vector<int> {3, 6}));
    auto now = rows();
    ASSERT_EQ(now.size(), 1u);
    // The count goes up once for a pass over the row, not once for each failed volume.
    EXPECT_EQ(now[0].trytimes, 1);
    EXPECT_EQ(uploads->retryIntervalSeconds(), 9);

    // Pass 2: the first fails once more (9 s), the second goes through and
    // the row keeps only what is left.
    ASSERT_TRUE(uploads->RetryPass());
    EXPECT_EQ(backoffSeconds(), (std::vector<int> {3, 6, 9}));
    EXPECT_EQ(uploaded("p.7z.002"), "second");
    // A success sets the pause back to its starting value, even though the other volume failed
    // earlier in the same pass.
    EXPECT_EQ(uploads->retryIntervalSeconds(), 3);
    now = rows();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].segments, platform::Utf8ToWide(a));
    EXPECT_EQ(now[0].oks, L"0");
    EXPECT_EQ(now[0].trytimes, 2);

    // Pass 3: the rest goes through; the row is done.
    ASSERT_TRUE(uploads->RetryPass());
    EXPECT_EQ(uploaded("p.7z.001"), "first");
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(backoffSeconds().size(), 3u);
}

TEST_F(RetryTest, BackOffGrowsByThreeSecondsUpToThirty)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i)
        paths.push_back(volume("v" + std::to_string(i), "x"));
    addRow(paths, fx.nowSeconds);
    ASSERT_TRUE(script->injectCode("/meeting/uploadLogFile", 1001, 0, 12));
    ASSERT_TRUE(uploads->RetryPass());
    // The tenth failure reaches the limit (10 x 3 = 30) and the rest stay there. Twelve pauses
    // from a single pass also show that a failure does not stop the pass from trying the remaining
    // volumes.
    EXPECT_EQ(backoffSeconds(), (std::vector<int> {3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 30, 30}));
}

TEST_F(RetryTest, RowsOlderThanThirtyDaysAreDroppedWithTheirFiles)
{
    struct Case {
        const char* what;
        int64_t age; // seconds
        bool dropped;
    };
    // Thirty days are 30 x 86400 = 2592000 seconds. The limit itself is still kept; a row has to
    // be older by at least one second to be dropped.
    const Case cases[] = {
        {"just over thirty days", 2592001, true},
        {"exactly thirty days", 2592000, false},
        {"a day", 86400, false},
    };
    for (const auto& c : cases) {
        const auto path = volume("old.7z", "old");
        addRow({path}, fx.nowSeconds - c.age);
        // Without this failure a kept row would upload and disappear together with its file, and
        // would look the same as a dropped one.
        ASSERT_TRUE(script->injectCode("/meeting/uploadLogFile", 1000, 0, 1));
        ASSERT_TRUE(uploads->RetryPass()) << c.what;
        EXPECT_EQ(rows().empty(), c.dropped) << c.what;
        EXPECT_EQ(fs::exists(path), !c.dropped) << c.what;
        EXPECT_TRUE(uploaded("old.7z").empty()) << c.what;
        // Kept rows are removed so that the next case starts with an empty table.
        for (const auto& r : rows())
            uploads->db().Delete(r.id);
        fs::remove(path);
    }
}

// A volume that no longer exists counts as done. No request is sent and no back-off follows;
// otherwise the row would be retried for files that cannot come back.
TEST_F(RetryTest, RowWhoseVolumesVanishedIsFinished)
{
    addRow({fx.settings.uploadFolder() + "/deleted.7z.001", fx.settings.uploadFolder() + "/deleted.7z.002"},
           fx.nowSeconds);
    // Limits the request check to those made after this point.
    const long long since = script->lastSeq();
    ASSERT_TRUE(uploads->RetryPass());
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(script->requests("/meeting/uploadLogFile", since).empty());
    EXPECT_TRUE(fx.sleeps().empty());
}

// The exit rule: the retry thread ends the program only in a pass without
// rows, with the client gone and the watcher idle.
TEST_F(RetryTest, ProgramEndsOnlyWhenNothingIsPendingAndTheClientIsGone)
{
    // The client shows that it is running by holding a named mutex. Closing the only handle
    // removes the name, which is how the test makes the client go away.
    const std::wstring clientName = platform::Utf8ToWide(fx.settings.clientMutexName);
    HANDLE client = CreateMutexW(nullptr, FALSE, clientName.c_str());
    ASSERT_NE(client, nullptr);
    const auto pending = volume("pending.7z", "data");
    addRow({pending}, fx.nowSeconds);
    // Two failures keep the row through passes 1 and 2; pass 3 uploads it.
    ASSERT_TRUE(script->injectCode("/meeting/uploadLogFile", 1000, 0, 2));

    const int tick = fx.settings.timing.retryTickMs;
    int ticks = 0;
    int ticksAtClientGone = -1;
    fx.onSleep([&](int, int ms) {
        // Back-off sleeps are skipped, so the count measures passes alone: five ticks come before
        // each pass.
        if (ms != tick)
            return;
        ++ticks;
        // Nine passes with the client alive (the row is done in the third),
        // then it goes away during the tenth.
        if (ticks == 50 && client) {
            // Tick 50 is the last one before the tenth pass (10 x 5), so that pass is the first to
            // find the client gone.
            CloseHandle(client);
            client = nullptr;
            ticksAtClientGone = ticks;
        }
        if (ticks > 500)
            uploads->requestStop(); // safety net
    });
    uploads->RetryThread();
    EXPECT_TRUE(uploads->stopRequested());
    EXPECT_EQ(ticksAtClientGone, 50);
    // Also shows that the thread ended by its own decision, far below the safety net's 500 ticks.
    EXPECT_EQ(ticks, 50); // ended in the pass that followed the client's end
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(uploaded("pending.7z"), "data");
}

// No client mutex exists here, so the waiting row is all that keeps the thread alive. It must
// outlast the failures and end only in the pass after the upload.
TEST_F(RetryTest, PendingRowKeepsTheProgramRunningWithoutTheClient)
{
    const auto pending = volume("late.7z", "late");
    addRow({pending}, fx.nowSeconds);
    ASSERT_TRUE(script->injectCode("/meeting/uploadLogFile", 1000, 0, 4));
    int passes = 0;
    fx.onSleep([&](int, int ms) {
        // This counts ticks, five to a pass: the limit of 200 stands for 40 passes, while the
        // expected run needs 30 ticks.
        if (ms == fx.settings.timing.retryTickMs && ++passes > 200)
            uploads->requestStop(); // safety net
    });
    uploads->RetryThread();
    EXPECT_TRUE(uploads->stopRequested());
    EXPECT_LT(passes, 200);
    EXPECT_EQ(uploaded("late.7z"), "late"); // four failures, then uploaded, then the end
    EXPECT_TRUE(rows().empty());
    // Passes 1 to 4 fail, pass 5 uploads and pass 6 finds no rows and ends the program. That makes
    // 30 ticks and 4 pauses, 34 sleeps in all.
    EXPECT_EQ(backoffSeconds().size(), 6u * 5 + 4); // six passes of five ticks, four back-offs
}

} // namespace
} // namespace komeetingsvc
