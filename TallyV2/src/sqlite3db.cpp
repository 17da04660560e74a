/*
 * Opens SQLCipher databases, runs SQL on them and copies whole databases to and from files. Copies
 * of one object work on a shared Connection, but each keeps its own last error. Load first opens
 * an in-memory database and Write needs one already open; both then go through LoadOrSave, which
 * opens the file on a second handle and copies pages. The keyed flag decides whether a write can
 * copy directly or has to pass through an attached staging database.
 */
#include "TallyV2/sqlite3db.h"

#include "querystate.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace xdb {

// What copies of one database object share: the connection, and whether
// its pages are encrypted (a page copy needs the same format on both sides).
struct CSqlite3DB::Connection {
    // Null after Close. The Connection itself stays, so other copies of the object see the closed
    // state too.
    sqlite3* db = nullptr;
    bool keyed = false;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // close_v2: statements still held by queries are finalized later.
    ~Connection() { sqlite3_close_v2(db); }
};

namespace {

constexpr const char* kMemoryPath = ":memory:";
// Name of the encrypted or plain staging copy attached for a copy between
// an encrypted and a plain database.
constexpr const char* kStageName = "xdb_stage";

// A null key and an empty key both mean a plain database.
bool hasKey(const char* key)
{
    return key && *key;
}

// sqlite3_key, and sqlite3_rekey when that fails.
bool applyKey(sqlite3* db, const char* key)
{
    // The length is in bytes without the terminator, so the key ends at its first zero byte.
    const int length = static_cast<int>(std::strlen(key));
    return sqlite3_key(db, key, length) == SQLITE_OK || sqlite3_rekey(db, key, length) == SQLITE_OK;
}

// Copies every page of one database into another; on failure `error` says why.
bool copyPages(sqlite3* dest, const char* destName, sqlite3* src, const char* srcName, std::string& error)
{
    // A failed init leaves its error on the destination handle, not on the source.
    sqlite3_backup* backup = sqlite3_backup_init(dest, destName, src, srcName);
    if (!backup) {
        error = sqlite3_errmsg(dest);
        return false;
    }
    // -1 asks for all remaining pages in a single step. Finish must follow whatever the step
    // returned, because it releases the backup object.
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (finish != SQLITE_OK) {
        error = sqlite3_errmsg(dest);
        return false;
    }
    // Finish reports OK after a busy or locked step, since those are not permanent errors. The
    // step's own code has to be checked as well, or an incomplete copy would pass as a success.
    if (step != SQLITE_DONE) {
        error = sqlite3_errstr(step);
        return false;
    }
    return true;
}

// Runs the statements in sql up to the first failure and discards any rows.
bool run(sqlite3* db, const char* sql, std::string& error)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The message is allocated by SQLite, so it is copied into the string before sqlite3_free
        // releases it.
        error = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return false;
    }
    return true;
}

// The page formats of an encrypted and a plain database differ, so a page
// copy between them would give a damaged file. Such a copy goes through a
// staging database attached to `own` with the target's key, filled with
// SQLCipher's logical export, and then copied page by page.
bool attachStage(sqlite3* own, const char* key, std::string& error)
{
    sqlite3_stmt* attach = nullptr;
    const std::string sql = std::string("ATTACH DATABASE ':memory:' AS ") + kStageName + " KEY ?";
    if (sqlite3_prepare_v2(own, sql.c_str(), -1, &attach, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(own);
        return false;
    }
    // Binding the key keeps quotes in it from breaking the statement. An empty key makes the stage
    // plain; without a KEY clause SQLCipher would give the stage the main database's key.
    sqlite3_bind_text(attach, 1, key ? key : "", -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(own);
        return false;
    }
    const std::string exportSql = std::string("SELECT sqlcipher_export('") + kStageName + "')";
    if (!run(own, exportSql.c_str(), error)) {
        // LoadOrSave detaches the stage only after a success here, so a failed export must detach
        // it itself, or the next ATTACH under this name would fail. The separate string keeps the
        // export's error from being overwritten.
        std::string ignored;
        run(own, (std::string("DETACH DATABASE ") + kStageName).c_str(), ignored);
        return false;
    }
    return true;
}

} // namespace

CSqlite3DB::CSqlite3DB() = default;

CSqlite3DB::~CSqlite3DB() = default;

sqlite3* CSqlite3DB::db() const
{
    // Null both before the first Open and after Close, so callers need one test for either state.
    return m_conn ? m_conn->db : nullptr;
}

bool CSqlite3DB::IsOpen() const
{
    return db() != nullptr;
}

void CSqlite3DB::SetLastError(int code, const char* text)
{
    m_lastError.SetErrorCode(code, text);
}

CSqlite3Error CSqlite3DB::GetLastError()
{
    CSqlite3Error copy = m_lastError;
    m_lastError.Reset();
    return copy;
}

bool CSqlite3DB::Open(int flags)
{
    return Open(kMemoryPath, "", flags);
}

bool CSqlite3DB::Open(const char* path, int flags)
{
    return Open(path, "", flags);
}

bool CSqlite3DB::Open(const char* path, const char* key, int flags)
{
    if (db()) {
        SetLastError(CSqlite3Error::kAlreadyOpened, nullptr);
        return false;
    }
    if (!path) {
        SetLastError(CSqlite3Error::kLocalPathError, nullptr);
        return false;
    }
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(path, &handle, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still hands back a handle that must be closed; closing null does
        // nothing.
        sqlite3_close(handle);
        SetLastError(CSqlite3Error::kOpenError, nullptr);
        return false;
    }
    if (hasKey(key) && !applyKey(handle, key)) {
        // The message belongs to the handle, so it is stored before the close.
        SetLastError(CSqlite3Error::kSqliteError, sqlite3_errmsg(handle));
        sqlite3_close(handle);
        return false;
    }
    // A fresh Connection is made once everything has succeeded. Copies that shared an earlier,
    // closed Connection stay closed and do not follow this object to the new database.
    m_conn = std::make_shared<Connection>();
    m_conn->db = handle;
    m_conn->keyed = hasKey(key);
    SetLastError(CSqlite3Error::kOk, nullptr);
    return true;
}

bool CSqlite3DB::Close()
{
    m_lastError.Reset();
    if (!db())
        return true;
    // Unlike close_v2 in the Connection destructor, sqlite3_close refuses while statements are
    // unfinalized, so the caller can finalize them and try again.
    if (sqlite3_close(m_conn->db) != SQLITE_OK) {
        // Statements are still held by queries: the connection stays.
        SetLastError(CSqlite3Error::kSqliteError, sqlite3_errmsg(m_conn->db));
        return false;
    }
    // Clearing the shared handle keeps the destructor from closing it a second time.
    m_conn->db = nullptr;
    m_conn->keyed = false;
    return true;
}

bool CSqlite3DB::Query(CSqlite3Query& query, const char* sql)
{
    if (!db()) {
        SetLastError(CSqlite3Error::kNotOpen, nullptr);
        return false;
    }
    // The prepare below overwrites the handle, so the old statement has to be released first. This
    // also clears the row flags, which lets CheckEof step again.
    query.Finalize();
    if (!sql) {
        SetLastError(CSqlite3Error::kSqliteError, sqlite3_errstr(SQLITE_MISUSE));
        return false;
    }
    const int length = static_cast<int>(std::strlen(sql)) + 1;
    // The conversion operator gives the address inside the query's shared state, so the prepare
    // fills in the statement for every copy of the query.
    sqlite3_stmt** handle = query;
    if (sqlite3_prepare_v2(db(), sql, length, handle, nullptr) != SQLITE_OK) {
        SetLastError(CSqlite3Error::kSqliteError, sqlite3_errmsg(db()));
        return false;
    }
    if (!*handle)
        query.m_state->eof = true; // only blanks or comments: no row
    query.CheckEof();
    SetLastError(CSqlite3Error::kOk, nullptr);
    return true;
}

bool CSqlite3DB::Query(const char* sql)
{
    if (!db()) {
        SetLastError(CSqlite3Error::kNotOpen, nullptr);
        return false;
    }
    std::string error;
    if (!run(db(), sql, error)) {
        SetLastError(CSqlite3Error::kSqliteError, error.c_str());
        return false;
    }
    SetLastError(CSqlite3Error::kOk, nullptr);
    return true;
}

// Goes through the column's text and atoi: "3.9" gives 3, while NULL or text without leading
// digits gives 0. The local query finalizes its statement on return, so it does not hold up a
// later Close.
bool CSqlite3DB::Query(const char* sql, int& value)
{
    value = 0;
    CSqlite3Query query;
    if (!Query(query, sql))
        return false;
    if (query.Eof() || query.GetColumnCount() < 1)
        return true;
    const unsigned char* text = query.GetUTF8TextField(0);
    value = text ? std::atoi(reinterpret_cast<const char*>(text)) : 0;
    return true;
}

bool CSqlite3DB::IsTableExists(const char* name, bool& exists)
{
    exists = false;
    if (!db()) {
        SetLastError(CSqlite3Error::kNotOpen, nullptr);
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db(), "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?", -1, &stmt,
                           nullptr)
        != SQLITE_OK) {
        SetLastError(CSqlite3Error::kSqliteError, sqlite3_errmsg(db()));
        return false;
    }
    // A bound name needs no quoting. A null name binds NULL, which equals nothing, so exists stays
    // false.
    sqlite3_bind_text(stmt, 1, name, -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    // count(*) yields one row even when nothing matches, so any other result is an error.
    if (rc != SQLITE_ROW) {
        SetLastError(CSqlite3Error::kSqliteError, sqlite3_errmsg(db()));
        sqlite3_finalize(stmt);
        return false;
    }
    exists = sqlite3_column_int(stmt, 0) >= 1;
    sqlite3_finalize(stmt);
    SetLastError(CSqlite3Error::kOk, nullptr);
    return true;
}

bool CSqlite3DB::TestTable()
{
    // sqlite_master is there even in an empty database, so a failure means the content could not
    // be read, not that a table is missing.
    return Query("SELECT count(*) FROM sqlite_master;");
}

bool CSqlite3DB::Load(const char* path, const char* key, int flags)
{
    if (!Open(flags))
        return false;
    // An encrypted file's pages only copy into a database of the same
    // format: the in-memory copy is keyed too.
    if (hasKey(key)) {
        if (!applyKey(db(), key)) {
            SetLastError(CSqlite3Error::kSqliteError, sqlite3_errmsg(db()));
            return false;
        }
        // A later Write compares this flag with its own key: loaded with a key and written without
        // one, the copy goes through the stage.
        m_conn->keyed = true;
    }
    return LoadOrSave(path, key, false, flags);
}

bool CSqlite3DB::Write(const char* path, const char* key, int flags)
{
    // LoadOrSave uses m_conn without a null test when saving, so the check has to come first.
    if (!db()) {
        SetLastError(CSqlite3Error::kNotOpen, nullptr);
        return false;
    }
    return LoadOrSave(path, key, true, flags);
}

bool CSqlite3DB::LoadOrSave(const char* path, const char* key, bool save, int flags)
{
    // When loading, a missing file is refused here; with SQLITE_OPEN_CREATE in the flags, the open
    // below would create an empty database and load that.
    if (!path || (!save && access(path, F_OK) != 0)) {
        SetLastError(CSqlite3Error::kLocalPathError, nullptr);
        return false;
    }
    sqlite3* file = nullptr;
    if (sqlite3_open_v2(path, &file, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(file);
        SetLastError(CSqlite3Error::kOpenError, nullptr);
        return false;
    }
    if (hasKey(key) && !applyKey(file, key)) {
        SetLastError(CSqlite3Error::kSqliteError, sqlite3_errmsg(file));
        sqlite3_close(file);
        return false;
    }
    sqlite3* own = db();
    std::string error;
    bool copied = false;
    if (!save) {
        copied = copyPages(own, "main", file, "main", error);
    } else if (m_conn->keyed == hasKey(key)) {
        // Both sides are encrypted or both are plain, so the pages can be copied directly.
        copied = copyPages(file, "main", own, "main", error);
    } else if (attachStage(own, key, error)) {
        copied = copyPages(file, "main", own, kStageName, error);
        std::string ignored;
        // Detached whether or not the copy worked, so that the next save can attach the stage
        // again.
        run(own, (std::string("DETACH DATABASE ") + kStageName).c_str(), ignored);
    }
    // The error text is already copied into a string, so the file handle can go before it is
    // reported.
    sqlite3_close(file);
    if (!copied) {
        SetLastError(CSqlite3Error::kSqliteError, error.c_str());
        return false;
    }
    SetLastError(CSqlite3Error::kOk, nullptr);
    return true;
}

} // namespace xdb
