#pragma once

// One prepared SQLite statement. Created by CDbSQLite::Statement (or
// directly over a raw connection) and deleted by its user; the connection
// must outlive it.

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class CSqlStatement final {
public:
    // Prepares the whole text. On failure the handle stays null and every
    // later step fails (SQLITE_MISUSE).
    CSqlStatement(sqlite3* db, const wchar_t* sql);
    // Finalizes the statement.
    ~CSqlStatement();
    CSqlStatement(const CSqlStatement&) = delete;
    CSqlStatement& operator=(const CSqlStatement&) = delete;

    bool IsValid() const { return m_stmt != nullptr; }

    // Binds a value to the placeholder at `index` (1-based, as SQLite counts
    // "?" placeholders). The text is copied. False when the statement is not
    // valid or the index is out of range. Bindings stay until rebound.
    bool Bind(int index, const wchar_t* text);
    bool Bind(int index, const std::wstring& text);
    bool Bind(int index, int value);
    bool BindInt64(int index, std::int64_t value);
    bool BindNull(int index);

    // One step for a statement that returns no rows. False at once on
    // SQLITE_BUSY, SQLITE_ERROR or SQLITE_MISUSE; otherwise the statement is
    // reset (ready to run again) and the result is whether the step finished
    // with SQLITE_DONE.
    bool Execute();
    // Steps to the next row: true while a row is available. At the end the
    // statement is reset and false returned; any failure also gives false.
    bool NextRow();

    // Column values of the current row, columns counted from 0. A NULL
    // value, a column out of range or an invalid statement give 0 / "".
    int ValueInt(int column);
    std::int64_t ValueInt64(int column);
    // The text stays valid until the next ValueString on this statement.
    const wchar_t* ValueString(int column);
    int ColumnCount() const;

    // SQLite's result code of the last step (SQLITE_MISUSE when the
    // statement could not be prepared).
    int LastResult() const { return m_lastResult; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    std::wstring m_text;
    int m_lastResult = 0;
};
