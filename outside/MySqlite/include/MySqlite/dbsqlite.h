#pragma once

// Thin connection wrapper over SQLite 3. Texts are wide (wchar_t) on the
// caller's side and UTF-16 towards SQLite.
//
// Outside values never go into statement text: prepare the statement with
// "?" placeholders through Statement() and bind them (CSqlStatement::Bind).

#include <string>

struct sqlite3;
class CSqlStatement;

class CDbSQLite final {
public:
    CDbSQLite();
    // Closes the database when one is open.
    ~CDbSQLite();
    CDbSQLite(const CDbSQLite&) = delete;
    CDbSQLite& operator=(const CDbSQLite&) = delete;

    // Opens the file read-write, creating it when missing (the folder must
    // exist). A connection that was open before is closed first.
    // True when the database is open.
    bool Open(const wchar_t* path);
    // Closes the connection; harmless when nothing is open.
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Prepares, runs once and discards one statement; the result of
    // CSqlStatement::Execute. False when nothing is open.
    bool DirectStatement(const wchar_t* sql);
    // A new prepared statement that the caller deletes. It is returned even
    // when the text cannot be prepared (e.g. its table does not exist yet);
    // such a statement yields no row and every step of it fails.
    CSqlStatement* Statement(const wchar_t* sql);

    // How long a statement waits for a lock held by another connection
    // before it fails with SQLITE_BUSY, in ms; 0 fails at once. Applies to
    // the open connection and to those opened later. Default 5000 ms.
    void SetBusyTimeout(int ms);

    // The path given to the last successful Open.
    const std::wstring& Path() const { return m_path; }
    // SQLite's message for the connection's last failure (empty when closed).
    std::wstring LastErrorMessage() const;

    static constexpr int kDefaultBusyTimeoutMs = 5000;

private:
    sqlite3* m_db = nullptr;
    std::wstring m_path;
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
};
