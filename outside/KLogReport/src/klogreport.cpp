/*
 * Keeps reports in a SQLite database: callers fill a dictionary, and Klog_Report_ext writes it as
 * one reports row plus a fields row per key. Handles are addresses looked up in registries, and a
 * pointer not found there is refused. A report takes its context's lock first and the lock of the
 * database file second; g_registryLock is held just for short lookups, never during SQLite or
 * writer calls.
 */
#include "KLogReport/klogreport.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr const char* kTag = "KLogReport";
// How long a statement waits for a database lock that fileLock does not cover, such as one held by
// another process, before it fails.
constexpr int kBusyTimeoutMs = 5000;

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS reports("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, eventcode TEXT, dictversion TEXT, product TEXT,"
    " subtype TEXT, realtime INTEGER, reporttype INTEGER, priority INTEGER, appid TEXT,"
    " deviceid TEXT, createtime INTEGER);"
    "CREATE TABLE IF NOT EXISTS fields(reportid INTEGER, seq INTEGER, key TEXT, value TEXT);";

struct Dict {
    std::string eventCode;
    std::string version;
    std::string product;
    std::string subType;
    bool realtime = false;
    // A vector, not a map, so insertion order and repeated keys survive; the index becomes seq.
    std::vector<std::pair<std::string, std::string>> fields;
};

struct Context {
    // Recursive: the writer may call back into the library on the same
    // context from inside a log line.
    std::recursive_mutex lock;
    // Null once Klog_Destory has closed it; a report that found the context before that checks
    // this under lock.
    sqlite3* db = nullptr;
    // Shared by every context of this process on the same database file:
    // their transactions take turns here. SQLite's own busy wait, which
    // sleeps and tries again, gives up after its timeout and lets the other
    // connection's reports go first however long they run; a slow disk then
    // made reports fail that only waited for their neighbours.
    std::shared_ptr<std::mutex> fileLock;
    KlogLogWriter* writer = nullptr;
    std::string appId;
    std::string deviceId;
};

// Live handles, so that a stale or foreign pointer is refused instead of used.
std::mutex g_registryLock;
// Call with g_registryLock held. The map is never freed, so calls made during static destruction
// still find it.
std::unordered_map<void*, std::shared_ptr<Context>>& contexts()
{
    static auto* map = new std::unordered_map<void*, std::shared_ptr<Context>>;
    return *map;
}
std::unordered_map<void*, std::unique_ptr<Dict>>& dicts()
{
    static auto* map = new std::unordered_map<void*, std::unique_ptr<Dict>>;
    return *map;
}

// The lock of each database file in use, by its full path, for as long as
// a context holds it.
std::unordered_map<std::string, std::weak_ptr<std::mutex>>& fileLocks()
{
    static auto* map = new std::unordered_map<std::string, std::weak_ptr<std::mutex>>;
    return *map;
}

// Returns the same mutex to all contexts open on one path. The registry holds weak pointers, so an
// entry expires with its last context and is erased by a later call; reopening the file then makes
// a new mutex.
std::shared_ptr<std::mutex> lockOfFile(const std::string& path)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    auto& map = fileLocks();
    for (auto it = map.begin(); it != map.end();)
        it = it->second.expired() ? map.erase(it) : std::next(it);
    // For a new path operator[] inserts an empty weak pointer, whose lock() gives null.
    std::shared_ptr<std::mutex> lock = map[path].lock();
    if (!lock) {
        lock = std::make_shared<std::mutex>();
        map[path] = lock;
    }
    return lock;
}

std::mutex g_settingsLock;
std::string g_proxy;
KlogDnsResolver g_resolver = nullptr;

// Building a std::string from null is undefined, so null becomes empty.
std::string text(const char* s)
{
    return s ? std::string(s) : std::string();
}

// The shared copy keeps the Context alive after the registry lock is released, even if
// Klog_Destory runs in between.
std::shared_ptr<Context> findContext(void* handle)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    auto it = contexts().find(handle);
    return it == contexts().end() ? nullptr : it->second;
}

// Do not call with g_registryLock or a fileLock held: the writer may call back into the library,
// and neither mutex is recursive.
void writeLog(KlogLogWriter* writer, unsigned int level, unsigned int line, const std::string& message)
{
    if (writer && writer->IsLevelEnabled(static_cast<int>(level)))
        writer->WriteLine(kTag, level, line, message.c_str());
}

bool exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A failed prepare leaves stmt null; run then returns false, so callers test only run. Finalizing
// null does nothing.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    // SQLITE_TRANSIENT makes SQLite copy the text, so s may go away before run.
    void bind(int i, const std::string& s) { sqlite3_bind_text(stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT); }
    void bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt, i, v); }
    // The reset readies the statement for the next bind and run, as the loop over fields needs.
    bool run() { return stmt && sqlite3_step(stmt) == SQLITE_DONE && sqlite3_reset(stmt) == SQLITE_OK; }
};

// Writes one report and its fields in one transaction; the new row id, or -1.
std::int64_t storeReport(Context& ctx, const Dict& dict, int reportType, int priority)
{
    // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not
    // halfway through the report.
    if (!exec(ctx.db, "BEGIN IMMEDIATE"))
        return -1;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    Statement report(ctx.db,
                     "INSERT INTO reports(eventcode, dictversion, product, subtype, realtime, reporttype,"
                     " priority, appid, deviceid, createtime) VALUES(?,?,?,?,?,?,?,?,?,?)");
    report.bind(1, dict.eventCode);
    report.bind(2, dict.version);
    report.bind(3, dict.product);
    report.bind(4, dict.subType);
    report.bind(5, std::int64_t{dict.realtime ? 1 : 0});
    report.bind(6, std::int64_t{reportType});
    report.bind(7, std::int64_t{priority});
    report.bind(8, ctx.appId);
    report.bind(9, ctx.deviceId);
    report.bind(10, now);
    bool ok = report.run();
    // Read before the fields are inserted, since each of those inserts changes the connection's
    // last row id. The context's lock, held by the caller, keeps other reports off this
    // connection.
    const std::int64_t id = sqlite3_last_insert_rowid(ctx.db);
    Statement field(ctx.db, "INSERT INTO fields(reportid, seq, key, value) VALUES(?,?,?,?)");
    // Three fields get seq 0, 1 and 2; the first failure ends the loop and leads to the rollback.
    for (std::size_t i = 0; ok && i < dict.fields.size(); ++i) {
        field.bind(1, id);
        field.bind(2, static_cast<std::int64_t>(i));
        field.bind(3, dict.fields[i].first);
        field.bind(4, dict.fields[i].second);
        ok = field.run();
    }
    if (ok && exec(ctx.db, "COMMIT"))
        return id;
    // Also takes back the reports row, so no report is left with only part of its fields.
    exec(ctx.db, "ROLLBACK");
    return -1;
}

} // namespace

extern "C" {

void Klog_SetNetworkProxy(const char* proxy)
{
    std::lock_guard<std::mutex> guard(g_settingsLock);
    g_proxy = text(proxy);
}

void Klog_SetHttpDNS(KlogDnsResolver resolver)
{
    std::lock_guard<std::mutex> guard(g_settingsLock);
    g_resolver = resolver;
}

void* Klog_Initialize(KlogLogWriter* writer, const char* dbPath, const char* deviceId, const char* appId,
                      int /*flags*/)
{
    if (!dbPath || !*dbPath) {
        writeLog(writer, KLOG_LEVEL_ERROR, __LINE__, "Klog_Initialize: no database path");
        return nullptr;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        writeLog(writer, KLOG_LEVEL_ERROR, __LINE__,
                 std::string("Klog_Initialize: cannot open ") + dbPath + ": " + (db ? sqlite3_errmsg(db) : "no memory"));
        // SQLite usually hands back a handle even when opening fails; it holds the error text, so
        // it is closed only after the message is built.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (!exec(db, kSchema)) {
        writeLog(writer, KLOG_LEVEL_ERROR, __LINE__,
                 std::string("Klog_Initialize: cannot prepare ") + dbPath + ": " + sqlite3_errmsg(db));
        sqlite3_close(db);
        return nullptr;
    }
    // SQLite's full path lets a relative and an absolute dbPath to one file share a lock; an
    // in-memory database has no file name, so dbPath is used.
    const char* fullPath = sqlite3_db_filename(db, "main");
    auto ctx = std::make_shared<Context>();
    ctx->db = db;
    ctx->fileLock = lockOfFile(fullPath && *fullPath ? fullPath : dbPath);
    ctx->writer = writer;
    ctx->appId = text(appId);
    ctx->deviceId = text(deviceId);
    void* handle = ctx.get();
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        contexts().emplace(handle, ctx);
    }
    writeLog(writer, KLOG_LEVEL_INFO, __LINE__,
             "Klog_Initialize: reports kept in " + std::string(dbPath) + ", appid=" + ctx->appId);
    return handle;
}

void Klog_Destory(void* context)
{
    // Declared before the guard below, so the lock is released before the last reference can free
    // the Context that holds it.
    std::shared_ptr<Context> ctx;
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        auto it = contexts().find(context);
        if (it == contexts().end())
            return;
        ctx = std::move(it->second);
        contexts().erase(it);
    }
    // Waits for reports in flight on other threads; none starts afterwards.
    std::lock_guard<std::recursive_mutex> guard(ctx->lock);
    sqlite3_close(ctx->db);
    ctx->db = nullptr;
    ctx->writer = nullptr;
}

void* Klog_AcquireDictContainer(const char* eventCode, const char* version, const char* product,
                                const char* subType, bool realtime)
{
    if (!eventCode || !*eventCode)
        return nullptr;
    auto dict = std::make_unique<Dict>();
    dict->eventCode = eventCode;
    dict->version = text(version);
    dict->product = text(product);
    dict->subType = text(subType);
    dict->realtime = realtime;
    // Taken before the move below empties dict; this address is the registry key.
    void* handle = dict.get();
    std::lock_guard<std::mutex> guard(g_registryLock);
    dicts().emplace(handle, std::move(dict));
    return handle;
}

void Klog_Add2DictContainer(void* dict, const char* key, const char* value)
{
    if (!key)
        return;
    std::lock_guard<std::mutex> guard(g_registryLock);
    auto it = dicts().find(dict);
    if (it != dicts().end())
        it->second->fields.emplace_back(key, text(value));
}

int Klog_Report_ext(void* context, int reportType, void* dict, int priority)
{
    std::shared_ptr<Context> ctx = findContext(context);
    if (!ctx)
        return KLOG_E_INVALIDARG;
    // Storing works on a copy, so g_registryLock is not held during disk work and the dictionary
    // may be released meanwhile.
    Dict copy;
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        auto it = dicts().find(dict);
        if (it == dicts().end())
            return KLOG_E_INVALIDARG;
        copy = *it->second;
    }
    std::lock_guard<std::recursive_mutex> guard(ctx->lock);
    if (!ctx->db)
        return KLOG_E_INVALIDARG; // destroyed meanwhile
    std::int64_t id = -1;
    std::string error;
    {
        // Released before the writer hears of it: the writer may report on
        // another context of the same file.
        std::lock_guard<std::mutex> file(*ctx->fileLock);
        id = storeReport(*ctx, copy, reportType, priority);
        if (id < 0)
            error = sqlite3_errmsg(ctx->db);
    }
    if (id < 0) {
        writeLog(ctx->writer, KLOG_LEVEL_ERROR, __LINE__,
                 "Klog_Report_ext: report " + copy.eventCode + " not stored: " + error);
        return KLOG_E_STORE;
    }
    writeLog(ctx->writer, KLOG_LEVEL_DEBUG, __LINE__,
             "Klog_Report_ext: report " + copy.eventCode + " stored as " + std::to_string(id) + " with "
                 + std::to_string(copy.fields.size()) + " fields, not uploaded");
    return KLOG_OK;
}

void Klog_ReleaseDictContainer(void* dict)
{
    // Declared before the guard, so the dictionary's memory is freed only after the registry lock
    // is released.
    std::unique_ptr<Dict> doomed;
    std::lock_guard<std::mutex> guard(g_registryLock);
    auto it = dicts().find(dict);
    if (it == dicts().end())
        return;
    doomed = std::move(it->second);
    dicts().erase(it);
}

} // extern "C"
