/*
 * Keeps JSON documents, addressed by kind and id, and named counters in one SQLite file. Writes
 * share a single connection under m_mutex, while get(), list() and count() each borrow one of a
 * few read-only connections through Reader, so they can run beside a write. m_readMutex guards
 * that pool, and m_readFree signals its changes. open() has to succeed before the store is of use;
 * after close() the calls report failure or come back empty.
 */
#include "cloudstore.h"

#include "wire/jsonread.h"

#include <sqlite3.h>

#include <memory>

namespace localcloud {

namespace {

// sqlite3_close() refuses a connection that still has statements, so every statement has to be
// finalized before its connection is closed.
struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Statement prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
        return Statement();
    return Statement(s);
}

// Parameters count from 1, result columns from 0. SQLITE_TRANSIENT makes SQLite copy the text, so
// a temporary such as the result of ToJsonText() may be passed.
void bindText(sqlite3_stmt* s, int index, const std::string& text)
{
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* s, int index)
{
    const unsigned char* text = sqlite3_column_text(s, index);
    // Asked after the text, so that it is the length of the UTF-8 form just returned. A NULL
    // column becomes an empty string.
    const int bytes = sqlite3_column_bytes(s, index);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes)) : std::string();
}

} // namespace

CloudStore::~CloudStore()
{
    close();
}

namespace {

// Readers at once beside the writer; more wait for one to be free.
constexpr int kReaders = 4;
// Milliseconds a connection keeps trying while another one has the file locked, before its
// statement fails.
constexpr int kBusyMs = 5000;

bool Exec(sqlite3* db, const char* sql, std::string* error, const char* what)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = message ? message : what;
    sqlite3_free(message);
    return false;
}

// The journal mode the file is in after asking for write-ahead logging.
std::string UseWriteAheadLog(sqlite3* db)
{
    Statement s = prepare(db, "PRAGMA journal_mode=WAL");
    if (!s || sqlite3_step(s.get()) != SQLITE_ROW)
        return {};
    return columnText(s.get(), 0);
}

} // namespace

// Holds one reading connection for one statement's life.
class CloudStore::Reader final {
public:
    // Blocks while all readers are lent out; db() is null once the store is closed. Declare a
    // Reader before its statements: they are then destroyed first, and the connection goes back
    // with nothing running on it.
    explicit Reader(CloudStore& store) : m_store(store), m_db(store.takeReader()) {}
    ~Reader() { m_store.giveBack(m_db); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    sqlite3* db() const { return m_db; }

private:
    CloudStore& m_store;
    sqlite3* m_db;
};

bool CloudStore::open(const std::string& path, std::string* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each connection is used by one thread at a time (the locks here), so
    // SQLite's own per-connection mutex is not needed.
    const int flags = SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | flags, nullptr) !=
        SQLITE_OK) {
        // SQLite can hand out a connection even when opening fails. It carries the message, so
        // that is copied before the connection is closed.
        if (error)
            *error = m_db ? sqlite3_errmsg(m_db) : "cannot open the state database";
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(m_db, kBusyMs);
    // In write-ahead-log mode a commit is one append to the log; with
    // NORMAL the log is synced at checkpoints only, so a commit that
    // returned survives the process being killed (not a power cut).
    const char* schema =
        "PRAGMA synchronous=NORMAL;"
        "CREATE TABLE IF NOT EXISTS docs(kind TEXT NOT NULL, id TEXT NOT NULL, body TEXT NOT NULL,"
        " PRIMARY KEY(kind, id));"
        "CREATE TABLE IF NOT EXISTS counters(name TEXT PRIMARY KEY, value INTEGER NOT NULL);";
    // A store a later version changed is not read as this one's: its
    // records may mean what this version does not know.
    int version = -1;
    // A new file answers 0, which leaves -1 to mean that the version could not be read. The check
    // runs before the journal mode and the tables are touched, so a refused store keeps both as
    // they were.
    if (Statement v = prepare(m_db, "PRAGMA user_version"); v && sqlite3_step(v.get()) == SQLITE_ROW)
        version = sqlite3_column_int(v.get(), 0);
    if (version < 0 || version > kSchemaVersion) {
        if (error)
            *error = version < 0 ? std::string("cannot read the state database's schema version: ") + sqlite3_errmsg(m_db)
                                 : "the state database has schema version " + std::to_string(version) +
                                       ", which this cloud does not know (it knows up to " +
                                       std::to_string(kSchemaVersion) + ")";
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    const std::string stamp = "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    const std::string mode = UseWriteAheadLog(m_db);
    // In any other journal mode neither Exec() runs, so the message has to be set separately
    // below.
    if (mode != "wal" || !Exec(m_db, schema, error, "cannot create the state tables") ||
        !Exec(m_db, stamp.c_str(), error, "cannot write the schema version")) {
        if (error && mode != "wal")
            *error = "the state database keeps no write-ahead log (journal mode \"" + mode + "\")";
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    std::lock_guard<std::mutex> readLock(m_readMutex);
    // The readers come last because a read-only connection cannot create the file. m_readMutex is
    // held throughout, so when one fails to open, none has been lent out yet and all can be
    // closed.
    for (int i = 0; i < kReaders; ++i) {
        sqlite3* reader = nullptr;
        if (sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY | flags, nullptr) != SQLITE_OK) {
            if (error)
                *error = reader ? sqlite3_errmsg(reader) : "cannot open the state database for reading";
            sqlite3_close(reader);
            for (sqlite3* r : m_readers)
                sqlite3_close(r);
            m_readers.clear();
            m_idle.clear();
            sqlite3_close(m_db);
            m_db = nullptr;
            return false;
        }
        sqlite3_busy_timeout(reader, kBusyMs);
        m_readers.push_back(reader);
        m_idle.push_back(reader);
    }
    return true;
}

bool CloudStore::check(std::string* why)
{
    {
        // Given back at the end of this block, before m_mutex is waited for, so a long write does
        // not keep a reader from other threads.
        Reader reader(*this);
        if (!reader.db()) {
            if (why)
                *why = "closed";
            return false;
        }
        Statement s = prepare(reader.db(), "SELECT count(*) FROM counters");
        if (!s || sqlite3_step(s.get()) != SQLITE_ROW) {
            if (why)
                *why = sqlite3_errmsg(reader.db());
            return false;
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) {
        if (why)
            *why = "closed";
        return false;
    }
    Statement s = prepare(m_db, "PRAGMA user_version");
    if (!s || sqlite3_step(s.get()) != SQLITE_ROW) {
        if (why)
            *why = sqlite3_errmsg(m_db);
        return false;
    }
    return true;
}

void CloudStore::close()
{
    {
        // Waits for the statements under way to give their connections back.
        std::unique_lock<std::mutex> lock(m_readMutex);
        // True at once without readers, so a second close passes straight through. A thread that
        // still holds a Reader must not get here: it would wait for itself.
        m_readFree.wait(lock, [&] { return m_idle.size() == m_readers.size(); });
        for (sqlite3* r : m_readers)
            sqlite3_close(r);
        m_readers.clear();
        m_idle.clear();
    }
    // Wakes the threads waiting in takeReader(), which now find m_readers empty and return
    // nullptr.
    m_readFree.notify_all();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

sqlite3* CloudStore::takeReader()
{
    std::unique_lock<std::mutex> lock(m_readMutex);
    m_readFree.wait(lock, [&] { return !m_idle.empty() || m_readers.empty(); });
    if (m_idle.empty())
        return nullptr; // closed
    sqlite3* db = m_idle.back();
    m_idle.pop_back();
    return db;
}

void CloudStore::giveBack(sqlite3* db)
{
    if (!db)
        return;
    {
        std::lock_guard<std::mutex> lock(m_readMutex);
        m_idle.push_back(db);
    }
    // All are woken because close() and takeReader() wait here for different conditions; a single
    // wake-up could reach a thread that cannot go on yet.
    m_readFree.notify_all();
}

// No value means a closed store, a failed query, a missing document or a body that does not parse;
// the caller cannot tell them apart.
std::optional<Json::Value> CloudStore::get(const std::string& kind, const std::string& id)
{
    Reader reader(*this);
    if (!reader.db())
        return std::nullopt;
    Statement s = prepare(reader.db(), "SELECT body FROM docs WHERE kind = ?1 AND id = ?2");
    if (!s)
        return std::nullopt;
    bindText(s.get(), 1, kind);
    bindText(s.get(), 2, id);
    if (sqlite3_step(s.get()) != SQLITE_ROW)
        return std::nullopt;
    Json::Value value;
    if (!ParseJsonText(columnText(s.get(), 0), value))
        return std::nullopt;
    return value;
}

bool CloudStore::put(const std::string& kind, const std::string& id, const Json::Value& body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db)
        return false;
    return writeLocked({kind, id, body});
}

// The caller holds m_mutex and has checked m_db. A write without a body deletes, and deleting a
// missing document succeeds here, unlike in remove(). REPLACE gives the row a new rowid, so a
// rewritten document moves to the end of list(): after writing a, b and a again, the order is b,
// a.
bool CloudStore::writeLocked(const StoreBatch::Write& w)
{
    Statement s = prepare(m_db, w.body ? "INSERT OR REPLACE INTO docs(kind, id, body) VALUES(?1, ?2, ?3)"
                                       : "DELETE FROM docs WHERE kind = ?1 AND id = ?2");
    if (!s)
        return false;
    bindText(s.get(), 1, w.kind);
    bindText(s.get(), 2, w.id);
    if (w.body)
        bindText(s.get(), 3, ToJsonText(*w.body));
    return sqlite3_step(s.get()) == SQLITE_DONE;
}

bool CloudStore::commit(const StoreBatch& batch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db)
        return false;
    // IMMEDIATE takes the write lock at the start, so waiting for another connection's write
    // happens here and not halfway through the batch. The writes run in batch order, so the last
    // one for the same kind and id wins.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    bool ok = true;
    for (const auto& w : batch.m_writes)
        if (!(ok = writeLocked(w)))
            break;
    if (ok && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    // A failed COMMIT may leave the transaction open; undo it either way.
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

bool CloudStore::remove(const std::string& kind, const std::string& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db)
        return false;
    Statement s = prepare(m_db, "DELETE FROM docs WHERE kind = ?1 AND id = ?2");
    if (!s)
        return false;
    bindText(s.get(), 1, kind);
    bindText(s.get(), 2, id);
    // The count belongs to the delete that just ran, so true means that a document was there.
    return sqlite3_step(s.get()) == SQLITE_DONE && sqlite3_changes(m_db) > 0;
}

std::vector<std::pair<std::string, Json::Value>> CloudStore::list(const std::string& kind)
{
    std::vector<std::pair<std::string, Json::Value>> out;
    Reader reader(*this);
    if (!reader.db())
        return out;
    Statement s = prepare(reader.db(), "SELECT id, body FROM docs WHERE kind = ?1 ORDER BY rowid");
    if (!s)
        return out;
    bindText(s.get(), 1, kind);
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
        Json::Value value;
        // A body that does not parse is left out here but still counted by count(), so the two can
        // differ.
        if (ParseJsonText(columnText(s.get(), 1), value))
            out.emplace_back(columnText(s.get(), 0), value);
    }
    return out;
}

// -1 is a failure; a kind without documents gives 0.
int64_t CloudStore::count(const std::string& kind)
{
    Reader reader(*this);
    if (!reader.db())
        return -1;
    Statement s = prepare(reader.db(), "SELECT COUNT(*) FROM docs WHERE kind = ?1");
    if (!s)
        return -1;
    bindText(s.get(), 1, kind);
    return sqlite3_step(s.get()) == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : -1;
}

// The first call for a counter stores and returns first; later calls ignore it and add one, so
// 1000 is followed by 1001. Holding m_mutex over both statements keeps other threads from raising
// the counter in between. The increase is committed on its own, so a number the caller does not
// use leaves a gap.
int64_t CloudStore::nextId(const std::string& counter, int64_t first)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db)
        return -1;
    Statement up = prepare(m_db,
                           "INSERT INTO counters(name, value) VALUES(?1, ?2)"
                           " ON CONFLICT(name) DO UPDATE SET value = value + 1");
    if (!up)
        return -1;
    bindText(up.get(), 1, counter);
    sqlite3_bind_int64(up.get(), 2, first);
    if (sqlite3_step(up.get()) != SQLITE_DONE)
        return -1;
    Statement get = prepare(m_db, "SELECT value FROM counters WHERE name = ?1");
    bindText(get.get(), 1, counter);
    if (sqlite3_step(get.get()) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int64(get.get(), 0);
}

} // namespace localcloud
