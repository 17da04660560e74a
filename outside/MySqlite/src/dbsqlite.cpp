#include "MySqlite/dbsqlite.h"

#include "MySqlite/sqlstatement.h"
#include "widetext.h"

#include <sqlite3.h>

CDbSQLite::CDbSQLite() = default;

CDbSQLite::~CDbSQLite()
{
    Close();
}

bool CDbSQLite::Open(const wchar_t* path)
{
    Close();
    if (!path || !*path)
        return false;
    const std::u16string path16 = mysqlite::WideToUtf16(path);
    // sqlite3_open16 opens read-write and creates a missing file.
    sqlite3* db = nullptr;
    const int rc = sqlite3_open16(path16.c_str(), &db);
    if (rc != SQLITE_OK) {
        // A handle comes back even on failure and must still be closed.
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    m_path = path;
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    return true;
}

void CDbSQLite::Close()
{
    if (!m_db)
        return;
    // close_v2 defers the close until statements the caller still holds are
    // finalized, instead of failing and leaking the handle.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool CDbSQLite::DirectStatement(const wchar_t* sql)
{
    if (!m_db)
        return false;
    CSqlStatement statement(m_db, sql);
    return statement.Execute();
}

CSqlStatement* CDbSQLite::Statement(const wchar_t* sql)
{
    return new CSqlStatement(m_db, sql);
}

void CDbSQLite::SetBusyTimeout(int ms)
{
    m_busyTimeoutMs = ms < 0 ? 0 : ms;
    if (m_db)
        sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
}

std::wstring CDbSQLite::LastErrorMessage() const
{
    if (!m_db)
        return {};
    return mysqlite::Utf16ToWide(static_cast<const char16_t*>(sqlite3_errmsg16(m_db)));
}
