#include "uploadlogfiledb.h"

#include <MySqlite/mysqlite.h>
#include <platform/win32.h>

#include <memory>

namespace komeetingsvc {

namespace {

constexpr const wchar_t* kCreateTable =
    L"CREATE TABLE IF NOT EXISTS uploadlogfile (id INTEGER PRIMARY KEY AUTOINCREMENT, begintime INTEGER, "
    L"trytimes INTEGER, msg varchar(2048), segments varchar(102400), oks varchar(1024))";

// A connection waits for a lock held by another thread's connection (the
// default busy time-out of the wrapper) rather than failing at once: a failed
// insert would leave packed volumes that are never uploaded.
// The table is made sure of at every opening as well: the client may create
// its "user_data" folder only after this program started.
bool openDb(CDbSQLite& db, const std::wstring& path)
{
    return db.Open(path.c_str()) && db.DirectStatement(kCreateTable);
}

} // namespace

UploadLogfileDB::UploadLogfileDB(const std::string& userDataFolder)
    : m_path(platform::Utf8ToWide(userDataFolder + "/uploadlogfile.db"))
{
    CDbSQLite db;
    openDb(db, m_path);
}

bool UploadLogfileDB::Insert(const UploadRecord& record)
{
    CDbSQLite db;
    if (!openDb(db, m_path))
        return false;
    std::unique_ptr<CSqlStatement> st(db.Statement(
        L"insert into uploadlogfile(begintime, trytimes, msg, segments, oks) values(?, ?, ?, ?, ?)"));
    st->Bind(1, record.begintime);
    st->Bind(2, record.trytimes);
    st->Bind(3, record.msg);
    st->Bind(4, record.segments);
    st->Bind(5, record.oks);
    return st->Execute();
}

bool UploadLogfileDB::Delete(int id)
{
    CDbSQLite db;
    if (!openDb(db, m_path))
        return false;
    return db.DirectStatement(platform::FormatW(L"delete from uploadlogfile where id=%d", id).c_str());
}

bool UploadLogfileDB::SelectAll(std::vector<UploadRecord>& records)
{
    CDbSQLite db;
    if (!openDb(db, m_path))
        return false;
    std::unique_ptr<CSqlStatement> st(db.Statement(L"select * from uploadlogfile order by id"));
    while (st->NextRow()) {
        UploadRecord r;
        r.id = st->ValueInt(0);
        r.begintime = st->ValueInt(1);
        r.trytimes = st->ValueInt(2);
        r.msg = st->ValueString(3);
        r.segments = st->ValueString(4);
        r.oks = st->ValueString(5);
        records.push_back(std::move(r));
    }
    return true;
}

bool UploadLogfileDB::AddTries(int id, int n)
{
    CDbSQLite db;
    if (!openDb(db, m_path))
        return false;
    return db.DirectStatement(
        platform::FormatW(L"update uploadlogfile set trytimes=trytimes+%d where id=%d", n, id).c_str());
}

bool UploadLogfileDB::SetSegments(int id, const std::wstring& segments, const std::wstring& oks)
{
    CDbSQLite db;
    if (!openDb(db, m_path))
        return false;
    std::unique_ptr<CSqlStatement> st(db.Statement(L"update uploadlogfile set segments=?, oks=? where id=?"));
    st->Bind(1, segments);
    st->Bind(2, oks);
    st->Bind(3, id);
    return st->Execute();
}

} // namespace komeetingsvc
