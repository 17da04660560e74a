// Log reports: the fields each kind sends and in which order, the report keys,
// and the program's own rolling log.

#include "kologreporthelper.h"
#include "reportkeys.h"
#include "rollinglog.h"
#include "svcfixture.h"
#include "uploadlogfiledb.h"

#include <platform/win32.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace komeetingsvc {
namespace {

using Fields = std::vector<std::string>;

class LogReportTest : public ::testing::Test {
protected:
    void writeKeys()
    {
        fx.writeReportKey("deviceid", "dev-9");
        fx.writeReportKey("devicetype", "3");
        fx.writeReportKey("devicemsg", "Debian 12");
        fx.writeReportKey("version", "2.4.1");
        fx.writeReportKey("versioncode", "241");
        fx.writeReportKey("customerid", "0");
        fx.writeReportKey("meetingid", "88001234");
        fx.writeReportKey("subscriberid", "5150");
        fx.writeReportKey("meetinguserid", "u-77");
    }
    std::vector<test::StoredReport> reports() const
    {
        return test::ReadStoredReports(fx.dataFile("user_data/klogfile.db"));
    }
    std::string ownLog() const { return km::test::readFile(fx.dataFile("log/KoLogReport1.log")); }

    test::SvcFixture fx;
};

const Fields kCommon = {"deviceid=dev-9", "subscriberid=5150", "customerid=-1", "appversioncode=241",
                        "appversionname=2.4.1", "devicemsg=Debian 12", "devicetype=3", "companyid=-1"};

Fields withCommon(const Fields& tail)
{
    Fields all = kCommon;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

TEST_F(LogReportTest, EachKindSendsItsFieldsInOrder)
{
    writeKeys();
    RollingLog log(fx.settings.logFolder());
    UploadLogfileDB db(fx.settings.userDataFolder());
    CKoLogReportHelper helper(fx.settings, log, db);
    ASSERT_TRUE(helper.initialised());

    helper.ReportStartApp();
    helper.ReportGood();
    helper.ReportBad("video;audio", "it froze", "given-log");

    const auto stored = reports();
    ASSERT_EQ(stored.size(), 3u);
    struct Expected {
        const char* code;
        Fields fields;
    };
    const Expected expected[] = {
        {"200000", withCommon({"distributeid=windows"})},
        {"208000", withCommon({"feedbackcontent=", "feedbackissues=good", "feedbacklog=", "feedbackresult=1",
                               "roomid=88001234", "userid=u-77"})},
        {"208000", withCommon({"feedbackcontent=it froze", "feedbackissues=video;audio", "feedbacklog=given-log",
                               "feedbackresult=2", "roomid=88001234", "userid=u-77"})},
    };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(stored[i].eventCode, expected[i].code) << i;
        EXPECT_EQ(stored[i].fields, expected[i].fields) << i;
    }
    // A given log text packs nothing.
    std::vector<UploadRecord> rows;
    ASSERT_TRUE(db.SelectAll(rows));
    EXPECT_TRUE(rows.empty());
    const std::string own = ownLog();
    for (const char* line : {"begin ReportStartApp", "end ReportStartApp", "begin ReportGood", "end ReportGood",
                             "Upload ReportBad file: given-log", "end ReportBad",
                             "Klog_Add2DictContainer: set deviceid=dev-9"})
        EXPECT_NE(own.find(line), std::string::npos) << line;
}

TEST_F(LogReportTest, EmptyKeysAndMinusOneRules)
{
    fx.writeReportKey("customerid", "");
    fx.writeReportKey("subscriberid", "0");
    RollingLog log(fx.settings.logFolder());
    UploadLogfileDB db(fx.settings.userDataFolder());
    CKoLogReportHelper helper(fx.settings, log, db);
    helper.ReportStartApp();
    const auto stored = reports();
    ASSERT_EQ(stored.size(), 1u);
    const Fields expected = {"subscriberid=-1", "customerid=-1", "appversioncode=", "appversionname=",
                             "devicemsg=", "devicetype=", "companyid=-1", "distributeid=windows"};
    EXPECT_EQ(stored[0].fields, expected); // no deviceid field at all
    EXPECT_EQ(ownLog().find("set deviceid="), std::string::npos);
}

TEST_F(LogReportTest, ProblemReportWithoutLogPacksTheLogFolder)
{
    writeKeys();
    km::test::writeFile(fx.dataFile("log/KoMeeting.log"), "client log line\n");
    RollingLog log(fx.settings.logFolder());
    UploadLogfileDB db(fx.settings.userDataFolder());
    CKoLogReportHelper helper(fx.settings, log, db);
    helper.ReportBad("noise", "", "");
    helper.ReportMeetingLog();

    std::tm local {};
    const std::time_t now = static_cast<std::time_t>(fx.nowSeconds);
    localtime_r(&now, &local);
    const std::string package = PackageName(ReadReportKeys(fx.settings.sysVerIni()), local);
    // customer id "0" goes into the name as read.
    EXPECT_EQ(package.rfind("dev-9_88001234_3_Debian_12_0_2.4.1_241_" + DateText(local) + "-", 0), 0u) << package;
    const std::string address = "http://localhost/exportfiles/" + DateText(local) + "/" + package + ".7z\n  ";

    const auto stored = reports();
    ASSERT_EQ(stored.size(), 2u);
    const Fields bad = withCommon({"feedbackcontent=", "feedbackissues=noise", "feedbacklog=" + address,
                                   "feedbackresult=2", "roomid=88001234", "userid=u-77"});
    EXPECT_EQ(stored[0].fields, bad);
    // A second package in the same second gets a name of its own, so the
    // first one's volume is neither added to nor replaced.
    const auto& meeting = stored[1].fields;
    ASSERT_GE(meeting.size(), 12u);
    EXPECT_EQ(meeting[8], "feedbackcontent=auto report when meeting over");
    EXPECT_EQ(meeting[9], "feedbackissues=auto report");
    EXPECT_EQ(meeting[11], "feedbackresult=0");

    std::vector<UploadRecord> rows;
    ASSERT_TRUE(db.SelectAll(rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].segments, platform::Utf8ToWide(fx.settings.uploadFolder() + "/" + package + ".7z"));
    EXPECT_EQ(rows[0].oks, L"0");
    EXPECT_EQ(rows[0].begintime, static_cast<int32_t>(fx.nowSeconds));
    EXPECT_EQ(rows[1].segments, platform::Utf8ToWide(fx.settings.uploadFolder() + "/" + package + "_1.7z"));
    EXPECT_EQ(meeting[10], "feedbacklog=http://localhost/exportfiles/" + DateText(local) + "/" + package + "_1.7z\n  ");
    EXPECT_NE(ownLog().find("Upload Auto Report file: http://localhost/exportfiles/"), std::string::npos);
}

TEST_F(LogReportTest, WithoutTheLibraryNothingIsSent)
{
    // KLogReport refuses a database whose folder is missing.
    std::filesystem::remove_all(fx.settings.userDataFolder());
    RollingLog log(fx.settings.logFolder());
    UploadLogfileDB db(fx.settings.userDataFolder());
    CKoLogReportHelper helper(fx.settings, log, db);
    EXPECT_FALSE(helper.initialised());
    helper.ReportStartApp();
    helper.ReportMeetingLog();
    const std::string own = ownLog();
    EXPECT_NE(own.find("Error: m_pctx is null"), std::string::npos);
    EXPECT_NE(own.find("Error: ReportMeetingLog m_pctx is null"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(fx.dataFile("user_data/klogfile.db")));
}

TEST(ReportKeys, NamePartsAreReducedToSafeNames)
{
    const std::pair<std::string, std::string> cases[] = {
        {"dev-1.A_b", "dev-1.A_b"},
        {"../..", ".._.."},
        {"..", "__"},
        {"a/b\\c", "a_b_c"},
        {"x y\"z|*?", "x_y_z___"},
        {"-v10m", "-v10m"}, // never a switch: it sits inside the archive path
        {"会议", "______"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(SafeNamePart(in), out) << in;

    ReportKeys keys;
    keys.deviceid = "../../etc";
    keys.meetingid = "m/1";
    std::tm t {};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    const std::string name = PackageName(keys, t);
    EXPECT_EQ(name, ".._.._etc_m_1______2026-12-07-09-05-03");
    EXPECT_EQ(name.find('/'), std::string::npos);
}

TEST(RollingLog, SwitchesFilesAtTheLimitAndEmptiesTheOther)
{
    km::test::TempDir dir;
    const uint64_t limit = 200;
    const std::string text(40, 'x'); // 65 bytes a line with the time stamp
    {
        RollingLog log(dir.path(), limit);
        for (int i = 0; i < 4; ++i)
            log.Write(text); // 260 bytes: the limit is passed by the fourth line
        EXPECT_EQ(log.currentFile(), 1);
        log.Write("second file");
        EXPECT_EQ(log.currentFile(), 2);
        for (int i = 0; i < 3; ++i)
            log.Write(text);
        log.Write("first again");
        EXPECT_EQ(log.currentFile(), 1);
        const std::string first = km::test::readFile(log.filePath(1));
        EXPECT_EQ(first.find(text), std::string::npos); // emptied before reuse
        EXPECT_NE(first.find("first again\n"), std::string::npos);
        const std::string line = first.substr(0, first.find('\n'));
        // "YYYY-MM-DD hh:mm:ss.mmm\t\t" + text
        ASSERT_GE(line.size(), 25u);
        EXPECT_EQ(line.substr(23, 2), "\t\t");
        EXPECT_EQ(line[4], '-');
        EXPECT_EQ(line[19], '.');
    }
    // A new process starts with the first file even when the second is newer.
    km::test::writeFile(dir.path() + "/KoLogReport1.log", "old\n");
    RollingLog next(dir.path(), limit);
    next.Write("fresh");
    EXPECT_NE(km::test::readFile(dir.path() + "/KoLogReport1.log").find("fresh"), std::string::npos);
    EXPECT_EQ(km::test::readFile(dir.path() + "/KoLogReport2.log").find("fresh"), std::string::npos);
}

} // namespace
} // namespace komeetingsvc
