// The local databases: configuration values and the per-account meeting-id
// history.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <MySqlite/mysqlite.h>

#include <memory>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/datamanager.h"
#include "komeetingdll/kortchelper.h"
#include "testenv.h"
#include "testhooks.h"

namespace {

int CountRows(const QString& db, const wchar_t* table)
{
    CDbSQLite c;
    if (!c.Open(db.toStdWString().c_str()))
        return -1;
    std::unique_ptr<CSqlStatement> st(c.Statement((std::wstring(L"SELECT count(*) FROM ") + table).c_str()));
    return st->NextRow() ? st->ValueInt(0) : -1;
}

class DbTest : public ::testing::Test, public MiddleLayerFixture {
protected:
    void SetUp() override
    {
        Start();
        m_clock = QDateTime(QDate(2026, 3, 1), QTime(9, 0, 0));
        komeeting_test::SetHistoryClock([this] { return m_clock; });
    }
    void TearDown() override { komeeting_test::SetHistoryClock(nullptr); }
    std::vector<std::string> Ids(const std::vector<ConferenceInfo>& records)
    {
        std::vector<std::string> ids;
        for (const ConferenceInfo& r : records)
            ids.push_back(r.GetMeetingId());
        return ids;
    }
    DataManager& dm = DataManager::GetInstance();
    QDateTime m_clock;
};

TEST_F(DbTest, FirstUseLeavesBothTablesEmpty)
{
    (void)dm.GetConfig(QStringLiteral("any"));
    dm.InsertMeetingHistoryRecord(QStringLiteral("1"), QStringLiteral("c"));
    dm.ClearMeetingHistoryByCustomerID("c");
    EXPECT_EQ(CountRows(ProgramUserData(QStringLiteral("meetingidhistory.db")), L"records"), 0);
    dm.SetConfig(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(CountRows(ProgramUserData(QStringLiteral("config.db")), L"configs"), 1);
}

TEST_F(DbTest, ConfigValuesRoundTripWithReplaceSemantics)
{
    EXPECT_TRUE(dm.GetConfig(QStringLiteral("feedback_issues")).empty());
    const QString tricky = QStringLiteral("it's a \"value\"; DROP TABLE configs; --");
    EXPECT_TRUE(dm.SetConfig(QStringLiteral("feedback_issues"), tricky));
    EXPECT_EQ(QString::fromStdWString(dm.GetConfig(QStringLiteral("feedback_issues"))), tricky);
    EXPECT_TRUE(dm.SetConfig(QStringLiteral("feedback_issues"), QStringLiteral("second")));
    EXPECT_EQ(dm.GetConfig(QStringLiteral("feedback_issues")), L"second");
    EXPECT_EQ(CountRows(ProgramUserData(QStringLiteral("config.db")), L"configs"), 1);
    EXPECT_TRUE(dm.SetConfig(QStringLiteral("it's"), QStringLiteral("key with quote")));
    EXPECT_EQ(dm.GetConfig(QStringLiteral("it's")), L"key with quote");
}

TEST_F(DbTest, UnopenableDatabaseFails)
{
    // A folder where the file should be.
    QFile::remove(ProgramUserData(QStringLiteral("config.db")));
    ASSERT_TRUE(QDir().mkpath(ProgramUserData(QStringLiteral("config.db"))));
    EXPECT_FALSE(dm.SetConfig(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_TRUE(dm.GetConfig(QStringLiteral("k")).empty());
    EXPECT_FALSE(CGlobal::Instance().SetConfigFromDB(QStringLiteral("k"), QStringLiteral("v")));
}

TEST_F(DbTest, SameMeetingIdKeepsOneRowWithTheSecondValues)
{
    EXPECT_TRUE(dm.InsertMeetingHistoryRecord(QStringLiteral("555"), QStringLiteral("c1")));
    m_clock = m_clock.addSecs(60);
    EXPECT_TRUE(dm.InsertMeetingHistoryRecord(QStringLiteral("555"), QStringLiteral("c1")));
    EXPECT_EQ(CountRows(ProgramUserData(QStringLiteral("meetingidhistory.db")), L"records"), 1);
    const auto records = dm.QueryMeetingHistoryByCustomerId("c1");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].GetCreateTime(), int(m_clock.toSecsSinceEpoch()));
}

TEST_F(DbTest, NewestFifteenNewestFirst)
{
    for (int i = 0; i < 20; ++i) {
        dm.InsertMeetingHistoryRecord(QString::number(1000 + i), QStringLiteral("c1"));
        m_clock = m_clock.addSecs(1);
    }
    const auto records = dm.QueryMeetingHistoryByCustomerId("c1");
    ASSERT_EQ(records.size(), 15u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(records[size_t(i)].GetMeetingId(), std::to_string(1019 - i));
    const std::vector<QString> list = dm.GetHistroyList();
    ASSERT_EQ(list.size(), 15u);
    EXPECT_EQ(list.front(), QStringLiteral("1019"));
    EXPECT_EQ(list.back(), QStringLiteral("1005"));
    EXPECT_EQ(records[0].GetCreateTime(), int(m_clock.addSecs(-1).toSecsSinceEpoch()));
}

TEST_F(DbTest, HistoryIsKeptPerAccount)
{
    dm.InsertMeetingHistoryRecord(QStringLiteral("111"), QStringLiteral("alice"));
    dm.InsertMeetingHistoryRecord(QStringLiteral("222"), QStringLiteral("bob"));
    EXPECT_EQ(Ids(dm.QueryMeetingHistoryByCustomerId("alice")), (std::vector<std::string>{"111"}));
    EXPECT_EQ(Ids(dm.QueryMeetingHistoryByCustomerId("bob")), (std::vector<std::string>{"222"}));
    EXPECT_TRUE(dm.QueryMeetingHistoryByCustomerId("carol").empty());
    EXPECT_TRUE(dm.GetHistroyList().empty());
    EXPECT_TRUE(dm.ClearMeetingHistoryByCustomerID("bob"));
    EXPECT_EQ(Ids(dm.QueryMeetingHistoryByCustomerId("alice")), (std::vector<std::string>{"111"}));
    EXPECT_TRUE(dm.QueryMeetingHistoryByCustomerId("bob").empty());
    EXPECT_TRUE(dm.QueryMeetingHistory(QStringLiteral("1"), "bob").empty());
}

TEST_F(DbTest, PrefixSearchTreatsWildcardsAsText)
{
    const char* ids[] = {"123", "129", "132", "1%5", "1_7", "a'b"};
    for (const char* id : ids) {
        dm.InsertMeetingHistoryRecord(QString::fromLatin1(id), QStringLiteral("c1"));
        m_clock = m_clock.addSecs(1);
    }
    struct Case {
        const char* prefix;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"12", {"129", "123"}},
        {"1%", {"1%5"}},
        {"1_", {"1_7"}},
        {"%", {}},
        {"a'", {"a'b"}},
        {"", {"a'b", "1_7", "1%5", "132", "129", "123"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ids(dm.QueryMeetingHistory(QString::fromLatin1(c.prefix), "c1")), c.ids) << c.prefix;
        EXPECT_EQ(dm.GetHistroyList().size(), c.ids.size()) << c.prefix;
    }
}

TEST_F(DbTest, ClearLeavesTheListUntilTheNextQuery)
{
    dm.InsertMeetingHistoryRecord(QStringLiteral("777"), QStringLiteral("c1"));
    dm.QueryMeetingHistoryByCustomerId("c1");
    ASSERT_EQ(dm.GetHistroyList().size(), 1u);
    EXPECT_TRUE(dm.ClearMeetingHistoryByCustomerID("c1"));
    EXPECT_EQ(dm.GetHistroyList().size(), 1u);
    EXPECT_TRUE(dm.QueryMeetingHistoryByCustomerId("c1").empty());
    EXPECT_TRUE(dm.GetHistroyList().empty());
}

TEST_F(DbTest, ProgramFolderConfigurationServesTheSettingsObject)
{
    CGlobal& g = CGlobal::Instance();
    QFile::remove(ProgramUserData(QStringLiteral("config.db")));
    // No table yet: the settings object's database never creates one.
    EXPECT_TRUE(g.GetConfigFromDB(QStringLiteral("micdeviceid")).isEmpty());
    EXPECT_FALSE(g.SetConfigFromDB(QStringLiteral("micdeviceid"), QStringLiteral("x")));
    // The meeting program's user data folder is the program folder: once the
    // data manager made the table, both classes share it.
    ASSERT_TRUE(dm.SetConfig(QStringLiteral("speakerdeviceid"), QStringLiteral("spk-2")));
    EXPECT_EQ(g.GetConfigFromDB(QStringLiteral("speakerdeviceid")), QStringLiteral("spk-2"));
    EXPECT_TRUE(g.SetConfigFromDB(QStringLiteral("micdeviceid"), QStringLiteral("mic-1")));
    EXPECT_EQ(dm.GetConfig(QStringLiteral("micdeviceid")), L"mic-1");
}

TEST_F(DbTest, OlderClientDeviceChoiceIsTakenOverOnce)
{
    CGlobal& g = CGlobal::Instance();
    ASSERT_TRUE(dm.SetConfig(QStringLiteral("micdeviceid"), QStringLiteral("mic-id-2")));
    ASSERT_TRUE(dm.SetConfig(QStringLiteral("speakerdeviceid"), QStringLiteral("no-such-speaker")));
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.m_vecMicDevices = {{"Mic One", "mic-id-1", 0, 0, {}}, {"麦克风 Two", "mic-id-2", 1, 1, {}}};
    rtc.m_vecSpeakerDevices = {{"Speaker", "spk-id", 0, 0, {}}};
    g.LoadAudioDevInfoFromMfcVer();
    EXPECT_EQ(g.m_qstrAudioInput, QStringLiteral("麦克风 Two"));
    EXPECT_TRUE(g.GetConfigFromDB(QStringLiteral("micdeviceid")).isEmpty()) << "taken over once";
    EXPECT_EQ(g.GetConfigFromDB(QStringLiteral("speakerdeviceid")), QStringLiteral("no-such-speaker"))
        << "an id that matches nothing stays";
    EXPECT_TRUE(g.m_qstrAudioOutput.isEmpty());

    ASSERT_TRUE(dm.SetConfig(QStringLiteral("micdeviceid"), QStringLiteral("mic-id-1")));
    g.LoadAudioDevInfoFromMfcVer();
    EXPECT_EQ(g.m_qstrAudioInput, QStringLiteral("麦克风 Two")) << "a second call does nothing";
    rtc.m_vecMicDevices.clear();
    rtc.m_vecSpeakerDevices.clear();
}

} // namespace
