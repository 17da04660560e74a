/*
 * Tests the result cursor that a connection fills when it runs a query: stepping through rows,
 * reading columns by index or name, and what comes back when a value, column or statement is
 * absent. A successful query already stands on its first row, so reading comes before advancing.
 * The fixture gives the tests a fresh in-memory table with one row of full values and one made
 * mostly of NULLs.
 */
#include "TallyV2/tallyv2.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kCreate = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

class CSqlite3QueryTest : public ::testing::Test {
protected:
    // If an ASSERT fails here, gtest skips the test body, so no test runs on a half-built table.
    void SetUp() override
    {
        ASSERT_TRUE(db.Open(kCreate));
        // 5000000000 does not fit in 32 bits and so needs the 64-bit getter. The blob contains
        // zero bytes, so only its reported length tells where it ends.
        ASSERT_TRUE(db.Query("CREATE TABLE v(i INTEGER, f REAL, t TEXT, b BLOB, n);"
                             "INSERT INTO v VALUES(5000000000, 2.5, 'text', x'00ff0061', NULL);"
                             "INSERT INTO v VALUES(-3, NULL, NULL, NULL, 1);"));
    }
    // Queries in the tests are local variables and end before this member does, so their
    // statements are released before the connection goes.
    xdb::CSqlite3DB db;
};

TEST_F(CSqlite3QueryTest, WalksTheRows)
{
    ASSERT_TRUE(db.Query("CREATE TABLE r(a); INSERT INTO r VALUES(1); INSERT INTO r VALUES(2); INSERT INTO r VALUES(3);"));
    xdb::CSqlite3Query q;
    ASSERT_TRUE(db.Query(q, "SELECT a FROM r ORDER BY a"));
    std::vector<int> seen;
    while (!q.Eof()) {
        seen.push_back(q.GetInt32Field(0, -1));
        q.NextRow();
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    // NextRow returns true when no row is left and false when it has moved to one, the reverse of
    // what its name may suggest. In the second query below, which starts on 2, the first call
    // returns false and lands on 3, and the next returns true.
    EXPECT_TRUE(q.NextRow()); // stays at the end
    EXPECT_TRUE(q.Eof());

    // A new query on the same object replaces the statement.
    ASSERT_TRUE(db.Query(q, "SELECT a FROM r WHERE a > 1 ORDER BY a"));
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(q.GetInt32Field(0, -1), 2);
    EXPECT_FALSE(q.NextRow());
    EXPECT_EQ(q.GetInt32Field(0, -1), 3);
    EXPECT_TRUE(q.NextRow());
}

TEST_F(CSqlite3QueryTest, NoRowsMeansEofAtOnce)
{
    xdb::CSqlite3Query q;
    ASSERT_TRUE(db.Query(q, "SELECT i FROM v WHERE i = 12345"));
    EXPECT_TRUE(q.Eof());
    // The count comes from the prepared statement, so it is known even without rows; the failed
    // query below has no statement and gives -1.
    EXPECT_EQ(q.GetColumnCount(), 1);

    xdb::CSqlite3Query bad;
    EXPECT_FALSE(db.Query(bad, "SELECT nothing FROM v"));
    EXPECT_EQ(db.GetLastError().GetErrorText(), "no such column: nothing");
    EXPECT_EQ(bad.GetColumnCount(), -1);
}

TEST_F(CSqlite3QueryTest, TypesAndValuesOfTheFirstRow)
{
    xdb::CSqlite3Query q;
    ASSERT_TRUE(db.Query(q, "SELECT i, f, t, b, n FROM v ORDER BY rowid"));
    EXPECT_EQ(q.GetColumnCount(), 5);
    struct Case {
        int col;
        int type;
    };
    // The query has columns 0 to 4, so -1, 5 and 99 lie outside it and must read as NULL instead
    // of failing.
    const Case cases[] = {{0, SQLITE_INTEGER}, {1, SQLITE_FLOAT}, {2, SQLITE_TEXT}, {3, SQLITE_BLOB},
                          {4, SQLITE_NULL},    {-1, SQLITE_NULL},  {5, SQLITE_NULL}, {99, SQLITE_NULL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.col);
        EXPECT_EQ(q.GetColumnDataType(c.col), c.type);
    }
    EXPECT_EQ(q.GetInt64Field(0, -1), 5000000000LL);
    EXPECT_FLOAT_EQ(q.GetFloatField(1, -1.0f), 2.5f);
    EXPECT_STREQ(reinterpret_cast<const char*>(q.GetUTF8TextField(2)), "text");
    int length = -1;
    const unsigned char* blob = q.GetBlobField(3, length);
    ASSERT_EQ(length, 4);
    // The bytes are compared by length, since a string comparison would stop at the leading zero
    // byte.
    EXPECT_EQ(std::memcmp(blob, "\x00\xff\x00\x61", 4), 0);
    EXPECT_EQ(q.GetInt32Field(4, 77), 77); // NULL: the default
    EXPECT_EQ(q.GetInt64Field(4, 78), 78);
    EXPECT_EQ(q.GetInt32Field(9, 79), 79); // no such column
}

TEST_F(CSqlite3QueryTest, NullColumnsOfTheSecondRow)
{
    xdb::CSqlite3Query q;
    ASSERT_TRUE(db.Query(q, "SELECT i, f, t, b, n FROM v ORDER BY rowid"));
    ASSERT_FALSE(q.NextRow());
    EXPECT_EQ(q.GetInt32Field(0, 0), -3);
    EXPECT_EQ(q.GetFloatField(1, 9.0f), 0.0f); // a NULL float is 0, not the default
    // By index, a NULL text is a null pointer and must be checked before it goes into a
    // std::string; a name that is not found gives an empty string instead, as the test by name
    // shows.
    EXPECT_EQ(q.GetUTF8TextField(2), nullptr);
    int length = -1;
    q.GetBlobField(3, length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(q.GetInt32Field(4, 0), 1);
}

TEST_F(CSqlite3QueryTest, GettersByName)
{
    xdb::CSqlite3Query q;
    // Both columns called txt hold the same value, so the result does not depend on which one the
    // lookup picks.
    ASSERT_TRUE(db.Query(q, "SELECT i AS num, f AS fl, t AS txt, b AS bl, t AS txt FROM v ORDER BY rowid"));
    EXPECT_EQ(q.GetInt64Field("num", -1), 5000000000LL);
    EXPECT_EQ(q.GetInt32Field("NUM", -1), -1); // names match case-sensitively
    EXPECT_FLOAT_EQ(q.GetFloatField("fl", -1.0f), 2.5f);
    EXPECT_FLOAT_EQ(q.GetFloatField("missing", -1.0f), -1.0f);
    EXPECT_STREQ(reinterpret_cast<const char*>(q.GetUTF8TextField("txt")), "text");
    EXPECT_STREQ(reinterpret_cast<const char*>(q.GetUTF8TextField("missing")), "");
    EXPECT_STREQ(reinterpret_cast<const char*>(q.GetUTF8TextField(nullptr)), "");
    int length = -1;
    q.GetBlobField("bl", length);
    EXPECT_EQ(length, 4);
    // Callers must preset the length themselves: an unknown name returns an empty string without
    // writing to it.
    length = 55;
    EXPECT_STREQ(reinterpret_cast<const char*>(q.GetBlobField("missing", length)), "");
    EXPECT_EQ(length, 55); // left as it was
    EXPECT_EQ(q.GetInt32Field(static_cast<const char*>(nullptr), 8), 8);
}

TEST_F(CSqlite3QueryTest, EmptyQueryAnswersWithDefaults)
{
    xdb::CSqlite3Query q;
    EXPECT_FALSE(q.NextRow());
    // Without a statement Eof is false as well, so a loop on Eof may start only after Query has
    // succeeded.
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(q.GetColumnCount(), -1);
    EXPECT_EQ(q.GetColumnDataType(0), SQLITE_NULL);
    EXPECT_EQ(q.GetInt32Field(0, 11), 11);
    EXPECT_EQ(q.GetInt64Field(0, 12), 12);
    EXPECT_FLOAT_EQ(q.GetFloatField(0, 1.5f), 1.5f);
    EXPECT_EQ(q.GetUTF8TextField(0), nullptr);
    int length = 9;
    EXPECT_STREQ(reinterpret_cast<const char*>(q.GetBlobField(0, length)), "");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(q.GetInt32Field("i", 13), 13);
    q.Finalize(); // harmless when empty
}

TEST_F(CSqlite3QueryTest, StatementHandleServesTheCallersOwnCalls)
{
    xdb::CSqlite3Query q;
    // An unbound parameter counts as NULL, and i = NULL matches no row.
    ASSERT_TRUE(db.Query(q, "SELECT t FROM v WHERE i = ?"));
    EXPECT_TRUE(q.Eof()); // nothing bound: no row
    // The conversion yields the address of the object's own statement pointer, which is why
    // *handle reads as null after Finalize.
    sqlite3_stmt** handle = q;
    ASSERT_NE(*handle, nullptr);
    // The statement has already been stepped, and SQLite rejects a bind until it is reset.
    sqlite3_reset(*handle);
    sqlite3_bind_int64(*handle, 1, 5000000000LL);
    ASSERT_EQ(sqlite3_step(*handle), SQLITE_ROW);
    // The getters read whatever row the statement is on, even if the caller stepped it directly.
    EXPECT_STREQ(reinterpret_cast<const char*>(q.GetUTF8TextField(0)), "text");
    q.Finalize();
    EXPECT_EQ(*handle, nullptr);
    // Finalize also clears the end state, so the object behaves like one that was never filled.
    EXPECT_FALSE(q.Eof());
}

TEST_F(CSqlite3QueryTest, CopiesShareOneStatement)
{
    xdb::CSqlite3Query kept;
    {
        xdb::CSqlite3Query first;
        ASSERT_TRUE(db.Query(first, "SELECT i FROM v ORDER BY rowid"));
        kept = first;
        first.NextRow(); // moves the shared position
    }
    EXPECT_FALSE(kept.Eof());
    // The copy was made on the first row, 5000000000, but reads -3 from the second, because
    // advancing the other object moved both.
    EXPECT_EQ(kept.GetInt32Field(0, 0), -3);
    EXPECT_TRUE(kept.NextRow());
}

} // namespace
