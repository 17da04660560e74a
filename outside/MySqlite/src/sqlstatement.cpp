/*
 * Wraps one prepared statement: the constructor prepares the text, values are bound, and Execute
 * or NextRow steps it, while the column readers see the row NextRow stopped on. A null m_stmt
 * marks a failed preparation and turns later calls into failures or empty values. Both step
 * methods reset the statement once no row is left to read, which readies it for new bindings and
 * another run.
 */
#include "MySqlite/sqlstatement.h"

#include "widetext.h"

#include <sqlite3.h>

CSqlStatement::CSqlStatement(sqlite3* db, const wchar_t* sql)
{
    // Set first, so that each failing path leaves this code behind.
    m_lastResult = SQLITE_MISUSE;
    if (!db || !sql)
        return;
    const std::u16string sql16 = mysqlite::WideToUtf16(sql);
    sqlite3_stmt* stmt = nullptr;
    // Length in bytes including the terminator: the whole text is read.
    const int bytes = static_cast<int>((sql16.size() + 1) * sizeof(char16_t));
    // Empty text prepares with SQLITE_OK but gives no statement, hence the extra test of stmt.
    if (sqlite3_prepare16_v2(db, sql16.c_str(), bytes, &stmt, nullptr) == SQLITE_OK && stmt) {
        m_stmt = stmt;
        m_lastResult = SQLITE_OK;
    } else {
        sqlite3_finalize(stmt);
    }
}

CSqlStatement::~CSqlStatement()
{
    sqlite3_finalize(m_stmt);
}

bool CSqlStatement::Bind(int index, const wchar_t* text)
{
    if (!m_stmt)
        return false;
    if (!text)
        return BindNull(index);
    const std::u16string text16 = mysqlite::WideToUtf16(text);
    const int bytes = static_cast<int>(text16.size() * sizeof(char16_t));
    // SQLITE_TRANSIENT makes SQLite copy the text before text16 goes out of scope.
    return sqlite3_bind_text16(m_stmt, index, text16.data(), bytes, SQLITE_TRANSIENT) == SQLITE_OK;
}

bool CSqlStatement::Bind(int index, const std::wstring& text)
{
    return Bind(index, text.c_str());
}

bool CSqlStatement::Bind(int index, int value)
{
    return m_stmt && sqlite3_bind_int(m_stmt, index, value) == SQLITE_OK;
}

bool CSqlStatement::BindInt64(int index, std::int64_t value)
{
    return m_stmt && sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
}

bool CSqlStatement::BindNull(int index)
{
    return m_stmt && sqlite3_bind_null(m_stmt, index) == SQLITE_OK;
}

bool CSqlStatement::Execute()
{
    if (!m_stmt) {
        m_lastResult = SQLITE_MISUSE;
        return false;
    }
    m_lastResult = sqlite3_step(m_stmt);
    if (m_lastResult == SQLITE_BUSY || m_lastResult == SQLITE_ERROR || m_lastResult == SQLITE_MISUSE) {
        // Leave it ready for another attempt; the step's code stays reported.
        sqlite3_reset(m_stmt);
        return false;
    }
    sqlite3_reset(m_stmt);
    return m_lastResult == SQLITE_DONE;
}

bool CSqlStatement::NextRow()
{
    if (!m_stmt) {
        m_lastResult = SQLITE_MISUSE;
        return false;
    }
    m_lastResult = sqlite3_step(m_stmt);
    if (m_lastResult == SQLITE_ROW)
        return true;
    // Reached at the end and on failure alike; LastResult tells them apart, with SQLITE_DONE for
    // the end.
    sqlite3_reset(m_stmt);
    return false;
}

int CSqlStatement::ValueInt(int column)
{
    // sqlite3_data_count is 0 while no row is current, so this also covers reads before the first
    // row or after the last.
    if (!m_stmt || column < 0 || column >= sqlite3_data_count(m_stmt))
        return 0;
    return sqlite3_column_int(m_stmt, column);
}

std::int64_t CSqlStatement::ValueInt64(int column)
{
    if (!m_stmt || column < 0 || column >= sqlite3_data_count(m_stmt))
        return 0;
    return sqlite3_column_int64(m_stmt, column);
}

const wchar_t* CSqlStatement::ValueString(int column)
{
    // Cleared first, so a bad column gives "" and not the previous text.
    m_text.clear();
    if (m_stmt && column >= 0 && column < sqlite3_data_count(m_stmt))
        m_text = mysqlite::Utf16ToWide(static_cast<const char16_t*>(sqlite3_column_text16(m_stmt, column)));
    return m_text.c_str();
}

int CSqlStatement::ColumnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}
