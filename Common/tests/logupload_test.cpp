/*
 * Tests how logs are packed for upload and how each package is tracked until it is deleted. The
 * records are ini files in the log folder: Num in [Main] counts the packages, and a numbered
 * section per package holds its file name and state. The tests call CLogWorker directly, fetch
 * offered packages from the CLogNew singleton with QueryUploadTask and hand the outcome back
 * through NotifyUploadFileResult. Singleton, clock and folder outlast a test, so the fixture
 * drains the offers and resets the overrides around each one.
 */
#include "Common/log.h"
#include "Common/lognew.h"
#include "Common/logworker.h"
#include "Common/path.h"
#include "Common/wformat.h"
#include "Common/overrides.h"

#include <platform/ini.h>

#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::wstring W(const std::string& s) { return Util::Format::Utf8ToWide(s); }
// The worker's time in seconds. It moves only when a test changes it, and SetUp puts it back.
uint32_t g_now = 1700000000;
uint32_t fakeNow() { return g_now; }

class LogUpload : public testing::Test {
protected:
    void SetUp() override
    {
        Util::Path::OverrideModuleFolder(W(m_dir.path()));
        m_log = m_dir.path() + "/Log/WhiteBoard";
        // Made by hand because the tests place files here before any worker runs.
        fs::create_directories(m_log);
        g_now = 1700000000;
        OverrideLogWorkerNow(&fakeNow);
        drainTasks();
    }
    void TearDown() override
    {
        drainTasks();
        OverrideLogWorkerNow(nullptr);
        Util::Path::OverrideModuleFolder(L"");
    }
    static void drainTasks()
    {
        std::wstring p;
        Util::Log::LogUploadType t;
        // A successful query takes the offer out, so the loop ends once nothing is left.
        while (CLogNew::GetInstance().QueryUploadTask(p, t)) {
        }
    }
    std::wstring ini(const char* name) const { return W(m_log + "/" + name); }
    int iniInt(const char* file, const std::wstring& section, const wchar_t* key) const
    {
        // The default of -1 marks a missing key or file and can't be confused with a stored count
        // or state. The API returns it unsigned; the cast turns it back into -1.
        return static_cast<int>(GetPrivateProfileIntW(section.c_str(), key, -1, ini(file).c_str()));
    }
    std::wstring iniText(const char* file, const std::wstring& section, const wchar_t* key) const
    {
        wchar_t buf[260] = {};
        GetPrivateProfileStringW(section.c_str(), key, L"", buf, 260, ini(file).c_str());
        return buf;
    }

    km::test::TempDir m_dir;
    std::string m_log;
};

} // namespace

TEST_F(LogUpload, LoadReadsTheLastTwoHundredSectionsAndRepairsStates)
{
    const std::wstring file = ini("Log.ini");
    std::string text = "[Main]\nNum=250\n";
    // Num is 250 and only the last 200 sections are read, so loading starts at 50. States as used
    // here: 1 packed, 2 offered, 3 uploaded, 4 deleted.
    for (int n = 0; n < 250; ++n) {
        const std::string s = std::to_string(n);
        // Section 248 was offered when the process ended, 249 uploaded but
        // not deleted; 247 names a file outside the log folder.
        const char* state = n == 248 ? "2" : n == 249 ? "3" : n == 247 ? "3" : "4";
        const std::string name = n == 247 ? "../../outside.zip" : "p" + s + ".zip";
        text += "[" + s + "]\nFile=" + name + "\nState=" + state + "\n";
    }
    km::test::writeFile(Util::Format::WideToUtf8(file), text);
    km::test::writeFile(m_log + "/p248.zip", "zip");
    km::test::writeFile(m_log + "/p249.zip", "zip");
    km::test::writeFile(m_dir.path() + "/outside.zip", "keep");

    // Constructing the object does all the work: it loads the sections, refuses 247 because its
    // path leads out of the folder, and finishes what was interrupted.
    CLogUploadConfig config;
    EXPECT_EQ(199u, config.m_book.m_table.size()) << "sections 50..249 without the refused one";
    uint32_t lowest = UINT32_MAX;
    for (const auto& e : config.m_book.m_table)
        lowest = std::min(lowest, e.second.index);
    EXPECT_EQ(50u, lowest);
    EXPECT_FALSE(fs::exists(m_log + "/p249.zip"));
    // State 3 meant that only the deletion was outstanding; it has been made up for and recorded
    // as 4.
    EXPECT_EQ(4, iniInt("Log.ini", L"249", L"State"));
    EXPECT_TRUE(fs::exists(m_dir.path() + "/outside.zip"));
    // The offered-then-interrupted package comes back and is offered again.
    std::wstring path;
    // Starts as the other type, so the check below proves that the query sets it.
    Util::Log::LogUploadType type = Util::Log::LogUploadTypeReport;
    ASSERT_EQ(1, CLogNew::GetInstance().QueryUploadTask(path, type));
    EXPECT_EQ(W(m_log + "/p248.zip"), path);
    EXPECT_EQ(Util::Log::LogUploadTypeLog, type);
}

TEST_F(LogUpload, LogPackagesAreMadeOfferedAndDeleted)
{
    km::test::writeFile(m_log + "/Velmora.log", "v");
    km::test::writeFile(m_log + "/tim(1).log", "t");
    CLogWorker worker;
    worker.UploadFile(1000, 2000); // user 0: nothing
    EXPECT_EQ(-1, iniInt("Log.ini", L"Main", L"Num"));
    worker.Change(42);
    // A user is set now, so these are turned down for the span itself: a bound of 0 or an end
    // before the begin. Num is still missing afterwards.
    for (auto span : {std::pair<uint32_t, uint32_t>{0, 5}, {5, 0}, {9, 3}})
        worker.UploadFile(span.first, span.second);
    EXPECT_EQ(-1, iniInt("Log.ini", L"Main", L"Num"));

    const uint32_t t = 1700000000;
    // Begin and end may be equal; this is a valid span of one moment.
    worker.UploadFile(t, t);
    EXPECT_EQ(1, iniInt("Log.ini", L"Main", L"Num"));
    const std::wstring name = iniText("Log.ini", L"0", L"File");
    EXPECT_EQ(0u, name.find(L"wml_42_")) << Util::Format::WideToUtf8(name);
    EXPECT_EQ(1, iniInt("Log.ini", L"0", L"State"));
    EXPECT_EQ(static_cast<int>(t), iniInt("Log.ini", L"0", L"BeginTime"));
    ASSERT_TRUE(fs::exists(m_log + "/" + Util::Format::WideToUtf8(name)));

    std::wstring path;
    Util::Log::LogUploadType type;
    ASSERT_EQ(1, CLogNew::GetInstance().QueryUploadTask(path, type));
    EXPECT_EQ(W(m_log) + L"/" + name, path);
    EXPECT_EQ(0, CLogNew::GetInstance().QueryUploadTask(path, type)) << "offered once";

    worker.UploadFile(t, t); // the same span again: "Repeat"
    EXPECT_EQ(1, iniInt("Log.ini", L"Main", L"Num"));

    // A second span in the same minute gets its own file.
    worker.UploadFile(t, t + 10);
    EXPECT_EQ(2, iniInt("Log.ini", L"Main", L"Num"));
    EXPECT_NE(name, iniText("Log.ini", L"1", L"File"));

    // Failure: back to packed, offered again only after 180 s.
    worker.NotifyUploadFileResult(path, -1, Util::Log::LogUploadTypeLog);
    worker.Idle();
    // The clock has not moved since the failure, so Idle offers nothing, not even the second
    // package, which has never been tried.
    EXPECT_EQ(0, CLogNew::GetInstance().QueryUploadTask(path, type));
    // Exactly 180 s is enough; no further second is needed.
    g_now += 180;
    worker.Idle();
    ASSERT_EQ(1, CLogNew::GetInstance().QueryUploadTask(path, type));
    EXPECT_EQ(W(m_log) + L"/" + iniText("Log.ini", L"1", L"File"), path) << "the newest first";
    // Result 0 means success: the file is deleted at once, but its section stays in the ini file
    // with state 4.
    worker.NotifyUploadFileResult(path, 0, Util::Log::LogUploadTypeLog);
    EXPECT_FALSE(fs::exists(Util::Format::WideToUtf8(path)));
    EXPECT_EQ(4, iniInt("Log.ini", L"1", L"State"));
}

TEST_F(LogUpload, ReportLogIsPackedByLineCountAndSize)
{
    // 1,000,000 bytes count as 10,000 lines: packed as soon as a user is set.
    km::test::writeFile(m_log + "/report.log", std::string(1000000, 'x'));
    {
        CLogWorker worker;
        // User 0 counts as no user. The size already in the file is not forgotten, so setting user
        // 7 packs it without a new line being written.
        worker.Change(0);
        EXPECT_TRUE(fs::exists(m_log + "/report.log")) << "no package without a user";
        worker.Change(7);
        EXPECT_EQ(1, iniInt("Report.ini", L"Main", L"Num"));
        const std::wstring name = iniText("Report.ini", L"0", L"File");
        EXPECT_EQ(0u, name.find(L"wmr_7_"));
        EXPECT_TRUE(fs::exists(m_log + "/" + Util::Format::WideToUtf8(name)));
        EXPECT_EQ(0u, fs::file_size(m_log + "/report.log")) << "packed and started afresh";
        drainTasks();

        // The 10,000th counted line packs; that line starts the new file.
        g_now += 10;
        for (int i = 0; i < 10000; ++i)
            worker.WriteLine(L"\nline " + std::to_wstring(i), 0, Util::Log::LogUploadTypeReport);
        EXPECT_EQ(2, iniInt("Report.ini", L"Main", L"Num"));
        // Written lines may still be in memory, so they are flushed before the file is read.
        worker.FlushAll();
        const std::string rest = km::test::readFile(m_log + "/report.log");
        std::string want;
        // Builds the expected UTF-16LE bytes: each ASCII character is followed by a zero byte, 20
        // bytes for these 10 characters.
        for (char c : std::string("\nline 9999")) {
            want += c;
            want += '\0';
        }
        EXPECT_EQ(want, rest) << "only the triggering line is in the new file";
    }
}
