/*
 * Runs the SQLite wrapper against real database files in temporary folders: opening, binding,
 * stepping, reading, locking and concurrent writes. The fixture gives each of its tests a fresh
 * file with an open connection and an empty table t, and rows() reads that table back in key order
 * for comparison. Tests about locks, permissions or deferred closing open further connections on
 * the same dbPath.
 */
#include "MySqlite/mysqlite.h"

#include <testsupport/temphome.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Widens byte by byte, which is right for ASCII only; the non-ASCII path case therefore appends
// its file name as a wide literal.
std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

class MySqliteTest : public ::testing::Test {
protected:
    // Declared first because dbPath's initializer uses it. db comes last in the class and is
    // destroyed first, so the connection closes before the folder object goes.
    km::test::TempDir dir;
    std::wstring dbPath = Wide(dir.file("t.db"));

    void SetUp() override
    {
        ASSERT_TRUE(db.Open(dbPath.c_str()));
        ASSERT_TRUE(db.DirectStatement(L"CREATE TABLE t(k varchar(50) PRIMARY KEY, v varchar(50), n INTEGER)"));
    }

    // Reads every row of t ordered by k as "k=v=n" texts.
    std::vector<std::wstring> rows()
    {
        std::vector<std::wstring> out;
        std::unique_ptr<CSqlStatement> s(db.Statement(L"SELECT k, v, n FROM t ORDER BY k"));
        while (s->NextRow()) {
            // Copied into a string of its own, since the next ValueString call reuses the same
            // buffer.
            std::wstring k = s->ValueString(0);
            std::wstring v = s->ValueString(1);
            out.push_back(k + L"=" + v + L"=" + std::to_wstring(s->ValueInt64(2)));
        }
        return out;
    }

    CDbSQLite db;
};

TEST(MySqliteOpen, OpensOrRefusesPaths)
{
    km::test::TempDir dir;
    struct Case {
        const char* name;
        std::string file; // narrow form, to check that the file exists
        std::wstring path;
        bool opens;
    };
    // The narrow and wide columns spell the same path, one for access() and one for Open. The
    // missing-folder case shows that a missing file is created but its folder is not.
    const Case cases[] = {
        {"new file", dir.file("new.db"), Wide(dir.file("new.db")), true},
        {"name with apostrophe and spaces", dir.file("it's a.db"), Wide(dir.file("it's a.db")), true},
        {"non-ascii name", dir.file("\xe4\xbc\x9a\xe8\xae\xae.db"), Wide(dir.file("")) + L"\u4f1a\u8bae.db", true},
        {"missing folder", dir.file("missing/x.db"), Wide(dir.file("missing/x.db")), false},
        {"empty", "", L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDbSQLite db;
        EXPECT_EQ(db.Open(c.path.c_str()), c.opens);
        EXPECT_EQ(db.IsOpen(), c.opens);
        if (c.opens) {
            EXPECT_EQ(db.Path(), c.path);
            // Running a statement proves that the connection works, beyond the handle being set.
            EXPECT_TRUE(db.DirectStatement(L"CREATE TABLE x(a)"));
            EXPECT_EQ(access(c.file.c_str(), F_OK), 0);
        }
    }
    CDbSQLite db;
    EXPECT_FALSE(db.Open(nullptr));
    EXPECT_FALSE(db.DirectStatement(L"CREATE TABLE x(a)"));
}

TEST(MySqliteOpen, ReopenKeepsDataAndSwitchesFiles)
{
    km::test::TempDir dir;
    const std::wstring a = Wide(dir.file("a.db"));
    const std::wstring b = Wide(dir.file("b.db"));
    CDbSQLite db;
    ASSERT_TRUE(db.Open(a.c_str()));
    ASSERT_TRUE(db.DirectStatement(L"CREATE TABLE only_in_a(x)"));
    ASSERT_TRUE(db.Open(b.c_str()));
    EXPECT_EQ(db.Path(), b);
    // Fails because b.db has no such table, which shows that the second Open really replaced the
    // connection. The same insert succeeds once a.db is open again, so its table was kept.
    EXPECT_FALSE(db.DirectStatement(L"INSERT INTO only_in_a VALUES(1)"));
    ASSERT_TRUE(db.Open(a.c_str()));
    EXPECT_TRUE(db.DirectStatement(L"INSERT INTO only_in_a VALUES(1)"));
}

TEST_F(MySqliteTest, DirectStatementResults)
{
    struct Case {
        const wchar_t* sql;
        bool ok;
    };
    // The cases share one table and depend on their order: the first insert makes the second
    // collide on the key, and REPLACE then leaves the single row a=3=3 that is checked after the
    // loop. The last case finds t present and leaves it as it is.
    const Case cases[] = {
        {L"INSERT INTO t VALUES('a','1',1)", true},
        {L"INSERT INTO t VALUES('a','2',2)", false}, // primary key taken
        {L"REPLACE INTO t VALUES('a','3',3)", true},
        {L"UPDATE t SET v='x' WHERE k='none'", true}, // changes nothing, still done
        {L"DELETE FROM missing", false},
        {L"not sql at all", false},
        {L"", false},
        {L"CREATE TABLE IF NOT EXISTS t(k)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sql, c.sql + wcslen(c.sql)));
        EXPECT_EQ(db.DirectStatement(c.sql), c.ok);
    }
    EXPECT_EQ(rows(), std::vector<std::wstring>{L"a=3=3"});
    EXPECT_FALSE(db.LastErrorMessage().empty());
}

TEST_F(MySqliteTest, UnpreparableStatementIsReturnedAndYieldsNothing)
{
    // The table is looked up while preparing, so the failure happens in the constructor and the
    // object comes back with a null handle.
    std::unique_ptr<CSqlStatement> s(db.Statement(L"SELECT * FROM no_such_table"));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->IsValid());
    EXPECT_FALSE(s->NextRow());
    EXPECT_FALSE(s->Execute());
    EXPECT_EQ(s->LastResult(), SQLITE_MISUSE);
    EXPECT_FALSE(s->Bind(1, L"x"));
    EXPECT_FALSE(s->Bind(1, 5));
    EXPECT_STREQ(s->ValueString(0), L"");
    EXPECT_EQ(s->ValueInt(0), 0);
    EXPECT_EQ(s->ColumnCount(), 0);

    // A connection that was never opened passes a null database to the statement, which ends in
    // the same invalid state.
    CDbSQLite closed;
    std::unique_ptr<CSqlStatement> c(closed.Statement(L"SELECT 1"));
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->NextRow());
}

TEST_F(MySqliteTest, BoundValuesAreStoredAsTheyStand)
{
    // Quotes and SQL fragments would break or alter a statement built by joining text. U+1F600
    // needs two UTF-16 units, and the 3000 characters exceed varchar(50), a size SQLite does not
    // enforce.
    const std::wstring texts[] = {
        L"it's",
        L"'); DROP TABLE t; --",
        L"\"double\" and %s %d",
        L"\u4f1a\u8bae\U0001F600",
        L"",
        std::wstring(3000, L'x'), // longer than the declared size: kept whole
    };
    int n = 0;
    for (const std::wstring& text : texts) {
        std::unique_ptr<CSqlStatement> ins(db.Statement(L"INSERT INTO t(k, v, n) VALUES(?, ?, ?)"));
        ASSERT_TRUE(ins->IsValid());
        const std::wstring key = L"k" + std::to_wstring(n);
        EXPECT_TRUE(ins->Bind(1, key));
        EXPECT_TRUE(ins->Bind(2, text.c_str()));
        // From n = 1 on the value is at least 10000000000, beyond the 32-bit limit of 2147483647,
        // so a cut to int anywhere on the way would show.
        EXPECT_TRUE(ins->BindInt64(3, static_cast<std::int64_t>(n) * 10000000000LL));
        EXPECT_TRUE(ins->Execute());
        ++n;
    }
    std::unique_ptr<CSqlStatement> sel(db.Statement(L"SELECT v, n FROM t WHERE k = ?"));
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        // SQLite refuses to bind while a statement still stands on a row, so each pass has to step
        // past its single row before the next key can be bound.
        ASSERT_TRUE(sel->Bind(1, L"k" + std::to_wstring(i)));
        ASSERT_TRUE(sel->NextRow());
        EXPECT_EQ(std::wstring(sel->ValueString(0)), texts[i]);
        EXPECT_EQ(sel->ValueInt64(1), static_cast<std::int64_t>(i) * 10000000000LL);
        EXPECT_FALSE(sel->NextRow()); // one row, then reset for the next binding
    }
    EXPECT_EQ(rows().size(), static_cast<size_t>(n)); // the table is still there
}

TEST_F(MySqliteTest, BindIndexAndNullRules)
{
    std::unique_ptr<CSqlStatement> ins(db.Statement(L"INSERT INTO t(k, v, n) VALUES(?, ?, ?)"));
    // Three placeholders make 1 to 3 valid; 0 and 4 lie just outside on either side.
    EXPECT_FALSE(ins->Bind(0, L"x"));
    EXPECT_FALSE(ins->Bind(4, L"x"));
    EXPECT_TRUE(ins->Bind(1, L"a"));
    EXPECT_TRUE(ins->Bind(2, static_cast<const wchar_t*>(nullptr)));
    EXPECT_TRUE(ins->BindNull(3));
    EXPECT_TRUE(ins->Execute());

    // ValueString gives "" for NULL and for empty text alike, so the query asks for v IS NULL as a
    // third column to prove that a null pointer was stored as NULL.
    std::unique_ptr<CSqlStatement> sel(db.Statement(L"SELECT v, n, v IS NULL FROM t"));
    ASSERT_TRUE(sel->NextRow());
    EXPECT_STREQ(sel->ValueString(0), L"");
    EXPECT_EQ(sel->ValueInt(1), 0);
    EXPECT_EQ(sel->ValueInt(2), 1);
    EXPECT_EQ(sel->ValueInt(7), 0);
    EXPECT_EQ(sel->ValueInt(-1), 0);
    EXPECT_STREQ(sel->ValueString(9), L"");
    EXPECT_EQ(sel->ColumnCount(), 3);
}

TEST_F(MySqliteTest, ExecuteRunsAgainAndNextRowRestartsAfterTheEnd)
{
    std::unique_ptr<CSqlStatement> ins(db.Statement(L"INSERT INTO t(k, n) VALUES(?, ?)"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ins->Bind(1, L"k" + std::to_wstring(i)));
        ASSERT_TRUE(ins->Bind(2, i));
        ASSERT_TRUE(ins->Execute());
    }
    // Same key again: the constraint fails, the statement stays usable.
    EXPECT_FALSE(ins->Execute());
    // SQLite's extended result codes keep the primary code in the low byte: a primary key
    // violation is 1555, and 1555 & 0xff is 19, SQLITE_CONSTRAINT. The test thus holds with either
    // kind of code.
    EXPECT_EQ(ins->LastResult() & 0xff, SQLITE_CONSTRAINT);
    // Only the key is bound anew. The second placeholder keeps 2 from the loop's last pass, which
    // is why the value 2 is expected twice below.
    ASSERT_TRUE(ins->Bind(1, L"k9"));
    EXPECT_TRUE(ins->Execute());

    std::unique_ptr<CSqlStatement> sel(db.Statement(L"SELECT n FROM t ORDER BY n"));
    // The step that ends the first pass resets the statement, so the second pass starts at the
    // first row again and must see the same values.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int> seen;
        while (sel->NextRow())
            seen.push_back(sel->ValueInt(0));
        EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 2}));
    }
}

TEST_F(MySqliteTest, ValueStringKeepsEachTextUntilTheNextCall)
{
    ASSERT_TRUE(db.DirectStatement(L"INSERT INTO t(k, v) VALUES('first', 'second')"));
    std::unique_ptr<CSqlStatement> s(db.Statement(L"SELECT k, v FROM t"));
    ASSERT_TRUE(s->NextRow());
    // k is copied because the following call overwrites the buffer; v may stay a pointer since no
    // further ValueString call comes after it.
    const std::wstring k = s->ValueString(0);
    const wchar_t* v = s->ValueString(1);
    EXPECT_EQ(k, L"first");
    EXPECT_STREQ(v, L"second");
}

TEST_F(MySqliteTest, ConnectionClosesWhileAStatementIsStillHeld)
{
    auto* other = new CDbSQLite;
    ASSERT_TRUE(other->Open(dbPath.c_str()));
    std::unique_ptr<CSqlStatement> s(other->Statement(L"SELECT 1"));
    delete other; // closing is deferred until the statement goes
    ASSERT_TRUE(s->NextRow());
    EXPECT_EQ(s->ValueInt(0), 1);
}

TEST_F(MySqliteTest, ReadOnlyFileRefusesWrites)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    db.Close();
    ASSERT_EQ(chmod(dir.file("t.db").c_str(), 0444), 0);
    CDbSQLite ro;
    // Opening still succeeds, as SQLite falls back to read-only access when writing is denied; the
    // refusal shows up at the insert.
    ASSERT_TRUE(ro.Open(dbPath.c_str()));
    EXPECT_FALSE(ro.DirectStatement(L"INSERT INTO t(k) VALUES('x')"));
}

// A writer that meets another connection's lock waits for it instead of
// failing, unless the wait is switched off.
TEST_F(MySqliteTest, LockedDatabaseWaitsOrFailsAtOnce)
{
    CDbSQLite holder;
    ASSERT_TRUE(holder.Open(dbPath.c_str()));
    // BEGIN IMMEDIATE takes the write lock at once instead of at the first write, so the other
    // connections are sure to meet it.
    ASSERT_TRUE(holder.DirectStatement(L"BEGIN IMMEDIATE"));

    CDbSQLite impatient;
    ASSERT_TRUE(impatient.Open(dbPath.c_str()));
    // Without this the insert below would wait out the default 5000 ms before reporting
    // SQLITE_BUSY.
    impatient.SetBusyTimeout(0);
    std::unique_ptr<CSqlStatement> fail(impatient.Statement(L"INSERT INTO t(k) VALUES('no')"));
    EXPECT_FALSE(fail->Execute());
    EXPECT_EQ(fail->LastResult(), SQLITE_BUSY);

    // Keeps the lock held until the patient connection is open and about to write. The 100 ms that
    // follow give its insert time to run into the lock, and stay far below the 5000 ms it is
    // willing to wait.
    std::atomic<bool> started{false};
    std::thread release([&] {
        while (!started)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder.DirectStatement(L"COMMIT");
    });
    CDbSQLite patient;
    ASSERT_TRUE(patient.Open(dbPath.c_str()));
    started = true;
    EXPECT_TRUE(patient.DirectStatement(L"INSERT INTO t(k) VALUES('yes')"));
    release.join();
    // "yes==0" is the key yes, a NULL v read as "" and a NULL n read as 0. The key "no" is absent
    // because its insert failed.
    EXPECT_EQ(rows(), std::vector<std::wstring>{L"yes==0"});
}

// Several threads, each with its own short-lived connections, lose no row.
TEST_F(MySqliteTest, ConcurrentWritersLoseNothing)
{
    constexpr int kThreads = 6;
    constexpr int kRowsEach = 40;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the other captures are
        // shared and outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRowsEach; ++i) {
                // A new connection for each row makes the threads compete for the lock over and
                // over.
                CDbSQLite c;
                if (!c.Open(dbPath.c_str())) {
                    ++failures;
                    continue;
                }
                // Locking is under test, not the disk: no flush per row.
                c.DirectStatement(L"PRAGMA synchronous=OFF");
                std::unique_ptr<CSqlStatement> s(c.Statement(L"INSERT INTO t(k, n) VALUES(?, ?)"));
                // Thread and row number together make each key unique, so no insert can fail on a
                // duplicate and the table must end with 6 * 40 = 240 rows.
                s->Bind(1, L"t" + std::to_wstring(t) + L"-" + std::to_wstring(i));
                s->Bind(2, i);
                if (!s->Execute())
                    ++failures;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(rows().size(), static_cast<size_t>(kThreads * kRowsEach));
}

} // namespace
