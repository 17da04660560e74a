// Log reports: event codes, the common keys in order, and the feedback
// archive name and address.
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <MySqlite/mysqlite.h>

#include <memory>
#include <utility>
#include <vector>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/kologreporthelper.h"
#include "komeetingdll/kosignalhelper.h"
#include "testenv.h"
#include "testhooks.h"
#include "accountfakelib.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct StoredReport {
    std::string eventCode;
    Fields fields;
    std::string Value(const std::string& key) const
    {
        for (const auto& f : fields)
            if (f.first == key)
                return f.second;
        return "<absent>";
    }
};

class LogReportTest : public ::testing::Test, public MiddleLayerFixture {
protected:
    void SetUp() override
    {
        WriteProgramIni(QStringLiteral("sys_ver.ini"), QStringLiteral("report/feedback_log_url"),
                        QStringLiteral("https://logs.example/exportfiles/"));
        CGlobal& g = Start();
        g.m_strRoomId = "R77";
        g.m_strMeetingUserId = "MU1";
        m_fake.Install();
        SetAnonymousIds(m_fake, "7", "");
        komeeting_test::ReopenLogReport();
    }
    void TearDown() override
    {
        CKoSignalHelper::GetInstance().m_iCompanyId = 0;
    }
    FakeAccountLibrary m_fake;
    std::vector<StoredReport> Reports()
    {
        std::vector<StoredReport> out;
        CDbSQLite db;
        if (!db.Open(ProgramUserData(QStringLiteral("klogfile.db")).toStdWString().c_str()))
            return out;
        std::unique_ptr<CSqlStatement> r(db.Statement(L"SELECT id, eventcode FROM reports ORDER BY id"));
        while (r->NextRow()) {
            StoredReport report;
            const int id = r->ValueInt(0);
            report.eventCode = QString::fromWCharArray(r->ValueString(1)).toStdString();
            std::unique_ptr<CSqlStatement> f(db.Statement(L"SELECT key, value FROM fields WHERE reportid = ? ORDER BY seq"));
            f->Bind(1, id);
            while (f->NextRow())
                report.fields.emplace_back(QString::fromWCharArray(f->ValueString(0)).toStdString(),
                                           QString::fromWCharArray(f->ValueString(1)).toStdString());
            out.push_back(report);
        }
        return out;
    }
    std::vector<std::string> Keys(const StoredReport& r)
    {
        std::vector<std::string> keys;
        for (const auto& f : r.fields)
            keys.push_back(f.first);
        return keys;
    }
    CKoLogReportHelper& helper = CKoLogReportHelper::GetInstance();
};

const std::vector<std::string> kCommonKeys = {"subscriberid", "customerid", "appversioncode", "appversionname",
                                              "devicemsg",    "devicetype", "companyid"};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(LogReportTest, EachReportHasItsCodeAndKeysInOrder)
{
    helper.ReportStartApp();
    helper.ReprotKoChatManagerStart();
    helper.ReportGood();
    std::string name;
    ASSERT_TRUE(helper.ReportBad("issue-a", "content-b", name, false));
    helper.ReportMeetingLog("https://logs.example/exportfiles/m.zip");
    helper.ReportDumpApp("dump.zip", 12);
    const std::vector<StoredReport> reports = Reports();
    ASSERT_EQ(reports.size(), 6u);
    struct Expect {
        const char* code;
        std::vector<std::string> extra;
    };
    const Expect expected[] = {
        {"200000", {"distributeid"}},
        {"200000", {"distributeid", "devicemsg"}},
        {"208000", {"feedbackcontent", "feedbackissues", "feedbacklog", "feedbackresult", "roomid", "userid"}},
        {"208000", {"feedbackcontent", "feedbackissues", "feedbacklog", "feedbackresult", "roomid", "userid"}},
        {"208000", {"feedbackcontent", "feedbackissues", "feedbacklog", "feedbackresult", "roomid", "userid"}},
        {"099999", {"operationname", "exceptionname", "exceptioninfo", "extramessage"}},
    };
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].eventCode, expected[i].code) << i;
        EXPECT_EQ(Keys(reports[i]), Concat(kCommonKeys, expected[i].extra)) << i;
    }
    EXPECT_EQ(reports[0].Value("distributeid"), "windows");
    EXPECT_EQ(reports[1].Value("distributeid"), "windows_meetingmgr");
    EXPECT_EQ(reports[1].fields.back().second, "MeetingManager_Win");
    EXPECT_EQ(reports[2].Value("feedbackresult"), "1");
    EXPECT_EQ(reports[2].Value("roomid"), "R77");
    EXPECT_EQ(reports[2].Value("userid"), "MU1");
    EXPECT_EQ(reports[3].Value("feedbackresult"), "2");
    EXPECT_EQ(reports[3].Value("feedbackissues"), "issue-a");
    EXPECT_EQ(reports[3].Value("feedbackcontent"), "content-b");
    EXPECT_EQ(reports[4].Value("feedbackresult"), "0");
    EXPECT_EQ(reports[4].Value("feedbackissues"), "auto report");
    EXPECT_EQ(reports[4].Value("userid"), CKoAccountHelper::GetInstance().GetMeetingUserId());
    EXPECT_EQ(reports[5].Value("exceptionname"), "Crash");
    EXPECT_EQ(reports[5].Value("exceptioninfo"), "dump.zip");
    EXPECT_EQ(reports[5].Value("extramessage"), "12KB");
}

TEST_F(LogReportTest, CommonKeyValues)
{
    CKoSignalHelper::GetInstance().m_iCompanyId = 0;
    helper.ReportStartApp();
    CKoSignalHelper::GetInstance().m_iCompanyId = 4321;
    SetAnonymousIds(m_fake, "", "S9");
    helper.ReportStartApp();
    const std::vector<StoredReport> reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].Value("subscriberid"), "-1");
    EXPECT_EQ(reports[0].Value("customerid"), "7");
    EXPECT_EQ(reports[0].Value("companyid"), "-1");
    EXPECT_EQ(reports[0].Value("appversioncode"), "3040105");
    EXPECT_EQ(reports[0].Value("appversionname"), "3.4.1.5");
    EXPECT_EQ(reports[0].Value("devicetype"), "3");
    EXPECT_EQ(reports[0].Value("devicemsg"), CGlobal::Instance().m_qstrSysName.toStdString());
    EXPECT_EQ(reports[1].Value("subscriberid"), "S9");
    EXPECT_EQ(reports[1].Value("customerid"), "-1");
    EXPECT_EQ(reports[1].Value("companyid"), "4321");
}

TEST_F(LogReportTest, ArchiveNameAndAddress)
{
    CGlobal& g = CGlobal::Instance();
    const std::string device = CKoAccountHelper::GetInstance().DeviceId();
    const std::string sys = g.m_qstrSysName.toStdString();
    std::string name;
    const std::string url = helper.GetFeedbackLogURL(name, "");
    const QRegularExpression plain(QRegularExpression::escape(QString::fromStdString(device + "_3_" + sys + "_7_3.4.1.5_3040105_")) +
                                   QStringLiteral("\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\.zip$"));
    EXPECT_TRUE(plain.match(QString::fromStdString(name)).hasMatch()) << name;
    const QRegularExpression address(QStringLiteral("^https://logs\\.example/exportfiles/\\d{4}-\\d\\d-\\d\\d/") +
                                     QRegularExpression::escape(QString::fromStdString(name)) + QLatin1Char('$'));
    EXPECT_TRUE(address.match(QString::fromStdString(url)).hasMatch()) << url;

    std::string tagged;
    helper.GetFeedbackLogURL(tagged, "R77");
    EXPECT_EQ(tagged.rfind(device + "_R77_3_", 0), 0u) << tagged;

    SetAnonymousIds(m_fake, "", "");
    std::string noCustomer;
    helper.GetFeedbackLogURL(noCustomer, "");
    EXPECT_NE(noCustomer.find("_" + sys + "__3.4.1.5_"), std::string::npos) << noCustomer;
}

TEST_F(LogReportTest, BadReportUsesTheStoredMeetingLogOnlyWithAutoReportOn)
{
    CGlobal& g = CGlobal::Instance();
    g.SetSignalSysCfgAutoLogReportJson(QStringLiteral(R"([{"type":3,"versioncode":["3040105"]}])"));
    ASSERT_TRUE(g.IsExitMeetingAutoLogReport());
    helper.ReportMeetingLog("L");
    std::string name = "untouched";
    ASSERT_TRUE(helper.ReportBad("i", "c", name, true));
    EXPECT_EQ(name, "untouched");
    helper.ResetUploadLogURL();
    ASSERT_TRUE(helper.ReportBad("i", "c", name, true));
    EXPECT_NE(name, "untouched");
    std::vector<StoredReport> reports = Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1].Value("feedbacklog"), "L");
    EXPECT_NE(reports[2].Value("feedbacklog").find("/exportfiles/"), std::string::npos);

    g.ParseSignalSysCfgAutoLogReport(QStringLiteral("[]"));
    ASSERT_FALSE(g.IsExitMeetingAutoLogReport());
    helper.ReportMeetingLog("L2");
    name = "untouched";
    ASSERT_TRUE(helper.ReportBad("i", "c", name, false));
    EXPECT_NE(name, "untouched") << "with auto report off a new archive is named every time";
    reports = Reports();
    EXPECT_NE(reports.back().Value("feedbacklog"), "L2");
}

TEST_F(LogReportTest, PlainHttpArchiveAddressIsRefused)
{
    WriteProgramIni(QStringLiteral("sys_ver.ini"), QStringLiteral("report/feedback_log_url"),
                    QStringLiteral("http://logs.example/exportfiles/"));
    std::string name;
    EXPECT_TRUE(helper.GetFeedbackLogURL(name, "").empty());
    EXPECT_FALSE(name.empty()) << "the archive is still named";
}

} // namespace
