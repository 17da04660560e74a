/*
 * Exercises the connection wrapper on plain databases: its open and closed states, its error
 * reporting, scalar and existence queries, transactions, shared copies, and copying between file
 * and memory. Failures show as a false return plus an error that is fetched afterwards through a
 * small helper. In these checks code 1 means not open, 2 already open, 3 a bad path, 4 a failed
 * open, and 1000 carries SQLite's own message. Output variables are often preset to a value the
 * test does not expect, so a call that leaves them untouched is noticed.
 */
#include "TallyV2/tallyv2.h"

#include <testsupport/temphome.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

constexpr int kCreate = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

// Code and text of the last error, fetched once.
std::pair<int, std::string> lastError(xdb::CSqlite3DB& db)
{
    // Code and text must come from the same object, because fetching the error clears it; a second
    // fetch would pair the real code with the text "ok".
    const xdb::CSqlite3Error e = db.GetLastError();
    return {e.GetErrorCode(), e.GetErrorText()};
}

// The function returns a value, so it uses EXPECT_TRUE; gtest's fatal ASSERT macros work only in
// functions returning void.
std::vector<std::string> names(xdb::CSqlite3DB& db)
{
    std::vector<std::string> out;
    xdb::CSqlite3Query q;
    EXPECT_TRUE(db.Query(q, "SELECT name FROM people ORDER BY id"));
    for (; !q.Eof(); q.NextRow())
        out.push_back(reinterpret_cast<const char*>(q.GetUTF8TextField(0)));
    return out;
}

// Test names only (no quotes in them), so they go into the text as they are.
void makePeople(xdb::CSqlite3DB& db, const std::vector<std::string>& people)
{
    // Rows go in one by one in the order of the list, so the ids follow it and names() gives the
    // same order back.
    ASSERT_TRUE(db.Query("CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT)"));
    for (const auto& p : people)
        ASSERT_TRUE(db.Query(("INSERT INTO people(name) VALUES('" + p + "')").c_str()));
}

// One object goes through all the states in turn, and each step relies on the state the one before
// left behind, so the order of the steps matters.
TEST(CSqlite3DB, OpenAndCloseStates)
{
    km::test::TempDir dir;
    xdb::CSqlite3DB db;
    EXPECT_FALSE(db.IsOpen());
    EXPECT_TRUE(db.Close()); // closed already: fine
    EXPECT_EQ(lastError(db).first, 0);

    EXPECT_FALSE(db.Open(nullptr, kCreate));
    EXPECT_EQ(lastError(db), std::make_pair(3, std::string("db local path error")));
    // SQLite creates a missing file but not a missing directory, so this fails even with the
    // create flag.
    EXPECT_FALSE(db.Open(dir.file("missing/x.db").c_str(), kCreate));
    EXPECT_EQ(lastError(db), std::make_pair(4, std::string("db open error")));
    EXPECT_FALSE(db.Open(dir.file("absent.db").c_str(), SQLITE_OPEN_READWRITE)); // no create flag
    EXPECT_EQ(lastError(db).first, 4);

    ASSERT_TRUE(db.Open(dir.file("a.db").c_str(), kCreate));
    EXPECT_EQ(lastError(db).first, 0);
    // A refused second open leaves the first connection in use, as the later query on the same
    // object shows.
    EXPECT_FALSE(db.Open(dir.file("b.db").c_str(), kCreate));
    EXPECT_EQ(lastError(db), std::make_pair(2, std::string("db already opened")));
    // The in-memory overload and Load are refused on an open object too; the error checked after
    // them is the one set by Load.
    EXPECT_FALSE(db.Open(kCreate));
    EXPECT_FALSE(db.Load(dir.file("a.db").c_str(), "", kCreate));
    EXPECT_EQ(lastError(db), std::make_pair(2, std::string("db already opened")));

    {
        // A query still holding a statement keeps the connection open.
        xdb::CSqlite3Query q;
        // Query stops on the first row and keeps its statement, which is enough for SQLite to
        // refuse the close.
        ASSERT_TRUE(db.Query(q, "SELECT 1"));
        EXPECT_FALSE(db.Close());
        const auto e = lastError(db);
        EXPECT_EQ(e.first, 1000);
        // The wording belongs to SQLite, so the test asks only that there is some.
        EXPECT_FALSE(e.second.empty());
        EXPECT_TRUE(db.IsOpen());
    }
    // The query object went with the block and released its statement, so the same call now
    // succeeds.
    EXPECT_TRUE(db.Close());
    EXPECT_FALSE(db.IsOpen());
    EXPECT_TRUE(db.Open(dir.file("b.db").c_str(), kCreate)); // open again after close
}

TEST(CSqlite3DB, EveryOperationOnAClosedObjectSaysNotOpen)
{
    xdb::CSqlite3DB db;
    xdb::CSqlite3Query q;
    // The presets 5 and true differ from the 0 and false expected below, which shows that outputs
    // are set even when the call is refused.
    int value = 5;
    bool exists = true;
    EXPECT_FALSE(db.Query(q, "SELECT 1"));
    EXPECT_EQ(lastError(db), std::make_pair(1, std::string("db not open")));
    EXPECT_FALSE(db.Query("SELECT 1"));
    EXPECT_EQ(lastError(db).first, 1);
    EXPECT_FALSE(db.Query("SELECT 1", value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(lastError(db).first, 1);
    EXPECT_FALSE(db.IsTableExists("t", exists));
    EXPECT_FALSE(exists);
    EXPECT_EQ(lastError(db).first, 1);
    EXPECT_FALSE(db.TestTable());
    EXPECT_EQ(lastError(db).first, 1);
    km::test::TempDir dir;
    // The path is usable, so code 1 can come only from the closed source.
    EXPECT_FALSE(db.Write(dir.file("w.db").c_str(), "", kCreate));
    EXPECT_EQ(lastError(db).first, 1);
}

TEST(CSqlite3DB, GetLastErrorHandsTheErrorOutOnce)
{
    xdb::CSqlite3DB db;
    ASSERT_TRUE(db.Open(kCreate));
    EXPECT_FALSE(db.Query("SELECT * FROM nowhere"));
    EXPECT_EQ(lastError(db), std::make_pair(1000, std::string("no such table: nowhere")));
    // The first fetch reset the state, so a caller that needs the error twice has to keep the
    // returned object.
    EXPECT_EQ(lastError(db), std::make_pair(0, std::string("ok")));
}

TEST(CSqlite3DB, ScalarQueries)
{
    xdb::CSqlite3DB db;
    ASSERT_TRUE(db.Open(kCreate));
    ASSERT_TRUE(db.Query("CREATE TABLE t(a); CREATE TABLE u(b); INSERT INTO t VALUES(3); INSERT INTO t VALUES(4);"));
    struct Case {
        const char* sql;
        bool ok;
        int value;
    };
    // The result is the first column of the first row, turned into an integer by SQLite's rules:
    // '17abc' gives its leading 17, while 'abc' and NULL give 0. Of the rows 4 and 3 in descending
    // order only 4 is used. Having no row counts as success with 0, so the value alone does not
    // tell a stored 0 from an empty result.
    const Case cases[] = {
        {"SELECT 42", true, 42},
        {"SELECT count(*) FROM t", true, 2},
        {"SELECT a FROM t ORDER BY a DESC", true, 4},
        {"SELECT a FROM t WHERE a > 100", true, 0}, // no row
        {"SELECT NULL", true, 0},
        {"SELECT '17abc'", true, 17},
        {"SELECT 'abc'", true, 0},
        {"SELECT -8", true, -8},
        {"", true, 0}, // nothing to run: no row
        {"SELECT * FROM nowhere", false, 0},
        {"SELEKT 1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // No case expects 99, so a failing query must also write its 0.
        int value = 99;
        EXPECT_EQ(db.Query(c.sql, value), c.ok);
        EXPECT_EQ(value, c.value);
        // A missing table and a syntax error share code 1000; only the text tells them apart.
        EXPECT_EQ(lastError(db).first, c.ok ? 0 : 1000);
    }
}

TEST(CSqlite3DB, TableExistence)
{
    xdb::CSqlite3DB db;
    ASSERT_TRUE(db.Open(kCreate));
    ASSERT_TRUE(db.Query("CREATE TABLE present(a); CREATE VIEW seen AS SELECT 1; CREATE TABLE \"it's\"(a);"));
    struct Case {
        const char* name;
        bool exists;
    };
    // The names with quotes must be compared as plain values. If they were pasted into the SQL
    // text, x' OR '1'='1 would match some table and the next one would drop a table.
    const Case cases[] = {
        {"present", true},
        {"absent", false},
        {"seen", false}, // a view is no table
        {"it's", true},
        {"x' OR '1'='1", false},
        {"present'; DROP TABLE present; --", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        // Starts as the opposite of the expected answer, so an output that is never written fails
        // the case.
        bool exists = !c.exists;
        // The return value says whether the lookup ran, and exists holds the answer; an absent
        // table or a null name is therefore not an error.
        EXPECT_TRUE(db.IsTableExists(c.name, exists));
        EXPECT_EQ(exists, c.exists);
        EXPECT_EQ(lastError(db).first, 0);
    }
    // Asked again after the loop to show that the DROP TABLE inside one of the names did not run.
    bool exists = false;
    EXPECT_TRUE(db.IsTableExists("present", exists));
    EXPECT_TRUE(exists);
    EXPECT_TRUE(db.TestTable());
}

TEST(CSqlite3DB, TransactionsCommitAndRollBack)
{
    km::test::TempDir dir;
    const std::string path = dir.file("tx.db");
    xdb::CSqlite3DB db;
    ASSERT_TRUE(db.Open(path.c_str(), kCreate));
    ASSERT_TRUE(db.Query("CREATE TABLE t(a)"));
    ASSERT_TRUE(db.Query("BEGIN; INSERT INTO t VALUES(1); INSERT INTO t VALUES(2); ROLLBACK;"));
    // The transaction belongs to the connection and stays open between Query calls until the
    // COMMIT below.
    ASSERT_TRUE(db.Query("BEGIN; INSERT INTO t VALUES(3);"));
    // Another connection does not see the open transaction.
    {
        xdb::CSqlite3DB other;
        ASSERT_TRUE(other.Open(path.c_str(), kCreate));
        // The preset -1 cannot be mistaken for a count. The 0 expected here means that neither the
        // rolled back rows nor the uncommitted one is visible.
        int n = -1;
        EXPECT_TRUE(other.Query("SELECT count(*) FROM t", n));
        EXPECT_EQ(n, 0);
    }
    ASSERT_TRUE(db.Query("COMMIT"));
    EXPECT_FALSE(db.Query("COMMIT")); // none open any more
    EXPECT_EQ(lastError(db).first, 1000);
    ASSERT_TRUE(db.Close());

    xdb::CSqlite3DB again;
    ASSERT_TRUE(again.Open(path.c_str(), kCreate));
    int sum = 0;
    // Only the committed 3 is left; had the rollback failed, the sum would be 1 + 2 + 3 = 6.
    EXPECT_TRUE(again.Query("SELECT sum(a) FROM t", sum));
    EXPECT_EQ(sum, 3);
}

// Copies share one connection, which is closed once.
TEST(CSqlite3DB, CopiesShareOneConnection)
{
    // Declared outside the block so that it outlives the object that opened the connection.
    xdb::CSqlite3DB kept;
    {
        xdb::CSqlite3DB first;
        ASSERT_TRUE(first.Open(kCreate));
        ASSERT_TRUE(first.Query("CREATE TABLE t(a); INSERT INTO t VALUES(7);"));
        // Assignment here and copy construction on the next line are separate paths, and both must
        // share the connection instead of opening another.
        kept = first;
        xdb::CSqlite3DB constructed(first);
        EXPECT_TRUE(constructed.IsOpen());
    } // the other holders go; the connection stays with `kept`
    int value = 0;
    EXPECT_TRUE(kept.Query("SELECT a FROM t", value));
    EXPECT_EQ(value, 7);

    // Closing through one holder closes it for all of them, so code that passes copies around must
    // expect its own to become closed.
    xdb::CSqlite3DB alias = kept;
    ASSERT_TRUE(alias.Close());
    EXPECT_FALSE(kept.IsOpen());
    EXPECT_FALSE(kept.Query("SELECT 1"));
    EXPECT_EQ(lastError(kept).first, 1);
    kept = kept; // self-assignment keeps it closed and sound
    EXPECT_FALSE(kept.IsOpen());
}

TEST(CSqlite3DB, LoadAndWritePlainDatabases)
{
    km::test::TempDir dir;
    const std::string source = dir.file("source.db");
    {
        xdb::CSqlite3DB db;
        ASSERT_TRUE(db.Open(source.c_str(), kCreate));
        makePeople(db, {"Ann", "Bo"});
    }
    xdb::CSqlite3DB mem;
    // Load opens the object itself, as an in-memory database, and then copies the file into it.
    ASSERT_TRUE(mem.Load(source.c_str(), "", kCreate));
    EXPECT_EQ(lastError(mem).first, 0);
    EXPECT_EQ(names(mem), (std::vector<std::string>{"Ann", "Bo"}));

    // The copy is in memory: changing it leaves the file alone until Write.
    ASSERT_TRUE(mem.Query("INSERT INTO people(name) VALUES('Cy')"));
    {
        xdb::CSqlite3DB file;
        ASSERT_TRUE(file.Open(source.c_str(), kCreate));
        EXPECT_EQ(names(file), (std::vector<std::string>{"Ann", "Bo"}));
    }
    // Writing to an existing file replaces its content: it held Ann and Bo and now has Cy as well.
    ASSERT_TRUE(mem.Write(source.c_str(), "", kCreate));
    const std::string fresh = dir.file("fresh.db");
    // A null key means a plain file, just like the empty one above.
    ASSERT_TRUE(mem.Write(fresh.c_str(), nullptr, kCreate));
    for (const std::string& path : {source, fresh}) {
        SCOPED_TRACE(path);
        xdb::CSqlite3DB file;
        ASSERT_TRUE(file.Open(path.c_str(), kCreate));
        EXPECT_EQ(names(file), (std::vector<std::string>{"Ann", "Bo", "Cy"}));
    }
    // Without the create flag a missing file cannot be written.
    EXPECT_FALSE(mem.Write(dir.file("nope.db").c_str(), "", SQLITE_OPEN_READWRITE));
    // Code 4 for a file that could not be opened, against 3 below for a path that is null.
    EXPECT_EQ(lastError(mem).first, 4);
    EXPECT_FALSE(mem.Write(nullptr, "", kCreate));
    EXPECT_EQ(lastError(mem).first, 3);
}

TEST(CSqlite3DB, LoadOfAMissingFileKeepsTheMemoryDatabaseOpen)
{
    km::test::TempDir dir;
    xdb::CSqlite3DB db;
    // The create flag does not make Load create a missing source; it reports a path error.
    EXPECT_FALSE(db.Load(dir.file("none.db").c_str(), "", kCreate));
    EXPECT_EQ(lastError(db), std::make_pair(3, std::string("db local path error")));
    EXPECT_TRUE(db.IsOpen());
    EXPECT_TRUE(db.Query("CREATE TABLE t(a)"));
    // The failed Load left an open, empty memory database, so another try on the same object gets
    // code 2 unless it is closed first.
    EXPECT_FALSE(db.Load(dir.file("none.db").c_str(), "", kCreate));
    EXPECT_EQ(lastError(db).first, 2);

    xdb::CSqlite3DB nullPath;
    EXPECT_FALSE(nullPath.Load(nullptr, "", kCreate));
    EXPECT_EQ(lastError(nullPath).first, 3);
}

TEST(CSqlite3DB, LoadOfSomethingThatIsNoDatabaseFails)
{
    km::test::TempDir dir;
    const std::string junk = dir.file("junk.db");
    // The file exists and has content but lacks the SQLite header, so the failure comes from
    // reading it and not from its path.
    km::test::writeFile(junk, std::string(4096, 'j'));
    xdb::CSqlite3DB db;
    EXPECT_FALSE(db.Load(junk.c_str(), "", kCreate));
    const auto e = lastError(db);
    EXPECT_EQ(e.first, 1000);
    // This part occurs both in "file is not a database" and in "file is encrypted or is not a
    // database".
    EXPECT_NE(e.second.find("not a database"), std::string::npos) << e.second;
}

} // namespace
