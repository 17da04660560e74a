#pragma once

// One SQLite connection (SQLCipher: optionally encrypted with a key), the
// whole-database copy to and from a file, and three ways to run SQL. Every
// operation but GetLastError leaves its outcome in the last error (code 0 on
// success); nothing throws. Texts are UTF-8. The flags are SQLite's open
// flags (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, ...), passed through.

#include "TallyV2/sqlite3error.h"
#include "TallyV2/sqlite3query.h"

#include <memory>

struct sqlite3;

namespace xdb {

class CSqlite3DB {
public:
    CSqlite3DB();
    // Closes the connection when this is its last holder.
    ~CSqlite3DB();
    // Copies share the one connection; it is closed once, by Close or when
    // the last copy goes.
    CSqlite3DB(const CSqlite3DB&) = default;
    CSqlite3DB& operator=(const CSqlite3DB&) = default;

    // A new in-memory database.
    bool Open(int flags);
    bool Open(const char* path, int flags);
    // With a non-empty key the database is encrypted with it. A wrong key is
    // not noticed here: the first statement that reads fails (code 1000).
    bool Open(const char* path, const char* key, int flags);
    bool Close();
    bool IsOpen() const;

    // Prepares sql into query and moves it to the first row.
    bool Query(CSqlite3Query& query, const char* sql);
    // Runs any number of statements; no rows come back.
    bool Query(const char* sql);
    // value = first column of the first row, as an integer (0 when none).
    bool Query(const char* sql, int& value);
    bool IsTableExists(const char* name, bool& exists);
    // Whether the database can be read (a wrong key makes it fail).
    bool TestTable();

    // A new in-memory database holding a copy of the file (decrypted with
    // key). Refused when this object is open already. When the copy fails
    // the in-memory database stays open and the error tells why.
    bool Load(const char* path, const char* key, int flags);
    // Replaces the file's content by a copy of this database, encrypted with
    // key (plain when the key is empty). Error 1 when nothing is open.
    bool Write(const char* path, const char* key, int flags);

    // A copy of the last error; the object's code goes back to 0.
    CSqlite3Error GetLastError();

private:
    struct Connection;

    void SetLastError(int code, const char* text);
    bool LoadOrSave(const char* path, const char* key, bool save, int flags);
    sqlite3* db() const;

    CSqlite3Error m_lastError;
    std::shared_ptr<Connection> m_conn;
};

} // namespace xdb
