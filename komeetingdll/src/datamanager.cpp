#include "komeetingdll/datamanager.h"

#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "sqlhelpers.h"

#include "testhooks.h"

using namespace sqlhelpers;

namespace {

std::function<QDateTime()> g_historyClock;

QDateTime Now()
{
    return g_historyClock ? g_historyClock() : QDateTime::currentDateTime();
}

constexpr char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

// "%" and "_" typed by the user are plain characters, not wildcards.
QString EscapeLike(const QString& prefix)
{
    QString out;
    for (QChar c : prefix) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

int CreateTimeSeconds(const QString& text)
{
    const QDateTime t = QDateTime::fromString(text, QString::fromLatin1(kTimeFormat));
    return t.isValid() ? int(t.toSecsSinceEpoch()) : 0;
}

std::vector<ConferenceInfo> ReadHistory(CSqlStatement& st)
{
    std::vector<ConferenceInfo> records;
    while (int(records.size()) < DataManager::kMaxHistory && st.NextRow()) {
        ConferenceInfo info;
        info.SetMeetingId(FromWide(st.ValueString(0)).toStdString());
        info.SetCreateTime(CreateTimeSeconds(FromWide(st.ValueString(1))));
        records.push_back(info);
    }
    return records;
}

} // namespace

DataManager& DataManager::GetInstance()
{
    static DataManager manager;
    return manager;
}

DataManager::DataManager()
{
    InitMeetingIdHistoryDb();
    InitConfigDb();
}

QString DataManager::GetConfigDbPath()
{
    return CGlobal::Instance().GetUserDataPath() + QStringLiteral("/user_data/config.db");
}

QString DataManager::GetMeetingIdHistoryDbPath()
{
    return CGlobal::Instance().GetUserDataPath() + QStringLiteral("/user_data/meetingidhistory.db");
}

void DataManager::InitMeetingIdHistoryDb()
{
    CDbSQLite db;
    if (!db.Open(Wide(GetMeetingIdHistoryDbPath()).c_str()))
        return;
    db.DirectStatement(L"CREATE TABLE IF NOT EXISTS records(meetingid varchar(20) PRIMARY KEY,"
                       L"customerid varchar(30),createtime varchar(30))");
}

void DataManager::InitConfigDb()
{
    CDbSQLite db;
    if (!db.Open(Wide(GetConfigDbPath()).c_str()))
        return;
    db.DirectStatement(L"CREATE TABLE IF NOT EXISTS configs(key varchar(50) PRIMARY KEY,value varchar(50))");
}

std::wstring DataManager::GetConfig(const QString& key)
{
    return Wide(ReadConfig(GetConfigDbPath(), key));
}

bool DataManager::SetConfig(const QString& key, const QString& value)
{
    InitConfigDb(); // the folder may have been emptied since start-up
    return WriteConfig(GetConfigDbPath(), key, value);
}

bool DataManager::InsertMeetingHistoryRecord(const QString& meetingId, const QString& customerId)
{
    InitMeetingIdHistoryDb(); // the folder may have been emptied since start-up
    CDbSQLite db;
    if (!db.Open(Wide(GetMeetingIdHistoryDbPath()).c_str()))
        return false;
    const QString now = Now().toString(QString::fromLatin1(kTimeFormat));
    StatementPtr st = Prepare(db, L"REPLACE INTO records(meetingid, customerid, createtime) VALUES(?, ?, ?)");
    return st->Bind(1, Wide(meetingId)) && st->Bind(2, Wide(customerId)) && st->Bind(3, Wide(now)) &&
           st->Execute();
}

std::vector<ConferenceInfo> DataManager::QueryMeetingHistory(const QString& prefix)
{
    return QueryMeetingHistory(prefix, CKoAccountHelper::GetInstance().GetCustomerId());
}

std::vector<ConferenceInfo> DataManager::QueryMeetingHistory(const QString& prefix, const std::string& customerId)
{
    CDbSQLite db;
    if (!db.Open(Wide(GetMeetingIdHistoryDbPath()).c_str()))
        return {};
    StatementPtr st = Prepare(db, L"SELECT meetingid, createtime FROM records WHERE customerid = ? AND "
                                  L"meetingid LIKE ? ESCAPE '\\' ORDER BY createtime DESC");
    st->Bind(1, QString::fromStdString(customerId).toStdWString());
    st->Bind(2, Wide(EscapeLike(prefix) + QLatin1Char('%')));
    std::vector<ConferenceInfo> records = ReadHistory(*st);
    m_vecHistoryList.clear();
    for (const ConferenceInfo& r : records)
        m_vecHistoryList.push_back(QString::fromStdString(r.GetMeetingId()));
    return records;
}

std::vector<ConferenceInfo> DataManager::QueryMeetingHistoryByCustomerId(const std::string& customerId)
{
    m_vecHistoryList.clear();
    CDbSQLite db;
    if (!db.Open(Wide(GetMeetingIdHistoryDbPath()).c_str()))
        return {};
    StatementPtr st = Prepare(db, L"SELECT meetingid, createtime FROM records WHERE customerid = ? "
                                  L"GROUP BY meetingid ORDER BY createtime DESC");
    st->Bind(1, QString::fromStdString(customerId).toStdWString());
    std::vector<ConferenceInfo> records = ReadHistory(*st);
    for (const ConferenceInfo& r : records)
        m_vecHistoryList.push_back(QString::fromStdString(r.GetMeetingId()));
    return records;
}

bool DataManager::ClearMeetingHistoryByCustomerID(const std::string& customerId)
{
    CDbSQLite db;
    if (!db.Open(Wide(GetMeetingIdHistoryDbPath()).c_str()))
        return false;
    StatementPtr st = Prepare(db, L"DELETE FROM records WHERE customerid = ?");
    return st->Bind(1, QString::fromStdString(customerId).toStdWString()) && st->Execute();
}

std::vector<QString> DataManager::GetHistroyList()
{
    return m_vecHistoryList;
}

#ifdef KOMEETINGDLL_TEST_HOOKS
namespace komeeting_test {
void SetHistoryClock(std::function<QDateTime()> clock)
{
    g_historyClock = std::move(clock);
}
} // namespace komeeting_test
#endif // KOMEETINGDLL_TEST_HOOKS
