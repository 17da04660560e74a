/*
 * Tests logging from level names and ini parsing, through the rolling file writer, up to the
 * complete route from a log call to the files on disk. The fixture redirects the module folder to
 * a temp folder, so files appear under Log/WhiteBoard there and are read back as UTF-16LE. The
 * writer tests call CLogFileCycleWriter directly and flush by hand. The logger test uses Init and
 * UnInit and reads the files only after UnInit. Folder and tick source are process-wide overrides,
 * which TearDown removes.
 */
#include "Common/log.h"
#include "Common/logfilecyclewriter.h"
#include "Common/lognew.h"
#include "Common/logworker.h"
#include "Common/path.h"
#include "Common/tickcount.h"
#include "Common/wformat.h"
#include "Common/overrides.h"

#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <unistd.h>

namespace fs = std::filesystem;
using km::test::TempDir;
using km::test::waitUntil;

namespace {

std::wstring W(const std::string& s) { return Util::Format::Utf8ToWide(s); }

// Reads a UTF-16LE file back as UTF-8 text.
std::string readUtf16(const std::string& path)
{
    const std::string bytes = km::test::readFile(path);
    std::wstring w;
    // Joins two bytes, low one first: 2D 4E becomes 0x4E2D. Without the unsigned casts a byte of
    // 0x80 or more would be sign-extended and spoil the value. An odd last byte is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i])
                                         | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return Util::Format::WideToUtf8(w);
}

// Global because the tick source is a plain function, which can't capture a fixture member. Its
// time is not reset between tests, so they may rely on differences only.
km::test::FakeClock g_clock(5000000);
uint64_t fakeTick() { return g_clock.now(); }

// Points the log folder into a private temp folder for one test.
class LogFolder : public testing::Test {
protected:
    void SetUp() override
    {
        Util::Path::OverrideModuleFolder(W(m_dir.path()));
        m_log = m_dir.path() + "/Log/WhiteBoard";
    }
    void TearDown() override
    {
        // Cleared after each test, including those that never set it, so a fake clock can't leak
        // into the next one.
        Util::Tick::OverrideTickSource(nullptr);
        Util::Path::OverrideModuleFolder(L"");
    }
    std::string file(const std::string& name) const { return m_log + "/" + name; }

    TempDir m_dir;
    std::string m_log;
};

} // namespace

TEST(LogLevels, TextsAreSixCharacters)
{
    // Names are padded with spaces to a fixed width so that the columns after them line up. "WARN
    // " plus one separator gives the three spaces that the line pattern in the logger test
    // expects. Values outside the range, negative ones included, give "UNKNOW".
    const struct {
        int level;
        const wchar_t* text;
    } table[] = {{0, L"NONE  "}, {1, L"DEBUG "}, {2, L"INFO  "}, {3, L"WARN  "}, {4, L"ERROR "},
                 {5, L"FATAL "}, {6, L"SYSTEM"}, {7, L"UNKNOW"}, {9, L"UNKNOW"}, {-1, L"UNKNOW"}};
    for (const auto& row : table)
        EXPECT_STREQ(row.text, Util::Log::Level2Str(static_cast<Util::Log::EnumRawLogLevel>(row.level))) << row.level;
}

TEST(LogLevels, LevelFromIniFile)
{
    TempDir dir;
    // Level 2 is the fallback for an unknown word, an empty value, a missing section and, below, a
    // missing file. The whole word must match, so WARNING falls back and doesn't count as WARN.
    // Case, surrounding spaces, quotes and a byte-order mark don't matter, and the first of two
    // equal sections wins: 5, not 1.
    const struct {
        std::string ini;
        unsigned level;
    } table[] = {
        {"[Log]\nLevel=warn\n", 3},
        {"[log]\nlevel = Debug \n", 1},
        {"[Log]\nLevel=ERROR\n", 4},
        {"[Log]\nLevel=FATAL\n[Log]\nLevel=DEBUG\n", 5},
        {"[Log]\nLevel=SYSTEM\r\n", 6},
        {"[Log]\nLevel=verbose\n", 2},
        {"[Log]\nLevel=\n", 2},
        {"[Other]\nLevel=WARN\n", 2},
        {"[Log]\nLevel=WARNING\n", 2},
        {"\xEF\xBB\xBF[Log]\nLevel=\"warn\"\n", 3},
    };
    int n = 0;
    for (const auto& row : table) {
        const std::string path = dir.file("GloabConfig" + std::to_string(n++) + ".ini");
        km::test::writeFile(path, row.ini);
        EXPECT_EQ(row.level, Util::LogConfig::GetLogLevel(W(path).c_str(), L"Log", L"Level")) << row.ini;
    }
    EXPECT_EQ(2u, Util::LogConfig::GetLogLevel(W(dir.file("missing.ini")).c_str(), L"Log", L"Level"));
}

TEST_F(LogFolder, WriterKeepsLinesUntilItHasAFileThenWritesUtf16)
{
    CLogFileCycleWriter w;
    EXPECT_EQ(20971520u, w.MaxSize());
    EXPECT_EQ(5u, w.MaxCount());
    w.AddLine(L"\nearly");
    w.Init(L"", 100, 5);
    EXPECT_TRUE(w.GetFilePath().empty()) << "an empty name only flushes";
    // A size limit of 0 is turned down like the empty name, and the early line stays queued for
    // the valid Init that follows.
    w.Init(L"stream", 0, 5);
    EXPECT_TRUE(w.GetFilePath().empty());
    w.Init(L"stream", 1000, 5);
    EXPECT_FALSE(fs::exists(file("stream.log"))) << "lines before Init wait for the first flush after it";
    w.AddLine(L"\n\x4E2D second");
    w.Flush(1);
    const std::string bytes = km::test::readFile(file("stream.log"));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ('\n', bytes[0]) << "no byte-order mark";
    EXPECT_EQ('\0', bytes[1]);
    // The early line comes first and appears once, despite three Init calls. E4 B8 AD is the UTF-8
    // form of U+4E2D.
    EXPECT_EQ("\nearly\n\xE4\xB8\xAD second", readUtf16(file("stream.log")));
}

TEST_F(LogFolder, UnforcedFlushWritesAtMostOncePerMinute)
{
    // Set before the writer exists, so that the flush times it compares all come from the fake
    // clock.
    Util::Tick::OverrideTickSource(&fakeTick);
    CLogFileCycleWriter w;
    w.Init(L"minute", 1 << 20, 5);
    w.AddLine(L"\none");
    // The forced flush starts the minute. The unforced ones are measured from here: 60000 ms later
    // is still too early, 60001 ms is enough.
    w.Flush(1);
    w.AddLine(L"\ntwo");
    w.Flush(0);
    EXPECT_EQ("\none", readUtf16(file("minute.log")));
    g_clock.advance(60000);
    w.Flush(0);
    EXPECT_EQ("\none", readUtf16(file("minute.log"))) << "exactly 60 s is not yet past";
    g_clock.advance(1);
    w.Flush(0);
    EXPECT_EQ("\none\ntwo", readUtf16(file("minute.log")));
}

TEST_F(LogFolder, EmptyFlushCreatesTheFileAndInfoNeedsAnEntry)
{
    CLogFileCycleWriter w;
    w.Init(L"empty", 100, 5);
    // The odd start values show whether a failing call writes to its outputs: with no file yet,
    // size must still be 77.
    uint64_t size = 77;
    uint32_t created = 77;
    EXPECT_EQ(0, w.GetFileInfo(&size, &created, nullptr));
    EXPECT_EQ(77u, size);
    std::list<std::wstring> files{L"keep"};
    // A valid range without files succeeds and empties the list, so earlier content is replaced,
    // not added to. The reversed range 5 to 4 further down fails instead and changes nothing.
    EXPECT_EQ(1, w.GetFileList(1, 1, files));
    EXPECT_TRUE(files.empty());
    w.Flush(1);
    EXPECT_TRUE(fs::exists(file("empty.log")));
    EXPECT_EQ(0u, fs::file_size(file("empty.log")));
    w.AddLine(L"\nabc");
    w.Flush(1);
    EXPECT_EQ(1, w.GetFileInfo(&size, &created, nullptr));
    // A newline and three letters are 4 characters of 2 bytes each.
    EXPECT_EQ(8u, size);
    files = {L"keep"};
    EXPECT_EQ(0, w.GetFileList(5, 4, files));
    EXPECT_EQ(1u, files.size()) << "a bad range leaves the list alone";
    // Index 0 is the current file, the one without a number in its name.
    EXPECT_EQ(1, w.GetFileList(0, 0, files));
    EXPECT_EQ(std::list<std::wstring>{W(file("empty.log"))}, files);
}

TEST_F(LogFolder, ChainRollsWithinTheCountLimit)
{
    CLogFileCycleWriter w;
    // Each line is 10 characters = 20 bytes; the limit lets two lines in a
    // file before the next one rolls it.
    w.Init(L"chain", 30, 5);
    // After one line the file holds 20 bytes, under the limit of 30, so a second goes in and makes
    // 40; the third finds the limit passed and rolls. Forty lines would fill twenty files, far
    // more than the five that are kept.
    for (int i = 0; i < 40; ++i) {
        w.AddLine(Util::Format::FormatW(L"\nline %04d", i));
        w.Flush(1);
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_log))
        names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"chain(1).log", "chain(2).log", "chain(3).log", "chain(4).log", "chain.log"}),
              names);
    // Newest text in the current file, oldest in the highest number.
    EXPECT_NE(std::string::npos, readUtf16(file("chain.log")).find("line 0039"));
    const std::string oldest = readUtf16(file("chain(4).log"));
    const std::string newer = readUtf16(file("chain(3).log"));
    // In "\nline 0030" the digits start at offset 6. They are padded with zeros, so comparing them
    // as text is the same as comparing the numbers.
    EXPECT_LT(oldest.substr(6, 4), newer.substr(6, 4)) << oldest << " / " << newer;
}

TEST_F(LogFolder, CountLimitOneKeepsTwoFiles)
{
    CLogFileCycleWriter w;
    // With a limit of 1 there is still one rolled file beside the current one, whereas the limit
    // of 5 above gives five files in total.
    w.Init(L"single", 30, 1);
    for (int i = 0; i < 12; ++i) {
        w.AddLine(Util::Format::FormatW(L"\nline %04d", i));
        w.Flush(1);
        size_t count = 0;
        for (const auto& e : fs::directory_iterator(m_log)) {
            (void)e;
            ++count;
        }
        EXPECT_LE(count, 2u) << "after line " << i;
    }
    EXPECT_TRUE(fs::exists(file("single.log")));
    EXPECT_TRUE(fs::exists(file("single(1).log")));
}

TEST_F(LogFolder, LoggerWritesFilteredLinesAndSideStreams)
{
    using namespace Util::Log;
    // Lines queued before Init are written by the first run.
    Info(L"Early", L"before init %d", 1);
    EXPECT_EQ(0, IsInited());
    UnInit(); // without Init: returns at once
    ASSERT_EQ(1, Init());
    ASSERT_EQ(1, Init()) << "a second Init starts no second thread";
    EXPECT_EQ(1, IsInited());
    // Raised only after the early Info line was queued; that line must still reach the file, while
    // the next Info is dropped.
    SetLevel(LOG_LEVEL_WARN);
    EXPECT_EQ(1, Change(L"ignored", 0));
    Info(L"Mod", L"dropped %s", L"info");
    // These are Windows format codes: in a wide format %S takes a narrow string and %I64d a 64-bit
    // integer.
    Warn(L"Mod", L"kept %s %S %I64d", L"warn", "narrow", 1234567890123LL);
    Report(L"Rep", L"report %d", 5);
    Dual(LOG_LEVEL_ERROR, L"Rep", L"dual");
    DoTimLog(L"abc");
    DoTrtcLog(L"abc");
    DoWebLog(L"web %d", 9);
    // With nothing to offer, the query must leave its output path as it was.
    std::wstring path = L"untouched";
    LogUploadType type = LogUploadTypeReport;
    EXPECT_EQ(0, QueryUploadTask(path, type));
    EXPECT_EQ(L"untouched", path);
    Flush();
    UnInit();
    EXPECT_EQ(0, IsInited());

    const std::string mainName = Util::Format::WideToUtf8(CLogUploadConfig::MainLogName());
    const std::string main = readUtf16(file(mainName + ".log"));
    EXPECT_EQ(std::string::npos, main.find("dropped"));
    EXPECT_NE(std::string::npos, main.find("before init 1")) << "lines queued before Init reach the file";
    const std::regex line(R"(\n\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} WARN   \[Mod\|\d+\] kept warn narrow 1234567890123)");
    EXPECT_TRUE(std::regex_search(main, line)) << main;

    const std::string report = readUtf16(file("report.log"));
    // The 23 characters are the timestamp: 10 for the date, a space, and 12 for the time with
    // milliseconds. Report lines carry level NONE and are written although the level is set to
    // WARN.
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(\n[-0-9: .]{23} NONE   \[Rep\|\d+\] report 5)"))) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(\n[-0-9: .]{23} ERROR  \[Rep\|\d+\] dual)"))) << report;

    // This stream gets the bare text, without newline or timestamp. The next two add both but no
    // level or module, and regex_match makes sure the file holds nothing else.
    EXPECT_EQ("abc", readUtf16(file("tim.log")));
    EXPECT_TRUE(std::regex_match(readUtf16(file("trtc.log")), std::regex(R"(\n[-0-9: .]{23} abc)")));
    EXPECT_TRUE(std::regex_match(readUtf16(file("web.log")), std::regex(R"(\n[-0-9: .]{23} web 9)")));
}

TEST(LogQueueDeathTest, QueueIsBoundedWhileNoWriterRuns)
{
    // The threadsafe style runs the test binary anew for the child, so its queue starts without
    // lines or a writer thread left by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Queues 50 lines more than the limit with no Init, so nothing drains them. The child exits
    // with 0 only if exactly the limit is pending.
    EXPECT_EXIT(
        {
            for (size_t i = 0; i < CLogNew::kMaxQueuedWhileStopped + 50; ++i)
                Util::Log::Debug(L"Flood", L"line %u", static_cast<unsigned>(i));
            _exit(CLogNew::GetInstance().PendingCommands() == CLogNew::kMaxQueuedWhileStopped ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
